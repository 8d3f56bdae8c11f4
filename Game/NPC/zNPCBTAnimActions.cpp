// The NPC animation and facing actions.
#include "Game/NPC/zNPCBTAnimActions.h"

#include "Core/x/xAnim.h"
#include "Core/x/xAnimFile.h"
#include "Core/x/xEnt.h"
#include "Core/x/xGameServices.h"
#include "Core/x/xMath.h"
#include "Core/x/xMath3.h"
#include "Core/x/xOGModel.h"
#include "Game/AI/zBTClient.h"
#include "Game/AI/zBTCommonLeaves.h"
#include "Game/AI/zBlackboard.h"
#include "Game/NPC/zNPCBTClient.h"
#include "Game/NPC/zNPCBase.h"
#include "Game/NPC/zNPCEntity.h"
#include "Game/NPC/zNPCSteering.h"
#include "Schema/Sext/NPCLeafRecords.h"

#include <cmath>
#include <cstdio>
#include <cstring>

// Runs the NPC actions that play an animation on the spot or turn the body towards a target. For
// the animation actions, Setup reads the record, Begin picks and starts a state, and Update
// applies steering and then reports on that state. They share a stop control that goes onto the
// steering in Begin and comes off through Release in End, so the two calls must pair. The facing
// action has no state to start: each Update turns the model's matrix by a bounded step.
ZNPCBT_ACTION(zNPCBTIdleAction);
ZNPCBT_ACTION(zNPCBTPlayAnimationAction);
ZNPCBT_ACTION(zNPCBTPlayAnimationTypeAction);
ZNPCBT_ACTION(zNPCBTRotateToFaceAction);

namespace {

// Word `i` of a stored (big-endian) event payload.
uint32_t PayloadWord(const uint8_t* payload, int i)
{
    const uint8_t* p = payload + 4 * i;
    // Put together byte by byte, so neither the machine's byte order nor the payload's alignment
    // matters; the bytes 00 00 01 02 give 258.
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | uint32_t(p[3]);
}

} // namespace

// --- Holding still ----------------------------------------------------------------------

zNPCEntity* zNPCBTStillAnimAction::Body() const
{
    return npcBase ? npcBase->npcEntity : nullptr;
}

void zNPCBTStillAnimAction::HoldStill()
{
    // The steering is handed the address of a member of this action, so Release must take the
    // control off before the action goes away.
    if (npcBase && npcBase->npcSteering)
        npcBase->npcSteering->SetControl(&stopControl);
}

void zNPCBTStillAnimAction::ApplySteering(float dt)
{
    if (npcBase && npcBase->npcSteering)
        npcBase->npcSteering->ApplySteering(dt);
}

eTaskState zNPCBTStillAnimAction::PlayedOut(bool valid, const zNPCBTActionAnim& anim) const
{
    const zNPCEntity* body = Body();
    // Begin returns nothing, so a state it could not start is reported here, as a failure at the
    // first update.
    if (!valid || !body)
        return eTaskState_Fail;
    return body->IsAnimationStopped(anim.animStateID) ? eTaskState_Complete : eTaskState_Running;
}

void zNPCBTStillAnimAction::Release()
{
    if (npcBase && npcBase->npcSteering)
        npcBase->npcSteering->RemoveControl(&stopControl);
}

// --- Idle ------------------------------------------------------------------------------

void zNPCBTIdleAction::Initialize()
{
    stopControl.headingCalcType = eHeadingCalcType_UsePreviousFrameHeading;
}

void zNPCBTIdleAction::Setup(const Sext::EventAny* record)
{
    const auto* r = reinterpret_cast<const Sext::Action_NPC_Idle*>(record);
    fidget = r && r->fidget.get();
}

void zNPCBTIdleAction::ActionAnimInit(const char* name)
{
    const zNPCEntity* body = Body();
    const char* chosen = name;
    if (body && body->idleNumber != 0)
    {
        // Composed in a member and not in a local buffer because actionAnim keeps just the
        // pointer. With idle number 2, "IDLE" becomes "IDLE_2"; a body without that state gets the
        // plain name.
        std::snprintf(composedName, sizeof(composedName), "%s_%u", name, unsigned(body->idleNumber));
        if (body->DoesAnimExist(composedName))
            chosen = composedName;
    }
    actionAnim.Init(chosen, zNPCBTActionAnim::kDefaultBlendTime, 0.0f);
}

void zNPCBTIdleAction::Begin()
{
    idleType = Normal;
    animationPlays = 0;
    ActionAnimInit("IDLE");
    if (zNPCEntity* body = Body())
        actionAnim.StartOnNPC(body, false);
    HoldStill();
}

eTaskState zNPCBTIdleAction::Update(float dt)
{
    ApplySteering(dt);
    zNPCEntity* body = Body();
    if (!body)
        return eTaskState_Fail;
    if (body->IsAnimationStopped(actionAnim.animStateID))
        return eTaskState_Complete;
    if (!fidget)
        return eTaskState_Running;

    const uint32_t loops = body->GetCurAnimLoopCount();
    // A plain idle must loop twice before the next choice is made, a fidget once.
    if (loops < (idleType == Normal ? 2u : 1u))
        return eTaskState_Running;
    // Counting exactly at the thresholds, two idle loops give n = 3 and a common fidget (3 / 3 =
    // 1); its one loop gives n = 4, idle. Two more loops give n = 6, common again; then n = 7,
    // idle; then n = 9, where 9 / 3 = 3 divides by 3 and the rare fidget is due.
    animationPlays += loops;
    // Without this the loops just added would be counted again at the next update.
    body->ClearCurAnimLoopCount();

    // Every third count a fidget, every third of those a rare one.
    const uint32_t n = animationPlays + 1;
    const char* name = "IDLE";
    idleType = Normal;
    if (n % 3 == 0)
    {
        idleType = (n / 3) % 3 != 0 ? FidgetCommon : FidgetRare;
        // A missing rare fidget falls back to the common one, and a missing common one to the
        // idle. The idleType stays a fidget even then, so that idle is held for one loop and not
        // two.
        name = idleType == FidgetRare && body->DoesAnimExist("FIDGET_RARE") ? "FIDGET_RARE" : "FIDGET_COMMON";
        if (!body->DoesAnimExist(name))
            name = "IDLE";
    }
    ActionAnimInit(name);
    // Unforced, so an idle chosen while the same idle still plays simply runs on without a
    // restart.
    actionAnim.StartOnNPC(body, false);
    return eTaskState_Running;
}

// --- Animation asset --------------------------------------------------------------------

void zNPCBTPlayAnimationAction::Setup(const Sext::EventAny* record)
{
    const auto* r = reinterpret_cast<const Sext::Action_NPC_PlayAnimation*>(record);
    animID = r ? r->Animation.Get() : 0;
    valid = false;
}

void zNPCBTPlayAnimationAction::Begin()
{
    HoldStill();
    zNPCEntity* body = Body();
    if (!body)
        return;
    // The generic state that is not playing now.
    const char* name = body->GetCurAnimID() == xStrHash("GENERIC1") ? "GENERIC2" : "GENERIC1";
    actionAnim.Init(name, zNPCBTActionAnim::kDefaultBlendTime, 0.0f);
    // Only a loaded animation blob is bound; any other asset (or none) fails
    // the action.
    World::ComboAnimBlobAssetV2* data = GetAnimationData(animID);
    if (!data || !body->instanceAnimTable)
        return;
    // The data is bound before the state starts, and to the generic state that is not current, so
    // the animation being blended from keeps its own data.
    xAnimSetRawData(xAnimTableGetStateID(body->instanceAnimTable, actionAnim.animStateID), data, 0);
    actionAnim.StartInstanceAnimOnNPC(body, false);
    // Has to follow the start, since it acts on whichever animation is current.
    body->SetCurAnimSpeed(1.0f);
    valid = true;
}

eTaskState zNPCBTPlayAnimationAction::Update(float dt)
{
    ApplySteering(dt);
    return PlayedOut(valid, actionAnim);
}

// --- State of the table -----------------------------------------------------------------

void zNPCBTPlayAnimationTypeAction::Initialize()
{
    stopControl.headingCalcType = eHeadingCalcType_UsePreviousFrameHeading;
}

void zNPCBTPlayAnimationTypeAction::Setup(const Sext::EventAny* record)
{
    const auto* r = reinterpret_cast<const Sext::Action_NPC_PlayAnimationType*>(record);
    // Without a record the fields keep their earlier or default values.
    if (!r)
        return;
    animID = r->Animation.get();
    forceRestart = r->ForceRestart.get();
    eventVarID = r->EventData.get();
    acceleration = r->Acceleration.get();
    headingCalcType = static_cast<eHeadingCalcType>(r->Heading.get());
}

void zNPCBTPlayAnimationTypeAction::TakeCustomAnimation()
{
    zVariableEventData data;
    if (!btClient || !btClient->blackboard.Read<zVariableEventData>(eventVarID, data))
        return;
    // Any other event leaves the record's state and heading in force.
    if (data.eventID != kEventPlayCustomAnimation || !data.dataPointer)
        return;
    // The payload: the state's id, then the object's uid (high word first).
    animID = PayloadWord(data.eventDataBuffer, 0);
    // The state's id has been taken by now, so an object that turns out unusable below costs only
    // the custom heading, not the animation.
    const uint64_t uid = uint64_t(PayloadWord(data.eventDataBuffer, 1)) << 32 | PayloadWord(data.eventDataBuffer, 2);
    xBase* object = uid ? zSceneFindObject(uid) : nullptr;
    if (!object || !(object->baseFlags & XBASE_ENTITY))
        return;
    xEnt* ent = xEntFromBase(object);
    if (!ent || !ent->Model())
        return;
    stopControl.headingCalcType = eHeadingCalcType_UseCustomPos;
    // Points at the entity's own position in its model matrix, not at a copy, so the target moves
    // with the entity.
    steeringDest.pDest = &ent->Model()->Mat.pos;
    stopControl.SetCustomHeading(steeringDest);
}

void zNPCBTPlayAnimationTypeAction::Begin()
{
    stopControl.SetMaxAcc(acceleration);
    // Set again at each Begin because an event in an earlier run may have left the custom heading
    // in the control. It must also come before TakeCustomAnimation, which would otherwise have its
    // heading overwritten.
    stopControl.headingCalcType = headingCalcType;
    HoldStill();
    if (eventVarID != 0)
        TakeCustomAnimation();
    zNPCEntity* body = Body();
    // Checked only now because the event may have replaced animID.
    valid = body && body->DoesAnimExist(animID);
    actionAnim.Init(animID, zNPCBTActionAnim::kDefaultBlendTime, 0.0f);
    if (valid)
        actionAnim.StartOnNPC(body, forceRestart);
}

eTaskState zNPCBTPlayAnimationTypeAction::Update(float dt)
{
    ApplySteering(dt);
    return PlayedOut(valid, actionAnim);
}

// --- Facing -------------------------------------------------------------------------------

bool zNPCBTRotateToFaceAction::Target(const Sext::Action_NPC_Rotate_To_Face& record, xVec3& target) const
{
    switch (record.faceWhat.get())
    {
    case Player: return zPlayers().ModelPosition(0, target);
    case ClosestPlayerOnWallNet:
    {
        // npcBase needs no test here: Update calls Target only once it has found a model, which it
        // reaches through npcBase.
        const int index = zBTPlayerIndexOfObject(npcBase->GetClosestPlayerOnWallnet(true));
        return index >= 0 && zPlayers().ModelPosition(index, target);
    }
    case RotateToFaceVar:
    case CurrentDestinationVar:
    {
        const uint32_t key =
            record.faceWhat.get() == RotateToFaceVar ? NPC_VAR_ROTATE_TO_FACE_POS : NPC_VAR_CURRENT_DESTINATION;
        // The origin means "not set".
        return btClient && btClient->blackboard.Read<xVec3>(key, target) &&
               !(target.x == 0.0f && target.y == 0.0f && target.z == 0.0f);
    }
    case PlayerWeAreAttacking:
    default: return false; // no such target is kept; an unknown kind has none
    }
}

eTaskState zNPCBTRotateToFaceAction::Update(float dt)
{
    const auto* record = reinterpret_cast<const Sext::Action_NPC_Rotate_To_Face*>(actionAsset);
    World::xOGModel* model = npcBase && npcBase->npcEntity ? npcBase->npcEntity->Model() : nullptr;
    xVec3 target{};
    // The target is looked up anew at each update, so the turn follows one that moves, and the
    // action fails as soon as the target is lost.
    if (!record || !model || !Target(*record, target))
        return eTaskState_Fail;

    // Yaws measured from +X towards +Z, each in [0, 2pi); their difference in
    // [-pi, pi) is the turn still to make.
    xVec3 at{};
    npcBase->GetPosition(at);
    const xVec3 d = target - at;
    const float targetYaw = xClampAngle0_2PI(std::atan2(d.z, d.x));
    const float npcYaw = xClampAngle0_2PI(std::atan2(model->Mat.at.z, model->Mat.at.x));
    // Wrapping picks the shorter way round: a target yaw of 0.1 and an NPC yaw of 6.2 differ by
    // -6.1, which becomes about +0.18.
    const float e = xClampAnglePI_PI(targetYaw - npcYaw);
    const float tolerance = record->accuracyAngleDegrees.get() * 0.017453292f;
    const float step = record->turnSpeed.get() * dt;
    float turn = 0.0f;
    if (e < -tolerance)
        turn = std::fmax(e, -step);
    else if (e > tolerance)
        turn = std::fmin(e, step);
    else if (record->completeWhenFacing.get())
        return eTaskState_Complete;

    // Negated because the yaws above grow from +X towards +Z, the opposite sense to a right-handed
    // turn about Y.
    xMat3x3LMulRotY(&model->Mat, &model->Mat, -turn);
    // Steering would turn the NPC back to its old heading otherwise.
    if (npcBase->npcSteering)
        npcBase->npcSteering->SnapTurnSpring();
    return eTaskState_Running;
}
