// The hero's goo actions: filling with goo (25), with its turn toward the
// direction the level gave and the top-up that starts the filling part way
// in; draining the goo (26), forced by the level or asked for with the attack
// input; the fluid spray (41), the standing animation of the hose that follows
// the goo level down; and the fluid burst (42), which empties the goo at once.
#pragma once

#include "Game/Hero/zQXPlayerAction.h"
#include "Game/Services/zQXPlayerCombat.h"

class zQXPlayerFillWithGoo : public zQXPlayerAction
{
public:
    static constexpr float kTurnDoneDot = 0.99999f;
    static constexpr float kTurnRate = 720.0f; // degrees a second
    // Where a top-up starts the filling animation, by the level left (seconds).
    static constexpr float kFrom25Time = 0.3f;
    static constexpr float kFrom50Time = 0.3666667f;
    static constexpr float kFrom75Time = 0.4f;
    static constexpr float kTopUpBlend = 0.13333334f;

    uint32_t GetID() override { return QX_ACTION_FILL_WITH_GOO; }
    void AddTransitionsFrom(xAnimTable* table, const char* fromName, Conditional check, Conditional callback,
                            uint16_t priority, float blendTime, uint32_t flags, uint32_t userFlags,
                            SpecialActions special) override;
    void AddStates(xAnimTable* table) override;
    void AddInternalTransitions(xAnimTable* table) override;
    void AddActionTransitions(xAnimTable* table) override;
    // Turns the hero toward targetVector at the turn rate until it faces it,
    // then moves it without stick control.
    void Move(xScene* scene, float dt, xEntFrame* frame) override;
    // At rest, gravity back; the turn the level asked for is taken (and forgotten).
    void Begin() override;

    // Absorbing goo with no power-up or look.
    bool StartFillWithGooCheck();
    // By the level before absorbing; each fills the hero when it passes.
    bool FillWithGooFrom100Check();
    bool FillWithGooFrom25Check();
    bool FillWithGooFrom50Check();
    bool FillWithGooFrom75Check();

    static uint32_t anFillWithGooFrom100Check(xAnimTransition* tran, xAnimSingle* single, void* object);
    static uint32_t anFillWithGooFrom25Check(xAnimTransition* tran, xAnimSingle* single, void* object);
    static uint32_t anFillWithGooFrom50Check(xAnimTransition* tran, xAnimSingle* single, void* object);
    static uint32_t anFillWithGooFrom75Check(xAnimTransition* tran, xAnimSingle* single, void* object);
    // Of the turn state the layer plays.
    static uint32_t anTurnDoneCheck(xAnimTransition* tran, xAnimSingle* single, void* object);

    xVec3 targetVector{}; // unit, in the ground plane
    bool turnDone = true;
};

class zQXPlayerDrainGoo : public zQXPlayerAction
{
public:
    static constexpr float kSwingSquared = 0.3025f; // a remote swing of length 0.55
    static constexpr int kSwingSettled = 5;          // a swing counts below this stability count

    uint32_t GetID() override { return QX_ACTION_DRAIN_GOO; }
    void AddTransitionsFrom(xAnimTable* table, const char* fromName, Conditional check, Conditional callback,
                            uint16_t priority, float blendTime, uint32_t flags, uint32_t userFlags,
                            SpecialActions special) override;
    void AddStates(xAnimTable* table) override;
    void AddActionTransitions(xAnimTable* table) override;
    void Move(xScene* scene, float dt, xEntFrame* frame) override;
    void Begin() override;
    // 0x321FA55F to the hero.
    void End() override;

    // The level's draining state, or filled and the attack input; it empties the goo.
    bool StartDrainGooCheck();
    static uint32_t anStartDrainGooCheck(xAnimTransition* tran, xAnimSingle* single, void* object);
};

class zPlayerFluidSprayQX : public zQXPlayerAction
{
public:
    uint32_t GetID() override { return QX_ACTION_FLUID_SPRAY; }
    void AddTransitionsFrom(xAnimTable* table, const char* fromName, Conditional check, Conditional callback,
                            uint16_t priority, float blendTime, uint32_t flags, uint32_t userFlags,
                            SpecialActions special) override;
    void AddStates(xAnimTable* table) override;
    void AddInternalTransitions(xAnimTable* table) override;
    void AddActionTransitions(xAnimTable* table) override;
    void Move(xScene* scene, float dt, xEntFrame* frame) override;
    // Leaving the spray for any reason asks the hose to stop.
    void End() override;

    // The hose squirts at this goo level.
    bool SprayCheck(QXGooFilledState level);
    static uint32_t anSpray100Check(xAnimTransition* tran, xAnimSingle* single, void* object);
    static uint32_t anSpray75Check(xAnimTransition* tran, xAnimSingle* single, void* object);
    static uint32_t anSpray50Check(xAnimTransition* tran, xAnimSingle* single, void* object);
    static uint32_t anSpray25Check(xAnimTransition* tran, xAnimSingle* single, void* object);
    // Of the spray state the layer plays: the hose has stopped.
    static uint32_t anSprayEndCheck(xAnimTransition* tran, xAnimSingle* single, void* object);
};

class zPlayerFluidBurstQX : public zQXPlayerAction
{
public:
    uint32_t GetID() override { return QX_ACTION_FLUID_BURST; }
    void AddTransitionsFrom(xAnimTable* table, const char* fromName, Conditional check, Conditional callback,
                            uint16_t priority, float blendTime, uint32_t flags, uint32_t userFlags,
                            SpecialActions special) override;
    void AddStates(xAnimTable* table) override;
    // The burst's only way out: to idle when its animation ends.
    void AddInternalTransitions(xAnimTable* table) override;
    void AddActionTransitions(xAnimTable*) override {}
    void Move(xScene* scene, float dt, xEntFrame* frame) override;
    // No goo and no fluid left; the burst's explosion around the hero.
    void Begin() override;
    // 0x321FA55F to the hero.
    void End() override;

    // Filled with no fluid left in the hose.
    bool FluidBurstCheck();
    static uint32_t anFluidBurstCheck(xAnimTransition* tran, xAnimSingle* single, void* object);

    // The burst's sphere explosion (nothing sets them: they stay 0).
    float radius = 0.0f, damage = 0.0f, awayKnockback = 0.0f, upKnockback = 0.0f;
};

// The event the goo's end sends the hero (the slam's landing, the burst, the
// drain): it has no display name and only the hero's links act on it.
inline constexpr uint32_t kQXEventGooSpent = 0x321FA55F;
// The hero at rest with its gravity back, as the goo and power-up actions begin.
void zQXActionHalt(zQXPlayer* hero);
// 0x321FA55F to the hero, with no sender.
void zQXSendGooSpent(zQXPlayer* hero);
// A sphere explosion of fluid around the hero's model (the slam's and the burst's).
void zQXFluidExplosion(zQXPlayer* hero, float radius, float damage, float awayKnockback, float upKnockback);
