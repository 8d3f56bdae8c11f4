// A player's context-interaction runner: the frame's search for interactions
// the player could use now (their offers go to the player's context-action
// pool), the walk to the chosen one, its start, and its stop when the player's
// interaction action ends.
#pragma once

#include "Game/Players/zPlayerAction.h"

#include <cstdint>

class zCommonPlayer;
class zInteractionQV;

enum zInteractionStateQV : int
{
    eInteractionStateInactive = 0,
    eInteractionStateMoveTo = 1,
    eInteractionStateActive = 2,
};

// One row of the collectable interaction kinds.
struct zInteractionInfo
{
    uint32_t type;        // scene object type
    uint32_t nameMask;    // bit n: ePlayerName n may use it
    uint32_t actionID;    // the player action that must be enabled
    uint32_t objectSize;  // the console object's size in bytes (not read)
};
// Row 0 is never read: the search starts at row 1.
inline constexpr zInteractionInfo gInteractionInfo[3] = {
    {1, 0, 0, 0},
    {132, 0x40, 9, 120},  // "Ledge Grab", the hero, the ledge action
    {171, 0x40, 43, 136}, // "QV Int: Slide", the hero, the slide action
};

class zInteractionManager : public zPlayerInteractionSearch
{
public:
    void Setup(zCommonPlayer* owner) { player = owner; }
    // The interaction search: every interaction of the collectable kinds the
    // player may use gets its three context checks, in scene list order; then
    // the pool's display check.
    void ContextCollect();
    // The current interaction stops first; the new one is current, being
    // walked to, and told it is starting.
    void SetCurrent(zInteractionQV* interaction);
    // The walk (the player's movement step): a finished walk is remembered.
    void Move(float dt);
    // After the walk, the interaction starts; while active it updates.
    void Update(float dt);
    // The current interaction stops; none is current.
    void StopCurrentInteraction();
    // None is current, without stopping it.
    void Reset();
    // The current interaction's type code; 0 when none.
    uint32_t GetCurrentInteractionType() const;
    bool IsMovingTo() const { return state == eInteractionStateMoveTo; }

    // --- zPlayerInteractionSearch -----------------------------------------------------
    void CollectContextInteractions(zPlayer*) override { ContextCollect(); }
    void SetCurrentInteraction(zInteractionQV* interaction) override { SetCurrent(interaction); }

    zInteractionQV* currentInteraction = nullptr;
    zInteractionStateQV state = eInteractionStateInactive;
    zCommonPlayer* player = nullptr;
    bool moveDone = false;
};
