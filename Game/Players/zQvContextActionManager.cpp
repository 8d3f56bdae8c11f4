// A player's pool of context-action offers, the choice per category and the
// hand-over to the heads-up display.
#include "Game/Players/zQvContextActionManager.h"

#include "Core/x/xGameServices.h"
#include "Core/x/xGlobals.h"
#include "Core/x/xOGModel.h"
#include "Engine/Memory/GlobalHeap.h"
#include "Engine/Util/StringHash.h"
#include "Game/Players/zInteractionQV.h"
#include "Game/Players/zPlayer.h"
#include "Game/Players/zPlayerInput.h"
#include "Game/Players/zWiiGestureMap.h"
#include "Game/Services/zContextOffers.h"
#include "Schema/Sext/Events.h"

#include <new>

namespace {

// Gathers the context-action offers made to one player, picks a winner per category and tells the
// display which action to show. CollectionBegin empties the pool, the GetFree calls claim and
// label entries, and the offering code fills in the rest before CollectionEnd scans them. Winners
// are kept as pool indices, so they can be asked for only until the next CollectionBegin, while
// lastChoice holds copies that last longer. The adapter at the end lets other objects make offers
// by player index.
constexpr uint32_t kEventSetContextAction = Util::EventId("Set Context Action");

} // namespace

void zQvContextActionManager::SceneSetup()
{
    actionPoolTotal = 0;
    if (!actionPool)
    {
        // The block is raw memory and the entries are constructed in place. A later SceneSetup
        // keeps an existing pool and only clears the counts.
        void* block = Memory::AllocGlobalHeap(sizeof(zQvContextAction) * kPoolSize, Memory::GlobalHeap,
                                              eMemMgrTag_Player);
        actionPool = block ? new (block) zQvContextAction[kPoolSize] : nullptr;
    }
    highestIdxPerType[0] = highestIdxPerType[1] = highestIdxPerType[2] = -1;
    zWiiGestureMapSceneSetup();
}

void zQvContextActionManager::SceneReset()
{
    CollectionBegin();
    // Once the shown action is forgotten, the next real id is sent even if it equals the one
    // before the reset; a request for None is not.
    lastHudAction = Sext::eContextActionID_None;
    lastTaken = 0;
    for (Choice& choice : lastChoice)
        choice = {};
}

void zQvContextActionManager::SceneExit()
{
    if (actionPool)
        Memory::FreeGlobalHeap(actionPool, Memory::GlobalHeap);
    // The destructor calls SceneExit as well, so the pointer must be null by then or the block
    // would be freed twice.
    actionPool = nullptr;
    actionPoolTotal = 0;
    highestIdxPerType[0] = highestIdxPerType[1] = highestIdxPerType[2] = -1;
}

void zQvContextActionManager::CollectionBegin()
{
    actionPoolTotal = 0;
    highestIdxPerType[0] = highestIdxPerType[1] = highestIdxPerType[2] = -1;
}

zQvContextAction* zQvContextActionManager::GetNextActionContext()
{
    // A 17th offer in one frame is dropped.
    if (!actionPool || actionPoolTotal >= kPoolSize)
        return nullptr;
    // The total is both the count taken and the next free index. The slot may still hold an
    // earlier offer, hence the overwrite with defaults.
    zQvContextAction* entry = &actionPool[actionPoolTotal++];
    *entry = zQvContextAction{};
    return entry;
}

zQvContextAction* zQvContextActionManager::GetFreeActivity(zPlayer* player, uint8_t id)
{
    zPlayerInput* input = player ? player->playerInput : nullptr;
    // The gesture is evaluated only when the button test fails. Without a player or input the
    // button test is skipped, but the gesture is still tried.
    const bool asked = (input && input->Pressed(zPlayerInputNS::GAMEACTION_ACTIVITY, false, true)) ||
                       GestureData::EvaluateWiiGestureMap(player, static_cast<Sext::eContextActionID>(id));
    if (!asked)
        return nullptr;
    zQvContextAction* entry = GetNextActionContext();
    if (entry)
    {
        entry->actionType = CONTEXT_ACTION_ACTIVITY;
        entry->uniqueActionId = id;
    }
    return entry;
}

// The id stays 0 here; the caller has to set it, because CollectionEnd ranks by it.
zQvContextAction* zQvContextActionManager::GetFreePresence(zPlayer*)
{
    zQvContextAction* entry = GetNextActionContext();
    if (entry)
        entry->actionType = CONTEXT_ACTION_PRESENCE;
    return entry;
}

void zQvContextActionManager::CollectionEnd(zPlayer* player)
{
    // Starting at -1 lets an offer with id 0 win.
    int best[3] = {-1, -1, -1};
    highestIdxPerType[0] = highestIdxPerType[1] = highestIdxPerType[2] = -1;
    const World::xOGModel* model = player ? player->Model() : nullptr;
    const xVec3 reference = model ? model->Mat.pos : xVec3{};
    for (int i = 0; actionPool && i < actionPoolTotal; ++i)
    {
        const zQvContextAction& entry = actionPool[i];
        // Skips entries that were claimed but given no category, and keeps actionType within the
        // three slots of best.
        if (entry.actionType >= CONTEXT_ACTION_NONE)
            continue;
        // Only spheres are tested for reach; offers with another volume type take part at any
        // distance.
        if (entry.volumeType == CONTEXT_VOLUME_SPHERE)
        {
            const float radius = entry.volume.shape[0];
            const xVec3 d = entry.volume.pos - reference;
            // Squares are compared: with radius 3, an offer 3 away gives 9 > 9, which is false,
            // and stays; one 4 away gives 16 and is skipped.
            if (d.dot(d) > radius * radius)
                continue;
        }
        // The strict comparison keeps the earlier of equals: ids 5, 9, 9 in pool order choose
        // index 1.
        if (best[entry.actionType] < entry.uniqueActionId)
        {
            best[entry.actionType] = entry.uniqueActionId;
            highestIdxPerType[entry.actionType] = i;
        }
    }
    lastTaken = actionPoolTotal;
    for (int category = 0; category < 3; ++category)
    {
        const zQvContextAction* chosen = ChosenEntry(category);
        // Cleared first, so a category without a winner does not keep the previous collection's
        // choice.
        lastChoice[category] = {};
        if (chosen)
            lastChoice[category] = {true, chosen->uniqueActionId, chosen->volumeType,
                                    chosen->qvInteraction ? chosen->qvInteraction->id : 0};
    }
}

const zQvContextAction* zQvContextActionManager::ChosenEntry(int category) const
{
    if (category < 0 || category > 2 || !actionPool)
        return nullptr;
    const int index = highestIdxPerType[category];
    return index >= 0 && index < kPoolSize ? &actionPool[index] : nullptr;
}

zInteractionQV* zQvContextActionManager::Chosen(int category) const
{
    const zQvContextAction* entry = ChosenEntry(category);
    return entry ? entry->qvInteraction : nullptr;
}

void zQvContextActionManager::EndContextCheck(zPlayer* player)
{
    if (!contextActionTriggered)
        DisplayContextActionText(Sext::eContextActionID_None, player);
}

void zQvContextActionManager::DisplayContextActionText(Sext::eContextActionID id, zPlayer* player)
{
    if (!player || player->IsAI())
        return;
    // Set before the repeat test, so asking again for the action already shown also counts as
    // handled and EndContextCheck does not replace it with None.
    contextActionTriggered = true;
    if (id == lastHudAction)
        return;
    lastHudAction = id;
    Sext::EventActionHudContextAction params{};
    params.player = static_cast<Sext::ePlayerTypeQv>(player->eName);
    params.action = id;
    zEntEventAllOfType(nullptr, 0, kEventSetContextAction, &params, sizeof params, kHudSettingsType, FE_NO);
}

namespace {

// Offers of objects that are no interactions (a swarm): a slot of the
// player's own manager, marked with the action and the offering object.
class PlayerContextOffers final : public zContextOffers
{
public:
    bool OfferPresence(int index, uint8_t kind, void* target) override { return Mark(index, kind, target, false); }
    bool OfferActivity(int index, uint8_t kind, void* target) override { return Mark(index, kind, target, true); }

private:
    static bool Mark(int index, uint8_t kind, void* target, bool activity)
    {
        zPlayer* player = index >= 0 && index < 4 ? xglobals->players.playerArray[index] : nullptr;
        if (!player)
            return false;
        zQvContextActionManager& manager = player->actionManager.contextManager;
        zQvContextAction* entry = activity ? manager.GetFreeActivity(player, kind) : manager.GetFreePresence(player);
        if (!entry)
            return false;
        // GetFreePresence stores no id, so it is set here for both kinds.
        entry->uniqueActionId = kind;
        entry->userData = target;
        return true;
    }
};

// It holds no state of its own; the index given with each offer selects the manager.
PlayerContextOffers s_playerContextOffers;

} // namespace

zContextOffers* zQvPlayerContextOffers()
{
    return &s_playerContextOffers;
}
