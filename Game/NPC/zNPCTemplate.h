// An NPC's run-time template: what NPCs of one kind share, taken from their
// stored template (Sext::NPCTemplate) when the NPC is initialised: the ways of
// moving, the combat parameters with the attack table built from the combat
// record, the quick-time counter pattern, head tracking and jaw flapping.
// NPC classes make it in the NPC manager's factory and give it back at their
// uninitialisation.
#pragma once

#include "Game/NPC/zNPCCombatParams.h"

#include <cstdint>

class xBase;
class zNPCBase;
namespace Memory {
class Factory;
}
namespace Sext {
struct MovementType;
struct NPC_Combat;
struct NPCTemplate;
} // namespace Sext

// Head tracking as the template sets it; angles in radians.
struct zNPCHeadTrackParams
{
    int firstBone = 0;
    int lastBone = 0;
    int facingDirBone = 0;
    float minPitch = 0.0f;
    float maxPitch = 0.0f;
    float minYaw = 0.0f;
    float maxYaw = 0.0f;
    float stopTrackingDistance = 0.0f; // world units
    bool stopTrackingWhenClipped = false;
};

struct zNPCJawFlappingParams
{
    bool enableJawFlapping = false;
    int16_t firstBone = 0;
    int16_t lastBone = 0;
};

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
    static constexpr int kMaxCounterMoves = 4;

    zNPCTemplate() = default;
    zNPCTemplate(const zNPCTemplate&) = delete;
    zNPCTemplate& operator=(const zNPCTemplate&) = delete;
    // The attack table goes with the template.
    ~zNPCTemplate();

    // A template with default combat parameters in the factory (memory type
    // NPCTemplate); null when the factory has no room.
    static zNPCTemplate* Create(Memory::Factory* factory);

    // Takes the stored template (read in place; null leaves the defaults): the
    // seven stored ways of moving, the combat record's parameters and attack
    // table (1 hit point and no attacks without one), the counter pattern
    // (empty when the uid names no pattern), head tracking and jaw flapping.
    void Setup(const Sext::NPCTemplate* asset, zNPCBase* npc = nullptr);
    void InitMoveTable(const Sext::NPCTemplate* asset);
    static void SetupMoveEntry(const Sext::MovementType& stored, MoveData& entry);
    // One attack per stored attack, each with at most 6 hit spheres (the
    // remaining hit bones empty); none without a record.
    void InitAttackTable(const Sext::NPC_Combat* combat);
    // The scene object of the first collectible entry of that type; null when none.
    xBase* GetCollectibleSpawner(uint32_t collectibleType) const;

    const Sext::NPCTemplate* templateAsset = nullptr;
    MoveData moveData[kMoveTypes];
    float hoverHeight = 0.0f; // world units above the ground a hovering NPC keeps
    int rank = 0;
    zNPCCounterPattern counterPattern;
    zNPCCombatParams combatParams;
    zNPCHeadTrackParams headTrackParams;
    zNPCJawFlappingParams jawFlappingParams;

private:
    void FreeAttackTable();
};
