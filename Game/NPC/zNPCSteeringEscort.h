// Steering controls that keep company with a player: the escort control stays
// with its destination, matching player 0's velocity; the follow-player control
// moves to its destination as the move-to control does and sweeps a cylinder
// ahead of the NPC to pass obstacles on the side the followed player is on.
#pragma once

#include "Game/NPC/zNPCSteeringMoveTo.h"

class xEnt;

class zNPCSteeringEscortControl : public zNPCSteeringMoveToControl
{
public:
    // Farthest the escort reaches for its destination in one correction (metres).
    static constexpr float kMaxReach = 12.0f;

    void CalculateAcc(xVec3* out, float dt) override;
    // Towards the destination (at most kMaxReach of it) plus player 0's velocity.
    bool GetEscortAcc(zNPCSteeringVec* out, float dt);
};

class zNPCSteeringFollowPlayerControl : public zNPCSteeringMoveToControl
{
public:
    // Its own avoidance record: a cylinder of avoidanceSphereRad swept along
    // the velocity over avoidanceTime seconds plus avoidanceMinDist.
    struct zObjectAvoidanceData
    {
        float avoidanceMinAcc = 2.0f;
        float avoidanceMaxAcc = 20.0f;
        float avoidanceTime = 1.0f; // seconds
        float avoidanceMinDist = 0.5f;
        float avoidanceSphereRad = 0.5f;
        bool enabled = true;
    };

    void CalculateAcc(xVec3* out, float dt) override;
    // Towards the followed player's side of the nearest obstacle ahead.
    bool GetObjectAvoidanceAcc(zObjectAvoidanceData* data, zNPCSteeringVec* out, float dt);

    xEnt* player = nullptr; // set by the owner; passed through by the probe
    zObjectAvoidanceData followAvoidanceData;
};
