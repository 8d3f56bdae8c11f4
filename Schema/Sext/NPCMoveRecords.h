// Parameter records of the NPC behaviour actions that move the NPC: the
// move-to family (move-to, the lanes of the shifted path, flee, flutter,
// orbit and follow player), path following through move points, following a
// perception target, jumping, stopping, facing, teleporting, snapping to the
// floor, flying, and the perception-target position writers. Each is read in
// place by its leaf's Setup or Begin; the movement data's animation name is
// the one offset among them.
#pragma once

#include "Schema/Sext/BehaviorTree.h"
#include "Schema/Sext/NPCWriters.h"
#include "Shared/Assets/DynamicFields.h"

#include <cstddef>

namespace Sext {

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"

// --- The move-to family -----------------------------------------------------------------

// A move-to that detours through the NPC's move-point network on its own lane.
struct Action_NPC_PathThruMPsShifted : Action_NPC_MoveTo
{
    be<uint32_t> NumberOfLanes; // lanes beside the network's lines; 0 or 1: the centre line

    QX_FIELDS_BASE(Action_NPC_MoveTo, NumberOfLanes)
};
static_assert(sizeof(Action_NPC_PathThruMPsShifted) == 48 && offsetof(Action_NPC_PathThruMPsShifted, NumberOfLanes) == 44);

struct Action_NPC_Flee : Action_NPC_MoveTo
{
    be<uint32_t> PlayerVariable; // key of a player variable; 0: none
    be<bool> UseFleePoint;       // flee to NPC_VAR_FLEE_POS
    be<bool> UseFleeDirection;   // flee along NPC_VAR_FLEE_DIR
    be<uint8_t> pad3[2];

    QX_FIELDS_BASE(Action_NPC_MoveTo, PlayerVariable, UseFleePoint, UseFleeDirection, pad3)
};
static_assert(sizeof(Action_NPC_Flee) == 52 && offsetof(Action_NPC_Flee, UseFleePoint) == 48);

struct Action_NPC_Flutter : Action_NPC_MoveTo
{
    be<float> MinYOffset; // added to a new point's height, at least ...
    be<float> MaxYOffset; // ... and at most

    QX_FIELDS_BASE(Action_NPC_MoveTo, MinYOffset, MaxYOffset)
};
static_assert(sizeof(Action_NPC_Flutter) == 52 && offsetof(Action_NPC_Flutter, MaxYOffset) == 48);

// The orbit's record, which follow player reads too.
struct Action_NPC_Orbit : Action_NPC_MoveTo
{
    be<uint32_t> PlayerVariable; // key of a player variable; 0: NPC_VAR_CURRENT_PLAYER

    QX_FIELDS_BASE(Action_NPC_MoveTo, PlayerVariable)
};
static_assert(sizeof(Action_NPC_Orbit) == 48 && offsetof(Action_NPC_Orbit, PlayerVariable) == 44);

// --- Paths and perception targets --------------------------------------------------------

struct Action_NPC_PathFollowMP
{
    be<float> PathWidth;            // full width of the corridor round the path
    be<uint32_t> MovementVariable;  // key of an event-data variable naming the start; 0: none
    NPC_Action_MovementData MovementData;

    QX_FIELDS(PathWidth, MovementVariable, MovementData)
};
static_assert(sizeof(Action_NPC_PathFollowMP) == 44 && offsetof(Action_NPC_PathFollowMP, MovementData) == 8);

struct Action_NPC_FollowPerceptionTarget
{
    be<uint8_t> Target; // perception target slot, 1 to 4
    be<uint8_t> pad[3];
    NPC_Action_MovementData MovementData;
    be<bool> EndActionWhenArrived; // test arrival and being stuck
    be<uint8_t> pad2[3];

    QX_FIELDS(Target, pad, MovementData, EndActionWhenArrived, pad2)
};
static_assert(sizeof(Action_NPC_FollowPerceptionTarget) == 44 &&
              offsetof(Action_NPC_FollowPerceptionTarget, MovementData) == 4 &&
              offsetof(Action_NPC_FollowPerceptionTarget, EndActionWhenArrived) == 40);

struct Action_NPC_Write_PerceptionTargetPosition
{
    be<uint8_t> Target; // perception target slot, 1 to 4
    be<uint8_t> pad[3];

    QX_FIELDS(Target, pad)
};
static_assert(sizeof(Action_NPC_Write_PerceptionTargetPosition) == 4);

struct Action_NPC_Flying_Write_PerceptionTargetPosition
{
    be<uint8_t> Target; // perception target slot, 1 to 4
    be<uint8_t> pad[3];
    FlyingNPCHeightAdjustment HeightAdjustment;

    QX_FIELDS(Target, pad, HeightAdjustment)
};
static_assert(sizeof(Action_NPC_Flying_Write_PerceptionTargetPosition) == 12 &&
              offsetof(Action_NPC_Flying_Write_PerceptionTargetPosition, HeightAdjustment) == 4);

// --- Jump, stop, face and placement -------------------------------------------------------

struct Action_NPC_Jump
{
    be<uint32_t> DestinationVariable; // key of an event-data variable naming the landing point; 0: none
    be<float> Height;                 // apex height
    be<float> VelocityXZ;             // horizontal launch speed
    be<float> MaxVelocityY;           // upper bound of the vertical launch speed
    be<bool> CheckDestination;        // jump to a destination
    be<bool> UseLaunchVelXZ;          // launch at VelocityXZ instead of aiming for Height
    be<uint8_t> pad[2];

    QX_FIELDS(DestinationVariable, Height, VelocityXZ, MaxVelocityY, CheckDestination, UseLaunchVelXZ, pad)
};
static_assert(sizeof(Action_NPC_Jump) == 20 && offsetof(Action_NPC_Jump, CheckDestination) == 16);

struct Action_NPC_Stop
{
    be<float> Acceleration; // braking acceleration limit
    be<eHeadingCalcType> Heading;

    QX_FIELDS(Acceleration, Heading)
};
static_assert(sizeof(Action_NPC_Stop) == 8);

struct Action_NPC_FaceFromEvent
{
    be<uint32_t> Animation;    // state id (xStrHash of its name)
    be<float> Acceleration;    // braking acceleration limit
    be<uint32_t> FaceEventVar; // key of an event-data variable; 0: none

    QX_FIELDS(Animation, Acceleration, FaceEventVar)
};
static_assert(sizeof(Action_NPC_FaceFromEvent) == 12);

struct Action_NPC_Teleport
{
    be<uint32_t> DestinationVariable; // key of an event-data variable; 0: NPC_VAR_CURRENT_DESTINATION

    QX_FIELDS(DestinationVariable)
};
static_assert(sizeof(Action_NPC_Teleport) == 4);

struct Action_NPC_SnapToFloor
{
    be<float> HeightOffset; // added to the floor's height

    QX_FIELDS(HeightOffset)
};
static_assert(sizeof(Action_NPC_SnapToFloor) == 4);

struct Action_NPC_SetFlying
{
    be<bool> Flying; // bit 0: the NPC's new flying flag

    QX_FIELDS(Flying)
};
static_assert(sizeof(Action_NPC_SetFlying) == 1);

#pragma GCC diagnostic pop

} // namespace Sext
