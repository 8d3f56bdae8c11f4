// The hero on grounds that hold him: candy (32), where he steps on, wades,
// stands and steps off, the buffed form with states of its own that hurt
// whatever touches him; and quicksand, where he stands or wades stuck (34)
// while he sinks, and pulls himself up with a jump (33) once sunk deep enough.
// The speed cap on candy and the sinking are the hero's movement and update.
#pragma once

#include "Game/Hero/zQXPlayerAction.h"

class zQXPlayerCandy : public zQXPlayerAction
{
public:
    // The attack entries of the buffed idle and wade, each with a sphere on
    // both bones.
    static constexpr int kIdleEntry = 18;
    static constexpr int kWalkEntry = 19;

    uint32_t GetID() override { return QX_ACTION_CANDY; }
    void AddTransitionsFrom(xAnimTable* table, const char* fromName, Conditional check, Conditional callback,
                            uint16_t priority, float blendTime, uint32_t flags, uint32_t userFlags,
                            SpecialActions special) override;
    void AddStates(xAnimTable* table) override;
    void AddInternalTransitions(xAnimTable* table) override;
    void AddActionTransitions(xAnimTable* table) override;

    void AddAttacks(zCombatAttack* table, uint16_t boneA, uint16_t boneB);
};

class zQXPlayerQuicksandJump : public zQXPlayerAction
{
public:
    static constexpr float kLift = 0.27f;     // the sink one jump takes away, and the least it starts from
    static constexpr float kDuration = 0.25f; // seconds the lift is spread over
    static constexpr uint16_t kEntryPriority = 1015;

    uint32_t GetID() override { return QX_ACTION_QUICKSAND_JUMP; }
    // Always at kEntryPriority and a blend of 0.15 s, with the request's user
    // flags.
    void AddTransitionsFrom(xAnimTable* table, const char* fromName, Conditional check, Conditional callback,
                            uint16_t priority, float blendTime, uint32_t flags, uint32_t userFlags,
                            SpecialActions special) override;
    void AddStates(xAnimTable* table) override;
    void AddActionTransitions(xAnimTable* table) override;
    // The control step, the lift of this frame's share of kDuration, the
    // movement.
    void Move(xScene* scene, float dt, xEntFrame* frame) override;
    void Begin() override;

    // Input on, no power-up or look, on quicksand sunk at least kLift, and
    // the jump pressed (B of a Classic controller).
    bool QXQuicksandJumpCheck();
    static uint32_t anQXQuicksandJumpCheck(xAnimTransition* tran, xAnimSingle* single, void* object);
    // The jump has run its quarter second (of the jump state that plays).
    static uint32_t anQXQuicksandApexCheck(xAnimTransition* tran, xAnimSingle* single, void* object);

    float time = 0.0f;     // seconds since the jump began, up to kDuration
    float distance = 0.0f; // the sink the jump works down from
};

class zQXPlayerQuicksandStuck : public zQXPlayerAction
{
public:
    uint32_t GetID() override { return QX_ACTION_QUICKSAND_STUCK; }
    void AddTransitionsFrom(xAnimTable* table, const char* fromName, Conditional check, Conditional callback,
                            uint16_t priority, float blendTime, uint32_t flags, uint32_t userFlags,
                            SpecialActions special) override;
    void AddStates(xAnimTable* table) override;
    void AddInternalTransitions(xAnimTable* table) override;
    void AddActionTransitions(xAnimTable* table) override;
};
