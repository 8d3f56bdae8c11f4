// The hero's end of a life: defeated (13), the death animation that fits how
// the hero died (a standing collapse in one of three variants that may go on
// into a gravestone, a hammer blow, the plant trap, lava, goo or acid in their
// variants, freezing goo and the freezing vent's slide), then the fade and the
// scene's reset through the hero's PlayerDiedSceneReset; and fall to death
// (14), the common fall that kills every player, fading after one second.
#pragma once

#include "Game/Hero/zQXPlayerHitActions.h"

class zPlayerDefeatedQX : public zQXPlayerAction
{
public:
    static constexpr float kFrozenVentResetTime = 3.0f; // seconds to the fade
    static constexpr float kFrozenVentMaxSpeed = 5.0f;  // units a second
    static constexpr uint32_t kFadeAtEnd = 0x4000;      // state user flag: fade when the animation ends
    static constexpr uint32_t kFadeAtTime = 0x8000;     // state user flag: fade after resetTime
    static constexpr uint32_t kSlide = 0x10000;         // state user flag: the freezing vent's slide

    uint32_t GetID() override { return QX_ACTION_DEFEATED; }
    // Fourteen entry states: the three standing ones at the caller's
    // priority, the special defeats 1000 above.
    void AddTransitionsFrom(xAnimTable* table, const char* fromName, Conditional check, Conditional callback,
                            uint16_t priority, float blendTime, uint32_t flags, uint32_t userFlags,
                            SpecialActions special) override;
    void AddStates(xAnimTable* table) override;
    void AddInternalTransitions(xAnimTable* table) override;
    // Nothing leads out of a defeat: the scene's reset ends it.
    void AddActionTransitions(xAnimTable*) override {}
    // One variant chosen per kind: standing, lava, goo, acid.
    void Reset() override;
    // The freezing vent's slide, then the hero's movement.
    void Move(xScene* scene, float dt, xEntFrame* frame) override;
    // The hero's update; the fade to the scene's reset, started once.
    void Update(float dt) override;
    // The "dialog" sounds stopped, the defeat counted.
    void Begin() override;
    void End() override;

    bool PowerupStateCheck();
    bool LavaDeathCheck();
    bool GooDeathCheck();
    bool AcidDeathCheck();
    bool FrozenGooDeathCheck();
    // Sets resetTime and turns the hero to the camera.
    bool FrozenVentDeathCheck();
    bool FragZuntCheck();
    // Turns the hero to the camera and lets a linked plant trap go.
    bool KelpTrapCheck();
    bool DeathCheck(xAnimTransition* tran);
    // Toward the camera, off by up to 15 degrees either side at random.
    void FaceCameraCB();

    static uint32_t anDeathCheck(xAnimTransition* tran, xAnimSingle* single, void* object);
    static uint32_t anFragZuntCheck(xAnimTransition* tran, xAnimSingle* single, void* object);
    static uint32_t anKelpTrapCheck(xAnimTransition* tran, xAnimSingle* single, void* object);
    static uint32_t anLavaVersionCheck(xAnimTransition* tran, xAnimSingle* single, void* object);
    static uint32_t anGooVersionCheck(xAnimTransition* tran, xAnimSingle* single, void* object);
    static uint32_t anFrozenGooDeathCheck(xAnimTransition* tran, xAnimSingle* single, void* object);
    static uint32_t anAcidVersionCheck(xAnimTransition* tran, xAnimSingle* single, void* object);
    static uint32_t anFrozenVentDeathCheck(xAnimTransition* tran, xAnimSingle* single, void* object);
    // Of the defeat state the layer plays, enabled or not.
    static uint32_t anFaceCameraCB(xAnimTransition* tran, xAnimSingle* single, void* object);

    float timer = 0.0f;     // seconds since the defeat began
    float resetTime = 0.0f; // seconds to the fade of a timed defeat
    bool screenFadeStarted = false;
    xAnimState* variants[3] = {};
    int numVariants = 3, numValid = 0;
    xAnimState* lavaVariants[3] = {};
    int numLavaVariants = 3, numLavaValid = 0;
    xAnimState* gooVariants[2] = {};
    int numGooVariants = 2, numGooValid = 0;
    xAnimState* acidVariants[2] = {};
    int numAcidVariants = 2, numAcidValid = 0;
    float frozenVentCurSpeed = 0.0f; // units a second

private:
    // The user flags of the state the hero plays; 0 without one.
    uint32_t PlayingFlags() const;
};

class zPlayerFallToDeathQX : public zPlayerFallToDeath
{
public:
    static constexpr float kFadeDelay = 1.0f; // seconds

    // Every player damaged to death.
    void Begin() override;
    // The fade one second after the fall began, then the hero's update.
    void Update(float dt) override;
};
