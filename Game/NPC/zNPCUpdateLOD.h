// An NPC's level of detail: whether the NPC manager activates, updates, pauses,
// resumes or deactivates it this frame, from its distance to the cameras of the
// active viewports and to the players (a cylinder of its record around each of
// its positions) and from the cinematic rule.
#pragma once

#include "Core/x/xVec3.h"

#include <cstdint>

class zNPCBase;
namespace Sext {
struct NPCAsset;
}

enum eNPCLODType : int32_t
{
    eNPCLODType_LODAlwaysUpdate = 0,
    eNPCLODType_LODCylinder = 1,
};

// What the manager does with an NPC this frame.
struct zNPCUpdateLODResult
{
    enum : uint8_t
    {
        kUpdate = 0,  // update as usual
        kNothing = 1, // leave it
        kFlags = 2,   // act on the flags
    };

    uint8_t result = kUpdate;
    bool callDeactivate : 1 = false;
    bool callActivate : 1 = false;
    bool callPause : 1 = false;
    bool callResume : 1 = false;
    bool callUpdate : 1 = false;
};

class zNPCUpdateLOD
{
public:
    // An active NPC keeps its activity out to this many times its cylinder.
    static constexpr float kActiveScale = 1.15f;
    // Positions an NPC gives for the test (its body, or a swarm's members' place).
    static constexpr int kMaxPositions = 5;

    // Owner `npc`; the record's LOD type, and for the cylinder its sizes (read
    // in place). A type other than the cylinder always updates.
    void Reset(zNPCBase* npc, const Sext::NPCAsset* asset);
    // This frame's decision, also kept in lastResult.
    zNPCUpdateLODResult CheckLOD();
    // False when the NPC is not present or is hidden by the level geometry's
    // visibility; true when it always updates; otherwise whether any of its
    // positions is in range of a viewer (the cameras of the active viewports,
    // then the players), with the cylinder scaled by kActiveScale when it was
    // active.
    bool DoesNPCNeedToBeActive(bool wasActive) const;
    // The cinematic rule (PausedInCinematic) for this NPC and the game's state.
    bool DoesNPCNeedToBePaused(bool wasPaused) const;
    // Always for the always-update type; otherwise the horizontal distance at
    // most Radius × scale and the viewer's height above the NPC in
    // [-HeightDown × scale, HeightUp × scale], ends included.
    bool IsInsideUpdateRange(const xVec3& npcPos, const xVec3& viewerPos, float scale) const;

    // Outside a pure cinematic nothing pauses. In one: everything when no
    // cinematic runs; otherwise the NPC's own rule (always, never) and else
    // its record's EnemyFlags bit 1, which keeps it updating.
    static bool PausedInCinematic(bool pureCinematic, bool cinematicRunning, bool updateAlways, bool updateNever,
                                  uint32_t enemyFlags);
    // The decision from the four answers and whether the NPC is alive.
    static zNPCUpdateLODResult Decide(bool wasActive, bool wasPaused, bool needActive, bool needPause, bool alive);

    eNPCLODType lodType = eNPCLODType_LODAlwaysUpdate;
    float radius = 0.0f;     // world units; the cylinder's, from the record
    float heightUp = 0.0f;   // world units
    float heightDown = 0.0f; // world units
    zNPCBase* npcBase = nullptr;
    zNPCUpdateLODResult lastResult;
};
