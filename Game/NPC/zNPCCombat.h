// The NPC's combat components. zNPCCombat owns the NPC's combat object (hit
// points, attack table, hit spots), decides whether and how much an incoming
// hit hurts by the NPC's rock-paper-scissors attack state, its reaction table
// and its damage multipliers, announces hit-point changes and hits to the
// NPC's links and to nearby NPCs, keeps the hits taken this frame for the
// behaviour tree, lists the NPC for the frame's combat update, and lets
// projectiles that touch the NPC's character proxy collide with it.
// zNPCQuickTimeCombat holds a quick-time counter-attack sequence taken from
// the NPC's template, driven by the NPC's behaviour actions.
#pragma once

#include "Game/Combat/zCombat.h"
#include "Game/Combat/zCombatHitSpot.h"
#include "Game/Combat/zCombatDamage.h"
#include "Game/NPC/zNPCBase.h"
#include "Game/NPC/zNPCCombatParams.h"
#include "Game/NPC/zNPCEntity.h"

#include <cstdint>

// The character proxy's listener of the combat component.
class zNPCCombatCollisionListener : public zNPCCollisionListener
{
public:
    // A projectile's body that the proxy meets collides with the NPC's body.
    void objectInteractionCallback(hkpCharacterProxy* proxy, const hkpCharacterObjectInteractionEvent& event,
                                   hkpCharacterObjectInteractionResult& result) override;
};

class zNPCCombat : public zNPCComponent
{
public:
    // Hits each list keeps a frame.
    static constexpr uint32_t kHitListSize = 6;

    void Attached(const zNPCStatus* status) override;
    void Detached(zNPCStatus* status) override;
    void Reset(const zNPCStatus* status) override;
    // Builds the combat object from the parameters.
    void AllAttached() override;
    // Lists the NPC's body for the frame's combat update.
    void PreUpdate(float dt) override;
    // Drops the hits of earlier frames and runs the attack-state timer.
    void PostUpdate(float dt) override;

    // Taken only while the component has no owner (between creation and
    // activation).
    virtual void SetParameters(zNPCCombatParams* params);
    virtual bool IsDead() const;

    // The current hit points; the maximum rises to them.
    void SetCurHitPoints(float hitPoints);
    // The multiplier of the first entry of the source; 1 without one.
    float GetDamageMultiplier(Sext::eHitSource source) const;
    // Whether a hit of the source was taken (blocked) this frame.
    bool HitByType(Sext::eHitSource source) const;
    bool BlockedType(Sext::eHitSource source) const;
    // With a delay (seconds) above 0 the state takes over when it runs out;
    // otherwise at once, cancelling a pending one.
    void SetAttackState(Sext::eRPSAttackTypes state, float delay);

    // How the NPC takes a hit: a player's follow-up knock-back of the attack
    // it already took is ignored (the record's attack id is kept), the hammer
    // state takes every hit, else by the source alone.
    eNPCHitReaction FindHitReaction(zNPCEntity* npcEntity, const zCombatDamageInfo* info);
    // By the attack state, the source's base attack and the reaction table.
    eNPCHitReaction FindHitReaction(Sext::eHitSource source) const;
    // Judges and applies a hit; fills `out` and answers whether it counts.
    bool HandleNPCDamage(zNPCEntity* npcEntity, const zCombatDamageInfo& info, zNPCGetsDamageInfo* out);

    int attackID = -1; // attack id of the last hit taken from a player
    zCombat baseCombat;
    zCombatHitSpot* hitSpots = nullptr; // owned
    uint16_t hitSpotCount = 0;
    zNPCCombatParams* parameters = nullptr; // not owned
    zNPCCombatCollisionListener combatCollisionListener;
    bool hitsDisabled = false;   // no hit counts
    bool damageDisabled = false; // hits count but take no hit points
    zCombatDamageMultiplier* damageMultipliers = nullptr; // owned
    uint16_t damageMultiplierCount = 0;
    float attackStateTimer = 0.0f; // seconds until nextAttackState takes over
    Sext::eRPSAttackTypes attackState = eRPSAttackType_None;
    Sext::eRPSAttackTypes nextAttackState = eRPSAttackType_None;
    // Hits taken and blocked, each with the scene frame it was taken in.
    zNPCGetsDamageInfo damageList[kHitListSize] = {};
    uint32_t damageListFrames[kHitListSize] = {};
    uint32_t damageListSize = 0;
    uint32_t blockListFrames[kHitListSize] = {};
    zNPCGetsDamageInfo blockList[kHitListSize] = {};
    uint32_t blockListSize = 0;

private:
    void AddToDamageList(const zNPCGetsDamageInfo& hit);
    void DestroyHitSpots();
};

enum eNPCCombatPlayerCounter : int32_t
{
    eNPCCombatPlayerCounter_None = 0,
    eNPCCombatPlayerCounter_Up = 1,
    eNPCCombatPlayerCounter_Down = 2,
    eNPCCombatPlayerCounter_Left = 3,
    eNPCCombatPlayerCounter_Right = 4,
};

enum eNPCCombatAttackStatus : int32_t
{
    eNPCCombatAttackStatus_None = 0,
    eNPCCombatAttackStatus_Success = 1,
    eNPCCombatAttackStatus_Fail = 2,
};

struct zNPCCombatCounterPatternEntry
{
    eNPCCombatPlayerCounter pattern;
    float timeToReact; // seconds
};

struct zNPCCombatCounterPattern
{
    int numCounterMoves;
    zNPCCombatCounterPatternEntry entries[4];
};

struct zNPCCombatCounterSet
{
    int numCounters;
    zNPCCombatCounterPattern patterns[4];
};

class zNPCQuickTimeCombat : public zNPCComponent
{
public:
    void Attached(const zNPCStatus*) override {}
    void Detached(zNPCStatus*) override {}
    void Reset(const zNPCStatus* status) override;
    // Reset, and the template's counter pattern becomes the only counter.
    void AllAttached() override;
    // The attack's reaction time runs while enabled and attacking.
    void PreUpdate(float dt) override;
    // Draws nothing.
    void RenderCounter() {}

    bool enabled = false;
    float currentHP = 1.0f;
    int numCountered = 0;
    int numCounterMove = 0;
    zNPCCombatCounterSet counterSet = {};
    float elapsedTime = 0.0f; // seconds
    bool attacking = false;
    eNPCCombatAttackStatus attackStatus = eNPCCombatAttackStatus_None;
    float currentTimeToReact = 0.0f;
    eNPCCombatPlayerCounter currentCounter = eNPCCombatPlayerCounter_None;
};
