// The swarm actions: the members' move-to and wander, and the swarm's
// bookkeeping.
#include "Game/NPC/zNPCBTSwarmActions.h"

#include "Core/x/xMath3.h"
#include "Core/x/xMovePoint.h"
#include "Core/x/xOGModel.h"
#include "Core/x/xRand.h"
#include "Game/AI/zBTFactory.h"
#include "Game/AI/zBlackboard.h"
#include "Game/Nav/zWallNet.h"
#include "Game/NPC/zNPCBTActionAnim.h"
#include "Game/NPC/zNPCBTClient.h"
#include "Game/NPC/zNPCEntity.h"
#include "Game/NPC/zNPCGenericSwarm.h"
#include "Game/NPC/zNPCSteering.h"
#include "Game/NPC/zNPCSteeringMoveTo.h"
#include "Game/NPC/zNPCSteeringPathControls.h"
#include "Game/Nav/zSteeringPath.h"
#include "Schema/Sext/NPCLeafRecords.h"

#include <algorithm>
#include <cmath>

namespace {

// Steers the children of a swarm NPC, each with its own control and animation taken from the
// zBTFactory pool and handed to the shared swarm steering. The move-to action is the base: wander,
// flock and flutter run its Begin and then replace the destinations, giving members new ones as
// they arrive. The path followers work alike but give each member a path. In all of them setupDone
// is the gate: Begin sets it once everything is allocated, Update fails without it, and Cleanup
// uses it to decide whether there are controls to detach and free. The bookkeeping actions at the
// end fill the blackboard or reset the swarm's kill record.
constexpr float kSwarmBlend = 0.2f; // seconds
constexpr float kSwarmHalfPi = 1.5707964f;

// A uniform value in [a, b]: r b + (1 - r) a.
float SwarmUniform(float a, float b)
{
    // For a = 1, b = 5 and r = 0.25 the result is 1.25 + 0.75 = 2.
    const float r = xrand_GenRandFloat();
    return r * b + (1.0f - r) * a;
}

// An array of n pointers from the pool; null when it has no room.
template <class T>
T** PoolArray(int n)
{
    // At least one slot is requested even for an empty swarm, so a null result means a short pool
    // and not a lack of members.
    return static_cast<T**>(zBTFactory::Allocate(static_cast<unsigned>(sizeof(T*) * std::max(n, 1))));
}

// Destroys the elements before the array that holds the pointers to them. The caller's pointer is
// set to null, which makes a second call harmless, and n must be the count the array was made
// with.
template <class T>
void FreePoolArray(T**& items, int n)
{
    if (!items)
        return;
    for (int i = 0; i < n; ++i)
        zBTFactory::Destroy(items[i]);
    // The array came from Allocate and not from Create, so it goes back as plain memory.
    zBTFactory::Destroy(static_cast<void*>(items));
    items = nullptr;
}

// A missing member or model gives the world origin, not an error. Callers for which that matters
// must test the member first.
xVec3 MemberPos(const zNPCEntity* member)
{
    const World::xOGModel* model = member ? member->Model() : nullptr;
    return model ? model->Mat.pos : xVec3{};
}

// A point at a uniform distance in [near, far] from the member along its
// facing turned about Y by a uniform angle within +-turn; the member's own
// position when it has no model.
xVec3 SwarmPointAhead(const zNPCEntity* member, float turn, float near, float far)
{
    const World::xOGModel* model = member ? member->Model() : nullptr;
    if (!model)
        return MemberPos(member);
    xMat3x3 turned{};
    // With a turn of half pi the point lies anywhere in the half circle in front of the member,
    // never behind it.
    xMat3x3RMulRotY(&turned, &model->Mat, SwarmUniform(-turn, turn));
    return model->Mat.pos + turned.at * SwarmUniform(near, far);
}

// A random point of the swarm's wall net; false without one or for one
// without triangles (a net of none has no point to give).
bool SwarmNetPoint(const zNPCSwarmSteering* steering, xVec3& out)
{
    const zWallNet* net = steering ? steering->wallNet : nullptr;
    return net && net->NumTriangles() > 0 && zIWallNet::FindRandomPositionOnWallNetXZ(net, out);
}

} // namespace

ZNPCBT_ACTION(zNPCBTSwarmMoveToAction);
ZNPCBT_ACTION(zNPCBTSwarmWanderAction);
ZNPCBT_ACTION(zNPCBTSwarmFlockAction);
ZNPCBT_ACTION(zNPCBTSwarmFlutterAction);
ZNPCBT_ACTION(zNPCBTSwarmPathFollowMPAction);
ZNPCBT_ACTION(zNPCBTSwarmPathFollowCircleAction);
ZNPCBT_ACTION(zNPCBTWriteSwarmHidePointAction);
ZNPCBT_ACTION(zNPCBTSwarmResetKilledMembersAction);
ZNPCBT_ACTION(zNPCBTSwarmBadgeCollectedAction);
ZNPCBT_ACTION(zNPCBTSwarmBugCollectedAction);
ZNPCBT_ACTION(zNPCBTWriteSwarmPosKilledByPlayerAsBadgePosAction);

// --- Move-to -----------------------------------------------------------------------

zNPCSwarmSteering* zNPCBTSwarmMoveToAction::SwarmSteering() const
{
    // Null for an NPC with no steering or with steering of another kind. Begin then leaves
    // setupDone false and Update fails.
    return npcBase ? dynamic_cast<zNPCSwarmSteering*>(npcBase->npcSteering) : nullptr;
}

zNPCEntity* zNPCBTSwarmMoveToAction::Member(int i) const
{
    return npcBase ? npcBase->GetChild(i) : nullptr;
}

void zNPCBTSwarmMoveToAction::Setup(const Sext::EventAny* record)
{
    const auto* r = reinterpret_cast<const Sext::Action_NPC_SwarmMoveTo*>(record);
    // True waits for the whole swarm, while false lets the first member to arrive end the action.
    // A null record gives false and a speed limit of 0.
    exitWhenAllArrive = r && r->allArrive.get();
    maxSpeed = r ? r->MaxSpeed.get() : 0.0f;
    setupDone = false;
}

void zNPCBTSwarmMoveToAction::Begin()
{
    setupDone = false;
    zNPCSwarmSteering* steering = SwarmSteering();
    if (!steering)
        return;
    // This count sizes the arrays, bounds each loop over them and is used again when they are
    // freed, so it must not change between Begin and Cleanup.
    memberCount = std::clamp(npcBase->GetNumberOfChildren(), 0, zNPCSwarmSteering::kMaxMembers);
    moveToControls = PoolArray<zNPCSteeringMoveToControl>(memberCount);
    actionAnims = PoolArray<zNPCBTActionAnim>(memberCount);
    stuckRangeMultipliers = PoolArray<zNPCBTStuckRangeMultiplier>(memberCount);
    bool made = moveToControls && actionAnims && stuckRangeMultipliers;
    // Stays at the origin when there is no blackboard. Wander, flock and flutter give members
    // destinations of their own afterwards.
    xVec3 d{};
    if (zBlackboard* board = Blackboard())
        board->Read<xVec3>(NPC_VAR_CURRENT_DESTINATION, d);
    for (int i = 0; made && i < memberCount; ++i)
    {
        zNPCSteeringMoveToControl* control = zBTFactory::Create<zNPCSteeringMoveToControl>();
        zNPCBTActionAnim* anim = zBTFactory::Create<zNPCBTActionAnim>();
        zNPCBTStuckRangeMultiplier* stuck = zBTFactory::Create<zNPCBTStuckRangeMultiplier>();
        // The pointers are stored before they are tested, so that a set that is only partly made
        // can still be found and given back below.
        moveToControls[i] = control;
        actionAnims[i] = anim;
        stuckRangeMultipliers[i] = stuck;
        made = control && anim && stuck;
        if (!made)
            break;
        // Members slow to an arrival by default. Flock and flutter set this to 0 after the base
        // Begin has run.
        control->arriveToDest = 1;
        control->headingCalcType = eHeadingCalcType_UseVel;
        control->speedLimitXZ = maxSpeed;
        control->destination.SetFixed(d);
        // A flying swarm steers in height as well, while a walking one keeps the control's default
        // for y.
        if (npcBase->flying)
            control->ignoreYComponent = false;
        anim->Init("MOVE", kSwarmBlend, 0.0f);
        anim->StartOnNPC(Member(i), false);
    }
    if (!made)
    {
        // The pool is short: what was taken goes back, and the action fails.
        FreePoolArray(moveToControls, memberCount);
        FreePoolArray(actionAnims, memberCount);
        FreePoolArray(stuckRangeMultipliers, memberCount);
        return;
    }
    // Set only when every object exists. From here on Cleanup owns the release; on the path above
    // everything was already given back, and Cleanup does nothing.
    setupDone = true;
    arriveTolerance = 0.1f;
    // The cast reinterprets the whole array without adjusting the single pointers, so
    // zNPCSteeringControl must sit at the very start of zNPCSteeringMoveToControl.
    steering->SetControls(reinterpret_cast<zNPCSteeringControl**>(moveToControls), memberCount);
}

eTaskState zNPCBTSwarmMoveToAction::Update(float dt)
{
    zNPCSwarmSteering* steering = SwarmSteering();
    if (!setupDone || !steering)
        return eTaskState_Fail;
    // Steering runs first, so the tests below judge the members after this step's movement has
    // been applied.
    steering->ApplySteering(dt);
    bool allDone = true;
    for (int i = 0; i < memberCount; ++i)
    {
        const zNPCEntity* member = Member(i);
        if (member && member->frame)
            stuckRangeMultipliers[i]->Update(member->frame->vel, dt);
        const xVec3* d = moveToControls[i]->GetReachableDest();
        // A member that is missing or has no reachable destination counts as not done. Being stuck
        // counts as arriving, so one blocked member does not keep the action running.
        const bool done = d && member && (IsArrived(member, d) || IsStuck(member, stuckRangeMultipliers[i], d));
        if (done && !exitWhenAllArrive)
            return eTaskState_Complete;
        allDone = allDone && done;
    }
    // Without members the swarm has nowhere to go: done at once.
    return allDone || memberCount == 0 ? eTaskState_Complete : eTaskState_Running;
}

void zNPCBTSwarmMoveToAction::Cleanup()
{
    if (!setupDone)
        return;
    // The controls leave the steering before they are destroyed; the other way round it would be
    // left with pointers to freed objects.
    if (zNPCSwarmSteering* steering = SwarmSteering())
        steering->RemoveControls(reinterpret_cast<zNPCSteeringControl**>(moveToControls), memberCount);
    FreePoolArray(moveToControls, memberCount);
    FreePoolArray(actionAnims, memberCount);
    FreePoolArray(stuckRangeMultipliers, memberCount);
    setupDone = false;
}

bool zNPCBTSwarmMoveToAction::IsArrived(const zNPCEntity* member, const xVec3* d) const
{
    // Compares squared distances in the ground plane, so height is ignored even for flyers. With a
    // radius of 0.5 and a tolerance of 0.1 the limit is 0.26, about 0.51 units. Both pointers must
    // be non-null, which the callers check.
    const float r = member->npcBound.GetBoundMinRadiusXZ();
    return xVec3::Distance2XZ(MemberPos(member), *d) < r * r + arriveTolerance * arriveTolerance;
}

bool zNPCBTSwarmMoveToAction::IsStuck(const zNPCEntity* member, const zNPCBTStuckRangeMultiplier* factor,
                                      const xVec3* d) const
{
    // The accepted radius grows with the multiplier: a radius of 0.5 at a multiplier of 2 accepts
    // anything closer than 1 unit. At the maximum multiplier the member counts as stuck at any
    // distance. Flyers are measured in three dimensions, with the smaller of their radius and
    // their extent in y.
    xVec3 off = *d - MemberPos(member);
    float r = member->npcBound.GetBoundMinRadiusXZ();
    if (npcBase->flying)
        r = std::min(r, member->npcBound.extent.y);
    else
        off.y = 0.0f;
    const float m = factor->curMultiplier;
    return off.length2() < r * r * m * m || m == factor->maxMultiplier;
}

void zNPCBTSwarmMoveToAction::SetDestination(const xVec3& d, int member)
{
    // Calls before the arrays exist, or for a member out of range, are ignored.
    if (moveToControls && member >= 0 && member < memberCount)
        moveToControls[member]->destination.SetFixed(d);
}

void zNPCBTSwarmMoveToAction::SetMaxSpeed(float speed)
{
    // Changes the live controls only. The maxSpeed read from the record stays as it was, and the
    // next Begin applies it again.
    for (int i = 0; moveToControls && i < memberCount; ++i)
        moveToControls[i]->speedLimitXZ = speed;
}

void zNPCBTSwarmMoveToAction::SetSeekToDest()
{
    // Has to come after Begin, which makes the controls and sets this flag to 1.
    for (int i = 0; moveToControls && i < memberCount; ++i)
        moveToControls[i]->arriveToDest = 0;
}

// --- Wander ------------------------------------------------------------------------

void zNPCBTSwarmWanderAction::Begin()
{
    zNPCBTSwarmMoveToAction::Begin();
    if (!setupDone)
        return;
    // Overwrites the common destination from the base Begin, so each member sets off on its own.
    // The fixed wander speed likewise replaces the record's speed.
    for (int i = 0; i < memberCount; ++i)
        SetDestination(GetWanderDestination(Member(i)), i);
    SetMaxSpeed(kWanderSpeed);
    exitWhenAllArrive = false;
}

eTaskState zNPCBTSwarmWanderAction::Update(float dt)
{
    zNPCSwarmSteering* steering = SwarmSteering();
    if (!setupDone || !steering)
        return eTaskState_Fail;
    steering->ApplySteering(dt);
    for (int i = 0; i < memberCount; ++i)
    {
        const zNPCEntity* member = Member(i);
        const xVec3* d = moveToControls[i]->GetReachableDest();
        // Only arrival brings a new destination here, as the stuck multipliers are not fed. The
        // action never completes by itself: it runs until it fails or is ended from outside.
        if (member && d && IsArrived(member, d))
            SetDestination(GetWanderDestination(member), i);
    }
    return eTaskState_Running;
}

xVec3 zNPCBTSwarmWanderAction::GetWanderDestination(const zNPCEntity* member) const
{
    xVec3 on{};
    if (SwarmNetPoint(SwarmSteering(), on))
        return on;
    // Without a usable net the point lies 1 to 5 units away, within 90 degrees to either side of
    // the member's facing.
    return SwarmPointAhead(member, kSwarmHalfPi, 1.0f, 5.0f);
}

// --- Flock -------------------------------------------------------------------------

namespace {

xMovePoint* SwarmChildOf(const xMovePoint* point)
{
    // Stays null for a null point or when no child is returned, which the flock reads as the end
    // of the route.
    xMovePoint* next = nullptr;
    if (point)
        point->GetRandomChildren(&next, nullptr, nullptr);
    return next;
}

xVec3 PointPos(const xMovePoint* point)
{
    return point ? point->Position() : xVec3{};
}

} // namespace

void zNPCBTSwarmFlockAction::InitMP()
{
    // Each slot draws its own child, so members may take different branches from the same start.
    // Without a start point both entries are null, members aim at their own positions, and the
    // first Update completes.
    xMovePoint* start = npcBase ? npcBase->npcMovePoint : nullptr;
    for (int i = 0; i < kSlots; ++i)
    {
        prevMPs[i] = start;
        curMPs[i] = start ? SwarmChildOf(start) : nullptr;
    }
}

void zNPCBTSwarmFlockAction::NextMP(int member)
{
    if (member < 0 || member >= kSlots || !curMPs[member])
        return;
    // At a point without children the current entry becomes null while the previous one holds the
    // last point, which then serves as the final destination. A finished slot is left alone by the
    // test above.
    prevMPs[member] = curMPs[member];
    curMPs[member] = SwarmChildOf(curMPs[member]);
}

void zNPCBTSwarmFlockAction::Begin()
{
    zNPCBTSwarmMoveToAction::Begin();
    if (!setupDone)
        return;
    // The move points must be set before the destinations are computed from them. The speed, seek
    // and exit settings come after the base Begin because they override what it and Setup stored.
    InitMP();
    SetMaxSpeed(kFlockSpeed);
    SetSeekToDest();
    exitWhenAllArrive = true;
    // Members beyond kSlots have no move points: they keep the destination of the base Begin, and
    // Update doesn't wait for them.
    for (int i = 0; i < std::min(memberCount, kSlots); ++i)
        SetDestination(GetFlockDestination(Member(i), prevMPs[i], curMPs[i]), i);
}

eTaskState zNPCBTSwarmFlockAction::Update(float dt)
{
    zNPCSwarmSteering* steering = SwarmSteering();
    if (!setupDone || !steering)
        return eTaskState_Fail;
    steering->ApplySteering(dt);
    bool allDone = true;
    for (int i = 0; i < std::min(memberCount, kSlots); ++i)
    {
        const zNPCEntity* member = Member(i);
        const xVec3* d = moveToControls[i]->GetReachableDest();
        if (member && d && IsArrived(member, d))
        {
            // Arriving at a point partway along the segment only draws another point on the same
            // segment. The member moves on to the next segment once its destination was level with
            // the current move point.
            if (IsDestAtMP(d, prevMPs[i], curMPs[i]))
                NextMP(i);
            SetDestination(GetFlockDestination(member, prevMPs[i], curMPs[i]), i);
        }
        // A slot without a current point has finished its route. The action completes when no slot
        // has one left.
        if (!curMPs[i])
        {
            if (!exitWhenAllArrive)
                return eTaskState_Complete;
        }
        else
            allDone = false;
    }
    return allDone ? eTaskState_Complete : eTaskState_Running;
}

xVec3 zNPCBTSwarmFlockAction::GetFlockDestination(const zNPCEntity* member, const xMovePoint* prev,
                                                  const xMovePoint* cur) const
{
    // With the route finished the last point passed is the goal, and without any points the member
    // stays where it is.
    if (!prev || !cur)
        return prev ? PointPos(prev) : MemberPos(member);
    const xVec3 a = PointPos(prev);
    const xVec3 b = PointPos(cur);
    xVec3 dir = b - a;
    const float len = dir.length();
    // Points that coincide have no direction, and normalizing would divide by zero.
    if (len < 0.00001f)
        return b;
    dir *= 1.0f / len;
    const float angle = SwarmUniform(-RANDOM_ANGLE_RANGE, RANDOM_ANGLE_RANGE);
    const float c = std::cos(angle);
    const float s = std::sin(angle);
    xVec3 line{dir.x * c + dir.z * s, dir.y, dir.z * c - dir.x * s};
    xVec3NormalizeSafe(&line);
    // Along the turned line, `far` reaches b's depth; `near` the member's own
    // progress along the segment.
    const bool slanted = c >= 0.00001f;
    // On a level segment of length 10 and a turn with cosine 0.8, far is 12.5, since 12.5 * 0.8 =
    // 10. A member 4 units along the segment has near = 5, so the point falls between 5 and 12.5
    // along the line.
    const float far = slanted ? len / c : len;
    const float progress = std::clamp((MemberPos(member) - a).dot(dir), 0.0f, len);
    float near = slanted ? progress / c : far;
    // Close to the end the choice collapses to far, a point level with b. That is what lets
    // IsDestAtMP succeed and the member go on to the next segment.
    if (far - near < 1.0f)
        near = far;
    return a + line * SwarmUniform(near, far);
}

bool zNPCBTSwarmFlockAction::IsDestAtMP(const xVec3* d, const xMovePoint* prev, const xMovePoint* cur)
{
    if (!prev || !cur)
        return false;
    // Tests the angle at cur between the directions to prev and to the destination; a right angle
    // means the destination is level with cur. For prev (0, 0, 0) and cur (0, 0, 10), the
    // destination (3, 0, 10) gives a cosine of 0, while (0, 0, 5) on the segment gives 1.
    const xVec3 p = PointPos(prev) - PointPos(cur);
    const xVec3 q = *d - PointPos(cur);
    const float lp = p.length();
    const float lq = q.length();
    // A destination on the move point itself has no angle to measure and counts as reached. So
    // does a segment of no length.
    if (lp < 0.00001f || lq < 0.00001f)
        return true;
    return std::fabs(p.dot(q) / (lp * lq)) < ARRIVED_COS_TOLERANCE;
}

// --- Flutter -----------------------------------------------------------------------

void zNPCBTSwarmFlutterAction::Setup(const Sext::EventAny* record)
{
    // The base reads this same record as an Action_NPC_SwarmMoveTo, so the flutter record must
    // hold that record's fields at the same offsets.
    zNPCBTSwarmMoveToAction::Setup(record);
    const auto* r = reinterpret_cast<const Sext::Action_NPC_SwarmFlutter*>(record);
    minYOffset = r ? r->MinYOffset.get() : 0.0f;
    maxYOffset = r ? r->MaxYOffset.get() : 0.0f;
    glideProbability = r ? r->GlideProbability.get() : 0.0f;
}

void zNPCBTSwarmFlutterAction::Begin()
{
    zNPCBTSwarmMoveToAction::Begin();
    if (!setupDone)
        return;
    // One byte per member, and at least one, so that null can only mean a short pool.
    gliding = static_cast<bool*>(zBTFactory::Allocate(static_cast<unsigned>(std::max(memberCount, 1))));
    if (!gliding)
    {
        // The pool is short: the members' objects go back, and the action fails.
        zNPCBTSwarmMoveToAction::Cleanup();
        return;
    }
    for (int i = 0; i < memberCount; ++i)
    {
        SetDestination(GetFlutterDestination(Member(i)), i);
        zNPCSteeringMoveToControl* control = moveToControls[i];
        // Members seek their points without slowing down, as each point is only a waypoint to the
        // next.
        control->arriveToDest = 0;
        control->arriveTolerance2 = 0.25f;
        control->playerAvoidanceData.enabled = true;
        control->playerAvoidanceData.ignoreY = false;
        control->playerAvoidanceData.avoidanceAcc = 10.0f;
        control->playerAvoidanceData.avoidanceMaxAcc = 10.0f;
        control->wallAvoidanceData.avoidanceTime = 0.4f;
        gliding[i] = false;
    }
}

eTaskState zNPCBTSwarmFlutterAction::Update(float dt)
{
    zNPCSwarmSteering* steering = SwarmSteering();
    if (!setupDone || !gliding || !steering)
        return eTaskState_Fail;
    steering->ApplySteering(dt);
    for (int i = 0; i < memberCount; ++i)
    {
        zNPCEntity* member = Member(i);
        if (!member)
            continue;
        if (member->frame)
            stuckRangeMultipliers[i]->Update(member->frame->vel, dt);
        const xVec3* d = moveToControls[i]->GetReachableDest();
        // A stuck member is treated like one that arrived and gets a new point, so an unreachable
        // destination does not hold it for good.
        if (!d || !(IsArrived(member, d) || IsStuck(member, stuckRangeMultipliers[i], d)))
            continue;
        // With a glide probability of 0.3, a draw of 0.2 starts a glide only if the last leg was a
        // flutter; after a glide any draw gives a flutter. A probability of 0 never glides.
        const float r = xrand_GenRandFloat();
        // A glide is always followed by a flutter.
        if (!gliding[i] && r < glideProbability)
        {
            actionAnims[i]->Init("GLIDE", kSwarmBlend, 0.0f);
            SetDestination(GetGlideDestination(member), i);
            gliding[i] = true;
        }
        else
        {
            actionAnims[i]->Init("MOVE", kSwarmBlend, 0.0f);
            SetDestination(GetFlutterDestination(member), i);
            gliding[i] = false;
        }
        // Init has just set the other animation's name and blend, and this call starts it on the
        // member. It is made for each new leg, even when the animation stays the same.
        actionAnims[i]->StartOnNPC(member, false);
    }
    return eTaskState_Running;
}

void zNPCBTSwarmFlutterAction::Cleanup()
{
    zNPCBTSwarmMoveToAction::Cleanup();
    // Tested by its own pointer because the base Cleanup has already cleared setupDone at this
    // point.
    if (gliding)
        zBTFactory::Destroy(static_cast<void*>(gliding));
    gliding = nullptr;
}

xVec3 zNPCBTSwarmFlutterAction::GetFlutterDestination(const zNPCEntity* member) const
{
    xVec3 p{};
    if (SwarmNetPoint(SwarmSteering(), p))
    {
        // The offset is added to the height of the net point, so the range is measured from the
        // net and not from the member.
        p.y += SwarmUniform(minYOffset, maxYOffset);
        return p;
    }
    // Without a usable net: the wander rule at the swarm's placed height.
    p = SwarmPointAhead(member, kSwarmHalfPi, 1.0f, 5.0f);
    const zNPCGenericSwarm* swarm = zNPCGenericSwarmOf(npcBase);
    // Using the swarm's placed height instead of the member's own keeps the offsets from adding up
    // leg after leg. A swarm placed at 10 with offsets of 1 to 3 keeps its points between 11 and
    // 13. An NPC that isn't a swarm falls back to the height of the point ahead.
    p.y = (swarm ? swarm->AssetPos().y : p.y) + SwarmUniform(minYOffset, maxYOffset);
    return p;
}

xVec3 zNPCBTSwarmFlutterAction::GetGlideDestination(const zNPCEntity* member) const
{
    constexpr float kThirdPi = 1.0471976f;
    const float y0 = MemberPos(member).y;
    const World::xOGModel* model = member ? member->Model() : nullptr;
    // Up to 60 degrees to either side, narrower than the 90 degrees of a flutter, and only 1 to 2
    // units far.
    const float turn = SwarmUniform(-kThirdPi, kThirdPi);
    const float dist = SwarmUniform(1.0f, 2.0f);
    xVec3 p = MemberPos(member);
    if (model)
    {
        xMat3x3 turned{};
        xMat3x3RMulRotY(&turned, &model->Mat, turn);
        p += turned.at * dist;
    }
    // A glide always descends, and further for a longer one: 1 unit ahead drops 0.1 and 2 units
    // ahead drop 0.5. It replaces any height the facing added.
    p.y = y0 - (0.4f * (dist - 1.0f) + 0.1f);
    return p;
}

// --- Path followers ------------------------------------------------------------------

namespace {

zNPCSwarmSteering* SwarmSteeringOf(const zNPCBase* npc)
{
    return npc ? dynamic_cast<zNPCSwarmSteering*>(npc->npcSteering) : nullptr;
}

// The NPC must not be null. Callers have already found its swarm steering, which proves that.
int SwarmMemberCount(const zNPCBase* npc)
{
    return std::clamp(npc->GetNumberOfChildren(), 0, zNPCSwarmSteering::kMaxMembers);
}

// The follow-path control and "MOVE" animation of member i on its path.
void SetUpSwarmFollower(const zNPCBase* npc, zNPCSteeringFollowPathControl* control, zNPCBTActionAnim* anim,
                        zSteeringPath* path, zNPCEntity* member, float speed)
{
    control->headingCalcType = eHeadingCalcType_UseVel;
    control->speedLimitXZ = speed;
    // The control only borrows the path, which belongs to the action's paths array and must live
    // as long as the control.
    control->path = path;
    control->wanderData.enabled = true;
    control->wanderData.wanderFOV = 0.8f;
    // Height has to be enabled twice, once for the steering and once for the wandering added to
    // it.
    if (npc->flying)
    {
        control->ignoreYComponent = false;
        control->wanderData.ignoreY = false;
    }
    anim->Init("MOVE", kSwarmBlend, 0.0f);
    anim->StartOnNPC(member, false);
}

template <class Path>
void FreeSwarmFollowers(const zNPCBase* npc, zNPCSteeringFollowPathControl**& controls, zNPCBTActionAnim**& anims,
                        Path**& paths, int n, bool attached)
{
    // Pass true only once SetControls has been called. The controls are then detached before being
    // freed, and the paths go last because the controls point to them.
    if (attached)
        if (zNPCSwarmSteering* steering = SwarmSteeringOf(npc))
            steering->RemoveControls(reinterpret_cast<zNPCSteeringControl**>(controls), n);
    FreePoolArray(controls, n);
    FreePoolArray(anims, n);
    FreePoolArray(paths, n);
}

// The three arrays and each member's control, animation and path from the
// pool; false (all given back) when the pool is short.
template <class Path>
bool TakeSwarmFollowers(const zNPCBase* npc, zNPCSteeringFollowPathControl**& controls, zNPCBTActionAnim**& anims,
                        Path**& paths, int n)
{
    controls = PoolArray<zNPCSteeringFollowPathControl>(n);
    anims = PoolArray<zNPCBTActionAnim>(n);
    paths = PoolArray<Path>(n);
    bool made = controls && anims && paths;
    for (int i = 0; made && i < n; ++i)
    {
        controls[i] = zBTFactory::Create<zNPCSteeringFollowPathControl>();
        anims[i] = zBTFactory::Create<zNPCBTActionAnim>();
        paths[i] = zBTFactory::Create<Path>();
        made = controls[i] && anims[i] && paths[i];
    }
    // The controls never reached the steering, hence false. The three references are null
    // afterwards.
    if (!made)
        FreeSwarmFollowers(npc, controls, anims, paths, n, false);
    return made;
}

} // namespace

void zNPCBTSwarmPathFollowMPAction::Setup(const Sext::EventAny* record)
{
    const auto* r = reinterpret_cast<const Sext::Action_NPC_SwarmPathFollowMP*>(record);
    // The record holds the full width, while the path is given half of it to each side.
    pathHalfWidth = r ? r->PathWidth.get() / 2 : 0.0f;
    maxSpeed = r ? r->MaxSpeed.get() : 0.0f;
    setupDone = false;
}

void zNPCBTSwarmPathFollowMPAction::Begin()
{
    setupDone = false;
    zNPCSwarmSteering* steering = SwarmSteeringOf(npcBase);
    if (!steering)
        return;
    memberCount = SwarmMemberCount(npcBase);
    // A failure has already given everything back, and setupDone is still false, so Update fails
    // and Cleanup has nothing to do.
    if (!TakeSwarmFollowers(npcBase, followControls, actionAnims, paths, memberCount))
        return;
    xMovePoint* start = nullptr;
    // A target move point left on the blackboard comes before the NPC's own. End writes the same
    // variable, so a later run resumes where this one stopped.
    if (zBlackboard* board = Blackboard())
        board->Read<xMovePoint*>(NPC_VAR_TARGET_MP, start);
    if (!start)
        start = npcBase->npcMovePoint;
    for (int i = 0; i < memberCount; ++i)
    {
        zNPCEntity* member = npcBase->GetChild(i);
        zSteeringPathMovePoints* path = paths[i];
        path->arriveTol2 = 0.001f;
        path->SetHalfWidth(pathHalfWidth);
        // The member first goes to the start point itself.
        path->SetupNextMP(start, MemberPos(member));
        SetUpSwarmFollower(npcBase, followControls[i], actionAnims[i], path, member, maxSpeed);
    }
    steering->SetControls(reinterpret_cast<zNPCSteeringControl**>(followControls), memberCount);
    setupDone = true;
}

eTaskState zNPCBTSwarmPathFollowMPAction::Update(float dt)
{
    zNPCSwarmSteering* steering = SwarmSteeringOf(npcBase);
    if (!setupDone || !steering)
        return eTaskState_Fail;
    steering->ApplySteering(dt);
    for (int i = 0; i < memberCount; ++i)
        if (ArrivedAtMP(i))
            paths[i]->UpdateToNextMP(MemberPos(npcBase->GetChild(i)));
    return eTaskState_Running;
}

bool zNPCBTSwarmPathFollowMPAction::ArrivedAtMP(int member) const
{
    if (!setupDone || member < 0 || member >= memberCount)
        return false;
    const xMovePoint* at = paths[member]->currMP;
    const zNPCEntity* body = npcBase->GetChild(member);
    // A path without a current point never reports an arrival, so it is not advanced any further.
    if (!at || !at->pos || !body)
        return false;
    // The limit is squared: 0.01 means within 0.1 units in the ground plane, whatever the height.
    return xVec3::Distance2XZ(MemberPos(body), *at->pos) < 0.01f;
}

void zNPCBTSwarmPathFollowMPAction::End()
{
    if (!setupDone || memberCount == 0)
        return;
    // The first member's point stands for the whole swarm. End must run before Cleanup, which
    // destroys the paths read here.
    if (zBlackboard* board = Blackboard())
        board->Write<xMovePoint*>(NPC_VAR_TARGET_MP, paths[0]->currMP);
}

void zNPCBTSwarmPathFollowMPAction::Cleanup()
{
    if (!setupDone)
        return;
    FreeSwarmFollowers(npcBase, followControls, actionAnims, paths, memberCount, true);
    setupDone = false;
}

void zNPCBTSwarmPathFollowCircleAction::Setup(const Sext::EventAny* record)
{
    const auto* r = reinterpret_cast<const Sext::Action_NPC_SwarmPathFollowCircle*>(record);
    offset = r ? xVec3{r->offset.x.get(), r->offset.y.get(), r->offset.z.get()} : xVec3{};
    radius = r ? r->radius.get() : 0.0f;
    pathWidth = r ? r->PathWidth.get() : 0.0f;
    maxSpeed = r ? r->MaxSpeed.get() : 0.0f;
    setupDone = false;
}

void zNPCBTSwarmPathFollowCircleAction::Begin()
{
    setupDone = false;
    zNPCSwarmSteering* steering = SwarmSteeringOf(npcBase);
    if (!steering)
        return;
    memberCount = SwarmMemberCount(npcBase);
    if (!TakeSwarmFollowers(npcBase, followControls, actionAnims, paths, memberCount))
        return;
    // Taken once from the first member's position, so the circle stays in place while the members
    // move.
    const xVec3 centre = MemberPos(npcBase->GetChild(0)) + offset;
    for (int i = 0; i < memberCount; ++i)
    {
        zSteeringPathCircle* circle = paths[i];
        circle->center = centre;
        // A level plane through the centre: with an upward normal its distance is just the
        // centre's height, so a centre of (4, 2, 7) gives d = 2.
        circle->plane.norm = {0.0f, 1.0f, 0.0f};
        circle->plane.d = centre.y;
        circle->radius = radius;
        // Drawn per member, so some circle one way and some the other.
        circle->clockwise = xrand_GenRandFloat() < 0.5f;
        circle->SetHalfWidth(pathWidth / 2);
        SetUpSwarmFollower(npcBase, followControls[i], actionAnims[i], circle, npcBase->GetChild(i), maxSpeed);
    }
    steering->SetControls(reinterpret_cast<zNPCSteeringControl**>(followControls), memberCount);
    setupDone = true;
}

eTaskState zNPCBTSwarmPathFollowCircleAction::Update(float dt)
{
    zNPCSwarmSteering* steering = SwarmSteeringOf(npcBase);
    if (!setupDone || !steering)
        return eTaskState_Fail;
    // A circle has no points to step through, so steering is all there is to do, and the action
    // runs until it is stopped.
    steering->ApplySteering(dt);
    return eTaskState_Running;
}

void zNPCBTSwarmPathFollowCircleAction::Cleanup()
{
    if (!setupDone)
        return;
    FreeSwarmFollowers(npcBase, followControls, actionAnims, paths, memberCount, true);
    setupDone = false;
}

// --- Bookkeeping ---------------------------------------------------------------------

eTaskState zNPCBTWriteSwarmHidePointAction::Update(float)
{
    const zNPCGenericSwarm* swarm = zNPCGenericSwarmOf(npcBase);
    zBlackboard* board = Blackboard();
    if (!swarm || !board)
        return eTaskState_Fail;
    // This is the variable zNPCBTSwarmMoveToAction::Begin reads its destination from, so this
    // action has to run before the move-to that is meant to reach the hide point.
    board->Write<xVec3>(NPC_VAR_CURRENT_DESTINATION, swarm->hidePoint);
    return eTaskState_Complete;
}

eTaskState zNPCBTSwarmResetKilledMembersAction::Update(float)
{
    zNPCGenericSwarm* swarm = zNPCGenericSwarmOf(npcBase);
    if (!swarm)
        return eTaskState_Fail;
    // Both fields are cleared together so that the count and the record of killed members stay in
    // agreement.
    swarm->numberOfKilledMembers = 0;
    swarm->killedMembers = 0;
    return eTaskState_Complete;
}

void zNPCBTSwarmBugCollectedAction::Setup(const Sext::EventAny* record)
{
    const auto* r = reinterpret_cast<const Sext::Action_NPC_Swarm_BugCollected*>(record);
    // A null record leaves both values at 0, which can't be told apart from a record that holds
    // zeros.
    bugType = r ? r->BugType.get() : 0;
    bugColor = r ? r->BugColor.get() : 0;
}

void zNPCBTWriteSwarmPosKilledByPlayerAsBadgePosAction::Setup(const Sext::EventAny* record)
{
    const auto* r = reinterpret_cast<const Sext::Action_NPC_Write_SwarmPosKilledByPlayerAsBadgePos*>(record);
    // The index is copied, so the record isn't needed later. A null record gives index 0.
    playerIndex = r ? r->playerIndex.get() : 0;
}
