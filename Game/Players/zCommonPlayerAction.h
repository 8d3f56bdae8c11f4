// The base of the common players' actions (zCommonPlayerAction): the
// conventions every common and character action shares (states at speed 1.0
// tagged with their action, entry checks that take the destination state's
// action and ask whether it is enabled, internal transitions that keep the
// action current), the shared floor, fall, walk and run checks, and the
// normal transitions into idle, walk and run.
#pragma once

#include "Core/x/xAnimPlay.h"
#include "Game/Players/zCommonPlayer.h"
#include "Game/Players/zPlayerAction.h"

#include <cstdint>
#include <initializer_list>

class zCommonPlayerAction : public zPlayerAction
{
public:
    static constexpr uint16_t kPriority = 1000; // of the standard transitions
    static constexpr float kBlend = 0.15f;      // seconds, of the standard transitions

    // The player's frame moves by v this frame (mode bit 0x2).
    void ApplyBasicPhysics(const xVec3& v) override;

    zCommonPlayer* Player() const { return static_cast<zCommonPlayer*>(player); }

    // --- Shared checks on the action's player ---------------------------------------
    // Floor contact, zPlayerFlags 0x2000 clear and a vertical velocity of 0.01
    // or less.
    bool JumpLandCheck();
    bool LandCheck() { return JumpLandCheck(); }
    // No floor contact for more than 0.15 s.
    bool FallCheck();
    // Control, the walk speed class and no slip.
    bool WalkCheck();
    // Control, the run speed class and no slip.
    bool RunCheck();
    bool MoveCheck();
    // The player has control: no control-off bit, or AI-driven.
    bool HasControl();

    // Entry checks: the transition's destination action enabled, then its check.
    static uint32_t anMoveCheck(xAnimTransition* tran, xAnimSingle* single, void* object);
    static uint32_t anWalkCheck(xAnimTransition* tran, xAnimSingle* single, void* object);
    static uint32_t anRunCheck(xAnimTransition* tran, xAnimSingle* single, void* object);
    static uint32_t anLandCheck(xAnimTransition* tran, xAnimSingle* single, void* object);
    static uint32_t anFallCheck(xAnimTransition* tran, xAnimSingle* single, void* object);

    // The action of a transition's destination state when it is a T and
    // enabled; null otherwise.
    template <class T>
    static T* EnteredAction(xAnimTransition* tran)
    {
        auto* action = tran && tran->Dest ? static_cast<zPlayerAction*>(tran->Dest->CallbackData) : nullptr;
        auto* typed = dynamic_cast<T*>(action);
        return typed && typed->IsEnabled() ? typed : nullptr;
    }
    // The action of the state a layer plays when it is a T; null otherwise.
    template <class T>
    static T* PlayingAction(xAnimSingle* single)
    {
        auto* action = single && single->State ? static_cast<zPlayerAction*>(single->State->CallbackData) : nullptr;
        return dynamic_cast<T*>(action);
    }

protected:
    // The model's position; the origin without a model.
    xVec3 ModelPosition() const;
    // The first animation layer of the player's model; null without one.
    xAnimSingle* FirstLayer() const;

    // A state of this action: speed 1.0, no bone blend, time snap or fade.
    xAnimState* AddState(xAnimTable* table, const char* name, uint32_t flags, uint32_t userFlags,
                         StateCB beforeEnter = nullptr);
    // `count` such states named by counting the name's trailing digits up.
    void AddStates(xAnimTable* table, const char* name, int count, uint32_t flags, uint32_t userFlags,
                   StateCB beforeEnter = nullptr);
    // A transition between this action's own states: the action stays current
    // (no End or Begin) whatever the callback does.
    xAnimTransition* AddInternal(xAnimTable* table, const char* source, const char* destination, Conditional exitCheck,
                                 Conditional callback, uint16_t priority, float blendTime, uint32_t flags = 0);
    // Standard transitions from `fromName` into each of the actions `ids`.
    void AddStandardInto(xAnimTable* table, const char* fromName, std::initializer_list<uint32_t> ids);
    // Transitions from `fromName` into each of `ids` through their own entries.
    void AddInto(xAnimTable* table, const char* fromName, std::initializer_list<uint32_t> ids, uint16_t priority,
                 float blendTime, uint32_t flags, SpecialActions special = DefaultAction);
};

// The transitions that return a state to the ground: into idle (0), walk (2)
// and run (3) with these values, as default transitions (flags | 0x10).
void zCommonPlayerActionsNormalTransitions(zPlayerActionManager* manager, xAnimTable* table, const char* fromName,
                                           zPlayerAction::Conditional conditional, zPlayerAction::Conditional callback,
                                           uint16_t priority, uint32_t flags, uint32_t userFlags, float blendTime);
