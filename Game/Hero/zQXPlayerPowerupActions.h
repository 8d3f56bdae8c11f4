// The hero's power-up looks: gaining a power-up (27), the transformation into
// the buffed form, the invincibility pose or a sidekick's hand-over through
// its prop and sidekick states, which starts the power-up's timer when it
// ends; and losing it (31) when the look no longer matches the power-up in
// force or the hero died, which plays the losing effect and takes the look off.
#pragma once

#include "Game/Hero/zQXPlayerAction.h"

class zQXPlayerGainPowerup : public zQXPlayerAction
{
public:
    // Seconds into "GainPowerup_Tumbelbuff" at which the costume goes on.
    static constexpr float kCostumeTime = 0.767f;
    // The spin power-up's capsule grows by this much (units) when the gain ends.
    static constexpr float kSpinCapsuleGrowth = 0.4f;
    static constexpr uint32_t kCostumeState = 0x4000; // user flag of "GainPowerup_Tumbelbuff"

    uint32_t GetID() override { return QX_ACTION_GAIN_POWERUP; }
    void AddTransitionsFrom(xAnimTable* table, const char* fromName, Conditional check, Conditional callback,
                            uint16_t priority, float blendTime, uint32_t flags, uint32_t userFlags,
                            SpecialActions special) override;
    void AddStates(xAnimTable* table) override;
    void AddInternalTransitions(xAnimTable* table) override;
    void AddActionTransitions(xAnimTable* table) override;
    void Move(xScene* scene, float dt, xEntFrame* frame) override;
    // The hero's update, then the costume at its moment of the transformation.
    void Update(float dt) override;
    // At rest, gravity back, no goo.
    void Begin() override;
    // The look swapped at the next update, the timer, the HUD told, the spin's taller capsule.
    void End() override;

    // Entry checks (each wears the look it passes for, but the sidekick's).
    bool GainTumbelbuffPowerupCheck();
    bool GainInvincibilityPowerupCheck();
    bool GainSidekickPowerupCheck();
    // Exit checks of "GainPowerup_In": the attack state of the handed-over power-up.
    bool GainSpinPowerupCheck();
    bool GainHammerPowerupCheck();
    bool GainPuckPowerupCheck();

    static uint32_t anGainTumbelbuffPowerupCheck(xAnimTransition* tran, xAnimSingle* single, void* object);
    static uint32_t anGainInvincibilityPowerupCheck(xAnimTransition* tran, xAnimSingle* single, void* object);
    static uint32_t anGainSidekickPowerupCheck(xAnimTransition* tran, xAnimSingle* single, void* object);
    static uint32_t anGainSpinPowerupCheck(xAnimTransition* tran, xAnimSingle* single, void* object);
    static uint32_t anGainHammerPowerupCheck(xAnimTransition* tran, xAnimSingle* single, void* object);
    static uint32_t anGainPuckPowerupCheck(xAnimTransition* tran, xAnimSingle* single, void* object);
};

class zQXPlayerLosePowerup : public zQXPlayerAction
{
public:
    uint32_t GetID() override { return QX_ACTION_LOSE_POWERUP; }
    void AddTransitionsFrom(xAnimTable* table, const char* fromName, Conditional check, Conditional callback,
                            uint16_t priority, float blendTime, uint32_t flags, uint32_t userFlags,
                            SpecialActions special) override;
    void AddStates(xAnimTable* table) override;
    void AddActionTransitions(xAnimTable* table) override;
    void Move(xScene* scene, float dt, xEntFrame* frame) override;
    // At rest, the losing effect, the buffed form's event, the look off.
    void Begin() override;
    // The bare model at the next update; no attack state.
    void End() override;

    // The look no longer matches the power-up, or the hero died with one
    // (which then ends).
    bool LosePowerupCheck();
    static uint32_t anLosePowerupCheck(xAnimTransition* tran, xAnimSingle* single, void* object);
};

// The event sent to the hero when the buffed look comes off: it has no display
// name and only the hero's links act on it.
inline constexpr uint32_t kQXEventBuffLost = 0xCB99606C;
