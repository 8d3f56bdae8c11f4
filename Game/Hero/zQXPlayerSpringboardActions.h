// The hero handed over to things of the level: the springboard (24), the
// launch off a trampoline that keeps the hero's link to it only while the
// hero's character proxy still touches the trampoline's body, and the ledge
// (9), the climb onto a ledge while a ledge-grab interaction is current, with
// gravity and falling time held.
#pragma once

#include "Game/Hero/zQXPlayerAction.h"

class zPlayerSpringboardQX : public zQXPlayerAction
{
public:
    static constexpr float kDoubleJumpMaxRise = 3.0f; // units a second

    uint32_t GetID() override { return QX_ACTION_SPRINGBOARD; }
    // "SprBoStartIdle01" at priority 1000 and blend 0.15 s whatever the
    // caller asks; "SprBoStartMoving01" is never entered.
    void AddTransitionsFrom(xAnimTable* table, const char* fromName, Conditional check, Conditional callback,
                            uint16_t priority, float blendTime, uint32_t flags, uint32_t userFlags,
                            SpecialActions special) override;
    void AddStates(xAnimTable* table) override;
    void AddActionTransitions(xAnimTable* table) override;
    // The hero's default movement, then the trampoline link kept only while a
    // contact of the proxy's manifold is on the trampoline's body.
    void Move(xScene* scene, float dt, xEntFrame* frame) override;
    void Begin() override;
    void End() override;

    // Input this frame and a trampoline link; empties the hero of goo.
    bool QXSpringboardCheck();
    // Rising at no more than kDoubleJumpMaxRise.
    bool QXSpringboardDoubleJumpCheck();
    // Whether a contact of the hero's proxy is on a body that `object` owns.
    bool TouchesBodyOf(const xBase* object) const;

    static uint32_t anQXSpringboardCheck(xAnimTransition* tran, xAnimSingle* single, void* object);
    // Of the springboard state the layer plays.
    static uint32_t anQXSpringboardDoubleJumpCheck(xAnimTransition* tran, xAnimSingle* single, void* object);
};

class zPlayerLedgeQX : public zCommonPlayerInterAction
{
public:
    static constexpr uint32_t kInteractionType = 1; // what ledge-grab interactions report

    uint32_t GetID() override { return QX_ACTION_LEDGE; }
    // "LedgeUp01" with the caller's values.
    void AddTransitionsFrom(xAnimTable* table, const char* fromName, Conditional check, Conditional callback,
                            uint16_t priority, float blendTime, uint32_t flags, uint32_t userFlags,
                            SpecialActions special) override;
    void AddStates(xAnimTable* table) override;
    void AddActionTransitions(xAnimTable* table) override;
    // Gravity suspended, then the hero's movement without stick control.
    void Move(xScene* scene, float dt, xEntFrame* frame) override;
    // The hero does not count as falling during the climb.
    void UpdateFall(float dt) override;
    // The interaction taken, gravity suspended, the hero at rest.
    void Begin() override;
    // The interaction stopped, gravity back.
    void End() override;

    uint32_t InteractionType() const { return kInteractionType; }
    zQXPlayer* Hero() const;

    // No power-up, look or goo state, and a ledge grab is the current interaction.
    bool StartLedgeCheck();
    static uint32_t anStartLedgeCheck(xAnimTransition* tran, xAnimSingle* single, void* object);
};
