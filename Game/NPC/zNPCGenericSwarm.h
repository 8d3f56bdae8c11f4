// Swarms: one NPC that owns up to 32 small member bodies (a cloud of insects).
// The swarm has no body of its own; one behaviour tree moves every member
// through the swarm steering. Members are made once at initialisation and
// switched on as they spawn (at random intervals of a gamma distribution) and
// off as they die; the swarm tells the level which player killed a member
// and offers nearby players the context action of squashing it.
#pragma once

#include "Core/x/xMath3.h"
#include "Game/NPC/zNPCBase.h"
#include "Game/NPC/zNPCCombatParams.h"
#include "Game/NPC/zNPCEntity.h"
#include "Game/NPC/zNPCType.h"

#include <cstdint>

class zNPCFX;
class zWallNet;
namespace Sext {
struct GenericSwarm;
}

class zNPCGenericSwarm final : public zNPCBase
{
public:
    static constexpr uint32_t kType = 243; // "GenericSwarm"
    static constexpr int kMaxMembers = 32;

    // No body: the behaviour manager and the swarm steering.
    class Type : public zNPCType
    {
    public:
        void InitTypeParameters() override;
    };

    // Death planes and kill events kill the member they reach.
    static const zNPCHitReactionTable sGenericSwarmCombatReactionTable[2];
    static const zNPCEntityParams sEntParams;
    static zNPCCombatParams sCombatParams;

    explicit zNPCGenericSwarm(World::EntityHandleBase* handle) : zNPCBase(handle) {}
    // The member bodies and effect components go with the swarm.
    ~zNPCGenericSwarm() override;

    // The member-killed reports, "Spawn Member" and "Kill Member" (those two
    // not passed on); everything else to the base.
    bool SystemEvent(xBase* from, xBase* to, unsigned int event, Sext::EventAny* data) override;
    // One position: the record's.
    int GetNPCLODPositions(xVec3* positions) override;
    // A wall net is required and must exist; the character's model must have
    // a collision model.
    bool CheckSceneSetupValidity() override;
    // The behaviour client; the default splat decal and sound objects.
    void SceneSetup() override;
    int GetNumberOfChildren() const override { return numberOfSwarmers; }
    zNPCEntity* GetChild(int index) override;
    zNPCEntity** GetChildren() override { return entities; }
    const zNPCEntity* const* GetChildren() const override { return entities; }
    // An insta-death hit kills the member whose body it reached.
    void NPCGetsDamage(const zNPCGetsDamageInfo& info) override;
    // The template and the members (bodies and effect components), each
    // member dead and switched off.
    void Initialize(const zNPCStatus* status) override;
    // The template's flags, the hide point, the spawn schedule started anew.
    bool Activate(const zNPCStatus* status) override;
    // Every member off, dead and without effects.
    void DeactivateNPC(zNPCStatus* status) override;
    // The template back; the members detached.
    void Uninitialize(zNPCStatus* status) override;
    // Each alive member's model.
    void Render() override;
    // The members' pre-update, the components, the spawns, the behaviour, the
    // context offers, the members' post-update and render, the mean position.
    void Update(float dt) override;
    void Paused() override;
    void Resumed() override;

    // Spawns while spawns remain: a frame longer than the next interval may
    // spawn several members.
    void UpdateSpawns(float dt);
    // The players' context offers for alive members near them.
    void UpdateContextButtons();
    // The first dead member placed by the record's spawn type, its effect
    // loop started, alive and switched on; false when every member lives.
    bool SpawnNewMember();
    // The member dead and off, its squash effect, "Member Killed" to the
    // swarm and, when a player killed it, that player's member-killed event
    // with the member's index.
    void KillMember(int index, xBase* killer, bool quiet);
    // The member whose body `base` is; -1 when none.
    int FindChildNumFromBase(const xBase* base) const;
    int GetTotalAliveChildNum() const;
    // The first member not alive; -1 when none.
    int GetNextDeadChildNum() const;
    // A random alive member; -1 when none.
    int GetRandomAliveChildNum() const;
    // A spawn place around `centre` within `radius` inside `net` (XZ), the
    // centre itself after 4 misses; a random yaw.
    void CreateRandomPopSpawnMat(const xVec3& centre, float radius, xMat4x3& out, const zWallNet* net) const;
    // Any alive member within sqrt(maxDist2) of `pos` whose direction from it
    // has a cosine to `dir` of at least `minCos`.
    bool IsWithinCone(const xVec3& pos, const xVec3& dir, float minCos, float maxDist2) const;
    bool IsWithinDistance(const xVec3& pos, float dist) const;

    // The member-killed event of player `index` (0 to 15).
    static uint32_t MemberKilledEvent(int index);
    // The record as a swarm's (read in place).
    const Sext::GenericSwarm* SwarmAsset() const;

    void DumpState(System::JsonWriter& json) const override;

    zNPCEntity* entities[kMaxMembers] = {};
    zNPCFX* entFXs[kMaxMembers] = {};
    int memberStatus[kMaxMembers] = {}; // 1 alive, 0 dead or not spawned yet
    int numberOfSwarmers = 0;           // members in use: MemberNumber within [0, 32]
    xVec3 averagePos{};
    float memberSpawnTimeAcc = 0.0f;    // seconds towards the next spawn
    float avgMemberSpawnPeriod = 0.0f;  // seconds
    float nextMemberSpawnPeriod = 0.0f; // seconds
    int remainingSpawns = 0;
    zWallNet* wallNet = nullptr;
    xVec3 hidePoint{};
    int numberOfKilledMembers = 0; // distinct members reported killed by players
    uint32_t killedMembers = 0;    // bit i: member i was reported killed by a player
    // The record's position (the swarm's placed height for fluttering).
    xVec3 AssetPos() const;

private:
    // The record's net when it is a wall net; null otherwise.
    zWallNet* FindWallNet() const;
};

namespace zNPCGenericSwarmNS {
// The scene's default splat decal and sound for squashed members, found at
// scene set-up by their registered names; null when the scene has none.
extern xBase* defaultDecalGenerator;
extern xBase* defaultSplatSound;
} // namespace zNPCGenericSwarmNS

// The NPC as a swarm; null for anything else.
zNPCGenericSwarm* zNPCGenericSwarmOf(zNPCBase* npc);
