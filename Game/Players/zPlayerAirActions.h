// The common actions of the air: the jump (5), the base of the characters'
// double jumps, the fall with its high variant (6), the landing chosen by a
// hint (7) and the fall to death that kills the players and restarts the
// scene (14).
#pragma once

#include "Game/Players/zCommonPlayerAction.h"

class zPlayerJump : public zCommonPlayerAction
{
public:
    uint32_t GetID() override { return PLAYER_ACTION_JUMP; }
    void AddStates(xAnimTable* table) override;
    void AddActionTransitions(xAnimTable* table) override;
    void AddTransitionsFrom(xAnimTable* table, const char* fromName, Conditional conditional, Conditional callback,
                            uint16_t priority, float blendTime, uint32_t flags, uint32_t userFlags,
                            SpecialActions special) override;
    void Begin() override;
    void End() override { jumped = false; }
    void Move(xScene* scene, float dt, xEntFrame* frame) override;
    void ApplyGust(xVec3& gust) override;
    void Timestep(float dt) override;
    // The context button pressed on the floor, once until End.
    bool JumpCheck();

    bool jumped = false;
    float time = 0.0f;    // seconds since take-off
    float y = 0.0f;       // take-off height
    float gustTime = 0.0f; // seconds during which gusts push the jumper
};

// The base of the characters' double jumps: no states or entries of its own.
class zPlayerDoubleJump : public zCommonPlayerAction
{
public:
    static constexpr float kTakeOffSquared = 228.8f; // the take-off speed squared (units/s)^2

    uint32_t GetID() override { return 0; }
    void AddStates(xAnimTable*) override {}
    void AddActionTransitions(xAnimTable* table) override;
    void AddTransitionsFrom(xAnimTable*, const char*, Conditional, Conditional, uint16_t, float, uint32_t, uint32_t,
                            SpecialActions) override
    {
    }
    void Begin() override;
    void End() override;
    void Reset() override { doubleJumped = false; }
    void Timestep(float dt) override;
    // Its own vertical acceleration in place of the scene's gravity.
    void Move(xScene* scene, float dt, xEntFrame* frame) override;

    bool doubleJumped = false;
    float timer = 0.0f;
};

class zPlayerFall : public zCommonPlayerAction
{
public:
    static constexpr float kHighFall = 12.0f; // units below fallYPos

    uint32_t GetID() override { return PLAYER_ACTION_FALL; }
    void AddStates(xAnimTable* table) override;
    void AddInternalTransitions(xAnimTable* table) override;
    void AddActionTransitions(xAnimTable* table) override;
    // "FallMoving01" with SpecialAction1, else "FallIdle01".
    void AddTransitionsFrom(xAnimTable* table, const char* fromName, Conditional conditional, Conditional callback,
                            uint16_t priority, float blendTime, uint32_t flags, uint32_t userFlags,
                            SpecialActions special) override;
    // Blend 0.1 s.
    void AddStandardTransitionsFrom(xAnimTable* table, const char* fromName) override;
    void Begin() override;
    bool FallHighCheck();

    float fallYPos = 0.0f; // the height the fall began at
    int32_t beginFall = 0;
};

class zPlayerLand : public zCommonPlayerAction
{
public:
    static constexpr uint32_t kDefaultHint = 0x44464C54; // "DFLT"

    uint32_t GetID() override { return PLAYER_ACTION_LAND; }
    void AddStates(xAnimTable* table) override;
    void AddInternalTransitions(xAnimTable* table) override;
    void AddActionTransitions(xAnimTable* table) override;
    // The high landing with SpecialAction1; else by speed class.
    void AddTransitionsFrom(xAnimTable* table, const char* fromName, Conditional conditional, Conditional callback,
                            uint16_t priority, float blendTime, uint32_t flags, uint32_t userFlags,
                            SpecialActions special) override;
    // Blend 0.05 s.
    void AddStandardTransitionsFrom(xAnimTable* table, const char* fromName) override;
    void Reset() override { landHint = 0; }
    // The landing state's file: the multi-file entry of landHint (or
    // "DFLT"); the hint is used up.
    void LandBeforeEnter(xAnimState* state);
    static void anLandBeforeEnter(xAnimPlay* play, xAnimState* state, void* object);

    uint32_t landHint = 0; // four-character code; 0: the default
};

class zPlayerFallToDeath : public zCommonPlayerAction
{
public:
    static constexpr float kDepth = 200.0f;       // units below the floor position
    static constexpr float kResetDelay = 2.0f;    // seconds

    uint32_t GetID() override { return PLAYER_ACTION_FALL_TO_DEATH; }
    void AddStates(xAnimTable* table) override;
    void AddInternalTransitions(xAnimTable* table) override;
    // No transitions out: the scene's restart ends it.
    void AddActionTransitions(xAnimTable*) override {}
    void AddTransitionsFrom(xAnimTable* table, const char* fromName, Conditional conditional, Conditional callback,
                            uint16_t priority, float blendTime, uint32_t flags, uint32_t userFlags,
                            SpecialActions special) override;
    // Every player killed.
    void Begin() override;
    // From 2 s on, the scene restarts every frame.
    void Update(float dt) override;
    // A fall without end, or 200 units below the floor position.
    bool StartCheck();

    float timer = 0.0f;
};
