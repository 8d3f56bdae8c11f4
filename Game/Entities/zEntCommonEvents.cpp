// The events that several game entity kinds answer alike.
#include "Game/Entities/zEntCommonEvents.h"

#include "Core/x/xEnt.h"
#include "Core/x/xEvent.h"
#include "Core/x/xGameServices.h"
#include "Core/x/xGlobals.h"
#include "Core/x/xOGModel.h"
#include "Core/x/xUpdateCull.h"
#include "Engine/Entities/ModelEntities.h"
#include "Engine/Graphics/Model.h"
#include "Engine/Graphics/Renderable.h"
#include "Engine/Physics/HavokWorld.h"
#include "Engine/World/EntityManager.h"
#include "Game/Entities/zDestructible.h"
#include "Game/Frame/zGlobals.h"
#include "Game/Frame/zScene.h"
#include "Schema/Sext/Events.h"

#include <cstddef>

namespace {

// The two events whose parameters say whether a destructible sent them.
constexpr uint32_t kDestructibleHideEvent = 0xAE72E9E5;
constexpr uint32_t kDestructibleHitEvent = 0x00130037;

// The bodies made again after the model changed, keeping the first body's
// motion, collision filter and (unless fixed) velocities.
void RebuildPhysics(xEnt* ent, bool storeLayer)
{
    // Everything is read from the first body before xEntRemoveFromHavokSimWorld, and the body
    // pointer is not used after it. An entity that had no body gets the fallbacks instead: fixed
    // motion, eNoCollisionLayer and zero velocities.
    hkpRigidBody* body = xEntFirstBody(ent);
    const hkpMotion::MotionType motion = body ? body->getMotionType() : hkpMotion::MOTION_FIXED;
    const uint32_t filter = body ? body->getCollisionFilterInfo() : uint32_t(eNoCollisionLayer);
    const hkVector4 linear = body ? body->getLinearVelocity() : hkVector4(0, 0, 0);
    const hkVector4 angular = body ? body->getAngularVelocity() : hkVector4(0, 0, 0);
    xEntRemoveFromHavokSimWorld(ent);
    xEntAddToHavokSimWorld(ent);
    // The changed model may yield no body at all, and then there is nothing to carry the old state
    // over to.
    if (!xEntFirstBody(ent))
        return;
    ent->physicsObject.SetMotionType(motion, 1);
    ent->physicsObject.SetCollisionFilter(filter);
    if (storeLayer)
        ent->storedCollisionLayer = filter;
    // The velocities go on last, after the motion type, and a fixed body is left out because it
    // cannot move.
    if (motion != hkpMotion::MOTION_FIXED)
    {
        ent->physicsObject.SetLinearVelocity(linear, 1);
        ent->physicsObject.SetAngularVelocity(angular, 1);
    }
}

} // namespace

// Whether the destructible sent the event itself: its flag byte at the start
// of the parameters ("Collision Off", the hide event, "Disable", "Destroy"),
// or the hit's own flag.
bool zEntSentByDestructible(uint32_t event, const Sext::EventAny* params)
{
    // The flag starts at 0, so an event whose parameters cannot be read counts as sent by somebody
    // else and is still offered to the destructible.
    uint8_t flag = 0;
    if (event == eEventCollisionOff || event == kDestructibleHideEvent || event == eEventDisable ||
        event == Util::EventId("Destroy"))
        return zEntEventParam(params, offsetof(Sext::EventActionDestructableFlag, sentByDestructable), flag) && flag;
    if (event == kDestructibleHitEvent)
        return zEntEventParam(params, offsetof(Sext::EventActionHit, SentByDestructable), flag) && flag;
    return false;
}

void zEntSetUpdateDistance(xBase* ent, float distance)
{
    if (!globals.updateMgr)
        return;
    // The limit is squared once here so that the per-frame test needs no square root: a distance
    // of 50 is handed on as 2500.
    if (distance <= 0.0f)
        xUpdateCull_SetCB(globals.updateMgr, ent, xUpdateCull_AlwaysTrueCB, nullptr);
    else
        xUpdateCull_SetCB(globals.updateMgr, ent, xUpdateCull_DistanceSquaredCB, zSceneCullData(distance * distance));
}

void zEntSetCameraRelative(World::xOGModel* model, int flags)
{
    // A missing model or render model leaves `render` null, and the loop condition then ends the
    // walk before it starts.
    Graphics::Model* render = model ? model->GetRenderModel() : nullptr;
    for (int i = 0; render && i < render->renderableCount; ++i)
    {
        if (Graphics::Renderable3D* r = render->GetRenderable(i))
            r->SetCameraRelative(flags);
    }
}

void zEntCameraRelativeRenderEvent(xEnt* ent, const Sext::EventAny* params)
{
    uint8_t height = 0, ground = 0;
    zEntEventParam(params, 0, height);
    zEntEventParam(params, 1, ground);
    // Both bytes set give CAMREL_FOLLOW, the first alone CAMREL_FOLLOW_HEIGHT, the second alone
    // CAMREL_FOLLOW_GROUND. With neither set the mode goes back to 0.
    const int flags = height && ground ? Graphics::Renderable3D::CAMREL_FOLLOW
                      : height         ? Graphics::Renderable3D::CAMREL_FOLLOW_HEIGHT
                      : ground         ? Graphics::Renderable3D::CAMREL_FOLLOW_GROUND
                                       : 0;
    zEntSetCameraRelative(ent->Model(), flags);
    if (Graphics::Model* render = ent->Model() ? ent->Model()->GetRenderModel() : nullptr)
        render->DisableLOD();
}

void zEntSetLightKitEvent(xEnt* ent, const Sext::EventAny* params)
{
    uint64_t id = 0;
    if (zEntEventParam(params, 0, id))
        zEntApplyLightKit(ent, id);
}

void zEntApplyLightKit(xEnt* ent, uint64_t id)
{
    const World::EntityManager* manager = World::GetEntityManager();
    const World::EntityHandleBase* handle = manager ? manager->FindHandle(id) : nullptr;
    // The cast gives null both for a handle without a live entity and for an entity of another
    // class, so a wrong id leaves the model's present light kit in place.
    const auto* kit = handle ? dynamic_cast<const World::LightKitEntity*>(handle->entity) : nullptr;
    if (kit && ent->Model())
        xModelSetLightKit(ent->Model(), kit);
}

bool zEntModelMaskEvent(World::xOGModel* model, uint32_t event)
{
    const bool mask18 = event == eEventCustomizerMask18On || event == eEventCustomizerMask18Off;
    const bool mask19 = event == eEventCustomizerMask19On || event == eEventCustomizerMask19Off;
    if (!mask18 && !mask19)
        return false;
    if (model)
    {
        // The two masks overlap: 0x18 is bits 3 and 4, 0x19 is those and bit 0. Switching 0x19 off
        // therefore clears 0x18 as well, while switching 0x18 off after 0x19 was on leaves 0x01.
        const uint32_t bits = mask18 ? 0x18 : 0x19;
        const bool on = event == eEventCustomizerMask18On || event == eEventCustomizerMask19On;
        model->renderCustomizerMask = on ? model->renderCustomizerMask | bits : model->renderCustomizerMask & ~bits;
    }
    // The event counts as handled even without a model, so the caller does not go on to look for
    // another meaning.
    return true;
}

bool zEntWakeSleepEvent(xEnt* ent, uint32_t event)
{
    if (event != eEventPhysicsWake && event != eEventPhysicsSleep)
        return false;
    hkpRigidBody* body = xEntFirstBody(ent);
    // The activity test keeps a body that is already in the wanted state from being switched
    // again. The result stays true without a body, since the event was still one of these two.
    if (body && event == eEventPhysicsWake && !body->isActive())
        ent->physicsObject.Activate();
    else if (body && event == eEventPhysicsSleep && body->isActive())
        ent->physicsObject.Deactivate();
    return true;
}

void zEntOfferToDestructible(xEnt* ent, zDestructible*& destructible, xBase* from, uint32_t event,
                             Sext::EventAny* params, bool storeLayer)
{
    // An event that the destructible raised itself must not go back to it, or it would answer its
    // own message.
    if (!destructible || zEntSentByDestructible(event, params))
        return;
    zDestructible_EventCB(ent, from, destructible, event, params);
    if (!destructible->swapModel)
        return;
    if (destructible->modelInstanceSwap)
        ent->ogModel.SwapRenderModel(*destructible->modelInstanceSwap);
    // The bodies are made again even when no replacement instance is given, so the swap request
    // alone is enough to rebuild them.
    RebuildPhysics(ent, storeLayer);
    // Clearing the request keeps the next event from swapping again. didSwapModel stays set as the
    // lasting record, which zEntSimpleObj_Reset reads to put the asset's own model back.
    destructible->swapModel = false;
    destructible->didSwapModel = true;
}

World::xOGEntity* zEntDrivenByPassenger(xBase* from, const Sext::EventAny* params, unsigned& flags)
{
    flags = 0;
    if (!params)
        return dynamic_cast<World::xOGEntity*>(from);
    uint8_t p0 = 0, p1 = 0, p2 = 0;
    uint64_t id = 0;
    zEntEventParam(params, offsetof(Sext::EventActionDrivenBy, param0), p0);
    zEntEventParam(params, offsetof(Sext::EventActionDrivenBy, param1), p1);
    zEntEventParam(params, offsetof(Sext::EventActionDrivenBy, param2), p2);
    zEntEventParam(params, offsetof(Sext::EventActionDrivenBy, specificPassenger), id);
    // Each option byte counts only as zero or not: bytes 1, 0 and 7 give 0x1 | 0x4 = 0x5.
    flags = (p0 ? 0x1u : 0u) | (p1 ? 0x2u : 0u) | (p2 ? 0x4u : 0u);
    // A nonzero id decides alone: when it leads to no object that can ride, the result is null and
    // the sender does not step in.
    return dynamic_cast<World::xOGEntity*>(id ? zSceneFindObject(id) : from);
}

bool zEntDriveEvent(World::xOGEntity* ent, xBase* from, uint32_t event, const Sext::EventAny* params)
{
    switch (event)
    {
    case eEventDrivenbyOn: ent->DriveOn(); return true;
    case eEventDrivenbyOff: ent->DriveOff(); return true;
    case eEventDrivenbyDestroy: ent->DriveDetach(); return true;
    case eEventDrivenBy:
    {
        unsigned flags = 0;
        // Without a passenger nothing is attached, but the event is still reported as handled.
        if (World::xOGEntity* passenger = zEntDrivenByPassenger(from, params, flags))
            ent->DriveAttach(passenger, flags, -1);
        return true;
    }
    default: return false;
    }
}
