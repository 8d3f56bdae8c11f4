// The two-player camera base: a camera on damped springs orbiting a pivot that
// follows the viewport manager's look-at point and floor height. Its distance
// backs off when a player comes too near, its yaw keeps every player (and an
// optional secondary target) inside the field of view, and a small state
// machine steers its rest placement around walls between the pivot and the
// camera. The point-of-interest and curve point-of-interest cameras derive
// from it. Angles are radians: theta is the orbit angle (atan2 of x and z of
// the pivot-to-camera direction), phi the elevation, dist the distance.
#pragma once

#include "Core/x/xSpringy.h"
#include "Game/Cameras/xCam.h"
#include "Game/Cameras/xCamSupport.h"

class xEnt;

class zCam2Player : public xCam
{
public:
    struct rest_config
    {
        float dist;
        float input_center_phi; // rest elevation
        float yaw_offset, pitch_offset, roll_offset;
    };
    // dist 9, elevation 15 degrees, no offsets.
    static rest_config get_rest_default();

    struct basis_traits
    {
        // Every spring on its goal, at rest.
        void snap_springs();

        xVec3 location{}; // the position computed from the goals
        xSpringyVec3 origin;  // the pivot
        xSpringyAngle theta, phi;
        xSpringyF32 dist;
        xSpringyAngle yaw;
        xSpringyAngle thetaRestore;
        xSpringyF32 phiRestore, distRestore;
    };

    struct secondary_target
    {
        xEnt* ent = nullptr; // followed by its centre when set
        xVec3 position{};
        float radius = 0.0f;
        float marginAngle = 0.0f;
    };

    enum COLLISION_AVOID_METHOD : int32_t
    {
        no_collision = 0,
        increase_theta = 1,
        decrease_theta = 2,
        increase_phi = 3,
    };

    void create() override;
    void start() override;
    void update(xScene& scene, float dt) override;
    void FinalAdjust(float dt) override;
    zCam2Player* get_zCam2Player() override { return this; }
    // The players' centre; with the curve as centre line, its projection on it.
    void GetTargets(xVec3* center, xVec3* second) override;
    bool IsSplineCam() override { return false; }
    bool Is2PlayerCam() override { return true; }
    virtual void reset();

    void set_rest(const rest_config& config);
    void set_secondary_target(const xVec3& position, float radius, float marginAngle);
    void set_secondary_target(xEnt& ent, float radius, float marginAngle);
    void clear_secondary_target() { mHaveSecondary = false; }

    // 0: the players fit the view less `margin`; 1: one does not, `excess` the
    // turn (signed) that brings it in; 2: two on opposite sides cannot both
    // fit, `excess` the turn that centres their outer edges.
    int yaw_past_limit(float& excess, float margin);
    // The collision placement from the goals, the view placement from the
    // springs' current values.
    void apply_basis();

    secondary_target mSecondary;
    bool mHaveSecondary = false;
    rest_config rest{};
    float mPivotYOffset = 2.0f;
    bool mFirstFrame = true;
    bool mIsLocked = false;
    bool mCancelNearWall = false;
    bool mCurveAsCenter = false;
    xCamSupportLOSBar mLOSBar;
    float mPreCollideThetaRestoreGoal = 0.0f;
    COLLISION_AVOID_METHOD mCollisionAvoidMethod = no_collision;
    float mCollisionAvoidValue = 0.0f;
    xSpringyVec3 mTargetPos;
    basis_traits mBasis;
    basis_traits mLastBasis;
    xSpringyF32 mMountY;
    xSpringyAngle mPitchOffset, mYawOffset, mRollOffset;

protected:
    // The point on the camera curve's player curve nearest `p`; false (p kept)
    // without a curve. The curve cameras answer it.
    virtual bool ProjectOnPlayerCurve(xVec3&) { return false; }

    // The steps of the update.
    void reset_springs();
    void update_target_info(float dt);
    void reset_target_info();
    void reset_basis();
    void inherit_basis();
    void sync_polar_goals();
    float theta_to_yaw_goal(float theta) const;
    xVec3 goal_position() const;
    xVec3 sprung_position() const;
    void clamp_secondary();
    void clamp_players();
    void clamp_players_nearwall();
    void clamp_players_yawoffset();
    void update_camera_goals(float dt);
    void avoid_walls();
    void update_springs(float dt);
    // The ray from the pivot goal to the placement (theta, phi, dist) hits
    // nothing the camera collides with; otherwise `hitFraction` is the first hit.
    virtual bool ray_clear(float theta, float phi, float dist, float& hitFraction) const;
};

// out = origin + (dist cos phi sin theta, dist sin phi, dist cos phi cos theta).
xVec3 zCam2PlayerPolarToCart(const xVec3& origin, float theta, float phi, float dist);
