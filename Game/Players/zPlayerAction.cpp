// The player's actions and their manager.
#include "Game/Players/zPlayerAction.h"

#include "Core/x/xAnim.h"
#include "Engine/Memory/GlobalHeap.h"
#include "Game/Players/zPlayer.h"
#include "Platform/OS/OS.h"

#include <cstring>

namespace {

// Both shorthand adders below use these two values, so a change here alters standard and default
// transitions alike.
constexpr uint16_t kStandardPriority = 1000;
constexpr float kStandardBlend = 0.15f; // seconds

} // namespace

// --- zPlayerAction --------------------------------------------------------------------

void zPlayerAction::AddStandardTransitionsFrom(xAnimTable* table, const char* fromName)
{
    // The two nulls are the conditional and the callback. The call is virtual, so each concrete
    // action decides which of its states these transitions lead to.
    AddTransitionsFrom(table, fromName, nullptr, nullptr, kStandardPriority, kStandardBlend, 0, 0, DefaultAction);
}

void zPlayerAction::AddDefaultTransitionsFrom(xAnimTable* table, const char* fromName)
{
    AddTransitionsFrom(table, fromName, nullptr, nullptr, kStandardPriority, kStandardBlend, AnimTran_Default, 0,
                       DefaultAction);
}

bool zPlayerAction::IsEnabled()
{
    // Until Add has set the manager, an action counts as disabled.
    return manager && manager->IsEnabled(GetID());
}

void zPlayerAction::Move(xScene* scene, float dt, xEntFrame* frame)
{
    // This and the four phases below are fallbacks. An override replaces the player's default work
    // for that phase unless it calls the base version itself, and without a player the phase does
    // nothing.
    if (player)
        player->DefaultMove(scene, dt, frame);
}

void zPlayerAction::BeginUpdate(float dt)
{
    if (player)
        player->DefaultBeginUpdate(dt);
}

void zPlayerAction::Update(float dt)
{
    if (player)
        player->DefaultUpdate(dt);
}

void zPlayerAction::UpdateFall(float dt)
{
    if (player)
        player->DefaultUpdateFall(dt);
}

void zPlayerAction::EndUpdate(float dt)
{
    if (player)
        player->DefaultEndUpdate(dt);
}

xAnimState* zPlayerAction::NewState(xAnimTable* table, const char* name, uint32_t flags, uint32_t userFlags,
                                    float speed, const float* boneBlend, const float* timeSnap, float fadeRecip,
                                    const uint16_t* fadeOffset, StateCB beforeEnterCB, StateCB beforeEndCB,
                                    StateUpdateCB stateCB, BeforeMatricesCB beforeAnimMatricesCB, uint32_t userData)
{
    // Passing this as the callback data is what lets ActionChange find the owner of a state later.
    // It goes in as a zPlayerAction pointer, the same type ActionChange casts back to.
    return xAnimTableNewState(table, name, flags, userFlags, speed, boneBlend, timeSnap, fadeRecip, fadeOffset, this,
                              beforeEnterCB, beforeEndCB, stateCB, beforeAnimMatricesCB, 0, userData);
}

void zPlayerAction::NewStateMany(xAnimTable* table, const char* name, int count, uint32_t flags, uint32_t userFlags,
                                 float speed, const float* boneBlend, const float* timeSnap, float fadeRecip,
                                 const uint16_t* fadeOffset, StateCB beforeEnterCB, StateCB beforeEndCB,
                                 StateUpdateCB stateCB, BeforeMatricesCB beforeAnimMatricesCB, uint32_t userData)
{
    xAnimTableNewStateMany(table, name, count, flags, userFlags, speed, boneBlend, timeSnap, fadeRecip, fadeOffset,
                           this, beforeEnterCB, beforeEndCB, stateCB, beforeAnimMatricesCB, userData);
}

xAnimTransition* zPlayerAction::AddActionTransition(xAnimTable* table, const char* source, const char* destination,
                                                    Conditional entryConditional, Conditional exitConditional,
                                                    Conditional callback, uint16_t priority, float blendTime,
                                                    uint32_t flags, uint32_t userFlags)
{
    // A callback given here takes the place of ActionChange instead of running beside it, so it
    // has to switch the current action itself if the transition is meant to change actions.
    return xAnimTableNewTransition(table, source, destination, entryConditional, exitConditional,
                                   callback ? callback : ActionChange, flags, userFlags, 0.0f, 0.0f, priority, 0,
                                   blendTime, nullptr);
}

uint32_t zPlayerAction::ActionChange(xAnimTransition* transition, xAnimSingle*, void*)
{
    xAnimState* destination = transition ? transition->Dest : nullptr;
    // The cast is unchecked: a state reached through this callback must hold either null or a
    // zPlayerAction pointer as its callback data. With null the current action stays as it is.
    auto* action = destination ? static_cast<zPlayerAction*>(destination->CallbackData) : nullptr;
    if (action && action->manager)
        action->manager->SetCurrentAction(action);
    return 0;
}

// --- zPlayerActionManager -------------------------------------------------------------

zPlayerActionManager::~zPlayerActionManager()
{
    Free();
}

void zPlayerActionManager::Free()
{
    // Only the two tables are released. The actions themselves are not deleted here, so their
    // lifetime is up to whoever made them.
    if (actionList)
        Memory::FreeGlobalHeap(actionList, Memory::GlobalHeap);
    if (enableFlags)
        Memory::FreeGlobalHeap(enableFlags, Memory::GlobalHeap);
    actionList = nullptr;
    enableFlags = nullptr;
    // With a size of 0 the loops over the table do nothing and lookups by id are refused, so the
    // null tables are not read.
    listSize = 0;
    enableFlagsCount = 0;
}

bool zPlayerActionManager::Init(uint32_t count)
{
    // Free comes first because it also zeroes enableFlagsCount, which is worked out again just
    // below.
    Free();
    currentAction = nullptr;
    // One bit per action in 32-bit words, with at least one word: 31 actions give 1 word, 32 give
    // 2 and 40 give 2.
    enableFlagsCount = count / 32 + 1;
    // A count of 0 still allocates one slot, so a null result means that the allocation failed.
    const unsigned long listBytes = sizeof(zPlayerAction*) * (count ? count : 1);
    actionList = static_cast<zPlayerAction**>(Memory::AllocGlobalHeap(listBytes, Memory::GlobalHeap, eMemMgrTag_Player));
    enableFlags = static_cast<uint32_t*>(
        Memory::AllocGlobalHeap(sizeof(uint32_t) * enableFlagsCount, Memory::GlobalHeap, eMemMgrTag_Player));
    if (!actionList || !enableFlags)
    {
        // One of the two allocations may have succeeded; Free releases whichever exists and leaves
        // the manager empty.
        Free();
        return false;
    }
    // A null entry marks an id without an action, and the loops over the table skip it.
    std::memset(actionList, 0, listBytes);
    listSize = count;
    return true;
}

int zPlayerActionManager::Add(zPlayer* player, zPlayerAction* action)
{
    if (!action)
        return -1;
    // Both pointers are set before the id is checked, so a refused action keeps them although it
    // is not in the table.
    action->manager = this;
    action->player = player;
    const uint32_t id = action->GetID();
    if (id >= listSize)
    {
        OSReport("zPlayerActionManager: an action with id %u does not fit a table of %u; it is not added\n", id,
                 listSize);
        return -1;
    }
    // A second action with the same id replaces the first in the table; the first is neither ended
    // nor deleted.
    actionList[id] = action;
    return static_cast<int>(id);
}

void zPlayerActionManager::Setup()
{
    // The current action is dropped without its End being called, unlike in Reset.
    currentAction = nullptr;
    for (uint32_t i = 0; i < listSize; ++i)
    {
        if (actionList[i])
            actionList[i]->Setup();
    }
    contextManager.SceneSetup();
}

void zPlayerActionManager::Reset()
{
    if (currentAction)
    {
        // This End runs outside SetCurrentAction, so prevActionID and nextActionID are not updated
        // for it.
        currentAction->End();
        // Cleared before the Reset calls, so that an action making itself current there does not
        // end the old one a second time.
        currentAction = nullptr;
    }
    for (uint32_t i = 0; i < listSize; ++i)
    {
        if (actionList[i])
            actionList[i]->Reset();
    }
    // The words are filled after the Reset calls, so any enable bit changed by an action's Reset
    // is overwritten.
    for (uint32_t i = 0; i < enableFlagsCount; ++i)
        enableFlags[i] = 0xFFFFFFFF;
    contextManager.SceneReset();
}

void zPlayerActionManager::Exit()
{
    contextManager.SceneExit();
    // No End is called here; an action that was current has only its Exit to clean up in, and by
    // then the manager reports no current action.
    currentAction = nullptr;
    for (uint32_t i = 0; i < listSize; ++i)
    {
        if (actionList[i])
            actionList[i]->Exit();
    }
}

void zPlayerActionManager::SetCurrentAction(zPlayerAction* next)
{
    if (currentAction)
    {
        // During End the old action is still current, and it can read nextActionID to see what
        // follows. The value 0 is ambiguous, since it stands both for no next action and for the
        // action with id 0.
        prevActionID = currentAction->GetID();
        nextActionID = next ? next->GetID() : 0;
        currentAction->End();
        nextActionID = 0;
    }
    // Set before Begin, so Begin already sees itself as current. If Begin switches again, that
    // nested switch stands, because nothing is written after it.
    currentAction = next;
    if (currentAction)
        currentAction->Begin();
}

uint32_t zPlayerActionManager::GetCurrentActionID() const
{
    // 0 is a valid id, so it cannot stand for no action.
    return currentAction ? currentAction->GetID() : 0xFFFFFFFF;
}

bool zPlayerActionManager::IsEnabled(uint32_t id) const
{
    if (id >= listSize || !enableFlags)
        return false;
    // For id 37 this reads word 1, bit 5.
    return (enableFlags[id / 32] >> (id % 32)) & 1;
}

zPlayerAction* zPlayerActionManager::GetAction(uint32_t id) const
{
    return id < listSize ? actionList[id] : nullptr;
}

void zPlayerActionManager::AddStates(xAnimTable* table)
{
    for (uint32_t i = 0; i < listSize; ++i)
    {
        if (actionList[i])
            actionList[i]->AddStates(table);
    }
}

void zPlayerActionManager::AddTransitions(xAnimTable* table)
{
    for (uint32_t i = 0; i < listSize; ++i)
    {
        // This pass is separate from AddStates because transitions can start from other actions'
        // states. Running AddStates over the whole table first means the states of higher ids
        // exist too.
        if (!actionList[i])
            continue;
        actionList[i]->AddInternalTransitions(table);
        actionList[i]->AddActionTransitions(table);
    }
}

void zPlayerActionManager::AddStandardTransitionsTo(uint32_t id, xAnimTable* table, const char* fromName)
{
    // An id without an action adds nothing and reports nothing.
    if (zPlayerAction* action = GetAction(id))
        action->AddStandardTransitionsFrom(table, fromName);
}

void zPlayerActionManager::AddDefaultTransitionsTo(uint32_t id, xAnimTable* table, const char* fromName)
{
    if (zPlayerAction* action = GetAction(id))
        action->AddDefaultTransitionsFrom(table, fromName);
}

void zPlayerActionManager::AddTransitionsTo(uint32_t id, xAnimTable* table, const char* fromName,
                                            zPlayerAction::Conditional conditional,
                                            zPlayerAction::Conditional callback, uint16_t priority, float blendTime,
                                            uint32_t flags, uint32_t userFlags, zPlayerAction::SpecialActions special)
{
    if (zPlayerAction* action = GetAction(id))
        action->AddTransitionsFrom(table, fromName, conditional, callback, priority, blendTime, flags, userFlags,
                                   special);
}

void zPlayerActionManager::BeginUpdate(zPlayer* player, float dt)
{
    contextManager.contextActionTriggered = false;
    for (uint32_t i = 0; i < listSize; ++i)
    {
        if (zPlayerAction* action = actionList[i])
        {
            // All four calls are made for one action before the next id gets its turn, so a hook
            // cannot count on higher ids having been stepped this frame.
            action->Timestep(dt);
            action->FrameHook8(dt);
            action->FrameHook9(dt);
            action->FrameHook10(dt);
        }
    }
    // The search has to run before CollectionEnd, which closes the collection that the choices
    // below are read from.
    if (interactionSearch)
        interactionSearch->CollectContextInteractions(player);
    contextManager.CollectionEnd(player);
    if (interactionSearch)
    {
        // A later kind replaces an earlier one.
        if (zInteractionQV* navigation = contextManager.IsInteractionNavigation())
            interactionSearch->SetCurrentInteraction(navigation);
        if (zInteractionQV* activity = contextManager.IsInteractionActivity())
            interactionSearch->SetCurrentInteraction(activity);
        if (zInteractionQV* presence = contextManager.IsInteractionPresence())
            interactionSearch->SetCurrentInteraction(presence);
    }
    // Before the first reset no action is current: the player's own work runs.
    if (currentAction)
        currentAction->BeginUpdate(dt);
    else if (player)
        player->DefaultBeginUpdate(dt);
    // The new collection opens only after the current action's BeginUpdate and stays open until
    // CollectionEnd in the next BeginUpdate.
    contextManager.CollectionBegin();
}

void zPlayerActionManager::Update(zPlayer* player, float dt)
{
    if (!currentAction)
    {
        if (player)
            player->DefaultUpdate(dt);
        return;
    }
    // Update may switch the current action. The local copy makes sure the callback run is that of
    // the action just updated; a newly current action gets its first Update from the next call.
    zPlayerAction* action = currentAction;
    action->Update(dt);
    if (action->cbFunc)
        action->cbFunc(action);
}
