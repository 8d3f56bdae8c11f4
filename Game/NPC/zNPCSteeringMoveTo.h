// The move-to steering control: carries an NPC to a destination (a fixed point
// or a moving target) by seeking it at cruising speed or arriving at it through
// a PID controller, kept clear of its wall net's boundary, of obstacles ahead
// and of players, optionally wandering. The destination is followed through
// the wall net: one inside the boundary by the body's radius is used in place
// of one too near the boundary or off the net. The escort and follow-player
// controls derive from it.
#pragma once

#include "Game/NPC/zNPCSteeringControl.h"
#include "Game/NPC/zPIDController.h"
#include "Game/Nav/zWallNet.h"

class zNPCSteeringMoveToControl : public zNPCSteeringControl
{
public:
    zNPCSteeringMoveToControl();

    // The movement style from the NPC's template; the wall-net destination is
    // set up again when there is a destination and a wall net to use.
    void Enter(const zNPCSteeringControl* previous) override;
    void CalculateAcc(xVec3* out, float dt) override;

    // Heads for the destination at speedLimitXZ.
    virtual bool GetSeekAcc(zNPCSteeringVec* out, float dt);
    // Slows into the destination through the PID controller; within
    // arriveTolerance2 brakes to a stop.
    virtual bool GetArriveAcc(zNPCSteeringVec* out, float dt);
    // Arrive when arriveToDest is set, else seek (through the virtual slots).
    bool GetGoalAcc(zNPCSteeringVec* out, float dt);

    // The point the control steers to: the wall-net destination's (modified or
    // wanted) while it is valid, else the destination itself; null for none.
    const xVec3* GetReachableDest() const;

    zWanderData wanderData;
    zWallAvoidanceData wallAvoidanceData;
    zPlayerAvoidanceData playerAvoidanceData;
    zObjectAvoidanceData objectAvoidanceData;
    zNPCSteeringDest destination;
    zPIDController3 pidController;
    float arriveTolerance2 = 0.01f; // squared distance
    int arriveToDest = 0;
    bool useWallNet = true;
    zNPCSteeringAccumulator accAccum;
    zWallNetDestinationXZ wallNetDestination;

protected:
    // The wall-net destination's current point (modified or wanted).
    const xVec3& WallNetTarget() const;
};
