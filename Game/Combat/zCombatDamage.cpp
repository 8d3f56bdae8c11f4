// zCombatDamage, the event and base-attack tables, hit sides, the nearby-NPC
// broadcast and the hit-source codes.
#include "Game/Combat/zCombatDamage.h"

#include "Core/x/xEnt.h"
#include "Core/x/xGameServices.h"
#include "Core/x/xOGModel.h"
#include "Core/x/xStrHash.h"
#include "Core/x/xVec3.h"
#include "Engine/Physics/HavokEntity.h"
#include "Engine/Util/CachedCast.h"
#include "Game/Combat/zCombatSystem.h"
#include "Game/Frame/zCheat.h"
#include "Game/Frame/zGlobals.h"
#include "Game/Frame/zScene.h"
#include "Game/NPC/zNPCCombat.h"
#include "Game/NPC/zNPCGeneric.h"
#include "Game/NPC/zNPCTemplate.h"
#include "Game/Services/zPlayerCombat.h"
#include "Game/Services/zWorldObjectCombat.h"
#include "Game/UI/zAchievementsMgr.h"

namespace {

// NPCs within this distance of a hurt player hear of it (units).
constexpr float kNearHurtPlayerDistance = 20.0f;
// The last hits dealt: s_hits[(s_hitsFirst + k) % kCombatHitHistory] is the
// k-th oldest.
zCombatHitRecord s_hits[kCombatHitHistory];
int s_hitsFirst = 0;
// Grows up to kCombatHitHistory and then stays there; from that point s_hitsFirst moves instead.
// Both counters must change together, as the k-th oldest hit is found from the two of them.
int s_hitsCount = 0;

void RecordHit(const xBase* target, const zCombatDamageInfo& info, uint32_t event)
{
    // While there is room this is the first free slot. Once the ring is full it wraps onto the
    // oldest entry: in a ring of 4 with first 1 and count 4 the slot is (1 + 4) % 4 = 1, which is
    // overwritten, and first then moves on to 2.
    const int slot = (s_hitsFirst + s_hitsCount) % kCombatHitHistory;
    s_hits[slot] = {target->id, info.source, info.damage, event};
    if (s_hitsCount < kCombatHitHistory)
        ++s_hitsCount;
    else
        s_hitsFirst = (s_hitsFirst + 1) % kCombatHitHistory;
}

// Defeats at which the hero's and the villain player's achievements come.
constexpr uint16_t kHeroDefeatsAward = 250;
constexpr uint16_t kVillainDefeatsAward = 100;

// Falls back to the world origin for a null entity or one without a model, so a caller cannot tell
// that case from an entity standing there.
xVec3 ModelPosition(const xEnt* ent)
{
    return ent && ent->Model() ? ent->Model()->Mat.pos : xVec3{0, 0, 0};
}

// The NPC that owns an NPC body; null for any other object.
zNPCBase* NPCOwnerOf(xBase* npcEntity)
{
    auto* body = Util::CachedCast<zNPCEntity>(npcEntity);
    return body ? body->owner : nullptr;
}

// `from` sends the hit event of the record's source to `target`, then the
// generic hit event unless that was the one sent; with the hit parameters
// when `params` is set. Answers the event sent first.
uint32_t SendHitEvents(xBase* from, xBase* target, const zCombatDamageInfo& info, bool params)
{
    Sext::EventActionHit hit{};
    hit.damage = info.damage;
    hit.hitSource = info.source;
    hit.knockback.x = info.knockback.x;
    hit.knockback.y = info.knockback.y;
    hit.knockback.z = info.knockback.z;
    hit.SentByDestructable = false;
    Sext::EventActionHit* record = params ? &hit : nullptr;
    const uint32_t bytes = params ? sizeof(hit) : 0;
    // A source with its own event sends two: a puck attack gives zCombatEvent_PuckHit and then
    // zCombatEvent_Hit. One that already maps to zCombatEvent_Hit, such as eHitSourceGENERAL,
    // sends it once, so a listener to the generic event hears each blow a single time.
    const uint32_t event = zCombatGetEvent(info.source);
    zEntEvent(from, 0, target, event, record, bytes, FE_NO);
    if (event != zCombatEvent_Hit)
        zEntEvent(from, 0, target, zCombatEvent_Hit, record, bytes, FE_NO);
    return event;
}

// The attacker's notice: an NPC (or an NPC's body) that dealt the hit hears
// of it.
void NoticeAttacker(const zCombatDamageInfo& info, xEnt* victim)
{
    if (!info.from || !victim)
        return;
    // The attacker may be given as the NPC or as its body. Both ways end in the same call on the
    // NPC, with the body as the entity that struck.
    if (zNPC::IsNPCBase(info.from))
    {
        if (auto* npc = dynamic_cast<zNPCBase*>(info.from))
            npc->NPCGivesDamage(npc->npcEntity, victim, info);
    }
    else if (zCombatIsNPCEntity(info.from))
    {
        if (zNPCBase* npc = NPCOwnerOf(info.from))
            npc->NPCGivesDamage(zCombatAsEntity(info.from), victim, info);
    }
}

void DamagePlayer(xBase* target, zCombatDamageInfo& info)
{
    zPlayerCombat& players = *g_playerCombat;
    // The record is changed in place, before the test for a dead player, so a hit of 10 reads 20
    // in the hit history and for the caller afterwards.
    if (gGameCheats & zCheatBit_superWeakMode)
        info.damage *= 2.0f;
    // The order matters: a player already dead takes no damage and causes no events, and neither
    // does a hit that Damage turns down. Past this line the player was alive before the blow, so a
    // death seen below was caused by it.
    if (players.IsDead(target) || !players.Damage(target, info))
        return;
    xBase* from = info.from;
    if (!from || from == target)
        return;
    const bool dead = players.IsDead(target);
    if (zCombatIsNPCEntity(from))
    {
        zEntEvent(target, 0, from, zCombatEvent_PlayerHurtByNPC, nullptr, 0, FE_NO);
        xVec3 centre = ModelPosition(zCombatAsEntity(target));
        // The distance is measured from the hurt player, not from the attacker. The attacking NPC
        // is left out of the broadcast, having been told by the direct event above.
        SendEventFromNpcToNpcsWithinDistance(&centre, from, 0, zCombatEvent_NearbyPlayerHurt, nullptr,
                                             kNearHurtPlayerDistance);
        // A killing blow sends the killed events after the hurt events, not in their place, so
        // listeners must expect both for one hit.
        if (dead)
        {
            zEntEvent(target, 0, from, zCombatEvent_PlayerKilledByNPC, nullptr, 0, FE_NO);
            SendEventFromNpcToNpcsWithinDistance(&centre, from, 0, zCombatEvent_NearbyPlayerKilled, nullptr,
                                                 kNearHurtPlayerDistance);
        }
    }
    else if (zCombatIsPlayer(from))
    {
        zEntEvent(target, 0, from, zCombatEvent_PlayerHurtByPlayer, nullptr, 0, FE_NO);
        if (dead)
            zEntEvent(target, 0, from, zCombatEvent_PlayerKilledByPlayer, nullptr, 0, FE_NO);
    }
    else if (from->baseType == kRTTID_ExplosiveObject && dead)
    {
        // Here the direction is reversed: the explosive is the sender and the player the receiver,
        // and a hit that the player survives sends nothing.
        zEntEvent(from, 0, target, zCombatEvent_KilledByExplosive, nullptr, 0, FE_NO);
    }
}

// A player's defeat of an NPC counts towards its achievements.
void CountDefeat(int playerName)
{
    zAchievementsMgr& achievements = gAchievementsMgr;
    if (playerName == PLAYER_GRUMWICK)
    {
        // The test is "at least", so the award is asked for at the 100th defeat and again at every
        // later one, not just once.
        if (++achievements.villainDefeats >= kVillainDefeatsAward)
            achievements._Award(eAchievementType_40, nullptr);
    }
    else if (playerName == PLAYER_TUMBELZUNT)
    {
        if (++achievements.heroDefeats >= kHeroDefeatsAward)
            achievements._Award(eAchievementType_26, nullptr);
    }
}

void DamageNPCEntity(xBase* target, zCombatDamageInfo& info)
{
    // Doubles the damage whoever dealt it, not just a player's, and in place, so the hit history
    // stores the doubled figure.
    if (gGameCheats & zCheatBit_superStrongMode)
        info.damage *= 2.0f;
    auto* entity = dynamic_cast<zNPCEntity*>(target);
    zNPCBase* npc = entity ? entity->owner : nullptr;
    if (!npc)
        return;
    // Taken before the damage is given, so that striking a body that is already dead does not add
    // to the achievement count. An NPC without a combat object is treated as dead already.
    const bool wasDead = !npc->npcCombat || npc->npcCombat->IsDead();
    npc->GiveNPCDamage(entity, info);
    // npcCombat is tested afresh because the damage call lies in between; the kill events need a
    // combat object that reports death.
    if (!npc->npcCombat || !npc->npcCombat->IsDead())
        return;
    xBase* hero = zPlayerHero();
    if (zCombatIsPlayer(info.from))
    {
        // Bosses are left out of the count, but their defeat still sends the event below.
        if (!zCombatIsBossNPC(entity) && !wasDead)
            CountDefeat(zPlayerNameOf(info.from));
        zEntEvent(entity, 0, hero, zCombatEvent_NPCKilledByPlayer, nullptr, 0, FE_NO);
    }
    else
    {
        zEntEvent(entity, 0, hero, zCombatEvent_NPCKilledOther, nullptr, 0, FE_NO);
    }
}

} // namespace

bool zCombatIsPlayer(const xBase* object)
{
    return object && object->baseType == kRTTID_Player;
}

bool zCombatIsNPCEntity(const xBase* object)
{
    return object && object->baseType == kRTTID_NPC_Entity;
}

xEnt* zCombatAsEntity(xBase* object)
{
    return xEntFromBase(object);
}

bool zCombatIsBossNPC(const xBase* object)
{
    // The type is checked before the cast, and any missing link from body to owner to template to
    // asset answers false.
    const auto* body = zCombatIsNPCEntity(object) ? dynamic_cast<const zNPCEntity*>(object) : nullptr;
    const zNPCBase* npc = body ? body->owner : nullptr;
    return npc && npc->npcTemplate && npc->npcTemplate->templateAsset && npc->npcTemplate->templateAsset->IsBoss;
}

// Picks the handling by the kind of target, then records the hit. The handlers may change `info`,
// so a caller that reuses one record for several targets must set the damage again each time.
void zCombatDamage(xBase* target, zCombatDamageInfo& info)
{
    if (!target)
        return;
    // Comes before the damage is dealt, so the attacker hears of the blow with the damage as
    // passed in, before the cheats double it, and even if the target then refuses it.
    NoticeAttacker(info, zCombatAsEntity(target));
    uint32_t event = 0;
    if (zCombatIsPlayer(target))
        DamagePlayer(target, info);
    else if (zNPC::IsNPCBase(target))
    {
        // NPCs take damage through their bodies.
    }
    else if (zCombatIsNPCEntity(target))
        DamageNPCEntity(target, info);
    else if (target->baseType == kRTTID_ExplosiveObject)
    {
        // The explosive takes its damage through this service, so the events that follow carry no
        // hit parameters. Without an attacker there is no sender, and the recorded event stays 0.
        g_worldObjectCombat->ExplosiveCombatDamage(target, info);
        if (info.from)
            event = SendHitEvents(info.from, target, info, false);
    }
    else
        event = SendHitEvents(info.from, target, info, true);
    // Reached for every non-null target, even when no damage was taken; players and NPCs are
    // stored with event 0. The target's id is read here, so the target must still exist after the
    // handlers have run.
    RecordHit(target, info, event);
}

// Copies the hits oldest first. `out` must have room for kCombatHitHistory records, as the size is
// not checked.
int zCombatRecentHits(zCombatHitRecord* out)
{
    for (int k = 0; k < s_hitsCount; ++k)
        out[k] = s_hits[(s_hitsFirst + k) % kCombatHitHistory];
    return s_hitsCount;
}

void zCombatClearRecentHits()
{
    s_hitsFirst = 0;
    s_hitsCount = 0;
}

// The variants of an attack share one event. eHitSourceHAMMER_CRUSHING_ATTACK has no case here and
// gives the generic event, although zCombatGetBaseAttackQX counts it as a hammer attack.
uint32_t zCombatGetEvent(Sext::eHitSource source)
{
    switch (source)
    {
    case eHitSourceSPIN_ATTACK:
    case eHitSourceSPIN_NOHAMMER_ATTACK:
    case eHitSourceSPIN_TUMBELBUFF_ATTACK:
    case eHitSourceSPIN_POWERUP_ATTACK:
        return zCombatEvent_SpinHit;
    case eHitSourceHAMMER_ATTACK:
    case eHitSourceHAMMER_TUMBELBUFF_ATTACK:
    case eHitSourceHAMMER_POWERUP_ATTACK:
        return zCombatEvent_HammerHit;
    case eHitSourcePUCK_ATTACK:
    case eHitSourcePUCK_TUMBELBUFF_ATTACK:
    case eHitSourcePUCK_POWERUP_ATTACK:
        return zCombatEvent_PuckHit;
    case eHitSourceTURRET1:
        return zCombatEvent_TurretHit;
    case eHitSourceSPLASH_HAMMER:
        return zCombatEvent_SplashHammerHit;
    case eHitSourceSPLASH_PUCK:
        return zCombatEvent_SplashPuckHit;
    case eHitSourceTUMBELBUFF_CANDY:
        return zCombatEvent_CandyHit;
    case eHitSourceTUMBELBUFF_BUNGEE:
        return zCombatEvent_BungeeHit;
    default:
        return zCombatEvent_Hit;
    }
}

// Folds variants into the spin, hammer or puck attack. Other sources come back unchanged, so
// callers must not expect one of those three; the overload for attack types answers
// eHitSourceGENERAL instead.
Sext::eHitSource zCombatGetBaseAttackQX(Sext::eHitSource source)
{
    switch (source)
    {
    case eHitSourceSPIN_ATTACK:
    case eHitSourceSPIN_NOHAMMER_ATTACK:
    case eHitSourceSPIN_TUMBELBUFF_ATTACK:
    case eHitSourceSPIN_POWERUP_ATTACK:
        return eHitSourceSPIN_ATTACK;
    case eHitSourceHAMMER_ATTACK:
    case eHitSourceHAMMER_CRUSHING_ATTACK:
    case eHitSourceHAMMER_TUMBELBUFF_ATTACK:
    case eHitSourceHAMMER_POWERUP_ATTACK:
        return eHitSourceHAMMER_ATTACK;
    case eHitSourcePUCK_ATTACK:
    case eHitSourcePUCK_TUMBELBUFF_ATTACK:
    case eHitSourcePUCK_POWERUP_ATTACK:
    case eHitSourceTURRET1:
        return eHitSourcePUCK_ATTACK;
    default:
        return source;
    }
}

Sext::eHitSource zCombatGetBaseAttackQX(Sext::eRPSAttackTypes state)
{
    switch (state)
    {
    case eRPSAttackType_Spin:
    case eRPSAttackType_Miniboss_Spin:
        return eHitSourceSPIN_ATTACK;
    case eRPSAttackType_Hammer:
    case eRPSAttackType_Miniboss_Hammer:
        return eHitSourceHAMMER_ATTACK;
    case eRPSAttackType_Puck:
    case eRPSAttackType_Miniboss_Puck:
        return eHitSourcePUCK_ATTACK;
    default:
        return eHitSourceGENERAL;
    }
}

zHitTarget zCombatGetHitTarget(const xVec3* from, xEnt* victim)
{
    if (!from || !victim || !victim->frame || !victim->Model())
        return zHT_GENERAL;
    const xMat4x3& mat = victim->Model()->Mat;
    // The blow's direction in the horizontal plane.
    xVec3 d = mat.pos - *from;
    // Height is dropped so that a blow from above or below is judged by its horizontal direction
    // alone.
    d.y = 0.0f;
    constexpr float kFlat = 0.00001f;
    if (d.x >= -kFlat && d.x <= kFlat && d.z >= -kFlat && d.z <= kFlat)
        return zHT_FRONT; // straight above or below: taken as a blow from the front
    xVec3NormalizeSafe(&d);
    // A blow travelling along the victim's facing lands on its back.
    constexpr float kCos45 = 0.7071f;
    // The cosine of the angle between blow and facing, given a unit facing vector. For a victim at
    // the origin facing +z, a blow from (0, 0, -5) travels along (0, 0, 1), giving 1 and the back;
    // one from (0, 0, 5) gives -1 and the front. Each of these covers 45 degrees to either side,
    // and exact borders fall to the sides.
    const float along = d.dot(mat.at);
    if (along > kCos45)
        return zHT_BACK;
    if (along < -kCos45)
        return zHT_FRONT;
    // A blow travelling towards the victim's left came from its right, hence the seeming swap.
    return d.dot(mat.left) > 0.0f ? zHT_RIGHT : zHT_LEFT;
}

zHitTarget zCombatGetHitTarget(xEnt* attacker, xEnt* victim)
{
    if (!attacker)
        return zHT_GENERAL;
    const xVec3 from = ModelPosition(attacker);
    return zCombatGetHitTarget(&from, victim);
}

zCombat* zCombatGetFrom(xEnt* ent)
{
    if (zCombatIsPlayer(ent))
        return g_playerCombat->GetCombat(ent);
    if (zCombatIsNPCEntity(ent))
    {
        zNPCBase* npc = NPCOwnerOf(ent);
        // The result points into the NPC's own combat object, so it must not be kept beyond that
        // object's life.
        if (npc && npc->npcCombat)
            return &npc->npcCombat->baseCombat;
    }
    return nullptr;
}

void SendEventFromNpcToNpcsWithinDistance(const xVec3* centre, xBase* from, uint32_t cause, uint32_t event,
                                          Sext::EventAny* params, float distance)
{
    zScene* scene = globals.sceneCur;
    if (!scene)
        return;
    // A body is replaced by its NPC, since the loop below compares NPCs and would otherwise not
    // leave out the sender. Any other entity becomes null here, and then a centre is required.
    if (zCombatAsEntity(from))
        from = NPCOwnerOf(from);
    xVec3 at{};
    if (centre)
        at = *centre;
    else if (auto* npc = dynamic_cast<zNPCBase*>(from))
        npc->GetPosition(at);
    else
        return; // no point to measure from
    // Squared to spare a root for each NPC: 20 units become 400. The test is strict, so an NPC at
    // exactly the distance is not told, and height counts.
    const float limit = distance * distance;
    scene->ForEach<zNPCGeneric>(zNPCGeneric::kType, [&](zNPCGeneric* npc) {
        if (npc == from || !npc->activated)
            return;
        xVec3 position;
        npc->GetPosition(position);
        const xVec3 d = position - at;
        if (d.length2() < limit)
            zEntEvent(from, cause, npc, event, params, FE_NO);
    });
}

const uint32_t zHitSourceCCs[kHitSourceCount] = {'E' << 24 | 'V' << 16};

int getSourceCCIdx(uint32_t hash)
{
    for (int i = 0; i < kHitSourceCount; ++i)
    {
        // The code's characters from the top byte down, up to the first zero.
        char text[5] = {};
        for (int c = 0; c < 4; ++c)
        {
            // For 'E' << 24 | 'V' << 16 the shifts 24 and 16 give E and V, and the shift by 8
            // gives zero and ends the text. The fifth element keeps a full four-character code
            // terminated.
            text[c] = char(zHitSourceCCs[i] >> (24 - 8 * c));
            if (!text[c])
                break;
        }
        // The first match wins, so of two equal codes the lower index is returned.
        if (xStrHash(text) == hash)
            return i;
    }
    return -1;
}
