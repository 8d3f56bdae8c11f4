// The hero's locomotion on the ground: walking (2), running with its variants
// (3), the half turn on the spot (19) and the short landing after a jump or a
// fall (7). Each adds its states, links them among themselves, offers the
// entries through which other actions hand the hero to it and hands the hero
// over from its states; the speed and the turn of the hero on the ground are
// its movement's (zQXPlayerMovement.cpp), except for the half turn, which
// turns the hero itself.
#pragma once

#include "Game/Hero/zQXPlayerAction.h"

class zPlayerWalkQX : public zQXPlayerAction
{
public:
    // The walk cycle's window, in seconds, inside which a run starts straight
    // in the run loop rather than through a run start.
    static constexpr float kDirectRunFrom = 0.36667f; // exclusive
    static constexpr float kDirectRunTo = 0.8333f;    // inclusive
    static constexpr float kDirectRunDestTime = 0.1f;
    static constexpr float kDirectRunBlend = 0.13333334f;

    uint32_t GetID() override { return QX_ACTION_WALK; }
    void AddTransitionsFrom(xAnimTable* table, const char* fromName, Conditional check, Conditional callback,
                            uint16_t priority, float blendTime, uint32_t flags, uint32_t userFlags,
                            SpecialActions special) override;
    void AddStates(xAnimTable* table) override;
    void AddInternalTransitions(xAnimTable* table) override;
    void AddActionTransitions(xAnimTable* table) override;
    // On the floor, no double jump and the spin glide allowed again.
    void Begin() override;

    // Goo-filled: from the goo walk start up (a goo-filled hero never runs);
    // otherwise between the walk start (inclusive) and the run start.
    bool WalkCheck();
    bool WalkSlipperyCheck();
    // The stick asks for a run and the walk cycle (`single`'s time) is outside
    // (kDirectRunFrom, kDirectRunTo], or inside it.
    bool WalkToRun1Check(xAnimSingle* single);
    bool WalkToRun2Check(xAnimSingle* single);

    static uint32_t anWalkRegularCheck(xAnimTransition* tran, xAnimSingle* single, void* object);
    static uint32_t anWalkSlipperyCheck(xAnimTransition* tran, xAnimSingle* single, void* object);
    // Of the walk state the layer plays.
    static uint32_t anWalkToRun1Check(xAnimTransition* tran, xAnimSingle* single, void* object);
    static uint32_t anWalkToRun2Check(xAnimTransition* tran, xAnimSingle* single, void* object);
};

class zPlayerRunQX : public zQXPlayerAction
{
public:
    uint32_t GetID() override { return QX_ACTION_RUN; }
    void AddTransitionsFrom(xAnimTable* table, const char* fromName, Conditional check, Conditional callback,
                            uint16_t priority, float blendTime, uint32_t flags, uint32_t userFlags,
                            SpecialActions special) override;
    void AddStates(xAnimTable* table) override;
    void AddInternalTransitions(xAnimTable* table) override;
    void AddActionTransitions(xAnimTable* table) override;
    // As the walk's.
    void Begin() override;

    // Never goo-filled; the stick at least the run start.
    bool RunCheck();
    bool RunSlipperyCheck();
    // Enemies nearby, never in the hub scene.
    bool RunBraveCheck();
    // Every enemy defeated (or the success forced).
    bool RunSuccessCheck();
    bool RunRegularCheck();
    bool RunRegularNormalCheck();
    bool RunRegularHappyCheck();
    bool RunRegularHappierCheck();

    static uint32_t anRunSlipperyCheck(xAnimTransition* tran, xAnimSingle* single, void* object);
    static uint32_t anRunBraveCheck(xAnimTransition* tran, xAnimSingle* single, void* object);
    static uint32_t anRunSuccessCheck(xAnimTransition* tran, xAnimSingle* single, void* object);
    static uint32_t anRunRegularNormalCheck(xAnimTransition* tran, xAnimSingle* single, void* object);
    static uint32_t anRunRegularHappyCheck(xAnimTransition* tran, xAnimSingle* single, void* object);
    static uint32_t anRunRegularHappierCheck(xAnimTransition* tran, xAnimSingle* single, void* object);
};

class zPlayerTurn180QX : public zQXPlayerAction
{
public:
    static constexpr float kStartDot = -0.5f;           // 120 degrees away or more
    static constexpr float kStartDotGoo = -0.7777778f;  // about 141 degrees
    static constexpr float kDoneDot = 0.99999f;
    static constexpr float kTurnRate = 720.0f;    // degrees a second
    static constexpr float kTurnRateGoo = 360.0f; // degrees a second

    uint32_t GetID() override { return QX_ACTION_TURN_180; }
    void AddTransitionsFrom(xAnimTable* table, const char* fromName, Conditional check, Conditional callback,
                            uint16_t priority, float blendTime, uint32_t flags, uint32_t userFlags,
                            SpecialActions special) override;
    void AddStates(xAnimTable* table) override;
    void AddActionTransitions(xAnimTable* table) override;
    // Turns the hero toward targetVector by the turn rate (the last step lands
    // on it and sets turn180Done), then moves it without stick control.
    void Move(xScene* scene, float dt, xEntFrame* frame) override;
    void Begin() override { turn180Done = false; }

    // Not on quicksand nor with any power-up or look; the camera-relative
    // stick far enough behind the hero's facing, which becomes the target.
    bool Turn180Check();
    bool Turn180DoneCheck();

    static uint32_t anTurn180Check(xAnimTransition* tran, xAnimSingle* single, void* object);
    // Of the turn state the layer plays.
    static uint32_t anTurn180DoneCheck(xAnimTransition* tran, xAnimSingle* single, void* object);

    xVec3 targetVector{}; // unit, in world space
    bool turn180Done = false;
};

class zPlayerLandQX : public zQXPlayerAction
{
public:
    uint32_t GetID() override { return QX_ACTION_LAND; }
    // Blend 0.05 s.
    void AddStandardTransitionsFrom(xAnimTable* table, const char* fromName) override;
    void AddTransitionsFrom(xAnimTable* table, const char* fromName, Conditional check, Conditional callback,
                            uint16_t priority, float blendTime, uint32_t flags, uint32_t userFlags,
                            SpecialActions special) override;
    void AddStates(xAnimTable* table) override;
    void AddActionTransitions(xAnimTable* table) override;
    // No double jump; the spin glide allowed again.
    void Begin() override;

    // Of the landing state the layer plays: the landing enabled and no goo.
    static uint32_t anNotFluidCheck(xAnimTransition* tran, xAnimSingle* single, void* object);
};
