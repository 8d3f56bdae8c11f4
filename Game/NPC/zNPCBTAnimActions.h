// NPC actions that play animations on the spot or turn the NPC: idling with
// fidgets, playing an animation asset through the body's own generic states,
// playing a state of the NPC's table (or the one a "Play Custom Animation"
// event names, turning towards the event's object), and turning to face a
// target. The three animation actions hold the NPC still with a stop control
// on its steering while they run.
#pragma once

#include "Core/x/xStrHash.h"
#include "Game/NPC/zNPCBTActionAnim.h"
#include "Game/NPC/zNPCBTLeaves.h"
#include "Game/NPC/zNPCSteeringControl.h"

#include <cstdint>

class zNPCEntity;
namespace Sext {
struct Action_NPC_Rotate_To_Face;
}

// What the three animation actions share: the stop control that holds the
// NPC still, installed on its steering, applied each update and removed.
class zNPCBTStillAnimAction : public zNPCBTAction
{
public:
    zNPCSteeringStopControl stopControl;

protected:
    void HoldStill();
    void ApplySteering(float dt);
    void Release();
    // Fail unless the state was started (`valid`); complete once it has
    // played to its end.
    eTaskState PlayedOut(bool valid, const zNPCBTActionAnim& anim) const;
    // The NPC's body; null without one.
    zNPCEntity* Body() const;
};

class zNPCBTIdleAction final : public zNPCBTStillAnimAction
{
public:
    static constexpr uint32_t kTypeID = xStrHash("Action_NPC_Idle");
    enum IdleType
    {
        Normal = 0,
        FidgetCommon = 1,
        FidgetRare = 2,
    };

    uint32_t GetTypeID() const override { return kTypeID; }
    void Initialize() override;
    void Setup(const Sext::EventAny* record) override;
    // "IDLE" (or the body's numbered idle) started and the NPC held still.
    void Begin() override;
    // Complete once a state that does not loop has played out; with fidgets,
    // after two loops of the idle or one of a fidget the next is chosen by the
    // loops counted so far: a common fidget every third, a rare one every ninth.
    eTaskState Update(float dt) override;
    void End() override { Release(); }

    zNPCBTActionAnim actionAnim;
    bool fidget = false;
    uint32_t animationPlays = 0; // loops counted this run
    IdleType idleType = Normal;

private:
    // The state `name`, or its numbered form ("%s_%u" with the body's idle
    // number) when the body has that.
    void ActionAnimInit(const char* name);
    char composedName[32] = {}; // the numbered name while it is in use
};

// Plays an animation asset through whichever of the body's two generic states
// ("GENERIC1", "GENERIC2") is not playing, so that it blends from the last.
class zNPCBTPlayAnimationAction final : public zNPCBTStillAnimAction
{
public:
    static constexpr uint32_t kTypeID = xStrHash("Action_NPC_PlayAnimation");

    uint32_t GetTypeID() const override { return kTypeID; }
    void Setup(const Sext::EventAny* record) override;
    void Begin() override;
    // Fails when the animation could not be started; complete once it ends.
    eTaskState Update(float dt) override;
    void End() override { Release(); }

    uint64_t animID = 0;
    zNPCBTActionAnim actionAnim;
    bool valid = false;
};

// Plays a state of the NPC's table; an event-data variable holding "Play
// Custom Animation" names the state instead, and its object (when it is an
// entity with a model) becomes the heading the NPC turns to while it plays.
class zNPCBTPlayAnimationTypeAction final : public zNPCBTStillAnimAction
{
public:
    static constexpr uint32_t kTypeID = xStrHash("Action_NPC_PlayAnimationType");
    static constexpr uint32_t kEventPlayCustomAnimation = 0x7CF724FB;

    uint32_t GetTypeID() const override { return kTypeID; }
    void Initialize() override;
    void Setup(const Sext::EventAny* record) override;
    void Begin() override;
    // Fails when the body lacks the state; complete once it has played out.
    eTaskState Update(float dt) override;
    void End() override { Release(); }

    uint32_t animID = 0;
    uint32_t eventVarID = 0;
    zNPCBTActionAnim actionAnim;
    bool valid = false;
    eHeadingCalcType headingCalcType = eHeadingCalcType_UsePreviousFrameHeading;
    zNPCSteeringDest steeringDest; // the custom heading's target
    float acceleration = 0.0f;     // the stop control's deceleration limit
    bool forceRestart = false;

private:
    // The event's state and heading target, when the variable holds one.
    void TakeCustomAnimation();
};

// Turns the NPC about Y towards a target at most turnSpeed radians a second.
// Fails without a target (or with an unknown kind of target); inside the
// record's accuracy it completes when asked to, else keeps running.
class zNPCBTRotateToFaceAction final : public zNPCBTAction
{
public:
    static constexpr uint32_t kTypeID = xStrHash("Action_NPC_Rotate_To_Face");
    enum eNPCRotateToFace : uint32_t
    {
        Player = 0,
        ClosestPlayerOnWallNet = 1,
        PlayerWeAreAttacking = 2,
        RotateToFaceVar = 3,
        CurrentDestinationVar = 4,
    };

    uint32_t GetTypeID() const override { return kTypeID; }
    eTaskState Update(float dt) override;

private:
    bool Target(const Sext::Action_NPC_Rotate_To_Face& record, xVec3& target) const;
};
