// Hero actions the level or a cheat starts rather than the stick: the
// celebration (43), one cheer per request once the hero stands on the floor in
// its plain form; the single custom animation (44), an animation a level event
// names at run time (a loose animation or an entry of an animation package),
// played in two states that take turns so requests can follow one another,
// and stopped early on request; and the cheat (17), the hovering pose of the
// fly cheat, entered from any state.
#pragma once

#include "Game/Hero/zQXPlayerAction.h"

class zPlayerCelebrationQX : public zQXPlayerAction
{
public:
    uint32_t GetID() override { return QX_ACTION_CELEBRATION; }
    // "Celebration01" with the caller's values.
    void AddTransitionsFrom(xAnimTable* table, const char* fromName, Conditional check, Conditional callback,
                            uint16_t priority, float blendTime, uint32_t flags, uint32_t userFlags,
                            SpecialActions special) override;
    void AddStates(xAnimTable* table) override;
    void AddActionTransitions(xAnimTable* table) override;
    void Move(xScene* scene, float dt, xEntFrame* frame) override;
    // The request is used up.
    void Begin() override;

    // Plain form, on the floor, and a celebration requested.
    bool CelebrationCheck(xAnimTransition* tran, xAnimSingle* single);
    static uint32_t anCelebrationCheck(xAnimTransition* tran, xAnimSingle* single, void* object);
};

class zPlayerSingleCustomAnimQX : public zQXPlayerAction, public zQXSingleCustomAnimShared
{
public:
    uint32_t GetID() override { return QX_ACTION_SINGLE_CUSTOM_ANIM; }
    // "SingleCustom01", entered once an animation waits, with the caller's values.
    void AddTransitionsFrom(xAnimTable* table, const char* fromName, Conditional check, Conditional callback,
                            uint16_t priority, float blendTime, uint32_t flags, uint32_t userFlags,
                            SpecialActions special) override;
    void AddStates(xAnimTable* table) override;
    // Back to "Idle01" at the end or on a stop request, then the switch to the
    // other state when a new animation waits (in this order).
    void AddActionTransitions(xAnimTable* table) override;
    void Reset() override;
    void Move(xScene* scene, float dt, xEntFrame* frame) override;
    // The requests cleared, gravity and the enabled bit off, the hero at rest.
    void Begin() override;
    void End() override;

    // The animation asset of the id, made the next state's data; an id that
    // names no animation asset changes nothing.
    void PlayAnim(uint64_t animationId) override;
    // The hero's entry `index` of the animation package of the id, with its
    // effects and sounds; a package that is missing or has no such entry of
    // the hero changes nothing.
    void PlayAnimFromAnimPackage(uint64_t packageId, uint32_t index) override;

    static uint32_t anStartAnimationCheck(xAnimTransition* tran, xAnimSingle* single, void* object);
    // Of the custom state the layer plays.
    static uint32_t anEarlyStopCheck(xAnimTransition* tran, xAnimSingle* single, void* object);
    static uint32_t anStartNewCustomAnimCB(xAnimTransition* tran, xAnimSingle* single, void* object);

    bool startAnimation = false; // an animation was loaded into the next state and waits
    xAnimState* aState[2] = {};
    uint8_t nextState = 0; // the state the next request loads

private:
    // The request is waiting and the other state loads the next one.
    void Loaded();
};

class zPlayerCheatQX : public zPlayerCheat
{
public:
    void AddStates(xAnimTable* table) override;
    // From every state at priority 64000; out to a power-up still in force
    // (1000) or else to the ground actions (999) once the cheat is off.
    void AddActionTransitions(xAnimTable* table) override;
};
