// Spawners: generic NPCs that bring the NPCs of a pool into the level, for
// instance by throwing them onto their spawn positions. Their behaviour tree
// drives the spawning through the spawner leaves; the spawner keeps the
// count of spawns towards its limit, its switches and the launch arithmetic.
#pragma once

#include "Core/x/xMath3.h"
#include "Game/NPC/zNPCGeneric.h"

#include <cstdint>

class zNPCGenericPool;
namespace Sext {
struct GenericSpawner;
}

class zNPCGenericSpawner final : public zNPCGeneric
{
public:
    static constexpr uint32_t kType = 242; // "GenericSpawner"

    using zNPCGeneric::zNPCGeneric;

    // The spawner's own events (nonstop on and off, spawning off and on, each
    // clearing the count, and the pool by uid), then everything to the
    // generic NPC.
    bool SystemEvent(xBase* from, xBase* to, unsigned int event, Sext::EventAny* data) override;
    // The generic initialisation, then the counter and switches cleared.
    void Initialize(const zNPCStatus* status) override;
    // The generic activation; the record and the pool it names (reset when
    // found); nothing reserved.
    bool Activate(const zNPCStatus* status) override;
    void Update(float dt) override;
    // The counter and switches cleared.
    void Reset() override;

    // One more spawn: at the record's non-zero spawnLimit spawning turns off
    // and the count starts again; the spawned NPC's damage flash is cleared.
    void NPCWasSpawned(zNPCGeneric* npc);
    // Where the NPC spawns: its record's position.
    static void GetSpawnPos(xVec3* out, const zNPCGeneric* npc);

    // The launch that carries a body under `gravity` (the magnitude of a
    // downward acceleration) from `from` to `to`, rising to the height
    // HelperIncrFunc gives. The optional outputs get the flight time
    // (seconds), that height and the time to it. False, outputs untouched,
    // when gravity is not above 0.
    static bool CalcLaunchVelocity(const xVec3* from, const xVec3* to, float gravity, float apexHeight,
                                   float blendRange, xVec3* outVelocity, float* outTime, float* outApex,
                                   float* outTimeToApex);
    // The height of a throw's top above its start for a rise of dy: dy from
    // blendRange up, 0 from -blendRange down, blending in between through
    // apexHeight at dy 0. A blendRange below 0 counts as 0.
    static float HelperIncrFunc(float dy, float apexHeight, float blendRange);
    // A rotation whose up row is -normalise(v), its forward axis kept
    // horizontal where it can be.
    static void xMat3x3FromUpVec(const xVec3* v, xMat3x3* m);

    // The record as a spawner's (read in place).
    const Sext::GenericSpawner* SpawnerAsset() const;

    void DumpState(System::JsonWriter& json) const override;

    const Sext::GenericSpawner* assetSpawner = nullptr;
    zNPCGenericPool* genericPool = nullptr;
    zNPCGeneric* myReservedNPC = nullptr; // reserved for the next throw
    uint32_t spawnCounter = 0;            // spawns since the count was last cleared
    float timeSinceSpawn = 0.0f;          // seconds; grows every update
    bool doNonstopSpawn = false;
    bool spawningEnabled = false;
};

// The NPC as a spawner; null for anything else (the spawner leaves need one).
zNPCGenericSpawner* zNPCGenericSpawnerOf(zNPCBase* npc);
