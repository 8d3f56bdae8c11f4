// The player framework's one seam. What the game reaches of the players - the
// core's questions about them, the per-scene player packs, the game frame's
// calls (pad input, update, reset, checkpoints), the scene's calls (how many,
// whether one is dead, placing one at a portal), the players' two parts of the
// save state and the scene duties the players own - is installed and taken out
// as one set. Until the player framework installs its own, the stand-in is in
// place: no player and no player pack, the players' save parts written as
// zeros and read past, their duties left out; it says so once at start-up.
#pragma once

#include "Core/x/xGameServices.h"
#include "Game/Frame/zSceneSave.h"
#include "Game/Frame/zSceneSteps.h"
#include "Game/Services/zGameServices.h"
#include "Game/Services/zPlayerResources.h"

// One scene duty of the players with its function.
struct zPlayerDuty
{
    zSceneDuty duty;
    zSceneDutyFn fn;
};

struct zPlayerServices
{
    const zPlayerQueries* queries;
    zPlayerResources* resources;
    zGamePlayers* frame;
    // The scene's calls: the number of players, whether one is dead, and
    // placing one at a portal's arrival direction.
    int (*playerCount)();
    bool (*playerIsDead)(int player);
    void (*placePlayer)(int player, xBase* direction);
    // The writers and readers of the players' save parts.
    zSavePartSaveFn saveInventory;
    zSavePartLoadFn loadInventory;
    zSavePartSaveFn saveHeroMaxHP;
    zSavePartLoadFn loadHeroMaxHP;
    // Duties of the players' steps (each a duty the players own), any number.
    const zPlayerDuty* duties;
    int dutyCount;
};

// Installs the whole set in place of the stand-in. Refused with a report
// (false, nothing changed) when a set is installed already, a part is null, or
// a duty is not the players' or already has a function.
bool zPlayerServicesInstall(const zPlayerServices& services);
// Puts the stand-in back in every place (the player framework shuts down).
void zPlayerServicesRemove();
// The stand-in is in place.
bool zPlayerServicesStandIn();
// Once at start-up while the stand-in is in place.
void zPlayerServicesReport();
