// The fountain (type Fountain): a placed fluid source. While it is on and the
// hero stands within its radius it keeps the hero's hose full and pushes the
// hero once a visit with "FountainFill" and a direction (its facing, or away
// from its centre); it shows a looping effect while on and visible, has a
// key-framed body that can be made not collidable, and keeps its place on a
// driver it rides.
#pragma once

#include "Core/x/xBase.h"
#include "Core/x/xMath3.h"

#include <cstdint>

class hkpRigidBody;
namespace FX {
class zFXSpawn;
}
namespace Sext {
struct EventAny;
struct zFountainAsset;
} // namespace Sext
namespace System {
class JsonWriter;
}

class zFountain : public World::xOGEntity
{
public:
    static constexpr uint32_t kType = 160;

    enum eQXFacingDir
    {
        eQXFacing_ModelOrientation = 0,
        eQXFacing_AwayFromCenter = 1,
    };

    explicit zFountain(World::EntityHandleBase* handle) : xOGEntity(handle) {}
    ~zFountain() override;

    static World::Entity* Create(World::EntityHandleBase* handle, Sext::zFountainAsset* asset);
    // The body into the world on the key-framed objects' layer, the effect
    // object found, then Reset.
    void Setup();
    void Reset();
    void Update(float dt);
    int HandleEvent(xBase* from, uint32_t event, Sext::EventAny* params);
    void TurnOn(bool on);
    void SetVisibility(bool shown);
    // A passenger rides with its model's matrix (none without a model).
    xMat4x3* DriveGetCurMat(int bone) override;
    bool DrivePrep(World::xOGEntity* driver) override;
    void DriveCauseMove(xMat4x3* carrier, xMat4x3*, xMat4x3*, xMat4x3*, bool, bool, float, float) override;
    void DumpState(System::JsonWriter& json) const override;

    Sext::zFountainAsset* asset = nullptr;
    hkpRigidBody* rigidBody = nullptr;
    bool isOn = false;
    bool fillDone = false;
    float detectRadius = 0;
    eQXFacingDir facingDir = eQXFacing_ModelOrientation;
    bool flipOrientationFacing = false;
    xBase* FXAsset = nullptr;         // the placed effect script played while on
    FX::zFXSpawn* FXSpawn = nullptr;  // its running pooled copy
    xMat4x3 driveOffMat{};            // the fountain's place relative to its driver

private:
    // A pooled effect from `script` at the model's place, or null.
    FX::zFXSpawn* EmitEffect(xBase* script, const xMat4x3& at);
    void StopEffect();
    void SetLayer(uint32_t layer);
    void UpdatePhysFromRender();
};
