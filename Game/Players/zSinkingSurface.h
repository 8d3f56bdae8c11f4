// Sinking surfaces: a soft surface characters sink into, with its sinking,
// walking and jumping values, its surface height and the depth at which a
// character is lost. The scene's set-up does not load them; only the reload
// event does. They offer nothing to the players' pools.
#pragma once

#include "Game/Players/zInteractionQV.h"

#include <cstdint>

namespace Sext {
struct zSinkingSurfaceAsset;
}

class zSinkingSurface : public zInteractionQV
{
public:
    static constexpr uint32_t kType = 168; // "QV Int: Sinking Surface"

    explicit zSinkingSurface(World::EntityHandleBase* handle) : zInteractionQV(handle) {}
    ~zSinkingSurface() override;

    uint32_t GetInteractionType() override { return INTERACTION_TYPE_SINKING_SURFACE; }
    Sext::eContextActionID GetID() override { return Sext::eContextActionID_SinkingSurface; }
    // LoadValuesFromAsset.
    void Setup() override { LoadValuesFromAsset(); }
    // The animations and triggers by uid, the values, the surface's height (from
    // its object or position widget; none found: no surface level) and the
    // death depth.
    void LoadValuesFromAsset();
    // "Reset", ActivateSinkingSurface, DeactivateSinkingSurface, the reload.
    void HandleEvent(xBase* from, uint32_t event, Sext::EventAny* params) override;
    zAnimPackage* GetAnimPackage(int32_t name) override;

    const Sext::zSinkingSurfaceAsset* asset = nullptr;
    bool Alive = false;
    bool canJump = false;
    bool hasSurfaceLevelSet = false;
    bool deathUseCharHeight = false;
    xBase** triggers = nullptr; // triggerCount entries (null: not found)
    uint32_t triggerCount = 0;
    float sinkingSpeed = 0.0f;
    float surfaceSpeed = 0.0f;
    float submergedSpeed = 0.0f;
    float jumpSpeed = 0.0f;
    float jumpTimerMax = 0.0f;
    float surfaceYValue = 0.0f;
    float deathDepth = 0.0f;
    zAnimPackage* tobbinAnimSink = nullptr;
    zAnimPackage* odrowAnimSink = nullptr;
    zAnimPackage* wimblyAnimSink = nullptr;
    zAnimPackage* skawkAnimSink = nullptr;
};
