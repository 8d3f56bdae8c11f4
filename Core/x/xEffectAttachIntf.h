// The interface through which effects and sounds attach to entities: the model
// and matrix they follow, the movement per frame they inherit, where a sound
// plays and the surface the entity stands for. Every entity class implements it.
#pragma once

#include "Core/x/xBase.h"
#include "Core/x/xMath3.h"

namespace Sext {
struct SurfaceGamePlay;
}
class xEffectAttachIntf : public World::xOGEntity
{
public:
    explicit xEffectAttachIntf(World::EntityHandleBase* handle) : xOGEntity(handle) {}

    virtual World::xOGModelRef* GetAttachModel() = 0;
    virtual xMat4x3* GetAttachMat() = 0;
    // The movement per frame that attached effects inherit; null: none.
    virtual xVec3* GetAttachDPos() = 0;
    virtual const xVec3* GetSoundPosition() const = 0;
    virtual const Sext::SurfaceGamePlay* GetSurface() const = 0;
};

// The world frame of one effect resource as its spawner writes it each frame,
// with the driver's movement per frame that its emitters inherit.
struct xBaseTransform
{
    xMat4x3 transform;
    const xVec3* dPos = nullptr; // null: no inherited movement
    float dPosScale = 0.0f; // 0: no inherited movement
};
