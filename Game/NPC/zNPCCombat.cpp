// The NPC's combat component and its quick-time combat component.
#include "Game/NPC/zNPCCombat.h"

#include "Core/x/xBaseHavok.h"
#include "Core/x/xGameServices.h"
#include "Core/x/xOGModel.h"
#include "Core/x/xRand.h"
#include "Engine/Memory/GlobalHeap.h"
#include "Engine/Physics/HavokEntity.h"
#include "Game/Combat/zCombatSystem.h"
#include "Game/Frame/zGame.h"
#include "Game/NPC/zNPCTemplate.h"
#include "Game/Services/zWorldObjectCombat.h"
#include "Platform/Physics/hkpRigidBody.h"

#include <algorithm>
#include <new>

namespace {

// Set on every NPC body when it is attached: hits from NPCs count only as
// environment hits.
constexpr uint16_t kNPCEntityFlag = 0x100;
// NPCs within this distance of the player that hurt an NPC hear of it (units).
constexpr float kNearbyNPCDistance = 20.0f;
// The hurt colour flash (seconds).
constexpr float kDamageColorTime = 0.25f;
// A list entry's frame stamp once dropped.
constexpr uint32_t kNoFrame = 0xFFFFFFFF;

// The hit as the NPC took it.
void SetFromCombatDamageInfo(zNPCGetsDamageInfo& out, zNPCEntity* npcEntity, const zCombatDamageInfo& info,
                             eNPCHitReaction reaction, float remainingHP)
{
    const bool knockback = info.knockback.x != 0.0f || info.knockback.y != 0.0f || info.knockback.z != 0.0f;
    // The flag is set when any component differs from zero, so a knock-back of (0, -0.5, 0) gives
    // 0x01 and (0, 0, 0) gives 0.
    out.flags = knockback ? 0x01 : 0;
    out.from = info.from;
    out.npcEntity = npcEntity;
    out.damageHP = info.damage;
    out.remainingHP = remainingHP;
    out.hitSource = info.source;
    out.hitTarget = info.target;
    out.hitReaction = reaction;
    out.knockback = info.knockback;
}

// Removes the entries recorded before `currentFrame`: each gap takes the last
// entry that is still current (the survivors' order is not kept).
void ClearHitList(zNPCGetsDamageInfo* list, uint32_t* frames, uint32_t& size, uint32_t currentFrame)
{
    // With stamps {5, 7, 6, 7} and current frame 7, the last entry moves into slot 0 and the size
    // becomes 3. Slot 1 stays, then the stale entry in slot 2 is trimmed from the end, which
    // leaves {7, 7} and size 2.
    uint32_t i = 0;
    while (i < size)
    {
        if (frames[i] >= currentFrame)
        {
            ++i;
            continue;
        }
        // Stale entries at the end go first, so the entry moved into the gap below is known to be
        // current. This can also remove entry i itself, hence the second size check.
        while (size > i && frames[size - 1] < currentFrame)
            frames[--size] = kNoFrame;
        if (size > i)
        {
            list[i] = list[size - 1];
            frames[i] = frames[size - 1];
            frames[--size] = kNoFrame;
            ++i;
        }
    }
}

bool HasSource(const zNPCGetsDamageInfo* list, uint32_t size, Sext::eHitSource source)
{
    // An empty list answers false. The match is on the exact source, not on its base attack.
    return std::any_of(list, list + size, [&](const zNPCGetsDamageInfo& hit) { return hit.hitSource == source; });
}

template <class T>
T* AllocArray(uint32_t count)
{
    // The elements are only default-initialised, so a plain struct such as zCombatDamageMultiplier
    // holds no usable values until the caller fills it. A failed allocation gives null, which
    // callers must check before they set their count.
    void* block = Memory::AllocGlobalHeap(sizeof(T) * count, Memory::GlobalHeap, eMemMgrTag_AI);
    return block ? new (block) T[count] : nullptr;
}

void FreeArray(void* block)
{
    // The block arrives untyped, so no destructors run here. Elements that hold something must be
    // released first, as DestroyHitSpots does with Destroy.
    if (block)
        Memory::FreeGlobalHeap(block, Memory::GlobalHeap);
}

} // namespace

void zNPCCombatParams::SetDefaults()
{
    // The fields have no initialisers of their own and the constructor relies on this method, so a
    // newly added field must be set here too.
    hitPoints = 1.0f;
    attackTable = nullptr;
    attackTableSize = 0;
    hitSpots = nullptr;
    hitSpotCount = 0;
    hitReactionTable = nullptr;
    hitReactionTableCount = 0;
    damageMultipliers = nullptr;
    damageMultiplierCount = 0;
}

void zNPCCombatCollisionListener::objectInteractionCallback(hkpCharacterProxy*,
                                                           const hkpCharacterObjectInteractionEvent& event,
                                                           hkpCharacterObjectInteractionResult&)
{
    // Only projectile bodies get further; other bodies the proxy touches are left alone. The NPC
    // pointer is null until Attached fills it in.
    xBase* body = xBaseFromHavok(event.m_body);
    if (!npc || !body || body->baseType != kRTTID_ProjectileAsset)
        return;
    zWorldObjectCombat& world = *g_worldObjectCombat;
    zProjectile* projectile = world.Projectile(body);
    if (!projectile)
        return;
    ProjectileCollisionDetails details;
    details.hitObject = npc->npcEntity;
    details.contactPosition = {event.m_position.x(), event.m_position.y(), event.m_position.z()};
    // The normal is negated while the position passes unchanged: (0, 0, 1) from the event is
    // handed on as (0, 0, -1).
    details.contactNormal = {-event.m_normal.x(), -event.m_normal.y(), -event.m_normal.z()};
    details.projectileVelocity = world.ProjectileVelocity(body);
    world.ProcessCollision(projectile, details);
}

void zNPCCombat::Attached(const zNPCStatus* status)
{
    Reset(status);
    // The listener needs its NPC before it is registered, because its callback returns at once
    // without one.
    combatCollisionListener.npc = owner;
    if (owner && owner->npcEntity)
        owner->npcEntity->RegisterCollisionListener(&combatCollisionListener);
    // These two switches are cleared here and not in Reset, so an NPC that is reset while attached
    // keeps them as they were.
    hitsDisabled = false;
    damageDisabled = false;
}

void zNPCCombat::Reset(const zNPCStatus*)
{
    // Setting the sizes to 0 is enough to empty the lists, since entries past the size are never
    // read. Hit points, parameters and hit spots are untouched by a reset.
    damageListSize = 0;
    attackStateTimer = 0.0f;
    attackState = eRPSAttackType_None;
    nextAttackState = eRPSAttackType_None;
    blockListSize = 0;
    attackID = -1;
}

void zNPCCombat::DestroyHitSpots()
{
    // Each spot is destroyed before its memory goes back to the heap. Pointers and counts end as
    // null and 0, so a repeated call does nothing; AllAttached and Detached both rely on that.
    for (uint16_t i = 0; i < hitSpotCount; ++i)
        hitSpots[i].Destroy();
    FreeArray(hitSpots);
    hitSpots = nullptr;
    hitSpotCount = 0;
    FreeArray(damageMultipliers);
    damageMultipliers = nullptr;
    damageMultiplierCount = 0;
}

void zNPCCombat::Detached(zNPCStatus*)
{
    // The listener is a member of this component, so the body must let go of it before the
    // component can be deleted.
    if (owner && owner->npcEntity)
        owner->npcEntity->UnregisterCollisionListener(&combatCollisionListener);
    DestroyHitSpots();
    // The parameters are only forgotten, not freed, as the template owns them. They have to be
    // supplied again through SetParameters before the next attach.
    parameters = nullptr;
}

void zNPCCombat::AllAttached()
{
    // Arrays from an earlier attach are released first, otherwise the allocations below would
    // overwrite their pointers and leak them.
    DestroyHitSpots();
    baseCombat.Setup(nullptr, 0, nullptr);
    // These defaults stand when there are no parameters: 1 hit point and no attack table.
    float hitPoints = 1.0f;
    const zCombatAttack* table = nullptr;
    uint16_t tableSize = 0;
    if (parameters)
    {
        hitPoints = parameters->hitPoints;
        table = parameters->attackTable;
        tableSize = uint16_t(parameters->attackTableSize);
        if (parameters->hitSpotCount && parameters->hitSpots)
        {
            hitSpots = AllocArray<zCombatHitSpot>(parameters->hitSpotCount);
            if (hitSpots)
            {
                // The count is set only after the allocation succeeded, so a failure leaves a null
                // array with count 0 and the loops over it do nothing.
                hitSpotCount = uint16_t(parameters->hitSpotCount);
                for (uint16_t i = 0; i < hitSpotCount; ++i)
                    hitSpots[i].Init(&parameters->hitSpots[i], owner ? owner->npcEntity : nullptr);
            }
        }
        if (parameters->damageMultiplierCount && parameters->damageMultipliers)
        {
            damageMultipliers = AllocArray<zCombatDamageMultiplier>(parameters->damageMultiplierCount);
            if (damageMultipliers)
            {
                damageMultiplierCount = uint16_t(parameters->damageMultiplierCount);
                for (uint16_t i = 0; i < damageMultiplierCount; ++i)
                    damageMultipliers[i] = {parameters->damageMultipliers[i].SourceType,
                                            parameters->damageMultipliers[i].Multiplier};
            }
        }
    }
    // The combat object receives the component's own hit-spot array, so this call must come after
    // the array is built and each spot is bound to the body.
    baseCombat.Init(nullptr, 0.0f, -1, table, tableSize, hitSpots, hitSpotCount, hitPoints, 1.0f, nullptr, nullptr,
                    0);
}

void zNPCCombat::PreUpdate(float dt)
{
    if (owner && owner->npcEntity)
        zCombatSystemUpdateEntity(owner->npcEntity, dt);
}

void zNPCCombat::PostUpdate(float dt)
{
    // Hits stamped with the present frame survive this call and go in the PostUpdate of a later
    // frame, so HitByType can still find them after this update.
    ClearHitList(damageList, damageListFrames, damageListSize, gSceneFrameCount);
    ClearHitList(blockList, blockListFrames, blockListSize, gSceneFrameCount);
    if (attackStateTimer > 0.0f)
    {
        attackStateTimer -= dt;
        if (attackStateTimer <= 0.0f)
        {
            // The pending state is taken over before it is cleared. With 0.05 s left and steps of
            // 0.03 s, the first step leaves 0.02 s and the second goes below zero, so the state
            // changes there and the timer is put back to 0.
            attackStateTimer = 0.0f;
            attackState = nextAttackState;
            nextAttackState = eRPSAttackType_None;
        }
    }
}

void zNPCCombat::SetParameters(zNPCCombatParams* params)
{
    // Once an owner is set the call is silently ignored, because AllAttached has copied from the
    // old parameters by then or is about to read them.
    if (!owner)
        parameters = params;
}

bool zNPCCombat::IsDead() const
{
    // Zero itself counts as dead, which is the floor HandleNPCDamage clamps to.
    return baseCombat.currentHitPoints <= 0.0f;
}

void zNPCCombat::SetCurHitPoints(float hitPoints)
{
    // There is no lower limit here, and the maximum never falls. From a maximum of 10, setting 15
    // gives 15 of 15, and setting 4 afterwards gives 4 of 15.
    baseCombat.currentHitPoints = hitPoints;
    baseCombat.maximumHitPoints = std::max(baseCombat.maximumHitPoints, hitPoints);
}

float zNPCCombat::GetDamageMultiplier(Sext::eHitSource source) const
{
    for (uint16_t i = 0; i < damageMultiplierCount; ++i)
    {
        if (damageMultipliers[i].sourceType == source)
            return damageMultipliers[i].multiplier;
    }
    return 1.0f;
}

bool zNPCCombat::HitByType(Sext::eHitSource source) const
{
    return HasSource(damageList, damageListSize, source);
}

bool zNPCCombat::BlockedType(Sext::eHitSource source) const
{
    return HasSource(blockList, blockListSize, source);
}

void zNPCCombat::SetAttackState(Sext::eRPSAttackTypes state, float delay)
{
    if (delay > 0.0f)
    {
        // The present state stays in force until PostUpdate runs the timer out. A second delayed
        // call replaces both the pending state and its time.
        attackStateTimer = delay;
        nextAttackState = state;
        return;
    }
    attackStateTimer = 0.0f;
    attackState = state;
    nextAttackState = eRPSAttackType_None;
}

eNPCHitReaction zNPCCombat::FindHitReaction(zNPCEntity*, const zCombatDamageInfo* info)
{
    // Only hits from the player touch attackID. If attack 7 lands first, its id is stored and a
    // knock-back or splash-back with id 7 is then ignored; a knock-back with the new id 8 is
    // stored and judged normally. Asking twice about the same knock-back therefore gives different
    // answers.
    if (info->from && info->from->baseType == kRTTID_Player)
    {
        // One follow-up knock-back per attack.
        const bool knockback = info->source == eHitSourceKNOCKBACK || info->source == eHitSourceSPLASHBACK;
        if (knockback && info->attackID == attackID)
            return eNPCHitReaction_Ignore;
        attackID = info->attackID;
    }
    // This comes before the source-only overload, so in this state even a bungee hit, or a hit on
    // an NPC without parameters, counts as damage.
    if (attackState == eRPSAttackType_Hammer)
        return eNPCHitReaction_Damage;
    return FindHitReaction(info->source);
}

eNPCHitReaction zNPCCombat::FindHitReaction(Sext::eHitSource source) const
{
    // Unknown is not a refusal: HandleNPCDamage treats it like Damage, so a source without a table
    // entry still hurts.
    if (!parameters)
        return eNPCHitReaction_Unknown;
    if (source == eHitSourceBUNGEE)
        return eNPCHitReaction_Ignore;
    const Sext::eHitSource base = zCombatGetBaseAttackQX(source);
    switch (attackState)
    {
    case eRPSAttackType_Hammer:
    case eRPSAttackType_Miniboss_Hammer:
        return eNPCHitReaction_Damage;
    case eRPSAttackType_Spin:
        // Against a spinning NPC a spin hurts only in its power-up form.
        if (base == eHitSourceSPIN_ATTACK)
            return source == eHitSourceSPIN_POWERUP_ATTACK ? eNPCHitReaction_Damage : eNPCHitReaction_Ignore;
        if (base == eHitSourcePUCK_ATTACK)
            return eNPCHitReaction_Ignore;
        if (base == eHitSourceHAMMER_ATTACK)
        {
            // A hammer hit is ignored only while the NPC's own running attack is the no-hammer
            // spin; with another attack, or none, it hurts. Other base attacks leave the switch
            // and go to the table.
            const zCombatAttack* running = baseCombat.runningAttack;
            return running && running->source == eHitSourceSPIN_NOHAMMER_ATTACK ? eNPCHitReaction_Ignore
                                                                                 : eNPCHitReaction_Damage;
        }
        break;
    case eRPSAttackType_Miniboss_Spin:
        // This state decides every remaining source itself, so the reaction table is not
        // consulted.
        return base == eHitSourceSPIN_ATTACK || base == eHitSourcePUCK_ATTACK ? eNPCHitReaction_Ignore
                                                                               : eNPCHitReaction_Damage;
    default:
        break;
    }
    for (uint32_t i = 0; parameters->hitReactionTable && i < parameters->hitReactionTableCount; ++i)
    {
        // The table is matched on the exact source, not the base attack, and the first matching
        // entry wins.
        if (parameters->hitReactionTable[i].hitSource == source)
            return parameters->hitReactionTable[i].hitReaction;
    }
    return eNPCHitReaction_Unknown;
}

void zNPCCombat::AddToDamageList(const zNPCGetsDamageInfo& hit)
{
    // A hit beyond the sixth is left out of the list, but its damage has still been applied by the
    // caller.
    if (damageListSize >= kHitListSize)
        return;
    damageList[damageListSize] = hit;
    damageListFrames[damageListSize] = gSceneFrameCount;
    ++damageListSize;
}

bool zNPCCombat::HandleNPCDamage(zNPCEntity* npcEntity, const zCombatDamageInfo& info, zNPCGetsDamageInfo* out)
{
    // The reaction is found before any refusal, so a player's attack id is recorded even when the
    // hit is then turned down. Each false return leaves the hit points and `out` unchanged.
    const eNPCHitReaction reaction = FindHitReaction(npcEntity, &info);
    // NPCs hurt NPCs only through the environment.
    if (info.from && (info.from->baseFlags & kNPCEntityFlag) && info.target != zHT_ENV)
        return false;
    zNPCGetsDamageInfo hit;
    const float old = baseCombat.currentHitPoints;
    switch (reaction)
    {
    case eNPCHitReaction_Unknown:
    case eNPCHitReaction_Damage:
    {
        if (hitsDisabled)
            return false;
        float now = old;
        if (!damageDisabled)
        {
            // With 10 hit points, a multiplier of 0.5 and 3 damage, 8.5 remain; with 1 hit point
            // the result is clamped to 0. When damage is disabled this block is skipped, so `now`
            // equals `old` and the hit is still recorded and announced.
            now = std::max(0.0f, old - GetDamageMultiplier(info.source) * info.damage);
            Sext::EventNotifyReachedHitpoint points{};
            points.oldHP = old;
            points.HP = now;
            // The event carries both values because currentHitPoints still holds the old one at
            // this point.
            zEntEvent(npcEntity, 0, npcEntity, zCombatEvent_ReachedHitpoint, &points, sizeof(points), FE_NO);
        }
        baseCombat.currentHitPoints = now;
        SetFromCombatDamageInfo(hit, npcEntity, info, reaction, now);
        // An NPC already at 0 takes no new list entries, though the hit event below is still sent.
        if (old > 0.0f)
            AddToDamageList(hit);
        zEntEvent(info.from, 0, npcEntity, zCombatEvent_Hit, nullptr, 0, FE_NO);
        if (info.from && info.from->baseType == kRTTID_Player)
        {
            // The distance is measured from the player's position rather than the hurt NPC's, with
            // the origin standing in when the player has no model.
            const xVec3 centre = static_cast<xEnt*>(info.from)->Model() ? static_cast<xEnt*>(info.from)->Model()->Mat.pos
                                                                          : xVec3{0, 0, 0};
            SendEventFromNpcToNpcsWithinDistance(&centre, owner, 0, zCombatEvent_NearbyNPCHurt, nullptr,
                                                 kNearbyNPCDistance);
            // IsDead reads the hit points stored above, so this check must stay after that
            // assignment.
            if (IsDead())
                SendEventFromNpcToNpcsWithinDistance(&centre, owner, 0, zCombatEvent_NearbyNPCKilled, nullptr,
                                                     kNearbyNPCDistance);
        }
        // The flash needs a real loss: a hit with damage disabled, or with a multiplier of 0, does
        // not start it.
        if (now < old && npcEntity)
            npcEntity->damageColorTimer = kDamageColorTime;
        break;
    }
    case eNPCHitReaction_InstaDeath:
        // Instant death ignores both disable switches and the multipliers, and sends none of the
        // events of the ordinary case.
        baseCombat.currentHitPoints = 0.0f;
        SetFromCombatDamageInfo(hit, npcEntity, info, reaction, 0.0f);
        if (old > 0.0f)
            AddToDamageList(hit);
        break;
    default:
        return false;
    }
    if (out)
        *out = hit;
    return true;
}

void zNPCQuickTimeCombat::Reset(const zNPCStatus*)
{
    // The counter set and the current counter with its reaction time are not reset here;
    // AllAttached sets those up.
    enabled = false;
    currentHP = 1.0f;
    numCountered = 0;
    numCounterMove = 0;
    elapsedTime = 0.0f;
    attacking = false;
    attackStatus = eNPCCombatAttackStatus_None;
}

void zNPCQuickTimeCombat::AllAttached()
{
    Reset(nullptr);
    currentTimeToReact = 0.0f;
    currentCounter = eNPCCombatPlayerCounter_None;
    // Set before the template check, so an NPC without a template ends with no counters.
    counterSet.numCounters = 0;
    const zNPCTemplate* npcTemplate = owner ? owner->npcTemplate : nullptr;
    if (!npcTemplate)
        return;
    const zNPCCounterPattern& from = npcTemplate->counterPattern;
    zNPCCombatCounterPattern& to = counterSet.patterns[0];
    // A count of 6 becomes 4 and a count of -1 becomes 0, which keeps the loop inside the four
    // entries.
    counterSet.numCounters = 1;
    // The template's count comes from its record: at most the four moves held.
    to.numCounterMoves = std::clamp(from.numCounterMoves, 0, 4);
    for (int i = 0; i < to.numCounterMoves; ++i)
    {
        // The record numbers directions left, right, up, down, while the enum starts at up, so a
        // table translates: pattern 0 becomes Left, whose value is 3.
        static constexpr eNPCCombatPlayerCounter kByPattern[] = {
            eNPCCombatPlayerCounter_Left, eNPCCombatPlayerCounter_Right, eNPCCombatPlayerCounter_Up,
            eNPCCombatPlayerCounter_Down};
        const int pattern = from.entries[i].pattern;
        if (pattern >= 0 && pattern < 4)
            to.entries[i].pattern = kByPattern[pattern];
        else if (pattern == 4)
            to.entries[i].pattern = eNPCCombatPlayerCounter(xrand_RandomRange(eNPCCombatPlayerCounter_Up,
                                                                              eNPCCombatPlayerCounter_Right));
        else
            to.entries[i].pattern = eNPCCombatPlayerCounter_None;
        to.entries[i].timeToReact = from.entries[i].timeToReact;
    }
}

void zNPCQuickTimeCombat::PreUpdate(float dt)
{
    // When either flag goes false the time stops but keeps its value; Reset sets it back to 0.
    if (enabled && attacking)
        elapsedTime += dt;
}
