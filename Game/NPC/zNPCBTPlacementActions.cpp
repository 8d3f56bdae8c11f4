// The NPC jump, stop, face and placement actions.
#include "Game/NPC/zNPCBTPlacementActions.h"

#include "Core/x/xEnt.h"
#include "Core/x/xGameServices.h"
#include "Core/x/xMovePoint.h"
#include "Core/x/xOGModel.h"
#include "Core/x/xStrHash.h"
#include "Engine/Physics/HavokWorld.h"
#include "Game/AI/zBTClient.h"
#include "Game/AI/zBlackboard.h"
#include "Game/NPC/zNPCBTClient.h"
#include "Game/NPC/zNPCBTUtility.h"
#include "Game/NPC/zNPCBase.h"
#include "Game/NPC/zNPCEntity.h"
#include "Game/NPC/zNPCSteering.h"
#include "Schema/Sext/NPCMoveRecords.h"

// Carries out behaviour-tree leaves that act directly on an NPC's body, steering or flying flag.
// Setup takes values from the record or keeps its address. Jump, stop and face own a steering
// control as a member: Begin fills and attaches it, Update drives the steering with it, and End
// detaches it. Teleport, snap-to-floor and set-flying hold nothing between updates and finish in a
// single Update, the first two by handing a changed copy of the model matrix to zNPCBTPlaceNPC.
// The steering helpers accept a missing NPC or missing steering and then do nothing, so an action
// checks just what it dereferences itself.
ZNPCBT_ACTION(zNPCBTJumpAction);
ZNPCBT_ACTION(zNPCBTStopAction);
ZNPCBT_ACTION(zNPCBTFaceFromEventAction);
ZNPCBT_ACTION(zNPCBTTeleportAction);
ZNPCBT_ACTION(zNPCBTSnapToFloorAction);
ZNPCBT_ACTION(zNPCBTSetFlyingAction);

namespace {

// A null NPC and an NPC without steering both come back as null, so callers need one test for the
// two cases.
zNPCSteering* SteeringOf(const zNPCBase* npc)
{
    return npc ? npc->npcSteering : nullptr;
}

zNPCEntity* BodyOf(const zNPCBase* npc)
{
    return npc ? npc->npcEntity : nullptr;
}

void ApplySteering(const zNPCBase* npc, float dt)
{
    if (zNPCSteering* steering = SteeringOf(npc))
        steering->ApplySteering(dt);
}

// The control is a member of the calling action and goes over by address, so a Begin that attaches
// needs an End that detaches the same control.
void Attach(const zNPCBase* npc, zNPCSteeringControl* control)
{
    if (zNPCSteering* steering = SteeringOf(npc))
        steering->SetControl(control);
}

void Detach(const zNPCBase* npc, zNPCSteeringControl* control)
{
    if (zNPCSteering* steering = SteeringOf(npc))
        steering->RemoveControl(control);
}

} // namespace

// UpdateWithTeleport is given just dt, so the new matrix must already be in the model when it
// runs. Velocity is killed before that step so that old motion is not carried into the new place.
// Steering is optional: without it the placement still succeeds.
bool zNPCBTPlaceNPC(zNPCBase* npc, const xMat4x3& mat, float dt)
{
    zNPCEntity* body = BodyOf(npc);
    World::xOGModel* model = body ? body->Model() : nullptr;
    if (!model)
        return false;
    model->Mat = mat;
    if (zNPCSteering* steering = SteeringOf(npc))
        steering->SnapTurnSpring();
    body->KillVelocity();
    body->UpdateWithTeleport(dt);
    return true;
}

// --- Jump ----------------------------------------------------------------------------------

uint32_t zNPCBTJumpAction::GetTypeID() const
{
    return xStrHash("Action_NPC_Jump");
}

void zNPCBTJumpAction::Initialize()
{
    jumpControl.headingCalcType = eHeadingCalcType_UseVel;
    jumpAnimName = "JUMP";
    jumpStartAnimName = "JUMP_START";
    jumpEndAnimName = "JUMP_END";
}

// Keeps the record's address, so the record must outlive the action's run. Clearing begun makes
// Update fail until a Begin gets past its checks.
void zNPCBTJumpAction::Setup(const Sext::EventAny* record)
{
    asset = reinterpret_cast<const Sext::Action_NPC_Jump*>(record);
    begun = false;
}

void zNPCBTJumpAction::SwitchAnim(const char* name)
{
    actionAnim.Init(name, zNPCBTActionAnim::kDefaultBlendTime, 0.0f);
    if (zNPCEntity* body = BodyOf(npcBase))
        actionAnim.StartOnNPC(body, false);
}

void zNPCBTJumpAction::Begin()
{
    zNPCEntity* body = BodyOf(npcBase);
    if (!body || !asset)
        return; // Update fails
    begun = true;
    // The start and landing animations are optional. Their presence is looked up once here and
    // Update relies on the two flags. An NPC without a start animation goes straight into the jump
    // animation.
    useJumpStartAnim = body->DoesAnimExist(jumpStartAnimName);
    useJumpEndAnim = body->DoesAnimExist(jumpEndAnimName);
    SwitchAnim(useJumpStartAnim ? jumpStartAnimName : jumpAnimName);
    // The launch is set up in one of two ways, by horizontal speed or by apex height, and
    // useHeight tells the control which of the two values counts. The vertical speed limit below
    // applies to both.
    if (asset->UseLaunchVelXZ.get())
    {
        jumpControl.launchVelXZ = asset->VelocityXZ.get();
        jumpControl.useHeight = false;
    }
    else
    {
        jumpControl.apexHeight = asset->Height.get();
        jumpControl.useHeight = true;
    }
    jumpControl.maxLaunchVelY = asset->MaxVelocityY.get();
    // The control is reused from one jump to the next, so an earlier landing point is cleared here
    // for records that do not ask for a destination.
    jumpControl.destination = zNPCSteeringDest();
    if (asset->CheckDestination.get())
    {
        // A move point named by an "NPC Jump" event, else the current destination.
        const zBlackboard* board = Blackboard();
        zVariableEventData event;
        // A matching event whose payload yields no move point also falls back to the current
        // destination; the teleport action fails in that case instead.
        const xMovePoint* point =
            BT_Utility::ReadEventWithPayload(board, asset->DestinationVariable.get(), kEventNPCJump, event)
                ? BT_Utility::EventMovePoint(event, 0)
                : nullptr;
        xVec3 landing{};
        if (point)
            landing = *point->pos;
        else if (board)
            board->Read<xVec3>(NPC_VAR_CURRENT_DESTINATION, landing);
        jumpControl.SetDestination(&landing);
    }
    // Attached last, when the launch values and the destination are complete.
    Attach(npcBase, &jumpControl);
    jumpState = Starting;
}

// Takes at most one state step per call. With neither optional animation, the first update moves
// to InTheAir, the second at the earliest to Landed, and the third completes. Steering runs in the
// updates that return Running, including those that change state, but not in the one that
// completes.
eTaskState zNPCBTJumpAction::Update(float dt)
{
    zNPCEntity* body = BodyOf(npcBase);
    if (!begun || !body)
        return eTaskState_Fail;
    if (jumpState == Starting)
    {
        if (!useJumpStartAnim)
            jumpState = InTheAir;
        else if (body->IsAnimationStopped(actionAnim.animStateID))
        {
            SwitchAnim(jumpAnimName);
            jumpState = InTheAir;
        }
    }
    else if (jumpState == InTheAir)
    {
        // Floor contact is looked at in this state alone, so standing on the ground during the
        // start animation does not count as a landing. There is no time limit: without contact the
        // action keeps running.
        if (body->floorCollision)
        {
            if (useJumpEndAnim)
                SwitchAnim(jumpEndAnimName);
            jumpState = Landed;
        }
    }
    else
    {
        // Repeated in every update after landing, so speed from the flight does not carry on while
        // the landing animation plays out.
        body->KillVelocity();
        if (!useJumpEndAnim || body->IsAnimationStopped(actionAnim.animStateID))
            return eTaskState_Complete;
    }
    ApplySteering(npcBase, dt);
    return eTaskState_Running;
}

void zNPCBTJumpAction::End()
{
    Detach(npcBase, &jumpControl);
}

// --- Stop ----------------------------------------------------------------------------------

uint32_t zNPCBTStopAction::GetTypeID() const
{
    return xStrHash("Action_NPC_Stop");
}

void zNPCBTStopAction::Initialize()
{
    stopControl.headingCalcType = eHeadingCalcType_UsePreviousFrameHeading;
}

// Copies the values, so the record is not needed afterwards. A null record gives zero acceleration
// and the previous frame's heading.
void zNPCBTStopAction::Setup(const Sext::EventAny* record)
{
    const auto* r = reinterpret_cast<const Sext::Action_NPC_Stop*>(record);
    acceleration = r ? r->Acceleration.get() : 0.0f;
    headingCalcType = r ? static_cast<eHeadingCalcType>(r->Heading.get()) : eHeadingCalcType_UsePreviousFrameHeading;
}

// The heading type chosen in Initialize is replaced here by the record's, before the control is
// attached.
void zNPCBTStopAction::Begin()
{
    stopControl.SetMaxAcc(acceleration);
    stopControl.headingCalcType = headingCalcType;
    Attach(npcBase, &stopControl);
}

// Does not complete or fail by itself; the stop lasts until something outside ends the action.
eTaskState zNPCBTStopAction::Update(float dt)
{
    ApplySteering(npcBase, dt);
    return eTaskState_Running;
}

void zNPCBTStopAction::End()
{
    Detach(npcBase, &stopControl);
}

// --- Face from event -----------------------------------------------------------------------

uint32_t zNPCBTFaceFromEventAction::GetTypeID() const
{
    return xStrHash("Action_NPC_FaceFromEvent");
}

void zNPCBTFaceFromEventAction::Setup(const Sext::EventAny* record)
{
    const auto* r = reinterpret_cast<const Sext::Action_NPC_FaceFromEvent*>(record);
    animID = r ? r->Animation.get() : 0;
    eventVarID = r ? r->FaceEventVar.get() : 0;
    acceleration = r ? r->Acceleration.get() : 0.0f;
}

// Settles whether the action can work and leaves the result in valid for Update to report. A
// variable id of 0 or an unreadable variable is no error: the animation plays and the heading mode
// is left alone. An event of another kind, or a target that is not an entity with a model, makes
// the action invalid.
void zNPCBTFaceFromEventAction::Begin()
{
    valid = true;
    stopControl.SetMaxAcc(acceleration);
    Attach(npcBase, &stopControl);
    zVariableEventData event;
    const zBlackboard* board = Blackboard();
    if (eventVarID != 0 && board && board->Read<zVariableEventData>(eventVarID, event))
    {
        if (event.eventID == kEventNPCFaceNothing)
            stopControl.headingCalcType = eHeadingCalcType_UsePreviousFrameHeading;
        else if (event.eventID == kEventNPCFaceTarget && event.dataPointer)
        {
            stopControl.headingCalcType = eHeadingCalcType_UseCustomPos;
            const uint64_t id = BT_Utility::EventPayloadID(event, 0);
            xBase* object = id ? zSceneFindObject(id) : nullptr;
            // The entity flag is tested before the conversion because the scene lookup returns any
            // kind of object.
            xEnt* ent = object && (object->baseFlags & XBASE_ENTITY) ? xEntFromBase(object) : nullptr;
            if (ent && ent->Model())
            {
                // It keeps turning towards the (moving) object.
                target.pDest = &ent->Model()->Mat.pos;
                stopControl.SetCustomHeading(target);
            }
            else
                valid = false;
        }
        else
            valid = false;
    }
    zNPCEntity* body = BodyOf(npcBase);
    // The animation must exist as well, since its end is what completes the action. It is started
    // even when valid is already false; Update then fails on its first call.
    valid = valid && body && body->DoesAnimExist(animID);
    actionAnim.Init(animID, zNPCBTActionAnim::kDefaultBlendTime, 0.0f);
    if (body)
        actionAnim.StartOnNPC(body, false);
}

// Steering is applied before the validity test, so a failing action still brakes for one step.
// Reading the body unchecked further down relies on valid, which Begin leaves true only when there
// was a body.
eTaskState zNPCBTFaceFromEventAction::Update(float dt)
{
    ApplySteering(npcBase, dt);
    if (!valid)
        return eTaskState_Fail;
    return BodyOf(npcBase)->IsAnimationStopped(actionAnim.animStateID) ? eTaskState_Complete : eTaskState_Running;
}

void zNPCBTFaceFromEventAction::End()
{
    Detach(npcBase, &stopControl);
}

// --- Teleport ------------------------------------------------------------------------------

uint32_t zNPCBTTeleportAction::GetTypeID() const
{
    return xStrHash("Action_NPC_Teleport");
}

void zNPCBTTeleportAction::Setup(const Sext::EventAny* record)
{
    const auto* r = reinterpret_cast<const Sext::Action_NPC_Teleport*>(record);
    destVar = r ? r->DestinationVariable.get() : 0;
}

eTaskState zNPCBTTeleportAction::Update(float dt)
{
    zNPCEntity* body = BodyOf(npcBase);
    const zBlackboard* board = Blackboard();
    if (!body || !body->Model() || !board)
        return eTaskState_Fail;
    xVec3 destination{};
    // A set variable is binding: if it holds no matching event the action fails and does not fall
    // back to the current destination. An id of 0 selects that destination instead.
    if (destVar != 0)
    {
        zVariableEventData event;
        if (!BT_Utility::ReadEventWithPayload(board, destVar, kEventNPCTeleport, event))
            return eTaskState_Fail;
        const xMovePoint* point = BT_Utility::EventMovePoint(event, 0);
        if (!point)
            return eTaskState_Fail; // the payload names no move point: the NPC stays
        destination = *point->pos;
    }
    else if (!board->Read<xVec3>(NPC_VAR_CURRENT_DESTINATION, destination))
        return eTaskState_Fail;
    // Starting from the present matrix keeps the NPC's orientation; just the position is replaced.
    destMat = body->Model()->Mat;
    destMat.pos = destination;
    zNPCBTPlaceNPC(npcBase, destMat, dt);
    return eTaskState_Complete;
}

// --- Snap to floor -------------------------------------------------------------------------

uint32_t zNPCBTSnapToFloorAction::GetTypeID() const
{
    return xStrHash("Action_NPC_SnapToFloor");
}

void zNPCBTSnapToFloorAction::Setup(const Sext::EventAny* record)
{
    asset = reinterpret_cast<const Sext::Action_NPC_SnapToFloor*>(record);
}

// A missing body or model counts as Complete here, unlike in the teleport action. So does a ray
// that hits nothing, which leaves the NPC where it is.
eTaskState zNPCBTSnapToFloorAction::Update(float dt)
{
    zNPCEntity* body = BodyOf(npcBase);
    if (!body || !body->Model())
        return eTaskState_Complete;
    // From twice the bound's height above to as far below.
    const float h = 2.0f * body->npcBound.extent.y;
    const xVec3 p = body->Model()->Mat.pos;
    zNPCRayHitCollector collector(body);
    xHavok_TestRayInSimWorld(hkVector4(p.x, p.y + h, p.z), hkVector4(p.x, p.y - h, p.z), collector, eNPCLayer,
                             nullptr);
    if (collector.hitIt)
    {
        destMat = body->Model()->Mat;
        // nearDist is used as the fraction of the ray covered, counted from its top. With a half
        // height of 1 and the NPC at y 10, h is 2 and the ray runs from 12 to 8; a hit at 0.75
        // gives 12 - 3 = 9, and a HeightOffset of 0.5 makes it 9.5. Without a record the offset is
        // 0.
        destMat.pos.y = p.y + h - 2.0f * h * collector.nearDist + (asset ? asset->HeightOffset.get() : 0.0f);
        zNPCBTPlaceNPC(npcBase, destMat, dt);
    }
    return eTaskState_Complete;
}

// --- Set flying ----------------------------------------------------------------------------

uint32_t zNPCBTSetFlyingAction::GetTypeID() const
{
    return xStrHash("Action_NPC_SetFlying");
}

void zNPCBTSetFlyingAction::Setup(const Sext::EventAny* record)
{
    asset = reinterpret_cast<const Sext::Action_NPC_SetFlying*>(record);
}

eTaskState zNPCBTSetFlyingAction::Update(float)
{
    if (!npcBase)
        return eTaskState_Fail;
    // Looks at the lowest bit of the record's first byte and ignores the others: 3 sets the flag,
    // 2 clears it. A null record clears it too.
    npcBase->flying = asset && (reinterpret_cast<const uint8_t*>(asset)[0] & 1);
    return eTaskState_Complete;
}
