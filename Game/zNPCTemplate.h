// An NPC's run-time template: what NPCs of one kind share, taken from their
// stored template (Sext::NPCTemplate) when the NPC is set up.
#pragma once

#include "Game/zNPCCombatParams.h"

namespace Sext {
struct NPCTemplate;
}

class zNPCTemplate
{
public:
    // Takes the stored template (read in place; null leaves the defaults).
    void Setup(const Sext::NPCTemplate* asset);

    const Sext::NPCTemplate* templateAsset = nullptr;
    float hoverHeight = 0.0f; // world units above the ground a hovering NPC keeps
    zNPCCombatParams combatParams;
    zNPCCounterPattern counterPattern;
};
