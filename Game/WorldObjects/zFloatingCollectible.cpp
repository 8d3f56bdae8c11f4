// Floating collectibles: placed and pooled pick-ups, their idle float and fall,
// the pick-up check, the flight to the collector and the collection.
#include "Game/WorldObjects/zFloatingCollectible.h"

#include "Core/x/RenderedPhysicsModel.h"
#include "Core/x/xBaseHavok.h"
#include "Core/x/xDrivenLink.h"
#include "Core/x/xEnt.h"
#include "Core/x/xEvent.h"
#include "Core/x/xMath3.h"
#include "Core/x/xOGModel.h"
#include "Core/x/xRand.h"
#include "Core/x/xSerial.h"
#include "Core/x/xStrHash.h"
#include "Core/x/xUIDMgr.h"
#include "Engine/Physics/HavokWorld.h"
#include "Engine/System/StateDump.h"
#include "Engine/Util/RTTID.h"
#include "Engine/Util/StringHash.h"
#include "Engine/World/EntityManager.h"
#include "Game/Entities/zEntCommonEvents.h"
#include "Game/Entities/zPlatform.h"
#include "Game/Frame/zEntEvent.h"
#include "Game/Frame/zGlobals.h"
#include "Game/Frame/zScene.h"
#include "Game/Frame/zViewport.h"
#include "Game/Hero/zQXPlayer.h"
#include "Game/Players/zCommonPlayer.h"
#include "Game/Players/zGrumwickPlayer.h"
#include "Game/Services/zGameServices.h"
#include "Game/Services/zPointerNeighbours.h"
#include "Game/UI/zAchievementsMgr.h"
#include "Schema/Sext/Events.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <numbers>

namespace {

// Carries pick-ups from set-up through idling or falling to the flight into a collector, and frees
// pooled ones at the end. Setup loads the model and resets the state; then the frame update
// computes a shared idle turn and updates the enabled collectibles, which either idle and look for
// a collector or fly towards the one they have. The physics body is moved by this code and serves
// to report contacts: its listener leaves the deepest contact and an auto-collect request on the
// owner, and the next idle step acts on them. Collect ends the flight, and Free gives back
// effects, body and model.
Util::RTTID_CreateRegistration s_collectibleCreate(
    "FloatingCollectible", &xBaseCreateEntry<Sext::zFloatingCollectibleAsset, &zFloatingCollectible::Create>);

constexpr uint32_t kTypeProjectile = 87;
constexpr uint32_t kTypeTiki = 161;

constexpr uint32_t kEventCollectByPlayer = 0x0AA2A302;
constexpr uint32_t kEventCollectStarted = 0x1D05330B;
constexpr uint32_t kEventCollectedByPlayer = 0xDB02C485;
constexpr uint32_t kEventAppear = 0x34716A29;
constexpr uint32_t kEventDisappear = 0xD6094F29;
constexpr uint32_t kEventDebugReset = 0x389E01C0;
constexpr uint32_t kEventDrivenBy = 0x3FE52B13;
constexpr uint32_t kEventSetVelocity = Util::EventId("Set Velocity");
constexpr uint32_t kEventCollectedByHero = Util::EventId("Collected by TumbelZunt");

constexpr float kFallGravity = -10.0f;
constexpr float kBounceKeep = 0.7f;    // of the elasticity, per bounce off an up-facing surface
// A fall starts with an elasticity of 0.7, so the eighth bounce off an up-facing surface leaves
// 0.7 to the ninth power, about 0.040, and ends it.
constexpr float kRestElasticity = 0.05f;
// The cosine of 45 degrees: a surface tilted further than that counts as a wall and does not wear
// the bounce down.
constexpr float kUpFacing = 0.7071f;
constexpr float kCollectorRaise = 0.8f;
constexpr float kBalloonReach = 0.4f;
constexpr float kBalloonAbove = 3.5f;
constexpr float kUnhappySeconds = 5.0f;
constexpr float kHealthAlpha = 0.99f;
constexpr float kInactiveAlpha = 0.5f;
// A full change of the nugget's texture blend takes a fifth of a second.
constexpr float kBlendPerSecond = 5.0f;
constexpr int kUnhappyAward = 100;
constexpr int kPuckAmmoFull = 12;

using Item = Sext::eQXFloatingItemType;

// The collecting player's speaker sound of each kind (0: none).
constexpr uint32_t kSpeakerSound[] = {0, 0, 0, 7, 8, 0, 4, 4, 4, 4, 4, 5, 4, 4};
// The table is indexed by item kind, so adding a kind without giving it an entry stops the build.
static_assert(std::size(kSpeakerSound) == size_t(Item::END_eQXFloatingItemType_ENUM));

// A kind outside the enumeration falls back to entry 0, which has no sound.
int KindIndex(Item kind)
{
    const int k = static_cast<int>(kind);
    return k >= 0 && k < int(Item::END_eQXFloatingItemType_ENUM) ? k : 0;
}

xEnt* PlayerEnt(int i)
{
    return i < globals.players.numPlayers ? globals.players.playerArray[i] : nullptr;
}

// The pointer leads into the live model matrix and follows the entity as it moves. It is null for
// a null entity and for one without a model.
const xVec3* PositionOf(const xEnt* ent)
{
    const World::xOGModel* model = ent ? ent->Model() : nullptr;
    return model ? &model->Mat.pos : nullptr;
}

// The balloon variant chosen among `count` names: a draw of exactly 1 would
// index one past the last, so it takes the last.
World::ModelInstanceAsset* BalloonVariant(const char* stem, int count)
{
    // With five names a draw of 0.5 gives index 2 and so the name ending in 3; a draw of 1 gives
    // 5, which is held to 4 and the name ending in 5.
    const int index = std::min(static_cast<int>(std::floor(float(count) * xrand_GenRandFloat())), count - 1);
    char name[32];
    std::snprintf(name, sizeof name, "%s%d", stem, index + 1);
    return xUIDMgrFindModelInstanceAsset(xStrHash(name));
}

bool SameModel(const World::ModelInstanceAsset& model, const char* name)
{
    const World::ModelInstanceAsset* named = xUIDMgrFindModelInstanceAsset(xStrHash(name));
    // The prototype ids are compared, so two different instance assets of one prototype count as
    // the same model. A name that is not found matches nothing.
    return named && named->modelPrototypeID.Get() == model.modelPrototypeID.Get();
}

} // namespace

float zFloatingCollectible::g_idleRotCos = 1.0f;
float zFloatingCollectible::g_idleRotSin = 0.0f;
xBase* zFloatingCollectible::nuggetBecomeUnhappyScriptAsset = nullptr;
xBase* zFloatingCollectible::UnHappyDialog = nullptr;
bool zFloatingCollectible::staticsFound = false;

zFloatingCollectible::zFloatingCollectible(World::EntityHandleBase* handle) : xOGEntity(handle) {}

zFloatingCollectible::~zFloatingCollectible()
{
    // The body holds a pointer to the listener inside this object, so it has to be let go before
    // the members are destroyed.
    StopPhysics();
}

World::Entity* zFloatingCollectible::Create(World::EntityHandleBase* handle, Sext::zFloatingCollectibleAsset* asset)
{
    zFloatingCollectible* c = xBaseNew<zFloatingCollectible>(handle);
    if (c)
        c->Init(asset);
    return c;
}

namespace {

int CollectibleEventCB(xBase* from, xBase* to, uint32_t event, Sext::EventAny* params)
{
    zFloatingCollectible* c = xBaseCast<zFloatingCollectible>(to);
    return c ? c->HandleEvent(from, event, params) : 0;
}

} // namespace

void zFloatingCollectible::Init(Sext::zFloatingCollectibleAsset* a)
{
    asset = a;
    xBaseInit(this, &a->base);
    eventFunc = CollectibleEventCB;
    typeID = kType;
    dynamic = false;
    // The links are used in place inside the asset and not copied, which is why DebugReset points
    // here again after it changes the asset.
    linkArray = &a->EventLinksNew;
}

// Takes over the source's definition: asset, effect scripts and links. The model, the timers and
// the running effects stay the source's own, so the new collectible still needs its own model and
// a reset.
void zFloatingCollectible::Instance(const zFloatingCollectible& from)
{
    asset = from.asset;
    xBaseInit(this, &asset->base);
    eventFunc = CollectibleEventCB;
    fxSpawnPtIdle_Asset = from.fxSpawnPtIdle_Asset;
    fxSpawnPtCollect_Asset = from.fxSpawnPtCollect_Asset;
    linkArray = from.linkArray;
}

// The pointers lead to objects of the scene that is ending. Clearing the flag as well makes the
// first Setup afterwards look them up again.
void zFloatingCollectible::ClearStatics()
{
    nuggetBecomeUnhappyScriptAsset = nullptr;
    UnHappyDialog = nullptr;
    staticsFound = false;
}

void zFloatingCollectible::Setup(bool hidden, const xVec3* pos)
{
    fxSpawnPtIdle_Asset = zSceneFindObject(asset->VFXSpawn.Get());
    fxSpawnPtCollect_Asset = zSceneFindObject(asset->VFXCollectSpawn.Get());
    if (!staticsFound)
    {
        nuggetBecomeUnhappyScriptAsset = zSceneFindObject("QXNuggetBecomeUnhappyScriptRef");
        UnHappyDialog = zSceneFindObject("UID_A_BOOT_collect_unhap_nug");
        // Set even when a lookup found nothing, so a scene without these objects is searched once
        // and not again for each collectible.
        staticsFound = true;
    }
    // The model has to be there before Reset, which writes its position, scale, blend and alpha,
    // and the effect scripts have to be known because Reset can start the idle effect.
    LoadModel();
    Reset(hidden, pos);
}

void zFloatingCollectible::LoadModel()
{
    if (ogModel.data)
        ogModel.Destroy();
    const World::ModelInstanceAsset* model = nullptr;
    // A balloon gets a random variant if its asset names one of the three base models; otherwise
    // it keeps the asset's own model.
    if (asset->HasBalloon.get())
    {
        if (SameModel(asset->ModelInstance, "BalloonB"))
            model = BalloonVariant("BalloonB", 5);
        else if (SameModel(asset->ModelInstance, "BalloonS"))
            model = BalloonVariant("BalloonS", 3);
        else if (SameModel(asset->ModelInstance, "BalloonG"))
            model = BalloonVariant("BalloonG", 1);
    }
    if (!model)
        model = &asset->ModelInstance;
    // An id of 0 means that no model was named, and the placeholder is tried. If that is absent
    // too, the collectible goes on without a model, which the other methods allow for.
    if (model->modelPrototypeID.Get() == 0)
        model = xUIDMgrFindModelInstanceAsset(xStrHash("MissingModel_ModelReference"));
    if (!model)
        return;
    ogModel.data = World::xOGModel::Create(*model, World::ModelInstanceArticle::eCastSimpleShadow);
}

void zFloatingCollectible::ReturnFX()
{
    zGameEffectSpawns& fx = *g_game.effectSpawns;
    // Once the pool's scene is invalid, its spawns can no longer be handed back, so the pointers
    // are just dropped.
    if (fx.SpawnPoolSceneInvalid())
    {
        fxSpawnPtIdle = fxSpawnPtCollect = nuggetBecomeUnhappySpawnPt = nullptr;
        return;
    }
    for (FX::zFXSpawn** slot : {&fxSpawnPtIdle, &fxSpawnPtCollect, &nuggetBecomeUnhappySpawnPt})
    {
        if (*slot)
            fx.ImmediateReturnPoolSpawnPoint(*slot);
        *slot = nullptr;
    }
}

void zFloatingCollectible::StartFX(FX::zFXSpawn*& slot, xBase* script)
{
    // A slot in use is left alone, so repeated calls of Show do not start a second idle effect. If
    // the pool has none to give, the slot stays null and a later call tries again.
    if (!script || slot)
        return;
    slot = g_game.effectSpawns->GetNewPoolSpawnPoint("FloatingCollectible");
    if (slot)
        g_game.effectSpawns->InitSpawn(slot, script, nullptr, &ogModel, -1, false);
}

float zFloatingCollectible::KindAlpha() const
{
    return floatingItemType == Item::eQXFloatingItemType_Health ? kHealthAlpha : 1.0f;
}

void zFloatingCollectible::SetAlpha(float alpha)
{
    if (World::xOGModel* model = ogModel.data)
        model->SetColorMultiplier(1.0f, 1.0f, 1.0f, alpha);
}

void zFloatingCollectible::Reset(bool hidden, const xVec3* pos)
{
    hiddenByBSP = false;
    // A persistent collectible keeps its collected flag, so one already taken stays hidden through
    // the reset.
    if (!(baseFlags & XBASE_PERSISTENT))
    {
        xBaseReset(this, &asset->base);
        collected = false;
    }
    collector = nullptr;
    toBeCollected = bypass = false;
    visible = true;
    const float distance = asset->CollectDistance.get();
    // Kept squared to compare with squared distances: a reach of 3 is stored as 9.
    collectDist2 = distance * distance;
    ReturnFX();
    floatingItemType = static_cast<Item>(asset->uGameName.QXItemType.QXItemType.get());
    const bool unhappy = floatingItemType == Item::eQXFloatingItemType_UnhappyNugget;
    // One that starts unhappy gets the full five seconds and the full blend at once, with no fade
    // into the look.
    happinessTimer = unhappy ? kUnhappySeconds : 0.0f;
    happinessBlend = unhappy ? 1.0f : 0.0f;
    if (World::xOGModel* model = ogModel.data)
    {
        model->SetTextureBlendFactor(happinessBlend);
        const xVec3 at = pos ? *pos : xVec3{asset->Position.x.get(), asset->Position.y.get(), asset->Position.z.get()};
        if (asset->RandomInitialRotation.get())
            xMat3x3RotY(&model->Mat, 2.0f * std::numbers::pi_v<float> * xrand_GenRandFloat());
        else
            xMat3x3Copy(&model->Mat, &g_I3);
        model->Mat.pos = at;
        model->Scale = {1.0f, 1.0f, 1.0f};
    }
    if (!hidden)
        Show();
    // Placed collectibles alone heed the asset's hidden start; pooled ones follow the caller's
    // argument.
    if (!dynamic && asset->InitiallyHidden.get())
        SetVisible(false, false);
    toFree = false;
    timeUntilCollectible = timeoutTimer = timeout = fadeoutTimer = fadeout = 0.0f;
    toFade = inactiveFade = autocollect = randomCollectArc = false;
    SetAlpha(KindAlpha());
    // Pooled collectibles drop from where they are put, while placed ones stay in the air.
    falling = dynamic;
    elasticity = 0.7f;
    velocity = depenDir = xVec3{};
    depenMag = 0.0f;
    depenEntity = nullptr;
    // The old body has the old place and layer. Update makes a new one from the reset state.
    StopPhysics();
}

void zFloatingCollectible::DebugReset()
{
    const World::EntityManager* manager = World::GetEntityManager();
    // The asset is looked up again by id, so changed data takes effect; if it is not found, the
    // present one stays in use.
    if (auto* found = static_cast<Sext::zFloatingCollectibleAsset*>(manager ? manager->FindAsset(id) : nullptr))
        asset = found;
    linkArray = &asset->EventLinksNew;
    Reset(false, nullptr);
}

// Brings model, effects and body into line with the flags and changes none of the flags itself. A
// collectible that is collected, disabled or not visible loses its effects and body and is hidden;
// Update makes the body again once it is visible.
void zFloatingCollectible::Show()
{
    World::xOGModel* model = ogModel.data;
    if (!collected && xBaseIsEnabled(this) && visible)
    {
        if (model)
            model->Show();
        StartFX(fxSpawnPtIdle, fxSpawnPtIdle_Asset);
        return;
    }
    ReturnFX();
    StopPhysics();
    if (model)
        model->Hide();
}

void zFloatingCollectible::SetVisible(bool show, bool fromBSP)
{
    // The BSP may bring back only what the BSP hid. If a script hides a collectible the BSP had
    // hidden, the mark is cleared below, and the BSP's later request to show it is ignored.
    if (show && fromBSP && !hiddenByBSP)
        return;
    const bool wasVisible = visible;
    hiddenByBSP = !show && wasVisible && fromBSP;
    if (wasVisible != show)
    {
        visible = show;
        Show();
    }
}

// Tells whether the hero has no use for the item now: full health, full ammunition or the same
// power-up already running. Such an item is dimmed and UpdateIdle does not offer it. With no hero,
// nothing is inactive.
bool zFloatingCollectible::IsInactiveKind() const
{
    const zQXPlayer* hero = zQXPlayerGet();
    if (!hero)
        return false;
    zQXPlayer* h = const_cast<zQXPlayer*>(hero);
    switch (floatingItemType)
    {
    case Item::eQXFloatingItemType_Health: return h->GetCurrentHitPoints() >= h->GetMaximumHitPoints();
    case Item::eQXFloatingItemType_PuckAmmo: return hero->GetPuckAmmo() >= kPuckAmmoFull;
    case Item::eQXFloatingItemType_TumbelBuffPowerup: return hero->powerupState == ePowerup_Tumbelbuff;
    case Item::eQXFloatingItemType_SpinPowerup: return hero->powerupState == ePowerup_Spin;
    case Item::eQXFloatingItemType_HammerPowerup: return hero->powerupState == ePowerup_Hammer;
    case Item::eQXFloatingItemType_PuckPowerup: return hero->powerupState == ePowerup_Puck;
    case Item::eQXFloatingItemType_InvincibilityPowerup: return hero->powerupState == ePowerup_Invincibility;
    default: return false;
    }
}

void zFloatingCollectible::SetInactiveFade(bool inactive)
{
    if (inactive == inactiveFade)
        return;
    inactiveFade = inactive;
    // While a time-out fade runs, Update sets the alpha and includes the dimming itself, so a
    // write here would make it jump.
    if (!toFade)
        SetAlpha(inactive ? kInactiveAlpha : KindAlpha());
}

// The layer follows from the kind and from whether the collectible falls, so a change of either
// while a body exists has to be followed by ApplyLayer.
uint32_t zFloatingCollectible::GetCollisionFilter() const
{
    const bool happy = floatingItemType == Item::eQXFloatingItemType_HappyNugget;
    if (falling)
        return happy ? eCollectiblesLayer : eCollectiblesNoGrumwickLayer;
    return happy ? eStaticCollectiblesLayer : eNoCollisionLayer;
}

bool zFloatingCollectible::Rides() const
{
    const World::xOGEntity* driver = zNeoDrivenLinkDriver(neoDriver);
    return driver && driver != this;
}

void zFloatingCollectible::ApplyLayer()
{
    if (havokSimObj)
        xHavok_SetCollisionFilterInfo(havokSimObj, GetCollisionFilter());
}

void zFloatingCollectible::StartPhysics()
{
    const World::xOGModel* model = ogModel.data;
    // Update calls this again for as long as there is no body, so a model or shape that is missing
    // now just puts the attempt off.
    if (havokSimObj || !model)
        return;
    hkpRigidBodyCinfo info;
    RenderedPhysicsModel::SetupDefaultHavokInfo(info, &asset->ModelInstance, nullptr, nullptr);
    if (!info.m_shape)
        return;
    // A keyframed body is not moved by forces or collisions. UpdateIdle works out gravity and
    // bounces, PlaceBody carries the result over, and the simulation reports the contacts.
    info.m_motionType = hkpMotion::MOTION_KEYFRAMED;
    info.m_qualityType = HK_COLLIDABLE_QUALITY_KEYFRAMED_REPORTING;
    info.m_mass = 1.0f;
    info.m_collisionFilterInfo = GetCollisionFilter();
    info.m_position = hkVector4(model->Mat.pos.x, model->Mat.pos.y, model->Mat.pos.z);
    info.m_rotation = hkQuaternion::getIdentity();
    // With no delay the process callback comes in each simulation step, which keeps the
    // penetration depth up to date for the bounce.
    info.m_processContactCallbackDelay = 0;
    havokSimObj = xHavok_CreateRigidBody(info, int(QV_RPM_OWNER_XBASE));
    if (!havokSimObj)
        return;
    // Converted to xBase before it is stored, because the value is read back as an xBase and a
    // base part need not share the full object's address.
    havokSimObj->setUserData(reinterpret_cast<uintptr_t>(static_cast<xBase*>(this)));
    havokSimObj->addCollisionListener(&listener);
    // The world takes the creation's reference; the collectible keeps its own so
    // that the body outlives a world deleted first.
    havokSimObj->addReference();
    xHavok_AddToSimWorld(havokSimObj, HK_ENTITY_ACTIVATION_DO_ACTIVATE);
}

void zFloatingCollectible::StopPhysics()
{
    if (!havokSimObj)
        return;
    // The world may have been deleted before the collectible, so its hold on the body is checked
    // first. Our own reference goes last, since dropping it can destroy the body.
    if (xHavok_InSimWorld(havokSimObj))
        xHavok_RemoveFromSimWorld(havokSimObj);
    havokSimObj->removeCollisionListener(&listener);
    havokSimObj->removeReference();
    havokSimObj = nullptr;
    // A contact reported by the old body must not push the collectible once it has a new one.
    depenMag = 0.0f;
    depenEntity = nullptr;
}

void zFloatingCollectible::PlaceBody()
{
    const World::xOGModel* model = ogModel.data;
    if (!havokSimObj || !model || !xHavok_InSimWorld(havokSimObj))
        return;
    const xVec3& p = model->Mat.pos;
    // The body keeps an upright rotation whatever the model's spin, so turning in place does not
    // change how it touches things.
    havokSimObj->setPositionAndRotation(hkVector4(p.x, p.y, p.z), hkQuaternion::getIdentity());
}

void zFloatingCollectible::Rotate(float turnsPerSecond, float dt)
{
    World::xOGModel* model = ogModel.data;
    if (!model)
        return;
    xMat3x3 turn;
    xMat3x3RotY(&turn, 2.0f * std::numbers::pi_v<float> * turnsPerSecond * dt);
    // The product goes into a separate matrix, so that it does not overwrite a factor still being
    // read. At 2.5 turns a second, a step of 0.02 s turns the model by 18 degrees.
    xMat3x3 turned;
    xMat3x3Mul(&turned, &model->Mat, &turn);
    xMat3x3Copy(&model->Mat, &turned);
}

void zFloatingCollectible::zFloatingCollectibleUpdate(float dt)
{
    // Three quarters of a turn a second, so one turn takes a third longer than a second. The sine
    // and cosine are worked out once here for the idle collectibles to share.
    const float step = 1.5f * std::numbers::pi_v<float> * dt;
    g_idleRotCos = std::cos(step);
    g_idleRotSin = std::sin(step);
    if (!globals.sceneCur)
        return;
    globals.sceneCur->ForEach<zFloatingCollectible>(kType, [dt](zFloatingCollectible* c) {
        if (xBaseIsEnabled(c))
            c->Update(dt);
    });
}

void zFloatingCollectible::zFloatingCollectibleSceneExit()
{
    if (globals.sceneCur)
        globals.sceneCur->ForEach<zFloatingCollectible>(kType, [](zFloatingCollectible* c) { c->SceneExit(); });
    ClearStatics();
}

// Flight goes on while the collectible is culled, so a collection that has begun can finish;
// idling waits. Of the timers below, those of a BSP-hidden collectible stand still and those of a
// merely culled one run on.
void zFloatingCollectible::Update(float dt)
{
    if (collected)
        return;
    const bool wasVisible = visible;
    const bool culled = (baseFlags & (XBASE_CULLED | XBASE_BSP_HIDDEN)) != 0;
    if (toBeCollected)
        UpdateToBeCollected(dt);
    else if (!culled)
        UpdateIdle(dt);
    // The flight step may have collected it and, if pooled, freed its model, so the model is not
    // read until after this test.
    if (collected)
        return;
    World::xOGModel* model = ogModel.data;
    if (wasVisible && !culled && model)
        model->UpdateRender();
    if (baseFlags & XBASE_BSP_HIDDEN)
        return;
    // Gravity in UpdateIdle waits for the body, so a dropped collectible starts to fall in the
    // update after this one.
    if (visible && !toBeCollected && !havokSimObj)
        StartPhysics();
    timeUntilCollectible -= dt;
    const bool unhappy = floatingItemType == Item::eQXFloatingItemType_UnhappyNugget;
    if (!toBeCollected && !unhappy)
    {
        timeoutTimer += dt;
        // A time-out of 0.001 or less means that the collectible stays. With a time-out of 10 and
        // a fade of 2, fading starts once 10 seconds have passed; with no fade it is freed at
        // once.
        if (!toFree && !toFade && timeout > 0.001f && timeoutTimer > timeout)
        {
            fadeoutTimer = fadeout;
            toFade = fadeout > 0.0f;
            if (!toFade)
            {
                Free();
                toFree = true;
                // Free has destroyed the model, and the local pointer to it must not reach the
                // blend call further down.
                return;
            }
        }
        if (toFade && fadeoutTimer > 0.0f)
        {
            fadeoutTimer -= dt;
            if (fadeoutTimer < 0.00001f)
            {
                fadeoutTimer = 0.0f;
                Free();
                toFree = true;
                return;
            }
            // With 1.5 seconds left of a 2-second fade the alpha is 0.75, or 0.375 while the item
            // is dimmed as inactive.
            const float alpha = fadeoutTimer / fadeout;
            SetAlpha(inactiveFade ? 0.5f * alpha : alpha);
        }
    }
    if (!toBeCollected && unhappy)
    {
        happinessTimer -= dt;
        if (happinessTimer <= 0.0f)
        {
            happinessTimer = 0.0f;
            floatingItemType = Item::eQXFloatingItemType_HappyNugget;
            // The time spent unhappy does not count towards the time-out, which starts from 0 for
            // the happy nugget.
            timeoutTimer = 0.0f;
            ApplyLayer();
        }
    }
    const float target = floatingItemType == Item::eQXFloatingItemType_UnhappyNugget ? 1.0f : 0.0f;
    const float step = dt * kBlendPerSecond;
    // The blend moves by a fixed step and stops at its target. At 0.02 s a frame the step is 0.1,
    // so ten frames take it from 0 to 1.
    happinessBlend = target > happinessBlend ? std::min(target, happinessBlend + step)
                                             : std::max(target, happinessBlend - step);
    if (model)
        model->SetTextureBlendFactor(happinessBlend);
    // A finished effect goes back to the pool here, so that it does not hold a spawn until the
    // collectible is reset.
    if (nuggetBecomeUnhappySpawnPt && !g_game.effectSpawns->SpawnPlaying(nuggetBecomeUnhappySpawnPt))
    {
        if (!g_game.effectSpawns->SpawnPoolSceneInvalid())
            g_game.effectSpawns->ImmediateReturnPoolSpawnPoint(nuggetBecomeUnhappySpawnPt);
        nuggetBecomeUnhappySpawnPt = nullptr;
    }
}

void zFloatingCollectible::UpdateIdle(float dt)
{
    World::xOGModel* model = ogModel.data;
    if (!model)
        return;
    if (falling && havokSimObj)
    {
        if (depenMag > 0.00001f)
        {
            // Moved out along the contact's normal by the depth the listener recorded, before the
            // velocity is dealt with.
            model->Mat.pos += depenDir * depenMag;
            const float d = depenDir.dot(velocity);
            // Just a velocity into the surface is turned round. Falling at 5 onto flat ground with
            // an elasticity of 0.7 gives d = -5, and the added 8.5 leaves 3.5 upwards.
            if (d < 0.0f)
            {
                velocity -= depenDir * (d * (1.0f + elasticity));
                if (depenDir.y >= kUpFacing)
                    elasticity *= kBounceKeep;
            }
            if (elasticity < kRestElasticity)
            {
                // The fall is over: the layer changes with it, and a collectible that came to rest
                // on a platform is attached so that it rides along.
                falling = false;
                ApplyLayer();
                if (depenEntity)
                    depenEntity->DriveAttach(this, 0, -1);
            }
            // Used up, so the same contact is not applied twice and the listener begins its search
            // for the deepest one from 0.
            depenDir = xVec3{};
            depenMag = 0.0f;
            depenEntity = nullptr;
        }
        if (falling)
        {
            // The velocity is updated before the position, so the move already includes this
            // step's gravity.
            velocity.y += kFallGravity * dt;
            model->Mat.pos += velocity * dt;
        }
        PlaceBody();
    }
    // Has to come before the pick-up test at the end, which skips an item that is inactive in this
    // frame.
    SetInactiveFade(IsInactiveKind());
    const uint32_t motion = asset->MotionType.get();
    if (motion == 1)
    {
        const xVec3 dir = model->Mat.pos - zViewportGetCamera(0).camGroup.mat.pos;
        xMat3x3LookVec(&model->Mat, &dir);
    }
    else if (motion == 0)
    {
        // Both old axes are copied because each new one is made from the two of them. The up axis
        // is untouched, so the model turns about it.
        const xVec3 left = model->Mat.left, at = model->Mat.at;
        model->Mat.left = left * g_idleRotCos - at * g_idleRotSin;
        model->Mat.at = at * g_idleRotCos + left * g_idleRotSin;
    }
    if (visible && collectDist2 >= 0.0f && timeUntilCollectible <= 0.0f && !inactiveFade)
        CheckPickUp();
}

void zFloatingCollectible::CheckPickUp()
{
    if (bypass || toBeCollected)
        return;
    const xVec3& pos = ogModel.data->Mat.pos;
    // An unhappy nugget goes to the Grumwick player at whatever distance, and waits if there is
    // none; the others cannot take it.
    if (floatingItemType == Item::eQXFloatingItemType_UnhappyNugget)
    {
        for (int i = 0; i < globals.players.numPlayers; ++i)
        {
            if (zPlayer* p = zPlayerAt(i); p && p->eName == PLAYER_GRUMWICK)
                return StartCollecting(p);
        }
        return;
    }
    // A projectile of the first player has touched it, so it goes to that player from any
    // distance, but not while the player is dead.
    if (autocollect)
    {
        if (zPlayer* p = zPlayerAt(0); p && !p->IsDead())
            StartCollecting(p);
        return;
    }
    zPlayer* best = nullptr;
    float bestDist2 = 0.0f;
    const bool balloon = asset->HasBalloon.get();
    for (int i = 0; i < globals.players.numPlayers; ++i)
    {
        zPlayer* p = zPlayerAt(i);
        const xVec3* at = PositionOf(p);
        if (!p || !at || p->eName == PLAYER_GRUMWICK || p->hidden || p->cheatMode || p->IsDead())
            continue;
        float dist2 = 0.0f;
        if (balloon)
        {
            // A balloon is measured across the ground, with a height band instead of the vertical
            // distance. For a balloon at height 10 and a player 2 tall, the player's position has
            // to lie above 7.6 and below 13.5.
            const xVec3 d = *at - pos;
            dist2 = d.length2XZ();
            auto* common = dynamic_cast<zCommonPlayer*>(p);
            const float height = common ? common->GetCapsuleHeight() : 0.0f;
            if (!(at->y + height > pos.y - kBalloonReach) || !(at->y < pos.y + kBalloonAbove))
                continue;
        }
        else
            dist2 = xVec3Dist2(at, &pos);
        if (dist2 > collectDist2)
            continue;
        // The nearest player in reach wins, and of two at equal distance the one earlier in the
        // list.
        if (!best || dist2 < bestDist2)
            best = p, bestDist2 = dist2;
    }
    if (best)
        StartCollecting(best);
}

// Begins the flight to the given entity. A null target, or one without a model, changes nothing,
// so the collect event does no harm when there is no first player.
void zFloatingCollectible::StartCollecting(xEnt* to)
{
    World::xOGModel* model = ogModel.data;
    const xVec3* target = PositionOf(to);
    if (!model || !target)
        return;
    if (fxSpawnPtIdle)
    {
        if (!g_game.effectSpawns->SpawnPoolSceneInvalid())
            g_game.effectSpawns->ImmediateReturnPoolSpawnPoint(fxSpawnPtIdle);
        fxSpawnPtIdle = nullptr;
    }
    StartFX(fxSpawnPtCollect, fxSpawnPtCollect_Asset);
    toBeCollected = true;
    collector = to;
    prevTargetDirection = model->Mat.pos - *target;
    xVec3NormalizeSafe(&prevTargetDirection);
    collectTime = 0.0f;
    collectStartPos = model->Mat.pos;
    // From here the flight alone sets the position, so neither a carrier nor a contact may move
    // the collectible any more.
    DriveDetach();
    StopPhysics();
    // With the body gone the contact direction is free, and the flight uses it as the direction in
    // which its arc bulges, upwards by default.
    depenDir = {0.0f, 1.0f, 0.0f};
    if (randomCollectArc)
    {
        xVec3 d = (*target + xVec3{kCollectorRaise, kCollectorRaise, kCollectorRaise}) - collectStartPos;
        xVec3NormalizeSafe(&d);
        xVec3 p;
        // Finds a direction square to the flight line. A line that rises by less than 0.1 takes
        // the cross product with up; a steeper one takes (0, z, -y), whose product with d is yz -
        // zy = 0 and whose length is at least 0.1.
        if (d.y < 0.1f)
        {
            const xVec3 up{0.0f, 1.0f, 0.0f};
            v3cross(&p, &d, &up);
        }
        else
            p = {0.0f, d.z, -d.y};
        xVec3NormalizeSafe(&p);
        xMat3x3 turn;
        // Turning that direction about the flight line by a random angle sends collectibles from
        // one spot along different arcs.
        xMat3x3Rot(&turn, &d, 2.0f * std::numbers::pi_v<float> * xrand_GenRandFloat());
        xMat3x3RMulVec(&depenDir, &turn, &p);
    }
    zEntEvent(to, 0, this, kEventCollectStarted, nullptr, FE_YES);
}

void zFloatingCollectible::UpdateToBeCollected(float dt)
{
    World::xOGModel* model = ogModel.data;
    const xVec3* at = PositionOf(collector);
    // The flight time stands still while the collectible is hidden, so it does not get collected
    // unseen.
    if (!visible || !model)
        return;
    collectTime += dt;
    const float total = asset->QX09CollectTime.get();
    // A flight time of 0 ends here, before the division below. A collector that has lost its
    // position also ends the flight, and the item still counts as collected.
    if (collectTime >= total || !at)
        return Collect();
    const float t = collectTime / total;
    const xVec3 target = *at + xVec3{0.0f, kCollectorRaise, 0.0f};
    // A straight line to the collector's present position plus an arc that is 0 at both ends.
    // Halfway with a height of 2 the lift is 4 * 2 * 0.5 * 0.5 = 2, and the scale is 0.7 on its
    // way from 1 to 0.4.
    model->Mat.pos = collectStartPos + (target - collectStartPos) * t +
                     depenDir * (4.0f * asset->QX09CollectHeight.get() * t * (1.0f - t));
    const float scale = 1.0f - 0.6f * t;
    model->Scale = {scale, scale, scale};
    Rotate(2.5f, dt);
}

void zFloatingCollectible::Collect()
{
    if (zPlayer* player = zPlayerFrom(collector))
    {
        if (player->eName == PLAYER_GRUMWICK)
        {
            if (auto* villain = dynamic_cast<zGrumwickPlayer*>(player))
                villain->CollectedAmmo(1);
            --g_unhappyNuggetsInProgress;
            if (UnHappyDialog)
                g_game.world->RewindHintSphere(UnHappyDialog->id);
        }
        else if (player->eName == PLAYER_TUMBELZUNT)
        {
            if (floatingItemType == Item::eQXFloatingItemType_Health ||
                floatingItemType == Item::eQXFloatingItemType_Life)
            {
                if (zQXPlayer* hero = zQXPlayerFrom(player))
                    hero->ForceRunSuccessAnim();
            }
            zEntEvent(player, 0, this, kEventCollectedByHero, nullptr, FE_YES);
        }
        if (const uint32_t sound = kSpeakerSound[KindIndex(floatingItemType)])
            g_remoteSpeaker->Play(sound, player);
    }
    // Sent while the model and the collector are still in place, before the state below is taken
    // down. It goes out for a collector that is no player too.
    zEntEvent(collector, 0, this, kEventCollectedByPlayer, nullptr, FE_YES);
    collected = true;
    ReturnFX();
    if (World::xOGModel* model = ogModel.data)
        model->Hide();
    visible = false;
    toBeCollected = false;
    // A pooled collectible gives up its model and body now; a placed one keeps its hidden model,
    // so that a reset can show it again.
    if (dynamic)
    {
        Free();
        toFree = true;
    }
}

void zFloatingCollectible::TurnUnhappy()
{
    // The effect and the counts belong to the change from happy. A nugget that is already unhappy
    // just has its five seconds started again.
    if (floatingItemType == Item::eQXFloatingItemType_HappyNugget)
    {
        zGameEffectSpawns& fx = *g_game.effectSpawns;
        if (nuggetBecomeUnhappySpawnPt && !fx.SpawnPoolSceneInvalid())
            fx.ImmediateReturnPoolSpawnPoint(nuggetBecomeUnhappySpawnPt);
        nuggetBecomeUnhappySpawnPt = nullptr;
        if (nuggetBecomeUnhappyScriptAsset)
        {
            nuggetBecomeUnhappySpawnPt = fx.GetNewPoolSpawnPoint("FLOATING_COLLECTIBLE_TURN_UNHAPPY");
            if (nuggetBecomeUnhappySpawnPt)
                fx.InitSpawn(nuggetBecomeUnhappySpawnPt, nuggetBecomeUnhappyScriptAsset, nullptr, &ogModel, -1, false);
        }
        ++g_unhappyNuggetsInProgress;
        ++gAchievementsMgr.nuggetsTurnedUnhappy;
        if (gAchievementsMgr.nuggetsTurnedUnhappy >= kUnhappyAward)
            gAchievementsMgr._Award(kAchievementUnhappyNuggets, this);
    }
    floatingItemType = Item::eQXFloatingItemType_UnhappyNugget;
    happinessTimer = kUnhappySeconds;
    timeoutTimer = 0.0f;
    // An unhappy nugget can be taken at any distance, so without this half second its flight could
    // begin in the next idle step.
    timeUntilCollectible = 0.5f;
    ApplyLayer();
}

void zFloatingCollectible::Free()
{
    // The effects go first because they were started on this model, which is destroyed last.
    ReturnFX();
    DriveDetach();
    StopPhysics();
    ogModel.Destroy();
}

xMat4x3* zFloatingCollectible::DriveGetCurMat(int)
{
    World::xOGModel* model = ogModel.data;
    return model ? &model->Mat : nullptr;
}

void zFloatingCollectible::DriveCauseMove(xMat4x3* carrier, xMat4x3* relativeMat, xMat4x3*, xMat4x3* originalMat,
                                          bool, bool, float, float)
{
    World::xOGModel* model = ogModel.data;
    if (!model || !carrier || !relativeMat || !originalMat)
        return;
    // Combines the relative matrix with the carrier's and applies the result to the original
    // position. Just the position is written, so the collectible keeps its own idle turn while it
    // rides.
    xMat4x3 m = g_I3;
    xMat4x3Mul(&m, relativeMat, carrier);
    const xVec3 pos = originalMat->pos;
    xMat4x3Toworld(&model->Mat.pos, &m, &pos);
    PlaceBody();
}

int zFloatingCollectible::HandleEvent(xBase* from, uint32_t event, Sext::EventAny* params)
{
    switch (event)
    {
    case kEventCollectByPlayer:
        if (visible)
            StartCollecting(PlayerEnt(0));
        break;
    case eEventSceneEnter: Show(); break;
    case eEventVisible:
    case kEventAppear:
        // A disabled collectible ignores requests to appear.
        if (xBaseIsEnabled(this))
            SetVisible(true, false);
        break;
    case eEventInvisible:
    case kEventDisappear: SetVisible(false, false); break;
    case kEventDebugReset: DebugReset(); break;
    case eEventReset: Reset(false, nullptr); break;
    case kEventSetVelocity:
    {
        xVec3 v{};
        zEntEventParam(params, 0, v.x);
        zEntEventParam(params, 4, v.y);
        zEntEventParam(params, 8, v.z);
        // Throws the collectible again: the full elasticity gives it a new series of bounces, the
        // layer follows the falling state, and leaving the carrier keeps the two from both moving
        // it.
        velocity = v;
        falling = true;
        elasticity = 0.7f;
        ApplyLayer();
        DriveDetach();
        break;
    }
    case eEventDrivenbyOn: DriveOn(); break;
    case eEventDrivenbyOff: DriveOff(); break;
    case eEventDrivenbyDestroy: DriveDetach(); break;
    case kEventDrivenBy:
    {
        // A collectible carries no passenger: the target is looked up and left.
        uint64_t target = 0;
        zEntEventParam(params, offsetof(Sext::EventActionDrivenBy, specificPassenger), target);
        (void)(target ? zSceneFindObject(target) : from);
        break;
    }
    case eEventSceneBegin:
        // The event goes to the driver with this collectible as its sender, so it is the driver
        // that has to take it up.
        if (asset->DriveType.get() == Sext::zFloatingCollectibleAsset::Drive::DrivenByObject)
            zEntEvent(this, 0, zSceneFindObject(asset->DrivenByObject.DriverObject.Get()), kEventDrivenBy, nullptr,
                      FE_YES);
        break;
    default: break;
    }
    return 1;
}

void zFloatingCollectible::Save(xSerial* serial)
{
    xBaseSave(this, serial);
    serial->Write_b1(collected ? 1 : 0);
}

void zFloatingCollectible::Load(xSerial* serial)
{
    xBaseLoad(this, serial);
    int bit = 0;
    // Read in the order in which Save wrote it: the base part, then one bit. Another order would
    // shift what follows in the stream.
    serial->Read_b1(&bit);
    collected = bit != 0;
    // Visibility is not saved but worked out again, so a collectible that starts hidden and was
    // shown later is hidden again after a load.
    SetVisible(xBaseIsEnabled(this) && !collected && !asset->InitiallyHidden.get(), false);
}

void zFloatingCollectible::DumpState(System::JsonWriter& json) const
{
    const World::xOGModel* model = ogModel.data;
    json.Key("kind");
    json.Int(static_cast<int32_t>(floatingItemType));
    json.Key("state");
    json.String(collected ? "collected" : toBeCollected ? "flying" : falling ? "falling" : "idle");
    json.Key("position");
    json.BeginArray();
    for (float v : {model ? model->Mat.pos.x : 0.0f, model ? model->Mat.pos.y : 0.0f, model ? model->Mat.pos.z : 0.0f})
        json.Float(v);
    json.EndArray();
    json.Key("timeUntilCollectible");
    json.Float(timeUntilCollectible);
    json.Key("alpha");
    // Worked out from the state, not read from the model. With 1 second left of a 2-second fade
    // and the item inactive, it gives 0.25.
    json.Float(toFade && fadeout > 0.0f ? fadeoutTimer / fadeout * (inactiveFade ? 0.5f : 1.0f)
                                        : inactiveFade ? kInactiveAlpha : KindAlpha());
    json.Key("rides");
    json.Bool(Rides());
}

// --- Contacts ---------------------------------------------------------------------

void zCollectibleCollisionListener::contactPointAddedCallback(hkpContactPointAddedEvent& event)
{
    const hkpCollidable* a = event.m_bodyA ? event.m_bodyA->getRootCollidable() : nullptr;
    const hkpCollidable* b = event.m_bodyB ? event.m_bodyB->getRootCollidable() : nullptr;
    // The collectible may be either of the two bodies, so if the first is the owner, the other one
    // is the second.
    xBase* other = xBaseFromHavok(a);
    if (other == owner)
        other = xBaseFromHavok(b);
    if (!other || other->typeID != kTypeProjectile)
        return;
    // The rejected contact has no effect on the projectile, which flies on through the
    // collectible.
    event.m_status = HK_CONTACT_POINT_REJECT;
    zWorldObjectCombat& combat = *g_worldObjectCombat;
    const zProjectile* projectile = combat.Projectile(other);
    // The second test keeps a projectile without an owner from matching a missing first player.
    // Only a request is left here, because starting the collection would remove the body in the
    // middle of the simulation step.
    if (projectile && combat.Owner(projectile) == PlayerEnt(0) && PlayerEnt(0))
        owner->autocollect = true;
}

void zCollectibleCollisionListener::contactProcessCallback(hkpContactProcessEvent& event)
{
    xBase* first = xBaseFromHavok(event.m_collidableA);
    xBase* second = xBaseFromHavok(event.m_collidableB);
    // The contact normal points from the second body to the first. It is turned round when the
    // owner is the second, so that the stored direction leads out of the obstacle.
    const bool flipped = second == owner;
    xBase* other = flipped ? first : second;
    if (other && other->typeID == zFloatingCollectible::kType)
        return;
    if (!owner->falling || (other && other->typeID == kTypeTiki))
        return;
    for (int i = 0; i < event.m_numContactPoints; ++i)
    {
        const hkpContactPoint& point = event.m_contactPoints[i];
        // A negative distance is a penetration. The deepest since the last idle step is kept:
        // after -0.02 and -0.05 the depth is 0.05, with the normal that belongs to it.
        const float distance = point.getDistance();
        if (distance >= 0.0f || -distance <= owner->depenMag)
            continue;
        xVec3 normal{point.getNormal().x(), point.getNormal().y(), point.getNormal().z()};
        if (flipped)
            normal *= -1.0f;
        owner->depenDir = normal;
        owner->depenMag = -distance;
        // Platforms alone are remembered as something to ride on. Coming to rest on another object
        // leaves the collectible unattached.
        owner->depenEntity = other && other->typeID == zPlatform::kType ? static_cast<World::xOGEntity*>(other) : nullptr;
    }
}
