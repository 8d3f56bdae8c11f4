// NPC actions of swarms: each member gets its own move-to control, animation
// and stuck factor from the behaviour-tree pool while the action runs, and the
// swarm steering moves them all; the move-to ends when one member (or, asked,
// every member) has arrived, the wander keeps sending each member to random
// nearby points. And the bookkeeping of a swarm: its hide point as the
// destination, forgetting the killed members, and the three collected
// actions, which fail.
#pragma once

#include "Core/x/xStrHash.h"
#include "Core/x/xVec3.h"
#include "Game/NPC/zNPCBTLeaves.h"
#include "Game/NPC/zNPCBTSpawnerLeaves.h"

#include <cstdint>

class zNPCBTActionAnim;
class zNPCBTStuckRangeMultiplier;
class xMovePoint;
class zNPCEntity;
class zNPCSteeringMoveToControl;
class zNPCSwarmSteering;

class zNPCBTSwarmMoveToAction : public zNPCBTAction
{
public:
    static constexpr uint32_t kTypeID = xStrHash("Action_NPC_SwarmMoveTo");
    uint32_t GetTypeID() const override { return kTypeID; }
    void Setup(const Sext::EventAny* record) override;
    // A control, animation ("MOVE") and stuck factor per member, all heading
    // for NPC_VAR_CURRENT_DESTINATION; what cannot be taken from the pool is
    // given back and the action fails.
    void Begin() override;
    eTaskState Update(float dt) override;
    // The controls leave the steering; everything goes back to the pool.
    void Cleanup() override;

    // Within the member bound's smaller XZ radius (plus arriveTolerance) in XZ.
    virtual bool IsArrived(const zNPCEntity* member, const xVec3* d) const;
    // As the single move-to: near enough for the stuck factor, or the factor
    // at its largest.
    virtual bool IsStuck(const zNPCEntity* member, const zNPCBTStuckRangeMultiplier* factor, const xVec3* d) const;

    void SetDestination(const xVec3& d, int member);
    void SetMaxSpeed(float speed);
    // Every control passes through its destination instead of arriving.
    void SetSeekToDest();

    zNPCSteeringMoveToControl** moveToControls = nullptr;
    zNPCBTActionAnim** actionAnims = nullptr;
    zNPCBTStuckRangeMultiplier** stuckRangeMultipliers = nullptr;
    int memberCount = 0;
    float arriveTolerance = 0.1f;
    bool exitWhenAllArrive = false;
    bool setupDone = false;
    float maxSpeed = 0.0f;

protected:
    // The swarm steering of the NPC; null when it has none.
    zNPCSwarmSteering* SwarmSteering() const;
    // Member i's body; null when the swarm has none there.
    zNPCEntity* Member(int i) const;
};

class zNPCBTSwarmWanderAction final : public zNPCBTSwarmMoveToAction
{
public:
    static constexpr uint32_t kTypeID = xStrHash("Action_NPC_SwarmWander");
    static constexpr float kWanderSpeed = 2.0f;
    uint32_t GetTypeID() const override { return kTypeID; }
    void Begin() override;
    eTaskState Update(float dt) override;

    // A random point of the swarm's wall net (none, or one without triangles:
    // 1 to 5 ahead of the member, turned up to 90 degrees either way).
    xVec3 GetWanderDestination(const zNPCEntity* member) const;
};

// Each member along the swarm's move points (from its own move point, through
// random children), spread in a fan of up to 30 degrees about the path and
// aiming only ahead of its own progress; done when every member's path has
// ended.
class zNPCBTSwarmFlockAction final : public zNPCBTSwarmMoveToAction
{
public:
    static constexpr uint32_t kTypeID = xStrHash("Action_NPC_SwarmFlock");
    static constexpr int kSlots = 64;
    static constexpr float RANDOM_ANGLE_RANGE = 0.523599f;   // radians
    static constexpr float ARRIVED_COS_TOLERANCE = 0.01f;
    static constexpr float kFlockSpeed = 2.0f;
    uint32_t GetTypeID() const override { return kTypeID; }
    void Begin() override;
    eTaskState Update(float dt) override;

    // Every slot from the swarm's move point to a random child of it (both
    // null without one).
    void InitMP();
    // Member i moves on to a random child of its current point (null at the
    // end of the chain).
    void NextMP(int member);
    xVec3 GetFlockDestination(const zNPCEntity* member, const xMovePoint* prev, const xMovePoint* cur) const;
    // The destination lies on cur, or level with it across the path.
    static bool IsDestAtMP(const xVec3* d, const xMovePoint* prev, const xMovePoint* cur);

    xMovePoint* prevMPs[kSlots] = {};
    xMovePoint* curMPs[kSlots] = {};
};

// The swarm's hide point as NPC_VAR_CURRENT_DESTINATION.
class zNPCBTWriteSwarmHidePointAction final : public zNPCBTAction
{
public:
    static constexpr uint32_t kTypeID = xStrHash("Action_NPC_Write_SwarmHidePoint");
    uint32_t GetTypeID() const override { return kTypeID; }
    eTaskState Update(float dt) override;
};

class zNPCBTSwarmResetKilledMembersAction final : public zNPCBTAction
{
public:
    static constexpr uint32_t kTypeID = xStrHash("Action_NPC_Swarm_ResetKilledMembers");
    uint32_t GetTypeID() const override { return kTypeID; }
    eTaskState Update(float dt) override;
};

class zNPCBTSwarmBadgeCollectedAction final : public zNPCBTBadgeCollectedAction
{
public:
    static constexpr uint32_t kTypeID = xStrHash("Action_NPC_Swarm_BadgeCollected");
    uint32_t GetTypeID() const override { return kTypeID; }
};

class zNPCBTSwarmBugCollectedAction final : public zNPCBTAction
{
public:
    static constexpr uint32_t kTypeID = xStrHash("Action_NPC_Swarm_BugCollected");
    uint32_t GetTypeID() const override { return kTypeID; }
    void Setup(const Sext::EventAny* record) override;
    eTaskState Update(float /*dt*/) override { return eTaskState_Fail; }

    int bugType = 0;
    int bugColor = 0;
};

class zNPCBTWriteSwarmPosKilledByPlayerAsBadgePosAction final : public zNPCBTAction
{
public:
    static constexpr uint32_t kTypeID = xStrHash("Action_NPC_Write_SwarmPosKilledByPlayerAsBadgePos");
    uint32_t GetTypeID() const override { return kTypeID; }
    void Setup(const Sext::EventAny* record) override;
    eTaskState Update(float /*dt*/) override { return eTaskState_Fail; }

    uint32_t playerIndex = 0;
};
