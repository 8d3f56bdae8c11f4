// The NPC actions that choose the next move point of a patrol and write it,
// with its position, to the blackboard (NPC_VAR_TARGET_MP and
// NPC_VAR_CURRENT_DESTINATION): a random child of the current one, the same on
// parallel lanes, a point of the NPC's network by a rule, a child of the NPC's
// own move point; and the number of points of that network. Each finishes in
// its first update.
#pragma once

#include "Game/NPC/zNPCBTLeaves.h"

#include <cstdint>

namespace Sext {
struct Action_NPC_Write_PatrolMovePointShifted;
struct Action_NPC_Write_NetworkMovePoint;
struct Action_NPC_Write_ChildMovePoint;
struct NPC_Action_VariableName;
} // namespace Sext

// "Action_NPC_Write_PatrolMovePoint": a random child of the target move point
// (none: nothing is written), or the NPC's own move point when there is no
// target; Fail only when both are missing.
class zNPCBTWritePatrolMovePointAction : public zNPCBTAction
{
public:
    uint32_t GetTypeID() const override;
    eTaskState Update(float dt) override;
};

// "Action_NPC_Write_PatrolMovePointShifted": the same walk one point ahead
// (NPC_VAR_NEXT_TARGET_MP), each destination moved sideways by the lane's
// share of the point's path variance. The first run picks a lane: the NPCs
// that start one after the other take lanes evenly spread from -100 to +100
// percent, in turn.
class zNPCBTWritePatrolMovePointShiftedAction : public zNPCBTAction
{
public:
    uint32_t GetTypeID() const override;
    void Setup(const Sext::EventAny* record) override;
    eTaskState Update(float dt) override;

    // The lane the next NPC takes (mod the lane count); shared by every NPC
    // and run, never reset.
    static uint32_t laneNumber;

    const Sext::Action_NPC_Write_PatrolMovePointShifted* asset = nullptr;
};

// "Action_NPC_Write_NetworkMovePoint": the point of the NPC's network closest
// to or farthest from its first perception target or from the NPC, or a
// random one.
class zNPCBTWriteNetworkMovePointAction : public zNPCBTAction
{
public:
    uint32_t GetTypeID() const override;
    void Setup(const Sext::EventAny* record) override;
    eTaskState Update(float dt) override;

    const Sext::Action_NPC_Write_NetworkMovePoint* asset = nullptr;
};

// "Action_NPC_Write_ChildMovePoint": a child of the NPC's own move point from
// a random start, skipping children that are off, the point itself and, with
// ExcludeRadius, those the (single) player stands near; with StopOnFirst a
// target once chosen stays.
class zNPCBTWriteChildMovePointAction : public zNPCBTAction
{
public:
    uint32_t GetTypeID() const override;
    void Setup(const Sext::EventAny* record) override;
    eTaskState Update(float dt) override;

    const Sext::Action_NPC_Write_ChildMovePoint* asset = nullptr;
};

// "Action_NPC_Write_NumberOfMovepoints": the size of the NPC's move-point
// network (0 without one) into an integer variable.
class zNPCBTWriteNumberOfMovepointsAction : public zNPCBTAction
{
public:
    uint32_t GetTypeID() const override;
    void Setup(const Sext::EventAny* record) override;
    eTaskState Update(float dt) override;

    const Sext::NPC_Action_VariableName* asset = nullptr;
};
