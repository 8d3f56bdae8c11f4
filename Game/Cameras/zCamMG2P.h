// The mini-game two-player camera: the placed "Camera: MG 2P" object
// (zCamMG2PWidget) hands a runtime camera (zCamMG2P) from its pool to a
// viewport's camera group on "Switch". The camera starts at the placed
// position and slides over the ground plane, through two spring stages, to
// keep its first frame's offset from the players' midpoint, at its own
// height, turning smoothly to look at that midpoint.
#pragma once

#include "Core/x/xBase.h"
#include "Core/x/xSpringy.h"
#include "Game/Cameras/xCam.h"
#include "Schema/Sext/Cameras.h"

struct xCamTransitionParams;

class zCamMG2P : public xCam
{
public:
    // Cartesian position, quaternion orientation.
    void create() override;
    void start() override;
    void update(xScene& scene, float dt) override;
    // The looked-at point: with exactly two players their midpoint at height
    // 0, else player 0's position.
    virtual void UpdateTarget();
    virtual void UpdatePosition(float dt);
    // Turns towards the target by a step that grows with the angle left
    // (independent of the frame time).
    virtual void UpdateAim(float dt);
    // At the record's position with its field of view (degrees in the record).
    virtual void reset();

    const Sext::zMG2PCamAsset* mAsset = nullptr;
    xVec3 target{};
    xVec3 thePole{}; // the offset from the target, taken on the first frame
    xSpringyVec3 goalPos;
    xSpringyVec3 poleEnd;
    bool firstFrame = false;
};

class zCamMG2PWidget : public World::xOGEntity
{
public:
    static constexpr uint32_t kType = 72;

    explicit zCamMG2PWidget(World::EntityHandleBase* handle) : xOGEntity(handle) {}
    void Init(Sext::zMG2PCamAsset* asset);
    bool Activate(int viewport, const xCamTransitionParams* params, bool forceRestart);

    Sext::zMG2PCamAsset* mAsset = nullptr;
    bool refused = false; // a value of the record is no finite number: never switched to
};

int zCamMG2PWidget_EventCB(xBase* from, xBase* to, uint32_t event, Sext::EventAny* params);
