// Further common actions: hanging on and climbing a ledge (9), the one-shot
// animation a level object asks for (triggered, 8), the dash with its
// draining and refilling amount (15), the fly cheat's pose (cheat, 17) and the
// base of the characters' actions that run a context interaction.
#pragma once

#include "Game/Players/zCommonPlayerAction.h"

class zInteractionQV;

class zPlayerLedge : public zCommonPlayerAction
{
public:
    static constexpr float kGravityBack = 0.85f; // of the climb's duration

    uint32_t GetID() override { return PLAYER_ACTION_LEDGE; }
    void AddStates(xAnimTable* table) override;
    void AddInternalTransitions(xAnimTable* table) override;
    void AddActionTransitions(xAnimTable* table) override;
    void AddTransitionsFrom(xAnimTable* table, const char* fromName, Conditional conditional, Conditional callback,
                            uint16_t priority, float blendTime, uint32_t flags, uint32_t userFlags,
                            SpecialActions special) override;
    // As the fall's: blend 0.1 s.
    void AddStandardTransitionsFrom(xAnimTable* table, const char* fromName) override;
    // Hangs without gravity; the first grab since the reset is announced.
    void Begin() override;
    // Gravity is back over the climb's last 15 %.
    void Update(float dt) override;
    void End() override;
    void UpdateFall(float) override { player->fallingTime = 0.0f; }
};

class zPlayerTriggered : public zCommonPlayerAction
{
public:
    static constexpr int kAnims = 4;
    static constexpr int32_t kNone = 4; // triggeredAnimIndex: no request

    uint32_t GetID() override { return PLAYER_ACTION_TRIGGERED; }
    void AddStates(xAnimTable* table) override;
    void AddActionTransitions(xAnimTable* table) override;
    // Into each of the four states; only the requested one can be entered.
    void AddTransitionsFrom(xAnimTable* table, const char* fromName, Conditional conditional, Conditional callback,
                            uint16_t priority, float blendTime, uint32_t flags, uint32_t userFlags,
                            SpecialActions special) override;
    // Priority 200: ordinary transitions are examined first.
    void AddStandardTransitionsFrom(xAnimTable* table, const char* fromName) override;
    // The requester hears TriggeredAnimDone with the index; the request is used up.
    void End() override;
    void Reset() override { triggeredAnimIndex = kNone; }
    // "PlayTriggeredAnim": the index and the object that asked.
    void Request(int32_t index, xBase* sender);

    xAnimState* triggeredAnims[kAnims] = {};
    xBase* triggeredAnimSender = nullptr;
    int32_t triggeredAnimIndex = kNone;
};

class zCommonPlayerDash : public zCommonPlayerAction
{
public:
    uint32_t GetID() override { return PLAYER_ACTION_DASH; }
    void AddStates(xAnimTable* table) override;
    void AddInternalTransitions(xAnimTable* table) override;
    void AddActionTransitions(xAnimTable* table) override;
    // Into "DashStart01" with a check that answers false: the table never
    // starts a dash.
    void AddTransitionsFrom(xAnimTable* table, const char* fromName, Conditional conditional, Conditional callback,
                            uint16_t priority, float blendTime, uint32_t flags, uint32_t userFlags,
                            SpecialActions special) override;
    // Drains at a third a second while current, refills at one a second otherwise.
    void Timestep(float dt) override;
    void Reset() override { dashAmount = 1.0f; }

    float dashAmount = 1.0f; // 0 to 1; 1 is a full dash
};

class zPlayerCheat : public zCommonPlayerAction
{
public:
    uint32_t GetID() override { return PLAYER_ACTION_CHEAT; }
    void AddStates(xAnimTable* table) override;
    // Every state into "Cheat01" at once while the fly cheat is on; back to
    // idle, walk or run by the stick once it is off.
    void AddActionTransitions(xAnimTable* table) override;
    // Other actions cannot ask for standard transitions into the cheat.
    void AddTransitionsFrom(xAnimTable*, const char*, Conditional, Conditional, uint16_t, float, uint32_t, uint32_t,
                            SpecialActions) override
    {
    }
    void Begin() override { player->fallingTime = 0.0f; }
    void End() override { player->fallingTime = 0.0f; }
    void UpdateFall(float) override { player->fallingTime = 0.0f; }

    static uint32_t anCheatBeginCheck(xAnimTransition* tran, xAnimSingle* single, void* object);
    static uint32_t anCheatEndCheck(xAnimTransition* tran, xAnimSingle* single, void* object);
};

// The base of actions that run a context interaction: no states or
// transitions of its own.
class zCommonPlayerInterAction : public zCommonPlayerAction
{
public:
    void AddStates(xAnimTable*) override {}
    void AddActionTransitions(xAnimTable*) override {}
    void AddTransitionsFrom(xAnimTable*, const char*, Conditional, Conditional, uint16_t, float, uint32_t, uint32_t,
                            SpecialActions) override
    {
    }
    void Begin() override;
    // The interaction stops with the action.
    void End() override;

    zInteractionQV* theInteraction = nullptr;
};
