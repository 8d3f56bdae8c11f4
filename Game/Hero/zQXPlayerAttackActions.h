// The hero's spin attack (20) and puck attack (22), and what the hero's
// rock-paper-scissors attacks share: the power-up states that allow them and
// the start conditions common to the spin, the hammer and the puck.
#pragma once

#include "Core/x/xVec3.h"
#include "Game/Hero/zQXPlayerAction.h"

#include <cstdint>

class zPlayerInput;

// The spin, hammer and puck start only without a power-up, or with the
// invincibility or the buffed form: the power-up attacks take the others.
bool zQXAttackPowerupAllows(const zQXPlayer& hero);
// A remote or Nunchuk swing counts while its stability counter is below 5 and
// it is at least 0.55 long.
bool zQXSwingCounts(zPlayerInput* input, int pad);

class zQXPlayerSpinAttack : public zQXPlayerAction, public zQXSpinAttackShared
{
public:
    static constexpr int kMaxSpins = 5;
    static constexpr float kGlideSpeed = -1.5f; // units a second, the glide's descent
    static constexpr float kGlideAccel = 20.0f; // units a second squared toward it

    uint32_t GetID() override { return QX_ACTION_SPIN_ATTACK; }
    // "SpinAttackIn01" guarded by the start check, with the caller's values.
    void AddTransitionsFrom(xAnimTable* table, const char* fromName, Conditional check, Conditional callback,
                            uint16_t priority, float blendTime, uint32_t flags, uint32_t userFlags,
                            SpecialActions special) override;
    void AddStates(xAnimTable* table) override;
    void AddInternalTransitions(xAnimTable* table) override;
    void AddActionTransitions(xAnimTable* table) override;
    // Steering, the glide off the floor, then the hero's movement.
    void Move(xScene* scene, float dt, xEntFrame* frame) override;
    // The hero's update, then the queue of further spins in the buffed form.
    void Update(float dt) override;
    void Begin() override;
    void End() override;

    // Entries 0, 1, 6 and 7 of the hero's attack table on `bone`.
    void AddAttacks(zCombatAttack* table, uint16_t bone);

    bool StartSpinAttackCheck();
    // True when the spins are over; otherwise one queued spin is taken.
    bool FinishedQueueCheck();
    bool TumbelbuffIdleSpinCheck(xAnimTransition* tran, xAnimSingle* single);
    bool TumbelbuffMovingSpinCheck(xAnimTransition* tran, xAnimSingle* single);

    static uint32_t anStartSpinAttackCheck(xAnimTransition* tran, xAnimSingle* single, void* object);
    static uint32_t anFinishedQueueCheck(xAnimTransition* tran, xAnimSingle* single, void* object);
    static uint32_t anTumbelbuffIdleSpinCheck(xAnimTransition* tran, xAnimSingle* single, void* object);
    static uint32_t anTumbelbuffMovingSpinCheck(xAnimTransition* tran, xAnimSingle* single, void* object);
    static uint32_t anNULLAttackCheck(xAnimTransition* tran, xAnimSingle* single, void* object);

    int32_t numSpinsQueued = -1;  // spins asked for beyond the current one
    int32_t numSpinsExecuted = 0; // spins made in this attack
    bool swingGestureComplete = false; // the last remote swing has settled
};

class zQXPlayerPuckAttack : public zQXPlayerAction
{
public:
    enum eFacingState : int32_t
    {
        PUCK_Wait = 0,
        PUCK_Turning = 1,
        PUCK_FacingCam = 2,
    };
    static constexpr float kMaxCharge = 2.0f;    // seconds
    static constexpr float kTurnDelay = 0.5f;    // seconds held before the turn to the camera
    static constexpr float kFastStick = 0.8f;    // sideways stick of the fast aiming rate
    static constexpr float kSlowRate = 40.0f;    // degrees a second at kFastStick
    static constexpr float kFastRate = 50.0f;    // degrees a second, doubling over a second
    static constexpr float kFastRateMax = 100.0f; // degrees a second
    static constexpr uint32_t kAimingState = 0x4000; // user flag of the charging loop

    uint32_t GetID() override { return QX_ACTION_PUCK_ATTACK; }
    // "PuckAttackIn01" guarded by the start check, with the caller's values.
    void AddTransitionsFrom(xAnimTable* table, const char* fromName, Conditional check, Conditional callback,
                            uint16_t priority, float blendTime, uint32_t flags, uint32_t userFlags,
                            SpecialActions special) override;
    void AddStates(xAnimTable* table) override;
    void AddInternalTransitions(xAnimTable* table) override;
    void AddActionTransitions(xAnimTable* table) override;
    // The turn to the camera or the stick's aim, then the hero's movement.
    void Move(xScene* scene, float dt, xEntFrame* frame) override;
    void Update(float dt) override;
    void Begin() override;
    void End() override;

    // In the charging loop and facing the camera's way.
    bool IsAiming() const;

    bool StartPuckAttackCheck();
    bool AimPuckCheck() const { return charging; }
    bool ShootPuckCheck() const { return !charging; }
    // One puck and one piece of ammunition once the cooldown is over.
    bool FirePuckCB();

    static uint32_t anStartPuckAttackCheck(xAnimTransition* tran, xAnimSingle* single, void* object);
    static uint32_t anAimPuckCheck(xAnimTransition* tran, xAnimSingle* single, void* object);
    static uint32_t anShootPuckCheck(xAnimTransition* tran, xAnimSingle* single, void* object);
    static uint32_t anFirePuckCB(xAnimTransition* tran, xAnimSingle* single, void* object);

    float lastTurnSpeed = 0.0f;           // radians a frame, smoothed
    float pastConstSpeedPercTimer = 0.0f; // seconds at the fast stick while aiming
    float chargingTimer = 0.0f;           // seconds held, up to kMaxCharge
    bool charging = false;                // the fire button is still held
    eFacingState facingState = PUCK_Wait;
    xVec3 cameraFacing{};                 // the camera's level forward when the turn began

private:
    // The button that fires on this controller.
    uint32_t FireButton() const;
    // The playing state of the hero's first layer has the aiming flag.
    bool InAimingState() const;
};
