// The game state in the save-state buffer: the scene writes it when it is left
// or reset and reads it back at set-up and reset; the save files carry the
// buffer as their payload, with a header that describes the progress.
//
// Clients, each opened afresh (so each starts at its area's first bit), with a
// marker bit 1 written right after opening where noted: 'PLYE' (marker; the
// players' part), 'CNTR' (marker; the screen offset), 'MISH' (marker), the
// scene's own tag (marker; every persistent object of the scene by its kind,
// type by type), 'GLBL' (cinematics, volumes, rumble, subtitles, camera
// inversion, play time, checkpoint, the highest level and the global persistent
// objects) and 'ACHI' (marker; achievements).
#pragma once

#include "Engine/TRC/SaveDataHeader.h"

#include <cstdint>

class xSerial;
struct zScene;

// The parts of the save state that belong to other subsystems; each is null
// until its subsystem installs it, and then neither writes nor reads anything.
struct zSaveStateParts
{
    // 'PLYE': the player inventory and the hero's maximum health.
    void (*savePlayers)(xSerial* serial);
    void (*loadPlayers)(xSerial* serial);
    // 'GLBL': which cinematics were seen.
    void (*saveCinematics)(xSerial* serial);
    void (*loadCinematics)(xSerial* serial);
    // The four master volumes (music, effects, cinematics, dialogue): applied
    // when `apply`, else all four become 1.
    void (*saveVolumes)(xSerial* serial);
    void (*loadVolumes)(xSerial* serial, bool apply);
    // The rumble state; and rumble on a port switched on or off.
    void (*saveRumble)(xSerial* serial);
    void (*loadRumble)(xSerial* serial);
    void (*rumbleOnPort)(int port, bool on);
    // The active checkpoint's uid (0: none).
    uint64_t (*activeCheckpoint)();
    // 'ACHI': the achievements; and the achievements' answer to a failed save.
    void (*saveAchievements)(xSerial* serial);
    void (*loadAchievements)(xSerial* serial);
    void (*achievementsAwardFailed)();
};

extern zSaveStateParts g_saveStateParts;

// The names of the 24 reward counters counted into a save's happinessObjects.
extern const char* const g_rewardCounterNames[24];

// The whole game state into the buffer; the save service's last request then
// counts as succeeded.
void zSceneSave(zScene* scene, bool autoSave);
// The state back from the buffer. A client whose marker is clear is left out:
// with a clear scene marker every object stays as it is.
void zSceneLoad(zScene* scene, bool fromSaveFile);
// The header fields that describe progress.
void zSceneSaveHeader(zScene* scene, TRC::SaveDataHeader* header);
// The slot's texts (static buffers of 128 characters): "=SAVE_EMPTY_PLACEHOLDER"
// for an empty slot, else the level's last four characters (its number when
// the level has no name) and the percentage; returns the header's scene index.
int zSceneReadHeader(const TRC::SaveDataHeader* header, const char** desc, const char** details);
// The current scene back to the state of a fresh game (the backup buffer).
void zSaveReset();
