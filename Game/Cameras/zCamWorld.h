// Static level cameras: the placed "Camera: Static" (zCamFixed) and "Camera:
// Static Drivable" (zCamDrivable) objects, which on "Switch" hand a runtime
// camera from their pool to a viewport's camera group, and those runtime
// cameras: zCamWorldFixed stands at the record's position with a fixed
// rotation or looking at a target object; zCamWorldDrivable can also ride a
// moving platform, keeping its offset to the platform's drive matrix.
#pragma once

#include "Core/x/xBase.h"
#include "Game/Cameras/xCam.h"
#include "Schema/Sext/Cameras.h"

struct xCamTransitionParams;

class zCamWorldFixed : public xCam
{
public:
    // Cartesian position, Euler orientation.
    void create() override;
    void start() override;
    void update(xScene& scene, float dt) override;
    // From the record: a fixed rotation at `pos`, or looking at the target from
    // `pos`; field of view (degrees in the record) and depth of field.
    virtual void reset();
    // The camera's position: `position` in target mode, the cartesian
    // coordinate in fixed mode.
    xVec3 GetPosition() const;
    // The target's live position; a target of a kind that has none is dropped.
    void UpdateOrigin();
    // The sphere around the target on which the camera stands, looking at it.
    void ConvertToSphere();
    bool Targeted() const;

    const Sext::xCamAsset* mAsset = nullptr;
    xVec3 position{};            // the camera's position in target mode
    xBase* originObj = nullptr;  // the target
    const xVec3* origin = nullptr; // the target's live position
};

class zCamWorldDrivable : public zCamWorldFixed
{
public:
    void create() override;
    void update(xScene& scene, float dt) override;
    void reset() override;
    // While driven: the camera's start position carried by the driver's move
    // since the attach.
    void DriveCauseMove();
    const xMat4x3& DriveGetCurMat() const { return curMat; }
    // The driver the camera rides from now on (its drive matrix now taken as
    // the attach placement); false, nothing changed, for a driver without a
    // drive matrix.
    bool Attach(World::xOGEntity& driver);

    xMat4x3 startMat{};
    xMat4x3 relMat{};
    xMat4x3 curMat{};
    bool fakeDriving = false;
    World::xOGEntity* platDriver = nullptr;
};

class zCamFixed : public World::xOGEntity
{
public:
    static constexpr uint32_t kType = 70;

    explicit zCamFixed(World::EntityHandleBase* handle) : xOGEntity(handle) {}
    void Init(Sext::xCamAsset* asset);
    // A pool camera for this object switched in on the viewport; false without one.
    bool Activate(int viewport, const xCamTransitionParams* params, bool forceRestart);

    Sext::xCamAsset* mAsset = nullptr;
    bool refused = false; // a value of the record is no finite number: never switched to
};

class zCamDrivable : public zCamFixed
{
public:
    static constexpr uint32_t kType = 71;

    explicit zCamDrivable(World::EntityHandleBase* handle) : zCamFixed(handle) {}
    bool Activate(int viewport, const xCamTransitionParams* params, bool forceRestart);
};

int zCamFixed_EventCB(xBase* from, xBase* to, uint32_t event, Sext::EventAny* params);
int zCamDrivable_EventCB(xBase* from, xBase* to, uint32_t event, Sext::EventAny* params);
