// The NPC steering components: the step that turns a control's acceleration
// into a wanted velocity and heading, the post-update that turns and moves the
// body, attaching (wall net, turn spring, collision handler) and the controls'
// hand-over, for one body and for a swarm's members.
#include "Game/NPC/zNPCSteering.h"

#include "Core/x/xEvent.h"
#include "Core/x/xGameServices.h"
#include "Core/x/xMath3.h"
#include "Engine/Physics/HavokWorld.h"
#include "Game/NPC/zNPCBase.h"
#include "Game/NPC/zNPCEntity.h"
#include "Game/NPC/zNPCPerception.h"
#include "Game/NPC/zNPCSteeringCollision.h"
#include "Game/NPC/zNPCSteeringControl.h"
#include "Game/NPC/zNPCTemplate.h"
#include "Schema/Sext/Events.h"
#include "Schema/Sext/NPC.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstddef>
#include <numbers>

namespace {

// The hover probe: rays this long each way, measured again after this long.
constexpr float kHoverRayLength = 30.0f;
constexpr float kHoverProbeInterval = 0.5f; // seconds
// Template flag of a hovering NPC.
constexpr uint32_t kTemplateHover = 0x8;
// A heading shorter than this (squared) does not turn the body, nor one this
// close to the body's forward row.
constexpr float kMinHeading2 = 0.1f;
constexpr float kSameHeading = 0.9999f;

float WrapPi(float a)
{
    a = std::fmod(a + std::numbers::pi_v<float>, 2.0f * std::numbers::pi_v<float>);
    if (a < 0.0f)
        a += 2.0f * std::numbers::pi_v<float>;
    return a - std::numbers::pi_v<float>;
}

} // namespace

const zWallNet* zNPCSteeringWallNetOf(const xBase* npc)
{
    const zNPCSteering* steering = zNPC::IsNPCBase(npc) ? static_cast<const zNPCBase*>(npc)->npcSteering : nullptr;
    return steering ? steering->wallNet : nullptr;
}

// --- The base --------------------------------------------------------------------

bool zNPCSteering::SystemEvent(xBase* /*from*/, xBase* /*to*/, unsigned int event, Sext::EventAny* data)
{
    uint64_t uid = 0;
    if (event == eEventSwitchWallNet &&
        zEntEventParam(data, offsetof(Sext::EventActionSwitchWallNet, paramWidgetAssetID), uid))
    {
        if (auto* net = xBaseCast<zWallNet>(zSceneFindObject(uid)))
            SwitchWallNet(net);
    }
    return false;
}

void zNPCSteering::SetCheckForWallNetEdges(bool check)
{
    if (steeringCollisionListener)
        steeringCollisionListener->checkForWallnetEdges = check;
    else if (steeringCollisionRigidBodyListener)
        steeringCollisionRigidBodyListener->checkForWallnetEdges = check;
}

void zNPCSteering::IntegrateAcc(const xVec3& acc, const xVec3& vel, float speedLimitXZ, float speedLimitY, xVec3& out,
                                float dt)
{
    out = vel;
    out.AddScale(acc, dt);
    const float speedXZ = out.lengthXZ();
    if (speedXZ > speedLimitXZ)
    {
        const float scale = speedLimitXZ / speedXZ;
        out.x *= scale;
        out.z *= scale;
    }
    out.y = std::clamp(out.y, -speedLimitY, speedLimitY);
}

bool zNPCSteering::FindAssetWallNet(zWallNet*& net) const
{
    net = nullptr;
    const uint64_t uid = owner && owner->npcAsset ? owner->npcAsset->WallNet.Get() : 0;
    if (uid == 0)
        return true;
    net = xBaseCast<zWallNet>(zSceneFindObject(uid));
    return net != nullptr;
}

void zNPCSteering::CalcWantedHeading(const zNPCEntity& body, zNPCSteeringControl& control, const xVec3& controlAcc,
                                     const xVec3& wantedVel, xVec3& heading) const
{
    const xMat4x3& model = zNPCSteeringBodyMat(body);
    zNPCPerception* perception = owner ? owner->npcPerception : nullptr;
    switch (control.headingCalcType)
    {
    case eHeadingCalcType_UsePreviousFrameHeading:
        heading = model.at;
        break;
    case eHeadingCalcType_UseAcc:
        heading = controlAcc;
        break;
    case eHeadingCalcType_UseVel:
        heading = wantedVel;
        break;
    case eHeadingCalcType_UseVelNeg:
        heading = wantedVel * -1.0f;
        break;
    case eHeadingCalcType_UseVelAcc:
        heading = wantedVel + (controlAcc - wantedVel) * headingCalcInteropRatio;
        break;
    case eHeadingCalcType_UsePercTarget0:
        if (perception && perception->targets[0].targetEnt)
        {
            perception->targets[0].GetTargetEntityCenter(heading);
            heading -= model.pos;
        }
        break;
    case eHeadingCalcType_UsePercTargetClosest:
        // The custom heading follows the closest perceived target; without one
        // it keeps the point it had.
        if (const int closest = perception ? perception->GetTargetIndexClosestMatching(zNPCPerception::kAnyType, true)
                                           : -1;
            closest >= 0)
        {
            perception->targets[closest].GetTargetEntityCenter(control.customHeading.dest);
            control.customHeading.pDest = &control.customHeading.dest;
        }
        if (control.customHeading.pDest)
            heading = *control.customHeading.pDest - model.pos;
        break;
    case eHeadingCalcType_UseCustomDir:
        if (control.customHeading.pDest)
            heading = *control.customHeading.pDest;
        break;
    case eHeadingCalcType_UseCustomPos:
        if (control.customHeading.pDest)
            heading = *control.customHeading.pDest - model.pos;
        break;
    case eHeadingCalcType_UseCustomCalculation:
        heading = xVec3::m_Null;
        break;
    default:
        break;
    }
}

void zNPCSteering::StepBody(const zNPCEntity& body, zNPCSteeringControl& control, xVec3 acc, const xVec3& controlAcc,
                            xVec3& wantedVel, xVec3& heading, float dt) const
{
    acc += externalAccAccum;
    const xVec3 previousVel = zNPCSteeringBodyVel(body);
    IntegrateAcc(acc, previousVel, control.speedLimitXZ, control.speedLimitY, wantedVel, dt);
    wantedVel += externalVelocityAccum;
    xVec3 constrained;
    if (control.CalculateVelConstraints(previousVel, wantedVel, dt, &constrained))
        wantedVel = constrained;
    CalcWantedHeading(body, control, controlAcc, wantedVel, heading);
}

void zNPCSteering::ApplyHeading(zNPCEntity& body, xSpringyAngle& spring, const xVec3& heading, bool useSpring,
                                float& turnRate, float dt) const
{
    turnRate = 0.0f;
    xVec3 h{heading.x, 0.0f, heading.z};
    if (h.length2() < kMinHeading2)
        return;
    h.normalize();
    if (h.dot(zNPCSteeringBodyMat(body).at) > kSameHeading)
        return;
    spring.mGoal = std::atan2(h.x, h.z);
    if (useSpring && turnSpringK < kSnapTurnSpringK)
    {
        spring.mResponse = turnSpringK;
        spring.Update(dt);
        turnRate = spring.mVelocity;
        body.SetFrameFromYaw(spring.mCurrent);
        return;
    }
    turnRate = dt < kNPCSteeringTiny ? FLT_MAX : WrapPi(spring.mGoal - spring.mCurrent) / dt;
    spring.Reset();
    body.SetFrameFromHeading(h);
}

void zNPCSteering::MoveBody(zNPCEntity& body, const xVec3& wantedVel, xVec3& supportVel, float dt) const
{
    xVec3& vel = zNPCSteeringBodyVel(body);
    vel = wantedVel + externalMomentumlessVelAccum;
    body.UpdateWithVelocity(dt);
    supportVel = vel - wantedVel;
    vel -= externalMomentumlessVelAccum;
}

void zNPCSteering::ExitControl(zNPCSteeringControl*& current)
{
    if (!current)
        return;
    current->Exit();
    current->steering = nullptr;
    current->npcBase = nullptr;
    current->npcEntity = nullptr;
    current->wallNetPosition = nullptr;
    current = nullptr;
}

void zNPCSteering::EnterControl(zNPCSteeringControl*& current, zNPCSteeringControl* control, zNPCEntity* body,
                                zWallNetPositionXZ* position)
{
    zNPCSteeringControl* previous = current;
    ExitControl(current);
    if (!control)
        return;
    current = control;
    control->steering = this;
    control->npcBase = owner;
    control->npcEntity = body;
    control->wallNetPosition = position;
    control->Enter(previous);
}

void zNPCSteering::ResetSpringToBody(xSpringyAngle& spring, const zNPCEntity& body)
{
    spring.mGoal = body.GetYaw();
    spring.Reset();
}

// --- Single steering -------------------------------------------------------------

zNPCSingleSteering::zNPCSingleSteering() = default;

void zNPCSingleSteering::AllAttached()
{
    zNPCEntity* body = owner ? owner->npcEntity : nullptr;
    zWallNet* net = nullptr;
    if (!zNPCSteeringCanMove(body) || !FindAssetWallNet(net))
        return;
    wallNet = net;
    if (net)
        wallNetPosition.SetupPosition(zNPCSteeringBodyMat(*body).pos, net);
    else
        wallNetPosition.SetOutOfWallNet();
    ResetSpringToBody(turnSpring, *body);
    if (body->characterController.controllerType == xHavokCharacterController::PROXY)
    {
        steeringCollisionListener = new zNPCSteeringCollisionHandler(this);
        body->RegisterCollisionListener(steeringCollisionListener);
    }
    else
    {
        steeringCollisionRigidBodyListener = new zNPCSteeringRigidBodyCollisionHandler(this);
        body->RegisterCollisionListener(steeringCollisionRigidBodyListener);
        // The floor is recorded from every step's contacts.
        if (hkpRigidBody* rigidBody = steeringCollisionRigidBodyListener->body)
            rigidBody->m_processContactCallbackDelay = 0;
    }
}

void zNPCSingleSteering::Detached(zNPCStatus* /*status*/)
{
    zNPCEntity* body = owner ? owner->npcEntity : nullptr;
    if (steeringCollisionListener)
    {
        if (body)
            body->UnregisterCollisionListener(steeringCollisionListener);
        steeringCollisionListener->removeReference();
        steeringCollisionListener = nullptr;
    }
    if (steeringCollisionRigidBodyListener)
    {
        if (body)
            body->UnregisterCollisionListener(steeringCollisionRigidBodyListener);
        steeringCollisionRigidBodyListener->removeReference();
        steeringCollisionRigidBodyListener = nullptr;
    }
}

void zNPCSingleSteering::SetControl(zNPCSteeringControl* control)
{
    if (control == curControl)
        return;
    EnterControl(curControl, control, owner ? owner->npcEntity : nullptr, &wallNetPosition);
}

void zNPCSingleSteering::RemoveControl(zNPCSteeringControl* control)
{
    if (control && control == curControl)
        ExitControl(curControl);
}

float zNPCSingleSteering::HoverDistance(const zNPCEntity& body, float dt)
{
    const xVec3& position = zNPCSteeringBodyMat(body).pos;
    timeSinceLastHoverRayCast += dt;
    if (timeSinceLastHoverRayCast >= kHoverProbeInterval)
    {
        timeSinceLastHoverRayCast = 0.0f;
        // The distance to the ground along a ray of kHoverRayLength up (-1) or
        // down (+1): negative when the ground is above.
        const auto probe = [&](float sign, float& distance) {
            zNPCRayHitCollector collector(&body);
            const hkVector4 from(position.x, position.y, position.z);
            const hkVector4 to(position.x, position.y - sign * kHoverRayLength, position.z);
            xHavok_TestRayInSimWorld(from, to, collector, eNPCLayer, nullptr);
            if (!collector.hitIt)
                return false;
            distance = sign * kHoverRayLength * collector.nearDist;
            return true;
        };
        const float h = position.y - estimatedGroundHeight;
        float distance = kHoverRayLength;
        if (h > 0.0f)
        {
            if (!probe(1.0f, distance) && !(h < kHoverRayLength && probe(-1.0f, distance)))
                distance = kHoverRayLength;
        }
        else if (!probe(-1.0f, distance) && !(h > -kHoverRayLength && probe(1.0f, distance)))
            distance = kHoverRayLength;
        estimatedGroundHeight = position.y - distance;
    }
    return position.y - estimatedGroundHeight;
}

void zNPCSingleSteering::ApplySteering(float dt)
{
    zNPCEntity* body = owner ? owner->npcEntity : nullptr;
    if (!curControl || !zNPCSteeringCanMove(body))
        return;
    steeringNeedsUpdate = 1;
    const xMat4x3& model = zNPCSteeringBodyMat(*body);
    wallNetPosition.UpdatePosition(model.pos);

    xVec3 acc{};
    curControl->CalculateAcc(&acc, dt);
    const xVec3 controlAcc = acc;

    if (curControl->gravityEnabled && body->collisionType != eNPCEntityCollType_None &&
        (curControl->forceApplyGravity || !owner->flying))
        acc.y -= gravity;

    const zNPCTemplate* npcTemplate = owner->npcTemplate;
    if (owner->alive && npcTemplate && npcTemplate->templateAsset &&
        (npcTemplate->templateAsset->flags.get() & kTemplateHover))
    {
        const float height = npcTemplate->hoverHeight;
        const float distance = HoverDistance(*body, dt);
        // A spring towards the hover height, damped by the vertical speed.
        if (distance < height || owner->flying)
            acc.y += (height - distance) * (20.0f - 3.0f * zNPCSteeringBodyVel(*body).y);
    }

    StepBody(*body, *curControl, acc, controlAcc, wantedVel, wantedHeading, dt);
    externalAccAccum = xVec3::m_Null;
    externalVelocityAccum = xVec3::m_Null;
}

void zNPCSingleSteering::PostUpdate(float dt)
{
    zNPCEntity* body = owner ? owner->npcEntity : nullptr;
    if (!zNPCSteeringCanMove(body))
        return;
    if (!curControl || !steeringNeedsUpdate)
    {
        const bool falls = !curControl || curControl->gravityEnabled || curControl->forceApplyGravity;
        if (falls && !owner->flying)
            zNPCSteeringBodyVel(*body).y -= gravity * dt;
        return;
    }
    steeringNeedsUpdate = 0;
    ApplyHeading(*body, turnSpring, wantedHeading, curControl->turnSpringEnabled, curTurnRate, dt);
    MoveBody(*body, wantedVel, supportVel, dt);
    externalMomentumlessVelAccum = xVec3::m_Null;
}

void zNPCSingleSteering::SnapTurnSpring()
{
    if (zNPCEntity* body = owner ? owner->npcEntity : nullptr; zNPCSteeringCanMove(body))
    {
        const xMat4x3& model = zNPCSteeringBodyMat(*body);
        turnSpring.mGoal = std::atan2(model.at.x, model.at.z);
    }
    turnSpring.Reset();
    curTurnRate = 0.0f;
}

void zNPCSingleSteering::SwitchWallNet(zWallNet* net)
{
    zNPCSteering::SwitchWallNet(net);
    wallNetPosition.SwitchWallNet(net);
}

// --- Swarm steering --------------------------------------------------------------

zNPCSwarmSteering::zNPCSwarmSteering() = default;

int zNPCSwarmSteering::MemberCount() const
{
    return owner ? std::clamp(owner->GetNumberOfChildren(), 0, kMaxMembers) : 0;
}

zNPCEntity* zNPCSwarmSteering::Member(int i) const
{
    return owner ? owner->GetChild(i) : nullptr;
}

zNPCSteeringControl* zNPCSwarmSteering::SteeredMember(int i, zNPCEntity*& body) const
{
    body = Member(i);
    return curControls[i] && zNPCSteeringCanMove(body) && body->enabled ? curControls[i] : nullptr;
}

zNPCEntity** zNPCSwarmSteering::GetEntities()
{
    return owner ? owner->GetChildren() : nullptr;
}

const zNPCEntity* const* zNPCSwarmSteering::GetEntities() const
{
    return owner ? static_cast<const zNPCBase*>(owner)->GetChildren() : nullptr;
}

void zNPCSwarmSteering::AllAttached()
{
    zWallNet* net = nullptr;
    if (!FindAssetWallNet(net))
        return;
    wallNet = net;
    for (int i = 0; i < MemberCount(); ++i)
    {
        zNPCEntity* body = Member(i);
        if (!zNPCSteeringCanMove(body))
            continue;
        if (net)
            wallNetPositions[i].SetupPosition(zNPCSteeringBodyMat(*body).pos, net);
        else
            wallNetPositions[i].SetOutOfWallNet();
        ResetSpringToBody(turnSprings[i], *body);
    }
}

void zNPCSwarmSteering::Detached(zNPCStatus* /*status*/)
{
    if (!steeringCollisionListener)
        return;
    for (int i = 0; i < MemberCount(); ++i)
    {
        if (zNPCEntity* body = Member(i))
            body->UnregisterCollisionListener(steeringCollisionListener);
    }
}

void zNPCSwarmSteering::SetControls(zNPCSteeringControl** controls, int count)
{
    for (int i = 0; i < std::min(count, kMaxMembers); ++i)
    {
        if (!controls[i] && !curControls[i])
            continue;
        EnterControl(curControls[i], controls[i], Member(i), &wallNetPositions[i]);
    }
}

void zNPCSwarmSteering::RemoveControls(zNPCSteeringControl** controls, int count)
{
    for (int i = 0; i < std::min(count, kMaxMembers); ++i)
    {
        if (curControls[i] && curControls[i] == controls[i])
            ExitControl(curControls[i]);
    }
}

void zNPCSwarmSteering::ApplySteering(float dt)
{
    steeringNeedsUpdate = 0;
    for (int i = 0; i < MemberCount(); ++i)
    {
        zNPCEntity* body = nullptr;
        zNPCSteeringControl* control = SteeredMember(i, body);
        if (!control)
            continue;
        steeringNeedsUpdate = 1;
        wallNetPositions[i].UpdatePosition(zNPCSteeringBodyMat(*body).pos);
        xVec3 acc{};
        control->CalculateAcc(&acc, dt);
        const xVec3 controlAcc = acc;
        if (control->gravityEnabled && !owner->flying)
            acc.y -= gravity;
        StepBody(*body, *control, acc, controlAcc, wantedVels[i], wantedHeadings[i], dt);
    }
    // Every member received the pushes.
    externalAccAccum = xVec3::m_Null;
    externalVelocityAccum = xVec3::m_Null;
}

void zNPCSwarmSteering::PostUpdate(float dt)
{
    if (!steeringNeedsUpdate)
        return;
    steeringNeedsUpdate = 0;
    for (int i = 0; i < MemberCount(); ++i)
    {
        zNPCEntity* body = nullptr;
        zNPCSteeringControl* control = SteeredMember(i, body);
        if (!control)
            continue;
        ApplyHeading(*body, turnSprings[i], wantedHeadings[i], control->turnSpringEnabled, curTurnRates[i], dt);
        MoveBody(*body, wantedVels[i], supportVels[i], dt);
    }
    externalMomentumlessVelAccum = xVec3::m_Null;
}

void zNPCSwarmSteering::SnapTurnSpring()
{
    for (int i = 0; i < MemberCount(); ++i)
    {
        if (zNPCEntity* body = Member(i); zNPCSteeringCanMove(body))
        {
            const xMat4x3& model = zNPCSteeringBodyMat(*body);
            turnSprings[i].mGoal = std::atan2(model.at.x, model.at.z);
        }
        turnSprings[i].Reset();
        curTurnRates[i] = 0.0f;
    }
}

void zNPCSwarmSteering::SwitchWallNet(zWallNet* net)
{
    zNPCSteering::SwitchWallNet(net);
    for (zWallNetPositionXZ& position : wallNetPositions)
        position.SwitchWallNet(net);
}
