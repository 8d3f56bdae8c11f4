// Every point of damage in the game goes through zCombatDamage: melee hits,
// explosions, projectiles, hazards and the like fill a zCombatDamageInfo and
// hand it over. zCombatDamage decides by the kind of the target who takes the
// hit (a player, an NPC's body, an explosive object, or any other object
// through its hit events), tells an attacking NPC that it dealt damage, and
// sends the notices that players, NPCs and level links react to. Beside it: the
// event each hit source sends, the folding of the hero's attack variants to a
// base attack, the side of an entity a hit comes from, the combat object of an
// entity, the broadcast of an event to nearby NPCs and the short codes of the
// hit sources.
#pragma once

#include "Core/x/xVec3.h"
#include "Schema/Sext/Events.h"
#include "Schema/Sext/NPC.h"

#include <cstdint>

class xBase;
class xEnt;
class zCombat;

using enum Sext::eHitSource;
using enum Sext::eRPSAttackTypes;

// Where a hit lands on its victim.
enum zHitTarget : int32_t
{
    zHT_GENERAL = 0,
    zHT_FRONT = 1,
    zHT_BACK = 2,
    zHT_LEFT = 3,
    zHT_RIGHT = 4,
    zHT_ENTITY = 5,
    zHT_ENV = 6,
    zHT_CRITICAL = 7,
    zHT_COUNT = 8,
};

// Bits of zCombatDamageInfo::flags.
enum zCombatDamageFlags : int32_t
{
    zCombatDamage_Knockback = 0x01,        // the record carries a knock-back
    zCombatDamage_ThroughInvulnerable = 0x02, // goes through the hurt player's post-hit invulnerability
    zCombatDamage_NoRumble = 0x04,         // no rumble for the hurt player
    zCombatDamage_NoReaction = 0x08,       // no hit-direction or knock-back reaction of the hurt player
};

// One hit being dealt. Receivers read it; zCombatDamage itself doubles
// `damage` in place while a double-damage cheat is on.
struct zCombatDamageInfo
{
    zCombatDamageInfo() = default;
    zCombatDamageInfo(xBase* from, float damage, Sext::eHitSource source, zHitTarget target, const xVec3& knockback,
                      const xVec3& hitLocation, const xVec3& hitNormal, int32_t flags, int32_t attackID)
        : flags(flags), from(from), damage(damage), source(source), target(target), knockback(knockback),
          hitLocation(hitLocation), hitNormal(hitNormal), attackID(attackID)
    {
    }

    int32_t flags = 0;   // zCombatDamageFlags
    xBase* from = nullptr; // the dealer; may be null
    float damage = 0.0f; // hit points, before the victim's own multipliers
    Sext::eHitSource source = eHitSourceGENERAL;
    zHitTarget target = zHT_GENERAL;
    xVec3 knockback{};   // velocity given to the victim (units a second)
    xVec3 hitLocation{}; // world position of the contact
    xVec3 hitNormal{};
    int32_t attackID = -1; // the attack that dealt it; -1: none (NPCs take one hit per attack)
};

// Events of combat (ids of stored links and assets; no display names).
enum zCombatEvent : uint32_t
{
    zCombatEvent_Hit = 0x00130037, // the generic hit event (xStrHash of "Hit")
    zCombatEvent_SpinHit = 0xA6F1954E,
    zCombatEvent_HammerHit = 0x8EF11AF2,
    zCombatEvent_PuckHit = 0xBE49B97D,
    zCombatEvent_TurretHit = 0x5466E841,
    zCombatEvent_SplashHammerHit = 0xB11B8E5E,
    zCombatEvent_SplashPuckHit = 0x5621F781,
    zCombatEvent_CandyHit = 0x81A27AAB,
    zCombatEvent_BungeeHit = 0xB9B37786,
    // A player hurt by an NPC: to the attacking body, then the attacker to
    // nearby NPCs; and when the player died of it.
    zCombatEvent_PlayerHurtByNPC = 0xE099C4DD,
    zCombatEvent_NearbyPlayerHurt = 0xE4A012AF,
    zCombatEvent_PlayerKilledByNPC = 0xB7637C85,
    zCombatEvent_NearbyPlayerKilled = 0x6280C4AB,
    // A player hurt or killed by another player (to the attacker).
    zCombatEvent_PlayerHurtByPlayer = 0x3BB155B8,
    zCombatEvent_PlayerKilledByPlayer = 0x3250101E,
    // An explosive object to the player it killed.
    zCombatEvent_KilledByExplosive = 0x866F218B,
    // A dead NPC's body to the hero: killed by a player / by anything else.
    zCombatEvent_NPCKilledByPlayer = 0x81093B7B,
    zCombatEvent_NPCKilledOther = 0xED7E51A7,
    // An NPC's body to itself: {old, new} hit points.
    zCombatEvent_ReachedHitpoint = 0xC0648E27,
    // An NPC hurt (and killed) by a player, to the NPCs near that player.
    zCombatEvent_NearbyNPCHurt = 0xD4F680F7,
    zCombatEvent_NearbyNPCKilled = 0xEA07FF5B,
};

// Achievements that combat awards (zAchievementsMgr).
constexpr int eAchievementType_26 = 26; // the hero's 250th defeated enemy
constexpr int eAchievementType_40 = 40; // the villain player's 100th defeated enemy

// The kinds of object combat tells apart by their type: a player, an NPC's
// body; an object as an entity (baseFlags 0x20), else null; an NPC body whose
// NPC's template marks a boss.
bool zCombatIsPlayer(const xBase* object);
bool zCombatIsNPCEntity(const xBase* object);
xEnt* zCombatAsEntity(xBase* object);
bool zCombatIsBossNPC(const xBase* object);

// Deals one hit. The record is the caller's: a double-damage cheat doubles its
// `damage` in place, so a record reused for several targets compounds. May be
// re-entered by the handlers it calls.
void zCombatDamage(xBase* target, zCombatDamageInfo& info);

// The event a hit of this source sends to the object hit.
uint32_t zCombatGetEvent(Sext::eHitSource source);
// The base attack of a hero attack source (spin, hammer or puck); any other
// source unchanged.
Sext::eHitSource zCombatGetBaseAttackQX(Sext::eHitSource source);
// The base attack source of a rock-paper-scissors state; eHitSourceGENERAL
// for none.
Sext::eHitSource zCombatGetBaseAttackQX(Sext::eRPSAttackTypes state);

// The side of the victim a blow from the point (or the attacker's model
// position) lands on; zHT_GENERAL when either is missing.
zHitTarget zCombatGetHitTarget(const xVec3* from, xEnt* victim);
zHitTarget zCombatGetHitTarget(xEnt* attacker, xEnt* victim);

// The entity's combat object: a player's, or the one inside an NPC body's
// combat component; null for anything else.
zCombat* zCombatGetFrom(xEnt* ent);

// Sends `event` from `from` (an NPC, or its body) to every active generic NPC
// other than `from` strictly closer than `distance` to `centre` (the NPC's
// position when null). Nothing without a scene.
void SendEventFromNpcToNpcsWithinDistance(const xVec3* centre, xBase* from, uint32_t cause, uint32_t event,
                                          Sext::EventAny* params, float distance);

// Short codes of the hit sources (up to four characters, first in the top
// byte); only eHitSourceEVENT has one, "EV".
constexpr int kHitSourceCount = 62;
extern const uint32_t zHitSourceCCs[kHitSourceCount];
// The first hit source whose code's xStrHash is `hash`; -1 when none (an empty
// code hashes to 0).
int getSourceCCIdx(uint32_t hash);

// One hit dealt, as the state dump shows it.
struct zCombatHitRecord
{
    uint64_t targetID;
    Sext::eHitSource source;
    float damage; // after the cheats
    uint32_t event; // the hit event sent to the target; 0 for none
};
constexpr int kCombatHitHistory = 16;
// The last hits dealt, oldest first, into `out` (room for kCombatHitHistory);
// answers how many.
int zCombatRecentHits(zCombatHitRecord* out);
// Forgets them (a scene starts).
void zCombatClearRecentHits();
