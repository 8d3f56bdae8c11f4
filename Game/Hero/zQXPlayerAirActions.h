// The hero in the air: the jump (5), the second jump in mid-air (23), falling
// (6) and the heavy landing after a long fall (18). The jumps do not integrate
// gravity while they rise: they follow a height curve of time (a constant
// speed, then a constant deceleration to the apex) and set the vertical
// velocity from it each frame with the hero's gravity suspended; after the
// apex a small upward float holds the hero until falling takes over, where the
// hero's gravity works again.
#pragma once

#include "Game/Hero/zQXPlayerGroundActions.h"

namespace zQXPlayerActionsNS {
constexpr float DOUBLE_JUMP_VELOCITY = 5.0f; // units a second
extern const float DOUBLE_JUMP_DECEL;        // units a second squared: -DOUBLE_JUMP_VELOCITY / 0.2
} // namespace zQXPlayerActionsNS

class zPlayerJumpQX : public zQXPlayerAction
{
public:
    static constexpr float kCoyoteTime = 0.05f; // seconds off the floor that still jump

    uint32_t GetID() override { return QX_ACTION_JUMP; }
    // The moving take-off (priority 1010) and the standing one (1000), both
    // blending 0.15 s whatever the caller asks.
    void AddTransitionsFrom(xAnimTable* table, const char* fromName, Conditional check, Conditional callback,
                            uint16_t priority, float blendTime, uint32_t flags, uint32_t userFlags,
                            SpecialActions special) override;
    void AddStates(xAnimTable* table) override;
    void AddInternalTransitions(xAnimTable* table) override;
    void AddActionTransitions(xAnimTable* table) override;
    // Steering, then the curve's velocity while rising (gravity suspended),
    // the float after the apex, then the hero's movement.
    void Move(xScene* scene, float dt, xEntFrame* frame) override;
    // The hero does not count as falling while it rises.
    void UpdateFall(float dt) override;
    // The normal or the goo-filled curve from the model's height.
    void Begin() override;
    // Gravity works again.
    void End() override;

    // The height of the curve `t` seconds after take-off.
    float GetY(float t) const;

    // Control, not falling for longer than the coyote time, not in the hub
    // scene, not on a character or an NPC entity, the jump pressed this frame
    // and the hose not squirting.
    bool QXJumpCheck();
    bool QXJumpMovingCheck();
    // The rise is over.
    bool ApexCheck() const { return time >= Jump_Time_Total; }

    static uint32_t anQXJumpCheck(xAnimTransition* tran, xAnimSingle* single, void* object);
    static uint32_t anQXJumpMovingCheck(xAnimTransition* tran, xAnimSingle* single, void* object);
    // Of the jump state the layer plays.
    static uint32_t anApexCheck(xAnimTransition* tran, xAnimSingle* single, void* object);

    float time = 0.0f; // seconds since take-off
    float y = 0.0f;    // the model's height at take-off
    float scaleJump = 1.0f;
    float Jump_Time_Total = 0.4f; // seconds to the apex
    float Jump_Time_Decel = 0.2f; // seconds of deceleration before the apex
    float Jump_Height = 1.5f;     // of the apex above y, before scaling
    float Jump_Float = 1.0f;
    float Jump_Velocity = 0.0f;   // units a second
    float Jump_Decel = 0.0f;      // units a second squared, negative
    float Jump_Time_Const = 0.0f; // seconds of constant rising speed
};

class zPlayerDoubleJumpQX : public zQXPlayerAction
{
public:
    static constexpr float kRiseTime = 0.4f;  // seconds to the apex
    static constexpr float kConstTime = 0.2f; // seconds of constant rising speed

    uint32_t GetID() override { return QX_ACTION_DOUBLE_JUMP; }
    // The moving take-off (priority 1010) and the standing one (1000), both
    // blending 0.15 s whatever the caller asks.
    void AddTransitionsFrom(xAnimTable* table, const char* fromName, Conditional check, Conditional callback,
                            uint16_t priority, float blendTime, uint32_t flags, uint32_t userFlags,
                            SpecialActions special) override;
    void AddStates(xAnimTable* table) override;
    void AddInternalTransitions(xAnimTable* table) override;
    void AddActionTransitions(xAnimTable* table) override;
    // As the jump's, unscaled, rising for 0.4 s.
    void Move(xScene* scene, float dt, xEntFrame* frame) override;
    // From the model's height; the one double jump of this jump is spent.
    void Begin() override;
    // Gravity works again.
    void End() override;

    float GetY(float t) const;

    // Allowed (once a jump) and the jump pressed this frame.
    bool DoubleJumpStartCheck();
    bool DoubleJumpStartMovingCheck();
    bool TransToFallCheck() const { return timer >= kRiseTime; }

    static uint32_t anDoubleJumpStartCheck(xAnimTransition* tran, xAnimSingle* single, void* object);
    static uint32_t anDoubleJumpStartMovingCheck(xAnimTransition* tran, xAnimSingle* single, void* object);
    // Of the double-jump state the layer plays.
    static uint32_t anTransToFallCheck(xAnimTransition* tran, xAnimSingle* single, void* object);

    float timer = 0.0f; // seconds since the double jump began
    float y = 0.0f;     // the model's height at its start
};

class zPlayerFallQX : public zQXPlayerAction
{
public:
    static constexpr float kHighFall = 10.0f; // units below fallYPos

    uint32_t GetID() override { return QX_ACTION_FALL; }
    // "FallIdle01" and "FallMoving01" with the caller's values.
    void AddTransitionsFrom(xAnimTable* table, const char* fromName, Conditional check, Conditional callback,
                            uint16_t priority, float blendTime, uint32_t flags, uint32_t userFlags,
                            SpecialActions special) override;
    void AddStates(xAnimTable* table) override;
    void AddInternalTransitions(xAnimTable* table) override;
    void AddActionTransitions(xAnimTable* table) override;
    // The fall's height is the model's.
    void Begin() override;

    bool FallIdleCheck();
    bool FallMovingCheck();
    // More than kHighFall below where the fall began, with no power-up or goo.
    bool FallHighCheck();

    static uint32_t anFallIdleCheck(xAnimTransition* tran, xAnimSingle* single, void* object);
    static uint32_t anFallMovingCheck(xAnimTransition* tran, xAnimSingle* single, void* object);
    // Of the fall state the layer plays, enabled or not.
    static uint32_t anFallHighCheck(xAnimTransition* tran, xAnimSingle* single, void* object);
    // Of the landing entered: it lands with the stick below, or at least at,
    // the run start.
    static uint32_t anLandWalkCheck(xAnimTransition* tran, xAnimSingle* single, void* object);
    static uint32_t anLandRunCheck(xAnimTransition* tran, xAnimSingle* single, void* object);

    float fallYPos = 0.0f; // the model's height when the fall began
};

class zPlayerLandHighQX : public zPlayerLandQX
{
public:
    uint32_t GetID() override { return QX_ACTION_LAND_HIGH; }
    // "HighFallLandIdle01", unguarded, with the caller's values.
    void AddTransitionsFrom(xAnimTable* table, const char* fromName, Conditional check, Conditional callback,
                            uint16_t priority, float blendTime, uint32_t flags, uint32_t userFlags,
                            SpecialActions special) override;
    void AddStates(xAnimTable* table) override;
    void AddInternalTransitions(xAnimTable* table) override;
    void AddActionTransitions(xAnimTable* table) override;
    // The hero's movement without stick control.
    void Move(xScene* scene, float dt, xEntFrame* frame) override;
    // The smoke trail is no longer wanted.
    void End() override;
};
