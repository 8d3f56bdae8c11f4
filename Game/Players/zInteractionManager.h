// A player's context-interaction runner: walks the player to an interaction
// and runs it. The interactions themselves are not built: no interaction is
// ever started, so the manager stays inactive and its frame steps do nothing.
#pragma once

class zCommonPlayer;
class zInteractionQV;

enum zInteractionStateQV : int
{
    eInteractionStateInactive = 0,
    eInteractionStateMoveTo = 1,
    eInteractionStateActive = 2,
};

class zInteractionManager
{
public:
    void Setup(zCommonPlayer* owner) { player = owner; }
    // The running interaction forgotten.
    void Reset()
    {
        currentInteraction = nullptr;
        state = eInteractionStateInactive;
        moveDone = false;
    }
    // The walk toward the interaction (movement) and its frame (update).
    void Move(float) {}
    void Update(float) {}
    void StopCurrentInteraction() { Reset(); }
    bool IsMovingTo() const { return state == eInteractionStateMoveTo; }

    zInteractionQV* currentInteraction = nullptr;
    zInteractionStateQV state = eInteractionStateInactive;
    zCommonPlayer* player = nullptr;
    bool moveDone = false;
};
