// The goo-filled hero's slam from a jump or a fall: the short rise (38), the
// fast fall (39) and the landing (40), which empties the goo. The rise and
// the fall set the hero's vertical velocity themselves with its gravity
// suspended.
#pragma once

#include "Game/Hero/zQXPlayerAction.h"

class zPlayerSlamStartQX : public zQXPlayerAction
{
public:
    static constexpr float kSwingSquared = 0.3025f; // a nunchuk swing of length 0.55
    static constexpr int kSwingSettled = 5;          // a swing counts below this stability count

    uint32_t GetID() override { return QX_ACTION_SLAM_START; }
    void AddTransitionsFrom(xAnimTable* table, const char* fromName, Conditional check, Conditional callback,
                            uint16_t priority, float blendTime, uint32_t flags, uint32_t userFlags,
                            SpecialActions special) override;
    void AddStates(xAnimTable* table) override;
    void AddActionTransitions(xAnimTable* table) override;
    // The rise: ACCELERATION (AIRTIME - time) up, gravity suspended.
    void Move(xScene* scene, float dt, xEntFrame* frame) override;
    void Begin() override;
    void End() override;

    // Goo-filled, with control, and the slam input: C of the Classic or
    // GameCube layouts, else a swing of the nunchuk.
    bool SlamCheck();
    static uint32_t anSlamCheck(xAnimTransition* tran, xAnimSingle* single, void* object);
    // Of the rise state the layer plays: the rise has stopped rising.
    static uint32_t anSlamApexCheck(xAnimTransition* tran, xAnimSingle* single, void* object);

    float time = 0.0f;         // seconds since the rise began
    float AIRTIME = 0.0f;      // seconds until the rising speed reaches 0
    float ACCELERATION = 0.0f; // units a second squared
    float VELTHRESHOLD = 0.0f; // units a second: below it the fall takes over
};

class zPlayerSlamFallQX : public zQXPlayerAction
{
public:
    static constexpr float kStartSpeed = -13.0f; // units a second
    static constexpr float kAcceleration = 30.0f; // units a second squared, downward
    static constexpr float kMaxSpeed = -50.0f;    // units a second

    uint32_t GetID() override { return QX_ACTION_SLAM_FALL; }
    void AddTransitionsFrom(xAnimTable* table, const char* fromName, Conditional check, Conditional callback,
                            uint16_t priority, float blendTime, uint32_t flags, uint32_t userFlags,
                            SpecialActions special) override;
    void AddStates(xAnimTable* table) override;
    void AddActionTransitions(xAnimTable* table) override;
    // Faster down to kMaxSpeed, no steering.
    void Move(xScene* scene, float dt, xEntFrame* frame) override;
    void Begin() override;
    void End() override;

    // Of the fall state the layer plays: the landing's explosion is queued at
    // every evaluation; true once the hero stands on the floor.
    static uint32_t anSlamLandCheck(xAnimTransition* tran, xAnimSingle* single, void* object);

    // The landing guard's sphere explosion (nothing sets them: they stay 0).
    float radius = 0.0f, damage = 0.0f, awayKnockback = 0.0f, upKnockback = 0.0f;
};

class zPlayerSlamLandQX : public zQXPlayerAction
{
public:
    uint32_t GetID() override { return QX_ACTION_SLAM_LAND; }
    void AddTransitionsFrom(xAnimTable* table, const char* fromName, Conditional check, Conditional callback,
                            uint16_t priority, float blendTime, uint32_t flags, uint32_t userFlags,
                            SpecialActions special) override;
    void AddStates(xAnimTable* table) override;
    void AddActionTransitions(xAnimTable* table) override;
    void Move(xScene* scene, float dt, xEntFrame* frame) override;
    // No goo and no fluid left.
    void Begin() override;
    // 0x321FA55F to the hero, however the landing ends.
    void End() override;
};
