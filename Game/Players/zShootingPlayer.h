// The shooting player: a pointer-steered helper on the villain's body that
// drives the player's pointer markers. Its shown states, its one action with
// the transition table that follows currentState, the hover height it takes
// for the hero's goo state, and its set-up from the marker images.
#pragma once

#include "Game/Players/zCommonPlayerAction.h"
#include "Game/Players/zGrumwickPlayer.h"

#include <cstdint>

enum shootingState
{
    SHOOTING_Hidden = 0,
    SHOOTING_Idle = 1,
    SHOOTING_Enter = 2,
    SHOOTING_Exit = 3,
    SHOOTING_Talk = 4,
    SHOOTING_Shake = 5,
    SHOOTING_ShakeMiss = 6,
    SHOOTING_ZapStun = 7,
    SHOOTING_ZapHurt = 8,
    SHOOTING_ZapMiss = 9,
};

// The shooting player's gestures work as the villain's do.
using zShootingSwingGesture = zGrumwickSwingGesture;
using zShootingShakeGesture = zGrumwickShakeGesture;

// The high hover spot is taken while the hero absorbs, is filled with or
// drains goo; at the 75, 50 and 25 levels it keeps the low one.
bool zShootingHoversHigh(int32_t gooState);

class zShootingPlayer;

// The shooting player's one action: its shown states and the transitions
// that follow the player's currentState.
class zPlayerIdleShooting : public zCommonPlayerAction
{
public:
    uint32_t GetID() override { return 0; }
    void AddStates(xAnimTable* table) override;
    void AddInternalTransitions(xAnimTable* table) override;
    void AddActionTransitions(xAnimTable*) override {}
    void AddTransitionsFrom(xAnimTable* table, const char* fromName, Conditional conditional, Conditional callback,
                            uint16_t priority, float blendTime, uint32_t flags, uint32_t userFlags,
                            SpecialActions special) override;
    void Reset() override;
    zShootingPlayer* Shooter() const;
};

class zShootingPlayer : public zCommonPlayer
{
public:
    static constexpr uint32_t kFireFlag = 0x2000000; // states it may fire from

    explicit zShootingPlayer(World::EntityHandleBase* handle) : zCommonPlayer(handle) {}
    ~zShootingPlayer() override;

    void Init(const Sext::xEntPlayerAsset* asset) override;
    void Reset() override;
    void InitActions() override;
    // Without its marker images (Init stopped early) it has no target and
    // only stays hidden.
    void DefaultUpdate(float dt) override;
    uint32_t GetBehaviorSetRefHash() override;
    float GetCapsuleHeight() override { return 1.0f; }
    bool GetGoodPos(zCommonPlayer*, int) override { return false; }

    // The pointer markers (the green one stands for the warning, error and
    // health markers too) and the target on them. False, nothing set up, when
    // an image is missing.
    bool StartPointer(zUIImage* green, zUIImage* red, zUIImage* viewImage);

    shootingState currentState = SHOOTING_Hidden;
    zGrumwickAppearance appearance; // `visible` is the player's `appear`
    zGrumwickHover hover;
    zGrumwickOwnerWatch owner;
    xVec3 emitterPos{};
    xVec3 lookAtPos{};
    xVec3 emitterLookAtDir{1.0f, 0.0f, 0.0f};
    bool pointerReady = false; // Init went past the marker images
    zPlayerIdleShooting idle;

private:
    void ClearBody();
};

// Makes a shooting player (memory from the player tag); null when memory is
// short.
zPlayer* zShootingPlayerCreate();
