// The player's interaction manager.
#include "Game/Players/zInteractionManager.h"

#include "Game/Frame/zGlobals.h"
#include "Game/Frame/zScene.h"
#include "Game/Players/zCommonPlayer.h"
#include "Game/Players/zInteractionQV.h"

// Takes a player's interactions from offer to end, one current at a time. ContextCollect lets
// scene objects make their offers, and SetCurrent begins the walk to a chosen one. Move records
// the arrival in moveDone, and Update acts on it by starting the interaction.
void zInteractionManager::ContextCollect()
{
    if (!player)
        return;
    zScene* scene = globals.sceneCur;
    for (int row = 1; scene && row < 3; ++row)
    {
        const zInteractionInfo& info = gInteractionInfo[row];
        const int32_t name = player->eName;
        // The range check comes first because it keeps the shift within the 32-bit mask; mask 0x40
        // admits only name 6.
        if (name < 0 || name >= 32 || !((info.nameMask >> name) & 1) ||
            !player->actionManager.IsEnabled(info.actionID))
            continue;
        scene->ForEach(info.type, [this](xBase* object) {
            zInteractionQV* interaction = zInteractionQVFromBase(object);
            if (!interaction)
                return;
            interaction->ContextCheckForNavigation(player);
            interaction->ContextCheckForActivity(player);
            interaction->ContextCheckForPresence(player);
        });
    }
    // Reached even without a scene, so the pool's check still closes the search.
    player->actionManager.contextManager.EndContextCheck(player);
}

void zInteractionManager::SetCurrent(zInteractionQV* interaction)
{
    // Stopped while still current, before the pointer to it is overwritten.
    if (currentInteraction)
        currentInteraction->Stop(player);
    currentInteraction = interaction;
    state = eInteractionStateMoveTo;
    if (interaction)
        interaction->Starting();
    // Cleared so that an arrival left from an earlier walk can't start the new interaction at
    // once.
    moveDone = false;
}

void zInteractionManager::Move(float dt)
{
    if (state == eInteractionStateMoveTo && currentInteraction && currentInteraction->MoveToInteraction(player, dt))
        moveDone = true;
}

void zInteractionManager::Update(float)
{
    if (!currentInteraction)
        return;
    if (state == eInteractionStateMoveTo && moveDone)
    {
        // Start takes this call to itself; UpdateActive follows from the next one.
        currentInteraction->Start(player);
        state = eInteractionStateActive;
    }
    else if (state == eInteractionStateActive)
        currentInteraction->UpdateActive();
}

void zInteractionManager::StopCurrentInteraction()
{
    if (currentInteraction)
    {
        currentInteraction->Stop(player);
        currentInteraction = nullptr;
        state = eInteractionStateInactive;
    }
}

void zInteractionManager::Reset()
{
    currentInteraction = nullptr;
    state = eInteractionStateInactive;
    moveDone = false;
}

uint32_t zInteractionManager::GetCurrentInteractionType() const
{
    return currentInteraction ? currentInteraction->GetInteractionType() : 0;
}
