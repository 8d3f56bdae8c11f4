// A player's context actions: the pool of offers that objects within reach
// make each frame, from which one offer per category (navigation, activity,
// presence) is chosen. The pool lives in the player's action manager, which
// drives its collection around the player's interaction search. Until the
// context actions exist the pool takes no offer: nothing is chosen.
#pragma once

class zPlayer;
class zInteractionQV;

class zQvContextActionManager
{
public:
    // Called by the owning action manager's Setup, Reset and Exit.
    void SceneSetup() { contextActionTriggered = false; }
    void SceneReset() { contextActionTriggered = false; }
    void SceneExit() {}
    // A new collection of offers (the end of the player's begin-update).
    void CollectionBegin() {}
    // The choice per category for the player.
    void CollectionEnd(zPlayer*) {}
    // The chosen offer's interaction per category; null when none.
    zInteractionQV* IsInteractionNavigation() const { return nullptr; }
    zInteractionQV* IsInteractionActivity() const { return nullptr; }
    zInteractionQV* IsInteractionPresence() const { return nullptr; }

    bool contextActionTriggered = false; // a context-action text was handled this frame
};
