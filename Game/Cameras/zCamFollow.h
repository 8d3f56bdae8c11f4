// The default camera of each viewport (zCamNS::defaultCam). Until the follow
// camera is built it stands still at the viewports' start-up pose: it takes no
// player targets, no centring or lock-on requests and no driving input. Its
// start resets the driver's basis (facing the start direction it was given).
#pragma once

#include "Game/Cameras/zCamDriver.h"

class zCamFollow : public zCamDriver
{
public:
    // The base state; a cart position and a quaternion orientation, so that
    // blends mix it in those forms.
    void create() override;
    // Stands at the start-up pose.
    void update(xScene& scene, float dt) override;
    void AddTarget(int) override {}
    void RemoveTarget(int) override {}
    // The player's centring and lock-on requests (with XCAM_DRIVING only).
    virtual void CenterCamera() {}
    virtual void LockOnNPC(bool /*lock*/) {}

    // The pose it stands at: the viewports' start-up camera.
    static xMat4x3 StillPose();
};

namespace zCamFollowNS::tweak {

// The follow camera's tuning: following, and aiming or centring.
extern zCamBlendValues followBlendValues;
extern zCamBlendValues aimBlendValues;

} // namespace zCamFollowNS::tweak

namespace zCamNS {

// One default camera per viewport.
extern zCamFollow defaultCam[4];

} // namespace zCamNS
