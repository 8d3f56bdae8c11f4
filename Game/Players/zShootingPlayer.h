// The shooting player: a pointer-steered helper on the villain's body that
// drives the player's pointer markers. It fades in for a human, hovers at the
// hero's shoulder (high only while the hero takes in, is filled with or drains
// goo), turns its beam emitter toward what it aims at and runs its pointer
// work; its one action follows currentState.
#pragma once

#include "Game/Players/zCommonPlayerAction.h"
#include "Game/Players/zGrumwickPlayer.h"
#include "Game/Players/zShootingPlayerShakeHelper.h"

#include <cstdint>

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
    // Without its marker images (Init stopped early) it has no target, helper
    // or probe and only stays hidden; without a hero it stays hidden and
    // skips its hover and aim.
    void DefaultUpdate(float dt) override;
    uint32_t GetBehaviorSetRefHash() override;
    // The villain's constrained emitter path; the animation never controls it.
    void AfterAnimMatrices(xAnimPlay* play, Math::Matrix43* joints, Math::Quaternion* rotations,
                           Math::Vector* scales, Math::Vector* translations, int bones) override;
    static void RotateToLookAt(xMat3x3& out, const xMat4x3& current, const xVec3& lookAt, float dt)
    {
        zGrumwickRotateToLookAt(out, current, lookAt, dt);
    }
    float GetCapsuleHeight() override { return 1.0f; }
    bool GetGoodPos(zCommonPlayer*, int) override { return false; }

    // The pointer markers (the green one stands for the warning, error and
    // health markers too) and the target on them. False, nothing set up, when
    // an image is missing.
    bool StartPointer(zUIImage* green, zUIImage* red, zUIImage* viewImage);

    shootingState currentState = SHOOTING_Hidden;
    hkpShapePhantom* phantomShooting = nullptr;
    zGrumwickAppearance appearance; // `visible` is the player's `appear`
    zGrumwickHover hover;
    xBase* stunElectricArc = nullptr;
    xBase* damageElectricArc = nullptr;
    xBase* shakeElectricArc = nullptr;
    zGrumwickOwnerWatch owner;
    zShootingPlayerShakeHelper shakeHelper;
    xVec3 emitterPos{};
    xVec3 lookAtPos{};
    xVec3 emitterLookAtDir{1.0f, 0.0f, 0.0f};
    bool pointerReady = false; // Init went past the marker images
    zPlayerIdleShooting idle;

private:
    void ClearBody();
    void SetShown(bool shown);
};

// Makes a shooting player (memory from the player tag); null when memory is
// short.
zPlayer* zShootingPlayerCreate();
