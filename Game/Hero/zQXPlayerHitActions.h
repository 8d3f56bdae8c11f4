// The hero's reactions to a blow: the hit (11), which leaves it standing, and
// the hit launch (12), which throws it through the air. Which of their states
// plays is decided by the guards of their entry transitions and the
// priorities they sit at: goo, power-up and buffed reactions above the
// source-specific ones (spin, puck, electric arc, damage over time, hammer,
// rubber band, knock-back) above the plain front and back ones. The hammer-hit
// reaction and the defeats choose among alternative entry states, marked in
// each state's UserData word (zQXVariants).
#pragma once

#include "Game/Hero/zQXPlayerAction.h"

// The choice among an action's alternative entry states: one chosen variant
// (UserData bit kChosen); a variant after the first whose animation the
// loaded set lent from another state (user flag kLent) is excluded for good
// (UserData bit kExcluded).
namespace zQXVariants {
constexpr uint32_t kChosen = 0x20000;
constexpr uint32_t kExcluded = 0x40000;
constexpr uint32_t kLent = 0x40000000;

// Marks the excluded variants, then chooses one of the others at random;
// returns how many may be chosen (at least 1 with a first variant).
int Reset(xAnimState* const* list, int count);
// Chooses again among the variants that may be chosen; with `noRepeats` and
// more than one of them, never the one chosen last.
void Choose(xAnimState* const* list, int count, int valid, bool noRepeats);
inline bool IsChosen(const xAnimState* state)
{
    return state && (state->UserData & kChosen);
}
} // namespace zQXVariants

class zPlayerHitQX : public zPlayerHit
{
public:
    static constexpr float kMaxRise = 3.0f;           // units a second upwards during a hit
    static constexpr float kArcDefaultTime = 1.0f;    // seconds of an electric arc without an effect
    static constexpr uint32_t kHammerHit = 0x4000;    // state user flag: no horizontal slide
    static constexpr uint32_t kHammerCycle = 0x8000;  // state user flag: the hammer timer runs
    static constexpr uint32_t kElectricArc = 0x10000; // state user flag: the electric-arc timer runs
    static constexpr int kMaxVariants = 15;

    // The fifteen entry states, at P + 100, P - 10 and P.
    void AddTransitionsFrom(xAnimTable* table, const char* fromName, Conditional check, Conditional callback,
                            uint16_t priority, float blendTime, uint32_t flags, uint32_t userFlags,
                            SpecialActions special) override;
    void AddStates(xAnimTable* table) override;
    void AddInternalTransitions(xAnimTable* table) override;
    void AddActionTransitions(xAnimTable* table) override;
    // The hammer-hit variant chosen afresh.
    void Reset() override;
    // No horizontal slide during a hammer hit, no rise above kMaxRise, then
    // the hero's movement without stick control.
    void Move(xScene* scene, float dt, xEntFrame* frame) override;
    // The hero's update, then the hammer or electric-arc timer of the state.
    void Update(float dt) override;
    void Begin() override;
    // The common hit's end; a model the electric arc hid is shown again.
    void End() override;

    zQXPlayer* Hero() const;

    // The hero is alive and a hit is recorded; and the blow came from the
    // front (damageVec against the model's forward axis at most 0) or back.
    bool AnyHitCheck();
    bool AnyHitFrontCheck() { return AnyHitCheck() && IsFront(); }
    bool AnyHitBackCheck() { return AnyHitCheck() && !IsFront(); }
    // A light hit on a living hero, from the front or back.
    bool HitFrontCheck() { return LightHit() && IsFront(); }
    bool HitBackCheck() { return LightHit() && !IsFront(); }
    bool HitPowerupCheck();
    bool HitBuffCheck();
    // Sets the arc's timer from the destination's first effect (hiding the
    // model) or to kArcDefaultTime.
    bool HitElectricArcCheck(xAnimTransition* tran);
    bool HitByDOTCheck();
    // On the floor, by a hammer, not goo-filled, into the chosen variant.
    bool HitHammerCheck(xAnimTransition* tran);
    // Any state but the electric arc's; the arc's once its time is out, when
    // the model is shown again.
    bool CanExitCheck();
    bool IsFront() const;

    static uint32_t anHitGooFrontCheck(xAnimTransition* tran, xAnimSingle* single, void* object);
    static uint32_t anHitGooBackCheck(xAnimTransition* tran, xAnimSingle* single, void* object);
    static uint32_t anHitPowerupCheck(xAnimTransition* tran, xAnimSingle* single, void* object);
    static uint32_t anHitBuffFrontCheck(xAnimTransition* tran, xAnimSingle* single, void* object);
    static uint32_t anHitBuffBackCheck(xAnimTransition* tran, xAnimSingle* single, void* object);
    static uint32_t anHitFrontCheck(xAnimTransition* tran, xAnimSingle* single, void* object);
    static uint32_t anHitBackCheck(xAnimTransition* tran, xAnimSingle* single, void* object);
    static uint32_t anHitSpinFrontCheck(xAnimTransition* tran, xAnimSingle* single, void* object);
    static uint32_t anHitSpinBackCheck(xAnimTransition* tran, xAnimSingle* single, void* object);
    static uint32_t anHitPuckFrontCheck(xAnimTransition* tran, xAnimSingle* single, void* object);
    static uint32_t anHitPuckBackCheck(xAnimTransition* tran, xAnimSingle* single, void* object);
    static uint32_t anHitElectricArcCheck(xAnimTransition* tran, xAnimSingle* single, void* object);
    static uint32_t anHitByDOTCheck(xAnimTransition* tran, xAnimSingle* single, void* object);
    static uint32_t anHitHammerCheck(xAnimTransition* tran, xAnimSingle* single, void* object);
    // Of the hit state the layer plays.
    static uint32_t anCanExitCheck(xAnimTransition* tran, xAnimSingle* single, void* object);
    static uint32_t anHammerTimerDone(xAnimTransition* tran, xAnimSingle* single, void* object);
    static uint32_t anHammerHitCB(xAnimTransition* tran, xAnimSingle* single, void* object);

    float hitHammerTimer = 0.0f;      // seconds left in the hammer-hit cycle
    float hitElectricityTimer = 0.0f; // seconds left of the electric-arc reaction
    xAnimState* variants[kMaxVariants] = {};
    int numVariants = 0;
    int numValid = 0;
    bool noRepeats = false;
    bool arcHidModel = false; // the electric arc hid the model and has not shown it yet

private:
    bool LightHit();
    // The hero has no power-up, no look and no goo state.
    bool Plain();
    // The model shown again when the arc hid it.
    void ShowArcHiddenModel();
};

class zPlayerHitLaunchQX : public zPlayerHitLaunch
{
public:
    // At priority 1100.
    void AddStandardTransitionsFrom(xAnimTable* table, const char* fromName) override;
    // The eight entry states, at P + 100, P + 10, P - 10 and P.
    void AddTransitionsFrom(xAnimTable* table, const char* fromName, Conditional check, Conditional callback,
                            uint16_t priority, float blendTime, uint32_t flags, uint32_t userFlags,
                            SpecialActions special) override;
    void AddStates(xAnimTable* table) override;
    void AddInternalTransitions(xAnimTable* table) override;
    void AddActionTransitions(xAnimTable* table) override;
    // The hero's movement without stick control.
    void Move(xScene* scene, float dt, xEntFrame* frame) override;
    // The hero flies under gravity.
    void Begin() override;

    zQXPlayer* Hero() const;

    // Alive, not a hammer blow on the floor, not goo-filled, and thrown
    // from the front (eHitType_FrontPlayerHit) or the back.
    bool LaunchFrontCheck();
    bool LaunchBackCheck();

    static uint32_t anLaunchGooFrontCheck(xAnimTransition* tran, xAnimSingle* single, void* object);
    static uint32_t anLaunchGooBackCheck(xAnimTransition* tran, xAnimSingle* single, void* object);
    static uint32_t anLaunchRubberBandFrontCheck(xAnimTransition* tran, xAnimSingle* single, void* object);
    static uint32_t anLaunchRubberBandBackCheck(xAnimTransition* tran, xAnimSingle* single, void* object);
    static uint32_t anLaunchFrontCheck(xAnimTransition* tran, xAnimSingle* single, void* object);
    static uint32_t anLaunchBackCheck(xAnimTransition* tran, xAnimSingle* single, void* object);
    static uint32_t anKnockbackFrontCheck(xAnimTransition* tran, xAnimSingle* single, void* object);
    static uint32_t anKnockbackBackCheck(xAnimTransition* tran, xAnimSingle* single, void* object);

private:
    bool LaunchCheck(HitType type);
};
