// The reactions to damage as actions: the light flinch (hit, 11), the knock
// into the air (hit launch, 12) and the defeat that ends in a scene restart
// (defeated, 13). Damage chooses the reaction through currentHitType; these
// actions enter on it, clear it and restart the invulnerability time.
#pragma once

#include "Game/Players/zCommonPlayerAction.h"

class zPlayerHit : public zCommonPlayerAction
{
public:
    uint32_t GetID() override { return PLAYER_ACTION_HIT; }
    void AddStates(xAnimTable* table) override;
    void AddActionTransitions(xAnimTable* table) override;
    void AddTransitionsFrom(xAnimTable* table, const char* fromName, Conditional conditional, Conditional callback,
                            uint16_t priority, float blendTime, uint32_t flags, uint32_t userFlags,
                            SpecialActions special) override;
    void Begin() override;
    // The stick does not steer: only the movement.
    void Move(xScene* scene, float dt, xEntFrame* frame) override;
    void End() override;

    // The hit state's file: the multi-file entry "Normal", else the first
    // entry; an empty list keeps the state's file.
    static void zHitBE(xAnimPlay* play, xAnimState* state, void* object);
};

class zPlayerHitLaunch : public zCommonPlayerAction
{
public:
    uint32_t GetID() override { return PLAYER_ACTION_HIT_LAUNCH; }
    void AddStates(xAnimTable* table) override;
    void AddActionTransitions(xAnimTable* table) override;
    void AddTransitionsFrom(xAnimTable* table, const char* fromName, Conditional conditional, Conditional callback,
                            uint16_t priority, float blendTime, uint32_t flags, uint32_t userFlags,
                            SpecialActions special) override;
    // Priority 1100: the launch is examined ahead of ordinary transitions.
    void AddStandardTransitionsFrom(xAnimTable* table, const char* fromName) override;
    void Begin() override;
    void Move(xScene* scene, float dt, xEntFrame* frame) override;
    // The player stops dead unless the fall follows.
    void End() override;
};

class zPlayerDefeated : public zCommonPlayerAction
{
public:
    uint32_t GetID() override { return PLAYER_ACTION_DEFEATED; }
    void AddStates(xAnimTable* table) override;
    // Nothing leads out of a defeat: the scene's restart ends it.
    void AddActionTransitions(xAnimTable*) override {}
    void AddTransitionsFrom(xAnimTable* table, const char* fromName, Conditional conditional, Conditional callback,
                            uint16_t priority, float blendTime, uint32_t flags, uint32_t userFlags,
                            SpecialActions special) override;
    void Begin() override;
    // Once the defeat animation has played to its end the scene restarts,
    // every frame from then on.
    void Update(float dt) override;
    void End() override { Player()->currentHitType = eHitType_None; }

    // Dead, not drowned and not fallen without end.
    bool DeathCheck();
    // Dead by drowning.
    bool DrownCheck();
    static uint32_t anDeathCheck(xAnimTransition* tran, xAnimSingle* single, void* object);
    static uint32_t anDrownCheck(xAnimTransition* tran, xAnimSingle* single, void* object);
};
