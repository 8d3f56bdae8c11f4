// The follow camera's answers to level geometry: probing around the goal to
// turn, raise or pull it out of walls (update_collision), walking back along
// the target's trail to a place that sees the target (update_occlude), and
// cutting to a clear direction around the target (performCut).
#include "Core/x/xGameServices.h"
#include "Core/x/xMath.h"
#include "Game/Cameras/zCamFollow.h"
#include "Game/Cameras/zCamHelper.h"
#include "Game/Cameras/zCameraTweak.h"
#include "Game/Frame/zViewport.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr float kDegree = PI / 180.0f;
constexpr xVec3 kWorldUp{0.0f, 1.0f, 0.0f};

// One probe around the goal: its cone offsets, its bit and the selector flags
// its depenetration angle takes.
struct Probe
{
    // Multiples of the probe axes: a goes along up and b along side, so {0, 1} probes one side and
    // {-1, 0} probes below.
    float a, b;
    uint32_t bit;
    bool signA, signB;
    bool side; // turns theta (else phi)
};

// The order matters: update_collision indexes rays 0 and 1 as the side pair, which turns theta,
// and 2 and 3 as the up and down pair, which turns phi.
constexpr Probe kProbes[4] = {
    {0.0f, 1.0f, zCamFollow::kHitSide, false, false, true},
    {0.0f, -1.0f, zCamFollow::kHitOtherSide, true, false, true},
    {1.0f, 0.0f, zCamFollow::kHitUp, false, false, false},
    {-1.0f, 0.0f, zCamFollow::kHitDown, false, true, false},
};

// Running sums of depenetration angles.
struct AngleSum
{
    float sum = 0.0f;
    int count = 0;
    // The factor scales the angle but not the count, so it strengthens the average: 2 degrees
    // added once with times 3 averages 6 degrees.
    void add(float angle, int times = 1)
    {
        sum += angle * static_cast<float>(times);
        ++count;
    }
    float average() const { return count ? sum / static_cast<float>(count) : 0.0f; }
};

// The unit direction of `v` (its y dropped when flat); false when too short.
bool PushDirection(xVec3 v, bool flat, xVec3& out)
{
    if (flat)
        v.y = 0.0f;
    const float length = v.length();
    // Guards the division below. On failure out keeps its value, so callers that start from a zero
    // vector still hold zero.
    if (length < 1e-5f)
        return false;
    out = v * (1.0f / length);
    return true;
}

// Within 0.01 of the closest distance.
bool AtMinimum(float dist)
{
    return std::fabs(dist - zCamFollow::kMinDist) <= 0.01f;
}

} // namespace

namespace zCamFollowNS {

bool castConeRay(float a, float b, const xVec3& from, const xVec3& base, float dist, const xVec3& axisA,
                 const xVec3& axisB, zCamRayHelper::rayInfo& out)
{
    // The offset factor is 1 at distance 5.5, 1.2 at 9.5 and about 0.8 at the minimum of 1.6. dist
    // only sizes the cone; the ray's length comes from base.
    const xVec3 endpoint = base + (axisA * a + axisB * b) * (1.0f + 0.05f * (dist - kRestDist));
    out.endpoint = endpoint;
    out.hitDist = (endpoint - from).length();
    out.hit = zCamDriver::CastCameraRay(&from, &endpoint, out.hitDist, 0.0f);
    out.nearestDist = out.hitDist;
    return out.hit;
}

void combineApproach(const zCamRayHelper::rayInfo& rayA, const xVec3& pointA, const zCamRayHelper::rayInfo& rayB,
                     const xVec3& pointB, xVec3& out)
{
    if (rayA.hit && rayB.hit)
        out = rayA.hitDist < rayB.hitDist ? pointA : pointB;
    else if (rayA.hit)
        out = pointA;
    else if (rayB.hit)
        out = pointB;
}

// Expects candidate to be a copy of goal with only theta turned; phi, dist and the position are
// worked out here. goal and rest change only on success, so a caller can try one angle after
// another from the same goal.
bool tryCut(const zCamBasis&, float angle, zCamBasis& candidate, zCamBasis& goal, zCamRestConfig& rest)
{
    candidate.theta = xrmod(candidate.theta);
    const float w = zCamHelperNS::calcBlendFactor(0.0f, std::fabs(angle), PI);
    // With w at 0.5, no tweak and a goal distance of 3.5, the candidate stands at 4.5. Larger cuts
    // thus rely less on an elevation and distance that suited the old direction.
    candidate.phi = goal.phi + w * (kRestPhi - goal.phi);
    candidate.dist = goal.dist + w * (kRestDist + sCamTweakDistAdjCur - goal.dist);
    zCamDriver::polar_to_cart(candidate);
    float hitDist = 0.0f;
    if (zCamDriver::CastCameraRay(&candidate.origin, &candidate.loc, hitDist, 0.0f))
        return false;
    const xVec3 f = (candidate.origin - candidate.loc) * (1.0f / candidate.dist);
    // Neither axis is normalised here, so the cross products shorten both by the cosine of the
    // elevation: at 60 degrees the probes spread half as far as on the level.
    const xVec3 side = xVec3::cross(f, kWorldUp);
    const xVec3 up = xVec3::cross(side, f);
    auto clear = [&](float a, float b) {
        zCamRayHelper::rayInfo ray;
        return !castConeRay(a, b, candidate.origin, candidate.loc, candidate.dist, up, side, ray);
    };
    // The cut passes when at least one opposite pair is clear, both sides or both up and down. One
    // blocked side is therefore accepted if there is room above and below.
    const bool sidesClear = [&] { return clear(0.0f, 1.0f) && clear(0.0f, -1.0f); }();
    bool ok;
    if (!clear(1.0f, 0.0f))
        ok = sidesClear;
    else
        ok = clear(-1.0f, 0.0f) || sidesClear;
    if (!ok)
        return false;
    goal = candidate;
    // The rest state belonged to the old direction; left set, these flags would carry over to the
    // new one.
    rest.holdStill = rest.returnToCenter = false;
    return true;
}

} // namespace zCamFollowNS

// Tries 30, -30, 40, -40 and so on up to 90 degrees, then starts over from 180 and works down. The
// first clear direction wins, so a small turn is preferred to a swing to the far side.
bool zCamFollow::performCut(const zCamBasis& current, zCamBasis& goal, zCamRestConfig& rest)
{
    zCamBasis candidate = goal;
    auto attempt = [&](float degrees) {
        for (const float sign : {1.0f, -1.0f})
        {
            // A failed tryCut leaves its blended values in candidate, so each attempt starts again
            // from the untouched goal.
            candidate = goal;
            candidate.theta = goal.theta + sign * degrees * kDegree;
            // The angle passed for blending is unsigned; the sign only enters theta above and
            // lastCutAngle below.
            if (zCamFollowNS::tryCut(current, degrees * kDegree, candidate, goal, rest))
            {
                lastCutAngle = sign * degrees * kDegree;
                return true;
            }
        }
        return false;
    };
    for (int degrees = 30; degrees <= 90; degrees += 10)
    {
        if (attempt(static_cast<float>(degrees)))
            return true;
    }
    for (int degrees = 180; degrees >= 90; degrees -= 10)
    {
        if (attempt(static_cast<float>(degrees)))
            return true;
    }
    return false;
}

// Returns true when the goal is enclosed or held too far out, and false with snap set after a cut.
// The steps edit goal either as a position or as angles and distance, so each edit is followed by
// cart_to_polar or polar_to_cart; skipping one would let the next step work from stale values.
bool zCamFollow::update_collision(float dt, const zCamBasis& current, zCamRayHelper::rayInfo pivotRay,
                                  zCamRestConfig& rest, zCamBasis& goal, zCamVelocity& vel, bool& snap)
{
    using zCamRayHelper::rayInfo;
    const float defaultDist = zCamFollowNS::getCurrentDefaultDistance(rest);
    // A goal on its own pivot gives a zero direction instead of a division by zero; side and up
    // then vanish too.
    const xVec3 f = (goal.origin - goal.loc) * (goal.dist > 0.0f ? 1.0f / goal.dist : 0.0f);
    lastCollisionBitmap = 0;
    float minDist = 0.0f, maxDist = 1000.0f;

    // 1. The pivot ray, and how far back the camera must stay beyond its hit.
    if (pivotRay.hit)
    {
        lastCollisionBitmap |= kHitPivot;
        float h = 0.0f;
        // Cast from the camera towards the pivot, so goal.dist - h is how far the obstacle's
        // camera side lies from the pivot. With distance 6 and h 2 that is 4, and the camera must
        // stay at least 7 away, 3 beyond the obstacle.
        if (CastCameraRay(&goal.loc, &goal.origin, h, 0.0f))
            minDist = 3.0f + goal.dist - h;
        if (doCenter && doCenterCloseIn)
            doCenter = false;
    }
    // 2. The space behind the camera.
    const float margin = 0.2f + std::fabs(std::tan(goal.phi));
    bool behindBlocked = false;
    {
        const xVec3 behind = goal.loc - f * margin;
        float h = 0.0f;
        if (CastCameraRay(&goal.loc, &behind, h, 0.0f))
        {
            lastCollisionBitmap |= kHitBehind;
            // Keeps the wall margin - 0.05 behind the camera. With distance 5.5, margin 0.525 and
            // h 0.3 the wall is at 5.8 and the limit becomes 5.325. The lower bound stops a close
            // wall from asking for less than the minimum distance.
            maxDist = std::max(kMinDist, 0.05f + goal.dist + h - margin);
            behindBlocked = true;
        }
    }
    // 3. Four probes around the goal from the pivot.
    const xVec3 side = xVec3::cross(f, kWorldUp);
    const xVec3 up = xVec3::cross(side, f);
    // Unless aiming, a goal that was pulled in is still probed out to the default distance, so
    // walls farther back keep counting while the camera is close.
    const float reach = aimingMode != kAimNone ? goal.dist : std::max(goal.dist, defaultDist);
    const xVec3 base = goal.dist < reach ? goal.origin - f * reach : goal.loc;
    rayInfo rays[4];
    bool anyHit = false;
    for (int i = 0; i < 4; ++i)
    {
        if (zCamFollowNS::castConeRay(kProbes[i].a, kProbes[i].b, goal.origin, base, goal.dist, up, side, rays[i]))
        {
            lastCollisionBitmap |= kProbes[i].bit;
            anyHit = true;
        }
    }
    // With the pivot ray and all four probes blocked no turn leads out, so steps 4 to 7 are
    // skipped and the method reports true unless step 8 finds a cut.
    const bool enclosed = pivotRay.hit && rays[0].hit && rays[1].hit && rays[2].hit && rays[3].hit;
    if (anyHit)
    {
        if (doCenter)
        {
            // The first frame with a hit only switches centring to closing in. From then on the
            // timer runs while the camera stands at its minimum distance, restarts when it does
            // not, and ends centring after half a second.
            if (!doCenterCloseIn)
                doCenterCloseIn = true;
            else
            {
                centerGiveUpTimer = AtMinimum(current.dist) ? centerGiveUpTimer + dt : 0.0f;
                if (centerGiveUpTimer >= 0.5f)
                    doCenter = false;
            }
        }
        collided = true;
        collidedTimer = 0.5f;
    }
    else
    {
        // collided outlasts the last probe hit by half a second, so it does not flicker when a
        // probe grazes an edge.
        collidedTimer -= dt;
        if (collidedTimer <= 0.0f)
            collided = false;
        if (doCenter)
            centerGiveUpTimer = 0.0f;
    }

    bool push = false, pull = false;
    if (!enclosed)
    {
        // 4. Angles that turn the camera out of what the probes hit.
        AngleSum nearTheta, farTheta, nearPhi, farPhi;
        xVec3 approach[4]{};
        auto depenetrate = [&](int i, rayInfo& ray, float& angle) {
            float a = 0.0f, b = 0.0f;
            zCamHelperNS::accumulateAngleDepenetration(kProbes[i].signA, kProbes[i].signB, pivotRay.hit, goal,
                                                       goal.loc, ray, f, up, side, &approach[i],
                                                       kProbes[i].side ? &a : nullptr,
                                                       kProbes[i].side ? nullptr : &b);
            angle = kProbes[i].side ? a : b;
        };
        for (int i = 0; i < 4; ++i)
        {
            if (!rays[i].hit)
                continue;
            float angle = 0.0f;
            depenetrate(i, rays[i], angle);
            // Hits nearer than the default distance go into the near sums, which can turn the goal
            // by themselves; the far sums only feed the targets given to the input adjustment in
            // step 6.
            const bool near = rays[i].hitDist < defaultDist;
            AngleSum& sum = kProbes[i].side ? (near ? nearTheta : farTheta) : (near ? nearPhi : farPhi);
            sum.add(angle);
        }
        // These stay zero when neither probe of a pair hit; PushDirection then refuses them and
        // the push or pull on that axis is dropped.
        xVec3 thetaApproach{}, phiApproach{};
        zCamFollowNS::combineApproach(rays[0], approach[0], rays[1], approach[1], thetaApproach);
        zCamFollowNS::combineApproach(rays[2], approach[2], rays[3], approach[3], phiApproach);

        // 5. Backed against something: second probes from farther out.
        if (behindBlocked)
        {
            const float farReach = reach + margin;
            const xVec3 farBase = goal.dist < reach ? goal.origin - f * farReach : goal.loc - f * margin;
            auto recast = [&](int i0, int i1, int times, AngleSum& sum, xVec3& combined) {
                rayInfo again[2];
                const int index[2] = {i0, i1};
                for (int k = 0; k < 2; ++k)
                    zCamFollowNS::castConeRay(kProbes[index[k]].a, kProbes[index[k]].b, goal.origin, farBase,
                                              farReach, up, side, again[k]);
                // Keeps only the nearer hit, the first on a tie, so opposite sides cannot average
                // each other out.
                if (again[0].hit && again[1].hit)
                    again[again[0].hitDist <= again[1].hitDist ? 1 : 0].hit = false;
                xVec3 points[2]{};
                for (int k = 0; k < 2; ++k)
                {
                    if (!again[k].hit)
                        continue;
                    float angle = 0.0f;
                    // Cleared so that the point comes from this cast and not from the first round
                    // of probes.
                    approach[index[k]] = {};
                    depenetrate(index[k], again[k], angle);
                    points[k] = approach[index[k]];
                    sum.add(angle, times);
                }
                zCamFollowNS::combineApproach(again[0], points[0], again[1], points[1], combined);
            };
            // A pair is probed again only if both its first probes missed. With both sides blocked
            // and the space above free, turning is no help, so the camera is nudged upwards
            // instead.
            if (!rays[0].hit && !rays[1].hit)
                recast(0, 1, 3, nearTheta, thetaApproach);
            else if (rays[0].hit && rays[1].hit && !rays[2].hit)
                nearPhi.add(3.0f * kDegree);
            if (!rays[2].hit && !rays[3].hit)
                recast(2, 3, 1, nearPhi, phiApproach);
        }

        // 6. Turn, or push and pull against stick input.
        if (nearTheta.count || farTheta.count || nearPhi.count || farPhi.count)
        {
            const float theta1 = goal.theta + nearTheta.average();
            // theta2 and phi2 include the far hits and serve only to judge the stick input; the
            // turn in the else branch below uses theta1 and phi1.
            const float theta2 = xrmod(theta1 + farTheta.average());
            const float phi1 = std::clamp(goal.phi + nearPhi.average(), zCamFollowNS::kLowPhi, zCamFollowNS::kHighPhi);
            const float phi2 = std::clamp(phi1 + farPhi.average(), zCamFollowNS::kLowPhi, zCamFollowNS::kHighPhi);
            float thetaRate = vel.theta, phiRate = vel.phi;
            bool thetaCancelled = false, thetaActive = false, phiCancelled = false, phiActive = false;
            bool atFloor = false;
            zCamHelperNS::adjustInputTheta(goal.theta, theta2, vel, thetaCancelled, thetaActive);
            zCamHelperNS::adjustInputPhi(goal.phi, phi2, vel, phiCancelled, phiActive, atFloor);
            // A near angle under one degree is too small to pull for, so this axis is released and
            // its rate zeroed, which also keeps it out of the comparison of rates below.
            if (thetaActive && std::fabs(nearTheta.average()) < kDegree)
            {
                thetaActive = thetaCancelled = false;
                thetaRate = 0.0f;
            }
            if (phiActive && std::fabs(nearPhi.average()) < kDegree)
            {
                phiActive = phiCancelled = false;
                phiRate = 0.0f;
            }
            xVec3 thetaDir{}, phiDir{};
            // The theta direction is flattened so that a sideways push cannot change the camera's
            // height. A cancelled input moves the goal along the approach direction, an active one
            // against it.
            if ((thetaCancelled || thetaActive) && !PushDirection(thetaApproach, true, thetaDir))
                thetaCancelled = thetaActive = false;
            if (thetaActive)
                thetaDir *= -1.0f;
            if ((phiCancelled || phiActive) && !PushDirection(phiApproach, false, phiDir))
                phiCancelled = phiActive = false;
            if (phiActive)
                phiDir *= -1.0f;
            push = thetaCancelled || phiCancelled;
            pull = (thetaActive || phiActive) && goal.dist < defaultDist;
            if (push || pull)
            {
                phiRate *= 10.0f;
                // Only the faster axis moves the goal when both apply. The phi rate is compared
                // after its tenfold scaling, so a phi rate of 0.06 beats a theta rate of 0.5.
                if ((thetaCancelled || thetaActive) && (phiCancelled || phiActive))
                {
                    if (std::fabs(thetaRate) >= std::fabs(phiRate))
                        phiRate = 0.0f;
                    else
                        thetaRate = 0.0f;
                }
                goal.loc += phiDir * std::fabs(phiRate) + thetaDir * std::fabs(thetaRate);
                cart_to_polar(goal);
                if (goal.dist < kMinDist)
                {
                    if (phiCancelled)
                    {
                        // flat is used as a squared distance: with 1.56 the height above the pivot
                        // becomes the root of 2.56 - 1.56, or 1. The camera is lifted onto the
                        // minimum sphere without moving sideways; the other branch moves it out
                        // along its own direction.
                        const float flat = xVec3::Distance2XZ(goal.loc, goal.origin);
                        goal.loc.y = goal.origin.y + std::sqrt(std::max(0.0f, kMinDist * kMinDist - flat));
                        cart_to_polar(goal);
                    }
                    else
                    {
                        goal.dist = kMinDist;
                        polar_to_cart(goal);
                    }
                }
                updateRestDist = true;
            }
            else
            {
                // A one-degree dead zone on each angle.
                const float nt = nearTheta.average();
                // The degree is taken off the turn as well: an average of 3 degrees turns the goal
                // by 2, and one of 0.8 leaves it alone. This avoids a jump at the edge of the dead
                // zone.
                const float theta = std::fabs(nt) > kDegree ? theta1 - std::copysign(kDegree, nt) : goal.theta;
                goal.theta = xrmod(theta);
                const float np = nearPhi.average();
                const float phi = std::clamp(std::fabs(np) > kDegree ? phi1 - std::copysign(kDegree, np) : goal.phi,
                                             zCamFollowNS::kLowPhi, zCamFollowNS::kHighPhi);
                if (phi != goal.phi)
                {
                    // The rest elevation must follow the goal. A hit above also caps the offset
                    // range and a hit below raises its floor: at offset 0.2, a range of [-1, 1]
                    // becomes [-1, 0.2] or [0.2, 1], and with both hits it closes to 0.2.
                    // Adjusting the opposite bound too keeps the minimum from passing the maximum.
                    zCamFollowNS::adjustRestPosition(phi, rest);
                    if (rays[2].hit)
                    {
                        rest.offsetReturnTimer = 0.0f;
                        rest.vOffsetMax = std::min(rest.vOffsetMax, rest.vOffset);
                        rest.vOffsetMin = std::min(rest.vOffsetMin, rest.vOffset);
                    }
                    if (rays[3].hit)
                    {
                        rest.offsetReturnTimer = 0.0f;
                        rest.vOffsetMin = std::max(rest.vOffsetMin, rest.vOffset);
                        rest.vOffsetMax = std::max(rest.vOffsetMax, rest.vOffset);
                    }
                    goal.phi = phi;
                }
                polar_to_cart(goal);
            }
        }

        // 7. The distance between the pivot's and the behind probe's limits;
        // where they cross, the wall behind wins.
        const float d = std::min(std::max(goal.dist, std::max(kMinDist, minDist)), maxDist);
        // The goal takes the new distance at once while the rest distance eases after it. During a
        // pull neither branch runs, so the limits do not undo the movement just made.
        if (std::fabs(d - goal.dist) > 1e-5f && !pull)
        {
            goal.dist = d;
            polar_to_cart(goal);
            float restDist = rest.dist;
            pc_interp1d(restDist, d, dt, 0.5f, 0.1f);
            zCamHelperNS::adjustRestDist(restDist, rest);
        }
        else if (rest.overrideDist && !push && !pull && !behindBlocked)
        {
            pc_interp1d(rest.dist, defaultDist, dt, 0.5f, 0.1f);
            if (!rays[3].hit)
                rest.holdStill = false;
        }
    }

    // 8. The goal must be seen from where the camera is.
    float hit = 0.0f;
    if (CastCameraRay(&current.loc, &goal.loc, hit, 0.0f))
    {
        // A cut cannot be eased, as the straight way to the goal is blocked; snap tells the caller
        // so. The occlusion test below is skipped for this frame.
        if (performCut(current, goal, rest))
        {
            snap = true;
            doCenter = false;
            return false;
        }
        const xVec3 d = goal.loc - current.loc;
        const float length = d.length();
        if (length > 0.0f)
            goal.loc = current.loc + d * (0.9f * hit / length);
        cart_to_polar(goal);
    }

    // 9. Held too far out: occluded, with hysteresis. Held means beyond the
    // distance the camera comes in from by itself: a rest distance still
    // easing in from farther out (a camera tweak's distance drops at once when
    // it ends) is no occlusion; one that collision set is measured against
    // the default.
    const zPlayerQueries& players = zPlayers();
    const int player = zViewportGetNextPlayer(viewportIndex, -1);
    if (sCamTweakPivotHeightCur == 0.0f && player >= 0 && !players.CheatMode(player) && !players.IsHidden(player) &&
        !players.Unmounted(player))
    {
        // For an own distance of 5.5 the flag sets at 6.875 and clears at 5.775; in between it
        // keeps its last value, so it does not toggle from frame to frame.
        const float ownDist = rest.overrideDist ? defaultDist : std::max(defaultDist, rest.dist);
        if (goal.dist >= 1.25f * ownDist)
            distOccludeOn = true;
        else if (goal.dist <= 1.05f * ownDist)
            distOccludeOn = false;
    }
    else
        distOccludeOn = false;
    if (enclosed || distOccludeOn)
        doCenter = false;
    return enclosed || distOccludeOn;
}

// Walks from the newest target position to older ones and eases the goal to the first viewpoint
// the current camera can reach in a straight line. Returns true only when it had to cut; both an
// eased move and a complete failure return false.
bool zCamFollow::update_occlude(float dt, const zCamBasis& current, zCamRestConfig& rest, zCamBasis& goal,
                                xVec3& pivotOut)
{
    const xVec3 now = targetHistory.get(0);
    const float defaultHeight = getCurrentDefaultHeight();
    xVec3 prev = now;
    // High enough to mean no cap for the first sample.
    float cap = current.origin.y + 1000.0f;
    for (int k = -1; k > -targetHistory.indexCount; --k)
    {
        // The newer neighbour of the sample under test, so a viewpoint found below is paired with
        // a trail point that the sample has a clear line to.
        pivotOut = prev;
        xVec3 q = targetHistory.get(k);
        float hit = 0.0f;
        if (CastCameraRay(&q, &prev, hit, 0.0f))
            break; // the trail is broken
        // Stored before q may be moved outwards below, so the chain of visibility tests runs along
        // the recorded trail itself.
        prev = q;
        xVec3 toQ = q - now;
        toQ.y = 0.0f;
        float length = toQ.length();
        if (length < zCamFollowNS::kRestDist + sCamTweakDistAdjCur + 0.2f)
        {
            // Too close to the target: look from the rest distance along the
            // same direction, as far as the way is free.
            if (length < 0.01f)
                continue;
            const float want = zCamFollowNS::kRestDist + sCamTweakDistAdjCur + 0.2f;
            xVec3 e = now + toQ * (want / length);
            e.y = q.y;
            float h = 0.0f;
            float reached = want;
            if (CastCameraRay(&q, &e, h, 0.0f))
            {
                reached = length + h - 0.2f;
                // The free way ends too close to the target: a sample at 0.5 with a wall 1 farther
                // on reaches only 1.3, under the minimum of 1.6.
                if (reached < kMinDist)
                    continue;
                e = q + (e - q) * (reached / length);
            }
            q = e;
            length = reached;
        }
        // Maps the distance to a vertical offset: 3.5 and less gives -1, 4.5 gives -0.5, 5.5 gives
        // 0, 7 gives 0.5 and 8.5 or more gives 1. Farther viewpoints therefore look from higher
        // up.
        float v;
        if (length < 3.5f)
            v = -1.0f;
        else if (length > 8.5f)
            v = 1.0f;
        else if (length <= zCamFollowNS::kRestDist)
            v = -1.0f + (length - 3.5f) / 2.0f;
        else
            v = (length - zCamFollowNS::kRestDist) / 3.0f;
        const float phi = zCamFollowNS::getRestPhi(v);
        xVec3 c = q;
        c.y += length * std::sin(phi) + defaultHeight - 0.6f;
        float h = 0.0f;
        // Under a ceiling the viewpoint stays 0.2 below it. With less than 0.2 of room it falls
        // below the sample, and the sample is passed over.
        if (CastCameraRay(&q, &c, h, 0.0f))
            c.y = q.y + h - 0.2f;
        const float unlimited = c.y;
        const bool below = c.y < q.y;
        // A viewpoint may not stand higher than the newer sample's did before its own capping,
        // unless that height is not above this sample at all. The cap is passed on even from
        // samples that are then skipped.
        if (!below && cap > q.y && c.y > cap)
            c.y = cap;
        cap = unlimited;
        if (below)
            continue;
        if (!CastCameraRay(&current.loc, &c, h, 0.0f))
        {
            // Starting from the camera's own position makes this an eased move along a line just
            // found clear. The rest elevation is then set to match, so it agrees with the height
            // reached.
            goal.loc = current.loc;
            pc_interp3d(goal.loc, c, dt, 0.7f, 0.5f);
            cart_to_polar(goal);
            zCamFollowNS::adjustRestPosition(goal.phi, rest);
            return false;
        }
    }
    // No trail point helped, so the pivot returns to the target's present position before a cut is
    // tried.
    pivotOut = now;
    if (performCut(current, goal, rest))
    {
        doCenter = false;
        return true;
    }
    return false;
}
