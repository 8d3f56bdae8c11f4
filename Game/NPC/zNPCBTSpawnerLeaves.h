// NPC leaves that drop collectibles and those with which a spawner brings the
// NPCs of its pool into the level: at once (at a move point) or thrown on an
// arc onto their spawn positions, turning upright and playing their spawn
// animation in flight. The spawner leaves and conditions fail or answer false
// on an NPC that is not a spawner, and the leaves that need an NPC of the
// pool fail when the pool has none.
#pragma once

#include "Core/x/xMath3.h"
#include "Core/x/xStrHash.h"
#include "Game/NPC/zNPCBTLeaves.h"

#include <cstdint>

class xMovePoint;
class zNPCGeneric;
class zNPCGenericSpawner;
namespace Sext {
struct Action_NPC_InstantSpawnNPC;
struct Action_NPC_SpawnNPC_ThrowToLocation;
} // namespace Sext

// --- Collectibles ------------------------------------------------------------------

// One request to the template's collectible spawner of the record's kind, at
// a bone of the model plus an offset in world axes.
class zNPCBTGenerateCollectiblesAction final : public zNPCBTAction
{
public:
    static constexpr uint32_t kTypeID = xStrHash("Action_NPC_GenerateCollectibles");
    uint32_t GetTypeID() const override { return kTypeID; }
    void Setup(const Sext::EventAny* record) override;
    eTaskState Update(float dt) override;

    uint32_t boneIndex = 0;
    xVec3 offset{};
    uint32_t type = 0; // eNPCCollectibleType
};

class zNPCBTSetCollectibleAction final : public zNPCBTAction
{
public:
    static constexpr uint32_t kTypeID = xStrHash("Action_NPC_SetCollectible");
    uint32_t GetTypeID() const override { return kTypeID; }
    eTaskState Update(float dt) override;
};

// Nothing to collect: it fails.
class zNPCBTBadgeCollectedAction : public zNPCBTAction
{
public:
    static constexpr uint32_t kTypeID = xStrHash("Action_NPC_BadgeCollected");
    uint32_t GetTypeID() const override { return kTypeID; }
    eTaskState Update(float /*dt*/) override { return eTaskState_Fail; }
};

// --- Spawner actions --------------------------------------------------------------

// The spawner's delay (or the record's default for a delay of exactly 0) into
// a float variable.
class zNPCBT_GenericSpawnerInit_Action final : public zNPCBTAction
{
public:
    static constexpr uint32_t kTypeID = xStrHash("Action_NPC_GenericSpawnerInit");
    uint32_t GetTypeID() const override { return kTypeID; }
    void Setup(const Sext::EventAny* record) override;
    eTaskState Update(float dt) override;

    const Sext::EventAny* asset = nullptr;
};

// Reserves the next NPC of the pool for the next throw and writes its spawn
// position as the point to turn to.
class zNPCBT_Spawner_SetRotateToFaceVariable final : public zNPCBTAction
{
public:
    static constexpr uint32_t kTypeID = xStrHash("Action_NPC_Spawner_SetRotateToFaceVariable");
    uint32_t GetTypeID() const override { return kTypeID; }
    eTaskState Update(float dt) override;
};

class zNPCBT_Spawner_UnreserveNPC final : public zNPCBTAction
{
public:
    static constexpr uint32_t kTypeID = xStrHash("Action_NPC_Spawner_UnreserveNPC");
    uint32_t GetTypeID() const override { return kTypeID; }
    eTaskState Update(float dt) override;
};

class zNPCBT_InstantSpawnNPC_Action final : public zNPCBTAction
{
public:
    static constexpr uint32_t kTypeID = xStrHash("Action_NPC_InstantSpawnNPC");
    uint32_t GetTypeID() const override { return kTypeID; }
    // Reserves the NPC and puts it at the move point the variable names.
    void Begin() override;
    // Spawns it (with the move point as its own when asked).
    eTaskState Update(float dt) override;
    // Its velocity cleared; the spawn counted.
    void End() override;

    const Sext::Action_NPC_InstantSpawnNPC* asset = nullptr;
    zNPCGenericSpawner* spawner = nullptr;
    zNPCGeneric* NPCToSpawn = nullptr;
    xMovePoint* pMovePoint = nullptr;
};

class zNPCBT_SpawnNPC_ThrowToLocation_Action final : public zNPCBTAction
{
public:
    static constexpr uint32_t kTypeID = xStrHash("Action_NPC_SpawnNPC_ThrowToLocation");
    uint32_t GetTypeID() const override { return kTypeID; }
    void Setup(const Sext::EventAny* record) override;
    // The reserved (else the next) NPC of the pool placed at the launch point,
    // its up axis along the launch velocity.
    void Begin() override;
    // The NPC along its arc, turning upright; spawned on its spawn position
    // once the flight time has passed.
    eTaskState Update(float dt) override;
    void End() override;

    const Sext::Action_NPC_SpawnNPC_ThrowToLocation* asset = nullptr;
    zNPCGeneric* NPCToSpawn = nullptr;
    float t = 0.0f;       // flight time, seconds
    float tMax = 0.0f;    // time to the top, seconds (kept)
    float t_passed = 0.0f; // seconds since the throw
    xVec3 initVel{};
    xVec3 initPos{};
    xVec3 targetPos{};
    float maxHeight = 0.0f; // kept
    float dAngle = 0.0f;    // radians of righting this update
    bool playAnim = false;  // the spawn animation is advanced by the action
};

// --- Spawner conditions --------------------------------------------------------------

class zNPCBT_GenericSpawner_NonstopSpawn_Condition final : public zNPCBTCondition
{
public:
    static constexpr uint32_t kTypeID = xStrHash("Condition_NPC_GenericSpawner_NonstopSpawn");
    uint32_t GetTypeID() const override { return kTypeID; }
    bool Evaluate() const override;
};

// Spawning is on and the pool has an NPC to give.
class zNPCBT_GenericSpawner_CanSpawn_Condition final : public zNPCBTCondition
{
public:
    static constexpr uint32_t kTypeID = xStrHash("Condition_NPC_GenericSpawner_CanSpawn");
    uint32_t GetTypeID() const override { return kTypeID; }
    bool Evaluate() const override;
};

class zNPCBT_GenericSpawner_CanSpawnLater_Condition final : public zNPCBTCondition
{
public:
    static constexpr uint32_t kTypeID = xStrHash("Condition_NPC_GenericSpawner_CanSpawnLater");
    uint32_t GetTypeID() const override { return kTypeID; }
    bool Evaluate() const override;
};
