// The NPC component that moves an NPC's body. It does not decide where to go:
// the current steering control does. Each frame the steering adds gravity,
// hover and outside forces to the control's acceleration, integrates a wanted
// velocity within the control's limits, lets the control constrain it and takes
// a wanted heading by the control's rule; its post-update turns the body (by an
// angle spring or at once) and moves it with the velocity. It keeps the NPC's
// position on its wall net, and a collision handler that, inside the physics
// step, records the floor under the NPC and adds the net's boundary edges as
// walls so that the NPC cannot leave its net. The single steering moves one
// body; the swarm steering up to 64 member bodies, each with its own control.
#pragma once

#include "Core/x/xOGModel.h"
#include "Core/x/xSpringy.h"
#include "Core/x/xVec3.h"
#include "Game/NPC/zNPCComponent.h"
#include "Game/NPC/zNPCEntity.h"
#include "Game/Nav/zWallNet.h"

#include <cstdint>

class zNPCSteeringControl;
class zNPCSteeringCollisionHandler;
class zNPCSteeringRigidBodyCollisionHandler;

// What steering reads and writes of a body: its model matrix and its frame's
// velocity (units/s). Only bodies that have both are steered.
inline bool zNPCSteeringCanMove(const zNPCEntity* body)
{
    return body && body->Model() && body->frame;
}
inline const xMat4x3& zNPCSteeringBodyMat(const zNPCEntity& body)
{
    return body.Model()->Mat;
}
inline xVec3& zNPCSteeringBodyVel(const zNPCEntity& body)
{
    return body.frame->vel;
}

// The wall net an NPC's steering keeps it on; null for an object that is no
// NPC or an NPC without steering or net. The wall nets take it as their
// look-up of an NPC's net (zWallNetSetNPCNetLookup).
const zWallNet* zNPCSteeringWallNetOf(const xBase* npc);

class zNPCSteering : public zNPCComponent
{
public:
    static constexpr float kDefaultGravity = 19.6f; // units/s²
    // turnSpringK at or above this turns the body at once.
    static constexpr float kSnapTurnSpringK = 100.0f;

    void Attached(const zNPCStatus*) override {}
    void Reset(const zNPCStatus*) override {}
    // "Switch WallNet" with a 64-bit uid switches to that wall net. Never
    // consumes the event.
    bool SystemEvent(xBase* from, xBase* to, unsigned int event, Sext::EventAny* data) override;

    virtual void SetControl(zNPCSteeringControl*) {}
    virtual void RemoveControl(zNPCSteeringControl*) {}
    virtual void SetControls(zNPCSteeringControl**, int) {}
    virtual void RemoveControls(zNPCSteeringControl**, int) {}
    virtual void ApplySteering(float dt) = 0;
    virtual void SnapTurnSpring() = 0;
    virtual void SwitchWallNet(zWallNet* net) { wallNet = net; }
    virtual const zWallNetPositionXZ* GetWallNetPosition() const = 0;
    virtual zNPCEntity** GetEntities() { return nullptr; }
    virtual const zNPCEntity* const* GetEntities() const { return nullptr; }
    // Radians per second of the last turn.
    virtual float GetCurTurnRate() const = 0;
    virtual const xVec3& GetSupportVel() const = 0;

    // Pushes from world objects, gathered until the next steering step: a
    // force adds f/1000 to the acceleration, an impulse j/1000 to the velocity.
    void ApplyExternalForce(const xVec3* f) { externalAccAccum.AddScale(*f, 0.001f); }
    void ApplyExternalImpulse(const xVec3* j) { externalVelocityAccum.AddScale(*j, 0.001f); }
    // Whether the collision handler keeps the NPC inside its wall net.
    void SetCheckForWallNetEdges(bool check);

    // out = vel + acc dt, its horizontal length at most speedLimitXZ and its Y
    // within [-speedLimitY, speedLimitY].
    static void IntegrateAcc(const xVec3& acc, const xVec3& vel, float speedLimitXZ, float speedLimitY, xVec3& out,
                             float dt);

    zNPCSteeringCollisionHandler* steeringCollisionListener = nullptr;
    zNPCSteeringRigidBodyCollisionHandler* steeringCollisionRigidBodyListener = nullptr;
    xVec3 externalAccAccum{};
    xVec3 externalVelocityAccum{};
    xVec3 externalMomentumlessVelAccum{}; // applied for one frame, not kept in the body's velocity
    zWallNet* wallNet = nullptr;
    float turnSpringK = 10.0f;
    float headingCalcInteropRatio = 0.5f;
    float gravity = kDefaultGravity;
    int steeringNeedsUpdate = 0; // a steering step waits for the post-update

protected:
    // The wall net the owning NPC's asset names: true with `net` null when it
    // names none, false when it names something that is not a wall net.
    bool FindAssetWallNet(zWallNet*& net) const;
    // From a body's acceleration (the outside pushes still to add): the wanted
    // velocity within the control's limits with the impulses, as the control
    // constrains it, and the wanted heading.
    void StepBody(const zNPCEntity& body, zNPCSteeringControl& control, xVec3 acc, const xVec3& controlAcc,
                  xVec3& wantedVel, xVec3& heading, float dt) const;
    // The wanted heading of one body by its control's rule; `heading` is left
    // as it is for an unknown rule or a perception rule without its target.
    // The closest-target rule points the control's custom heading at it.
    void CalcWantedHeading(const zNPCEntity& body, zNPCSteeringControl& control, const xVec3& controlAcc,
                           const xVec3& wantedVel, xVec3& heading) const;
    // Turns a body towards the heading (by the spring or at once); `turnRate`
    // gets the radians per second of the turn.
    void ApplyHeading(zNPCEntity& body, xSpringyAngle& spring, const xVec3& heading, bool useSpring, float& turnRate,
                      float dt) const;
    // Moves a body with its wanted velocity plus this frame's momentumless
    // velocity; `supportVel` gets what the world added.
    void MoveBody(zNPCEntity& body, const xVec3& wantedVel, xVec3& supportVel, float dt) const;
    // Sets a control current on a body, exiting the previous one.
    void EnterControl(zNPCSteeringControl*& current, zNPCSteeringControl* control, zNPCEntity* body,
                      zWallNetPositionXZ* position);
    void ExitControl(zNPCSteeringControl*& current);
    // The turn spring's goal and current value at the body's yaw, at rest.
    static void ResetSpringToBody(xSpringyAngle& spring, const zNPCEntity& body);
};

class zNPCSingleSteering final : public zNPCSteering
{
public:
    zNPCSingleSteering();

    void AllAttached() override;
    void Detached(zNPCStatus* status) override;
    void PostUpdate(float dt) override;
    void SetControl(zNPCSteeringControl* control) override;
    void RemoveControl(zNPCSteeringControl* control) override;
    void ApplySteering(float dt) override;
    void SnapTurnSpring() override;
    void SwitchWallNet(zWallNet* net) override;
    const zWallNetPositionXZ* GetWallNetPosition() const override { return &wallNetPosition; }
    float GetCurTurnRate() const override { return curTurnRate; }
    const xVec3& GetSupportVel() const override { return supportVel; }

    xVec3 supportVel{}; // the body's velocity after its motion minus the wanted velocity
    xVec3 wantedVel{};
    xVec3 wantedHeading{};
    xSpringyAngle turnSpring;
    zWallNetPositionXZ wallNetPosition;
    float curTurnRate = 0.0f;
    float timeSinceLastHoverRayCast = 0.0f; // seconds
    float estimatedGroundHeight = 0.0f;
    zNPCSteeringControl* curControl = nullptr;

private:
    // The hover term's height above the ground, measuring it again every 0.5 s.
    float HoverDistance(const zNPCEntity& body, float dt);
};

class zNPCSwarmSteering final : public zNPCSteering
{
public:
    static constexpr int kMaxMembers = 64;

    zNPCSwarmSteering();

    void AllAttached() override;
    void Detached(zNPCStatus* status) override;
    void PostUpdate(float dt) override;
    void SetControls(zNPCSteeringControl** controls, int count) override;
    void RemoveControls(zNPCSteeringControl** controls, int count) override;
    void ApplySteering(float dt) override;
    void SnapTurnSpring() override;
    void SwitchWallNet(zWallNet* net) override;
    const zWallNetPositionXZ* GetWallNetPosition() const override { return &wallNetPositions[0]; }
    zNPCEntity** GetEntities() override;
    const zNPCEntity* const* GetEntities() const override;
    float GetCurTurnRate() const override { return curTurnRates[0]; }
    const xVec3& GetSupportVel() const override { return supportVels[0]; }

    xVec3 supportVels[kMaxMembers]{};
    xVec3 wantedVels[kMaxMembers]{};
    xVec3 wantedHeadings[kMaxMembers]{};
    xSpringyAngle turnSprings[kMaxMembers];
    zWallNetPositionXZ wallNetPositions[kMaxMembers];
    float curTurnRates[kMaxMembers]{};
    zNPCSteeringControl* curControls[kMaxMembers]{};

private:
    // The member bodies (at most kMaxMembers), null entries included.
    int MemberCount() const;
    zNPCEntity* Member(int i) const;
    // Member i's control when the member is steered this frame (it has a
    // control and an enabled body that can move); `body` gets the member.
    zNPCSteeringControl* SteeredMember(int i, zNPCEntity*& body) const;
};
