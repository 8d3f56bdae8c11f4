// The follow camera: each viewport's default third-person camera. A camera
// driver whose goal sits behind the followed player at a rest distance and
// elevation that the player's vertical offset sets, turned behind a running
// player, re-aimed while the hero aims, centred on request, turned towards a
// locked-on enemy, raised over trampolines and kept out of walls by probing
// around the goal (zCamFollowCollision.cpp). Its targets are the players'
// follow targets, which keep the pivot near the floor during jumps.
#pragma once

#include "Engine/Graphics/Viewport.h"
#include "Game/Cameras/zCamDriver.h"

#include <cstdint>

class xBase;

// A player target whose pivot stays near the floor the player last stood on:
// during a jump it sinks at most 1.4 below the player and never rises above.
class zCamFollowTarget : public zCamTarget
{
public:
    static constexpr float kMaxMountDrop = 1.4f;

    // On the player's aim point raised by 0.1 (nothing without the player).
    void reset() override;
    // One frame; true when the player jumped beyond the teleport distance and
    // the target was reset. False without the player.
    bool update(float dt, const zCamBlendValues* bv) override;
    // The followed player; null when the slot is empty.
    xBase* GetPlayer() const;

    xVec3 blended_loc{};
    float floor_height = 0.0f;
    float mount_height = 0.0f;
    float mount_offset = 0.0f; // within [-1.4, 0], added to loc
    float last_mount_offset = 0.0f;
    uint32_t playerIdx = 0;
    float mount_vel = 0.0f;
};

class zCamFollow : public zCamDriver
{
public:
    // Aiming modes.
    static constexpr uint32_t kAimNone = 0;
    static constexpr uint32_t kAimWeapon = 1;
    static constexpr uint32_t kAimFluidSpray = 2;
    static constexpr uint32_t kAimBungeeBall = 3;
    // Bits of lastCollisionBitmap.
    static constexpr uint32_t kHitPivot = 0x01;
    static constexpr uint32_t kHitBehind = 0x02;
    static constexpr uint32_t kHitSide = 0x04;
    static constexpr uint32_t kHitOtherSide = 0x08;
    static constexpr uint32_t kHitUp = 0x10;
    static constexpr uint32_t kHitDown = 0x20;
    // The player's current action while falling to death.
    static constexpr int kActionFallToDeath = 14;
    // The closest the camera comes to its pivot.
    static constexpr float kMinDist = 1.6f;

    zCamFollow();

    // The driver's state; takes centring and lock-on requests.
    void create() override;
    // The driver's frame; without targets the camera stands at the
    // viewports' start-up pose, so a scene without players shows its
    // start-up view.
    void update(xScene& scene, float dt) override;
    void AddTarget(int playerIndex) override;
    void RemoveTarget(int playerIndex) override;
    void reset(xVec3& loc, zCamBasis& b, zCamRestConfig& rest) override;
    void update_position(float dt, bool teleported, xVec3& goalOrigin, xVec3& targetUnrooted,
                         xVec3& goalLoc) override;
    void update_goal(float dt, const zCamBasis& current, const zCamRestConfig& rest, const zCamTarget** list,
                     int count, const xVec3& loc, const xVec3& motion, zCamVelocity& vel, zCamBasis& goal) override;
    void update_input(float dt, const zCamBasis& current, zCamRestConfig& rest, zCamVelocity& vel) override;
    bool update_collision(float dt, const zCamBasis& current, zCamRayHelper::rayInfo pivotRay, zCamRestConfig& rest,
                          zCamBasis& goal, zCamVelocity& vel, bool& snap) override;
    bool update_occlude(float dt, const zCamBasis& current, zCamRestConfig& rest, zCamBasis& goal,
                        xVec3& pivotOut) override;
    void update_rest(float dt, const zCamTarget** list, int count, const xVec3& motion, const zCamBasis& current,
                     const zCamBasis& goal, const zCamVelocity& vel, zCamRestConfig& rest) override;
    void goal_post_update(float dt, zCamBasis& goal) override;
    void apply_input(float dt, const zCamRestConfig& rest, zCamBasis& b, zCamVelocity& vel) override;
    void post_process(const zCamBasis& current, const xVec3& look, const zCamRestConfig& rest) override;
    float getCurrentDefaultHeight() override;
    float getCurrentYawOffset(const zCamRestConfig&) override { return 0.0f; }
    float getCurrentPitchOffset(const zCamRestConfig& rest) override;

    // Centres behind the first target's player, as it faces now.
    virtual void CenterCamera();
    // The player's lock-on request of this frame: keeps or finds the living
    // enemy to face, or lets go.
    virtual void LockOnNPC(bool lock);
    // The aiming state machine; true while the hero aims this frame.
    bool updateAiming(float dt, const zCamTarget* target);
    void exitAiming();
    // Jumps the goal to a clear direction around the pivot; false when every
    // direction is blocked.
    bool performCut(const zCamBasis& current, zCamBasis& goal, zCamRestConfig& rest);

    // The first target's player index, or -1 without targets.
    int FirstPlayer() const;
    // The viewports' start-up camera pose.
    static xMat4x3 StillPose();

    zCamTargetHistory targetHistory{};
    float lastDistTweak = 0.0f;
    bool updateRestDist = false;
    bool distOccludeOn = false;
    uint32_t lastCollisionBitmap = 0;
    float lastCollisionMult = 1.0f;
    float aimingTimer = 0.0f;
    uint32_t aimingMode = kAimNone;
    float trampolinePitchOffsetBlended = 0.0f;
    bool doCenter = false;
    bool doCenterCloseIn = false;
    float centerGiveUpTimer = 0.0f;
    bool activeCentering = false;
    xVec3 centerDir{};
    xVec3 placedLoc{};
    bool doNPCLock = false;
    uint64_t lastNPCLocked = 0; // the locked enemy's uid; 0 for none
    bool collided = false;
    float collidedTimer = 0.0f;
    // The angle (radians) of the last cut, for the state dump.
    float lastCutAngle = 0.0f;
    // The motion blur last handed to the viewport.
    Graphics::MoBlurSettings moBlur{};
};

namespace zCamFollowNS {

// Default rest placement: distance and elevation (radians).
constexpr float kRestDist = 5.5f;
constexpr float kRestPhi = 18.0f * 3.14159265f / 180.0f;
// The elevations (radians) the vertical offset spans: -1 low, 0 rest, 1 high.
constexpr float kLowPhi = -7.0f * 3.14159265f / 180.0f;
constexpr float kHighPhi = 69.0f * 3.14159265f / 180.0f;

// The rest elevation of vertical offset v.
float getRestPhi(float v);
// The default distance of the rest configuration's vertical offset, with the
// camera tweak's adjustment.
float getCurrentDefaultDistance(const zCamRestConfig& rest);
// The vertical offset of elevation phi; holds the camera there.
void adjustRestPosition(float phi, zCamRestConfig& rest);
// A probe ray from `from` to base + (a axisA + b axisB), the offset growing by
// 0.05 a unit of distance beyond 5.5.
bool castConeRay(float a, float b, const xVec3& from, const xVec3& base, float dist, const xVec3& axisA,
                 const xVec3& axisB, zCamRayHelper::rayInfo& out);
// The point of the ray that hit nearer (pointB on a tie); out stays when
// neither hit.
void combineApproach(const zCamRayHelper::rayInfo& rayA, const xVec3& pointA, const zCamRayHelper::rayInfo& rayB,
                     const xVec3& pointB, xVec3& out);
// A cut `angle` (radians) away from the goal: the candidate, blended towards
// the rest placement by the share of half a turn, becomes the goal when its
// pivot ray and probes are clear.
bool tryCut(const zCamBasis& current, float angle, zCamBasis& candidate, zCamBasis& goal, zCamRestConfig& rest);

} // namespace zCamFollowNS

namespace zCamFollowNS::tweak {

// The follow camera's tuning: following, and aiming or centring.
extern zCamBlendValues followBlendValues;
extern zCamBlendValues aimBlendValues;

} // namespace zCamFollowNS::tweak

namespace zCamNS {

// One default camera per viewport, and one follow target per player.
extern zCamFollow defaultCam[4];
extern zCamFollowTarget playerFollowTargets[4];

} // namespace zCamNS
