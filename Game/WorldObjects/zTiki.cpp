// Tikis: their records made live, hits and drops, the fall on a key-framed body
// that hears its contacts, riding, the animation tables, saving.
#include "Game/WorldObjects/zTiki.h"

#include "Core/x/xAnim.h"
#include "Core/x/xAnimPlay.h"
#include "Core/x/xAnimSet.h"
#include "Core/x/xBaseHavok.h"
#include "Core/x/xDrivenLink.h"
#include "Core/x/xEnt.h"
#include "Core/x/xEvent.h"
#include "Core/x/xGameServices.h"
#include "Core/x/xGlobals.h"
#include "Core/x/xMath3.h"
#include "Core/x/xMemMgr.h"
#include "Core/x/xModel.h"
#include "Core/x/xOGModel.h"
#include "Core/x/xRecordFinite.h"
#include "Core/x/xSerial.h"
#include "Core/x/zSoundAsset.h"
#include "Engine/Physics/CollisionMeshBlob.h"
#include "Engine/Physics/HavokShapeBuilder.h"
#include "Engine/Physics/HavokWorld.h"
#include "Engine/System/StateDump.h"
#include "Engine/Util/RTTID.h"
#include "Engine/World/EntityManager.h"
#include "Game/Combat/zCombatDamage.h"
#include "Game/Entities/zDestructible.h"
#include "Game/Entities/zEntCommonEvents.h"
#include "Game/Entities/zPlatform.h"
#include "Game/Frame/zGlobals.h"
#include "Game/Frame/zScene.h"
#include "Game/Hero/zQXPlayer.h"
#include "Game/Services/zCollectibleRequests.h"
#include "Game/Services/zGameServices.h"
#include "Game/WorldObjects/zBombManager.h"
#include "Game/WorldObjects/zAnimTableList.h"
#include "Game/WorldObjects/zDestructibles.h"
#include "Game/WorldObjects/zPlacedObject.h"
#include "Schema/Sext/Events.h"
#include "Schema/Sext/InteractiveObjects.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace {

using Sext::eHitSource;
using Sext::TikiType;

// Besides other tikis, players are the only senders whose hits DestructibleHit passes on.
constexpr uint32_t kPlayerType = 85;
// This type and the two below are passed over in CollisionCallback; otherwise a shot or a loose
// pickup touching a tiki could count as ground and lift it.
constexpr uint32_t kProjectileType = 87;
constexpr uint32_t kFloatingCollectibleType = 109;
constexpr uint32_t kShrapnelType = 228;
constexpr uint32_t kEventTikiDestroy = Util::EventId("Destroy");
constexpr uint32_t kEventFluidBegin = Util::EventId("FluidBegin");
constexpr uint32_t kEventCountdownStart = Util::EventId("Tiki Explosion Countdown Start");
constexpr uint32_t kEventCountdownEnd = Util::EventId("Tiki Explosion Countdown End");
// The countdown's self-hit.
constexpr float kSelfHitDamage = 1000.0f;
constexpr float kHitReactionTime = 0.6f; // seconds
// A drop's place above the tiki and its spread.
constexpr xVec3 kDropRaise{0.0f, 1.0f, 0.0f};
constexpr xVec3 kDropExtent{2.0f, 2.0f, 2.0f};
// The fall, in units a frame: the push-out a resting tiki keeps, the extra
// rise of a deeper one, the gravity (a frame per second), the bounce kept, the
// landing speed that sounds, the speed below which it settles.
constexpr float kRestingDepen = 0.019f;
constexpr float kRiseExtra = 0.001f;
// Multiplied by the frame time and then added to a speed in units a frame. At 60 updates a second
// each one adds about -0.0053, so after 19 of them the speed is near -0.101, past the landing
// sound's limit.
constexpr float kTikiGravity = -0.32f;
// A landing at -0.1 rebounds at 0.03 and goes on bouncing; one at -0.03 rebounds at 0.009, below
// kSettleSpeed, and settles in the same update.
constexpr float kBounce = -0.3f;
constexpr float kLandSoundSpeed = -0.1f;
constexpr float kSettleSpeed = 0.01f;
constexpr float kSettleWait = 0.1f; // seconds a settled tiki waits before it falls
// Two tikis whose horizontal distance² is above this stand side by side: neither
// stands on the other.
constexpr float kStackDist2 = 0.8f;
// The body: friction and restitution, and how the kit may put it to sleep.
constexpr float kBodyFriction = 1.0f;
constexpr float kBodyRestitution = 0.5f;

Util::RTTID_CreateRegistration s_tikiCreate("Tiki", &xBaseCreateEntry<Sext::zTikiAsset, &zTiki::Create>);

// An object that is no tiki is answered with 0, as HandleEvent answers its events.
int zTikiEventWrapper(xBase* from, xBase* to, uint32_t event, Sext::EventAny* params)
{
    zTiki* tiki = xBaseCast<zTiki>(to);
    return tiki ? tiki->HandleEvent(from, event, params) : 0;
}

// The damage a hit of this source hands the tiki's destructible: everything for
// explosions and the buffed and power-up attacks, nothing for the hero's fluid
// and the villain's stun (the destructible is not told), one point otherwise.
float DamageOfSource(eHitSource source)
{
    switch (source)
    {
    case eHitSource::eHitSourceEXPLOSION:
    case eHitSource::eHitSourceSPIN_TUMBELBUFF_ATTACK:
    case eHitSource::eHitSourceHAMMER_TUMBELBUFF_ATTACK:
    case eHitSource::eHitSourcePUCK_TUMBELBUFF_ATTACK:
    case eHitSource::eHitSourceSPIN_POWERUP_ATTACK:
    case eHitSource::eHitSourceHAMMER_POWERUP_ATTACK:
    case eHitSource::eHitSourcePUCK_POWERUP_ATTACK:
    case eHitSource::eHitSourceTUMBELBUFF_CANDY:
    case eHitSource::eHitSourceTUMBELBUFF_BUNGEE: return kSelfHitDamage;
    case eHitSource::eHitSourcePLAYER_FLUID:
    case eHitSource::eHitSourceGRUMWICK_STUN: return 0.0f;
    default: return 1.0f;
    }
}

bool VillainHit(eHitSource source)
{
    return source == eHitSource::eHitSourceGRUMWICK_STUN || source == eHitSource::eHitSourceGRUMWICK_DAMAGE;
}

xVec3 AssetPos(const Sext::zTikiAsset& asset)
{
    return {asset.Pos.x.get(), asset.Pos.y.get(), asset.Pos.z.get()};
}

// The kit's pose of a model matrix: its position and its rotation with the
// rows made unit.
hkQuaternion BodyRotation(const xMat4x3& mat)
{
    xMat3x3 rows;
    // A quaternion can hold only a rotation, so any stretch in the rows has to go before the
    // conversion. The second normalization below takes out the rounding of the conversion itself.
    xMat3x3Normalize(&rows, &mat);
    xQuat q;
    xQuatFromMat(&q, &rows);
    xQuatNormalize(&q, &q);
    return hkQuaternion(q.v.x, q.v.y, q.v.z, q.s);
}

// --- Animation table ---------------------------------------------------------------

zTiki* TikiOf(void* object)
{
    // The pointer is the xEffectAttachIntf* that Init gave to GiveModelPlayer, so it must be cast
    // back to that type first; dynamic_cast then finds the tiki.
    return object ? dynamic_cast<zTiki*>(static_cast<xEffectAttachIntf*>(object)) : nullptr;
}

uint32_t anIdleActiveCheck(xAnimTransition*, xAnimSingle*, void* object)
{
    const zTiki* tiki = TikiOf(object);
    return tiki && tiki->state == zTiki::IdleActive;
}

// The hit reaction is taken once: the check puts the tiki back to Idle.
uint32_t anHitCheck(xAnimTransition*, xAnimSingle*, void* object)
{
    zTiki* tiki = TikiOf(object);
    if (!tiki || tiki->state != zTiki::Hit)
        return 0;
    // Left at Hit, the check would pass again as soon as the reaction returned to Idle01. Update's
    // waking step acts only on Idle and IdleActive, so this is also what lets the tiki wake again
    // after a hit.
    tiki->state = zTiki::Idle;
    return 1;
}

uint32_t anFluidFillCheck(xAnimTransition*, xAnimSingle*, void* object)
{
    const zTiki* tiki = TikiOf(object);
    return tiki && tiki->state == zTiki::FluidFill;
}

uint32_t anIdleCheck(xAnimTransition*, xAnimSingle*, void* object)
{
    const zTiki* tiki = TikiOf(object);
    // Unactive counts as idle here, so a destroyed tiki does not hold the graph in the active
    // loop.
    return tiki && (tiki->state == zTiki::Idle || tiki->state == zTiki::Unactive);
}

// The filled tiki bursts: "Destroy" as its own (parameter byte 0), unless it is
// already dying.
void ExplodeCB(xAnimPlay*, xAnimState*, void* object)
{
    zTiki* tiki = TikiOf(object);
    if (!tiki || tiki->state == zTiki::Death || tiki->state == zTiki::Unactive)
        return;
    uint8_t notice[4] = {};
    // The event comes back through HandleEvent, which tells the destructible and sets the state to
    // Death; the next Update then hides the tiki and makes its drop.
    zEntEvent(tiki, 0, tiki, kEventTikiDestroy, reinterpret_cast<Sext::EventAny*>(notice), sizeof notice, FE_YES);
}

// The fluid set's table has the fill-up state.
void BuildTikiTable(xAnimTable* table, uint64_t setUid)
{
    using L = zAnimTableList;
    // The same test guards the state and its two transitions, so a table without FillUp01 has no
    // transition that names it.
    const bool fluid = setUid == zTiki::kFluidAnimSet;
    L::State(table, "Idle01", AnimState_EndLoop);
    L::State(table, "IdleActive01", AnimState_EndLoop);
    L::State(table, "HitReaction01", AnimState_EndTransition);
    if (fluid)
        L::State(table, "FillUp01", AnimState_EndStop, ExplodeCB);
    L::Transition(table, "Idle01", "IdleActive01", anIdleActiveCheck);
    // The reaction can start from either loop but always ends in Idle01; a tiki still awake goes
    // on from there to IdleActive01.
    L::Transition(table, "Idle01", "HitReaction01", anHitCheck);
    L::Transition(table, "IdleActive01", "HitReaction01", anHitCheck);
    L::Transition(table, "HitReaction01", "Idle01", nullptr, AnimTran_Default);
    if (fluid)
    {
        L::Transition(table, "Idle01", "FillUp01", anFluidFillCheck);
        L::Transition(table, "IdleActive01", "FillUp01", anFluidFillCheck);
    }
    L::Transition(table, "IdleActive01", "Idle01", anIdleCheck);
}

zAnimTableList s_tikiTables("TIKI", eAnimSetType_Tiki, BuildTikiTable);

} // namespace

xAnimTable* zTiki::FindAnimTable(uint64_t setUid)
{
    return s_tikiTables.Find(setUid);
}

xAnimTable* zTiki::CreateAnimTable(uint64_t setUid)
{
    return s_tikiTables.CreateAnimTable(setUid);
}

void zTiki::RemoveAnimTable(uint64_t setUid)
{
    s_tikiTables.RemoveAnimTable(setUid);
}

void zTiki::InstallAnimTables()
{
    s_tikiTables.Install();
}

void zTiki::RemoveAnimTables()
{
    s_tikiTables.Remove();
}

// --- Life ---------------------------------------------------------------------------

World::Entity* zTiki::Create(World::EntityHandleBase* handle, Sext::zTikiAsset* asset)
{
    zTiki* tiki = xBaseNew<zTiki>(handle);
    if (tiki)
        tiki->Init(asset);
    return tiki;
}

// Makes the tiki from its record but starts no body: that is left to the late scene event or the
// first Update. The asset is stored first because every later step, PlaceModel included, reads it.
void zTiki::Init(Sext::zTikiAsset* a)
{
    asset = a;
    type = asset->type.get();
    const float activation = asset->distanceActivation.get();
    const float explosion = asset->distanceExplosionActivation.get();
    // Kept as squares so that Update can compare squared distances without a root: an activation
    // distance of 10 is stored as 100.
    sqrDistActivation = activation * activation;
    sqrDistExplosionActivation = explosion * explosion;
    explodeCountdown = 0.0f;
    hitTimer = 0.0f;
    xPlacementFinite("Tiki", asset->base.id.Get(),
                     {"Orientation", asset->Orientation, "Pos", asset->Pos, "Scale", &asset->Scale});
    zPlacedObject().Place(this, asset->modelInstance, AssetPos(*asset), asset->Orientation.yaw.get(),
                          asset->Orientation.pitch.get(), asset->Orientation.roll.get(),
                          World::ModelInstanceArticle::eCastSimpleShadowIfNeeded);
    // Place was given no scale, so this call sets it, along with the same position and turn.
    PlaceModel();
    xBaseInit(this, &asset->base);
    state = Idle;
    World::xOGModel* model = ogModel.data;
    // Types without a player never enter the Hit state, since HandleEvent asks for a model with an
    // animation first.
    if (IsAnimated())
        s_tikiTables.GiveModelPlayer(model, static_cast<xEffectAttachIntf*>(this), asset->Animations.Get());
    eventFunc = zTikiEventWrapper;
    linkArray = &asset->EventLinksNew;
    bspOn = true;
    // A tiki without a destructible still plays its hit reaction, but its hits are not counted and
    // bring no drops.
    if (const uint64_t definition = asset->destructible.Get())
        zDestructible_Init(definition, destructible, this,
                           uint32_t(asset->modelInstance.modelPrototypeID.Get() & 0xFFFFFFFF));
}

zTiki::~zTiki()
{
    zNeoDrivenLinkRemoveChild(this);
    // The body must leave the world and drop its listener before its reference is given up, as the
    // listener is part of this tiki and goes with it.
    StopPhysics();
    if (physicsObject)
        physicsObject->removeReference();
    physicsObject = nullptr;
}

void zTiki::PlaceModel()
{
    World::xOGModel* model = ogModel.data;
    if (!model)
        return;
    xMat3x3Euler(&model->Mat, asset->Orientation.yaw.get(), asset->Orientation.pitch.get(),
                 asset->Orientation.roll.get());
    model->Mat.pos = AssetPos(*asset);
    model->Scale = {asset->Scale.x.get(), asset->Scale.y.get(), asset->Scale.z.get()};
}

// Update passes 0 when the first player wakes the tiki and 1 when it goes idle; types other than
// these two ignore the call.
void zTiki::SetBlend(float factor)
{
    if (type != TikiType::Regular && type != TikiType::Explosive)
        return;
    if (World::xOGModel* model = ogModel.data)
        model->SetModelBlendFactor(factor, 1);
}

bool zTiki::IsAnimated() const
{
    return type == TikiType::Regular || type == TikiType::Hover || type == TikiType::Fluid;
}

bool zTiki::IsAnimatedThisFrame() const
{
    const World::xOGModel* model = ogModel.data;
    if (!model || !model->Anim)
        return false;
    // A Regular tiki is animated only during its 0.6 second hit reaction and otherwise holds its
    // pose; Hover and Fluid tikis are animated at every update.
    return type == TikiType::Hover || type == TikiType::Fluid || (type == TikiType::Regular && hitTimer > 0.0f);
}

// The contact callbacks gather these values and Fall uses them up. Zeroing depen matters most,
// since CollisionCallback takes only a push deeper than the one already held; an old deep value
// would shut out the new contacts.
void zTiki::ClearContacts()
{
    depen = 0.0f;
    depenEntitySurfaceVel = {};
    depenEntity = nullptr;
    isOnDamageSurface = false;
}

void zTiki::LeaveDriver()
{
    DriveDetach();
    driverEntity = nullptr;
}

// Brings the tiki back from any state, destroyed included: the model and destructible first, then
// the body, then place and motion. Type and squared distances are kept from Init.
void zTiki::Reset()
{
    state = Idle;
    hitTimer = 0.0f;
    World::xOGModel* model = ogModel.data;
    zAnimTableList::Restart(model);
    if (destructible)
    {
        if (destructible->didSwapModel)
            ogModel.SwapRenderModel(asset->modelInstance);
        zDestructible_Reset(destructible, this);
        model = ogModel.data; // swapped back: a model of its own again
    }
    // Also what allows Update to make a body again, as it starts one only while collision is on.
    tikiCollisionOn = true;
    // The body goes; the first update makes it anew where the tiki stands.
    StopPhysics();
    if (physicsObject)
        physicsObject->removeReference();
    physicsObject = nullptr;
    xBaseReset(this, &asset->base);
    PlaceModel();
    accumRelPos = {};
    fallWaitTimer = 0.0f;
    explodeCountdown = 0.0f;
    ySpeed = 0.0f;
    ClearContacts();
    driverEntity = nullptr;
    settled = false;
    DriveDetach();
    // Decided after the old body is gone and before a new one is made, because InitPhysics takes
    // the layer and the quality from it and StartPhysics the listener.
    isHovering = type == TikiType::Hover || asset->hover.get();
    destroyedByGrumwick = false;
    visible = true;
    if (model)
        model->Show();
    requiresPhysicsFreeze = false;
    SetBlend(1.0f);
    deactivatedOnce = false;
}

void zTiki::DebugReset()
{
    const World::EntityManager* manager = World::GetEntityManager();
    // A record found under the id replaces the one held; when none is found the old one stays in
    // use.
    if (auto* found = static_cast<Sext::zTikiAsset*>(manager ? manager->FindAsset(id) : nullptr))
        asset = found;
    // The links lie inside the record, so the pointer has to move with it, even when the record is
    // the same.
    linkArray = &asset->EventLinksNew;
    Reset();
}

// --- Body ---------------------------------------------------------------------------

uint32_t zTiki::GetSceneInitCollisionFilter() const
{
    // A hovering tiki never falls, so it shares the layer of other key-framed objects; those that
    // fall have a layer of their own.
    return isHovering ? eKeyFrameObjLayer : eTikisLayer;
}

void zTiki::InitPhysics()
{
    const World::xOGModel* model = ogModel.data;
    const World::CollisionMeshBlobEntity* mesh = xModelCollMesh(model);
    const hkpShape* source = mesh ? mesh->GetPhysicsShape(0) : nullptr;
    // An existing body is kept, and a model without a collision shape gets none; the tiki then
    // stays where it is placed, since Fall needs a body in the world.
    if (physicsObject || !source)
        return;
    const hkVector4 scale(asset->Scale.x.get(), asset->Scale.y.get(), asset->Scale.z.get());
    // A rigid body has no scale of its own, so the scale has to be worked into the shape.
    const hkpShape* shape = CHavokShapeBuilder::getInstance().getShape(source, scale);
    if (!shape)
        return;
    hkpRigidBodyCinfo info;
    info.m_shape = shape;
    // The simulation does not move a key-framed body: Fall moves the model and DriveBody takes the
    // body after it.
    info.m_motionType = hkpMotion::MOTION_KEYFRAMED;
    info.m_friction = kBodyFriction;
    info.m_restitution = kBodyRestitution;
    info.m_deactivatorType = hkpRigidBodyCinfo::DEACTIVATOR_SPATIAL;
    info.m_solverDeactivation = hkpRigidBodyCinfo::SOLVER_DEACTIVATION_MEDIUM;
    info.m_collisionFilterInfo = GetSceneInitCollisionFilter();
    // With a delay of 0 the contact callback comes at every step. Fall forgets its contacts after
    // each use, so skipped steps would look like lost footing.
    info.m_processContactCallbackDelay = 0;
    info.m_numUserDatasInContactPointProperties = 3;
    hkpInertiaTensorComputer::setShapeVolumeMassProperties(shape, 1.0f, info);
    info.m_position = hkVector4(model->Mat.pos.x, model->Mat.pos.y, model->Mat.pos.z);
    info.m_rotation = BodyRotation(model->Mat);
    // A plain key-framed body gets no contact points against fixed ones. The reporting quality
    // delivers them, and without it a falling tiki would never feel the ground; a hovering one has
    // no use for them.
    info.m_qualityType = isHovering ? HK_COLLIDABLE_QUALITY_KEYFRAMED : HK_COLLIDABLE_QUALITY_KEYFRAMED_REPORTING;
    physicsObject = xHavok_CreateRigidBody(info, int(QV_RPM_OWNER_XBASE));
    // Cast to xBase* before it becomes an integer, so that xBaseFromHavok can return the same
    // pointer to the contact listener.
    if (physicsObject)
        physicsObject->setUserData(reinterpret_cast<uintptr_t>(static_cast<xBase*>(this)));
}

// May be called at any time and repeatedly: it makes the body if there is none and leaves one that
// is already in the world alone, so listener and reference are not added twice.
void zTiki::StartPhysics()
{
    if (!physicsObject)
        InitPhysics();
    if (!physicsObject || xHavok_InSimWorld(physicsObject))
        return;
    // Without a listener a hovering tiki collects no contacts.
    if (!isHovering)
        physicsObject->addCollisionListener(&tikiListener);
    // The world takes a reference of its own; the tiki keeps the creation's, so
    // that its body outlives a world deleted first.
    physicsObject->addReference();
    xHavok_AddToSimWorld(physicsObject, HK_ENTITY_ACTIVATION_DO_ACTIVATE);
}

// Takes the body out of the world but keeps it, with the reference from its creation, so that
// StartPhysics can put the same one back. Reset and the destructor release it themselves.
void zTiki::StopPhysics()
{
    if (!physicsObject)
        return;
    physicsObject->removeCollisionListener(&tikiListener);
    xHavok_RemoveFromSimWorld(physicsObject);
}

void zTiki::DriveBody(float dt)
{
    const World::xOGModel* model = ogModel.data;
    if (!model || !physicsObject)
        return;
    const xVec3& p = model->Mat.pos;
    xHavok_UpdateRigidBodyMotion(physicsObject, hkVector4(p.x, p.y, p.z), BodyRotation(model->Mat), dt);
}

// --- Hits ---------------------------------------------------------------------------

void zTiki::ApplyModelSwap()
{
    if (!destructible || !destructible->swapModel)
        return;
    if (destructible->modelInstanceSwap)
        ogModel.SwapRenderModel(*destructible->modelInstanceSwap);
    // The request is cleared so that the swap happens once; didSwapModel stays set to tell Reset
    // that the first model must be put back.
    destructible->swapModel = false;
    destructible->didSwapModel = true;
}

xVec3 zTiki::Position() const
{
    if (const World::xOGModel* model = ogModel.data)
        return model->Mat.pos;
    return AssetPos(*asset);
}

void zTiki::Drop(uint64_t spawner)
{
    // A missing spawner means no drop.
    if (xBase* object = spawner ? zSceneFindObject(spawner) : nullptr)
        zCollectibles().AddRequest(object, "zTiki", Position() + kDropRaise, kDropExtent, this);
}

void zTiki::DestructibleHit(xBase* from, Sext::EventAny* params)
{
    // Four things end the hit here: no sender, a sender that is neither player nor tiki,
    // parameters without a source, and a hit the destructible sent itself, which would otherwise
    // go round in a circle.
    uint32_t rawSource = 0;
    if (!from || (from->baseType != kPlayerType && from->baseType != kType) ||
        !zEntEventParam(params, offsetof(Sext::EventActionHit, hitSource), rawSource) ||
        zEntSentByDestructible(zCombatEvent_Hit, params))
        return;
    const eHitSource source = eHitSource(rawSource);
    const float damage = DamageOfSource(source);
    // Sources worth nothing leave before the destructible is told, so they bring no drops either.
    if (damage == 0.0f)
        return;
    const uint32_t before = destructible->currentDamageTotal;
    // The points still open before the hit, held at 0 so that the unsigned subtraction cannot
    // wrap.
    const uint32_t left = destructible->totalHitPoints > before ? destructible->totalHitPoints - before : 0;
    // The destructible reads the hit (its damage and source) from one that
    // carries this damage.
    Sext::EventActionHit hit{};
    hit.damage = damage;
    hit.hitSource = source;
    zDestructible_EventCB(this, from, destructible, zCombatEvent_Hit, reinterpret_cast<Sext::EventAny*>(&hit));
    const uint32_t after = destructible->currentDamageTotal;
    // One drop for each point really taken. With 3 points in all and 1 gone, 2 are left; if a
    // blast of 1000 raises the total to 1001, the gain of 1000 is cut to 2 and two drops are made,
    // not a thousand.
    const uint32_t gained = std::min(after > before ? after - before : 0u, left);
    // The stun has already left above with no damage, so of the two villain sources only the
    // damaging one reaches this choice.
    const uint64_t spawner = VillainHit(source) ? asset->collectiblesGrumwickHit.Get() : asset->collectiblesHit.Get();
    for (uint32_t i = 0; i < gained; ++i)
        Drop(spawner);
    // Death is set by the "Destroy" event, so the state is looked at only after the destructible
    // has handled the hit. The flag later picks the drop in DeactivateTiki.
    if (VillainHit(source) && state == Death)
        destroyedByGrumwick = true;
    ApplyModelSwap();
}

int zTiki::HandleEvent(xBase* from, uint32_t event, Sext::EventAny* params)
{
    // A destroyed tiki is deaf to everything but being enabled or reset; late hits and collision
    // events cannot bring back its body or its model.
    if (state == Unactive && event != eEventEnable && event != eEventReset && event != eEventDebugReset)
        return 0;
    if (destructible)
    {
        // The destructible hears of these events before the tiki acts on them, except for those it
        // sent itself, which would only come back to it.
        if ((event == eEventCollisionOff || event == eEventInvisible || event == eEventDisable ||
             event == kEventTikiDestroy) &&
            !zEntSentByDestructible(event, params))
        {
            zDestructible_EventCB(this, from, destructible, event, params);
            ApplyModelSwap();
        }
        if (event == zCombatEvent_Hit)
            DestructibleHit(from, params);
    }
    switch (event)
    {
    case zCombatEvent_Hit:
    {
        const World::xOGModel* model = ogModel.data;
        // A hit during the reaction does not start it again, as the timer must be exactly 0. The
        // test for Death is needed because DestructibleHit above may just have killed the tiki,
        // and Hit would overwrite that.
        if (state != Death && hitTimer == 0.0f && model && model->Anim)
        {
            state = Hit;
            hitTimer = kHitReactionTime;
        }
        break;
    }
    // Only marks the tiki; hiding, blast and drop wait for the next Update, so that nothing is
    // torn down in the middle of an event.
    case kEventTikiDestroy: state = Death; break;
    case kEventFluidBegin:
        if (type == TikiType::Fluid)
            state = FluidFill;
        break;
    case eEventSceneBeginLate:
        // The same three conditions guard every start of the body from an event: the level part is
        // shown, the tiki is not destroyed and its collision is on.
        if (bspOn && state != Unactive && tikiCollisionOn)
            StartPhysics();
        break;
    case eEventVisible:
    case eEventAppear:
        // Showing falls through to switching collision on, and hiding below to switching it off,
        // while the two collision events leave visibility as it is.
        visible = true;
        Show();
        [[fallthrough]];
    case eEventCollisionOn:
        tikiCollisionOn = true;
        if (bspOn && state != Unactive)
            StartPhysics();
        break;
    case eEventInvisible:
    case eEventDisappear:
        visible = false;
        if (World::xOGModel* model = ogModel.data)
            model->Hide();
        [[fallthrough]];
    case eEventCollisionOff:
        StopPhysics();
        tikiCollisionOn = false;
        depen = 0.0f;
        depenEntitySurfaceVel = {};
        // With the body gone no contact can confirm the carrier, so both pointers are dropped.
        depenEntity = driverEntity = nullptr;
        break;
    case eEventReset: Reset(); break;
    case eEventDebugReset: DebugReset(); break;
    case eEventSceneBegin:
        if (destructible)
            zDestructible_RegisterFX(destructible);
        break;
    default: zEntDriveEvent(this, from, event, params); break;
    }
    return 0;
}

// --- Frame --------------------------------------------------------------------------

bool zTiki::Fall(float dt)
{
    World::xOGModel* model = ogModel.data;
    if (!model)
        return false;
    // Counts down the 0.1 second grace that settling grants, so that a short gap in the contacts
    // does not start a fall.
    fallWaitTimer -= dt;
    // The carrier has to be confirmed by a contact before each fall step, since ClearContacts
    // empties depenEntity every time. Standing on something else, or on nothing, ends the ride.
    if (driverEntity && driverEntity != depenEntity)
        LeaveDriver();
    xVec3& pos = model->Mat.pos;
    if (depen > kRestingDepen)
    {
        // Pushed out of what it sank into, a little more than the rest depth.
        const float rise = kRiseExtra + (depen - kRestingDepen);
        pos.y += rise;
        // Each move of its own is added here as well, because DriveCauseMove rebuilds the position
        // from the start of the ride plus this sum; a move left out would be lost on a carrier.
        accumRelPos.y += rise;
        if (ySpeed < kLandSoundSpeed)
        {
            if (zSoundAssetMultiple* sound = g_game.world->PlacedSound(asset->LandSoundFX.Get()))
                sound->Play(id, &pos, 0xFFFFFFFFu);
        }
        // Comes after the sound test, which needs the speed of the landing and not of the rebound.
        if (ySpeed < 0.0f)
            ySpeed *= kBounce;
    }
    bool falls = fallWaitTimer <= 0.0f;
    if (depen > 0.0f)
    {
        // A touching tiki is still in motion unless it is slow enough to settle just below,
        // whatever the wait timer says.
        falls = true;
        if (ySpeed >= 0.0f && ySpeed < kSettleSpeed)
        {
            ySpeed = 0.0f;
            fallWaitTimer = kSettleWait;
            settled = true;
            falls = false;
            // Attached once for each carrier: while the same one is confirmed the second test
            // fails and the ride goes on undisturbed.
            if (depenEntity && depenEntity != driverEntity)
            {
                depenEntity->DriveAttach(this, 0, -1);
                driverEntity = depenEntity;
            }
        }
        // A moving surface takes the tiki along: 2 units a second over a frame of 1/60 second
        // shift it by about 0.033.
        const xVec3 carried = depenEntitySurfaceVel * dt;
        pos += carried;
        accumRelPos += carried;
        // Standing on what hurts: blown up by the countdown's self-hit.
        if (isOnDamageSurface)
            explodeCountdown = dt;
        // All contact values have been used by now; the next physics steps fill them afresh.
        ClearContacts();
    }
    else
    {
        // In the air it counts as unsettled, so Update goes on calling Fall even if the body falls
        // asleep.
        settled = false;
        deactivatedOnce = false;
    }
    if (falls && state != Death)
    {
        // The speed changes before the position, and the speed itself is not multiplied by dt
        // again, being in units a frame. A settled tiki whose wait has run out starts from 0 here.
        ySpeed += kTikiGravity * dt;
        pos.y += ySpeed;
        accumRelPos.y += ySpeed;
    }
    return true;
}

// The order of the steps matters: the state and the body come first, then the waking and the
// animation, then the fall, and only after it the body and the riders, which need the final
// position. The countdown comes last, so that a harmful surface found by the fall acts in the same
// update.
void zTiki::Update(float dt)
{
    // 1. A destroyed tiki: nothing; a dying one is deactivated.
    if (state == Unactive)
        return;
    World::xOGModel* model = ogModel.data;
    if (state == Death)
    {
        // Sets the state to Unactive, so this branch runs once for each death.
        DeactivateTiki(false);
        if (model && IsAnimatedThisFrame())
        {
            xModelUpdate(model, dt);
            xModelEval(model);
        }
        return;
    }
    // 2. The body, made once.
    if (tikiCollisionOn && !physicsObject)
        StartPhysics();
    // 3.
    hitTimer = std::max(hitTimer - dt, 0.0f);
    // HandleEvent compares the timer with exactly 0, so a tiny rest is cut off to keep it from
    // blocking a new reaction for one more update.
    if (hitTimer < 0.00001f)
        hitTimer = 0.0f;

    // 4. Waking by the first player's horizontal distance.
    xVec3 player{};
    const bool hasPlayer = zPlayers().ModelPosition(0, player);
    const xVec3 at = Position();
    if (hasPlayer)
    {
        // Height is left out: a player high above the tiki still wakes it.
        const float dx = player.x - at.x, dz = player.z - at.z;
        const float d = dx * dx + dz * dz;
        // Only Idle and IdleActive change places here; a hit or a filling tiki keeps its state. At
        // exactly the limit neither branch is taken, so the tiki stays as it is.
        if (state == Idle && visible && d < sqrDistActivation)
        {
            state = IdleActive;
            SetBlend(0.0f);
        }
        else if (state == IdleActive && (!visible || d > sqrDistActivation))
        {
            state = Idle;
            SetBlend(1.0f);
        }
    }

    // 5.
    if (model && IsAnimatedThisFrame())
    {
        xModelUpdate(model, dt);
        xModelEval(model);
    }

    // 6. The fall, while unsettled or while the body is awake.
    const xVec3 before = model ? model->Mat.pos : xVec3{};
    const bool inWorld = physicsObject && xHavok_InSimWorld(physicsObject);
    // A settled tiki whose body sleeps rests and is not moved. In all cases without a fall the
    // contacts are thrown away below, so that a later fall does not start from old ones.
    if (!isHovering && inWorld && (!settled || physicsObject->isActive()))
        Fall(dt);
    else
        ClearContacts();

    // 7. The body follows the model; riders follow the tiki.
    if (model && !(model->Mat.pos == before))
    {
        if (inWorld)
            DriveBody(dt);
        if (isDriving)
            DriveMoved();
        // Remembers that the body was in motion, so that the first update without movement can
        // bring it to rest.
        requiresPhysicsFreeze = true;
    }
    else if (requiresPhysicsFreeze && model)
    {
        // One more call at the model's place, with a time of 0, ends the motion given to the body
        // while the tiki moved; later still updates skip it.
        if (inWorld)
            xHavok_UpdateRigidBodyMotion(physicsObject, hkVector4(model->Mat.pos.x, model->Mat.pos.y, model->Mat.pos.z),
                                         BodyRotation(model->Mat), 0.0f);
        requiresPhysicsFreeze = false;
    }

    // 8. A body the kit put to sleep is woken once, to find its footing again.
    if (inWorld && !physicsObject->isActive() && !deactivatedOnce)
    {
        // The flag keeps a resting body from being woken at every update. It is cleared when a
        // contact goes away or Fall finds none, so a tiki whose ground vanishes is woken again and
        // can fall.
        physicsObject->activate();
        deactivatedOnce = true;
    }

    // 9. The countdown ends in a self-hit that destroys the tiki.
    if (explodeCountdown > 0.0f)
    {
        // Fall sets the countdown to dt on a harmful surface, so that this subtraction gives 0 and
        // the blast follows in the same update.
        explodeCountdown -= dt;
        if (explodeCountdown < 0.0001f)
        {
            // Cleared before the event is sent, so that whatever the hit sets off already finds
            // the countdown over.
            explodeCountdown = 0.0f;
            Sext::EventActionHit hit{};
            hit.damage = kSelfHitDamage;
            // The source matters more than the damage above: DestructibleHit works out the damage
            // again from it, and this one is worth 1000. The tiki is its own sender, which the
            // sender test lets through.
            hit.hitSource = eHitSource::eHitSourceSPIN_TUMBELBUFF_ATTACK;
            zEntEvent(this, 0, this, zCombatEvent_Hit, reinterpret_cast<Sext::EventAny*>(&hit), sizeof hit, FE_YES);
        }
    }
    // 10. An explosive tiki's countdown starts once when the first player comes
    // close (none while dying: its self-hit has just destroyed it).
    if (type == TikiType::Explosive && state != Unactive && state != Death && explodeCountdown == 0.0f &&
        hasPlayer && (player - at).dot(player - at) <= sqrDistExplosionActivation)
    {
        // A stored countdown that is no positive number would start again (with
        // its notice) every frame, or never end: such a countdown ends at the
        // next step.
        const float countdown = asset->explosionCountdownFromProximity.get();
        explodeCountdown = countdown > 0.0f && std::isfinite(countdown) ? countdown
                                                                        : std::numeric_limits<float>::min();
        zEntEvent(nullptr, 0, this, kEventCountdownStart, nullptr, FE_YES);
    }
}

// The one way out of play, used both for a death in the game and for a tiki loaded as destroyed. A
// loaded one stops after the hiding, so that blast, notice and drop do not happen a second time.
void zTiki::DeactivateTiki(bool fromLoad)
{
    if (World::xOGModel* model = ogModel.data)
        model->Hide();
    baseFlags &= uint16_t(~XBASE_ENABLED);
    StopPhysics();
    // Set before the blast below, so that if it hits this tiki too, HandleEvent ignores the hit.
    state = Unactive;
    LeaveDriver();
    if (fromLoad)
        return;
    if (type == TikiType::Explosive)
    {
        sphere_damage(this, Position(), kBlastRadius, kBlastDamage, kBlastDamage, kBlastDamage, 0.0f, 0.0f,
                      eHitSource::eHitSourceEXPLOSION, zHT_GENERAL, 0, nullptr);
        // Enabled for the moment of the notice, so that its links fire.
        baseFlags |= XBASE_ENABLED;
        zEntEvent(nullptr, 0, this, kEventCountdownEnd, nullptr, FE_YES);
        baseFlags &= uint16_t(~XBASE_ENABLED);
    }
    // The kind of drop depends on who dealt the last blow; a spawner of 0 or one not found in the
    // scene gives nothing.
    Drop(destroyedByGrumwick ? asset->collectiblesGrumwick.Get() : asset->collectibles.Get());
}

// --- Visibility, saving, questions ----------------------------------------------------

void zTiki::Show()
{
    World::xOGModel* model = ogModel.data;
    // Events and the level each have their own switch, visible and bspOn, and the model appears
    // only when both allow it. An order to show that comes while the level part is hidden is thus
    // kept for later.
    if (model && visible && bspOn && state != Unactive)
        model->Show();
}

void zTiki::SetBSPVisible(bool on)
{
    bspOn = on;
    if (on)
        Show();
    else if (World::xOGModel* model = ogModel.data)
        model->Hide();
    // A hidden level part takes the body away too, but tikiCollisionOn is not changed, so the body
    // returns with the part unless an event had switched collision off.
    if (bspOn && state != Unactive && tikiCollisionOn)
        StartPhysics();
    else
        StopPhysics();
}

void zTiki::TikiSave(xSerial* serial)
{
    xBaseSave(this, serial);
    // This one bit follows the base's data, and TikiLoad has to read in the same order. Position,
    // damage and countdown are not written here.
    serial->Write_b1(state == Unactive ? 1 : 0);
}

void zTiki::TikiLoad(xSerial* serial)
{
    xBaseLoad(this, serial);
    int destroyed = 0;
    serial->Read_b1(&destroyed);
    // A clear bit changes nothing: loading does not revive a tiki that is already destroyed.
    if (destroyed)
        DeactivateTiki(true);
}

bool zTiki::CheckHammerRecoil() const
{
    const zQXPlayer* hero = globals.players.numPlayers > 0 ? zQXPlayerFrom(globals.players.playerArray[0]) : nullptr;
    return CheckHammerRecoil(hero && hero->powerupState == ePowerup_Tumbelbuff);
}

bool zTiki::CheckHammerRecoil(bool buffed) const
{
    // Fluid tikis always throw the hammer back, whatever their destructible accepts; a tiki of
    // another type without a destructible never does.
    if (type == TikiType::Fluid)
        return true;
    if (!destructible)
        return false;
    const uint32_t hammer = HitFilterNS::TranslateHitSource(buffed ? eHitSource::eHitSourceHAMMER_TUMBELBUFF_ATTACK
                                                                   : eHitSource::eHitSourceHAMMER_ATTACK);
    // The hammer recoils when its bit is missing from the destructible's filter. The buffed hammer
    // is asked about under its own source, so it may pass where the plain one bounces.
    return (destructible->hitTypeFilter & hammer) == 0;
}

xVec3 zTiki::GetCenter() const
{
    const World::xOGModel* model = ogModel.data;
    if (!model)
        return AssetPos(*asset);
    // A scale of 0 in x is taken as no scale set, and 1 is used for the height.
    const float yScale = model->Scale.x == 0.0f ? 1.0f : model->Scale.y;
    // Half a unit for each unit of y scale along the model's own up: a tiki scaled to 2 has its
    // center 1 unit above its origin, and a tilted one has it off to the side.
    return model->Mat.pos + model->Mat.up * (0.5f * yScale);
}

// The pointer leads into the live model, so it shows later moves and must not be kept beyond that
// model.
xMat4x3* zTiki::GetAttachMat()
{
    World::xOGModel* model = ogModel.data;
    return model ? &model->Mat : nullptr;
}

const xVec3* zTiki::GetSoundPosition() const
{
    const World::xOGModel* model = ogModel.data;
    return model ? &model->Mat.pos : nullptr;
}

// --- Riding -------------------------------------------------------------------------

xMat4x3* zTiki::DriveGetCurMat(int)
{
    return GetAttachMat();
}

bool zTiki::DrivePrep(World::xOGEntity*)
{
    // A new ride starts with no movement of its own; an old sum would shift the tiki on the
    // carrier's first move.
    accumRelPos = {};
    return true;
}

void zTiki::DriveAttach(World::xOGEntity* passenger, unsigned int flags, int)
{
    if (const xMat4x3* mat = GetAttachMat())
    {
        xEntDriveAttachAt(this, *mat, passenger, flags);
        // Tells Update that something rides here, so that it passes its movement on through
        // DriveMoved.
        isDriving = true;
    }
}

void zTiki::DriveCauseMove(xMat4x3* carrier, xMat4x3* relativeMat, xMat4x3*, xMat4x3* passengerOriginalMat, bool,
                           bool, float, float dt)
{
    World::xOGModel* model = ogModel.data;
    if (!model || !carrier || !relativeMat || !passengerOriginalMat)
        return;
    // Where it stood when it began to ride, plus its own movement since, carried
    // by the driver's motion since then.
    xMat4x3 motion;
    xMat4x3Mul(&motion, relativeMat, carrier);
    // Starting from the original position each time keeps the carrier's motion from being added
    // twice. If the tiki began at (5, 1, 0), has sunk by 0.2 and the carrier has since moved 3
    // along x, the result is (8, 0.8, 0).
    const xVec3 start = passengerOriginalMat->pos + accumRelPos;
    // Only the position is written: the tiki is carried round by a turning carrier but keeps its
    // own facing.
    xMat4x3Toworld(&model->Mat.pos, &motion, &start);
    if (physicsObject && xHavok_InSimWorld(physicsObject))
        DriveBody(dt);
}

// --- Contacts -----------------------------------------------------------------------

void zTikiCollisionListener::contactProcessCallback(hkpContactProcessEvent& event)
{
    xBase* first = xBaseFromHavok(event.m_collidableA);
    xBase* second = xBaseFromHavok(event.m_collidableB);
    // The owner may be on either side of the pair; flipped says it is the second, so that the
    // normal and the other body can be read the right way round.
    const bool flipped = second == owner;
    xBase* other = flipped ? first : second;
    if (!flipped && first != owner)
        return;
    owner->CollisionCallback(other, event, flipped);
}

void zTikiCollisionListener::contactPointRemovedCallback(const hkpCollidable*, const hkpCollidable*)
{
    // Its footing may have changed, so Update may wake the sleeping body once more.
    owner->deactivatedOnce = false;
}

// Moves nothing: it only notes the deepest push from below and what it came from, over all the
// contacts since the last ClearContacts, and leaves the rest to Fall.
void zTiki::CollisionCallback(xBase* other, const hkpContactProcessEvent& event, bool flipped)
{
    if (other && (other->typeID == kShrapnelType || other->typeID == kFloatingCollectibleType ||
                  other->typeID == kProjectileType))
        return;
    zTiki* otherTiki = other ? xBaseCast<zTiki>(other) : nullptr;
    if (otherTiki)
    {
        const xVec3 d = otherTiki->Position() - Position();
        // 0.8 is the square of about 0.894. Tikis 0.9 apart give 0.81 and ignore each other; at
        // 0.8 apart, 0.64, one can stand on the other.
        if (d.x * d.x + d.z * d.z > kStackDist2)
            return;
    }
    const hkpCollidable* otherCollidable = flipped ? event.m_collidableA : event.m_collidableB;
    auto* otherBody = otherCollidable ? dynamic_cast<hkpRigidBody*>(otherCollidable->getOwner()) : nullptr;
    const int otherSide = flipped ? 0 : 1;
    bool taken = false;
    int takenPoint = 0;
    xVec3 takenNormal{};
    for (int i = 0; i < event.m_numContactPoints; ++i)
    {
        const hkpContactPoint& point = event.m_contactPoints[i];
        const float distance = point.getDistance();
        xVec3 normal{point.getNormal().x(), point.getNormal().y(), point.getNormal().z()};
        // The kit's normal points from the second body to the first. With the tiki second it has
        // to be turned round, so that a positive y means support from below in both cases.
        if (flipped)
            normal *= -1.0f;
        // Only real overlap, a negative distance, on a surface that faces upwards counts; walls
        // and ceilings do not hold a tiki up.
        if (distance >= 0.0f || normal.y <= 0.0f)
            continue;
        // The upward part of the push: an overlap of 0.05 on a slope whose normal has a y of 0.8
        // gives 0.04.
        const float push = -normal.y * distance;
        if (push <= depen)
            continue;
        depen = push;
        taken = true;
        takenPoint = i;
        takenNormal = normal;
        // Platforms and hovering tikis carry directly. A tiki that itself rides passes on its
        // carrier, so a whole stack hangs on the platform and not on one another. Anything else
        // supports without carrying.
        if (other && other->typeID == zPlatform::kType)
            depenEntity = static_cast<World::xOGEntity*>(other);
        else if (otherTiki && otherTiki->isHovering)
            depenEntity = otherTiki;
        else if (otherTiki && otherTiki->driverEntity)
            depenEntity = otherTiki->driverEntity;
        else
            depenEntity = nullptr;
    }
    // The surface is looked up only if this pair gave the deepest push so far and the other side
    // is an entity with a rigid body.
    if (!taken || !otherBody || !xEntFromBase(other))
        return;
    const hkpContactPointProperties* properties =
        event.m_contactPointProperties ? event.m_contactPointProperties[takenPoint] : nullptr;
    // The key tells which part of the other shape was touched. Its side depends on the order of
    // the pair, and it is 0 when the contact has no properties.
    const uint32_t key = properties ? properties->getExtendedUserData(otherSide, 0) : 0;
    xVec3 velocity;
    const Sext::SurfaceGamePlay* surface = xGetSurface(otherBody, key, takenNormal, velocity);
    depenEntitySurfaceVel = velocity;
    if (surface && surface->InstantDamageAmount.get() > 0.0f)
        isOnDamageSurface = true;
}

// --- State dump ---------------------------------------------------------------------

void zTiki::DumpState(System::JsonWriter& json) const
{
    const World::xOGModel* model = ogModel.data;
    json.Key("tikiType");
    json.Int(static_cast<int32_t>(type));
    json.Key("solid");
    // Reports whether the body is really in the world, which can differ from the tikiCollisionOn
    // switch.
    json.Bool(physicsObject && xHavok_InSimWorld(physicsObject));
    json.Key("state");
    json.Int(state);
    json.Key("settled");
    json.Bool(settled);
    json.Key("explodeCountdown");
    json.Float(explodeCountdown);
    // The bit its save keeps: destroyed.
    json.Key("destroyed");
    json.Bool(state == Unactive);
    json.Key("shown");
    json.Bool(model && model->IsShown());
    json.Key("position");
    json.BeginArray();
    const xVec3 at = Position();
    for (float v : {at.x, at.y, at.z})
        json.Float(v);
    json.EndArray();
    json.Key("rides");
    json.Hex(driverEntity ? driverEntity->id : 0);
    zDestructible_DumpState(json, destructible);
}
