// The bodiless pointer player: a common player that is never shown and whose
// whole behaviour is the villain's pointer work (aiming, grabbing, shaking,
// zapping) seen from the camera, without a time or distance limit on a grab
// and without spending energy on a shake.
#pragma once

#include "Game/Players/zCommonPlayerAction.h"
#include "Game/Players/zGrumwickPlayerShakeHelper.h"

// Its one action: one looping state from which it may fire.
class zPlayerIdleHub : public zCommonPlayerAction
{
public:
    uint32_t GetID() override { return 0; }
    void AddStates(xAnimTable* table) override;
    void AddActionTransitions(xAnimTable*) override {}
    void AddTransitionsFrom(xAnimTable* table, const char* fromName, Conditional conditional, Conditional callback,
                            uint16_t priority, float blendTime, uint32_t flags, uint32_t userFlags,
                            SpecialActions special) override;
    void Reset() override;
};

class zQXHubPlayer : public zCommonPlayer
{
public:
    explicit zQXHubPlayer(World::EntityHandleBase* handle) : zCommonPlayer(handle) {}
    ~zQXHubPlayer() override;

    void Init(const Sext::xEntPlayerAsset* asset) override;
    void Reset() override;
    void InitActions() override;
    // The pointer's frame from the camera; the entity stays hidden. Without
    // the markers (Init stopped early) it only stays hidden.
    void DefaultUpdate(float dt) override;
    uint32_t GetBehaviorSetRefHash() override;
    float GetCapsuleHeight() override { return 1.0f; }
    bool GetGoodPos(zCommonPlayer*, int) override { return false; }

    // The green and red markers' names for a player index: the first
    // player's, or those whose names end in "0".
    struct MarkerNames
    {
        const char* green;
        const char* red;
    };
    static MarkerNames MarkerNamesFor(int playerIndex);
    // The pointer set up on these markers (the green one stands for the
    // warning, error and health markers too): the target and the helper with
    // the hub's tuning. False, nothing set up, when one is missing.
    bool StartPointer(zUIImage* green, zUIImage* red, zUIImage* viewImage);

    zGrumwickPlayerShakeHelper shakeHelper;
    bool helperReady = false; // Init went past the markers
    zPlayerIdleHub idle;
};

zPlayer* zQXHubPlayerCreate();
