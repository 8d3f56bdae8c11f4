// The common actions on the ground: idle with its extra idles (0), walk start
// (16), walk (2), run with the fast-run states (3), skid stop (1) and slip (4).
#pragma once

#include "Game/Players/zCommonPlayerAction.h"

class zPlayerIdle : public zCommonPlayerAction
{
public:
    uint32_t GetID() override { return PLAYER_ACTION_IDLE; }
    void AddStates(xAnimTable* table) override;
    void AddInternalTransitions(xAnimTable* table) override;
    void AddActionTransitions(xAnimTable* table) override;
    void AddTransitionsFrom(xAnimTable* table, const char* fromName, Conditional conditional, Conditional callback,
                            uint16_t priority, float blendTime, uint32_t flags, uint32_t userFlags,
                            SpecialActions special) override;
    // "Idle01" plays from its start and idle is current; the next extra idle drawn.
    void Reset() override;
    void Begin() override { IdleCB(); }
    // The fall starts from here: its fallYPos is the model's height.
    void End() override;
    // On a floor, the gust's horizontal part moves the player.
    void ApplyGust(xVec3& gust) override;

    // More than a quarter of the maximum health and idle for the scene's
    // ExtraIdleDelay seconds.
    bool InactiveCheck();
    // Draws the next extra idle (2 to 5, never the one just played), then IdleCB.
    void InactiveIdleCB();
    // A launch reaction is over; the idle time starts again.
    void IdleCB();

    int32_t previousExtraIdle = 0;
    int32_t nextExtraIdle = 0;
};

class zPlayerWalkStart : public zCommonPlayerAction
{
public:
    uint32_t GetID() override { return PLAYER_ACTION_WALK_START; }
    void AddStates(xAnimTable* table) override;
    void AddActionTransitions(xAnimTable* table) override;
    // Always with a 0.05 s blend.
    void AddTransitionsFrom(xAnimTable* table, const char* fromName, Conditional conditional, Conditional callback,
                            uint16_t priority, float blendTime, uint32_t flags, uint32_t userFlags,
                            SpecialActions special) override;
    void Update(float dt) override;
    // The stick was just pushed: no speed class last frame, one now.
    bool StartWalkCheck();
};

class zPlayerWalk : public zCommonPlayerAction
{
public:
    uint32_t GetID() override { return PLAYER_ACTION_WALK; }
    void AddStates(xAnimTable* table) override;
    void AddActionTransitions(xAnimTable* table) override;
    void AddTransitionsFrom(xAnimTable* table, const char* fromName, Conditional conditional, Conditional callback,
                            uint16_t priority, float blendTime, uint32_t flags, uint32_t userFlags,
                            SpecialActions special) override;
};

class zPlayerRun : public zCommonPlayerAction
{
public:
    uint32_t GetID() override { return PLAYER_ACTION_RUN; }
    void AddStates(xAnimTable* table) override;
    void AddInternalTransitions(xAnimTable* table) override;
    void AddActionTransitions(xAnimTable* table) override;
    void AddTransitionsFrom(xAnimTable* table, const char* fromName, Conditional conditional, Conditional callback,
                            uint16_t priority, float blendTime, uint32_t flags, uint32_t userFlags,
                            SpecialActions special) override;
    void Begin() override { runTimer = 0.0f; }
    // Time with the stick at 0.95 or more counts up; less starts it again.
    void Update(float dt) override;

    float runTimer = 0.0f; // seconds at a full stick
};

class zPlayerSkidStop : public zCommonPlayerAction
{
public:
    uint32_t GetID() override { return PLAYER_ACTION_SKID_STOP; }
    void AddStates(xAnimTable* table) override;
    void AddActionTransitions(xAnimTable* table) override;
    // The characters enter the skid stop with transitions of their own.
    void AddTransitionsFrom(xAnimTable*, const char*, Conditional, Conditional, uint16_t, float, uint32_t, uint32_t,
                            SpecialActions) override
    {
    }
};

class zPlayerSlip : public zCommonPlayerAction
{
public:
    uint32_t GetID() override { return PLAYER_ACTION_SLIP; }
    void AddStates(xAnimTable* table) override;
    void AddActionTransitions(xAnimTable* table) override;
    void AddTransitionsFrom(xAnimTable* table, const char* fromName, Conditional conditional, Conditional callback,
                            uint16_t priority, float blendTime, uint32_t flags, uint32_t userFlags,
                            SpecialActions special) override;
    // Priority 1100: a slip is examined ahead of walking and running.
    void AddStandardTransitionsFrom(xAnimTable* table, const char* fromName) override;
    void Reset() override { slipping = 0; }
    void ApplyGust(xVec3& gust) override;

    int32_t slipping = 0; // 1 on a slippery floor (set by the characters)
};
