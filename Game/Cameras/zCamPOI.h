// The point-of-interest camera: a placed "Camera: Binary POI" object
// (zCamBinaryPOI) that on "Switch" points a two-player camera from its pool
// (zCamPlayerPOI) at a scene object, move point or pointer asset, framing it
// with the players at the record's rest placement and wall scales.
#pragma once

#include "Core/x/xBase.h"
#include "Game/Cameras/zCam2Player.h"
#include "Schema/Sext/Cameras.h"

struct xCamTransitionParams;

class zCamPlayerPOI : public zCam2Player
{
public:
    void start() override;
    void update(xScene& scene, float dt) override;
    // The two-player reset, then the record's depth of field.
    void reset() override;

    const Sext::binary_poi* mAsset = nullptr;
    xBase* mTarget = nullptr;              // a live scene object
    const void* mTargetPointer = nullptr;  // else a loaded pointer asset's record
};

class zCamBinaryPOI : public World::xOGEntity
{
public:
    static constexpr uint32_t kType = 248;

    explicit zCamBinaryPOI(World::EntityHandleBase* handle) : xOGEntity(handle) {}
    void Init(Sext::binary_poi* asset);
    // A pool camera aimed at the target and switched in; false when the
    // target names nothing usable or the pool has no camera.
    bool Activate(int viewport, const xCamTransitionParams* params, bool forceRestart);

    Sext::binary_poi* mAsset = nullptr;
    bool refused = false; // a value of the record is no finite number: never switched to
};

int zCamBinaryPOI_EventCB(xBase* from, xBase* to, uint32_t event, Sext::EventAny* params);
