// Steering controls that follow a path, flee and wander: the follow-path
// control keeps an NPC in a steering path's corridor (seeking a point a little
// ahead on the path whenever the NPC is about to leave it, wandering inside it)
// and brakes at the path's end; the flee control runs horizontally away from a
// point at cruising speed; the wander control only wanders, kept off its wall
// net's boundary.
#pragma once

#include "Game/NPC/zNPCSteeringControl.h"

class zSteeringPath;

class zNPCSteeringFollowPathControl : public zNPCSteeringControl
{
public:
    // How far ahead of the body the corridor is probed, and how far along the
    // path the seek looks (metres).
    static constexpr float kProbeAhead = 1.0f;
    static constexpr float kLookAhead = 0.7f;

    zNPCSteeringFollowPathControl();
    // The movement style from the NPC's template.
    void Enter(const zNPCSteeringControl* previous) override;
    // Nothing without a path or at its end.
    void CalculateAcc(xVec3* out, float dt) override;
    // Without a path or at its end, the NPC slows horizontally by maxAcc a second.
    bool CalculateVelConstraints(const xVec3& previousVel, const xVec3& wantedVel, float dt, xVec3* out) override;
    // Towards the point kLookAhead along the path at cruising speed.
    virtual bool GetSeekAcc(zNPCSteeringVec* out, float dt);

    zWanderData wanderData;
    zNPCSteeringAccumulator accAccum;
    zSteeringPath* path = nullptr; // not owned

private:
    bool OnPath() const;
};

class zNPCSteeringFleeControl : public zNPCSteeringControl
{
public:
    zNPCSteeringFleeControl();
    void Enter(const zNPCSteeringControl* previous) override;
    void CalculateAcc(xVec3* out, float dt) override;
    // Horizontally away from the flee point at speedLimitXZ.
    bool GetFleeAcc(zNPCSteeringVec* out, float dt);

    zWanderData wanderData;
    zWallAvoidanceData wallAvoidanceData;
    zNPCSteeringDest fleeDestination;
    zNPCSteeringAccumulator accAccum;
};

class zNPCSteeringWanderControl : public zNPCSteeringControl
{
public:
    zNPCSteeringWanderControl();
    void Enter(const zNPCSteeringControl* previous) override;
    void CalculateAcc(xVec3* out, float dt) override;

    zWanderData wanderData;
    zWallAvoidanceData wallAvoidanceData;
    zNPCSteeringAccumulator accAccum;
};
