// Simple objects.
#include "Game/Entities/zEntSimpleObj.h"

#include "Core/x/EntCollisionListener.h"
#include "Core/x/xAnimPlay.h"
#include "Core/x/xEvent.h"
#include "Core/x/xGameServices.h"
#include "Core/x/xGlobals.h"
#include "Core/x/xOGModel.h"
#include "Core/x/xUIDMgr.h"
#include "Core/x/xUpdateCull.h"
#include "Engine/Entities/ModelEntities.h"
#include "Engine/Entities/TextureEntities.h"
#include "Engine/Graphics/Geometry.h"
#include "Engine/Graphics/Model.h"
#include "Engine/Graphics/Renderable.h"
#include "Engine/Physics/HavokWorld.h"
#include "Engine/System/StateDump.h"
#include "Engine/Util/RTTID.h"
#include "Engine/World/EntityManager.h"
#include "Game/Entities/zDestructible.h"
#include "Game/Entities/zEntCommonEvents.h"
#include "Game/Frame/zGlobals.h"
#include "Game/Frame/zScene.h"
#include "Game/Frame/zSceneKinds.h"
#include "Game/Frame/zSceneSteps.h"
#include "Schema/Sext/Entities.h"
#include "Schema/Sext/Events.h"

#include <cstddef>

namespace {

// Constructed during static initialisation, this ties the type name to xSimpleObjAsset::Create
// below, which builds the entity from its asset.
Util::RTTID_CreateRegistration s_simpleObjectCreate(
    "SimpleObjectOG", &xBaseCreateEntry<Sext::xSimpleObjAsset, &Sext::xSimpleObjAsset::Create>);

// Property of a body: its magnetic charge.
constexpr uint64_t kHavokPropertyMagnetic = 222;
// Events without a name of their own in the program, by id.
constexpr uint32_t kEventDebugReset = 0x389E01C0;
constexpr uint32_t kEventHideNoCollision = 0xD6094F29;
constexpr uint32_t kEventShowWithCollision = 0x34716A29;
constexpr uint32_t kEventDriveAttach = 0x3FE52B13;
constexpr uint32_t kEventSetAlpha = 0xC50554CC;
constexpr uint32_t kEventContactsOn = 0x5C85513A, kEventContactsOff = 0xD50EA57A;
constexpr uint32_t kEventClassFlagOn = 0x56BD306D, kEventClassFlagOff = 0x62CFC3F5;
// The same id as the hit event that zEntSentByDestructible tests in zEntCommonEvents.cpp, so the
// two constants have to stay equal.
constexpr uint32_t kEventGenericHit = 0x00130037;
constexpr uint32_t kEventDestructibleFX = 0xD576CA21;
// SimpleObjHandleEvent tries these before its switch and passes them to zEntAnimEvent. The
// reference-model events are not listed because they go to zEntAnimEventRefModel, which works on
// the model and not on the entity.
constexpr uint32_t kSimpleObjAnimEvents[] = {eEventAnimPlay,       eEventAnimPlayLoop,  eEventAnimStop,
                                             eEventAnimPause,      eEventAnimResume,    eEventAnimTogglePause,
                                             eEventAnimPlayRandom, eEventAnimPlayMaybe};

// The cast is unchecked: it relies on the entity having been initialised with an xSimpleObjAsset,
// and must not be used before `asset` is set.
const Sext::xSimpleObjAsset& AssetOf(const zEntSimpleObj* ent)
{
    return *static_cast<const Sext::xSimpleObjAsset*>(ent->asset);
}

// False for a missing body as well as for a movable one, so a caller that needs a body has to test
// for it separately.
bool BodyIsFixed(const hkpRigidBody* body)
{
    return body && body->getMotionType() == hkpMotion::MOTION_FIXED;
}

// Collision from the asset: type 0x20 for a flagged prop that has collision,
// else the asset's Collision as the type.
void CollisionReset(zEntSimpleObj* ent)
{
    const Sext::xSimpleObjAsset& asset = AssetOf(ent);
    const uint8_t collision = asset.Collision.get();
    // The flagged case overwrites all three fields, while the ordinary case only adds 0x10 to
    // penby and keeps its other bits. For an unflagged prop with Collision 2 the result is
    // collType 2 and chkby 0x1C; with Collision 0 both are 0, yet penby still gains 0x10.
    if ((asset.flags.get() & 0x20) && collision)
    {
        ent->collType = ent->chkby = ent->penby = 0x20;
        return;
    }
    ent->collType = collision;
    ent->chkby = collision ? 0x1C : 0;
    ent->penby |= 0x10;
}

// Sets the entity's own collision fields and, when bodies exist, gives them back a colliding
// layer. It makes no bodies: CollisionOnEvent does that when they are wanted.
void CollisionOn(zEntSimpleObj* ent)
{
    if (AssetOf(ent).flags.get() & 0x20)
        ent->collType = ent->chkby = 0x20;
    else
    {
        ent->collType = XENT_COLLTYPE_BSP;
        ent->chkby |= 0x18;
    }
    if (!ent->physicsObject.physicsSystem)
        return;
    // Checked by something now: the layer the scene's start would give it.
    xEntSetCollisionLayer(ent, ent->GetSceneInitCollisionFilter());
    // A fixed body has no motion to simulate, so only others are woken, undoing the Deactivate of
    // CollisionOff.
    if (!BodyIsFixed(xEntFirstBody(ent)))
        ent->physicsObject.Activate();
}

// The bodies stay in the world: they move to the layer without collision and go to sleep, so
// CollisionOn can bring them back without making them again. penby is left as it was.
void CollisionOff(zEntSimpleObj* ent)
{
    ent->collType = ent->chkby = 0;
    if (xEntFirstBody(ent))
    {
        xEntSetCollisionLayer(ent, eNoCollisionLayer);
        if (!BodyIsFixed(xEntFirstBody(ent)))
            ent->physicsObject.Deactivate();
    }
    // A ragdoll depends on the bodies that were just put to sleep, so it ends at once, with a time
    // of 0.
    if (ent->ragdollState != RAGDOLL_OFF)
        ent->SetOutOfRagdoll(0.0f);
}

// The asset's Collision decides: 2 switches collision on, anything else off.
void CollisionFromAsset(zEntSimpleObj* ent)
{
    if (AssetOf(ent).Collision.get() == 2)
        CollisionOn(ent);
    else
        CollisionOff(ent);
}

void AddMagneticCharge(zEntSimpleObj* ent)
{
    const uint8_t charge = AssetOf(ent).physicsData.magnetic_Charge.get();
    hkpRigidBody* body = xEntFirstBody(ent);
    // The property test makes the call repeatable: "Collision On" may arrive many times for the
    // same body, and the charge is added once. A charge of 0 adds no property.
    if (body && charge && !body->hasProperty(kHavokPropertyMagnetic))
        body->addProperty(kHavokPropertyMagnetic, hkpPropertyValue{charge});
}

void OrientationFromAsset(zEntSimpleObj* ent)
{
    // The orientation type sits in bits 1 to 3 of SimpleFlags. A value of 0x0E gives (0x0E >> 1) &
    // 7 = 7, the last entry of kOrientationModes, and bit 0x40 next to it does not disturb the
    // result.
    zEntSimpleObj_SetOrientation(ent, SimpObjOrientationType((AssetOf(ent).SimpleFlags.get() >> 1) & 7));
}

// The renderer's camera-relative mode of each orientation type: looking at the
// camera (with the camera's up, the world's up, or turning about the model's x
// axis only), or turned with the camera (wholly, or by its heading only). A
// prop that faces the player turns itself in its update and gets none.
constexpr int kOrientationModes[] = {
    0,                                             // Default
    Graphics::Renderable3D::CAMREL_BILLBOARD,      // FaceCamera
    Graphics::Renderable3D::CAMREL_BILLBOARD_UP,   // FaceCameraYawOnly
    Graphics::Renderable3D::CAMREL_BILLBOARD_UP2,  // FaceCameraWorldUp
    Graphics::Renderable3D::CAMREL_BILLBOARD_AXIS, // FaceCameraPitchOnly
    Graphics::Renderable3D::CAMREL_ORIENT,         // FaceCameraPlane
    Graphics::Renderable3D::CAMREL_HEADING,        // FaceCameraPlaneYawOnly
    0,                                             // FacePlayer
};

// The colour multiplier's alpha onto every renderable that has the parameter.
void AmendAlpha(World::xOGModel* model, float alpha)
{
    // The model is used without a test, so the caller has to pass one; a model without a render
    // model is accepted and does nothing.
    Graphics::Model* render = model->GetRenderModel();
    for (int i = 0; render && i < render->renderableCount; ++i)
    {
        Graphics::Renderable3D* r = render->GetRenderable(i);
        if (r && r->colorMulHandle != Graphics::Renderable::kNoHandle)
            r->AmendColorMulAlpha(alpha);
    }
}

// A prop whose bodies were just made with mass (`had`: it had bodies before)
// goes back on the per-frame render update with the default updater, so that
// its model follows them even when they are made after its set-up (by
// "Collision On", say), which posed a still prop once and stopped its updates.
void FollowNewBodies(zEntSimpleObj* s, bool had)
{
    // Nothing changes for bodies that were there before, for a call that made none, or for a prop
    // without mass, which physics does not move.
    if (had || !s->physicsObject.physicsSystem || AssetOf(s).physicsData.mass.get() == 0.0f)
        return;
    s->sflags |= SIMPLEOBJ_RENDER_UPDATE;
    if (World::xOGModel* model = s->Model())
        model->UpdaterSwitch(&World::g_modelUpdateDefault, s);
}

// Bodies for the object from its model's collision mesh.
void AddBodies(zEntSimpleObj* s)
{
    // Noted before the bodies are made, because afterwards new bodies cannot be told from old
    // ones.
    const bool had = s->physicsObject.physicsSystem != nullptr;
    xEntAddToHavokSimWorld(s);
    FollowNewBodies(s, had);
}

// "Collision On": the switch, and the bodies made when collision was off.
void CollisionOnEvent(zEntSimpleObj* s)
{
    // The free function CollisionOn changes the entity's fields and existing bodies, while the
    // member CollisionOn() only reads the stored setting. Init and reset store the asset's
    // Collision & 3 there, so 0 means that the prop started without collision and its bodies may
    // still have to be made.
    CollisionOn(s);
    if (s->CollisionOn() == 0)
    {
        s->SetCollisionOn(1);
        AddBodies(s);
    }
    // Comes last so that a body made just above gets its charge too.
    AddMagneticCharge(s);
}

// Whether a renderable of the model draws static geometry.
bool HasStaticGeometry(World::xOGModel* model)
{
    const Graphics::Model* render = model->GetRenderModel();
    for (int i = 0; render && i < render->renderableCount; ++i)
    {
        const Graphics::Renderable3D* r = render->GetRenderable(i);
        // A renderable may have no geometry, so the pointer is tested before its type is read.
        if (r && r->geom && r->geom->type == Graphics::Node::T_StaticGeometry)
            return true;
    }
    return false;
}

// The drive-attach event: the sender rides unless the parameters name a
// passenger; a named passenger must be a live object.
void DriveAttachEvent(zEntSimpleObj* s, xBase* from, const Sext::EventAny* params)
{
    uint8_t p0 = 0, p1 = 0, p2 = 0;
    uint64_t passengerID = 0;
    zEntEventParam(params, offsetof(Sext::EventActionDrivenBy, param0), p0);
    zEntEventParam(params, offsetof(Sext::EventActionDrivenBy, param1), p1);
    zEntEventParam(params, offsetof(Sext::EventActionDrivenBy, param2), p2);
    zEntEventParam(params, offsetof(Sext::EventActionDrivenBy, specificPassenger), passengerID);
    // Each byte adds a different power of two, so the sum equals the bits joined: the first and
    // third set give 1 + 4 = 5.
    const unsigned flags = (p0 ? 1u : 0u) + (p1 ? 2u : 0u) + (p2 ? 4u : 0u);
    // A passenger id that leads to no object attaches nobody; the sender is used only when the id
    // is 0.
    xBase* passenger = passengerID ? zSceneFindObject(passengerID) : from;
    if (auto* rider = dynamic_cast<World::xOGEntity*>(passenger))
        s->DriveAttach(rider, flags, -1);
}

// "Set Texture Blend": the blend's times, and the second diffuse (and
// specular) texture into every renderable whose effect has their parameters.
void SimpleObjTextureBlendEvent(zEntSimpleObj* s, const Sext::EventAny* params)
{
    World::xOGModel* model = s->Model();
    float time = 0, start = 0, end = 0;
    uint64_t diffuse = 0, specular = 0;
    // The three times are required and a missing one drops the whole event before anything has
    // changed. The two texture ids read afterwards are optional and start as 0.
    if (!model || !zEntEventParam(params, offsetof(Sext::EventActionSetTextureBlend, param0), time) ||
        !zEntEventParam(params, offsetof(Sext::EventActionSetTextureBlend, param1), start) ||
        !zEntEventParam(params, offsetof(Sext::EventActionSetTextureBlend, param2), end))
        return;
    zEntEventParam(params, offsetof(Sext::EventActionSetTextureBlend, param3), diffuse);
    zEntEventParam(params, offsetof(Sext::EventActionSetTextureBlend, param4), specular);
    // zEntSimpleObj_Setup may have posed this prop once and stopped its updates. The flag and the
    // default updater start them again, without which the blend would not advance.
    s->sflags |= SIMPLEOBJ_RENDER_UPDATE;
    model->UpdaterSwitch(&World::g_modelUpdateDefault, s);
    model->blendTime = model->blendTimeCurrent = time;
    model->blendStart = start;
    model->blendEnd = end;
    model->SetTextureParamFromUID(diffuse, specular, true);
}

// The set-alpha event: a value outside [0, 1] re-applies the model's alpha.
void SetAlphaEvent(zEntSimpleObj* s, const Sext::EventAny* params)
{
    World::xOGModel* model = s->Model();
    // The start value lies outside the range on purpose: an event without a readable alpha takes
    // the same path as an out-of-range one.
    float alpha = -1.0f;
    if (!model)
        return;
    zEntEventParam(params, 0, alpha);
    // Written as a negated range test so that a NaN, which fails every comparison, is also
    // replaced. An alpha of 0.5 is taken over, while 2.0 leaves the stored one in force and sends
    // it to the renderables again.
    if (!(alpha >= 0.0f && alpha <= 1.0f))
        alpha = model->colorMultiplier.data[3];
    model->colorMultiplier.data[3] = alpha;
    AmendAlpha(model, alpha);
}

// Applies the event itself; true when it was one of the table's.
void SimpleObjHandleEvent(zEntSimpleObj* s, xBase* from, uint32_t event, Sext::EventAny* params)
{
    World::xOGModel* model = s->Model();
    // Read after zEntSimpleObjEventCB has offered the event to the destructible, which may have
    // replaced the bodies, so this is the current one. Cases that make bodies themselves must not
    // use it afterwards.
    hkpRigidBody* body = xEntFirstBody(s);
    for (uint32_t anim : kSimpleObjAnimEvents)
    {
        if (event == anim)
            return zEntAnimEvent(s, event, params);
    }
    // Both helpers return true for their own events even when there is no model or body to change,
    // which ends the handling here.
    if (zEntModelMaskEvent(model, event) || zEntWakeSleepEvent(s, event))
        return;
    switch (event)
    {
    case eEventReset: zEntSimpleObj_Reset(s, globals.sceneCur); return;
    case eEventResetInPlace:
    {
        // The position is copied before the reset, which may move the model. Only the position is
        // kept: orientation, collision, timers and alpha go back to their reset state.
        const xVec3 pos = model ? model->Mat.pos : xVec3{0, 0, 0};
        zEntSimpleObj_Reset(s, globals.sceneCur);
        if (model)
            model->Mat.pos = pos;
        // The frame's old matrix gets the same position, so the old and the current place agree
        // after the reset.
        if (s->frame)
            s->frame->oldmat.pos = pos;
        return;
    }
    case kEventDebugReset: zEntSimpleObj_DebugReset(s, globals.sceneCur); return;
    case eEventFastVisible:
    case eEventVisible: xEntShow(s); return;
    case eEventFastInvisible:
    case eEventInvisible: xEntHide(s); return;
    case kEventHideNoCollision:
        xEntHide(s);
        CollisionOff(s);
        return;
    case eEventCollisionOn: CollisionOnEvent(s); return;
    case kEventShowWithCollision:
        CollisionOnEvent(s);
        xEntShow(s);
        return;
    case eEventCollisionOff: CollisionOff(s); return;
    case eEventCollisionReset: CollisionReset(s); return;
    // The two camera-collide events change only the filter of the physics bodies; collType, chkby
    // and penby keep their values.
    case eEventCameraCollideOn: s->physicsObject.SetCollisionFilter(eDynamicSimpleObjLayer); return;
    case eEventCameraCollideOff: s->physicsObject.SetCollisionFilter(eFixedNoCamLayer); return;
    case kEventDriveAttach: DriveAttachEvent(s, from, params); return;
    case eEventDrivenbyOn: s->DriveOn(); return;
    case eEventDrivenbyOff: s->DriveOff(); return;
    case eEventDrivenbyDestroy: s->DriveDetach(); return;
    case eEventAnimRefModelPlay:
    case eEventAnimRefModelStop: zEntAnimEventRefModel(model, event, params); return;
    case eEventSetLightkit: zEntSetLightKitEvent(s, params); return;
    case eEventSetSurface:
    {
        uint64_t id = 0;
        zEntEventParam(params, 0, id);
        s->pSurface = xEntFindSurface(id);
        return;
    }
    case eEventSetUpdateDistance:
    {
        float distance = 0;
        // The read has to succeed first, because the start value 0 would otherwise be taken as
        // "always updated".
        if (zEntEventParam(params, 0, distance))
            zEntSetUpdateDistance(s, distance);
        return;
    }
    case eEventSetTextureBlend: SimpleObjTextureBlendEvent(s, params); return;
    case kEventSetAlpha: SetAlphaEvent(s, params); return;
    case eEventCameraRelativeRender: zEntCameraRelativeRenderEvent(s, params); return;
    case kEventContactsOn:
    case kEventContactsOff:
        // This is Havok's delay between contact callbacks for a body. 10 makes them arrive
        // regularly, and 0xFFFF is the largest value the 16-bit field holds.
        if (body)
            body->m_processContactCallbackDelay = event == kEventContactsOn ? 10 : 0xFFFF;
        return;
    case kEventClassFlagOn: s->moreFlags |= 0x200; return;
    // The complement is computed as an int, so it is cut back to the field's 16 bits: ~0x200
    // becomes 0xFDFF, which clears that one bit and keeps the rest.
    case kEventClassFlagOff: s->moreFlags &= uint16_t(~0x200); return;
    case kEventGenericHit:
    {
        float x = 0, y = 0, z = 0;
        const size_t at = offsetof(Sext::EventActionHit, knockback);
        if (body && body->getMotionType() != hkpMotion::MOTION_DYNAMIC && zEntEventParam(params, at, x) &&
            zEntEventParam(params, at + 4, y) && zEntEventParam(params, at + 8, z))
            s->physicsObject.ApplyLinearImpulse(hkVector4(x, y, z), 1);
        return;
    }
    case kEventDestructibleFX:
        if (s->destructible)
            zDestructible_RegisterFX(s->destructible);
        return;
    default: return;
    }
}

} // namespace

// Gives code outside this file the typed asset, under the same precondition as AssetOf.
const Sext::xSimpleObjAsset& zEntSimpleObj::SimpleAsset() const
{
    return AssetOf(this);
}

World::Entity* Sext::xSimpleObjAsset::Create(World::EntityHandleBase* handle, xSimpleObjAsset* asset)
{
    // A failed allocation is passed on as null, without any initialisation.
    zEntSimpleObj* ent = xBaseNew<zEntSimpleObj>(handle);
    if (ent)
        zEntSimpleObj_Init(ent, asset, true, true);
    return ent;
}

// Builds the entity in a fixed order: the model, the common entity part, orientation and collision
// from the asset, a first reset, then the destructible. The model has to come first because the
// later steps look it up through Model(). An asset without a usable model instance still gives an
// entity, and the steps that need a model skip themselves.
void zEntSimpleObj_Init(zEntSimpleObj* ent, Sext::xSimpleObjAsset* asset, bool candestroy, bool)
{
    const auto shadow = (asset->flags.get() & 0x08) ? World::ModelInstanceArticle::eCastShadow
                                                    : World::ModelInstanceArticle::eDontCastShadow;
    const World::ModelInstanceAsset* instance = xUIDMgrModelOrMissing(&asset->modelInstance);
    if (instance)
        ent->ogModel.data = World::xOGModel::Create(*instance, shadow);

    xMat4x3 unused{};
    zEntInit(ent, asset, zEntSimpleObj::kType, unused);
    // Only the low two bits are kept: 2 stays 2, while 4 becomes 0, which "Collision On" reads as
    // "no bodies made yet".
    ent->SetCollisionOn(asset->Collision.get() & 3);
    World::xOGModel* model = ent->Model();
    // Done after zEntInit, which sets up the entity's animation; before it there may be no player
    // to receive the bone count.
    if (model && model->Anim)
        model->Anim->BoneCount = static_cast<uint16_t>(xModelGetBoneCount(model));

    // Cleared before the orientation is applied, since a prop that faces the player sets two of
    // these flags there.
    ent->sflags = 0;
    OrientationFromAsset(ent);
    if (asset->SimpleFlags.get() & 0x40)
        ent->sflags |= SIMPLEOBJ_FLAG_1000;
    // Turns a 1-based number into a 0-based one: 3 becomes 2. The subtraction is unsigned, so 0
    // wraps to 0xFFFFFFFF.
    ent->orientRef = uint32_t(asset->orientRef.get()) - 1u;

    ent->pflags = 0;
    CollisionReset(ent);
    ent->linkArray = &asset->EventLinksNew;
    ent->eventFunc = zEntSimpleObjEventCB;
    zEntReset(ent);
    AddMagneticCharge(ent);
    if (candestroy)
    {
        // Cleared even when no definition follows, because the event, reset and exit code all take
        // a null destructible to mean that there is none. With candestroy false the member is left
        // alone.
        ent->destructible = nullptr;
        const uint64_t definition = asset->Destructible.Get();
        // The baseType test limits this to entities that are exactly simple objects, so another
        // type initialised through this function gets no destructible here. The prototype id is
        // passed as its low 32 bits.
        if (model && definition && ent->baseType == zEntSimpleObj::kType)
            zDestructible_Init(definition, ent->destructible, ent,
                               uint32_t(asset->modelInstance.modelPrototypeID.Get() & 0xFFFFFFFF));
    }
    // Has the last word over CollisionReset above: with a Collision other than 2, collType and
    // chkby end as 0 whatever was set there.
    CollisionFromAsset(ent);
    ent->settleTimer = asset->physicsData.settleTimer.get();
}

void zEntSimpleObj_SetOrientation(zEntSimpleObj* ent, SimpObjOrientationType type)
{
    if (type == SIMPOBJ_FacePlayer)
        ent->sflags |= SIMPLEOBJ_RENDER_UPDATE | SIMPLEOBJ_FACE_PLAYER;
    else
        ent->sflags &= ~uint32_t(SIMPLEOBJ_FACE_PLAYER);
    // The mask keeps the index within the table's eight entries for any value passed in.
    zEntSetCameraRelative(ent->Model(), kOrientationModes[uint32_t(type) & 7]);
}

// Runs once the entity exists and decides whether its model is updated every frame. Each step that
// may set SIMPLEOBJ_RENDER_UPDATE has to come before the test that poses a still prop and stops
// its updater.
void zEntSimpleObj_Setup(zEntSimpleObj* ent)
{
    const Sext::xSimpleObjAsset& asset = AssetOf(ent);
    World::xOGModel* model = ent->Model();
    if (model)
    {
        zEntSetup(ent);
        // Render customizers, and an animation table over static geometry (its
        // moves and texture blends), need the render update every frame. (The
        // article's customizer array is carved even when it holds none: the
        // model's count says whether there are any.)
        const Graphics::Model* render = model->GetRenderModel();
        if ((render && render->renderCustomizerCount > 0) || (ent->atbl && HasStaticGeometry(model)))
            ent->sflags |= SIMPLEOBJ_RENDER_UPDATE;
    }
    // Any nonzero Collision makes bodies, not just 2. Bodies that exist already are kept.
    if (!ent->physicsObject.physicsSystem && asset.Collision.get())
        AddBodies(ent);
    if (ent->physicsObject.physicsSystem)
        ent->sflags |= SIMPLEOBJ_RENDER_UPDATE;
    zSoundSourcesPhysics::Init(ent->soundSourcesPhysics, asset.physicsData.SoundsPhysics, ent->id);
    // A static prop is posed once and not updated again.
    if (model && !(ent->sflags & SIMPLEOBJ_RENDER_UPDATE))
    {
        model->UpdateRender();
        model->UpdaterSwitch(&World::g_modelUpdateNone, ent);
    }
    // A forced value of 0 or less is meaningful too: zEntSetUpdateDistance then keeps the prop
    // always updated.
    if (asset.ForceUpdateDistance.get())
        zEntSetUpdateDistance(ent, asset.ForceUpdateDistanceValue.get());
    ent->TransparentHelper.Reset(ent, asset.GoTransparent.get());
}

void zEntSimpleObj_Reset(zEntSimpleObj* ent, xScene*)
{
    const Sext::xSimpleObjAsset& asset = AssetOf(ent);
    // A broken prop first gets the asset's model back. The bodies are then removed and made anew,
    // since they come from the model's collision mesh and would otherwise keep the broken shape.
    if (ent->destructible && ent->destructible->didSwapModel)
    {
        ent->ogModel.SwapRenderModel(asset.modelInstance);
        xEntRemoveFromHavokSimWorld(ent);
        AddBodies(ent);
    }
    OrientationFromAsset(ent);
    if (ent->destructible)
        zDestructible_Reset(ent->destructible, ent);
    // The steps below use the model without testing it again, so an entity without one stops here.
    if (!ent->Model())
        return;
    if (!(ent->flags & 0x01))
        xEntShow(ent);
    ent->pflags = 0;
    // The same pair as in zEntSimpleObj_Init, in the same order, so that a reset prop ends with
    // the collision it started with, whatever events have switched since.
    CollisionReset(ent);
    CollisionFromAsset(ent);
    ent->SetCollisionOn(asset.Collision.get() & 3);
    // Taken before zEntReset so that bodies appearing during it are recognised as new and the
    // model is made to follow them.
    const bool had = ent->physicsObject.physicsSystem != nullptr;
    zEntReset(ent);
    FollowNewBodies(ent, had);
    if (hkpRigidBody* body = xEntFirstBody(ent))
    {
        // A body whose stored motion says dynamic may have been switched to another type during
        // play, so its dynamic motion is restored first.
        if (body->hasProperty(kHavokPropertyStoredMotion) &&
            body->getProperty(kHavokPropertyStoredMotion).getInt() == hkpMotion::MOTION_DYNAMIC)
            ent->physicsObject.SetMotionType(hkpMotion::MOTION_DYNAMIC, 1);
        // Read after the restore, so a body that has just become dynamic again also loses its old
        // velocities. Fixed and keyframed bodies are skipped.
        const hkpMotion::MotionType motion = body->getMotionType();
        if (motion != hkpMotion::MOTION_FIXED && motion != hkpMotion::MOTION_KEYFRAMED)
        {
            const hkVector4 zero(0, 0, 0);
            ent->physicsObject.SetLinearVelocity(zero, 1);
            ent->physicsObject.SetAngularVelocity(zero, 1);
        }
    }
    ent->eventFunc = zEntSimpleObjEventCB;
    // A fade or a set-alpha event may have changed the alpha: back to the
    // instance's own (or the material's) before the fade helper starts again.
    ent->Model()->ResetColorMultiplier(asset.modelInstance, true);
    // Restarting the timer lets zEntSimpleObj_Update put the body to sleep once more after this
    // reset.
    ent->settleTimer = asset.physicsData.settleTimer.get();
    ent->TransparentHelper.Reset(ent, asset.GoTransparent.get());
}

void zEntSimpleObj_DebugReset(zEntSimpleObj* ent, xScene* scene)
{
    zEntDebugReset(ent);
    zEntSimpleObj_Reset(ent, scene);
    // Points the entity at its asset's own event links again. AssetOf returns a const reference
    // while the member is not const, hence the cast.
    ent->linkArray = const_cast<Sext::LinkAsset*>(&AssetOf(ent).EventLinksNew);
    OrientationFromAsset(ent);
}

void zEntSimpleObj_Update(zEntSimpleObj* ent, xScene* scene, float dt)
{
    ent->physicsObject.UpdateKeyframedMotion(0.0f, hkVector4(0, 0, 0), hkQuaternion::getIdentity());
    xEntUpdate(ent, scene, dt);

    // A dynamic body is put to sleep once when its settle time runs out.
    hkpRigidBody* body = xEntFirstBody(ent);
    // The asset's own time switches this on: 0 or less means that the prop is never put to sleep
    // here.
    if (AssetOf(ent).physicsData.settleTimer.get() > 0.0f && body && !BodyIsFixed(body))
    {
        const float old = ent->settleTimer;
        ent->settleTimer -= dt;
        // True only in the update that crosses zero. With 0.5 seconds and steps of 0.2 the timer
        // runs 0.3, 0.1, -0.1, so the third update deactivates the body. From then on `old` is
        // negative, and a body woken later is left awake.
        if (old >= 0.0f && ent->settleTimer < 0.0f)
            ent->physicsObject.Deactivate();
    }

    // A prop that faces the player turns about the vertical towards the first
    // player, keeping its scale.
    xVec3 player;
    World::xOGModel* model = ent->Model();
    if ((ent->sflags & SIMPLEOBJ_FACE_PLAYER) && model && zPlayers().ModelPosition(0, player))
    {
        xMat4x3& m = model->Mat;
        // The scale is the length of each axis, and it is measured before the look-at overwrites
        // the axes; the products below put it back.
        const xVec3 scale{m.left.length(), m.up.length(), m.at.length()};
        xVec3 target = player;
        // Taking the prop's own height keeps it upright: with the prop at (0, 0, 0) and the player
        // at (3, 2, 0) it looks towards (3, 0, 0).
        target.y = m.pos.y;
        // With the player exactly above or below, the levelled target falls on the prop itself and
        // gives no direction, so the old orientation stays.
        if (!(target == m.pos))
        {
            xMat3x3LookAt(&m, &m.pos, &target);
            m.left *= scale.x;
            m.up *= scale.y;
            m.at *= scale.z;
        }
    }
    ent->TransparentHelper.Update(dt, ent);
}

void zEntSimpleObj::UpdateRender()
{
    World::xOGModel* model = Model();
    // A prop that rides on a driver is updated even without the flag, since its place changes with
    // the driver's.
    if (model && ((sflags & SIMPLEOBJ_RENDER_UPDATE) || DriveGetDriver()))
        model->UpdateRender();
}

bool zEntSimpleObj::DrivePrep(World::xOGEntity* driver)
{
    // Setup may have given a still prop the updater that does nothing. The default one is put back
    // before the ride starts, so that the updates let through by UpdateRender take effect.
    if (World::xOGModel* model = Model())
        model->UpdaterSwitch(&World::g_modelUpdateDefault, this);
    return xEnt::DrivePrep(driver);
}

void zEntSimpleObj::DumpState(System::JsonWriter& json) const
{
    // The base class writes its part first and this adds to the same object. "rotation" and
    // "velocity" are written in every case, as null without a model or a body, so a reader can
    // count on the keys.
    xEnt::DumpState(json);
    zDestructible_DumpState(json, destructible);
    const World::xOGModel* model = Model();
    json.Key("rotation");
    if (model)
    {
        json.BeginArray();
        for (const xVec3* row : {&model->Mat.left, &model->Mat.up, &model->Mat.at})
        {
            json.BeginArray();
            for (float v : {row->x, row->y, row->z})
                json.Float(v);
            json.EndArray();
        }
        json.EndArray();
    }
    else
        json.Null();
    json.Key("velocity");
    if (const hkpRigidBody* body = xEntFirstBody(this))
    {
        // The velocity is that of the first body only, also for a prop with several.
        const hkVector4& v = body->getLinearVelocity();
        json.BeginArray();
        for (float c : {v.x(), v.y(), v.z()})
            json.Float(c);
        json.EndArray();
    }
    else
        json.Null();
    xAnimPlayDumpState(json, model ? model->Anim : nullptr);
}

// The entry point for events sent to a simple object. The destructible sees the event first and
// may swap the model and bodies, so the object's own handling then works on the new ones. The
// result is 0 in every case, also for a target of another class.
int zEntSimpleObjEventCB(xBase* from, xBase* to, uint32_t toEvent, Sext::EventAny* genericParams)
{
    auto* s = dynamic_cast<zEntSimpleObj*>(to);
    if (!s)
        return 0;
    zEntOfferToDestructible(s, s->destructible, from, toEvent, genericParams, false);
    SimpleObjHandleEvent(s, from, toEvent, genericParams);
    return 0;
}

// --- The manager passes -------------------------------------------------------------

namespace {

// A static prop never changes: no destructible, no automatic events, no
// animation, a model without a player, and no mass.
bool IsStatic(const zEntSimpleObj* ent)
{
    const World::xOGModel* model = ent->Model();
    return !ent->destructible && !(ent->miscflags & 0x01) && !ent->atbl && model && !model->Anim &&
           AssetOf(ent).physicsData.mass.get() == 0.0f;
}

template <class F>
void ForEachSimpleObject(F&& f)
{
    // Without a current scene the walk does nothing, so the passes built on it can be called at
    // any time.
    if (globals.sceneCur)
        globals.sceneCur->ForEach<zEntSimpleObj>(zEntSimpleObj::kType, f);
}

} // namespace

// Collects the static props first and updates them after the walk, so all of them carry
// XBASE_ALWAYS_UPDATE before the first update runs.
void zEntSimpleObj_MgrInit()
{
    std::vector<zEntSimpleObj*> statics;
    ForEachSimpleObject([&](zEntSimpleObj* ent) {
        if (!IsStatic(ent))
            return;
        ent->baseFlags |= XBASE_ALWAYS_UPDATE;
        statics.push_back(ent);
    });
    // One update with a time step of 0. It calls xEntUpdate directly, so the settle timer, the
    // turn towards the player and the fade helper are not touched.
    for (zEntSimpleObj* ent : statics)
        xEntUpdate(ent, globals.sceneCur, 0.0f);
}

void zEntSimpleObj_MgrCustomUpdate(zScene* scene, float dt)
{
    if (!scene)
        return;
    scene->ForEach<zEntSimpleObj>(zEntSimpleObj::kType, [&](zEntSimpleObj* ent) {
        // A culled or hidden prop skips its whole update, so its settle timer stands still until
        // it is updated again.
        if (!(ent->baseFlags & (XBASE_CULLED | XBASE_BSP_HIDDEN)))
            zEntSimpleObj_Update(ent, scene, dt);
    });
}

// Has to run while globals.sceneCur still names the scene being left, since the walk finds the
// objects through it.
void zEntSimpleObj_SceneExit()
{
    ForEachSimpleObject([](zEntSimpleObj* ent) {
        if (ent->destructible)
            zDestructible_SceneExit(ent->destructible, ent);
        // Objects naming the same animation list share one table. The first call takes the sounds
        // out of its states, so the calls for the other objects find none left.
        zEntAnimEffectsDestroy(ent);
        ent->soundSourcesPhysics.Clear();
    });
}

// --- Scene services -----------------------------------------------------------------

namespace {

zEntSimpleObj* SimpleObject(xBase* object)
{
    // Null for a null pointer and for any other class, which lets the callbacks below accept
    // whatever object they are given.
    return dynamic_cast<zEntSimpleObj*>(object);
}

// A simple object's contact sounds: its physics sound set, following its
// model's position.
zSoundSourcesPhysics* ContactSounds(xBase* object, const xVec3** position)
{
    zEntSimpleObj* ent = SimpleObject(object);
    // The caller gets a pointer into the model's matrix, not a copy, so the sounds follow the prop
    // as it moves. Without a model the position is null while the sound set is still returned.
    World::xOGModel* model = ent ? ent->Model() : nullptr;
    *position = model ? &model->Mat.pos : nullptr;
    return ent ? &ent->soundSourcesPhysics : nullptr;
}

zSceneSetupKind* SetupKind()
{
    // Iterates by reference because the caller keeps a pointer to the entry and writes its
    // callback into it.
    for (zSceneSetupKind& kind : g_sceneSetupKinds)
    {
        if (kind.type == zEntSimpleObj::kType)
            return &kind;
    }
    return nullptr;
}

} // namespace

// Connects simple objects to the scene: the set-up of each object, saving, the passes for set-up,
// update and exit, the fade helper and the contact sounds. Each callback takes a general object
// and checks its class through SimpleObject.
void zEntSimpleObjInstallSceneServices()
{
    if (zSceneSetupKind* kind = SetupKind())
        kind->setup = [](xBase* object, zScene*) {
            if (zEntSimpleObj* ent = SimpleObject(object))
                zEntSimpleObj_Setup(ent);
        };
    zEntInstallSaveKind(zEntSimpleObj::kType);
    zSceneInstallDuty(SCENE_DUTY_SETUP_SIMPLE_OBJECTS, SCENE_OWNER_ENTITIES, [](zScene*, float) {
        zEntSimpleObj_MgrInit();
    });
    // Passed without a wrapper because its signature already matches that of a duty; the other two
    // passes take no arguments and need a lambda.
    zSceneInstallDuty(SCENE_DUTY_UPDATE_SIMPLE_OBJECTS, SCENE_OWNER_ENTITIES, zEntSimpleObj_MgrCustomUpdate);
    zSceneInstallDuty(SCENE_DUTY_EXIT_SIMPLE_OBJECTS, SCENE_OWNER_ENTITIES, [](zScene*, float) {
        zEntSimpleObj_SceneExit();
    });
    zTransparentInstallKind(zEntSimpleObj::kType, [](xBase* object) -> zTransparentHelper* {
        zEntSimpleObj* ent = SimpleObject(object);
        return ent ? &ent->TransparentHelper : nullptr;
    });
    SoundPlayData::RegisterSource(zEntSimpleObj::kType, ContactSounds);
}

// Takes the per-kind callbacks out again: the set-up, fade and sound entries are overwritten with
// null, and the save kind is removed by its type.
void zEntSimpleObjRemoveSceneServices()
{
    if (zSceneSetupKind* kind = SetupKind())
        kind->setup = nullptr;
    zSceneRemoveSaveKind(zEntSimpleObj::kType);
    zTransparentInstallKind(zEntSimpleObj::kType, nullptr);
    SoundPlayData::RegisterSource(zEntSimpleObj::kType, nullptr);
}
