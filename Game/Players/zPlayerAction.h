// The player's action framework: a player's behaviour split into actions
// (walking, jumping, attacking ...), each a zPlayerAction with a small id, kept
// by the player's zPlayerActionManager in a table indexed by id. The manager
// knows the current action and runs the frame's phases through it; every
// animation state an action makes remembers the action, and a transition whose
// callback is zPlayerAction::ActionChange makes the owner of its destination
// state the current action.
#pragma once

#include "Core/x/xAnim.h"
#include "Core/x/xMath3.h"
#include "Game/Players/zQvContextActionManager.h"

#include <cstdint>

class zPlayer;
class zPlayerActionManager;
struct xEntFrame;
struct xScene;

class zPlayerAction
{
public:
    // The argument of the transition-adding operations: which of an action's
    // transitions is meant (the actions give the special ones meaning).
    enum SpecialActions
    {
        DefaultAction = 0,
        SpecialAction1,
        SpecialAction2,
        SpecialAction3,
        SpecialAction4,
        SpecialAction5,
        SpecialAction6,
        SpecialAction7,
        SpecialAction8,
        SpecialAction9,
        SpecialAction10,
    };

    using Callback = void (*)(zPlayerAction* action);
    using StateCB = xAnimStateCB;
    using StateUpdateCB = xAnimStateUpdateCB;
    using BeforeMatricesCB = xAnimBeforeMatricesCB;
    using Conditional = xAnimConditional;

    zPlayerAction() = default;

    // Slots 1 to 29, in order.
    virtual ~zPlayerAction() = default;
    // Priority 1000, blend 0.15 s, no flags, no guard, no callback.
    virtual void AddStandardTransitionsFrom(xAnimTable* table, const char* fromName);
    // The same as a default transition (transition flag 0x10).
    virtual void AddDefaultTransitionsFrom(xAnimTable* table, const char* fromName);
    // Transitions from the states matching `fromName` into this action.
    virtual void AddTransitionsFrom(xAnimTable* table, const char* fromName, Conditional conditional,
                                    Conditional callback, uint16_t priority, float blendTime, uint32_t flags,
                                    uint32_t userFlags, SpecialActions special) = 0;
    virtual uint32_t GetID() = 0;
    // The manager's enable bit for GetID().
    virtual bool IsEnabled();
    virtual int Query7() { return 0; }
    // Run for every action right after Timestep.
    virtual void FrameHook8(float) {}
    virtual void FrameHook9(float) {}
    virtual void FrameHook10(float) {}
    // Creates the action's animation states.
    virtual void AddStates(xAnimTable* table) = 0;
    // Transitions inside the action.
    virtual void AddInternalTransitions(xAnimTable*) {}
    // Transitions from other actions' states into this one.
    virtual void AddActionTransitions(xAnimTable* table) = 0;
    virtual void Reset() {}
    // The phases: by default the player's own Default member of each.
    virtual void Move(xScene* scene, float dt, xEntFrame* frame);
    virtual void BeginUpdate(float dt);
    virtual void Update(float dt);
    virtual void UpdateFall(float dt);
    virtual void EndUpdate(float dt);
    virtual void Hook20() {}
    virtual int Query21() { return 0; }
    // Every action at the scene's set-up.
    virtual void Setup() {}
    // The action becomes current, stops being current.
    virtual void Begin() {}
    virtual void End() {}
    // Every action when the manager exits.
    virtual void Exit() {}
    // The current action while the player is visible.
    virtual void Render() {}
    // Every action at the start of each frame.
    virtual void Timestep(float) {}
    // A gust of wind on the player; a displacement of the player's own physics.
    virtual void ApplyGust(xVec3&) {}
    virtual void ApplyBasicPhysics(const xVec3&) {}

    // An animation state with this action as its callback data (animation uid 0).
    xAnimState* NewState(xAnimTable* table, const char* name, uint32_t flags, uint32_t userFlags, float speed,
                         const float* boneBlend, const float* timeSnap, float fadeRecip, const uint16_t* fadeOffset,
                         StateCB beforeEnterCB, StateCB beforeEndCB, StateUpdateCB stateCB,
                         BeforeMatricesCB beforeAnimMatricesCB, uint32_t userData);
    // `count` states named by counting the name's trailing digits up.
    void NewStateMany(xAnimTable* table, const char* name, int count, uint32_t flags, uint32_t userFlags, float speed,
                      const float* boneBlend, const float* timeSnap, float fadeRecip, const uint16_t* fadeOffset,
                      StateCB beforeEnterCB, StateCB beforeEndCB, StateUpdateCB stateCB,
                      BeforeMatricesCB beforeAnimMatricesCB, uint32_t userData);
    // A transition with source and destination times 0; without a callback,
    // ActionChange (the destination's action becomes current when it fires).
    xAnimTransition* AddActionTransition(xAnimTable* table, const char* source, const char* destination,
                                         Conditional entryConditional, Conditional exitConditional,
                                         Conditional callback, uint16_t priority, float blendTime, uint32_t flags,
                                         uint32_t userFlags);

    // The action that made the transition's destination state becomes its
    // manager's current action; 0.
    static uint32_t ActionChange(xAnimTransition* transition, xAnimSingle* single, void* data);

    zPlayerActionManager* manager = nullptr;
    zPlayer* player = nullptr;
    Callback cbFunc = nullptr; // after Update, every frame; null: none
};

// The context-interaction search of a player's frame, which the player's
// interaction manager answers (null for a player without one): it collects
// the interactions within reach (ending with the context manager's display
// check), then takes the chosen one as the current interaction.
class zInteractionQV;
class zPlayerInteractionSearch
{
public:
    virtual ~zPlayerInteractionSearch() = default;
    virtual void CollectContextInteractions(zPlayer* player) = 0;
    virtual void SetCurrentInteraction(zInteractionQV* interaction) = 0;
};

class zPlayerActionManager
{
public:
    // An empty action list; Init sizes it.
    zPlayerActionManager() = default;
    ~zPlayerActionManager();
    zPlayerActionManager(const zPlayerActionManager&) = delete;
    zPlayerActionManager& operator=(const zPlayerActionManager&) = delete;

    // Room for `count` actions (ids 0 to count - 1), none current; the enable
    // words are not cleared (Reset sets them). False when memory is short.
    bool Init(uint32_t count);
    // The action takes its manager and player and is filed under its id, which
    // it returns; an id at or past the Init count is refused (reported, -1).
    int Add(zPlayer* player, zPlayerAction* action);
    // No current action; every action's Setup; the context manager's set-up.
    void Setup();
    // The current action ends; every action's Reset (the idle action makes itself
    // current); every action enabled; the context manager's reset.
    void Reset();
    // The context manager's exit; no current action; every action's exit hook.
    void Exit();
    // The current action's End (with nextActionID the new id while it runs),
    // then `next` becomes current and Begins; also when `next` is current.
    void SetCurrentAction(zPlayerAction* next);
    // The current action's id; -1 (0xFFFFFFFF) when there is none.
    uint32_t GetCurrentActionID() const;
    zPlayerAction* GetCurrentAction() const { return currentAction; }
    // The enable bit of the id; false for an id at or past the Init count.
    bool IsEnabled(uint32_t id) const;
    // The action filed under `id`; null for none or an id out of range.
    zPlayerAction* GetAction(uint32_t id) const;

    void AddStates(xAnimTable* table);
    void AddTransitions(xAnimTable* table);
    void AddStandardTransitionsTo(uint32_t id, xAnimTable* table, const char* fromName);
    void AddDefaultTransitionsTo(uint32_t id, xAnimTable* table, const char* fromName);
    void AddTransitionsTo(uint32_t id, xAnimTable* table, const char* fromName, zPlayerAction::Conditional conditional,
                          zPlayerAction::Conditional callback, uint16_t priority, float blendTime, uint32_t flags,
                          uint32_t userFlags, zPlayerAction::SpecialActions special);

    // Start of the frame: every action's time step and hooks, the interaction
    // search, then the current action's BeginUpdate (the player's defaults when
    // none is current), then a new collection of context actions.
    void BeginUpdate(zPlayer* player, float dt);
    // The current action's Update and its callback (the player's default
    // update when none is current).
    void Update(zPlayer* player, float dt);

    zPlayerAction** actionList = nullptr; // entry i: the action whose id is i
    zPlayerAction* currentAction = nullptr;
    uint32_t listSize = 0;
    uint32_t prevActionID = 0; // the current action's id before the last switch
    uint32_t nextActionID = 0; // the id switched to, only while the old action's End runs
    uint32_t* enableFlags = nullptr; // bit i: action i enabled
    uint32_t enableFlagsCount = 0;   // listSize / 32 + 1
    zQvContextActionManager contextManager;
    zPlayerInteractionSearch* interactionSearch = nullptr; // the player's; null: none

private:
    void Free();
};
