// Tikis.
#include "Game/WorldObjects/zTiki.h"

#include "Core/x/xEvent.h"
#include "Core/x/xGameServices.h"
#include "Core/x/xGlobals.h"
#include "Core/x/xOGModel.h"
#include "Core/x/xRecordFinite.h"
#include "Core/x/xSerial.h"
#include "Engine/Physics/HavokWorld.h"
#include "Engine/System/StateDump.h"
#include "Engine/Util/RTTID.h"
#include "Game/Combat/zCombatDamage.h"
#include "Game/Entities/zDestructible.h"
#include "Game/Entities/zEntCommonEvents.h"
#include "Game/Services/zCollectibleRequests.h"
#include "Game/WorldObjects/zBombManager.h"
#include "Schema/Sext/Events.h"
#include "Schema/Sext/InteractiveObjects.h"

#include <algorithm>

namespace {

using Sext::eHitSource;
using Sext::TikiType;

// The destructibles' hit filter bits of the hero's hammer, plain and buffed.
constexpr uint32_t kHammerFlag = 0x20000;
constexpr uint32_t kBuffedHammerFlag = 0x100000;
constexpr uint32_t kPlayerType = 85;
constexpr uint32_t kEventTikiDestroy = Util::EventId("Destroy");
constexpr uint32_t kEventFluidBegin = Util::EventId("FluidBegin");
constexpr uint32_t kEventCountdownStart = Util::EventId("Tiki Explosion Countdown Start");
constexpr uint32_t kEventCountdownEnd = Util::EventId("Tiki Explosion Countdown End");
// The countdown's self-hit.
constexpr float kSelfHitDamage = 1000.0f;
constexpr float kHitReactionTime = 0.6f;
// A drop's place above the tiki and its spread.
constexpr xVec3 kDropRaise{0.0f, 1.0f, 0.0f};
constexpr xVec3 kDropExtent{2.0f, 2.0f, 2.0f};

Util::RTTID_CreateRegistration s_tikiCreate("Tiki", &xBaseCreateEntry<Sext::zTikiAsset, &zTiki::Create>);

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

} // namespace

World::Entity* zTiki::Create(World::EntityHandleBase* handle, Sext::zTikiAsset* asset)
{
    zTiki* tiki = xBaseNew<zTiki>(handle);
    if (!tiki)
        return nullptr;
    tiki->asset = asset;
    const float activation = asset->distanceActivation.get();
    const float explosion = asset->distanceExplosionActivation.get();
    tiki->sqrDistActivation = activation * activation;
    tiki->sqrDistExplosionActivation = explosion * explosion;
    xBaseInit(tiki, &asset->base);
    tiki->state = Idle;
    tiki->eventFunc = zTikiEventWrapper;
    tiki->linkArray = &asset->EventLinksNew;
    xPlacementFinite("Tiki", asset->base.id.Get(), {"Orientation", asset->Orientation, "Pos", asset->Pos});
    const xVec3 pos{asset->Pos.x.get(), asset->Pos.y.get(), asset->Pos.z.get()};
    tiki->placed.Place(tiki, asset->modelInstance, pos, asset->Orientation.yaw.get(), asset->Orientation.pitch.get(),
                       asset->Orientation.roll.get(), World::ModelInstanceArticle::eCastSimpleShadowIfNeeded);
    if (const uint64_t definition = asset->destructible.Get())
        zDestructible_Init(definition, tiki->destructible, tiki,
                           uint32_t(asset->modelInstance.modelPrototypeID.Get() & 0xFFFFFFFF));
    return tiki;
}

zTiki::~zTiki()
{
    placed.StopPhysics();
}

void zTiki::StartPhysics()
{
    // A hovering tiki is carried as a key-framed object; the others stand on
    // the tikis' layer.
    const bool hovering = asset->type.get() == TikiType::Hover || asset->hover.get();
    placed.StartPhysics(this, asset->modelInstance, hovering ? eKeyFrameObjLayer : eTikisLayer);
}

void zTiki::StopPhysics()
{
    placed.StopPhysics();
}

void zTiki::ApplyModelSwap()
{
    if (!destructible || !destructible->swapModel)
        return;
    if (destructible->modelInstanceSwap)
        ogModel.SwapRenderModel(*destructible->modelInstanceSwap);
    destructible->swapModel = false;
    destructible->didSwapModel = true;
}

void zTiki::Reset()
{
    state = Idle;
    hitTimer = 0.0f;
    if (destructible)
    {
        if (destructible->didSwapModel)
            ogModel.SwapRenderModel(asset->modelInstance);
        zDestructible_Reset(destructible, this);
    }
    tikiCollisionOn = true;
    StopPhysics();
    xBaseReset(this, &asset->base);
    explodeCountdown = 0.0f;
    destroyedByGrumwick = false;
    visible = true;
    if (World::xOGModel* model = ogModel.data)
        model->Show();
    StartPhysics();
}

xVec3 zTiki::Position() const
{
    if (const World::xOGModel* model = ogModel.data)
        return model->Mat.pos;
    return {asset->Pos.x.get(), asset->Pos.y.get(), asset->Pos.z.get()};
}

void zTiki::Drop(uint64_t spawner)
{
    // A missing spawner means no drop.
    if (xBase* object = spawner ? zSceneFindObject(spawner) : nullptr)
        zCollectibles().AddRequest(object, "zTiki", Position() + kDropRaise, kDropExtent, this);
}

void zTiki::DestructibleHit(xBase* from, Sext::EventAny* params)
{
    uint32_t rawSource = 0;
    if (!from || (from->baseType != kPlayerType && from->baseType != kType) ||
        !zEntEventParam(params, offsetof(Sext::EventActionHit, hitSource), rawSource) ||
        zEntSentByDestructible(zCombatEvent_Hit, params))
        return;
    const eHitSource source = eHitSource(rawSource);
    const float damage = DamageOfSource(source);
    if (damage == 0.0f)
        return;
    const uint32_t before = destructible->currentDamageTotal;
    const uint32_t left = destructible->totalHitPoints > before ? destructible->totalHitPoints - before : 0;
    // The destructible reads the hit (its damage and source) from one that
    // carries this damage.
    Sext::EventActionHit hit{};
    hit.damage = damage;
    hit.hitSource = source;
    zDestructible_EventCB(this, from, destructible, zCombatEvent_Hit, reinterpret_cast<Sext::EventAny*>(&hit));
    const uint32_t after = destructible->currentDamageTotal;
    const uint32_t gained = std::min(after > before ? after - before : 0u, left);
    const uint64_t spawner = VillainHit(source) ? asset->collectiblesGrumwickHit.Get() : asset->collectiblesHit.Get();
    for (uint32_t i = 0; i < gained; ++i)
        Drop(spawner);
    if (VillainHit(source) && state == Death)
        destroyedByGrumwick = true;
    ApplyModelSwap();
}

int zTiki::HandleEvent(xBase* from, uint32_t event, Sext::EventAny* params)
{
    if (state == Unactive && event != eEventEnable && event != eEventReset && event != eEventDebugReset)
        return 0;
    if (destructible)
    {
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
        if (state != Death && hitTimer == 0.0f && model && model->Anim)
        {
            state = Hit;
            hitTimer = kHitReactionTime;
        }
        break;
    }
    case kEventTikiDestroy: state = Death; break;
    case kEventFluidBegin:
        if (asset->type.get() == TikiType::Fluid)
            state = FluidFill;
        break;
    case eEventVisible:
    case eEventAppear:
        visible = true;
        if (World::xOGModel* model = ogModel.data)
            model->Show();
        [[fallthrough]];
    case eEventCollisionOn:
        tikiCollisionOn = true;
        if (state != Unactive)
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
        break;
    case eEventReset:
    case eEventDebugReset: Reset(); break;
    case eEventSceneBegin:
        if (destructible)
            zDestructible_RegisterFX(destructible);
        break;
    default: break;
    }
    return 0;
}

void zTiki::Update(float dt)
{
    if (state == Unactive)
        return;
    if (state == Death)
    {
        DeactivateTiki(false);
        return;
    }
    if (tikiCollisionOn && !placed.body)
        StartPhysics();
    hitTimer = std::max(hitTimer - dt, 0.0f);
    if (hitTimer < 0.00001f)
        hitTimer = 0.0f;

    // Waking by the first player's horizontal distance.
    xVec3 player{};
    const bool hasPlayer = zPlayers().ModelPosition(0, player);
    const xVec3 at = Position();
    if (hasPlayer)
    {
        const float dx = player.x - at.x, dz = player.z - at.z;
        const float d = dx * dx + dz * dz;
        if (state == Idle && visible && d < sqrDistActivation)
            state = IdleActive;
        else if (state == IdleActive && (!visible || d > sqrDistActivation))
            state = Idle;
    }

    if (explodeCountdown > 0.0f)
    {
        explodeCountdown -= dt;
        if (explodeCountdown < 0.0001f)
        {
            explodeCountdown = 0.0f;
            Sext::EventActionHit hit{};
            hit.damage = kSelfHitDamage;
            hit.hitSource = eHitSource::eHitSourceSPIN_TUMBELBUFF_ATTACK;
            zEntEvent(this, 0, this, zCombatEvent_Hit, reinterpret_cast<Sext::EventAny*>(&hit), sizeof hit, FE_YES);
        }
    }
    // A dying tiki starts no new countdown (its self-hit has just destroyed it).
    if (asset->type.get() == TikiType::Explosive && state != Unactive && state != Death && explodeCountdown == 0.0f &&
        hasPlayer && (player - at).dot(player - at) <= sqrDistExplosionActivation)
    {
        explodeCountdown = asset->explosionCountdownFromProximity.get();
        zEntEvent(nullptr, 0, this, kEventCountdownStart, nullptr, FE_YES);
    }
}

void zTiki::DeactivateTiki(bool fromLoad)
{
    if (World::xOGModel* model = ogModel.data)
        model->Hide();
    baseFlags &= uint16_t(~XBASE_ENABLED);
    StopPhysics();
    state = Unactive;
    if (fromLoad)
        return;
    if (asset->type.get() == TikiType::Explosive)
    {
        sphere_damage(this, Position(), kBlastRadius, kBlastDamage, 0.0f, 0.0f, eHitSource::eHitSourceEXPLOSION,
                      zHT_GENERAL, 0, nullptr);
        // Enabled for the moment of the notice, so that its links fire.
        baseFlags |= XBASE_ENABLED;
        zEntEvent(nullptr, 0, this, kEventCountdownEnd, nullptr, FE_YES);
        baseFlags &= uint16_t(~XBASE_ENABLED);
    }
    Drop(destroyedByGrumwick ? asset->collectiblesGrumwick.Get() : asset->collectibles.Get());
}

void zTiki::TikiSave(xSerial* serial)
{
    xBaseSave(this, serial);
    serial->Write_b1(state == Unactive ? 1 : 0);
}

void zTiki::TikiLoad(xSerial* serial)
{
    xBaseLoad(this, serial);
    int destroyed = 0;
    serial->Read_b1(&destroyed);
    if (destroyed)
        DeactivateTiki(true);
}

bool zTiki::CheckHammerRecoil(bool heroBuffed) const
{
    if (asset->type.get() == TikiType::Fluid)
        return true;
    if (!destructible)
        return false;
    return (destructible->hitTypeFilter & (heroBuffed ? kBuffedHammerFlag : kHammerFlag)) == 0;
}

xVec3 zTiki::GetCenter() const
{
    const World::xOGModel* model = ogModel.data;
    if (!model)
        return {asset->Pos.x.get(), asset->Pos.y.get(), asset->Pos.z.get()};
    const float yScale = model->Scale.x == 0.0f ? 1.0f : model->Scale.y;
    return model->Mat.pos + model->Mat.up * (0.5f * yScale);
}

void zTiki::DumpState(System::JsonWriter& json) const
{
    json.Key("tikiType");
    json.Int(static_cast<int32_t>(asset->type.get()));
    json.Key("solid");
    json.Bool(placed.body && xHavok_InSimWorld(placed.body));
    json.Key("state");
    json.Int(state);
    json.Key("explodeCountdown");
    json.Float(explodeCountdown);
    json.Key("destroyed");
    json.Bool(state == Unactive);
    zDestructible_DumpState(json, destructible);
}
