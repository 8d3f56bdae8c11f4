// The NPC perception-driven actions and the gopher's next move point.
#include "Game/NPC/zNPCBTPerceptionActions.h"

#include "Core/x/xEnt.h"
#include "Core/x/xGameServices.h"
#include "Core/x/xMovePoint.h"
#include "Core/x/xOGModel.h"
#include "Core/x/xStrHash.h"
#include "Game/AI/zBTClient.h"
#include "Game/AI/zBlackboard.h"
#include "Game/NPC/zNPCBTClient.h"
#include "Game/NPC/zNPCBTUtility.h"
#include "Game/NPC/zNPCBase.h"
#include "Game/NPC/zNPCEntity.h"
#include "Game/NPC/zNPCPerception.h"
#include "Game/NPC/zNPCSteering.h"
#include "Schema/Sext/NPCMoveRecords.h"

// Turns what an NPC perceives into events, movement or blackboard values. Except for the monitor,
// which asks about all targets in the perception's mask, the perception actions go through one
// lookup that yields an entity only when its frame and model are present, so its position can be
// read directly. The follow action steers by itself and runs over many updates. The writers finish
// within a single Update and only leave a destination on the blackboard for other behaviour to
// use. The gopher action does the same from a network of move points instead of perception.
ZNPCBT_ACTION(zNPCBTMonitorPerceptionAction);
ZNPCBT_ACTION(zNPCBTFollowPerceptionTargetAction);
ZNPCBT_ACTION(zNPCBTWritePerceptionTargetPositionAction);
ZNPCBT_ACTION(zNPCFlyingBTWritePerceptionTargetPositionAction);
ZNPCBT_ACTION(zNPCBTWriteGopherNextMovepointAction);

// The one gate for target slots. Callers read Model()->Mat from the result without a further test,
// so the frame and model checks must stay here.
xEnt* zNPCBTPerceptionTargetEnt(const zNPCBase* npc, uint32_t slot)
{
    const zNPCPerception* perception = npc ? npc->npcPerception : nullptr;
    if (!perception || slot >= static_cast<uint32_t>(zNPCPerception::kMaxTargets))
        return nullptr;
    xEnt* ent = perception->targets[slot].targetEnt;
    return ent && ent->frame && ent->Model() ? ent : nullptr;
}

namespace {

// A record's target byte (1 to 4) as a slot; 0 gives a slot that names none.
uint32_t SlotOf(uint8_t target)
{
    // 1 becomes slot 0 and 4 becomes slot 3. For 0 the unsigned subtraction wraps to 0xFFFFFFFF,
    // which the range test in zNPCBTPerceptionTargetEnt rejects.
    return static_cast<uint32_t>(target) - 1u;
}

} // namespace

// --- Monitor -------------------------------------------------------------------------------

const uint32_t zNPCBTMonitorPerceptionAction::eventMap[kTypes][2] = {
    {0xA6261843, 0x627B72B3}, // "NPC Percieved Reachable", "NPC Lost Perception Reachable"
    {0xC8238DCC, 0x27D0D51C}, // "NPC Percieved Chargeable", "NPC Lost Perception Chargeable"
    {0xA5378E14, 0x04E4D564}, // "NPC Percieved Attackable", "NPC Lost Perception Attackable"
    {0x260E60BC, 0x530753AC}, // "NPC Percieved Visible", "NPC Lost Perception Visible"
    {0xA4053913, 0x605A9383}, // "NPC Percieved Shootable", "NPC Lost Perception Shootable"
    {0xC672A958, 0x82C803C8}, // "NPC Percieved Engagable", "NPC Lost Perception Engagable"
};

uint32_t zNPCBTMonitorPerceptionAction::GetTypeID() const
{
    return xStrHash("Action_NPC_MonitorPerception");
}

void zNPCBTMonitorPerceptionAction::Begin()
{
    // What is on already at the start sends nothing.
    zNPCPerception* perception = npcBase ? npcBase->npcPerception : nullptr;
    if (!perception)
        return;
    // Takes the starting state that Update compares against. The loop index is both the perception
    // type and the row of eventMap, so the rows must stay in the order of the types.
    for (int t = 0; t < kTypes; ++t)
        perceptionStates[t] = perception->AreTargetsPerceived(perception->targetBitMask, uint32_t(t), false);
}

// Never completes: it keeps running, and fails only when the NPC has no perception.
eTaskState zNPCBTMonitorPerceptionAction::Update(float)
{
    zNPCPerception* perception = npcBase ? npcBase->npcPerception : nullptr;
    if (!perception)
        return eTaskState_Fail;
    for (int t = 0; t < kTypes; ++t)
    {
        const bool on = perception->AreTargetsPerceived(perception->targetBitMask, uint32_t(t), false);
        if (on == perceptionStates[t])
            continue;
        // Stored before the event goes out, so each change is reported once. A type that turns on
        // sends column 0 of its row, one that turns off column 1.
        perceptionStates[t] = on;
        zEntEvent(nullptr, npcBase, eventMap[t][on ? 0 : 1], nullptr);
    }
    return eTaskState_Running;
}

// --- Follow a perception target ------------------------------------------------------------

uint32_t zNPCBTFollowPerceptionTargetAction::GetTypeID() const
{
    return xStrHash("Action_NPC_FollowPerceptionTarget");
}

// Sets defaults only; Setup replaces endWhenArrived and Begin replaces the heading mode with the
// record's values.
void zNPCBTFollowPerceptionTargetAction::Initialize()
{
    endWhenArrived = true;
    arriveRangeMultiplier2 = 1.0f;
    moveToControl.headingCalcType = eHeadingCalcType_UseVelAcc;
}

void zNPCBTFollowPerceptionTargetAction::Setup(const Sext::EventAny* record)
{
    asset = reinterpret_cast<const Sext::Action_NPC_FollowPerceptionTarget*>(record);
    // Cleared so that an action set up again cannot run on the strength of an earlier Begin. With
    // a null record it stays false, and Update fails.
    begun = false;
    if (!asset)
        return;
    endWhenArrived = asset->EndActionWhenArrived.get();
    targetNum = SlotOf(asset->Target.get());
}

void zNPCBTFollowPerceptionTargetAction::Begin()
{
    zNPCSteering* steering = npcBase ? npcBase->npcSteering : nullptr;
    if (!asset || !steering || !npcBase->npcEntity)
        return; // Update fails
    begun = true;
    const Sext::NPC_Action_MovementData& move = asset->MovementData;
    const Sext::eNPCMoveType moveType = BT_Utility::MoveTypeOf(move.MoveType.get());
    actionAnim.SetAnimation(moveType, move.Custom.AnimationName.Get());
    BT_Utility::SetMovementLimits(npcBase, steering, &moveToControl, moveType, move.Custom.MaxSpeed.get(),
                                  move.Custom.MaxAcceleration.get(), move.Custom.TurningRadius.get(),
                                  move.Custom.TurnSpring.get());
    // Set after the movement limits so that the record's heading choice is the one in force when
    // the control is handed over.
    moveToControl.headingCalcType = static_cast<eHeadingCalcType>(move.Heading.get());
    actionAnim.StartOnNPC(npcBase->npcEntity, false);
    // The control gets a destination before the steering does, so it never starts with one left
    // from an earlier run.
    UpdateDestination();
    moveToControl.arriveToDest = move.Arrive.get() ? 1 : 0;
    // Back to 1 because an earlier run may have left another value, which would distort the first
    // stuck test.
    stuckRangeMultiplier.curMultiplier = 1.0f;
    steering->SetControl(&moveToControl);
}

// Starts from the NPC's own position, so losing the target makes the NPC stay put rather than head
// for where the target last was. Update calls this each time, which is how a moving target is
// followed.
void zNPCBTFollowPerceptionTargetAction::UpdateDestination()
{
    xVec3 d{};
    npcBase->GetPosition(d);
    if (const xEnt* target = zNPCBTPerceptionTargetEnt(npcBase, targetNum))
        d = target->Model()->Mat.pos;
    moveToControl.destination.SetFixed(d);
}

// Works in squared units to avoid a square root, and leaves out height: an offset of 3 in X and 4
// in Z gives s = 25, a radius of 2 gives r2 = 4.
bool zNPCBTFollowPerceptionTargetAction::Measure(float& s, float& r2) const
{
    const xVec3* d = moveToControl.GetReachableDest();
    if (!d)
        return false;
    xVec3 here{};
    npcBase->GetPosition(here);
    const float dx = d->x - here.x, dz = d->z - here.z;
    s = dx * dx + dz * dz;
    const float r = npcBase->npcEntity->npcBound.GetBoundMinRadiusXZ();
    r2 = r * r;
    return true;
}

bool zNPCBTFollowPerceptionTargetAction::IsArrived() const
{
    float s = 0.0f, r2 = 0.0f;
    // The multiplier applies to the squared radius, so a value of 4 doubles the range. At 1 and a
    // radius of 2, a distance of 1.9 counts as arrived (3.61 < 4).
    return Measure(s, r2) && s < r2 * arriveRangeMultiplier2;
}

bool zNPCBTFollowPerceptionTargetAction::IsStuck() const
{
    const float m = stuckRangeMultiplier.curMultiplier;
    float s = 0.0f, r2 = 0.0f;
    // Here the multiplier scales the radius itself, hence m * m: with m = 3 and a radius of 0.5
    // the range is 1.5 units. At its maximum the NPC counts as stuck at any distance, even without
    // a reachable destination.
    return (Measure(s, r2) && s < r2 * m * m) || m >= stuckRangeMultiplier.maxMultiplier;
}

eTaskState zNPCBTFollowPerceptionTargetAction::Update(float dt)
{
    zNPCSteering* steering = npcBase ? npcBase->npcSteering : nullptr;
    if (!begun || !steering || !npcBase->npcEntity)
        return eTaskState_Fail;
    zNPCEntity* body = npcBase->npcEntity;
    UpdateDestination();
    steering->ApplySteering(dt);
    // A stopped animation is a failure here, even if the NPC reached its target on the same
    // update, because this test comes before the arrival test.
    if (body->IsAnimationStopped(actionAnim.animStateID))
        return eTaskState_Fail;
    if (body->frame)
        stuckRangeMultiplier.Update(body->frame->vel, dt);
    if (endWhenArrived)
    {
        // Arrival has to be tested before being stuck. With both multipliers at 1 the two ranges
        // are the same, so the other order would report an arrival as a failure.
        if (IsArrived())
            return eTaskState_Complete;
        if (IsStuck())
            return eTaskState_Fail;
    }
    return eTaskState_Running;
}

// The control is a member of this action, so the steering must let go of it before the action is
// reused.
void zNPCBTFollowPerceptionTargetAction::End()
{
    if (zNPCSteering* steering = npcBase ? npcBase->npcSteering : nullptr)
        steering->RemoveControl(&moveToControl);
}

// --- Perception-target position writers ----------------------------------------------------

uint32_t zNPCBTWritePerceptionTargetPositionAction::GetTypeID() const
{
    return xStrHash("Action_NPC_Write_PerceptionTargetPosition");
}

void zNPCBTWritePerceptionTargetPositionAction::Setup(const Sext::EventAny* record)
{
    asset = record;
    // Both records start with the target byte.
    const auto* r = reinterpret_cast<const Sext::Action_NPC_Write_PerceptionTargetPosition*>(record);
    // A null record gets the slot that names no target, so Update fails instead of using a slot
    // from an earlier setup.
    targetNum = r ? SlotOf(r->Target.get()) : SlotOf(0);
}

// Leaves `out` untouched when it returns false. The flying writer uses it too and changes only the
// height afterwards.
bool zNPCBTWritePerceptionTargetPositionAction::FindPerceptionTargetPos(xVec3& out)
{
    const xEnt* target = zNPCBTPerceptionTargetEnt(npcBase, targetNum);
    if (!target)
        return false;
    out = target->Model()->Mat.pos;
    return true;
}

eTaskState zNPCBTWritePerceptionTargetPositionAction::Update(float)
{
    xVec3 p{};
    zBlackboard* board = Blackboard();
    if (!FindPerceptionTargetPos(p) || !board)
        return eTaskState_Fail;
    return board->Write<xVec3>(NPC_VAR_CURRENT_DESTINATION, p) ? eTaskState_Complete : eTaskState_Fail;
}

uint32_t zNPCFlyingBTWritePerceptionTargetPositionAction::GetTypeID() const
{
    return xStrHash("Action_NPC_Flying_Write_PerceptionTargetPosition");
}

eTaskState zNPCFlyingBTWritePerceptionTargetPositionAction::Update(float)
{
    xVec3 p{};
    zBlackboard* board = Blackboard();
    if (!FindPerceptionTargetPos(p) || !board)
        return eTaskState_Fail;
    const auto* r = reinterpret_cast<const Sext::Action_NPC_Flying_Write_PerceptionTargetPosition*>(asset);
    // Replaces only Y; X and Z stay the target's. The adjustment is given the target's unadjusted
    // position, and a null setting when there is no record.
    p.y = BT_Utility::CalcFlyingNPCsAdjustedY(r ? &r->HeightAdjustment : nullptr, npcBase, p);
    return board->Write<xVec3>(NPC_VAR_CURRENT_DESTINATION, p) ? eTaskState_Complete : eTaskState_Fail;
}

// --- Gopher next move point ----------------------------------------------------------------

uint32_t zNPCBTWriteGopherNextMovepointAction::GetTypeID() const
{
    return xStrHash("Action_NPC_Write_Gopher_NextMovepoint");
}

eTaskState zNPCBTWriteGopherNextMovepointAction::Update(float)
{
    zBlackboard* board = Blackboard();
    xMovePoint* target = nullptr;
    if (!board || !board->Read<xMovePoint*>(NPC_VAR_TARGET_MP, target) || !target)
        return eTaskState_Fail;
    if (!npcBase || !npcBase->npcMovePoint)
        return eTaskState_Fail;
    xVec3 here{};
    npcBase->GetPosition(here);
    // The search starts from the NPC's own move point and compares in XZ only, so a difference in
    // height does not affect which point is closest.
    xMovePoint* closest = npcBase->npcMovePoint->NetworkGetClosestXZ(here);
    if (!closest)
        return eTaskState_Fail;
    xMovePoint* next = closest->NetworkGetNextOnPath(target);
    // On its target: on to a weighted child of it.
    if (next == closest)
    {
        // Cleared first so that, if no child is chosen, the test below sees null and fails instead
        // of sending the NPC to the point it is already on.
        next = nullptr;
        closest->GetRandomChildren(&next, nullptr, nullptr);
    }
    if (!next)
        return eTaskState_Fail;
    // The target is written before the destination, so a failure here leaves the old destination
    // in place.
    if (!board->Write<xMovePoint*>(NPC_VAR_TARGET_MP, next))
        return eTaskState_Fail;
    return board->Write<xVec3>(NPC_VAR_CURRENT_DESTINATION, *next->pos) ? eTaskState_Complete : eTaskState_Fail;
}
