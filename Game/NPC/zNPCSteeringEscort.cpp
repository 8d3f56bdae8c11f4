// The escort and follow-player steering controls.
#include "Game/NPC/zNPCSteeringEscort.h"

#include "Core/x/xBaseHavok.h"
#include "Core/x/xEnt.h"
#include "Core/x/xGameServices.h"
#include "Core/x/xVec3Havok.h"
#include "Engine/Physics/HavokWorld.h"
#include "Game/NPC/zNPCEntity.h"
#include "Game/NPC/zNPCSteering.h"

// --- Escort ----------------------------------------------------------------------

void zNPCSteeringEscortControl::CalculateAcc(xVec3* out, float dt)
{
    *out = accAccum.Sum(maxAcc, WallAvoidanceTerm(wallAvoidanceData, dt), PlayerAvoidanceTerm(playerAvoidanceData, dt),
                        [&](zNPCSteeringVec* v) { return GetEscortAcc(v, dt); });
}

// Uses the offset to the destination, in units, directly as a wanted velocity in units per second,
// so the pull fades as the NPC arrives and only the player's velocity remains. With the player
// standing and the destination 3 units away it asks for 3 units/s; at 30 units the offset is
// scaled by 12/30 and it asks for 12.
bool zNPCSteeringEscortControl::GetEscortAcc(zNPCSteeringVec* out, float dt)
{
    if (!destination.pDest || !npcEntity)
        return false;
    xVec3 d = *destination.pDest - zNPCSteeringBodyMat(*npcEntity).pos;
    const float length = d.length();
    if (length > kMaxReach)
        d *= kMaxReach / length;
    // Starts at zero because the call's result is not checked.
    xVec3 playerVelocity{0, 0, 0};
    zPlayers().Velocity(0, playerVelocity);
    return GetVelCorrectionAcc(d + playerVelocity, accLimiter, out, dt, ignoreYComponent);
}

// --- Follow player ---------------------------------------------------------------

namespace {

// The nearest point of bodies that belong to something other than the NPC and
// its player (points between two owner-less bodies, the level's, are dropped).
class zNPCSteeringFollowPlayerClosestHitCollector : public hkpCdPointCollector
{
public:
    zNPCSteeringFollowPlayerClosestHitCollector(const xBase* start, const xBase* base)
        : ignoreStart(start), ignoreBase(base)
    {
    }
    // Keeps the point with the smallest gap to the probe's surface, which need not be the one
    // least far along the path.
    void addCdPoint(const hkpCdPoint& point) override
    {
        const xBase* a = xBaseFromHavok(point.m_cdBodyA.getRootCollidable());
        const xBase* b = xBaseFromHavok(point.m_cdBodyB.getRootCollidable());
        if ((!a && !b) || a == ignoreStart || b == ignoreStart || a == ignoreBase || b == ignoreBase)
            return;
        // The hasHit test lets the first point in whatever the starting early-out distance is;
        // lowering that distance afterwards lets Havok skip farther candidates.
        if (hasHit && point.m_contact.getDistance() >= m_earlyOutDistance)
            return;
        hit = point;
        hasHit = true;
        m_earlyOutDistance = point.m_contact.getDistance();
    }

    const xBase* ignoreStart;
    const xBase* ignoreBase;
    hkpCdPoint hit;
    bool hasHit = false;
};

} // namespace

// The goal comes before obstacle avoidance, so avoidance and wander only get what walls and goal
// leave of maxAcc.
void zNPCSteeringFollowPlayerControl::CalculateAcc(xVec3* out, float dt)
{
    *out = accAccum.Sum(
        maxAcc, WallAvoidanceTerm(wallAvoidanceData, dt), [&](zNPCSteeringVec* v) { return GetGoalAcc(v, dt); },
        [&](zNPCSteeringVec* v) { return GetObjectAvoidanceAcc(&followAvoidanceData, v, dt); },
        WanderTerm(wanderData, dt));
}

// Probes along the full 3D velocity, then pushes purely sideways. Both this method and its record
// type hide the base versions of the same name.
bool zNPCSteeringFollowPlayerControl::GetObjectAvoidanceAcc(zObjectAvoidanceData* data, zNPCSteeringVec* out,
                                                            float /*dt*/)
{
    const hkpWorld* world = xHavok_GetWorld();
    if (!data->enabled || !npcEntity || !world)
        return false;
    xVec3 dir = zNPCSteeringBodyVel(*npcEntity);
    const float speed = dir.length();
    if (speed < kNPCSteeringTiny)
        return false;
    dir *= 1.0f / speed;
    const float length = data->avoidanceTime * speed + data->avoidanceMinDist;
    xVec3 centre;
    npcEntity->GetAABBCenter(centre);

    // The probe's frame: z along the way, x to its side, y up.
    xVec3 side = xVec3::cross({0, 1, 0}, dir);
    // Travel within about 0.2 degrees of vertical leaves no usable cross product with the up axis,
    // so the z axis stands in.
    if (side.length2() < kNPCSteeringTiny)
        side = xVec3::cross({0, 0, 1}, dir);
    side.NormalizeSafe();
    xVec3 up = xVec3::cross(dir, side);
    up.NormalizeSafe();
    hkRotation rotation;
    rotation.setValue(side.x, up.x, dir.x, side.y, up.y, dir.y, side.z, up.z, dir.z);
    // The collidable only points at the shape, so our reference is held until the query is done
    // and then dropped.
    auto* cylinder = new hkpCylinderShape(hkVector4(0, 0, 0), hkVector4(0, 0, length), data->avoidanceSphereRad);
    hkpCollidable probe(cylinder, hkTransform(rotation, xVec3ToHavok(centre)));
    zNPCSteeringFollowPlayerClosestHitCollector collector(npcEntity, player);
    world->getClosestPoints(&probe, world->getCinfo().m_collisionTolerance, collector);
    cylinder->removeReference();
    if (!collector.hasHit)
        return false;

    // Pass on the side the player is on.
    const World::xOGModel* model = player ? player->Model() : nullptr;
    const xVec3 toPlayer = (model ? model->Mat.pos : centre) - centre;
    // Projecting onto the side axis and normalising leaves plus or minus side, or zero without a
    // player model.
    xVec3 avoid = side * side.dot(toPlayer);
    avoid.NormalizeSafe();
    const float h = dir.dot(xVec3FromHavok(collector.hit.m_contact.getPosition()) - centre);
    if (h <= kNPCSteeringTiny)
        return false;
    // With the defaults and length 4.5, an obstacle at h = 4.5 gives 2, at 2.25 gives 12, and from
    // 0.45 inwards the cap of 20 holds.
    float a = data->avoidanceMinAcc + (1.0f - h / length) * data->avoidanceMaxAcc;
    if (a > data->avoidanceMaxAcc)
        a = data->avoidanceMaxAcc;
    // A push too small to have a direction (the player straight ahead or
    // behind) is a contribution of nothing, not a stale one.
    const xVec3 acc = avoid * a;
    // Sum passes one contribution object to every term, so it may still hold the goal's values
    // here.
    out->dir = {0, 0, 0};
    out->mag = 0.0f;
    if (acc.length2() > kNPCSteeringTiny)
    {
        out->mag = acc.length();
        out->dir = acc * (1.0f / out->mag);
    }
    return true;
}
