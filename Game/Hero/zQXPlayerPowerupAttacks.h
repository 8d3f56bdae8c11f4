// The hero's attacks while a sidekick power-up is in force: the spin
// power-up (28), a two-state loop that grinds down what it touches; the
// hammer power-up (29), lifting and smashing over and over, standing,
// walking (alternating sides) or running, each smash a lunge and each return
// to the lift a splash; and the puck power-up (30), the same machine charging
// and shooting. Each runs only while the power-up's look is on.
#pragma once

#include "Game/Hero/zQXPlayerAction.h"

class zQXPlayerSpinPowerupAttack : public zQXPlayerAction
{
public:
    static constexpr float kGlideSpeed = -1.5f; // units a second, the fall held off the floor
    static constexpr float kGlideRate = 20.0f;  // units a second squared

    uint32_t GetID() override { return QX_ACTION_SPIN_POWERUP_ATTACK; }
    void AddTransitionsFrom(xAnimTable* table, const char* fromName, Conditional check, Conditional callback,
                            uint16_t priority, float blendTime, uint32_t flags, uint32_t userFlags,
                            SpecialActions special) override;
    void AddStates(xAnimTable* table) override;
    void AddInternalTransitions(xAnimTable* table) override;
    void AddActionTransitions(xAnimTable* table) override;
    // Stick control, the glide toward kGlideSpeed off the floor, the movement.
    void Move(xScene* scene, float dt, xEntFrame* frame) override;
    void Begin() override;
    void End() override;

    // Entries 12 and 13: the standing and the moving spin on two bones.
    static void AddAttacks(zCombatAttack* table, uint16_t boneA, uint16_t boneB);
    void AddAttacks(zCombatAttack* table, std::initializer_list<uint16_t> bones);

    // The spin power-up with its look on.
    bool SpinPowerupCheck();
    static uint32_t anSpinPowerupCheck(xAnimTransition* tran, xAnimSingle* single, void* object);
};

// The hammer's and the puck's shared machine: lift (or charge) and smash (or
// shoot), standing, walking on alternate sides or running.
class zQXPlayerPowerupCycleAttack : public zQXPlayerAction
{
public:
    void AddTransitionsFrom(xAnimTable* table, const char* fromName, Conditional check, Conditional callback,
                            uint16_t priority, float blendTime, uint32_t flags, uint32_t userFlags,
                            SpecialActions special) override;
    void AddStates(xAnimTable* table) override;
    void AddInternalTransitions(xAnimTable* table) override;
    void AddActionTransitions(xAnimTable* table) override;

    // The power-up in force with its look on.
    bool PowerupCheck();
    // Walking or running, and the power-up check.
    bool PowerupMovingCheck();

protected:
    // The states' names: X_Idle_L, X_Idle_H, X_Walk_L_L, X_Walk_L_R,
    // X_Walk_H_L, X_Walk_H_R, X_Run_L, X_Run_H (L the lift or charge, H the
    // smash or shot), and "X*".
    struct Names
    {
        const char* idleL;
        const char* idleH;
        const char* walkLL;
        const char* walkLR;
        const char* walkHL;
        const char* walkHR;
        const char* runL;
        const char* runH;
        const char* all;
    };
    zQXPlayerPowerupCycleAttack(int32_t powerup, const Names& names, Conditional idleCheck,
                                Conditional movingCheck, Conditional liftToHit, Conditional hitToLift)
        : powerup_(powerup), names_(names), idleCheck_(idleCheck), movingCheck_(movingCheck), liftToHit_(liftToHit),
          hitToLift_(hitToLift)
    {
    }

private:
    int32_t powerup_; // QXPowerupState
    Names names_;
    Conditional idleCheck_, movingCheck_, liftToHit_, hitToLift_;
};

class zQXPlayerHammerPowerupAttack : public zQXPlayerPowerupCycleAttack
{
public:
    static constexpr float kLunge = 5.62f;        // units a second along the hero's facing
    static constexpr float kSplashRadius = 2.0f;  // units, the splash 1 ahead of the hero
    static constexpr float kSplashAway = 15.0f;   // knock-back, units a second
    static constexpr float kSplashUp = 7.5f;

    zQXPlayerHammerPowerupAttack();
    uint32_t GetID() override { return QX_ACTION_HAMMER_POWERUP_ATTACK; }
    void Begin() override;

    // Entries 14 to 17: the four smash states on three bones.
    static void AddAttacks(zCombatAttack* table, uint16_t boneA, uint16_t boneB, uint16_t boneC);
    void AddAttacks(zCombatAttack* table, std::initializer_list<uint16_t> bones);

    // Lift to smash: the lunge. Smash to lift: the splash.
    void AttackPushCB();
    void SplashCB();

    static uint32_t anHammerPowerupIdleCheck(xAnimTransition* tran, xAnimSingle* single, void* object);
    static uint32_t anHammerPowerupMovingCheck(xAnimTransition* tran, xAnimSingle* single, void* object);
    static uint32_t anAttackPushCB(xAnimTransition* tran, xAnimSingle* single, void* object);
    static uint32_t anSplashCB(xAnimTransition* tran, xAnimSingle* single, void* object);
};

class zQXPlayerPuckPowerupAttack : public zQXPlayerPowerupCycleAttack
{
public:
    zQXPlayerPuckPowerupAttack();
    uint32_t GetID() override { return QX_ACTION_PUCK_POWERUP_ATTACK; }
    void Begin() override;

    // Charge to shot: a fan of three pucks 15 degrees apart, with no
    // ammunition spent and no cooldown asked.
    void FirePuckCB();

    static uint32_t anPuckPowerupIdleCheck(xAnimTransition* tran, xAnimSingle* single, void* object);
    static uint32_t anPuckPowerupMovingCheck(xAnimTransition* tran, xAnimSingle* single, void* object);
    static uint32_t anFirePuckCB(xAnimTransition* tran, xAnimSingle* single, void* object);
};
