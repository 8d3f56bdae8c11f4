// The camera driver: a camera that keeps a few moving targets in view by
// working in polar coordinates around a pivot. Each frame it blends its
// targets into one point, asks its subclass for a goal placement, checks the
// pivot and the goal against level collision, hands blocked goals to the
// subclass's collision and occlusion handlers, and moves the camera towards
// the goal with speed-limited, frame-rate independent interpolators. With it
// come its companions, which the camera helpers and the viewport camera
// manager share: the polar camera basis, the camera target, the rest
// configuration, the input velocity, the blend tuning record, the camera ray
// and its result, and the trail of the target's recent corners.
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

// A trail of the target's recent corner points: the newest position fed in
// and a ring of up to 32 stored corners.
struct zCamTargetHistory
{
    static constexpr int kSize = 32;

    // The trail restarts at p (the ring keeps its old contents).
    void reset(const xVec3& p);
    // get(0) is the last known point, get(-1) the newest stored corner and so
    // on back; an index outside (-indexCount, 0] gives the last known point.
    const xVec3& get(int i) const;
    // The last known point becomes the newest stored corner.
    void addLastKnownToTable();
    // One frame's target position: the last known point is stored when the
    // target jumped more than 3 from the newest corner, when the path turned
    // by more than cosangle allows, or when the old path is hidden from p.
    void add(const xVec3& p);

    int indexCount = 1; // valid points including the last known one
    int lastIndex = 0;  // ring index of the newest stored corner
    xVec3 lastKnownLoc{};
    xVec3 locations[kSize]{};
    float cosangle = 1.0f; // a turn whose cosine falls below this stores a corner
};

class zCamDriver : public xCam
{
public:
    // Field of view a driver starts with and aims for (85 degrees).
    static constexpr float kDefaultFov = 1.4835298f;
    // zPlayerFlags bit of players the driver does not take as targets.
    static constexpr uint32_t kPlayerNoTarget = 0x08000000;
    static constexpr int kMaxTargets = 4;

    // Player targets taken, coordinates in polar form, a quaternion
    // orientation, 85 degrees of view.
    void create() override;
    // Started, then init on its group.
    void start() override;
    // One frame (the steps in zCamDriver.cpp); nothing without targets.
    void update(xScene& scene, float dt) override;
    // Takes the group's matrix, adds the viewport's players as targets (but
    // those flagged kPlayerNoTarget) and resets.
    void init(xCamGroup* camGroup);

    // The players the camera follows, by their index.
    virtual void AddTarget(int playerIndex) = 0;
    virtual void RemoveTarget(int playerIndex) = 0;
    // The plain mean of the targets' points and motion.
    virtual void blend_targets(const zCamTarget** list, int count, xVec3& loc, xVec3& unrooted, xVec3& motion);
    // Targets reset, rest flags and timers cleared, the basis placed behind
    // the current view (or as resetBasis imposes).
    virtual void reset(xVec3& loc, zCamBasis& b, zCamRestConfig& rest);
    virtual void update_position(float /*dt*/, bool /*teleported*/, xVec3& /*goalOrigin*/, xVec3& /*targetUnrooted*/,
                                 xVec3& /*goalLoc*/)
    {
    }
    // The goal keeps the camera's direction at the rest elevation and distance.
    virtual void update_goal(float dt, const zCamBasis& current, const zCamRestConfig& rest, const zCamTarget** list,
                             int count, const xVec3& loc, const xVec3& motion, zCamVelocity& vel, zCamBasis& goal);
    // The camera stick into the smoothed input rates.
    virtual void update_input(float dt, const zCamBasis& current, zCamRestConfig& rest, zCamVelocity& vel);
    // True when the goal was blocked and the handler moved it.
    virtual bool update_collision(float /*dt*/, const zCamBasis& /*current*/, zCamRayHelper::rayInfo /*pivotRay*/,
                                  zCamRestConfig& /*rest*/, zCamBasis& /*goal*/, zCamVelocity& /*vel*/,
                                  bool& /*snap*/)
    {
        return false;
    }
    // True on a cut; otherwise pivotOut is the pivot to work around.
    virtual bool update_occlude(float dt, const zCamBasis& current, zCamRestConfig& rest, zCamBasis& goal,
                                xVec3& pivotOut);
    virtual void update_rest(float /*dt*/, const zCamTarget** /*list*/, int /*count*/, const xVec3& /*motion*/,
                             const zCamBasis& /*current*/, const zCamBasis& /*goal*/, const zCamVelocity& /*vel*/,
                             zCamRestConfig& /*rest*/)
    {
    }
    virtual void goal_post_update(float /*dt*/, zCamBasis& /*goal*/) {}
    // The input rates turn the basis; phi returns to the rest elevation.
    virtual void apply_input(float dt, const zCamRestConfig& rest, zCamBasis& b, zCamVelocity& vel);
    virtual void post_process(const zCamBasis& /*current*/, const xVec3& /*look*/, const zCamRestConfig& /*rest*/) {}
    // The pivot's height above the target: the camera tweak's current one.
    virtual float getCurrentDefaultHeight();
    virtual float getCurrentYawOffset(const zCamRestConfig&) { return 0.0f; }
    virtual float getCurrentPitchOffset(const zCamRestConfig&) { return 0.0f; }
    virtual float getCurrentBasisTheta() { return basis.theta; }
    virtual float getCurrentHeight() { return basis.loc.y; }
    virtual float getCurrentBasisDist() { return basis.dist; }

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
    // Where value lies between low, mid and high: 0 at mid, 1 at high, -1 at
    // low, linear on each side and limited to [-1, 1].
    static void inverse_blend3(float value, float low, float mid, float high, float& out);
    // loc from origin, theta, phi and dist; and back.
    static void polar_to_cart(zCamBasis& b);
    static void cart_to_polar(zCamBasis& b);

    // Bits of resetComponents.
    static constexpr uint32_t kResetTheta = 0x04;
    static constexpr uint32_t kResetPhi = 0x08;
    static constexpr uint32_t kResetDist = 0x10;
    static constexpr uint32_t kResetPitch = 0x20;
    static constexpr uint32_t kResetYaw = 0x40;

    zCamBlendValues* blendValues = nullptr;
    zCamTarget* targets[kMaxTargets]{};
    int targetCount = 0;
    zCamBasis resetBasis{};
    uint32_t resetComponents = 0;
    zCamBasis basis{};
    xVec3 targetLoc{}, targetLocUnrooted{}, targetMotion{};
    zCamRestConfig restConfig{};
    zCamBasis goalBasis{};
    zCamBasis blendedGoalBasis{}; // the goal after speed-limited blending: the camera follows it
    float occludeTimer = 0.0f;     // seconds of continuous collision
    bool wasOccluded = false;      // the occlusion handler is in charge
    zCamVelocity inputVel{};       // the rates of this frame
    zCamVelocity userVel{};        // the smoothed stick rates
    xVec3 lookLoc{};
    float lookLocVel = 0.0f;

protected:
    // Removes the target, the last one taking its place.
    void RemoveTarget(zCamTarget* target);
    // The camera's matrix, spatial forms and field of view from the basis and
    // the look point.
    void apply_basis();
};
