// The camera driver's companions that the camera helpers and the viewport
// camera manager share: the polar camera basis, the camera target, the rest
// configuration, the input velocity, the blend tuning record, the camera ray
// and its result, the frame-rate independent interpolators, and the driver's
// operations the manager calls (player targets and the start direction). The
// driver's own frame step comes with the follow camera.
#pragma once

#include "Game/Cameras/xCam.h"

#include <cstdint>

// Camera angular input rates (radians a second).
struct zCamVelocity
{
    float phi = 0.0f;   // stick-driven pitch speed
    float theta = 0.0f; // stick-driven yaw speed
    float auto_phi = 0.0f;
    float auto_theta = 0.0f;

    void clear() { phi = theta = auto_phi = auto_theta = 0.0f; }
};

// The camera's resting preferences.
struct zCamRestConfig
{
    bool holdStill = false;
    bool returnToCenter = false;
    bool overrideDist = false; // `dist` is forced (by collision)
    bool doCloseup = false;
    bool userPlaced = false;
    float idleTimer = 0.0f; // seconds
    float vOffset = 0.0f;   // -1 low to 1 high
    float hOffset = 0.0f;
    float dOffset = 0.0f;
    float phi = 0.0f;
    float dist = 0.0f;
    float offsetReturnTimer = 0.0f;
    float vOffsetMin = -1.0f;
    float vOffsetMax = 1.0f;
    float hOffsetMin = 0.0f;
    float hOffsetMax = 0.0f;
};

// One camera placement: polar around the pivot `origin`, its Cartesian
// position `loc`, extra pitch and yaw on the look direction, field of view.
struct zCamBasis : xCamCoordPolar
{
    xVec3 loc{};
    float pitch = 0.0f;
    float yaw = 0.0f;
    float fov = 0.0f;
};

// The tuning of a driver's interpolators; rates and scales per 1/60 s.
struct zCamBlendValues
{
    struct
    {
        float pos_scale;     // smoothing of the target position
        float teleport_dist; // a target jump beyond this resets the target
    } target;
    struct
    {
        float pos_vmax, pos_scale, pos_y_vmax, pos_y_scale;
        float blend_vmax, blend_scale, blend_y_vmax, blend_y_scale;
        float pos_cheat_vmax;
        bool constrain_visible;
        bool use_separate_y_blend;
    } goal;
    struct
    {
        float input_phi_max, input_theta_max, input_theta_scale, input_theta_vmax;
        float theta_falloff_scale, theta_falloff_min_dist, theta_falloff_max_dist;
        float blend_scale, blend_vmax;
    } input;
    struct
    {
        float blend_scale, blend_vmax, restore_time;
    } occlude;
    struct
    {
        float phi_scale;
    } rest;
    struct
    {
        float pitch_scale, yaw_scale, look_xz_vmax, look_xz_scale, look_y_vmax, look_y_scale;
    } look;
};

// A target a driver follows.
class zCamTarget
{
public:
    virtual ~zCamTarget() = default;
    virtual void reset() = 0;
    // One frame; true when the target jumped too far and was reset.
    virtual bool update(float dt, const zCamBlendValues* bv) = 0;

    xVec3 loc_base{};     // the raw, smoothed target position
    xVec3 loc{};          // the point the camera pivots on
    xVec3 loc_unrooted{}; // without a mount offset
    xVec3 loc_motion{};   // this frame's movement
};

namespace zCamRayHelper {

// One camera ray's result.
struct rayInfo
{
    bool hit = false;
    float hitDist = 0.0f; // from the ray's start to the nearest accepted hit
    float nearestDist = 0.0f;
    float offset = 0.0f; // scratch for the users
    xVec3 endpoint{};    // where the ray was cast to
};

} // namespace zCamRayHelper

class zCamDriver : public xCam
{
public:
    // The players the camera follows, by their index.
    virtual void AddTarget(int playerIndex) = 0;
    virtual void RemoveTarget(int playerIndex) = 0;

    // The next reset faces `theta` (radians).
    void set_start_theta(float theta)
    {
        resetBasis.theta = theta;
        resetComponents |= kResetTheta;
    }

    // The camera's collision ray from `from` to `to` against the camera layer,
    // hits within minDist of the start ignored, and objects that fade out of
    // the camera's way (platforms, simple objects and hammers that go
    // transparent) passed through: true with the distance to the nearest hit.
    // Points closer than 1e-5 report no hit and leave hitDist alone.
    static bool CastCameraRay(const xVec3* from, const xVec3* to, float& hitDist, float minDist);

    // Interpolators towards a goal, independent of the frame rate: a step of
    // (goal - x) times min(60 scale dt, 1), limited to 60 vmax dt where a vmax is
    // given. pc_interpxy moves x and z only.
    static void pc_interp1d(float& x, float goal, float dt, float scale, float vmax);
    static void pc_interp1d(float& x, float goal, float dt, float scale);
    static void pc_interp3d(xVec3& v, const xVec3& goal, float dt, float scale, float vmax);
    static void pc_interp3d(xVec3& v, const xVec3& goal, float dt, float scale);
    static void pc_interpxy(xVec3& v, const xVec3& goal, float dt, float scale, float vmax);

    // Bits of resetComponents.
    static constexpr uint32_t kResetTheta = 0x04;

    zCamBasis resetBasis;
    uint32_t resetComponents = 0;
};
