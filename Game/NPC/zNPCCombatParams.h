// What an NPC template gives its NPCs' combat components: the combat
// parameters built from its combat record and the quick-time counter pattern.
#pragma once

#include "Game/NPC/zNPCBase.h"
#include "Schema/Sext/Events.h"

#include <cstdint>

struct zCombatAttack;
namespace Sext {
struct HitSpot;
}

// What a hit of one source does to an NPC (the template's reaction table).
struct zNPCHitReactionTable
{
    Sext::eHitSource hitSource;
    eNPCHitReaction hitReaction;
};

// A damage multiplier of the template's combat record.
struct DamageMultiplier
{
    Sext::eHitSource SourceType;
    float Multiplier;
};

// The NPC's own copy of a multiplier.
struct zCombatDamageMultiplier
{
    Sext::eHitSource sourceType;
    float multiplier;
};

// The template's combat parameters, built by the template from its combat
// record; the component reads them and owns none of them.
struct zNPCCombatParams
{
    zNPCCombatParams() { SetDefaults(); }
    // 1 hit point, nothing else.
    void SetDefaults();

    float hitPoints;
    zCombatAttack* attackTable;
    uint32_t attackTableSize;
    const Sext::HitSpot* hitSpots;
    uint32_t hitSpotCount;
    const zNPCHitReactionTable* hitReactionTable;
    uint32_t hitReactionTableCount;
    const DamageMultiplier* damageMultipliers;
    uint32_t damageMultiplierCount;
};

// The template's quick-time counter pattern.
struct zNPCCounterPattern
{
    struct Entry
    {
        int pattern;       // 0 left, 1 right, 2 up, 3 down, 4 any of the four
        float timeToReact; // seconds
    };
    int numCounterMoves = 0;
    Entry entries[4] = {};
};
