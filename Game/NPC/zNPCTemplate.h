// An NPC's run-time template: what NPCs of one kind share, taken from their
// stored template (Sext::NPCTemplate) when the NPC is set up.
#pragma once

#include "Game/NPC/zNPCCombatParams.h"

namespace Sext {
struct NPCTemplate;
}

class zNPCTemplate
{
public:
    // The limits of one way of moving; -1 in the custom slot until behaviour fills it.
    struct MoveData
    {
        float maxSpeed = -1.0f;        // units/s
        float maxAcceleration = -1.0f; // units/s²
        float turningRadius = -1.0f;   // units
        float turnSpring = -1.0f;
    };
    // Indexed by Sext::eNPCMoveType: Mosey, Walk, Jog, Run, Sprint, Stalk, Charge, Custom.
    static constexpr int kMoveTypes = 8;

    // Takes the stored template (read in place; null leaves the defaults) and
    // its seven stored ways of moving.
    void Setup(const Sext::NPCTemplate* asset);

    const Sext::NPCTemplate* templateAsset = nullptr;
    MoveData moveData[kMoveTypes];
    float hoverHeight = 0.0f; // world units above the ground a hovering NPC keeps
    zNPCCombatParams combatParams;
    zNPCCounterPattern counterPattern;
};
