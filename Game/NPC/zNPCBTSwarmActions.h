// NPC actions of swarms: each member gets its own move-to control, animation
// and stuck factor from the behaviour-tree pool while the action runs, and the
// swarm steering moves them all; the move-to ends when one member (or, asked,
// every member) has arrived, the wander keeps sending each member to random
// nearby points, the flock follows the move points in a fan, the flutter
// flies between random points and glides, and the two path followers keep
// each member in its own corridor along the move points or around a circle.
// And the bookkeeping of a swarm: its hide point as the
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
class zNPCSteeringFollowPathControl;
class zNPCSteeringMoveToControl;
class zNPCSwarmSteering;
class zSteeringPathCircle;
class zSteeringPathMovePoints;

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

// Each member flutters between random points at the swarm's height (plus a
// random offset), now and then gliding down a little ahead instead; a glide is
// always followed by a flutter. Never ends by itself.
class zNPCBTSwarmFlutterAction final : public zNPCBTSwarmMoveToAction
{
public:
    static constexpr uint32_t kTypeID = xStrHash("Action_NPC_SwarmFlutter");
    uint32_t GetTypeID() const override { return kTypeID; }
    void Setup(const Sext::EventAny* record) override;
    void Begin() override;
    eTaskState Update(float dt) override;
    void Cleanup() override;

    // The wander point, its height the swarm's placed height (or the net
    // point's) plus a random offset in [MinYOffset, MaxYOffset].
    xVec3 GetFlutterDestination(const zNPCEntity* member) const;
    // 1 to 2 ahead within 60 degrees either way, 0.1 to 0.5 lower.
    xVec3 GetGlideDestination(const zNPCEntity* member) const;

    bool* gliding = nullptr;
    float minYOffset = 0.0f;
    float maxYOffset = 0.0f;
    float glideProbability = 0.0f;
};

// Each member along the move-point chain from NPC_VAR_TARGET_MP (else the
// swarm's move point) in its own corridor; never ends by itself. At its end
// the point member 0 heads for goes back to NPC_VAR_TARGET_MP.
class zNPCBTSwarmPathFollowMPAction final : public zNPCBTAction
{
public:
    static constexpr uint32_t kTypeID = xStrHash("Action_NPC_SwarmPathFollowMP");
    uint32_t GetTypeID() const override { return kTypeID; }
    void Setup(const Sext::EventAny* record) override;
    // What cannot be taken from the pool is given back and the action fails.
    void Begin() override;
    eTaskState Update(float dt) override;
    void End() override;
    void Cleanup() override;

    // Member i is within 0.1 of its path's current point in XZ; a member whose
    // path has ended has no point and is not arrived.
    bool ArrivedAtMP(int member) const;

    zNPCSteeringFollowPathControl** followControls = nullptr;
    zNPCBTActionAnim** actionAnims = nullptr;
    zSteeringPathMovePoints** paths = nullptr;
    int memberCount = 0;
    float pathHalfWidth = 0.0f;
    float maxSpeed = 0.0f;
    bool setupDone = false;
};

// Each member around a circle about member 0's position plus an offset, about
// half of them each way; never ends by itself.
class zNPCBTSwarmPathFollowCircleAction final : public zNPCBTAction
{
public:
    static constexpr uint32_t kTypeID = xStrHash("Action_NPC_SwarmPathFollowCircle");
    uint32_t GetTypeID() const override { return kTypeID; }
    void Setup(const Sext::EventAny* record) override;
    // What cannot be taken from the pool is given back and the action fails.
    void Begin() override;
    eTaskState Update(float dt) override;
    void Cleanup() override;

    zNPCSteeringFollowPathControl** followControls = nullptr;
    zNPCBTActionAnim** actionAnims = nullptr;
    zSteeringPathCircle** paths = nullptr;
    int memberCount = 0;
    xVec3 offset{};
    float radius = 0.0f;
    float pathWidth = 0.0f;
    float maxSpeed = 0.0f;
    bool setupDone = false;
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
