// NPC actions that move or place the NPC without walking it to a destination:
// a ballistic jump with its start, air and landing animations
// ("Action_NPC_Jump"), braking to a stop ("Action_NPC_Stop"), playing an
// animation while braking and turning towards what an event names
// ("Action_NPC_FaceFromEvent"), a teleport to a move point or the current
// destination ("Action_NPC_Teleport"), dropping onto the floor below
// ("Action_NPC_SnapToFloor") and setting the flying flag
// ("Action_NPC_SetFlying").
#pragma once

#include "Core/x/xMath3.h"
#include "Game/NPC/zNPCBTActionAnim.h"
#include "Game/NPC/zNPCBTLeaves.h"
#include "Game/NPC/zNPCSteeringControl.h"

namespace Sext {
struct Action_NPC_Jump;
struct Action_NPC_SnapToFloor;
struct Action_NPC_SetFlying;
} // namespace Sext

class zNPCSteering;

// The events an event-data variable may hold for these actions; each payload
// holds a 64-bit object id at byte 0 ("NPC Face Nothing" needs none).
constexpr uint32_t kEventNPCJump = 0x49DA9FC3;       // "NPC Jump": a move point, the landing point
constexpr uint32_t kEventNPCTeleport = 0x6A29EB24;   // "NPC Teleport": a move point, the new place
constexpr uint32_t kEventNPCFaceTarget = 0x7FBBF77F; // "NPC Face Target": an entity to turn to
constexpr uint32_t kEventNPCFaceNothing = 0x057AE2C7; // "NPC Face Nothing"

class zNPCBTJumpAction : public zNPCBTAction
{
public:
    enum JumpState : uint32_t
    {
        Starting = 0,
        InTheAir = 1,
        Landed = 2,
    };

    uint32_t GetTypeID() const override;
    void Initialize() override;
    void Setup(const Sext::EventAny* record) override;
    void Begin() override;
    eTaskState Update(float dt) override;
    void End() override;

    // Plays `name` from its start.
    void SwitchAnim(const char* name);

    const Sext::Action_NPC_Jump* asset = nullptr;
    zNPCSteeringJumpControl jumpControl;
    zNPCBTActionAnim actionAnim;
    uint32_t jumpState = Starting;
    bool useJumpStartAnim = false;
    bool useJumpEndAnim = false;
    const char* jumpAnimName = "JUMP";
    const char* jumpStartAnimName = "JUMP_START";
    const char* jumpEndAnimName = "JUMP_END";
    bool begun = false;
};

class zNPCBTStopAction : public zNPCBTAction
{
public:
    uint32_t GetTypeID() const override;
    void Initialize() override;
    void Setup(const Sext::EventAny* record) override;
    void Begin() override;
    eTaskState Update(float dt) override;
    void End() override;

    zNPCSteeringStopControl stopControl;
    eHeadingCalcType headingCalcType = eHeadingCalcType_UsePreviousFrameHeading;
    float acceleration = 0.0f;
};

class zNPCBTFaceFromEventAction : public zNPCBTAction
{
public:
    uint32_t GetTypeID() const override;
    void Setup(const Sext::EventAny* record) override;
    void Begin() override;
    eTaskState Update(float dt) override;
    void End() override;

    uint32_t animID = 0;
    uint32_t eventVarID = 0;
    zNPCBTActionAnim actionAnim;
    bool valid = true;
    zNPCSteeringDest target;
    zNPCSteeringStopControl stopControl;
    float acceleration = 0.0f;
};

class zNPCBTTeleportAction : public zNPCBTAction
{
public:
    uint32_t GetTypeID() const override;
    void Setup(const Sext::EventAny* record) override;
    eTaskState Update(float dt) override;

    xMat4x3 destMat{};
    uint32_t destVar = 0;
};

class zNPCBTSnapToFloorAction : public zNPCBTAction
{
public:
    uint32_t GetTypeID() const override;
    void Setup(const Sext::EventAny* record) override;
    eTaskState Update(float dt) override;

    const Sext::Action_NPC_SnapToFloor* asset = nullptr;
    xMat4x3 destMat{};
};

class zNPCBTSetFlyingAction : public zNPCBTAction
{
public:
    uint32_t GetTypeID() const override;
    void Setup(const Sext::EventAny* record) override;
    eTaskState Update(float dt) override;

    const Sext::Action_NPC_SetFlying* asset = nullptr;
};

// Puts the NPC's body at `mat` as a placement does: model matrix, the
// steering's turn snapped, velocity killed, moved there through its
// controller. False without a body or model.
bool zNPCBTPlaceNPC(zNPCBase* npc, const xMat4x3& mat, float dt);
