// The follow camera (its collision and occlusion are in
// zCamFollowCollision.cpp): the players' follow targets, the rest placement
// and its vertical offset, aiming, centring, lock-on, automatic turning and
// pitching behind a running player, trampolines and motion blur.
#include "Game/Cameras/zCamFollow.h"

#include "Core/x/xGameServices.h"
#include "Core/x/xMath.h"
#include "Game/Cameras/zCamHelper.h"
#include "Game/Cameras/zCameraTweak.h"
#include "Game/Frame/zViewport.h"
#include "Game/Services/zLockOnTargets.h"

#include <algorithm>
#include <cmath>

namespace zCamFollowNS::tweak {

// Groups in order: target, goal, input, occlude, rest, look.
zCamBlendValues followBlendValues = {
    {0.3f, 15.0f},
    {0.4f, 0.3f, 0.4f, 0.3f, 0.5f, 0.1f, 2.0f, 0.2f, 2.0f, true, true},
    {0.1f, 1.0f, 0.02f, 0.039f, 0.05f, 4.0f, 30.0f, 0.1f, 1.0f},
    {0.5f, 1.0f, 0.0f},
    {0.01f},
    {0.6f, 0.6f, 0.8f, 0.3f, 1.2f, 0.5f},
};

// Differs from followBlendValues only in the first number of the target group and in the goal
// group. update_goal points blendValues at one set or the other, so a change to the shared groups
// usually belongs in both.
zCamBlendValues aimBlendValues = {
    {1.0f, 15.0f},
    {1.0f, 1.0f, 1.0f, 1.0f, 5.0f, 1.0f, 5.0f, 1.0f, 2.0f, true, false},
    {0.1f, 1.0f, 0.02f, 0.039f, 0.05f, 4.0f, 30.0f, 0.1f, 1.0f},
    {0.5f, 1.0f, 0.0f},
    {0.01f},
    {0.6f, 0.6f, 0.8f, 0.3f, 1.2f, 0.5f},
};

} // namespace zCamFollowNS::tweak

namespace zCamNS {

// One entry for each of up to four viewports or players; the target array below is indexed by
// player.
zCamFollow defaultCam[4];
// Cameras hold pointers into this array, so two cameras that follow the same player share one
// target and its smoothing state. RemoveTarget also identifies a target by its address here.
zCamFollowTarget playerFollowTargets[4];

} // namespace zCamNS

namespace {

// Angles are held in radians; constants given in degrees are multiplied by this.
constexpr float kDeg = PI / 180.0f;
// The follow target sits this far above the player's aim point.
constexpr float kTargetRaise = 0.1f;
// The pivot's height above the target, before the tweak's.
constexpr float kPivotHeight = 0.6f;
// A running player turns the camera beyond this dot (about cos 15 degrees).
constexpr float kAutoTurnDot = 0.9659f;
// Lock-on: candidates beyond this sum of axis distances are ignored.
constexpr float kLockOnReach = 30.0f;

// The cube law: 1 - (1 - f)^3.
float CubeEase(float f)
{
    // Meant for f from 0 to 1, which both callers ensure by clamping. It rises fast and then
    // flattens: 0.5 already gives 0.875.
    const float r = 1.0f - f;
    return 1.0f - r * r * r;
}

// Takes the point by value, so the caller's vector stays as it was.
xVec3 Raised(xVec3 p, float dy)
{
    p.y += dy;
    return p;
}

} // namespace

// ---------------------------------------------------------------------------
// The rest placement

namespace zCamFollowNS {

// Two straight pieces that meet at 0: an offset of -1 gives kLowPhi, 0 gives kRestPhi and 1 gives
// kHighPhi. The slopes of the two halves may differ.
float getRestPhi(float v)
{
    return v >= 0.0f ? kRestPhi + v * (kHighPhi - kRestPhi) : kRestPhi + v * (kRestPhi - kLowPhi);
}

// A high camera also moves out and a low one moves in: an offset of 1 adds 3 units to kRestDist,
// -1 takes 2 away. The tweak's adjustment comes on top.
float getCurrentDefaultDistance(const zCamRestConfig& rest)
{
    const float v = rest.vOffset;
    return (v >= 0.0f ? kRestDist + 3.0f * v : kRestDist + 2.0f * v) + sCamTweakDistAdjCur;
}

// Goes the other way from getRestPhi, from an elevation to the offset. holdStill then keeps
// update_rest from bringing an idle camera back to the centre; moving or pitching still changes
// the offset.
void adjustRestPosition(float phi, zCamRestConfig& rest)
{
    zCamDriver::inverse_blend3(phi, kLowPhi, kRestPhi, kHighPhi, rest.vOffset);
    rest.holdStill = true;
}

} // namespace zCamFollowNS

// ---------------------------------------------------------------------------
// The follow target

xBase* zCamFollowTarget::GetPlayer() const
{
    return zPlayers().Player(static_cast<int>(playerIdx));
}

// Puts every position on the player at once, so no smoothing carries over from the old place. When
// the player has no position, the target is left untouched. playerIdx must be set beforehand.
void zCamFollowTarget::reset()
{
    xVec3 p;
    if (!zPlayers().PositionToTarget(static_cast<int>(playerIdx), p))
        return;
    loc_base = Raised(p, kTargetRaise);
    floor_height = mount_height = loc_base.y;
    mount_offset = mount_vel = 0.0f;
    blended_loc = loc_base;
    loc = loc_unrooted = loc_base;
    loc_motion = {};
}

// Returns true only when the target jumped and was reset. False covers both a normal step and a
// call that changed nothing for want of blend values or a position.
bool zCamFollowTarget::update(float dt, const zCamBlendValues* bv)
{
    const zPlayerQueries& players = zPlayers();
    const int player = static_cast<int>(playerIdx);
    xVec3 p;
    if (!bv || !players.PositionToTarget(player, p))
        return false;
    p.y += kTargetRaise;
    // Compares squared lengths, which avoids a square root. A jump beyond the limit restarts the
    // target; smoothing it would drag the camera across the level.
    if ((p - loc_base).length2() > bv->target.teleport_dist * bv->target.teleport_dist)
    {
        reset();
        return true;
    }
    // Takes 40 percent of the new position in each call, whatever dt is: a step of 1 unit shows as
    // 0.4 after one call and 0.64 after two.
    loc_base = p * 0.4f + loc_base * 0.6f;
    if (players.CheatMode(player) || players.Unmounted(player))
    {
        // Without a mount there is nothing to smooth, so both heights stick to the player and the
        // offset is zero.
        floor_height = mount_height = loc_base.y;
        mount_offset = mount_vel = 0.0f;
    }
    else
    {
        // The floor height moves only on floor contact, so a jump does not raise the height that
        // the mount eases towards.
        if (players.IsFloorColliding(player))
            floor_height = loc_base.y;
        const float before = mount_height;
        zCamDriver::pc_interp1d(mount_height, floor_height, dt, 0.04f, 1.0f);
        mount_offset = mount_height - loc_base.y;
        // Keeps mount_offset between -kMaxMountDrop and 0. Whenever a limit applies, mount_height
        // is rewritten too, so that it remains loc_base.y plus the offset.
        if (mount_offset < -kMaxMountDrop)
        {
            mount_offset = -kMaxMountDrop;
            mount_height = loc_base.y - kMaxMountDrop;
            mount_vel = 0.0f;
        }
        else if (mount_offset > 0.0f)
        {
            // Pulled up to the player; a frame of no time has no speed.
            mount_vel = dt > 0.0f ? -mount_offset / dt : 0.0f;
            mount_offset = 0.0f;
            mount_height = loc_base.y;
        }
        // A mount that passed the floor takes the floor along.
        const float step = mount_height - before;
        // The product is negative when the mount moved away from where the floor now lies, that
        // is, went past it. Moving from 2 to 5 with the floor at 3 gives 3 * -2, and the floor is
        // raised by 3 to 6.
        if (step * (floor_height - mount_height) < 0.0f)
            floor_height += step;
    }
    const xVec3 previous = blended_loc;
    zCamDriver::pc_interp3d(blended_loc, loc_base, dt, bv->target.pos_scale);
    // A displacement for this call, not a speed; it has to be divided by dt to become one.
    loc_motion = blended_loc - previous;
    // loc_unrooted leaves out the mount offset and loc includes it, so users of the former do not
    // sink when the mount lags below the player.
    loc_unrooted = blended_loc;
    loc = Raised(blended_loc, mount_offset);
    return false;
}

// ---------------------------------------------------------------------------
// The follow camera

zCamFollow::zCamFollow()
{
    // update_goal and goal_post_update dereference blendValues without a check, so it must point
    // at a set from the start.
    blendValues = &zCamFollowNS::tweak::followBlendValues;
}

void zCamFollow::create()
{
    zCamDriver::create();
    aimingMode = kAimNone;
    flags |= XCAM_DRIVING;
}

// The flags and padding are cleared after the conversion so that the pose does not depend on what
// was in them.
xMat4x3 zCamFollow::StillPose()
{
    xMat4x3 pose;
    xMat4x3FromNGMatrix(&pose, zViewportStartupCamera());
    pose.flags = 0;
    pose.pad1 = pose.pad2 = pose.pad3 = 0;
    return pose;
}

// Without a target the driver is skipped altogether, and the camera stands at the viewport's
// startup pose. The matrix, the spatial state and their collision copies are all set, so they
// agree with each other.
void zCamFollow::update(xScene& scene, float dt)
{
    if (targetCount > 0)
    {
        zCamDriver::update(scene, dt);
        return;
    }
    mat = StillPose();
    coll_mat = mat;
    // The polar coordinates need a pivot, and with no player one is taken kRestDist ahead of the
    // camera along its view.
    coord_to_local(spatial.coord.sphere, mat.pos, mat.pos + mat.at * zCamFollowNS::kRestDist);
    xQuatFromMat(&spatial.orient.quat, &mat);
    coll_spatial = spatial;
}

// An index out of range, a full list and a player already followed are ignored without notice. New
// targets go to the end, so the first one added stays the one that FirstPlayer reports.
void zCamFollow::AddTarget(int playerIndex)
{
    if (playerIndex < 0 || playerIndex >= static_cast<int>(std::size(zCamNS::playerFollowTargets)) ||
        targetCount >= kMaxTargets)
        return;
    zCamFollowTarget& target = zCamNS::playerFollowTargets[playerIndex];
    for (int i = 0; i < targetCount; ++i)
    {
        if (targets[i] == &target)
            return;
    }
    // Must come before the reset, which looks the position up by playerIdx.
    target.playerIdx = static_cast<uint32_t>(playerIndex);
    target.reset();
    targets[targetCount++] = &target;
}

void zCamFollow::RemoveTarget(int playerIndex)
{
    if (playerIndex >= 0 && playerIndex < static_cast<int>(std::size(zCamNS::playerFollowTargets)))
        zCamDriver::RemoveTarget(&zCamNS::playerFollowTargets[playerIndex]);
}

// The cast relies on AddTarget storing only zCamFollowTarget pointers. Returns -1 without a
// target, so callers test for a negative index before asking about the player.
int zCamFollow::FirstPlayer() const
{
    return targetCount > 0 ? static_cast<int>(static_cast<const zCamFollowTarget*>(targets[0])->playerIdx) : -1;
}

// The rest distance and elevation are set before the base reset, which receives them through rest.
void zCamFollow::reset(xVec3& loc, zCamBasis& b, zCamRestConfig& rest)
{
    rest.dist = zCamFollowNS::kRestDist;
    rest.phi = zCamFollowNS::kRestPhi;
    zCamDriver::reset(loc, b, rest);
    targetHistory.cosangle = zCamFollowNS::kRestDist / std::sqrt(31.25f);
    targetHistory.reset(Raised(b.origin, getCurrentDefaultHeight()));
    updateRestDist = distOccludeOn = false;
    // Taken over here so that the next update_rest does not mistake an old tweak distance for a
    // change.
    lastDistTweak = sCamTweakDistAdjCur;
    // Entering an aiming mode forced the default tweak, and leaving it must release that exactly
    // once. The test on the mode keeps the two calls paired.
    if (aimingMode != kAimNone)
    {
        zCameraTweakGlobal_ForceDefault(false);
        aimingMode = kAimNone;
    }
    aimingTimer = 0.0f;
    doNPCLock = false;
    lastNPCLocked = 0;
    collided = false;
    collidedTimer = 0.0f;
    lastCollisionBitmap = 0;
    // 1 means full strength; update_goal lowers it while collisions last.
    lastCollisionMult = 1.0f;
}

// After a teleport the history starts again at the new point, since adding it would leave a long
// jump in the recorded path. The height used here is the fixed one, without the tweak's.
void zCamFollow::update_position(float, bool teleported, xVec3&, xVec3& targetUnrooted, xVec3&)
{
    const xVec3 p = Raised(targetUnrooted, kPivotHeight);
    if (teleported)
        targetHistory.reset(p);
    else
        targetHistory.add(p);
}

float zCamFollow::getCurrentDefaultHeight()
{
    return kPivotHeight + sCamTweakPivotHeightCur;
}

// The offset is 7 degrees at rest, 8 at the highest offset and 11 at the lowest. The blended
// trampoline offset is added in any case and fades in and out by itself.
float zCamFollow::getCurrentPitchOffset(const zCamRestConfig& rest)
{
    const float v = rest.vOffset;
    float offset = (v >= 0.0f ? 7.0f + v : 7.0f - 4.0f * v) * kDeg + trampolinePitchOffsetBlended;
    const int player = FirstPlayer();
    // On an active trampoline the tweak's pitch is left out, and the trampoline offset works
    // alone.
    if (player < 0 || !zPlayers().OnActiveTrampoline(player))
        offset += sCamTweakPitchCur;
    return offset;
}

void zCamFollow::update_input(float dt, const zCamBasis& current, zCamRestConfig& rest, zCamVelocity& vel)
{
    // While aiming, the view follows the player's facing in update_goal, so camera input is
    // dropped.
    if (aimingMode != kAimNone)
        vel.clear();
    else
        zCamDriver::update_input(dt, current, rest, vel);
    const int player = FirstPlayer();
    if (player >= 0 && zPlayers().OnActiveTrampoline(player))
    {
        xVec3 tweakTarget;
        // With a point to look at, all input is dropped. Otherwise the player may still turn the
        // camera round on the trampoline but not pitch it. This follows the base call so that it
        // has the last word.
        if (zCameraTweakGlobal_GetFirstTargetPosition(tweakTarget))
            vel.clear();
        else
            vel.phi = 0.0f;
    }
}

// The faster of the player's turn and the automatic one is used, and a tie goes to the automatic
// one: 0.2 against -0.5 gives -0.5. The change is made on a copy, so the stored velocity keeps the
// player's own turn.
void zCamFollow::apply_input(float dt, const zCamRestConfig& rest, zCamBasis& b, zCamVelocity& vel)
{
    zCamVelocity used = vel;
    if (std::fabs(vel.theta) <= std::fabs(vel.auto_theta))
        used.theta = vel.auto_theta;
    zCamDriver::apply_input(dt, rest, b, used);
}

// Keeps vOffset, from -1 to 1, as the one value from which the rest elevation and default distance
// follow. Input, running and idling move it; the elevation is derived at once, while the distance
// eases after it.
void zCamFollow::update_rest(float dt, const zCamTarget** list, int count, const xVec3& motion,
                             const zCamBasis& current, const zCamBasis&, const zCamVelocity& vel,
                             zCamRestConfig& rest)
{
    // A one-time request: the present distance becomes the rest distance, and the flag is cleared.
    if (updateRestDist)
    {
        rest.dist = current.dist;
        updateRestDist = false;
    }
    const xVec3 first = count > 0 ? list[0]->loc : xVec3{};
    // Camera input marks the placement as the player's own and remembers where the target stood.
    // While the mark holds, update_goal neither turns behind the runner nor follows a tweak's yaw.
    if (std::fabs(vel.phi) > 0.001f || std::fabs(vel.theta) > 0.001f)
    {
        placedLoc = first;
        rest.userPlaced = true;
    }
    // A changed tweak takes precedence over an earlier manual placement.
    if (zCameraTweakNS::tweakChanged)
    {
        rest.idleTimer = 0.0f;
        rest.userPlaced = false;
    }
    const float p = std::fabs(vel.phi) > std::fabs(vel.auto_phi) ? vel.phi : vel.auto_phi;
    const bool pitching = std::fabs(p) > 0.001f;
    rest.idleTimer += dt;
    // The return to the centre starts after more than 10 seconds on the timer, and only without a
    // manual placement.
    if (!rest.userPlaced && rest.idleTimer > 10.0f)
        rest.returnToCenter = true;
    rest.offsetReturnTimer += dt;
    const bool moving = motion.lengthXZ() > 0.01f;
    if (moving || pitching || (!rest.userPlaced && !rest.holdStill && rest.returnToCenter))
    {
        // The limits start to open towards -1 and 1 once this timer passes 1 second, faster with
        // stronger pitching: a pitch speed of 0.5 gives a rate of 0.1, none gives the minimum of
        // 0.005.
        if (rest.offsetReturnTimer > 1.0f)
        {
            const float scale = std::max(0.005f, 0.2f * std::fabs(p));
            pc_interp1d(rest.vOffsetMin, -1.0f, dt, scale);
            pc_interp1d(rest.vOffsetMax, 1.0f, dt, scale);
        }
        // Moving more than 1 unit along the ground from the remembered spot ends the manual
        // placement.
        if (moving && xVec3::Distance2XZ(placedLoc, first) > 1.0f)
        {
            rest.idleTimer = 0.0f;
            rest.userPlaced = false;
        }
        if (moving || rest.userPlaced)
            rest.doCloseup = false;
        // Pitching drives the offset to the end on its side, at a rate in proportion to the pitch
        // speed.
        if (pitching)
            pc_interp1d(rest.vOffset, p > 0.0f ? 1.0f : -1.0f, dt, 0.2f * std::fabs(p));
        else
        {
            // The offset nearest to 0 that the limits allow: limits of 0.3 and 1 give 0.3. The
            // inner min keeps the lower bound from exceeding the upper, for which std::clamp is
            // undefined.
            const float home = std::clamp(0.0f, std::min(rest.vOffsetMin, rest.vOffsetMax), rest.vOffsetMax);
            pc_interp1d(rest.vOffset, home, dt, 0.05f, 0.003f);
        }
        // Close enough to the centre counts as arrived, which ends both the hold and the idle
        // return.
        if (std::fabs(rest.vOffset) < 0.01f)
            rest.holdStill = rest.returnToCenter = false;
    }
    rest.phi = zCamFollowNS::getRestPhi(rest.vOffset);
    const float defaultDist = zCamFollowNS::getCurrentDefaultDistance(rest);
    // An overridden distance is left alone except in the call in which the tweak's distance
    // changed.
    if (!rest.overrideDist || sCamTweakDistAdjCur != lastDistTweak)
    {
        lastDistTweak = sCamTweakDistAdjCur;
        pc_interp1d(rest.dist, defaultDist, dt, 0.5f, 0.1f);
    }
    // The override ends once the distance has come within 0.01 of the default, and the small rest
    // is snapped away.
    if (rest.overrideDist && std::fabs(rest.dist - defaultDist) <= 0.01f)
    {
        rest.overrideDist = false;
        rest.dist = defaultDist;
    }
    // Movement of 0.1 in a call gives 0, 0.2 gives 1 and standing still gives -1. post_process
    // derives the motion blur from it.
    rest.dOffset = (motion.length() - 0.1f) / 0.1f;
}

// Returns whether the player aims right now. aimingMode may outlast that, because the timer lets
// the mode run on after release.
bool zCamFollow::updateAiming(float dt, const zCamTarget*)
{
    const int player = FirstPlayer();
    const zPlayerQueries& players = zPlayers();
    const bool trampoline = player >= 0 && players.OnActiveTrampoline(player);
    const bool aiming = player >= 0 && (players.IsAiming(player) || players.IsFluidSpray(player)) && !trampoline;
    if (aiming)
    {
        aimingTimer += dt;
        // Aiming keeps the timer topped up, so after release the mode lasts about a second more.
        // In the bungee ball it is held at 0, and the first released call with time in it ends the
        // mode.
        if (aimingTimer > 0.0f)
            aimingTimer = aimingMode == kAimBungeeBall ? 0.0f : 1.0f;
        if (aimingMode == kAimNone)
        {
            // The mode is picked once on entry, with fluid spray tested first, and stays until
            // exitAiming even if the player's state changes meanwhile.
            aimingMode = players.IsFluidSpray(player)     ? kAimFluidSpray
                         : players.IsInBungeeBall(player) ? kAimBungeeBall
                                                          : kAimWeapon;
            zCameraTweakGlobal_ForceDefault(true);
        }
    }
    else if (aimingMode != kAimNone)
    {
        aimingTimer -= dt;
        // A trampoline ends aiming at once, without waiting for the timer.
        if (aimingTimer < 0.0f || trampoline)
            exitAiming();
    }
    else
        aimingTimer = 0.0f;
    return aiming;
}

// Does nothing outside an aiming mode, so that it can be called from several places without
// releasing the forced default twice.
void zCamFollow::exitAiming()
{
    if (aimingMode == kAimNone)
        return;
    aimingTimer = 0.0f;
    aimingMode = kAimNone;
    zCameraTweakGlobal_ForceDefault(false);
}

// Stores the model's facing at the moment of the call, so later turns of the player do not shift
// the goal. A missing player or a facing too short to give a direction leaves the state as it was.
void zCamFollow::CenterCamera()
{
    xMat4x3 model;
    const int player = FirstPlayer();
    if (player < 0 || !zPlayers().ModelMatrix(player, model) || model.at.length() <= 0.1f)
        return;
    centerDir = model.at;
    doCenter = true;
    doCenterCloseIn = false;
    centerGiveUpTimer = 0.0f;
}

// A living locked enemy is kept even if another comes nearer; a search runs only when there is
// none or the old one is gone. Releasing the lock or a collided camera clears it.
void zCamFollow::LockOnNPC(bool lock)
{
    if (!lock || collided)
    {
        doNPCLock = false;
        lastNPCLocked = 0;
        return;
    }
    const zLockOnTargets& npcs = zLockOn();
    xVec3 position;
    if (lastNPCLocked && !npcs.LivingPosition(lastNPCLocked, position))
        lastNPCLocked = 0;
    xVec3 player;
    if (!lastNPCLocked && FirstPlayer() >= 0 && zPlayers().ModelPosition(FirstPlayer(), player))
    {
        const float theta = getCurrentBasisTheta();
        // The horizontal view direction: the camera sits at angle theta from its pivot and looks
        // back at it, so theta 0 looks along negative z.
        const xVec3 forward{-std::sin(theta), 0.0f, -std::cos(theta)};
        float bestDist = 1e38f, bestDot = -1.0f;
        npcs.ForEachLiving([&](uint64_t uid, const xVec3& at) {
            const xVec3 d = at - player;
            // The sum of the axis distances, not the straight line: an offset of (20, 0, 15)
            // counts as 35 and is out of reach, though it is 25 away.
            const float m = std::fabs(d.x) + std::fabs(d.y) + std::fabs(d.z);
            // Not normalised, so only its sign matters: positive is in front of the camera.
            const float a = d.dotXZ(forward);
            if (m > kLockOnReach)
                return;
            // Nearer wins when in front or the best is far; a farther one only
            // in front, close, over a best behind.
            const bool take = m <= bestDist ? (a >= 0.0f || bestDist >= 10.0f) : (m <= 10.0f && bestDot <= 0.0f && a > 0.0f);
            if (take)
            {
                bestDist = m;
                bestDot = a;
                lastNPCLocked = uid;
            }
        });
    }
    doNPCLock = lastNPCLocked != 0;
}

// Rebuilds the goal about the new pivot, then either steers it (aiming, centring, lock-on or a
// tweak's point) or leaves it free with a tweak's yaw. Last come the automatic turning and
// pitching speeds, which apply_input and update_rest use.
void zCamFollow::update_goal(float dt, const zCamBasis& current, const zCamRestConfig& rest, const zCamTarget** list,
                             int count, const xVec3& loc, const xVec3& motion, zCamVelocity& vel, zCamBasis& goal)
{
    const zPlayerQueries& players = zPlayers();
    const int player = FirstPlayer();
    xBase* playerObject = player >= 0 ? players.Player(player) : nullptr;
    if (playerObject &&
        (zCamHelperNS::isPlayerDead(player) || players.CurrentActionID(playerObject) == kActionFallToDeath))
        return; // a dead or falling player freezes the goal

    // The camera's present place is measured against the moved pivot. Only the resulting theta is
    // kept; elevation and distance come from the rest placement.
    goal.origin = Raised(loc, getCurrentDefaultHeight());
    goal.loc = current.loc;
    cart_to_polar(goal);
    goal.phi = rest.phi;
    goal.dist = rest.dist;

    xVec3 tweakPoint{};
    const bool tweakTarget = player >= 0 && players.OnActiveTrampoline(player) &&
                             zCameraTweakGlobal_GetFirstTargetPosition(tweakPoint);
    // A tweak's point on a trampoline overrules lock-on and centring and cancels them for good.
    if (tweakTarget)
        doNPCLock = doCenter = false;

    // Read before updateAiming, which may change the mode; the ray test below is for the first
    // call of an aim only.
    const bool wasAiming = aimingMode != kAimNone;
    const bool aiming = updateAiming(dt, count > 0 ? list[0] : nullptr);

    if (aimingMode != kAimNone || doCenter || doNPCLock || tweakTarget)
    {
        // Lock-on and a tweak's point keep the set already in use.
        if (!doNPCLock && !tweakTarget)
            blendValues = &zCamFollowNS::tweak::aimBlendValues;
        xMat4x3 model{};
        const bool hasModel = player >= 0 && players.ModelMatrix(player, model);
        xVec3 d{};
        xVec3 npc;
        // The direction comes from the locked enemy, the tweak's point, the stored centring
        // direction or the model's facing, in that order. A locked enemy no longer living falls
        // through to the next.
        if (doNPCLock && hasModel && zLockOn().LivingPosition(lastNPCLocked, npc))
            d = npc - model.pos;
        else if (tweakTarget && hasModel)
            d = tweakPoint - model.pos;
        else if (doCenter)
            d = centerDir;
        else if (hasModel)
            d = model.at;
        if (d.length() > 0.1f)
        {
            d.normalize();
            zCamBasis b = goal;
            // A point one unit behind the pivot, opposite to the wanted view, gives the angles
            // that look along d. Elevation and distance are then set for each mode.
            b.loc = goal.origin - d;
            cart_to_polar(b);
            const bool closeIn = doCenter && doCenterCloseIn;
            if (aimingMode == kAimNone || doCenter || doNPCLock || tweakTarget)
            {
                b.phi += 18.0f * kDeg;
                b.dist = closeIn ? kMinDist : zCamFollowNS::kRestDist;
            }
            else if (aimingMode == kAimFluidSpray)
            {
                b.phi += 40.0f * kDeg;
                b.dist = 6.0f;
                goal.origin.y += 0.4f;
            }
            else if (aimingMode == kAimBungeeBall)
            {
                b.phi += 14.0f * kDeg;
                b.dist = 4.0f;
                goal.origin.y += 0.7f;
            }
            else
            {
                b.phi += 7.0f * kDeg;
                b.dist = kMinDist;
                goal.origin.y += 0.4f;
            }
            // Copied again because an aiming mode may have raised the goal's pivot after b was
            // made.
            b.origin = goal.origin;
            polar_to_cart(b);
            float hitDist = 0.0f;
            // Aiming is refused on its first call if something stands between the pivot and the
            // planned camera position.
            if (aimingMode != kAimNone && aiming && !wasAiming && CastCameraRay(&current.origin, &b.loc, hitDist, 0.0f))
                exitAiming();
            else
            {
                // Starts from the camera's present elevation and distance, so the steps below ease
                // from there and not from the rest placement.
                goal.phi = current.phi;
                goal.dist = current.dist;
                const float diff = zCamHelperNS::calcAngleDiff(goal.theta, b.theta) * lastCollisionMult;
                goal.phi *= lastCollisionMult;
                // During the time after release, a camera more than 5 degrees off the player's
                // facing gives up the aiming mode early.
                if (aimingMode != kAimNone && !aiming && std::fabs(diff) > 5.0f * kDeg)
                    exitAiming();
                else
                {
                    const float thetaGoal = goal.theta + diff;
                    // When closing in, the camera first reaches the minimum distance and only then
                    // starts to turn.
                    if (!(closeIn && current.dist > kMinDist + 0.01f))
                    {
                        // Centring and aiming move the camera straight at the
                        // goal at up to the aim record's speed each frame: a
                        // goal turned far round at once would draw it past the
                        // player's head. Turned by at most the angle the camera
                        // covers along its circle in a frame, it swings round
                        // the player at its distance.
                        float turnMax = 10.0f;
                        // The radius of the horizontal circle round the player. A speed limit of 1
                        // on a radius of 5 allows a turn of 0.2 radians.
                        const float flat = goal.dist * std::cos(goal.phi);
                        if (!doNPCLock && !tweakTarget && flat > blendValues->goal.pos_vmax)
                            turnMax = blendValues->goal.pos_vmax / flat;
                        // thetaGoal is the present angle plus the signed difference, so the turn
                        // goes the short way. It may pass the end of the range, hence the wrap
                        // afterwards.
                        pc_interp1d(goal.theta, thetaGoal, dt, 1.0f, turnMax);
                        goal.theta = xrmod(goal.theta);
                        pc_interp1d(goal.phi, b.phi, dt, 1.0f, 2.0f);
                    }
                    // Only closing in uses the aim set's faster distance rate; the other cases
                    // ease at the follow set's.
                    const zCamBlendValues& distValues =
                        closeIn ? zCamFollowNS::tweak::aimBlendValues : zCamFollowNS::tweak::followBlendValues;
                    pc_interp1d(goal.dist, b.dist, dt, distValues.goal.pos_scale, distValues.goal.pos_vmax);
                    // Centring ends once the camera itself has arrived: the
                    // goal reaches its angles in the first frame already.
                    if (doCenter &&
                        std::fabs(zCamHelperNS::calcAngleDiff(current.theta, b.theta)) <= 0.01f * std::fabs(b.theta) &&
                        std::fabs(current.phi - b.phi) <= 0.01f * std::fabs(b.phi))
                        doCenter = false;
                }
            }
        }
    }
    else
    {
        const bool clear = (lastCollisionBitmap & 0x1F) == 0;
        // Changes by 0.05 per call, so it takes 20 calls to go from full strength to none.
        // Steering thus fades near obstacles and does not stop at once.
        lastCollisionMult = std::clamp(lastCollisionMult + (clear ? 0.05f : -0.05f), 0.0f, 1.0f);
        float yaw = 0.0f, range = 0.0f, rigidity = 0.0f;
        if (clear)
        {
            blendValues = &zCamFollowNS::tweak::followBlendValues;
            if (!rest.userPlaced && zCameraTweakGlobal_GetDirectionYaw(yaw, range, rigidity))
            {
                const float diff = zCamHelperNS::calcAngleDiff(goal.theta, yaw) * lastCollisionMult;
                if (std::fabs(diff) > range)
                {
                    // Turns only to the nearer edge of the allowed range: a difference of 0.5 with
                    // a range of 0.2 asks for 0.3, and -0.5 asks for -0.3.
                    pc_interp1d(goal.theta, goal.theta + (diff > 0.0f ? diff - range : diff + range), dt, rigidity);
                    goal.theta = xrmod(goal.theta);
                }
            }
        }
    }
    // The branches above changed the polar values, so loc is brought back in line with them.
    polar_to_cart(goal);
    goal.pitch = goal.yaw = 0.0f;

    if (aimingMode != kAimNone)
        return;
    const zCamBlendValues& bv = *blendValues;
    // A call with no time in it counts as standing still and avoids a division by zero.
    const float speed = dt > 0.0f ? motion.lengthXZ() / dt : 0.0f;
    // Turning behind a running player.
    if (!rest.userPlaced && speed > 6.0f)
    {
        xVec3 m = motion;
        xMat4x3 model{};
        // At a short time step even a fast runner covers less than 0.1, too little for a steady
        // direction, so the model's facing is used.
        if (m.lengthXZ() <= 0.1f && player >= 0 && players.ModelMatrix(player, model))
            m = model.at;
        const float mLength = m.lengthXZ();
        xVec3 c = current.origin - current.loc;
        const float cLength = c.lengthXZ();
        if (mLength > 0.1f && cLength > 0.1f)
        {
            m *= 1.0f / mLength;
            c *= 1.0f / cLength;
            float rate = 0.0f;
            const float dot = c.dotXZ(m);
            if (dot < kAutoTurnDot)
            {
                // 0 at the edge of the 15 degree cone, 1 when running straight at the camera.
                // Running sideways (dot 0) gives about 0.49, which the cube law lifts to about
                // 0.87 of the top rate.
                const float f = std::clamp((dot - kAutoTurnDot) / (-1.0f - kAutoTurnDot), 0.0f, 1.0f);
                rate = CubeEase(f) * bv.input.input_theta_max;
                // The sign of the horizontal cross product tells on which side the running
                // direction lies, and so which way to turn.
                if (c.z * m.x - c.x * m.z < 0.0f)
                    rate = -rate;
            }
            pc_interp1d(vel.auto_theta, rate * lastCollisionMult, dt, bv.input.blend_scale, bv.input.blend_vmax);
        }
    }
    else
        vel.auto_theta = 0.0f;
    // Pitching back to the rest elevation while running, or to a tweak's.
    float tweakPitch = 0.0f, range = 5.0f * kDeg, rigidity = 0.0f;
    const bool tweakActive = zCameraTweakGlobal_GetDirectionPitch(tweakPitch, range, rigidity);
    if (speed > 6.0f || tweakActive)
    {
        const float delta = tweakActive ? tweakPitch - goal.phi : zCamFollowNS::kRestPhi - goal.phi;
        if (!tweakActive)
        {
            // Set again so that plain running uses these values whatever the tweak query left in
            // them.
            range = 5.0f * kDeg;
            rigidity = 0.0f;
        }
        if (std::fabs(delta) > range)
        {
            const float f = std::clamp((std::fabs(delta) - range) / (0.5f * PI - range), 0.0f, 1.0f);
            const float g = CubeEase(f);
            // Rigidity lifts the slow start: with g at 0.2, a rigidity of 0.5 gives 0.6 of the top
            // rate, and 1 gives the full rate as soon as the range is left.
            const float rate = (g + rigidity * (1.0f - g)) * bv.input.input_phi_max * (delta < 0.0f ? -1.0f : 1.0f);
            pc_interp1d(vel.auto_phi, rate * lastCollisionMult, dt, bv.input.blend_scale, bv.input.blend_vmax);
        }
        else
            vel.auto_phi = 0.0f;
    }
    else
        vel.auto_phi = 0.0f;
}

void zCamFollow::goal_post_update(float dt, zCamBasis& goal)
{
    const zCamBlendValues& bv = *blendValues;
    const int player = FirstPlayer();
    xVec3 tweakTarget;
    if (player >= 0 && zPlayers().OnActiveTrampoline(player) &&
        !zCameraTweakGlobal_GetFirstTargetPosition(tweakTarget))
    {
        // The height hangs on the last bounce and not on the player, so the camera does not bob
        // with each jump. The pitch offset eased here is added by getCurrentPitchOffset.
        goal.loc.y = zPlayers().LastTrampolineBounceY(player) + 12.0f;
        pc_interp1d(trampolinePitchOffsetBlended, -10.0f * kDeg, dt, bv.goal.blend_scale, bv.goal.blend_vmax);
    }
    else
        pc_interp1d(trampolinePitchOffsetBlended, 0.0f, dt, bv.goal.blend_scale, bv.goal.blend_vmax);
}

void zCamFollow::post_process(const zCamBasis&, const xVec3&, const zCamRestConfig& rest)
{
    const float s = rest.dOffset;
    moBlur = {};
    if (s >= 0.0f)
    {
        moBlur.enabled = true;
        moBlur.blurAmt = 0.5f;
        moBlur.zoomAmt = 1.0f;
        moBlur.blurCenter = {{0.0f, 0.0f}};
        // Falls from 4.0 at the threshold to 2.3 at full strength and stays there; both pieces
        // meet at 2.3, so there is no step.
        moBlur.blurMaskScale = s < 1.0f ? 4.0f - 1.7f * s : 2.3f;
    }
    else
        moBlur.enabled = false;
    // The settings are passed on even when blur is off, so that the viewport is told to stop;
    // without a 3D viewport nothing is sent.
    if (Graphics::Viewport* viewport = zViewportGet3DViewport(viewportIndex))
        viewport->AmendMoBlurSettings(moBlur);
}
