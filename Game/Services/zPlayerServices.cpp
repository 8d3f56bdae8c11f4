// The player framework's seam: one set installed into every place the game
// reaches the players through, or the stand-in put back in all of them.
#include "Game/Services/zPlayerServices.h"

#include "Engine/System/StandInReport.h"
#include "Platform/OS/OS.h"

namespace {

// Swaps the whole player framework in or out as one set. An install first checks the set without
// changing anything, then fills the seams, the frame and scene calls, the save parts and finally
// the duties; a refusal at that last step undoes everything through the removal. This flag records
// which side is in place, and it blocks a second install until zPlayerServicesRemove has run.
bool s_installed = false;

// Returns the first fault found, or null when the set can go in. It only reads, which is what lets
// a refused install leave everything as it was.
const char* zPlayerServicesFault(const zPlayerServices& services)
{
    if (s_installed)
        return "the player services are installed already";
    if (!services.queries || !services.resources || !services.frame)
        return "the queries, the player packs or the frame's calls are missing";
    if (!services.playerCount || !services.playerIsDead || !services.placePlayer)
        return "a call of the scene is missing";
    if (!services.saveInventory || !services.loadInventory || !services.saveHeroMaxHP || !services.loadHeroMaxHP)
        return "a writer or reader of the players' save parts is missing";
    // Checked before anything is written because the removal clears these parts whoever wrote
    // them; undoing a failed install could otherwise take out another writer's part.
    if (zSavePartInstalled(SAVE_PART_PLAYER_INVENTORY) || zSavePartInstalled(SAVE_PART_HERO_MAX_HP))
        return "a save part of the players has a writer already";
    // A null list is fine with a count of 0, but a count of 2 with a null list, or a count of -1,
    // is refused.
    if (services.dutyCount < 0 || (services.dutyCount > 0 && !services.duties))
        return "the list of duties is missing";
    for (int i = 0; i < services.dutyCount; ++i)
    {
        const zPlayerDuty& duty = services.duties[i];
        // The range tests must come before the owner test, since the duty is the index into the
        // table.
        if (duty.duty < 0 || duty.duty >= SCENE_DUTY_COUNT || !duty.fn ||
            g_sceneDutyTable[duty.duty].owner != SCENE_OWNER_PLAYERS)
            return "a duty is not one of the players' or has no function";
        if (zSceneDutyInstalled(duty.duty))
            return "a duty of the players has a function already";
    }
    return nullptr;
}

} // namespace

bool zPlayerServicesInstall(const zPlayerServices& services)
{
    if (const char* fault = zPlayerServicesFault(services))
    {
        OSReport("zPlayerServices: the player services are refused: %s\n", fault);
        return false;
    }
    zSetPlayerQueries(services.queries);
    zSetPlayerResources(services.resources);
    // The set's pointers are stored, not copies of the objects, so the frame object has to live
    // until zPlayerServicesRemove.
    g_game.players = services.frame;
    g_sceneCalls.playerCount = services.playerCount;
    g_sceneCalls.playerIsDead = services.playerIsDead;
    g_sceneCalls.placePlayer = services.placePlayer;
    s_installed = true;
    zSaveInstallPart(SAVE_PART_PLAYER_INVENTORY, services.saveInventory, services.loadInventory);
    zSaveInstallPart(SAVE_PART_HERO_MAX_HP, services.saveHeroMaxHP, services.loadHeroMaxHP);
    // The checks above leave only a duty listed twice to be refused here (by
    // the duty table, reported); the whole set then goes again.
    bool installed = true;
    // Stops at the first refusal. With three duties where the third repeats the first, two go in,
    // the third is refused and the removal below takes out both.
    for (int i = 0; i < services.dutyCount && installed; ++i)
        installed = zSceneInstallDuty(services.duties[i].duty, SCENE_OWNER_PLAYERS, services.duties[i].fn);
    if (!installed)
        zPlayerServicesRemove();
    return installed;
}

void zPlayerServicesRemove()
{
    zSetPlayerQueries(nullptr);
    zSetPlayerResources(nullptr);
    g_game.players = g_gameStandIns.players;
    g_sceneCalls.playerCount = nullptr;
    g_sceneCalls.playerIsDead = nullptr;
    g_sceneCalls.placePlayer = nullptr;
    zSaveRemovePart(SAVE_PART_PLAYER_INVENTORY);
    zSaveRemovePart(SAVE_PART_HERO_MAX_HP);
    // Removes by owner, so no list of the installed duties needs to be kept.
    zSceneRemoveDuties(SCENE_OWNER_PLAYERS);
    s_installed = false;
}

bool zPlayerServicesStandIn()
{
    return !s_installed;
}

// Depends on the flag at the moment of the call, so it belongs after the framework's chance to
// install.
void zPlayerServicesReport()
{
    if (!s_installed)
        System::ReportStandIn("players",
                              "qx: the game runs without the player framework: no players, pad input or player "
                 "packs; the players' save parts are written as zeros and their scene duties left out\n");
}
