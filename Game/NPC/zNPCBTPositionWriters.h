// The NPC actions that compute a position and write it to the blackboard,
// almost always to NPC_VAR_CURRENT_DESTINATION (where the movement actions
// steer to): the NPC's own position with an offset, a stored position moved
// inside the NPC's wall net, a player's position, a point to wander to, each
// with a flying form that also chooses the height; the trap position; the
// position of a move point a uid variable names. Each finishes in its first
// update: Complete when a position was found and written, else Fail.
//
// An NPC without steering counts as having no wall net.
#pragma once

#include "Core/x/xMath3.h"
#include "Game/NPC/zNPCBTLeaves.h"

namespace Sext {
struct Action_NPC_Write_CurrentPosition;
struct Action_NPC_Flying_Write_CurrentPosition;
struct Action_NPC_Write_InsideWallnet;
struct Action_NPC_Flying_Write_InsideWallnet;
struct Action_NPC_Write_PlayerPosition;
struct Action_NPC_Flying_Write_PlayerPosition;
struct Action_NPC_Write_WanderPosition;
struct Action_NPC_Flying_Write_WanderPosition;
struct NPC_Action_VariableName;
} // namespace Sext

// The NPC's model matrix (axes and position); without a body or model, unit
// axes at the position the NPC last kept. False without an NPC.
bool zNPCBTNPCMatrix(const zNPCBase* npc, xMat4x3& out);

// "Action_NPC_Write_CurrentPosition": the NPC's position plus Offset in its
// own frame; with ConstrainToWallnet at the surface of its wall net there
// (failing off the net or without one).
class zNPCBTWriteCurrentPosition : public zNPCBTAction
{
public:
    uint32_t GetTypeID() const override;
    void Setup(const Sext::EventAny* record) override;
    eTaskState Update(float dt) override;
    virtual bool FindCurrentPos(xVec3& out);

    const Sext::Action_NPC_Write_CurrentPosition* asset = nullptr;
};

// The same; unconstrained, the height follows the record's height rule.
class zNPCFlyingBTWriteCurrentPosition : public zNPCBTWriteCurrentPosition
{
public:
    uint32_t GetTypeID() const override;
    eTaskState Update(float dt) override;
};

// "Action_NPC_Write_InsideWallnet": the vector variable VariableName moved
// inside the NPC's wall net, by at least the NPC's radius plus
// DistanceFromEdge from its edge, written back to the same variable.
class zNPCBTWriteInsideWallnetAction : public zNPCBTAction
{
public:
    uint32_t GetTypeID() const override;
    void Setup(const Sext::EventAny* record) override;
    eTaskState Update(float dt) override;
    virtual bool FindInsideWNPos(xVec3& out);

    const Sext::Action_NPC_Write_InsideWallnet* asset = nullptr;
};

class zNPCFlyingBTWriteInsideWallnetAction : public zNPCBTWriteInsideWallnetAction
{
public:
    uint32_t GetTypeID() const override;
    eTaskState Update(float dt) override;
};

// "Action_NPC_Write_PlayerPosition": the position of the player that the
// variable PlayerVariable holds (0: the closest player on the NPC's net), at
// the NPC's height with IgnoreHeight, plus Offset as is, in the NPC's frame or
// in the player's.
class zNPCBTWritePlayerPositionAction : public zNPCBTAction
{
public:
    uint32_t GetTypeID() const override;
    void Setup(const Sext::EventAny* record) override;
    eTaskState Update(float dt) override;
    virtual bool FindPlayerPos(xVec3& out);

    const Sext::Action_NPC_Write_PlayerPosition* asset = nullptr;
};

class zNPCFlyingBTWritePlayerPositionAction : public zNPCBTWritePlayerPositionAction
{
public:
    uint32_t GetTypeID() const override;
    eTaskState Update(float dt) override;
};

// "Action_NPC_Write_WanderPosition": a random point of the NPC's wall net
// within Radius of its move point (or of the NPC), anywhere on the net for a
// radius of 0 or less; without a net, a point ahead of the NPC within 90
// degrees of its facing, 1 to Radius away (0 to Radius up to 1, 1 to 5 for
// none).
class zNPCBTWriteWanderPositionAction : public zNPCBTAction
{
public:
    uint32_t GetTypeID() const override;
    void Setup(const Sext::EventAny* record) override;
    eTaskState Update(float dt) override;
    virtual bool FindWanderPosition(xVec3& out);

    const Sext::Action_NPC_Write_WanderPosition* asset = nullptr;
};

class zNPCFlyingBTWriteWanderPositionAction : public zNPCBTWriteWanderPositionAction
{
public:
    uint32_t GetTypeID() const override;
    eTaskState Update(float dt) override;
};

// "Action_NPC_Write_TrapPosition": NPC_VAR_TRAP_POS into the destination.
class zNPCBTWriteTrapPositionAction : public zNPCBTAction
{
public:
    uint32_t GetTypeID() const override;
    eTaskState Update(float dt) override;
};

// "Action_NPC_Write_BlackboardUidPosition": the position of the move point
// whose uid the record's variable holds; Fail for 0, an unknown uid or an
// object that is no move point.
class zNPCBTWriteBlackboardUidPosition : public zNPCBTAction
{
public:
    uint32_t GetTypeID() const override;
    void Setup(const Sext::EventAny* record) override;
    eTaskState Update(float dt) override;

    const Sext::NPC_Action_VariableName* asset = nullptr;
};
