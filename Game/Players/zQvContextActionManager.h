// A player's context actions: the pool of offers that objects within reach
// make each frame (a ledge grab, a swarm of bugs to squash), from which one
// offer per category (navigation, activity, presence) is chosen, the highest
// context-action id winning. Activity offers are only taken while the player
// presses the activity button or makes the gesture mapped to the action. The
// pool also tells the heads-up display which context action to show. It lives
// in the player's action manager, which drives its collection around the
// player's interaction search.
#pragma once

#include "Core/x/xVec3.h"
#include "Schema/Sext/Control.h"

#include <cstdint>

class zPlayer;
class zInteractionQV;

// The reach of an offer (Sext's VolumeType values).
enum : uint8_t
{
    CONTEXT_VOLUME_POINT = 0, // kept at any distance
    CONTEXT_VOLUME_SPHERE = 1, // kept within its radius
    CONTEXT_VOLUME_CIRCLE = 2,
    CONTEXT_VOLUME_LINE = 3,
    CONTEXT_VOLUME_MODEL = 4,
    CONTEXT_VOLUME_BOX = 5,
    CONTEXT_VOLUME_CURVE_UID = 6,
};

// The categories of offers.
enum : uint8_t
{
    CONTEXT_ACTION_NAVIGATION = 0,
    CONTEXT_ACTION_ACTIVITY = 1,
    CONTEXT_ACTION_PRESENCE = 2,
    CONTEXT_ACTION_NONE = 3,
};

// One offer.
struct zQvContextAction
{
    uint8_t volumeType = CONTEXT_VOLUME_POINT;
    uint8_t actionType = CONTEXT_ACTION_NONE;
    uint8_t uniqueActionId = 0; // the Sext::eContextActionID offered; also its priority
    uint8_t pad0 = 0;
    zInteractionQV* qvInteraction = nullptr; // becomes current when the offer wins
    void* userData = nullptr;                // the offering object, for offers that are no interactions
    // Where the offer is, then its shape (a sphere's radius first).
    struct
    {
        xVec3 pos;
        float shape[6];
    } volume{};
};

class zQvContextActionManager
{
public:
    static constexpr int kPoolSize = 16;
    static constexpr uint32_t kHudSettingsType = 218; // "QV HUD Settings"

    zQvContextActionManager() = default;
    ~zQvContextActionManager() { SceneExit(); }
    zQvContextActionManager(const zQvContextActionManager&) = delete;
    zQvContextActionManager& operator=(const zQvContextActionManager&) = delete;

    // The pool (memory tag Player) and the gesture table's defaults and
    // overrides. Called by the owning action manager's Setup.
    void SceneSetup();
    // The pool emptied; nothing announced to the display.
    void SceneReset();
    // The pool freed.
    void SceneExit();
    // A new collection: no entry taken, nothing chosen.
    void CollectionBegin();
    // The next free entry, cleaned; null when all 16 are taken.
    zQvContextAction* GetNextActionContext();
    // An activity entry for `id`, only while the player presses the activity
    // button or makes the gesture mapped to `id`; else null.
    zQvContextAction* GetFreeActivity(zPlayer* player, uint8_t id);
    zQvContextAction* GetFreePresence(zPlayer* player);
    // The choice per category: the highest id within reach of the player's
    // model, the earliest taken among equals.
    void CollectionEnd(zPlayer* player);
    // The chosen offer's interaction per category; null when none.
    zInteractionQV* IsInteractionNavigation() const { return Chosen(CONTEXT_ACTION_NAVIGATION); }
    zInteractionQV* IsInteractionActivity() const { return Chosen(CONTEXT_ACTION_ACTIVITY); }
    zInteractionQV* IsInteractionPresence() const { return Chosen(CONTEXT_ACTION_PRESENCE); }
    // The end of the interaction search: "none" to the display when no text was
    // handled this frame.
    void EndContextCheck(zPlayer* player);
    // A human player's display hears "Set Context Action" once per change.
    void DisplayContextActionText(Sext::eContextActionID id, zPlayer* player);

    // The chosen entry of a category; null when none.
    const zQvContextAction* ChosenEntry(int category) const;

    // What the last CollectionEnd chose per category, kept for the state dump
    // (the pool itself is emptied at the end of the player's begin-update).
    struct Choice
    {
        bool made = false;
        uint8_t id = 0;
        uint8_t volumeType = 0;
        uint64_t object = 0; // the interaction's uid; 0 for an offer of another object
    };

    bool contextActionTriggered = false; // a context-action text was handled this frame
    zQvContextAction* actionPool = nullptr; // kPoolSize entries between scene set-up and exit
    int32_t actionPoolTotal = 0;            // entries taken this frame
    int32_t highestIdxPerType[3] = {-1, -1, -1};
    Sext::eContextActionID lastHudAction = Sext::eContextActionID_None;
    Choice lastChoice[3];
    int32_t lastTaken = 0; // entries taken in the last collection

private:
    zInteractionQV* Chosen(int category) const;
};

class zContextOffers;
// The offers other objects make through the players' managers, which the
// player framework installs.
zContextOffers* zQvPlayerContextOffers();
