// Explosive objects.
#include "Game/WorldObjects/zExplosiveObject.h"

#include "Core/x/xEvent.h"
#include "Core/x/xGameServices.h"
#include "Core/x/xGlobals.h"
#include "Core/x/xOGModel.h"
#include "Engine/Physics/HavokWorld.h"
#include "Engine/System/StateDump.h"
#include "Engine/Util/RTTID.h"
#include "Engine/World/EntityManager.h"
#include "Game/Combat/zCombatDamage.h"
#include "Game/Frame/zGlobals.h"
#include "Game/Frame/zScene.h"
#include "Game/Frame/zSceneKinds.h"
#include "Game/Services/zGameServices.h"
#include "Game/WorldObjects/zBombManager.h"
#include "Schema/Sext/Breakables.h"

#include <cmath>

namespace {

// Arms an explosive from touches, hits, nearby explosions and blast damage, and turns whichever
// comes due into one bomb. Events, contact properties and neighbours set flags and timers; Update
// reads them, picks the radius and damage, and calls Explode. Blast damage takes a shorter path
// and reaches Explode straight from CombatDamage. Explode warns the neighbours, queues the bomb
// and calls Kill, which clears the pending triggers; Reset makes the object live again. The scene
// reaches Setup and Update through its kind tables, which zExplosiveObjectInstall fills in.
Util::RTTID_CreateRegistration s_explosiveCreate(
    "ExplosiveObject", &xBaseCreateEntry<Sext::ExplosiveObject, &zExplosiveObject::Create>);

constexpr uint32_t kPropertiesType = 253; // "ExplosiveProperties"
constexpr uint32_t kEventKilled = Util::EventId("Killed");
constexpr float kAwayKnockback = 5.0f;
constexpr float kUpKnockback = 3.0f;
constexpr uint32_t kBlastHitFlags = 1;

// The entry point kept in eventFunc. A target that does not cast to an explosive is answered with
// 0 and left alone.
int StaticHandleEvent(xBase* from, xBase* to, uint32_t event, Sext::EventAny* params)
{
    zExplosiveObject* object = xBaseCast<zExplosiveObject>(to);
    return object ? object->HandleEvent(from, event, params) : 0;
}

// A damage value as a whole number of hit points (toward zero; a value that is
// no number stays one, for the victims to refuse).
float Whole(float damage)
{
    return std::trunc(damage);
}

} // namespace

World::Entity* zExplosiveObject::Create(World::EntityHandleBase* handle, Sext::ExplosiveObject* asset)
{
    zExplosiveObject* object = xBaseNew<zExplosiveObject>(handle);
    if (!object)
        return nullptr;
    object->alive = true;
    object->Init(asset);
    return object;
}

void zExplosiveObject::Init(Sext::ExplosiveObject* asset)
{
    zEntSimpleObj_Init(this, asset, true, true);
    explosiveAsset = asset;
    // Set after the simple object's own set-up, so that this type's collision kind and event
    // handler are the ones left in place.
    collType = XENT_COLLTYPE_DYN;
    eventFunc = StaticHandleEvent;
    FindProperties();
    // Without properties the delay of 0 cannot set the object off, because Update stops before the
    // explosion when there are none.
    explosionTimer = explosiveProperties ? explosiveProperties->TouchedExplodeDelay.get() : 0.0f;
    chainExplodeDelayTimer = -1.0f;
    // CheckForContactExplosion ignores a body that lacks these properties, so they have to exist,
    // at 0, before a contact can ask for a reaction.
    if (hkpRigidBody* body = xEntFirstBody(this))
    {
        body->addProperty(kPropertyTouched, hkpPropertyValue{0});
        body->addProperty(kPropertyHit, hkpPropertyValue{0});
    }
}

// Looks the tuning asset up by its id. With an id of 0 or no entity manager the pointer becomes
// null, which Update, CheckForChainedExplosion and CombatDamage test before reading it.
void zExplosiveObject::FindProperties()
{
    World::EntityManager* manager = World::GetEntityManager();
    const uint64_t uid = explosiveAsset ? explosiveAsset->ExplosiveProperties.Get() : 0;
    explosiveProperties = manager && uid ? static_cast<Sext::ExplosiveProperties*>(
                                               manager->FindAssetOfType(uid, kPropertiesType))
                                         : nullptr;
}

void zExplosiveObject::Setup()
{
    zEntSimpleObj_Setup(this);
    // The bodies made at set-up carry the contact properties too.
    if (hkpRigidBody* body = xEntFirstBody(this))
    {
        body->addProperty(kPropertyTouched, hkpPropertyValue{0});
        body->addProperty(kPropertyHit, hkpPropertyValue{0});
    }
}

void zExplosiveObject::Reset(xScene* scene)
{
    alive = true;
    exploding = false;
    timerRunning = false;
    // The two lowest bits of the asset's collision value are kept: a 7 becomes 3.
    SetCollisionOn(SimpleAsset().Collision.get() & 3);
    zEntSimpleObj_Reset(this, scene);
    collType = XENT_COLLTYPE_DYN;
    eventFunc = StaticHandleEvent;
    FindProperties();
    explosionTimer = explosiveProperties ? explosiveProperties->TouchedExplodeDelay.get() : 0.0f;
    chainExplodeDelayTimer = -1.0f;
}

bool zExplosiveObject::CheckForContactExplosion(uint64_t property)
{
    hkpRigidBody* body = xEntFirstBody(this);
    if (!body || !body->hasProperty(property) || body->getProperty(property).getInt() == 0)
        return false;
    body->editProperty(property, hkpPropertyValue{0});
    return true;
}

void zExplosiveObject::Update(xScene* scene, float dt)
{
    zEntSimpleObj_Update(this, scene, dt);
    // Counted down before the touch is looked at, so a touch found in this update begins to lose
    // time in the next one.
    if (timerRunning)
        explosionTimer -= dt;
    bool chainDue = false;
    if (chainExplodeDelayTimer > 0.0f)
    {
        chainExplodeDelayTimer -= dt;
        // The chained explosion comes due in the update that takes the timer to 0 or below. With
        // steps of 0.2 s, 0.5 goes to 0.3, 0.1 and -0.1, so the third step fires it, and -1 marks
        // the timer idle again.
        if (chainExplodeDelayTimer <= 0.0f)
        {
            chainExplodeDelayTimer = -1.0f;
            chainDue = true;
        }
    }
    const Sext::ExplosiveProperties* p = explosiveProperties;
    // A hit outranks a touch: when one is found, or is already pending, the touch property is left
    // unread.
    if (CheckForContactExplosion(kPropertyHit))
        shouldExplodeHit = true;
    else if (!shouldExplodeHit && CheckForContactExplosion(kPropertyTouched))
    {
        timerRunning = true;
        if (p)
            CreateEffect(p->TouchedExplodeFXSpawn.Get());
    }
    if (!p || !(shouldExplodeHit || chainDue || (timerRunning && explosionTimer <= 0.0f)))
        return;
    float radius = p->TouchedExplodeRadius.get();
    float damage = p->TouchedExplodeDamage.get();
    if (chainDue)
    {
        radius = p->ChainExplodeRadius.get();
        damage = p->ChainExplodeDamage.get();
        CreateEffect(p->ChainExplodeFXSpawn.Get());
    }
    // When a hit and a chained explosion fall in the same update, the hit's radius and damage
    // replace the chain's, while the effect played is still the chain's.
    if (shouldExplodeHit)
    {
        radius = p->HitExplodeRadius.get();
        damage = p->HitExplodeDamage.get();
    }
    if (!chainDue)
        CreateEffect(p->HitExplodeFXSpawn.Get());
    Explode(radius, Whole(damage));
}

const xVec3* zExplosiveObject::Position() const
{
    const World::xOGModel* model = Model();
    return model ? &model->Mat.pos : nullptr;
}

void zExplosiveObject::Explode(float radius, float damage)
{
    // Kill and the disable event below can run handlers that come back here; the flag turns such a
    // nested call away, so one explosion queues one bomb.
    if (exploding)
        return;
    exploding = true;
    // Neighbours are warned before the bomb is queued. A running chain timer makes CombatDamage
    // ignore the blast, so a neighbour in chain reach goes off after its delay and not at once.
    NotifyChainedExplosives();
    // Without a model the object has no place to blast from.
    if (const xVec3* at = Position())
        gBombManager.AddBomb({*at, radius}, this, damage, damage, damage, kAwayKnockback, kUpKnockback,
                             Sext::eHitSource::eHitSourceEXPLOSION, zHT_GENERAL, kBlastHitFlags, nullptr);
    Kill();
    zEntEvent(nullptr, 0, this, eEventDisable, nullptr, FE_YES);
    exploding = false;
}

void zExplosiveObject::Kill()
{
    // The state is cleared before the events go out, so their handlers find a dead object, and a
    // hit sent back in answer cannot arm it again.
    timerRunning = false;
    chainExplodeDelayTimer = -1.0f;
    shouldExplodeHit = false;
    explosionTimer = 0.0f;
    alive = false;
    zEntEvent(nullptr, 0, this, eEventDisappear, nullptr, FE_YES);
    zEntEvent(nullptr, 0, this, kEventKilled, nullptr, FE_YES);
}

void zExplosiveObject::NotifyChainedExplosives()
{
    const xVec3* at = Position();
    if (!at || !globals.sceneCur)
        return;
    // A copy, so the walk measures from one fixed point and not through a pointer into the model's
    // matrix.
    const xVec3 from = *at;
    globals.sceneCur->ForEach<zExplosiveObject>(kType, [&](zExplosiveObject* other) {
        if (other != this)
            other->CheckForChainedExplosion(from);
    });
}

void zExplosiveObject::CheckForChainedExplosion(const xVec3& from)
{
    const xVec3* at = Position();
    if (!alive || !at || !explosiveProperties)
        return;
    // The reach is this object's own, not that of the one that exploded. If A has a reach of 2, B
    // one of 6 and they stand 4 apart, A sets off B but B does not set off A. Another explosion in
    // reach starts the delay afresh.
    if ((*at - from).length() <= explosiveProperties->ChainExplodeRadius.get())
        chainExplodeDelayTimer = kChainDelay;
}

void zExplosiveObject::CombatDamage(const zCombatDamageInfo& info)
{
    // A pending chain timer keeps its delay, and an object that is dead or already exploding does
    // not answer its own or a later blast.
    if (info.source != Sext::eHitSource::eHitSourceEXPLOSION || !alive || exploding ||
        chainExplodeDelayTimer > 0.0f || !explosiveProperties)
        return;
    Explode(explosiveProperties->ChainExplodeRadius.get(), Whole(explosiveProperties->ChainExplodeDamage.get()));
}

int zExplosiveObject::HandleEvent(xBase* from, uint32_t event, Sext::EventAny* params)
{
    switch (event)
    {
    case zCombatEvent_Hit:
        // The hit is noted here and acted on in the next Update. While a chained explosion is
        // pending it is dropped, which leaves that delay in charge.
        shouldExplodeHit = alive && chainExplodeDelayTimer <= 0.0f;
        break;
    case eEventDebugReset:
    // Reset is handled here in full and does not go on to the simple object's event handler,
    // unlike the hit above.
    case eEventReset: Reset(globals.sceneCur); return 0;
    default: break;
    }
    return zEntSimpleObjEventCB(from, this, event, params);
}

void zExplosiveObject::CreateEffect(uint64_t uid)
{
    xBase* effect = uid ? zSceneFindObject(uid) : nullptr;
    zGameEffectSpawns& fx = *g_game.effectSpawns;
    if (!effect || !fx.PlacedSpawn(effect))
        return;
    // The pooled copy plays once and goes back to the pool at its end.
    if (FX::zFXSpawn* spawn = fx.GetNewPoolSpawnPoint("zExplosiveObject::CreateEffect"))
        fx.InitSpawn(spawn, effect, this, &ogModel, -1, true);
}

void zExplosiveObject::DumpState(System::JsonWriter& json) const
{
    zEntSimpleObj::DumpState(json);
    json.Key("explosive");
    json.BeginObject();
    json.Key("alive");
    json.Bool(alive);
    json.Key("timerRunning");
    json.Bool(timerRunning);
    json.Key("explosionTimer");
    json.Float(explosionTimer);
    json.Key("chainExplodeDelayTimer");
    json.Float(chainExplodeDelayTimer);
    json.EndObject();
}

void zExplosiveObjectInstall()
{
    if (zSceneSetupKind* kind = zSceneKindRow(g_sceneSetupKinds, zExplosiveObject::kType))
        kind->setup = [](xBase* object, zScene*) {
            if (zExplosiveObject* explosive = xBaseCast<zExplosiveObject>(object))
                explosive->Setup();
        };
    if (zSceneUpdateKind* kind = zSceneKindRow(g_sceneUpdateKinds, zExplosiveObject::kType))
        kind->update = [](xBase* object, xScene* scene, float dt) {
            if (zExplosiveObject* explosive = xBaseCast<zExplosiveObject>(object))
                explosive->Update(scene, dt);
        };
}

void zExplosiveObjectRemove()
{
    // Null goes back into the row, not a handler that may have been there before the install.
    if (zSceneSetupKind* kind = zSceneKindRow(g_sceneSetupKinds, zExplosiveObject::kType))
        kind->setup = nullptr;
    if (zSceneUpdateKind* kind = zSceneKindRow(g_sceneUpdateKinds, zExplosiveObject::kType))
        kind->update = nullptr;
}
