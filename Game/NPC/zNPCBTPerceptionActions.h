// NPC actions that tie the NPC's perception to its behaviour: the monitor
// ("Action_NPC_MonitorPerception") sends the NPC an event whenever one of the
// six perception types turns on or off for its targets; the follow action
// ("Action_NPC_FollowPerceptionTarget") steers the NPC towards one perception
// target as it moves; the two writers put a target's position, the flying one
// at its adjusted height, into NPC_VAR_CURRENT_DESTINATION. And the gopher's
// next move point ("Action_NPC_Write_Gopher_NextMovepoint"): the next point
// of its network on the way to NPC_VAR_TARGET_MP, or a weighted child of the
// target once it stands there.
#pragma once

#include "Game/NPC/zNPCBTActionAnim.h"
#include "Game/NPC/zNPCBTLeaves.h"
#include "Game/NPC/zNPCSteeringMoveTo.h"

#include <cstdint>

class xEnt;
class zNPCBase;

namespace Sext {
struct Action_NPC_FollowPerceptionTarget;
}

class zNPCBTMonitorPerceptionAction : public zNPCBTAction
{
public:
    static constexpr int kTypes = 6;
    // The events by perception type: {on, off}.
    static const uint32_t eventMap[kTypes][2];

    uint32_t GetTypeID() const override;
    void Begin() override;
    eTaskState Update(float dt) override;

    bool perceptionStates[kTypes] = {};
};

class zNPCBTFollowPerceptionTargetAction : public zNPCBTAction
{
public:
    uint32_t GetTypeID() const override;
    void Initialize() override;
    void Setup(const Sext::EventAny* record) override;
    void Begin() override;
    eTaskState Update(float dt) override;
    void End() override;

    // The target's position, or the NPC's own without perception, with an
    // empty slot or a target without an entity frame.
    void UpdateDestination();
    // In XZ within the bound's smallest radius (times arriveRangeMultiplier2)
    // of the control's reachable destination.
    bool IsArrived() const;
    bool IsStuck() const;

    const Sext::Action_NPC_FollowPerceptionTarget* asset = nullptr;
    zNPCSteeringMoveToControl moveToControl;
    zNPCBTActionAnim actionAnim;
    zNPCBTStuckRangeMultiplier stuckRangeMultiplier;
    float arriveRangeMultiplier2 = 1.0f;
    bool endWhenArrived = true;
    uint32_t targetNum = 0; // slot 0 to 3; others name none
    bool begun = false;

private:
    // The squared XZ distance to the reachable destination and the bound's
    // smallest radius squared; false without a destination.
    bool Measure(float& s, float& r2) const;
};

class zNPCBTWritePerceptionTargetPositionAction : public zNPCBTAction
{
public:
    uint32_t GetTypeID() const override;
    void Setup(const Sext::EventAny* record) override;
    eTaskState Update(float dt) override;
    // The position of the target in slot targetNum; false without perception,
    // with an empty slot or a target without an entity frame.
    virtual bool FindPerceptionTargetPos(xVec3& out);

    const Sext::EventAny* asset = nullptr;
    uint32_t targetNum = 0;
};

class zNPCFlyingBTWritePerceptionTargetPositionAction : public zNPCBTWritePerceptionTargetPositionAction
{
public:
    uint32_t GetTypeID() const override;
    eTaskState Update(float dt) override;
};

class zNPCBTWriteGopherNextMovepointAction : public zNPCBTAction
{
public:
    uint32_t GetTypeID() const override;
    eTaskState Update(float dt) override;
};

// The entity in perception slot `slot` of the NPC when it has an entity
// frame; null without perception, for a slot outside 0 to 3 or an empty one.
xEnt* zNPCBTPerceptionTargetEnt(const zNPCBase* npc, uint32_t slot);
