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
#include "Schema/Sext/NPCLeafRecords.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr float kSwarmBlend = 0.2f; // seconds
constexpr float kSwarmHalfPi = 1.5707964f;

// A uniform value in [a, b]: r b + (1 - r) a.
float SwarmUniform(float a, float b)
{
    const float r = xrand_GenRandFloat();
    return r * b + (1.0f - r) * a;
}

// An array of n pointers from the pool; null when it has no room.
template <class T>
T** PoolArray(int n)
{
    return static_cast<T**>(zBTFactory::Allocate(static_cast<unsigned>(sizeof(T*) * std::max(n, 1))));
}

template <class T>
void FreePoolArray(T**& items, int n)
{
    if (!items)
        return;
    for (int i = 0; i < n; ++i)
        zBTFactory::Destroy(items[i]);
    zBTFactory::Destroy(static_cast<void*>(items));
    items = nullptr;
}

xVec3 MemberPos(const zNPCEntity* member)
{
    const World::xOGModel* model = member ? member->Model() : nullptr;
    return model ? model->Mat.pos : xVec3{};
}

} // namespace

ZNPCBT_ACTION(zNPCBTSwarmMoveToAction);
ZNPCBT_ACTION(zNPCBTSwarmWanderAction);
ZNPCBT_ACTION(zNPCBTSwarmFlockAction);
ZNPCBT_ACTION(zNPCBTWriteSwarmHidePointAction);
ZNPCBT_ACTION(zNPCBTSwarmResetKilledMembersAction);
ZNPCBT_ACTION(zNPCBTSwarmBadgeCollectedAction);
ZNPCBT_ACTION(zNPCBTSwarmBugCollectedAction);
ZNPCBT_ACTION(zNPCBTWriteSwarmPosKilledByPlayerAsBadgePosAction);

// --- Move-to -----------------------------------------------------------------------

zNPCSwarmSteering* zNPCBTSwarmMoveToAction::SwarmSteering() const
{
    return npcBase ? dynamic_cast<zNPCSwarmSteering*>(npcBase->npcSteering) : nullptr;
}

zNPCEntity* zNPCBTSwarmMoveToAction::Member(int i) const
{
    return npcBase ? npcBase->GetChild(i) : nullptr;
}

void zNPCBTSwarmMoveToAction::Setup(const Sext::EventAny* record)
{
    const auto* r = reinterpret_cast<const Sext::Action_NPC_SwarmMoveTo*>(record);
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
    memberCount = std::clamp(npcBase->GetNumberOfChildren(), 0, zNPCSwarmSteering::kMaxMembers);
    moveToControls = PoolArray<zNPCSteeringMoveToControl>(memberCount);
    actionAnims = PoolArray<zNPCBTActionAnim>(memberCount);
    stuckRangeMultipliers = PoolArray<zNPCBTStuckRangeMultiplier>(memberCount);
    bool made = moveToControls && actionAnims && stuckRangeMultipliers;
    xVec3 d{};
    if (zBlackboard* board = Blackboard())
        board->Read<xVec3>(NPC_VAR_CURRENT_DESTINATION, d);
    for (int i = 0; made && i < memberCount; ++i)
    {
        zNPCSteeringMoveToControl* control = zBTFactory::Create<zNPCSteeringMoveToControl>();
        zNPCBTActionAnim* anim = zBTFactory::Create<zNPCBTActionAnim>();
        zNPCBTStuckRangeMultiplier* stuck = zBTFactory::Create<zNPCBTStuckRangeMultiplier>();
        moveToControls[i] = control;
        actionAnims[i] = anim;
        stuckRangeMultipliers[i] = stuck;
        made = control && anim && stuck;
        if (!made)
            break;
        control->arriveToDest = 1;
        control->headingCalcType = eHeadingCalcType_UseVel;
        control->speedLimitXZ = maxSpeed;
        control->destination.SetFixed(d);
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
    setupDone = true;
    arriveTolerance = 0.1f;
    steering->SetControls(reinterpret_cast<zNPCSteeringControl**>(moveToControls), memberCount);
}

eTaskState zNPCBTSwarmMoveToAction::Update(float dt)
{
    zNPCSwarmSteering* steering = SwarmSteering();
    if (!setupDone || !steering)
        return eTaskState_Fail;
    steering->ApplySteering(dt);
    bool allDone = true;
    for (int i = 0; i < memberCount; ++i)
    {
        const zNPCEntity* member = Member(i);
        if (member && member->frame)
            stuckRangeMultipliers[i]->Update(member->frame->vel, dt);
        const xVec3* d = moveToControls[i]->GetReachableDest();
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
    if (zNPCSwarmSteering* steering = SwarmSteering())
        steering->RemoveControls(reinterpret_cast<zNPCSteeringControl**>(moveToControls), memberCount);
    FreePoolArray(moveToControls, memberCount);
    FreePoolArray(actionAnims, memberCount);
    FreePoolArray(stuckRangeMultipliers, memberCount);
    setupDone = false;
}

bool zNPCBTSwarmMoveToAction::IsArrived(const zNPCEntity* member, const xVec3* d) const
{
    const float r = member->npcBound.GetBoundMinRadiusXZ();
    return xVec3::Distance2XZ(MemberPos(member), *d) < r * r + arriveTolerance * arriveTolerance;
}

bool zNPCBTSwarmMoveToAction::IsStuck(const zNPCEntity* member, const zNPCBTStuckRangeMultiplier* factor,
                                      const xVec3* d) const
{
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
    if (moveToControls && member >= 0 && member < memberCount)
        moveToControls[member]->destination.SetFixed(d);
}

void zNPCBTSwarmMoveToAction::SetMaxSpeed(float speed)
{
    for (int i = 0; moveToControls && i < memberCount; ++i)
        moveToControls[i]->speedLimitXZ = speed;
}

void zNPCBTSwarmMoveToAction::SetSeekToDest()
{
    for (int i = 0; moveToControls && i < memberCount; ++i)
        moveToControls[i]->arriveToDest = 0;
}

// --- Wander ------------------------------------------------------------------------

void zNPCBTSwarmWanderAction::Begin()
{
    zNPCBTSwarmMoveToAction::Begin();
    if (!setupDone)
        return;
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
        if (member && d && IsArrived(member, d))
            SetDestination(GetWanderDestination(member), i);
    }
    return eTaskState_Running;
}

xVec3 zNPCBTSwarmWanderAction::GetWanderDestination(const zNPCEntity* member) const
{
    const zNPCSwarmSteering* steering = SwarmSteering();
    const zWallNet* net = steering ? steering->wallNet : nullptr;
    xVec3 on{};
    // A net without triangles has no point to give: the rule without a net.
    if (net && net->NumTriangles() > 0 && zIWallNet::FindRandomPositionOnWallNetXZ(net, on))
        return on;
    const World::xOGModel* model = member ? member->Model() : nullptr;
    if (!model)
        return MemberPos(member);
    xMat3x3 turned{};
    xMat3x3RMulRotY(&turned, &model->Mat, SwarmUniform(-kSwarmHalfPi, kSwarmHalfPi));
    return model->Mat.pos + turned.at * SwarmUniform(1.0f, 5.0f);
}

// --- Flock -------------------------------------------------------------------------

namespace {

xMovePoint* SwarmChildOf(const xMovePoint* point)
{
    xMovePoint* next = nullptr;
    if (point)
        point->GetRandomChildren(&next, nullptr, nullptr);
    return next;
}

xVec3 PointPos(const xMovePoint* point)
{
    return point && point->pos ? *point->pos : xVec3{};
}

} // namespace

void zNPCBTSwarmFlockAction::InitMP()
{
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
    prevMPs[member] = curMPs[member];
    curMPs[member] = SwarmChildOf(curMPs[member]);
}

void zNPCBTSwarmFlockAction::Begin()
{
    zNPCBTSwarmMoveToAction::Begin();
    if (!setupDone)
        return;
    InitMP();
    SetMaxSpeed(kFlockSpeed);
    SetSeekToDest();
    exitWhenAllArrive = true;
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
            if (IsDestAtMP(d, prevMPs[i], curMPs[i]))
                NextMP(i);
            SetDestination(GetFlockDestination(member, prevMPs[i], curMPs[i]), i);
        }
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
    if (!prev || !cur)
        return prev ? PointPos(prev) : MemberPos(member);
    const xVec3 a = PointPos(prev);
    const xVec3 b = PointPos(cur);
    xVec3 dir = b - a;
    const float len = dir.length();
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
    const float far = slanted ? len / c : len;
    const float progress = std::clamp((MemberPos(member) - a).dot(dir), 0.0f, len);
    float near = slanted ? progress / c : far;
    if (far - near < 1.0f)
        near = far;
    return a + line * SwarmUniform(near, far);
}

bool zNPCBTSwarmFlockAction::IsDestAtMP(const xVec3* d, const xMovePoint* prev, const xMovePoint* cur)
{
    if (!prev || !cur)
        return false;
    const xVec3 p = PointPos(prev) - PointPos(cur);
    const xVec3 q = *d - PointPos(cur);
    const float lp = p.length();
    const float lq = q.length();
    if (lp < 0.00001f || lq < 0.00001f)
        return true;
    return std::fabs(p.dot(q) / (lp * lq)) < ARRIVED_COS_TOLERANCE;
}

// --- Bookkeeping ---------------------------------------------------------------------

eTaskState zNPCBTWriteSwarmHidePointAction::Update(float)
{
    const zNPCGenericSwarm* swarm = zNPCGenericSwarmOf(npcBase);
    zBlackboard* board = Blackboard();
    if (!swarm || !board)
        return eTaskState_Fail;
    board->Write<xVec3>(NPC_VAR_CURRENT_DESTINATION, swarm->hidePoint);
    return eTaskState_Complete;
}

eTaskState zNPCBTSwarmResetKilledMembersAction::Update(float)
{
    zNPCGenericSwarm* swarm = zNPCGenericSwarmOf(npcBase);
    if (!swarm)
        return eTaskState_Fail;
    swarm->numberOfKilledMembers = 0;
    swarm->killedMembers = 0;
    return eTaskState_Complete;
}

void zNPCBTSwarmBugCollectedAction::Setup(const Sext::EventAny* record)
{
    const auto* r = reinterpret_cast<const Sext::Action_NPC_Swarm_BugCollected*>(record);
    bugType = r ? r->BugType.get() : 0;
    bugColor = r ? r->BugColor.get() : 0;
}

void zNPCBTWriteSwarmPosKilledByPlayerAsBadgePosAction::Setup(const Sext::EventAny* record)
{
    const auto* r = reinterpret_cast<const Sext::Action_NPC_Write_SwarmPosKilledByPlayerAsBadgePos*>(record);
    playerIndex = r ? r->playerIndex.get() : 0;
}
