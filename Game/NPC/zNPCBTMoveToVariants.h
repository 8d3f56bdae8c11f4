// The move-to variants: six NPC actions that move as the move-to action does
// and differ in where they send the NPC. Follow player heads for the first
// human player (keeping the player its variable names current through a
// blackboard observer); escort keeps with the first player through its escort
// control and never ends by itself; flee runs 20 units away from a player, or
// to a flee point or along a flee direction from the blackboard; flutter
// flits between random nearby points until its animation stops; follow
// projectile chases the projectile the blackboard names and fails once it is
// gone; orbit circles a player, changing direction every 3 to 8 seconds,
// until its animation stops.
#pragma once

#include "Engine/Util/Delegate.h"
#include "Game/NPC/zNPCBTMoveTo.h"
#include "Game/NPC/zNPCSteeringEscort.h"

class zPlayer;
class zProjectile;

class zNPCBTFollowPlayerAction : public zNPCBTMoveToAction
{
public:
    uint32_t GetTypeID() const override;
    void Begin() override;
    void End() override;
    void Cleanup() override;
    void UpdateDestination() override;

    // The first human player of the players list; -1 without one.
    int GetPlayer() const;
    // The player playerVariable names into player.
    void UpdatePlayer();

    Util::DelegateP0<void> observer;
    uint32_t playerVariable = 0;
    zPlayer* player = nullptr;

private:
    void Unobserve();
    bool observing = false;
};

class zNPCBTEscortAction : public zNPCBTMoveToAction
{
public:
    uint32_t GetTypeID() const override;
    void Begin() override;
    void Cleanup() override;
    void UpdateDestination() override;
    using zNPCBTMoveToAction::SteeringControl;
    zNPCSteeringMoveToControl* SteeringControl() override { return &escortControl; }

    zNPCSteeringEscortControl escortControl;
};

class zNPCBTFleeAction : public zNPCBTMoveToAction
{
public:
    // How far the NPC runs (units).
    static constexpr float kFleeDistance = 20.0f;

    uint32_t GetTypeID() const override;
    void Begin() override;
    void UpdateDestination() override;

    zPlayer* player = nullptr; // the player fled from
};

class zNPCBTFlutterAction : public zNPCBTMoveToAction
{
public:
    uint32_t GetTypeID() const override;
    void Begin() override;
    eTaskState Update(float dt) override;
    // A new random point: ahead of the NPC without a wall net (or one without
    // triangles), else uniform over a random triangle of its net; the height
    // offset by the record's range.
    void UpdateDestination() override;
};

class zNPCBTFollowProjectileAction : public zNPCBTMoveToAction
{
public:
    uint32_t GetTypeID() const override;
    void Begin() override;
    eTaskState Update(float dt) override;
    void UpdateDestination() override;

    zProjectile* projectile = nullptr;

private:
    // The projectile of NPC_VAR_CURRENT_PROJECTILE_ID, or null.
    zProjectile* FindProjectile() const;
};

class zNPCBTOrbitAction : public zNPCBTMoveToAction
{
public:
    uint32_t GetTypeID() const override;
    void Begin() override;
    eTaskState Update(float dt) override;

    // Flips the direction once orbitExpireTime has passed.
    void UpdateOrbitDirection(float dt);
    // The point orbitRadius from the player that leads the NPC's own angle
    // round it by 2π·dt.
    void UpdateOrbitDestination(float dt);

    zNPCBTActionAnim orbitAnim; // the orbit's own animation
    zPlayer* player = nullptr;
    bool orbitLeft = false;
    float orbitTimer = 0.0f;      // seconds
    float orbitExpireTime = 0.0f; // seconds
    float orbitRadius = 0.0f;
    uint32_t playerVarID = 0;
};
