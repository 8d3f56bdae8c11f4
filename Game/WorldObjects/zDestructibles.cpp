// The breakable component: its record read into a live component, the hit and
// its filters, the damage states and the destruction.
#include "Game/WorldObjects/zDestructibles.h"

#include "Core/x/xEnt.h"
#include "Core/x/xEvent.h"
#include "Core/x/xGameServices.h"
#include "Core/x/xMemMgr.h"
#include "Core/x/xOGModel.h"
#include "Core/x/xUIDMgr.h"
#include "Engine/Physics/HavokWorld.h"
#include "Engine/Util/StringHash.h"
#include "Engine/World/EntityManager.h"
#include "Game/Combat/zCombatDamage.h"
#include "Game/Entities/zDestructible.h"
#include "Game/Entities/zEntCommonEvents.h"
#include "Game/Services/zGameServices.h"
#include "Schema/Sext/Breakables.h"
#include "Schema/Sext/Control.h"
#include "Schema/Sext/Events.h"

#include <cmath>
#include <cstddef>
#include <new>

namespace {

constexpr uint32_t kDestructibleType = 64;       // "Destructible"
constexpr uint32_t kEventHitByProjectile = Util::EventId("Hit by Projectile");
constexpr uint32_t kEventDestructibleHit = 0xB1BA1C35;
constexpr uint32_t kEventDestroy = Util::EventId("Destroy");
// The low four bits set; Reset puts this in place of a player filter of zero, so an unset filter
// doesn't end up matching no one.
constexpr uint32_t kAllPlayers = 15;

// The filter bits of the hit sources that have their own; every other source
// is a general hit.
struct SourceBit
{
    Sext::eHitSource source;
    uint32_t bit;
};
// Searched from the top by TranslateHitSource, so the first match wins. The spin with and without
// the hammer share bit 0x10000, and a filter can't tell them apart.
constexpr SourceBit kSourceBits[] = {
    {eHitSourceEVENT, 0x1},
    {eHitSourceEXPLOSION, 0x4},
    {eHitSourceJUGGLE, 0x8},
    {eHitSourceLASER_PLAYER, 0x10},
    {eHitSourceLASER_ENEMY, 0x20},
    {eHitSourceSURFACE, 0x40},
    {eHitSourceDEATHPLANE, 0x80},
    {eHitSourceKNOCKBACK, 0x100},
    {eHitSourceENEMY_HEAVY, 0x200},
    {eHitSourceENEMY_LIGHT, 0x400},
    {eHitSourceEVENT_KILL, 0x800},
    {eHitSourceDOT, 0x1000},
    {eHitSourceSPIN_ATTACK, 0x10000},
    {eHitSourceSPIN_NOHAMMER_ATTACK, 0x10000},
    {eHitSourceHAMMER_ATTACK, 0x20000},
    {eHitSourcePUCK_ATTACK, 0x40000},
    {eHitSourceSPIN_TUMBELBUFF_ATTACK, 0x80000},
    {eHitSourceHAMMER_TUMBELBUFF_ATTACK, 0x100000},
    {eHitSourcePUCK_TUMBELBUFF_ATTACK, 0x200000},
    {eHitSourceSPIN_POWERUP_ATTACK, 0x400000},
    {eHitSourceHAMMER_POWERUP_ATTACK, 0x800000},
    {eHitSourcePUCK_POWERUP_ATTACK, 0x1000000},
    {eHitSourcePLAYER_FLUID, 0x2000000},
    {eHitSourceQX_PROJECTILE_NPC_BOMB_EXPLOSION, 0x4000000},
    {eHitSourceTUMBELBUFF_CANDY, 0x8000000},
    {eHitSourceTUMBELBUFF_BUNGEE, 0x10000000},
    {eHitSourceBUNGEE, 0x20000000},
};

// The entity (with its physics object) an owner is; null for any other owner.
xEnt* EntityOwner(xBase* owner)
{
    // The cast also gives null for a null owner, so callers test only the result.
    return dynamic_cast<xEnt*>(owner);
}

// Accepts null, so the result of EntityOwner can be passed straight in; the collision filter is
// set only on owners that pass this test.
bool HasBodies(xEnt* ent)
{
    return ent && ent->physicsObject.GetNumRigidBodies() > 0;
}

// The owner's position for the state's switch sound: an entity's model, else
// the owner's attach matrix, else its model; null without any.
const xVec3* OwnerPosition(World::xOGEntity* owner)
{
    // The result points into the owner's own matrix and is not a copy, so it is good only as long
    // as that model or attachment lives. An entity without a model still gets its chance at the
    // attach matrix.
    if (!owner)
        return nullptr;
    if (xEnt* ent = EntityOwner(owner); ent && ent->Model())
        return &ent->Model()->Mat.pos;
    if (auto* attach = dynamic_cast<xEffectAttachIntf*>(owner))
    {
        if (const xMat4x3* mat = attach->GetAttachMat())
            return &mat->pos;
    }
    return owner->ogModel.data ? &owner->ogModel.data->Mat.pos : nullptr;
}

// The destruction's notices carry the flag by which owners know them as the
// component's own and do not hand them back.
void SendFlagged(xBase* from, xBase* to, uint32_t event)
{
    Sext::EventActionDestructableFlag flag{};
    flag.sentByDestructable = true;
    zEntEvent(from, 0, to, event, &flag, sizeof flag, FE_YES);
}

void RestartSound(zSoundAsset& sound)
{
    // Stopped first so that a sound still running from an earlier hit begins again.
    sound.Stop(false);
    sound.Play();
}

// The model a state's record names: the placement inside its model reference.
const World::ModelInstanceAsset* StateModel(uint64_t uid)
{
    return xUIDMgrModelReference(uid);
}

// Takes a hit through the filters to UpdateState, which may call Destroy before it returns; the
// component can therefore be inactive by the time the links are scanned.
void Hit(xBase* owner, xBase* from, zDestructible* d, Sext::EventAny* params)
{
    if (!d->active)
    {
        // A destroyed component takes no more hits and instead switches its owner off. The cast
        // narrows the inverted mask, which the language widens to int, back to 16 bits.
        owner->baseFlags &= uint16_t(~XBASE_ENABLED);
        return;
    }
    // Kept for UpdateState, which names it as the sender if this hit destroys the owner. It is
    // null when the sender is not an xOGEntity, and it is set even for a hit that the filters then
    // reject.
    d->root_ent = dynamic_cast<World::xOGEntity*>(from);
    // An event without both a damage and a source counts as a general hit of 1 point. If only the
    // damage can be read, it is dropped and the 1 stands.
    uint32_t bit = HitFilterNS::kGeneral;
    uint32_t damage = 1;
    float amount = 0.0f;
    int32_t source = 0;
    if (zEntEventParam(params, offsetof(Sext::EventActionHit, damage), amount) &&
        zEntEventParam(params, offsetof(Sext::EventActionHit, hitSource), source))
    {
        bit = HitFilterNS::TranslateHitSource(Sext::eHitSource(source));
        damage = zDestructibleHitDamage(amount);
    }
    auto* ownerEntity = dynamic_cast<World::xOGEntity*>(owner);
    // This comes before the filters, so a rejected hit still shows the current state's effect.
    // Before the first state is entered there is no state to take one from.
    if (d->Valid() && d->states[d->currentStateNum].hitFX)
        zDestructible::FXInit(ownerEntity, d->states[d->currentStateNum].hitFX);
    // The general bit in the filter admits every source; without it the source's own bit must be
    // set. A filter holding just 0x20000 takes hammer attacks and turns away a player laser, whose
    // bit is 0x10.
    if (!(d->hitTypeFilter & HitFilterNS::kGeneral) && !(d->hitTypeFilter & bit))
        return;
    // Exclusion wins over the test above, even where the general bit let the hit in, but general
    // hits themselves can't be excluded.
    if ((d->hitTypeExcludeFilter & bit) && bit != HitFilterNS::kGeneral)
        return;
    d->soundIdle.Stop(false);
    xVec3 at{};
    zDestructible::UpdateState(ownerEntity, d, damage, reinterpret_cast<Sext::EventActionHit*>(params), at, 0, false);
    // A link that enables the owner on its hit takes effect at once, before
    // the links of this delivery run.
    for (uint32_t i = 0; owner->linkArray && i < owner->linkArray->EventLinksArray.size(); ++i)
    {
        // Looks for an enabled link from the owner's hit event to an enable event aimed at the
        // owner itself. The scan follows UpdateState, so the flag is set even if the destruction
        // has just sent the owner a disable.
        const Sext::LinkAssetBaseNew& link = owner->linkArray->EventLinksArray[i];
        if (!link.disabled.get() && uint32_t(link.srcEvent.type.get()) == zCombatEvent_Hit &&
            uint32_t(link.dstEvent.type.get()) == eEventEnable && link.dstAssetID.Get() == owner->id)
        {
            owner->baseFlags |= XBASE_ENABLED;
            break;
        }
    }
}

// Reached by a destroy event or from UpdateState at 100 % damage. A current state with a threshold
// of exactly 100 leaves the owner standing as a wreck; otherwise it is hidden, loses its collision
// and is disabled.
void Destroy(xBase* owner, xBase* from, zDestructible* d)
{
    auto* ownerEntity = dynamic_cast<World::xOGEntity*>(owner);
    zDestructible::StopStateSounds(d);
    zDestructible::StopAllIdleSounds(d);
    xVec3 at{};
    // Applies the state after the current one without advancing the number, so the test below
    // still judges the state the owner was in. When UpdateState has already entered the last
    // state, this does nothing.
    zDestructible::StateSwap(ownerEntity, d, at, 0);
    const bool staysWhole = d->Valid() && d->states[d->currentStateNum].percent == 100;
    if (xEnt* ent = EntityOwner(owner); HasBodies(ent))
    {
        if (!staysWhole)
            ent->physicsObject.SetCollisionFilter(eNoCollisionLayer);
        ent->physicsObject.Activate();
    }
    if (staysWhole)
        RestartSound(d->states[d->currentStateNum].soundHit);
    else
    {
        // Cancels the model change that StateSwap may just have requested, since the owner is
        // about to be hidden.
        d->swapModel = false;
        SendFlagged(owner, owner, eEventCollisionOff);
        SendFlagged(owner, owner, eEventInvisible);
    }
    // Cleared before the destroy notice goes out, so a hit sent in answer to it is refused by Hit.
    d->active = false;
    // Sent in the name of the original sender. The flag matters most here: an owner handing this
    // event back would start the destruction again.
    SendFlagged(from, owner, kEventDestroy);
    if (!staysWhole)
        SendFlagged(owner, owner, eEventDisable);
}

void InitSound(zSoundAsset& sound, const Sext::SoundBankSource& source)
{
    sound.Init(source);
}

void ExitSound(zSoundAsset& sound)
{
    if (sound.IsInitialized())
        zSoundAsset_Unregister(&sound);
}

// Holds no data of its own; everything lives in the zDestructible passed in, so a single object
// serves all owners.
class Destructibles final : public zGameDestructibles
{
public:
    // Leaves `out` null when there is no entity manager, no record of this type or no memory; the
    // other methods accept that null. Sounds are set up once here, while Reset fills in what
    // changes during play.
    void Init(uint64_t uid, zDestructible*& out, World::xOGEntity* owner, uint32_t) override
    {
        out = nullptr;
        World::EntityManager* manager = World::GetEntityManager();
        auto* asset =
            manager ? static_cast<Sext::DestructibleAsset*>(manager->FindAssetOfType(uid, kDestructibleType)) : nullptr;
        void* block = asset ? xMemAlloc(Memory::GlobalHeap, sizeof(zDestructible), alignof(zDestructible),
                                        eMemMgrTag_Destructible)
                            : nullptr;
        if (!block)
            return;
        auto* d = new (block) zDestructible();
        d->asset = asset;
        const uint32_t count = asset->States.size();
        d->states = count ? Memory::NewArray<zDestructibleState>(xMemStatic, eMemMgrTag_Destructible, count) : nullptr;
        InitSound(d->soundIdle, asset->SoundIdle);
        for (uint32_t i = 0; d->states && i < count; ++i)
        {
            const auto& state = asset->States[i];
            InitSound(d->states[i].soundIdle, state.idleSound);
            InitSound(d->states[i].soundHit, state.hitSound);
            InitSound(d->states[i].soundSwitch, state.switchSound);
        }
        // Stays 0 if the state array could not be allocated, so the loops over the states don't
        // touch a null array. It must be set before Reset, which relies on it.
        d->totalStateNum = d->states ? count : 0;
        out = d;
        Reset(out, owner);
    }

    // Reads the thresholds, models and filters from the record again, since play and the
    // adjustment of the last state change the live values. Sounds and registered effects are left
    // as they are.
    void Reset(zDestructible*& d, World::xOGEntity*) override
    {
        if (!d)
            return;
        const Sext::DestructibleAsset& asset = *d->asset;
        d->swapModel = d->didSwapModel = false;
        d->modelInstanceSwap = nullptr;
        // No state is entered yet, so the first step in UpdateState looks at state 0.
        d->currentStateNum = -1;
        d->totalHitPoints = asset.HitPoints.get();
        d->hitTypeFilter = HitFilterNS::GetHitFilterFromAsset(asset.HitFilter);
        d->hitTypeExcludeFilter = HitFilterNS::GetHitFilterFromAsset(asset.HitFilterExcluded);
        d->playerFilter = asset.PlayerFilter.get();
        d->active = true;
        d->currentDamageTotal = 0;
        const World::ModelInstanceAsset* carried = nullptr;
        bool lastHasModel = false;
        for (uint32_t i = 0; i < d->totalStateNum; ++i)
        {
            const auto& record = asset.States[i];
            zDestructibleState& state = d->states[i];
            state.percent = record.percent.get();
            const uint64_t model = record.model.Get();
            const World::ModelInstanceAsset* own = StateModel(model);
            // A state that names no model inherits the nearest earlier one: A, none, B becomes A,
            // A, B. A model that is named but not found gives null and is not passed on.
            state.modelInstance = model ? own : carried;
            if (own)
                carried = own;
            // After the loop this tells of the last state alone, and an inherited model does not
            // count.
            lastHasModel = own != nullptr;
        }
        // A last state at 100 % of its own without a model would keep the
        // owner standing; it begins just below so that destruction hides it.
        if (d->totalStateNum && !lastHasModel && d->states[d->totalStateNum - 1].percent == 100)
            d->states[d->totalStateNum - 1].percent = 99;
        if (!d->playerFilter)
            d->playerFilter = kAllPlayers;
        d->root_ent = nullptr;
    }

    void SceneExit(zDestructible*& d, World::xOGEntity*) override
    {
        if (!d)
            return;
        ExitSound(d->soundIdle);
        for (uint32_t i = 0; i < d->totalStateNum; ++i)
        {
            ExitSound(d->states[i].soundIdle);
            ExitSound(d->states[i].soundHit);
            ExitSound(d->states[i].soundSwitch);
        }
    }

    void RegisterFX(zDestructible* d) override
    {
        if (!d)
            return;
        // Only placed effect objects start effects.
        auto placed = [](uint64_t uid) -> xBase* {
            // Objects that are not found or not placed effects become null, which Hit and
            // StateSwap take as no effect.
            xBase* object = uid ? zSceneFindObject(uid) : nullptr;
            return object && g_game.effectSpawns->PlacedSpawn(object) ? object : nullptr;
        };
        for (uint32_t i = 0; i < d->totalStateNum; ++i)
        {
            const auto& record = d->asset->States[i];
            d->states[i].idleFX = placed(record.idleEffect.Get());
            d->states[i].hitFX = placed(record.hitEffect.Get());
            d->states[i].switchFX = placed(record.switchEffect.Get());
        }
    }

    void EventCB(xBase* owner, xBase* from, zDestructible* d, uint32_t event, Sext::EventAny* params) override
    {
        // Hit and Destroy use both pointers without testing them again, so this check has to come
        // first.
        if (!d || !owner)
            return;
        switch (event)
        {
        case eEventSceneBegin: d->soundIdle.Play(); return;
        case zCombatEvent_Hit:
        case kEventHitByProjectile:
        case kEventDestructibleHit: return Hit(owner, from, d, params);
        case kEventDestroy: return Destroy(owner, from, d);
        case eEventVisible:
        case eEventAppear:
        case eEventFastVisible:
            d->soundIdle.Play();
            if (d->Valid())
                RestartSound(d->states[d->currentStateNum].soundIdle);
            // Gives the bodies back the collision layer that eEventDisappear takes away.
            if (xEnt* ent = EntityOwner(owner); HasBodies(ent))
                ent->physicsObject.SetCollisionFilter(eShrapnelObjLayer);
            return;
        case eEventDisappear:
            d->soundIdle.Stop(false);
            zDestructible::StopStateSounds(d);
            if (xEnt* ent = EntityOwner(owner); HasBodies(ent))
                ent->physicsObject.SetCollisionFilter(eNoCollisionLayer);
            return;
        default: return;
        }
    }
};

Destructibles s_destructibles;

} // namespace

uint32_t HitFilterNS::TranslateHitSource(Sext::eHitSource source)
{
    for (const SourceBit& entry : kSourceBits)
    {
        if (entry.source == source)
            return entry.bit;
    }
    return kGeneral;
}

uint32_t HitFilterNS::GetHitFilterFromAsset(const Sext::HitFilters& filters)
{
    // The second set of bits is in a union and is read only when the type tag says that it is the
    // one stored.
    const uint32_t common = filters.CommonFilters.get();
    return filters.type.get() == Sext::eGameType::QXFilters ? common | filters.u.QXFilters.data.get() : common;
}

// Turns a damage amount into whole points, dropping the fraction: 2.9 gives 2 and 0.5 gives 0.
// Negative, infinite and NaN amounts give 0. The range checks come first because converting a
// float that doesn't fit an unsigned integer is undefined.
uint32_t zDestructibleHitDamage(float damage)
{
    if (!std::isfinite(damage) || damage < 0.0f)
        return 0;
    if (damage >= 4294967296.0f)
        return UINT32_MAX;
    return uint32_t(damage);
}

// Adds the damage and enters at most one state, then calls itself with the excess to try the next.
// Each nested call follows a rise of the state number, so the recursion ends. Only the outermost
// call replays the hit sound or starts the destruction.
void zDestructible::UpdateState(World::xOGEntity* owner, zDestructible* d, uint32_t damage, Sext::EventActionHit* hit,
                                xVec3& at, int player, bool nested)
{
    // Compared before adding so that the sum stops at the maximum and can't wrap round to a small
    // value.
    d->currentDamageTotal = damage > UINT32_MAX - d->currentDamageTotal ? UINT32_MAX : d->currentDamageTotal + damage;
    // Widened to 64 bits because 100 times the total would overflow 32 bits from about 43 million
    // points on.
    const uint64_t total = d->currentDamageTotal;
    const uint64_t hitPoints = d->totalHitPoints;
    // Rounds down, so 1 of 3 points is 33 %. Zero hit points count as 100 %, which avoids the
    // division and makes the first accepted hit destructive.
    const uint64_t pct = hitPoints ? 100 * total / hitPoints : 100;
    const int next = d->currentStateNum + 1;
    if (uint32_t(next) < d->totalStateNum && pct >= d->states[next].percent)
    {
        zDestructibleState& entered = d->states[next];
        if (d->Valid())
        {
            d->states[d->currentStateNum].soundHit.Play();
            d->states[d->currentStateNum].soundIdle.Stop(false);
        }
        entered.soundIdle.Play();
        const xVec3* position = OwnerPosition(owner);
        if (!position)
            return;
        entered.soundSwitch.SetPosition(position);
        entered.soundSwitch.Play();
        d->didSwapModel = true;
        // Must run before the state number advances, because StateSwap picks the state after the
        // current one.
        StateSwap(owner, d, at, player);
        d->currentStateNum = next;
        // The damage past the state's threshold (rounded up) is counted again
        // by the nested step, which may enter the state after it.
        uint64_t excess = (hitPoints * (pct - entered.percent) + 99) / 100;
        if (excess > d->currentDamageTotal)
            excess = d->currentDamageTotal;
        // The nested call adds the excess back, so the sum is kept. With 10 hit points, thresholds
        // 30 and 60 and 7 damage, 70 % enters state 0 with an excess of 4; the total drops to 3,
        // returns to 7 and enters state 1 with an excess of 1, and ends at 7.
        d->currentDamageTotal -= uint32_t(excess);
        UpdateState(owner, d, uint32_t(excess), hit, at, player, true);
    }
    else if (!nested && d->Valid())
    {
        // The state before may still be sounding the hit that ended it; state 0 has none before
        // it.
        if (d->currentStateNum > 0)
            d->states[d->currentStateNum - 1].soundHit.Stop(false);
        RestartSound(d->states[d->currentStateNum].soundHit);
    }
    // `pct` was worked out before the nested steps, so it still reflects the whole hit. The
    // destruction comes after them and therefore sees the last state entered.
    if (!nested && pct >= 100)
        s_destructibles.EventCB(owner, d->root_ent, d, kEventDestroy, nullptr);
}

// Only records the wanted model and sets `swapModel`; the model is not exchanged here, and the
// state number is left to the caller. The last two parameters are unused.
void zDestructible::StateSwap(World::xOGEntity* owner, zDestructible* d, xVec3&, int)
{
    const uint32_t next = uint32_t(d->currentStateNum + 1);
    if (next >= d->totalStateNum)
        return;
    const zDestructibleState& state = d->states[next];
    // Without a model to show, the earlier request and the owner's present look stay as they are.
    if (state.modelInstance && state.modelInstance->modelPrototypeID.Get() != 0)
    {
        d->modelInstanceSwap = state.modelInstance;
        d->swapModel = true;
    }
    if (state.switchFX)
        FXInit(owner, state.switchFX);
}

void zDestructible::FXInit(World::xOGEntity* owner, xBase* effect)
{
    if (!owner || !effect)
        return;
    auto* attach = dynamic_cast<xEffectAttachIntf*>(owner);
    World::xOGModelRef* model = attach ? attach->GetAttachModel() : &owner->ogModel;
    // An owner without the attach interface needs a loaded model, or the effect would have nothing
    // to follow.
    if (!attach && !owner->ogModel.data)
        return;
    zGameEffectSpawns& fx = *g_game.effectSpawns;
    // The pooled copy plays once and goes back to the pool at its end.
    if (FX::zFXSpawn* spawn = fx.GetNewPoolSpawnPoint("zDestructible_StateSwap"))
        fx.InitSpawn(spawn, effect, attach, model, -1, true);
}

// Covers every state and not just the current one, so no idle loop outlasts the destruction.
void zDestructible::StopAllIdleSounds(zDestructible* d)
{
    d->soundIdle.Stop(false);
    for (uint32_t i = 0; i < d->totalStateNum; ++i)
        d->states[i].soundIdle.Stop(false);
}

void zDestructible::StopStateSounds(zDestructible* d)
{
    if (!d->Valid())
        return;
    d->states[d->currentStateNum].soundIdle.Stop(false);
    d->states[d->currentStateNum].soundHit.Stop(false);
}

void zDestructiblesInstall()
{
    g_game.destructibles = &s_destructibles;
}

void zDestructiblesRemove()
{
    // Acts only while this object is still the installed one, so a service put in its place later
    // is not overwritten.
    if (g_game.destructibles == &s_destructibles)
        g_game.destructibles = g_gameStandIns.destructibles;
}
