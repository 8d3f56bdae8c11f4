// Character controllers and the proxy's per-step glue.
#include "Core/x/xHavokCharacterController.h"

#include "Core/x/xGlobals.h"

namespace {

// How far an NPC's model stands below its proxy's position (metres).
constexpr float kNPCProxyDrop = 0.05f;

// Shared last step of both ground checks, so a proxy and a rigid body are judged by the same rule.
bool OnGround(const hkpSurfaceInfo& info, xVec3* normal)
{
    // The normal is written whatever the support state, so a caller that gets false must not take
    // a filled normal as a sign of ground.
    if (normal)
        normal->assign(info.m_surfaceNormal.x(), info.m_surfaceNormal.y(), info.m_surfaceNormal.z());
    return info.m_supportedState == hkpSurfaceInfo::SUPPORTED || info.m_supportedState == hkpSurfaceInfo::SLIDING;
}

} // namespace

void xHavokCharacterController::SetCharacterProxy(hkpCharacterProxy* proxy)
{
    // The new reference is taken before Cleanup drops the old one. If the caller passes the proxy
    // already held here and this controller owns its last reference, the other order would destroy
    // it before it is stored again.
    if (proxy)
        proxy->addReference();
    Cleanup();
    // Null is a valid argument: Cleanup has already left the controller empty.
    if (!proxy)
        return;
    characterProxy = proxy;
    // Set after Cleanup, which resets the type to NONE. The type tells which pointer of the union
    // is in use, so the two must change together.
    controllerType = PROXY;
}

void xHavokCharacterController::SetCharacterRigidBody(hkpCharacterRigidBody* body)
{
    // Same order as in SetCharacterProxy: reference first, then Cleanup, so that setting the body
    // already held keeps it alive.
    if (body)
        body->addReference();
    Cleanup();
    if (!body)
        return;
    characterRigidBody = body;
    controllerType = RIGID_BODY;
}

hkpCharacterProxy* xHavokCharacterController::GetCharacterProxy() const
{
    // Both kinds share one union, so the pointer may be read only under the matching type; a rigid
    // body's address must never leave here as a proxy.
    return controllerType == PROXY ? characterProxy : nullptr;
}

hkpCharacterRigidBody* xHavokCharacterController::GetCharacterRigidBody() const
{
    return controllerType == RIGID_BODY ? characterRigidBody : nullptr;
}

hkpWorldObject* xHavokCharacterController::GetWorldObject() const
{
    // A proxy is represented in the world by its phantom, a rigid body character by its body. No
    // reference is added here for the caller.
    switch (controllerType)
    {
    case PROXY:
        return characterProxy->getShapePhantom();
    case RIGID_BODY:
        return characterRigidBody->getRigidBody();
    default:
        return nullptr;
    }
}

const hkpCollidable* xHavokCharacterController::GetCollidable() const
{
    const hkpWorldObject* object = GetWorldObject();
    return object ? object->getCollidable() : nullptr;
}

void xHavokCharacterController::GetPosition(hkVector4& out) const
{
    // There is no final else: an empty controller leaves `out` untouched, so callers give it a
    // value first.
    if (controllerType == PROXY)
        out = characterProxy->getPosition();
    else if (controllerType == RIGID_BODY)
        out = characterRigidBody->getPosition();
}

void xHavokCharacterController::SetPosition(const hkVector4& position)
{
    // Only the position is set. A proxy's contact manifold is not refreshed here, as it is in
    // xHavok_UpdateCharacterProxyMotionCheat.
    if (controllerType == PROXY)
        characterProxy->setPosition(position);
    else if (controllerType == RIGID_BODY)
        characterRigidBody->getRigidBody()->setPosition(position);
}

void xHavokCharacterController::GetLinearVelocity(hkVector4& out) const
{
    if (controllerType == PROXY)
        out = characterProxy->getLinearVelocity();
    else if (controllerType == RIGID_BODY)
        out = characterRigidBody->getLinearVelocity();
}

void xHavokCharacterController::SetLinearVelocity(const hkVector4& velocity)
{
    // A proxy just stores the velocity for its next integration, while the rigid body call also
    // needs a time step, so xglobals must be valid for that kind.
    if (controllerType == PROXY)
        characterProxy->setLinearVelocity(velocity);
    else if (controllerType == RIGID_BODY)
        characterRigidBody->setLinearVelocity(velocity, xglobals->update_dt);
}

float xHavokCharacterController::GetMaxSlopeCosine() const
{
    if (controllerType == PROXY)
        return characterProxy->m_maxSlopeCosine;
    if (controllerType == RIGID_BODY)
        return characterRigidBody->m_maxSlopeCosine;
    return 0.0f;
}

// The limit is a cosine, so a smaller value allows steeper ground: 0.707 is about 45 degrees and
// 0.5 is 60.
void xHavokCharacterController::SetMaxSlopeCosine(float cosine)
{
    if (controllerType == PROXY)
        characterProxy->m_maxSlopeCosine = cosine;
    else if (controllerType == RIGID_BODY)
        characterRigidBody->m_maxSlopeCosine = cosine;
}

void xHavokCharacterController::SetCollisionFilter(unsigned int filterInfo)
{
    if (controllerType == PROXY)
    {
        hkpShapePhantom* phantom = characterProxy->getShapePhantom();
        phantom->setCollisionFilterInfo(filterInfo);
        // Changing the filter word does not by itself re-evaluate the overlaps the phantom already
        // has, so the world is told. A phantom that is in no world has nothing to update.
        if (hkpWorld* world = phantom->getWorld())
            world->updateCollisionFilterOnPhantom(phantom);
    }
    else if (controllerType == RIGID_BODY)
        xHavok_SetCollisionFilterInfo(characterRigidBody->getRigidBody(), filterInfo);
}

void xHavokCharacterController::Cleanup()
{
    if (controllerType == PROXY)
        characterProxy->removeReference();
    else if (controllerType == RIGID_BODY)
        characterRigidBody->removeReference();
    // The union's pointer keeps its old value, and NONE is what stops its use. It also makes a
    // second Cleanup, such as the destructor's, do nothing.
    controllerType = NONE;
}

void xHavok_UpdateCharacterProxyMotion(hkpCharacterProxy* proxy, const hkVector4& velocity, float seconds,
                                       hkpAllCdPointCollector* startCollector, hkpAllCdPointCollector* castCollector)
{
    // Written as a negated comparison so that a NaN step is refused too.
    if (!proxy || !(seconds > 0))
        return;
    // The integration below moves the proxy at its stored velocity, so this must come first.
    proxy->setLinearVelocity(velocity);
    const hkStepInfo step(0.0f, seconds);
    // With only one collector given, it is ignored and both fresh ones below are used.
    if (startCollector && castCollector)
    {
        proxy->integrateWithCollectors(step, xHavok_GetGravity(), *startCollector, *castCollector);
        return;
    }
    TriggerIdentifyingPointCollector start, cast;
    proxy->integrateWithCollectors(step, xHavok_GetGravity(), start, cast);
}

void xHavok_UpdateCharacterProxyMotionCheat(hkpCharacterProxy* proxy, const hkVector4& position)
{
    if (!proxy)
        return;
    // Moving the proxy leaves its manifold with contacts from the old place; the refresh below
    // gathers those at the new one.
    proxy->setPosition(position);
    TriggerIdentifyingPointCollector collector;
    proxy->refreshManifold(collector);
}

void xHavok_UpdateCharacterRigidBodyMotionCheat(hkpCharacterRigidBody* body, const hkVector4& position)
{
    if (body)
        body->getRigidBody()->setPosition(position);
}

void xHavok_ForceReorientPhantom(const hkRotation& rotation, hkpShapePhantom* phantom)
{
    // setTransform replaces the whole transform, so the present origin is passed back in with the
    // new rotation.
    if (phantom)
        phantom->setTransform(hkTransform(rotation, phantom->getTransform().getOrigin()));
}

bool xHavok_CheckGroundSupportFromCharacterProxy(hkpCharacterProxy* proxy, hkpAllCdPointCollector* collector,
                                                 xVec3* normal)
{
    if (!proxy)
        return false;
    hkpSurfaceInfo info;
    TriggerIdentifyingPointCollector fresh;
    // The direction is the world's down, whatever way the character leans; the NPC function below
    // uses the model's own down instead.
    proxy->checkSupportWithCollector(hkVector4(0, -1, 0), info, collector ? *collector : fresh);
    return OnGround(info, normal);
}

bool xHavok_CheckGroundSupportFromCharacterRigidBody(hkpCharacterRigidBody* body, hkpAllCdPointCollector* collector,
                                                     xVec3* normal)
{
    if (!body)
        return false;
    hkpSurfaceInfo info;
    TriggerIdentifyingPointCollector fresh;
    // A rigid body is checked over a time step instead of along a given direction, so this needs
    // xglobals.
    body->checkSupportWithCollector(hkStepInfo(0.0f, xglobals->update_dt), info, collector ? *collector : fresh);
    return OnGround(info, normal);
}

// Only the position is written and the frame's axes stay as they are. Neither pointer is tested,
// so both must be valid.
void xHavok_SetFrameFromCharacterProxy(xMat4x3* frame, hkpCharacterProxy* proxy)
{
    const hkVector4& p = proxy->getPosition();
    frame->pos.assign(p.x(), p.y(), p.z());
}

// The overload for a rigid body, in spite of its name; it hands over the velocity as well.
void xHavok_SetFrameFromCharacterProxy(xMat4x3* frame, xVec3* velocity, hkpCharacterRigidBody* body)
{
    const hkVector4& p = body->getPosition();
    const hkVector4& v = body->getLinearVelocity();
    frame->pos.assign(p.x(), p.y(), p.z());
    velocity->assign(v.x(), v.y(), v.z());
}

bool xHavok_SetNPCFromCharacterProxyMotion(xMat4x3* model, xVec3* frameVelocity,
                                           xHavokCharacterController* controller)
{
    // Without a character there is nothing to copy: the body keeps its place
    // rather than taking values never read.
    if (controller->controllerType == xHavokCharacterController::NONE)
        return true;
    // The getters leave their answer unwritten for a controller of no kind.
    hkVector4 position(0.0f, 0.0f, 0.0f), velocity(0.0f, 0.0f, 0.0f);
    controller->GetPosition(position);
    controller->GetLinearVelocity(velocity);
    // The opposite of the model's up axis: up (0, 1, 0) gives (0, -1, 0). Only the proxy's check
    // takes a direction.
    const hkVector4 down(-model->up.x, -model->up.y, -model->up.z);
    model->pos.assign(position.x(), position.y(), position.z());
    frameVelocity->assign(velocity.x(), velocity.y(), velocity.z());
    hkpSurfaceInfo info;
    // NONE has been ruled out above, so a null proxy here means that the controller holds a rigid
    // body.
    if (hkpCharacterProxy* proxy = controller->GetCharacterProxy())
    {
        // A proxy at height 2.00 puts the model at 1.95; a rigid body's height is used as it is.
        model->pos.y -= kNPCProxyDrop;
        proxy->checkSupport(down, info);
    }
    else
        controller->GetCharacterRigidBody()->checkSupport(hkStepInfo(0.0f, kNPCProxyDrop), info);
    // SLIDING counts as ground here, as in OnGround.
    return info.m_supportedState != hkpSurfaceInfo::UNSUPPORTED;
}
