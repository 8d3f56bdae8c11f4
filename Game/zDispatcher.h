// The level dispatcher: the scene object through which level scripts reach the
// game frame (every event a dispatcher receives becomes a frame-level action:
// pause, resets, checkpoints, movies, fog, cameras, pads, save-slot texts,
// achievements and the like), and the level progression read from "qx09.ini".
#pragma once

#include "Core/x/xBase.h"

#include <cstdint>

struct xIniFile;
struct zScene;

namespace Sext {
struct zDispatcherAsset;
}

namespace zDispatcherNS {

constexpr int kMaxLevels = 30;
constexpr int kLevelPathSize = 64;

struct zLevel
{
    char path[kLevelPathSize]; // the scene's pack path
    uint32_t sceneID;          // its last four characters, upper case, packed
};

extern zLevel levels[kMaxLevels];
extern short maxLevel; // rows in use

} // namespace zDispatcherNS

// The level progression: every "LevelProgression" value in order, at most 30.
// A value shorter than four characters names no scene and is skipped; one
// longer than a row holds is cut (both reported).
void zDispatcherParseINI(xIniFile* ini);
// The first row of the scene; -1 when none.
int zDispatcher_FindLevelIndex(uint32_t sceneID);
// The row's scene id; 0 outside the rows.
uint32_t zDispatcher_FindLevelIDByIndex(int index);
// The row's path; null outside the rows.
const char* zDispatcher_FindLevelStrByIndex(int index);
