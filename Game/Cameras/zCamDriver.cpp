// The camera driver and its shared pieces: the camera's collision ray, the
// interpolators, the polar forms and the target's trail.
#include "Game/Cameras/zCamDriver.h"

#include "Core/x/xGameServices.h"
#include "Core/x/xMath.h"
#include "Engine/Physics/HavokWorld.h"
#include "Game/Cameras/xCamGroup.h"
#include "Game/Cameras/zCameraTweak.h"
#include "Game/Entities/zTransparentHelper.h"
#include "Game/Frame/zViewport.h"

#include <algorithm>
#include <cmath>

namespace zCamDriverNS {

// Keeps the nearest and farthest hit fractions of a camera ray, passing over
// hits within the minimum fraction and bodies of objects that go transparent.
class zNearFarHitCollector : public hkpRayHitCollector
{
public:
    // Havok calls this once for each hit the ray reports. A hit whose collidable or helper is
    // missing counts as solid; only a helper with isGoTransparent set lets the ray through.
    void addRayHit(const hkpWorldRayCastOutput& output) override
    {
        // The comparison includes equality, so even with a minimum of 0 a hit at the very start of
        // the ray is dropped.
        if (output.m_hitFraction <= minFraction)
            return;
        const hkpWorldObject* body = output.m_rootCollidable ? output.m_rootCollidable->getOwner() : nullptr;
        const zTransparentHelper* helper = body ? zTransparentHelperAt(body->getUserData()) : nullptr;
        if (helper && helper->isGoTransparent)
            return;
        hit = true;
        if (output.m_hitFraction < nearestFraction)
        {
            nearestFraction = output.m_hitFraction;
            // Lowering the early-out fraction lets Havok skip everything farther away, so
            // farthestFraction covers the whole ray only when noEarlyOut is set.
            if (!noEarlyOut)
                m_earlyOutHitFraction = output.m_hitFraction;
        }
        farthestFraction = std::max(farthestFraction, output.m_hitFraction);
    }

    // Needed beside nearestFraction, whose starting value of 1 could also be a real hit at the
    // ray's end.
    bool hit = false;
    float nearestFraction = 1.0f;
    float farthestFraction = 0.0f;
    float minFraction = 0.0f;
    bool noEarlyOut = false;
};

} // namespace zCamDriverNS

bool zCamDriver::CastCameraRay(const xVec3* from, const xVec3* to, float& hitDist, float minDist)
{
    const float length = (*to - *from).length();
    if (length < 1e-5f)
        return false;
    zCamDriverNS::zNearFarHitCollector collector;
    // The collector works in fractions of the ray: a minDist of 0.5 on a ray 10 long ignores hits
    // up to 0.05. The length test above keeps this division off zero.
    collector.minFraction = minDist / length;
    xHavok_TestRayInSimWorldPerFace(hkVector4(from->x, from->y, from->z), hkVector4(to->x, to->y, to->z), collector,
                                    eCameraLayer);
    // hitDist is written on a hit only, so a caller may preload it with the value it wants for a
    // miss, as CastInto does.
    if (collector.hit)
        hitDist = length * collector.nearestFraction;
    return collector.hit;
}

void zCamDriver::pc_interp1d(float& x, float goal, float dt, float scale, float vmax)
{
    // Capping the factor at 1 makes a long frame land on the goal instead of overshooting. With
    // scale 0.1, vmax 0.5 and dt 1/60, going from 0 to 10 asks for a step of 1 and is limited to
    // 0.5.
    const float f = std::min(60.0f * scale * dt, 1.0f);
    // vmax and dt must not be negative, or the bounds given to std::clamp would be reversed.
    const float limit = 60.0f * vmax * dt;
    x += std::clamp((goal - x) * f, -limit, limit);
}

void zCamDriver::pc_interp1d(float& x, float goal, float dt, float scale)
{
    x += (goal - x) * std::min(60.0f * scale * dt, 1.0f);
}

namespace {

// v moved by `step`, shortened to 60 vmax dt.
void StepLimited(xVec3& v, xVec3 step, float dt, float vmax)
{
    const float limit = 60.0f * vmax * dt;
    const float length = step.length();
    // The whole vector is shortened, not each axis, so the direction of travel stays the same at
    // the speed limit.
    if (length > limit)
        step *= length > 0.0f ? limit / length : 0.0f;
    v += step;
}

} // namespace

void zCamDriver::pc_interp3d(xVec3& v, const xVec3& goal, float dt, float scale, float vmax)
{
    StepLimited(v, (goal - v) * std::min(60.0f * scale * dt, 1.0f), dt, vmax);
}

void zCamDriver::pc_interp3d(xVec3& v, const xVec3& goal, float dt, float scale)
{
    v += (goal - v) * std::min(60.0f * scale * dt, 1.0f);
}

void zCamDriver::pc_interpxy(xVec3& v, const xVec3& goal, float dt, float scale, float vmax)
{
    xVec3 step = (goal - v) * std::min(60.0f * scale * dt, 1.0f);
    // The height is removed before the limit is applied, so a large vertical gap does not use up
    // the horizontal speed.
    step.y = 0.0f;
    StepLimited(v, step, dt, vmax);
}

void zCamDriver::inverse_blend3(float value, float low, float mid, float high, float& out)
{
    // With low 0, mid 2 and high 10, a value of 6 gives 0.5, 1 gives -0.5 and 12 gives 1.25,
    // limited to 1. low must differ from mid, since a value exactly on mid takes the second
    // division.
    out = value > mid ? (value - mid) / (high - mid) : (value - mid) / (mid - low);
    out = std::clamp(out, -1.0f, 1.0f);
}

void zCamDriver::polar_to_cart(zCamBasis& b)
{
    // The horizontal share of dist. With dist 10, theta 90 degrees and phi 30 degrees, h is about
    // 8.66 and loc lies at origin + (8.66, 5, 0).
    const float h = std::cos(b.phi) * b.dist;
    b.loc = b.origin + xVec3{std::sin(b.theta) * h, std::sin(b.phi) * b.dist, std::cos(b.theta) * h};
}

void zCamDriver::cart_to_polar(zCamBasis& b)
{
    const xVec3 d = b.loc - b.origin;
    b.dist = d.length();
    // Only x and z count here, so a camera straight above or below its pivot has no heading left
    // to recover.
    b.theta = xAngleClampFast(std::atan2(d.x, d.z));
    // A camera on its pivot keeps its elevation.
    if (b.dist > 0.0f)
        b.phi = xasin(d.y / b.dist);
}

// ---------------------------------------------------------------------------
// The target's trail

void zCamTargetHistory::reset(const xVec3& p)
{
    lastKnownLoc = p;
    lastIndex = 0;
    // The count includes lastKnownLoc, so 1 means that no corner is stored.
    indexCount = 1;
}

const xVec3& zCamTargetHistory::get(int i) const
{
    if (i > 0 || i <= -indexCount)
        i = 0;
    if (i == 0)
        return lastKnownLoc;
    // lastIndex + i + 1 falls below 0 once the trail wraps: a remainder that
    // stays within the ring.
    const int slot = ((lastIndex + i + 1) % kSize + kSize) % kSize;
    // With lastIndex 1, get(-1) reads slot 1, while get(-3) works out to -1 and wraps to slot 31.
    return locations[slot];
}

void zCamTargetHistory::addLastKnownToTable()
{
    // The index advances before the write, so lastIndex stays on the newest corner; after a reset
    // the first corner goes into slot 1.
    lastIndex = (lastIndex + 1) % kSize;
    locations[lastIndex] = lastKnownLoc;
    // The count stops at 33, the 32 corners plus the last known point. From then on each new
    // corner overwrites the oldest.
    if (indexCount <= kSize)
        ++indexCount;
}

void zCamTargetHistory::add(const xVec3& p)
{
    // The count is tested first because get(-1) without a stored corner would return lastKnownLoc.
    if (indexCount > 1 && (p - get(-1)).length() > 3.0f)
        addLastKnownToTable();
    else
    {
        int k = -1;
        // Corners within 0.01 of the last known point are passed over, as they give no usable
        // direction for the turn test. If all are that close, k ends at -indexCount.
        while (k > -indexCount && (get(k) - lastKnownLoc).length() < 0.01f)
            --k;
        // After a reset the first two calls always store a point, by this branch or by the jump
        // test, so the turn test has a corner to measure from.
        if (k <= -indexCount || k == 1 - indexCount)
            addLastKnownToTable(); // no corner apart from here, or only the oldest
        else
        {
            const xVec3 q = get(k);
            const xVec3 a = lastKnownLoc - q;
            const xVec3 b = p - lastKnownLoc;
            const float la = a.length(), lb = b.length();
            float hitDist = 0.0f;
            // The lb test ignores tiny steps and, with the loop above keeping la at 0.01 or more,
            // prevents a division by zero. The ray is cast only when the turn alone does not store
            // a corner.
            if (lb > 0.01f && (a.dot(b) / (la * lb) < cosangle || zCamDriver::CastCameraRay(&p, &q, hitDist, 0.0f)))
                addLastKnownToTable();
        }
    }
    // Replaced last, because addLastKnownToTable must store the previous position and not p.
    lastKnownLoc = p;
}

// ---------------------------------------------------------------------------
// The driver

void zCamDriver::create()
{
    xCam::create();
    flags |= XCAM_PLAYER_TARGETS | 0x002;
    coord_type = XCAM_COORD_SPHERE;
    orient_type = XCAM_ORIENT_QUAT;
    fov = kDefaultFov;
}

void zCamDriver::start()
{
    xCam::start();
    init(group);
}

void zCamDriver::init(xCamGroup* camGroup)
{
    // Copied before reset, which derives the starting theta from mat.at.
    if (camGroup)
        mat = camGroup->mat;
    targetCount = 0;
    for (int player = zViewportGetNextPlayer(viewportIndex, -1); player >= 0;
         player = zViewportGetNextPlayer(viewportIndex, player))
    {
        if (!(zPlayers().PlayerFlags(player) & kPlayerNoTarget))
            AddTarget(player);
    }
    // reset must run once the targets are in place, since it builds the basis from their mean. The
    // blended goal and look point then start on that basis, so the first update does not glide in
    // from old values.
    reset(targetLoc, basis, restConfig);
    blendedGoalBasis = basis;
    lookLoc = basis.origin;
}

void zCamDriver::RemoveTarget(zCamTarget* target)
{
    for (int i = 0; i < targetCount; ++i)
    {
        if (targets[i] == target)
        {
            // The last target fills the gap, so the order of the list can change. The target
            // object itself is not deleted here.
            targets[i] = targets[--targetCount];
            targets[targetCount] = nullptr;
            return;
        }
    }
}

void zCamDriver::blend_targets(const zCamTarget** list, int count, xVec3& loc, xVec3& unrooted, xVec3& motion)
{
    loc = unrooted = motion = xVec3{};
    if (count <= 0)
        return;
    for (int i = 0; i < count; ++i)
    {
        loc += list[i]->loc;
        unrooted += list[i]->loc_unrooted;
        motion += list[i]->loc_motion;
    }
    const float scale = 1.0f / static_cast<float>(count);
    loc *= scale;
    unrooted *= scale;
    motion *= scale;
}

void zCamDriver::reset(xVec3& loc, zCamBasis& b, zCamRestConfig& rest)
{
    if (targetCount > 0)
    {
        for (int i = 0; i < targetCount; ++i)
            targets[i]->reset();
        blend_targets(const_cast<const zCamTarget**>(targets), targetCount, loc, targetLocUnrooted, targetMotion);
    }
    else
    {
        loc = xVec3{};
        targetMotion = xVec3{};
    }
    // rest.phi and rest.dist are left alone, since they supply the placement below wherever
    // resetComponents imposes nothing.
    rest.holdStill = rest.returnToCenter = rest.overrideDist = rest.doCloseup = rest.userPlaced = false;
    rest.idleTimer = rest.vOffset = rest.hOffset = rest.dOffset = rest.offsetReturnTimer = 0.0f;
    rest.vOffsetMin = -1.0f;
    rest.vOffsetMax = 1.0f;

    b.origin = loc + xVec3{0.0f, getCurrentDefaultHeight(), 0.0f};
    b.dist = (resetComponents & kResetDist) ? resetBasis.dist : rest.dist;
    b.phi = (resetComponents & kResetPhi) ? resetBasis.phi : rest.phi;
    b.yaw = (resetComponents & kResetYaw) ? resetBasis.yaw : 0.0f;
    b.pitch = (resetComponents & kResetPitch) ? resetBasis.pitch : 0.0f;
    // theta points from the pivot to the camera, opposite to the view, hence the added PI. A view
    // along +z gives theta PI and puts the camera at -z, behind the target.
    b.theta = (resetComponents & kResetTheta) ? resetBasis.theta
                                               : xClampAngle0_2PI(PI + xatan2(mat.at.x, mat.at.z));
    userVel.phi = userVel.theta = 0.0f;
    // Imposed values serve one reset only; set_start_theta must be called again before the next.
    resetComponents = 0;
    polar_to_cart(b);
    lookLocVel = 0.0f;
    occludeTimer = 0.0f;
    wasOccluded = false;
}

float zCamDriver::getCurrentDefaultHeight()
{
    return sCamTweakPivotHeightCur;
}

namespace {

// The point `fraction` of the way from `from` to the ray's hit at hitDist
// along from -> to.
xVec3 PulledIn(const xVec3& from, const xVec3& to, float hitDist, float fraction)
{
    const xVec3 d = to - from;
    const float length = d.length();
    // A hit at 5 on a ray 10 long with fraction 0.9 gives a point 4.5 from the start, just short
    // of the obstacle.
    return length > 0.0f ? from + d * (fraction * hitDist / length) : from;
}

// The camera ray from `from` to `to` into `ray`.
void CastInto(zCamRayHelper::rayInfo& ray, const xVec3& from, const xVec3& to)
{
    ray.endpoint = to;
    // Preloaded with the full length, so on a miss hitDist and nearestDist hold the whole distance
    // to the endpoint.
    ray.hitDist = (to - from).length();
    ray.hit = zCamDriver::CastCameraRay(&from, &to, ray.hitDist, 0.0f);
    ray.nearestDist = ray.hitDist;
}

} // namespace

void zCamDriver::update(xScene&, float dt)
{
    if (targetCount <= 0 || !blendValues)
        return;
    const zCamBlendValues& bv = *blendValues;
    const zCamTarget** list = const_cast<const zCamTarget**>(targets);

    // Targets, then what the player and the subclass want.
    bool teleported = false;
    // update stands on the left of the || so that every target is advanced; the other way round,
    // one teleport would skip the targets after it.
    for (int i = 0; i < targetCount; ++i)
        teleported = targets[i]->update(dt, blendValues) || teleported;
    blend_targets(list, targetCount, targetLoc, targetLocUnrooted, targetMotion);
    // The order matters: the rest step receives this frame's input rates, the goal is built from
    // the resulting rest values, and update_position may still shift the goal's origin and loc.
    update_input(dt, basis, restConfig, inputVel);
    update_rest(dt, list, targetCount, targetMotion, basis, goalBasis, inputVel, restConfig);
    basis.fov = fov;
    goalBasis.fov = kDefaultFov + sCamTweakFOVCur;
    update_goal(dt, basis, restConfig, list, targetCount, targetLoc, targetMotion, inputVel, goalBasis);
    update_position(dt, teleported, goalBasis.origin, targetLocUnrooted, goalBasis.loc);

    // A pivot the target cannot see is pulled in to 90% of the free way; the
    // goal's own origin stays.
    xVec3 pivot = goalBasis.origin;
    float pivotHit = 0.0f;
    if (CastCameraRay(&targetLocUnrooted, &goalBasis.origin, pivotHit, 0.0f))
        pivot = PulledIn(targetLocUnrooted, goalBasis.origin, pivotHit, 0.9f);

    // Camera and goal are both re-expressed around the pulled-in pivot. Their positions stay put;
    // only theta, phi and dist change.
    zCamBasis current = basis;
    current.origin = pivot;
    cart_to_polar(current);
    zCamBasis goal = goalBasis;
    goal.origin = pivot;
    cart_to_polar(goal);
    zCamRayHelper::rayInfo pivotRay;
    CastInto(pivotRay, pivot, goal.loc);

    // The goal must be reachable from where the camera is.
    const bool cheating = zViewportIsAnyCheating(viewportIndex);
    const bool free = cheating || (flags & XCAM_NO_COLLISION) || !bv.goal.constrain_visible;
    if (!free)
    {
        float reachHit = 0.0f;
        if (CastCameraRay(&current.loc, &goal.loc, reachHit, 0.0f))
        {
            // Moving the goal outdates its polar form and the pivot ray, so both are redone.
            goal.loc = PulledIn(current.loc, goal.loc, reachHit, 0.9f);
            cart_to_polar(goal);
            CastInto(pivotRay, pivot, goal.loc);
        }
    }
    else
        pivotRay.hit = false;
    // A clear pivot ray ends occlusion at once, which lets update_collision run again in this same
    // frame.
    if (!pivotRay.hit)
        wasOccluded = false;

    // Collision, and occlusion once collision has lasted.
    bool snap = false;
    bool collided = false;
    if (!cheating && !(flags & XCAM_NO_COLLISION) && !wasOccluded)
        collided = update_collision(dt, current, pivotRay, restConfig, goal, inputVel, snap);
    bool cut = false;
    if (collided || wasOccluded)
    {
        // Both rates are dropped while blocked, so the stick neither pushes into the obstacle nor
        // resumes with built-up speed afterwards.
        inputVel.clear();
        userVel.clear();
        // The timer adds up over consecutive blocked frames and a cut does not clear it, so a
        // collision in the frame after a cut goes straight to update_occlude.
        occludeTimer += dt;
        if (occludeTimer > bv.occlude.restore_time)
        {
            wasOccluded = true;
            xVec3 pivotOut = current.origin;
            if (update_occlude(dt, current, restConfig, goal, pivotOut))
            {
                cut = true;
                wasOccluded = false;
            }
            else
            {
                current.origin = pivotOut;
                cart_to_polar(current);
                zCamBasis rebased = goal;
                rebased.origin = pivotOut;
                cart_to_polar(rebased);
                CastInto(pivotRay, pivot, rebased.loc);
                update_collision(dt, current, pivotRay, restConfig, rebased, inputVel, snap);
                // Only the position is taken back, because the polar values of rebased belong to a
                // different pivot.
                goal.loc = rebased.loc;
            }
        }
    }
    else
        occludeTimer = 0.0f;

    goalBasis.loc = goal.loc;
    goal_post_update(dt, goalBasis);
    // goalBasis kept its own origin, not the pulled-in pivot, so its polar form must be rebuilt
    // from the new loc.
    cart_to_polar(goalBasis);
    // Taken from the working goal after goal_post_update, so a pitch or yaw set there is
    // overwritten.
    goalBasis.pitch = goal.pitch;
    goalBasis.yaw = goal.yaw;

    // The blended goal towards the goal.
    if (teleported || snap)
        blendedGoalBasis.loc = goalBasis.loc;
    else
    {
        const float vmax = cheating ? bv.goal.pos_cheat_vmax : wasOccluded ? bv.occlude.blend_vmax : bv.goal.blend_vmax;
        const float scale = wasOccluded ? bv.occlude.blend_scale : bv.goal.blend_scale;
        if (bv.goal.use_separate_y_blend)
        {
            pc_interpxy(blendedGoalBasis.loc, goalBasis.loc, dt, scale, vmax);
            const float yScale = wasOccluded ? bv.occlude.blend_scale : bv.goal.blend_y_scale;
            const float yVmax = cheating      ? bv.goal.pos_cheat_vmax
                                : wasOccluded ? bv.occlude.blend_vmax
                                              : bv.goal.blend_y_vmax;
            pc_interp1d(blendedGoalBasis.loc.y, goalBasis.loc.y, dt, yScale, yVmax);
        }
        else
            pc_interp3d(blendedGoalBasis.loc, goalBasis.loc, dt, scale, vmax);
    }

    // The camera towards the blended goal.
    if (cut || teleported || snap)
        basis.loc = goalBasis.loc;
    else if (bv.goal.use_separate_y_blend)
    {
        // The camera chases a point that is itself chasing the goal; the two filters in series
        // soften sudden changes of the goal.
        pc_interpxy(basis.loc, blendedGoalBasis.loc, dt, bv.goal.pos_scale,
                    cheating ? bv.goal.pos_cheat_vmax : bv.goal.pos_vmax);
        pc_interp1d(basis.loc.y, blendedGoalBasis.loc.y, dt, bv.goal.pos_y_scale,
                    cheating ? bv.goal.pos_cheat_vmax : bv.goal.pos_y_vmax);
    }
    else
        pc_interp3d(basis.loc, blendedGoalBasis.loc, dt, bv.goal.pos_scale,
                    cheating ? bv.goal.pos_cheat_vmax : bv.goal.pos_vmax);

    // Stick input turns the camera and its blended goal alike.
    basis.origin = goalBasis.origin;
    cart_to_polar(basis);
    apply_input(dt, restConfig, basis, inputVel);
    // The blended goal turns around the same pivot; left behind, it would pull the camera back
    // against the stick on the next frame.
    blendedGoalBasis.origin = basis.origin;
    cart_to_polar(blendedGoalBasis);
    apply_input(dt, restConfig, blendedGoalBasis, inputVel);

    pc_interp1d(basis.fov, goalBasis.fov, dt, 0.3f);

    // The look point follows the pivot.
    if (cut || teleported)
        lookLoc = basis.origin;
    else
    {
        // A collision snap alone does not move the look point at once; only a cut or a teleport
        // does.
        pc_interp1d(lookLoc.y, basis.origin.y, dt, bv.look.look_y_scale,
                    cheating ? bv.goal.pos_cheat_vmax : bv.look.look_y_vmax);
        pc_interpxy(lookLoc, basis.origin, dt, bv.look.look_xz_scale,
                    cheating ? bv.goal.pos_cheat_vmax : bv.look.look_xz_vmax);
    }
    pc_interp1d(basis.pitch, goalBasis.pitch, dt, bv.look.pitch_scale);
    // This is a plain linear blend without angle wrapping, so the goal yaw should stay on the same
    // turn as the current one.
    pc_interp1d(basis.yaw, goalBasis.yaw, dt, bv.look.yaw_scale);

    apply_basis();
    post_process(basis, lookLoc, restConfig);
}

void zCamDriver::apply_basis()
{
    mat.pos = basis.loc;
    if (fov != basis.fov)
        fov = basis.fov;
    coord_to_local(spatial.coord.sphere, basis.loc, lookLoc);
    const float dx = lookLoc.x - basis.loc.x;
    const float dz = lookLoc.z - basis.loc.z;
    // With the look point almost directly above or below, about 0.03 or less sideways, there is no
    // steady heading. The previous orientation is then kept while the position still updates.
    if (dx * dx + dz * dz >= 0.001f)
    {
        const float yaw = xrmod(basis.yaw + xatan2(dx, dz) + getCurrentYawOffset(restConfig) + PI) - PI;
        // The tilt comes from the orbit elevation, not from lookLoc, so a look point lagging in
        // height does not tip the view.
        const float pitch = basis.phi - basis.pitch - getCurrentPitchOffset(restConfig);
        xMat3x3Euler(&mat, yaw, pitch, 0.0f);
        xQuatFromMat(&spatial.orient.quat, &mat);
    }
    coll_mat = mat;
    coll_spatial = spatial;
}

void zCamDriver::update_goal(float, const zCamBasis& current, const zCamRestConfig& rest, const zCamTarget**, int,
                             const xVec3& loc, const xVec3&, zCamVelocity&, zCamBasis& goal)
{
    goal.origin = loc + xVec3{0.0f, getCurrentDefaultHeight(), 0.0f};
    // Converting the camera's present position around the new pivot yields the theta to keep. With
    // the pivot at (0, 2, 0), the camera at (0, 5, 12), rest dist 9 and rest phi 0, the goal
    // becomes (0, 2, 9).
    goal.loc = current.loc;
    cart_to_polar(goal);
    goal.phi = rest.phi;
    goal.dist = rest.dist;
    polar_to_cart(goal);
    goal.pitch = goal.yaw = 0.0f;
}

void zCamDriver::update_input(float dt, const zCamBasis& current, zCamRestConfig&, zCamVelocity& vel)
{
    const zCamBlendValues& bv = *blendValues;
    const float m2 = analog.x * analog.x + analog.y * analog.y;
    if (zCameraTweakNS::tweakChanged && m2 < 1e-5f)
    {
        userVel.clear();
        vel.clear();
        return;
    }
    // The stick's response is the cube of its deflection.
    const float goalPhi = bv.input.input_phi_max * m2 * analog.y;
    float goalTheta = bv.input.input_theta_max * m2 * analog.x;
    const float falloff = bv.input.theta_falloff_scale;
    if (falloff != 0.0f && current.dist > bv.input.theta_falloff_min_dist)
    {
        const float lo = bv.input.theta_falloff_min_dist, hi = bv.input.theta_falloff_max_dist;
        if (current.dist > hi)
            goalTheta *= falloff;
        else
            goalTheta *= falloff + (1.0f - falloff) * (hi - current.dist) / (hi - lo);
    }
    pc_interp1d(userVel.phi, goalPhi, dt, bv.input.blend_scale, bv.input.blend_vmax);
    pc_interp1d(userVel.theta, goalTheta, dt, bv.input.blend_scale, bv.input.blend_vmax);
    // The blend only creeps towards zero, while apply_input tests theta for exactly zero, so tiny
    // rates are cut off.
    if (std::fabs(userVel.phi) < 1e-5f)
        userVel.phi = 0.0f;
    if (std::fabs(userVel.theta) < 1e-5f)
        userVel.theta = 0.0f;
    vel.phi = userVel.phi;
    vel.theta = userVel.theta;
}

void zCamDriver::apply_input(float dt, const zCamRestConfig& rest, zCamBasis& b, zCamVelocity& vel)
{
    if (vel.theta == 0.0f && b.phi == rest.phi)
        return;
    const zCamBlendValues& bv = *blendValues;
    if (vel.theta != 0.0f)
    {
        // The goal is always half a turn ahead, so the turn runs at a steady rate instead of
        // easing out. With scale 0.1, vmax 0.05, a rate of 0.4 and dt 1/60, the step of 0.314 is
        // limited to 0.02 radians.
        const float toward = b.theta + (vel.theta > 0.0f ? PI : -PI);
        pc_interp1d(b.theta, toward, dt, bv.input.input_theta_scale, bv.input.input_theta_vmax * std::fabs(vel.theta));
        b.theta = xrmod(b.theta);
    }
    // vel.phi is not read here; the elevation changes only through rest.phi.
    pc_interp1d(b.phi, rest.phi, dt, bv.rest.phi_scale);
    // Rebuilds loc from the polar values, so the caller must have them current for b.origin, as
    // update does with cart_to_polar.
    polar_to_cart(b);
}

bool zCamDriver::update_occlude(float, const zCamBasis& current, zCamRestConfig&, zCamBasis&, xVec3& pivotOut)
{
    // Returning the unchanged pivot without a cut makes update run the collision handler again
    // around the current pivot.
    pivotOut = current.origin;
    return false;
}
