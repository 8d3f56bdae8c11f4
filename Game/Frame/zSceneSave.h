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

// The parts of the save state that belong to other subsystems, in the order
// the state holds them. Each has the fixed width its owner writes; until the
// owner installs its writer and reader the scene writes that many zero bits in
// its place and steps over them when reading, so a save written today reads
// the same once the owner is built.
enum zSavePart
{
    SAVE_PART_PLAYER_INVENTORY, // 'PLYE': the 6 x 4 owned-costume bytes, then the 6 selected-costume bytes
    SAVE_PART_HERO_MAX_HP,      // 'PLYE': the hero's maximum hit points (a float)
    SAVE_PART_CINEMATICS,       // 'GLBL': the 64 ids of the skipped cinematics (64 bits each)
    SAVE_PART_VOLUMES,          // 'GLBL': the master volumes of music, effects, cinematics, dialogue (floats)
    SAVE_PART_RUMBLE,           // 'GLBL': the rumble switch of the player's port (one byte)
    SAVE_PART_ACHIEVEMENTS,     // 'ACHI': the 50 award bytes and four 16-bit progress counters
    SAVE_PART_COUNT
};

struct zSavePartInfo
{
    const char* name;
    const char* owner;
    int bits; // the width its owner writes
};

extern const zSavePartInfo g_savePartTable[SAVE_PART_COUNT];

using zSavePartSaveFn = void (*)(xSerial* serial);
// lastRequestSucceeded: the save service's last request succeeded (a part may
// then apply what it reads, or else take its defaults).
using zSavePartLoadFn = void (*)(xSerial* serial, bool lastRequestSucceeded);

// Installs the owner's writer and reader of a part. Refused with a report
// (false) when the part has them already or one is null.
bool zSaveInstallPart(zSavePart part, zSavePartSaveFn save, zSavePartLoadFn load);
bool zSavePartInstalled(zSavePart part);
// Takes a part's writer and reader out (its owner shuts down).
void zSaveRemovePart(zSavePart part);

// What the save state asks of other subsystems beyond their parts; null until
// they install it.
struct zSaveStateCalls
{
    // Rumble on a port switched on or off.
    void (*rumbleOnPort)(int port, bool on);
    // The active checkpoint's uid (0: none).
    uint64_t (*activeCheckpoint)();
    // The achievements' answer to a failed save.
    void (*achievementsAwardFailed)();
};

extern zSaveStateCalls g_saveStateCalls;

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
