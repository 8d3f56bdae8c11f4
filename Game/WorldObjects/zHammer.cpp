// Hammers: the four states, the damage sphere, the impact's rumble, the
// "Hammer" animation table, riding.
#include "Game/WorldObjects/zHammer.h"

#include "Core/x/RenderedPhysicsModel.h"
#include "Core/x/xBaseHavok.h"
#include "Core/x/xDrivenLink.h"
#include "Core/x/xEnt.h"
#include "Core/x/xEvent.h"
#include "Core/x/xGameServices.h"
#include "Core/x/xGlobals.h"
#include "Core/x/xModel.h"
#include "Core/x/xOGModel.h"
#include "Core/x/xRecordFinite.h"
#include "Engine/Physics/HavokWorld.h"
#include "Engine/System/StateDump.h"
#include "Engine/Util/RTTID.h"
#include "Engine/World/EntityManager.h"
#include "Game/Combat/zCombatDamage.h"
#include "Game/Entities/zEntCommonEvents.h"
#include "Game/Frame/zScene.h"
#include "Game/Services/zRumbleEmitters.h"
#include "Game/WorldObjects/zAnimTableList.h"
#include "Platform/Physics/hkpCollectors.h"
#include "Platform/Physics/hkpShape.h"
#include "Platform/OS/OS.h"
#include "Platform/Physics/hkpWorld.h"
#include "Schema/Sext/InteractiveObjects.h"

#include <cmath>

namespace {

using namespace zHammerNS;
using State = zHammer::State;

// CheckForHit passes on only bodies whose owner has one of these three base types; every other
// overlap is ignored.
constexpr uint32_t kTypeNPCEntity = 56, kTypeNPCBase = 57, kTypePlayer = 85;
constexpr float kBlend = 0.15f;
// Used in two ways: as a distance when a stroke is about to end, and as a squared length when
// DoHitDamage tests for a victim almost exactly below the centre.
constexpr float kEpsilon = 0.00001f;

Util::RTTID_CreateRegistration s_hammerCreate("Hammer", &xBaseCreateEntry<Sext::zHammerAsset, &zHammer::Create>);

int HammerEvent(xBase* from, xBase* to, uint32_t event, Sext::EventAny* params)
{
    auto* hammer = xBaseCast<zHammer>(to);
    return hammer ? hammer->HandleEvent(from, event, params) : 1;
}

// The four states form a ring. Up ends by time, strike and recoil end by distance travelled, and
// impact ends only when the animation table's callback says so. The state objects keep no data of
// their own between visits: timer, height and switch all live in the hammer.
class StateUp final : public State
{
public:
    explicit StateUp(zHammer* h) : State(h, State_Up) {}
    void Enter() override
    {
        zEntEvent(hammer, 0, hammer, zHammer::kEventHammerRaised, nullptr, 0, FE_YES);
        // Only the bookkeeping is set here. The model has already been raised, by Reset or by the
        // last step of the recoil.
        hammer->curRelY = hammer->strikeDistance;
    }
    void Update(float) override
    {
        // The timer keeps running while the hammer is off, and switching it on does not restart
        // it. With a wait time of 2 seconds, a hammer that stood off for 5 strikes on the first
        // update after it is switched on.
        if (hammer->on && hammer->stateTimer >= hammer->asset->waitTime.get())
            hammer->ChangeState(hammer->stateStrike);
    }
};

class StateStrike final : public State
{
public:
    explicit StateStrike(zHammer* h) : State(h, State_Strike) {}
    void Enter() override
    {
        hammer->curRelY = hammer->strikeDistance;
        zEntEvent(hammer, 0, hammer, zHammer::kEventHammerStrike, nullptr, 0, FE_YES);
    }
    void Update(float dt) override
    {
        // Tested before the head moves, so this uses the height the previous update left; the
        // lowest position is tested by the impact state.
        hammer->CheckForHit();
        const float drop = strikeSpeed * dt;
        // The last step covers just the height that is left, so the head never sinks below its
        // impact point. At 60 updates a second a step is about 0.5 units, so a strike distance of
        // 4 takes about 8 updates. A strike distance of 0 lands on the first update.
        if (hammer->curRelY - drop < kEpsilon)
        {
            hammer->MoveHead(-hammer->curRelY);
            hammer->curRelY = 0.0f;
            hammer->ChangeState(hammer->stateImpact);
            return;
        }
        hammer->MoveHead(-drop);
        hammer->curRelY -= drop;
    }
};

class StateImpact final : public State
{
public:
    explicit StateImpact(zHammer* h) : State(h, State_Impact) {}
    void Enter() override
    {
        hammer->curRelY = 0.0f;
        // Done on entry, so the rumble is requested once per landing and not on each update spent
        // in this state.
        hammer->DoImpactEffects();
    }
    // There is no way out of the state here: anHammerImpactToRecoilCB makes the change. Until then
    // each update tests for hits again, and nothing remembers who was hit before.
    void Update(float) override { hammer->CheckForHit(); }
};

class StateRecoil final : public State
{
public:
    explicit StateRecoil(zHammer* h) : State(h, State_Recoil) {}
    void Enter() override { hammer->curRelY = 0.0f; }
    void Update(float dt) override
    {
        const float rise = recoilSpeed * dt;
        // The mirror of the strike's ending: the last step is cut to the height still missing and
        // curRelY is set to the exact strike distance. Rising 4 units at 2.2 a second takes about
        // 1.8 seconds, against about 0.13 for the fall.
        if (kEpsilon + hammer->curRelY + rise > hammer->strikeDistance)
        {
            hammer->MoveHead(hammer->strikeDistance - hammer->curRelY);
            hammer->curRelY = hammer->strikeDistance;
            hammer->ChangeState(hammer->stateUp);
            return;
        }
        hammer->MoveHead(rise);
        hammer->curRelY += rise;
    }
};

// --- Animation table -----------------------------------------------------------------

zHammer* HammerOf(void* object)
{
    // The pointer was handed over as an xEffectAttachIntf in Setup, so it has to be turned back
    // into that same type first. A direct cast from void to zHammer would give a wrong address if
    // that base does not lie at the start of the object.
    return object ? dynamic_cast<zHammer*>(static_cast<xEffectAttachIntf*>(object)) : nullptr;
}

uint32_t anHammerStrikeCheck(xAnimTransition*, xAnimSingle*, void* object)
{
    const zHammer* hammer = HammerOf(object);
    return hammer && hammer->on && hammer->StateNumber() == State::State_Strike;
}

uint32_t anHammerImpactCheck(xAnimTransition*, xAnimSingle*, void* object)
{
    const zHammer* hammer = HammerOf(object);
    return hammer && hammer->StateNumber() == State::State_Impact;
}

uint32_t anHammerIdleCheck(xAnimTransition*, xAnimSingle*, void* object)
{
    const zHammer* hammer = HammerOf(object);
    return hammer && hammer->StateNumber() == State::State_Up;
}

// The one place that puts the hammer into recoil. Without this callback on the transition, the
// head would stay down in the impact state.
uint32_t anHammerImpactToRecoilCB(xAnimTransition*, xAnimSingle*, void* object)
{
    if (zHammer* hammer = HammerOf(object))
        hammer->ChangeState(hammer->stateRecoil);
    return 0;
}

// Three of the transitions follow the state machine by polling StateNumber. The one out of the
// impact works the other way round: the animation decides when, and the state follows.
void BuildHammerTable(xAnimTable* table, uint64_t)
{
    using L = zAnimTableList;
    L::State(table, "HammerUp", AnimState_EndLoop);
    L::State(table, "HammerStriking", AnimState_EndLoop);
    L::State(table, "HammerImpact", AnimState_EndTransition);
    L::State(table, "HammerRecoil", AnimState_EndLoop);
    L::Transition(table, "HammerUp", "HammerStriking", anHammerStrikeCheck, 0, kBlend);
    L::Transition(table, "HammerStriking", "HammerImpact", anHammerImpactCheck, 0, kBlend);
    // It has no check function, so its moment comes from the animation and not from the hammer's
    // state.
    L::Transition(table, "HammerImpact", "HammerRecoil", nullptr, AnimTran_Default, kBlend, anHammerImpactToRecoilCB);
    L::Transition(table, "HammerRecoil", "HammerUp", anHammerIdleCheck, 0, kBlend);
}

zAnimTableList s_hammerTables("Hammer", eAnimSetType_Hammer, BuildHammerTable);

zTransparentHelper* HelperOf(xBase* object)
{
    zHammer* hammer = xBaseCast<zHammer>(object);
    return hammer ? &hammer->TransparentHelper : nullptr;
}

} // namespace

xAnimTable* zHammer::FindAnimTable(uint64_t setUid)
{
    return s_hammerTables.Find(setUid);
}

void zHammer::InstallAnimTables()
{
    s_hammerTables.Install();
    zTransparentInstallKind(kType, HelperOf);
}

void zHammer::RemoveAnimTables()
{
    s_hammerTables.Remove();
    zTransparentInstallKind(kType, nullptr);
}

// --- Life ---------------------------------------------------------------------------

zHammer::zHammer(World::EntityHandleBase* handle) : zRideableModelEntity(handle)
{
    // Made once and reused; ChangeState only swaps pointers. The hammer owns all four and deletes
    // them in its destructor, so nothing else may delete a state.
    stateUp = new StateUp(this);
    stateStrike = new StateStrike(this);
    stateImpact = new StateImpact(this);
    stateRecoil = new StateRecoil(this);
    accumRelMat = g_I3;
}

zHammer::~zHammer()
{
    // Links and physics are taken down first, while the hammer is still a whole object; members
    // and base classes are destroyed only after this body ends.
    zNeoDrivenLinkRemoveChild(this);
    placed.StopPhysics();
    delete stateUp;
    delete stateStrike;
    delete stateImpact;
    delete stateRecoil;
}

World::Entity* zHammer::Create(World::EntityHandleBase* handle, Sext::zHammerAsset* asset)
{
    zHammer* hammer = xBaseNew<zHammer>(handle);
    if (!hammer)
        return nullptr;
    // The record is borrowed. It is read again by Setup, by each Reset and by the up state on
    // every update, so it has to outlive the hammer or be replaced by a new one.
    hammer->asset = asset;
    Sext::RenderedPhysicsModelAsset& rpm = asset->rpmAsset;
    xPlacementFinite("Hammer", asset->base.id.Get(), {"orientation", rpm.orientation, "pos", rpm.pos});
    // A strike distance that is no number would reach the model's matrix and
    // the body: the hammer strikes from where it stands instead.
    if (!std::isfinite(asset->strikeDistance.get()))
        OSReport("Hammer 0x%016llX: its strikeDistance is %g, not a finite number; it is taken as 0\n",
                 static_cast<unsigned long long>(asset->base.id.Get()), double(asset->strikeDistance.get()));
    hammer->placed.Place(hammer, rpm.modelInstance, {rpm.pos.x.get(), rpm.pos.y.get(), rpm.pos.z.get()},
                         rpm.orientation.yaw.get(), rpm.orientation.pitch.get(), rpm.orientation.roll.get(),
                         World::ModelInstanceArticle::eDontCastShadow);
    xBaseInit(hammer, &asset->base);
    hammer->eventFunc = HammerEvent;
    hammer->baseFlags |= XBASE_ENABLED;
    return hammer;
}

// Reset comes last because it restarts the animation on the model and enters the up state, which
// sends the raised event.
void zHammer::Setup()
{
    placed.StartPhysics(this, asset->rpmAsset.modelInstance, eKeyFrameObjLayer);
    s_hammerTables.GiveModelPlayer(ogModel.data, static_cast<xEffectAttachIntf*>(this), asset->AnimationSetID.Get());
    Reset();
}

void zHammer::Reset()
{
    xBaseReset(this, &asset->base);
    baseFlags |= XBASE_ENABLED;
    linkArray = &asset->EventLinksNew;
    on = asset->startOn.get();
    damageSphereRadius = damageRadius;
    const Sext::RenderedPhysicsModelAsset& rpm = asset->rpmAsset;
    if (World::xOGModel* model = ogModel.data)
    {
        xMat3x3Euler(&model->Mat, rpm.orientation.yaw.get(), rpm.orientation.pitch.get(), rpm.orientation.roll.get());
        // The record's position is where the head lands, not where it waits. It must be written
        // back before MoveHead, which only adds to it; otherwise each reset would lift the hammer
        // further. With a height of 10 and a strike distance of 4, the head waits at 14 and lands
        // at 10.
        model->Mat.pos = {rpm.pos.x.get(), rpm.pos.y.get(), rpm.pos.z.get()};
        zAnimTableList::Restart(model);
    }
    accumRelMat = g_I3;
    const float distance = asset->strikeDistance.get();
    strikeDistance = std::isfinite(distance) ? distance : 0.0f;
    MoveHead(strikeDistance);
    curRelY = strikeDistance;
    // Cleared so that ChangeState does not call Exit on the state being abandoned. Entering the up
    // state then sends the raised event on every reset.
    currentState = nullptr;
    ChangeState(stateUp);
    TransparentHelper.Reset(this, asset->GoTransparent.get());
}

// The timer is zeroed before either hook runs, so Exit cannot read how long the old state lasted.
// Passing the current state again leaves and re-enters it; null leaves the hammer with no state,
// and StateNumber gives 0.
void zHammer::ChangeState(State* state)
{
    stateTimer = 0.0f;
    if (currentState)
        currentState->Exit();
    currentState = state;
    if (currentState)
        currentState->Enter();
}

// Leaves curRelY alone, so each caller has to change it by the same amount. The motion is recorded
// for riders even when there is no model.
void zHammer::MoveHead(float dy)
{
    if (World::xOGModel* model = ogModel.data)
        model->Mat.pos.y += dy;
    accumRelMat.pos.y += dy;
}

// The order matters: the body is driven to the pose the last update left, then the animation
// advances, then the state may move the head, and the render data is refreshed last so that it
// shows this update's move. The body therefore trails the model by one update.
void zHammer::Update(float dt)
{
    stateTimer += dt;
    UpdatePhysFromRender(dt);
    World::xOGModel* model = ogModel.data;
    if (model && model->Anim)
    {
        xModelUpdate(model, dt);
        xModelEval(model);
    }
    if (currentState)
        currentState->Update(dt);
    if (model)
        model->UpdateRender();
    TransparentHelper.Update(dt, this);
}

void zHammer::UpdatePhysFromRender(float dt)
{
    const World::xOGModel* model = ogModel.data;
    if (!model || !placed.body)
        return;
    hkTransform pose;
    RenderedPhysicsModel::ConvertxMatTransformToHavok(model->Mat, pose, false);
    xHavok_UpdateRigidBodyMotion(placed.body, pose.getOrigin(), pose.getRotation(), dt);
}

// --- Hits ---------------------------------------------------------------------------

void zHammer::UpdateDamageSphere()
{
    const World::xOGModel* model = ogModel.data;
    // The centre lies 2 units above the model's origin and the radius is 2.5. For a head at height
    // 10 the sphere reaches from 9.5 to 14.5.
    damageCentre = (model ? model->Mat.pos : xVec3{}) + damageOffset;
    damageSphereRadius = damageRadius;
}

void zHammer::CheckForHit()
{
    UpdateDamageSphere();
    hkpWorld* world = xHavok_GetWorld();
    if (!world)
        return;
    auto* sphere = new hkpSphereShape(damageSphereRadius);
    const hkpCollidable query(sphere,
                              hkTransform(hkQuaternion::getIdentity(),
                                          hkVector4(damageCentre.x, damageCentre.y, damageCentre.z)),
                              0);
    hkpAllCdBodyPairCollector collector;
    world->getPenetrations(&query, *world->getCollisionInput(), collector);
    // Drops the reference that came with creating the shape, which frees it. This has to wait
    // until the query has run, because the collidable points at the shape.
    sphere->removeReference();
    for (const hkpRootCdBodyPair& pair : collector.getHits())
    {
        // The query can be on either side of a pair, so the other side is picked by comparing
        // addresses.
        const hkpCollidable* other = pair.m_rootCollidableA == &query ? pair.m_rootCollidableB : pair.m_rootCollidableA;
        xBase* owner = xBaseFromHavok(other);
        if (!owner || (owner->baseType != kTypeNPCEntity && owner->baseType != kTypeNPCBase &&
                       owner->baseType != kTypePlayer))
            continue;
        // The push direction is taken from the body's origin, not from the point of contact.
        const hkVector4 at = other->getTransform().getOrigin();
        DoHitDamage(owner, {float(at.x()), float(at.y()), float(at.z())});
    }
}

void zHammer::DoHitDamage(xBase* victim, const xVec3& victimPos)
{
    // A call made while the hammer is up or recoiling does nothing, whoever makes it.
    const int state = StateNumber();
    if (state != State::State_Strike && state != State::State_Impact)
        return;
    xVec3 away{victimPos.x - damageCentre.x, 0.0f, victimPos.z - damageCentre.z};
    const float length2 = away.x * away.x + away.z * away.z;
    // A victim within about 0.003 units of the centre, seen from above, gives no usable direction
    // and would mean dividing by almost zero, so it is pushed along +x. Otherwise an offset of x
    // 1.2 and z 1.6 has length 2, giving the direction (0.6, 0, 0.8) and a knockback of (0.9, 0.3,
    // 1.2).
    if (length2 < kEpsilon)
        away = {1.0f, 0.0f, 0.0f};
    else
        away = away * (1.0f / std::sqrt(length2));
    const xVec3 knockback{away.x * knockBackSpeedAway, knockBackSpeedUp, away.z * knockBackSpeedAway};
    const World::xOGModel* model = ogModel.data;
    zCombatDamageInfo info(this, damageAmount, Sext::eHitSource::eHitSourceHAMMER_CRUSHING_ATTACK, zHT_ENV, knockback,
                           model ? model->Mat.pos : xVec3{}, {}, 0, -1);
    zCombatDamage(victim, info);
}

void zHammer::DoImpactEffects()
{
    xVec3 hero{};
    const World::xOGModel* model = ogModel.data;
    if (!model || !zPlayers().ModelPosition(0, hero))
        return;
    const xVec3 d = hero - model->Mat.pos;
    // Both sides are squared, which saves a square root. At 19 units the sum is 361 and the pad
    // rumbles; at exactly 20 it does not.
    if (d.x * d.x + d.y * d.y + d.z * d.z >= rumbleRadius2)
        return;
    if (xBase* emitter = zSceneFindObject(kRumbleName))
        g_rumbleEmitters->Add(0, 0, emitter);
}

void zHammer::SetVisible(bool visible)
{
    if (World::xOGModel* model = ogModel.data)
    {
        if (visible)
            model->Show();
        else
            model->Hide();
    }
}

int zHammer::HandleEvent(xBase*, uint32_t event, Sext::EventAny*)
{
    switch (event)
    {
    case eEventDebugReset:
    {
        // The record is looked up again by id before Reset reads it, so changed data takes effect.
        // If none is found the old record stays in use.
        const World::EntityManager* manager = World::GetEntityManager();
        if (auto* found = static_cast<Sext::zHammerAsset*>(manager ? manager->FindAsset(id) : nullptr))
            asset = found;
        Reset();
        break;
    }
    case eEventReset: Reset(); break;
    case zHammer::kEventHazardOn: on = true; break;
    // Only the flag changes. The up state is what reads it before a strike, so a head already on
    // its way finishes the cycle and then stays raised.
    case zHammer::kEventHazardOff: on = false; break;
    default: break;
    }
    return 1;
}

// --- Riding -------------------------------------------------------------------------

bool zHammer::DrivePrep(World::xOGEntity*)
{
    // Starts the count afresh, so that riders are carried only by what MoveHead adds from here on.
    accumRelMat = g_I3;
    return true;
}

void zHammer::DriveAttach(World::xOGEntity* passenger, unsigned int flags, int)
{
    if (const xMat4x3* mat = GetAttachMat())
        xEntDriveAttachAt(this, *mat, passenger, flags);
}

void zHammer::DriveCauseMove(xMat4x3* carrier, xMat4x3* relativeMat, xMat4x3*, xMat4x3* passengerOriginalMat, bool,
                             bool, float, float)
{
    World::xOGModel* model = ogModel.data;
    if (!model || !carrier || !relativeMat || !passengerOriginalMat)
        return;
    xEntDriveCarry(&model->Mat, accumRelMat, *relativeMat, *carrier, *passengerOriginalMat);
}

void zHammer::DumpState(System::JsonWriter& json) const
{
    json.Key("state");
    json.Int(StateNumber());
    json.Key("curRelY");
    json.Float(curRelY);
    json.Key("on");
    json.Bool(on);
}
