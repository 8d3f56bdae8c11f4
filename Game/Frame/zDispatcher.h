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

// A dispatcher object of the scene (72 bytes on the console).
class zDispatcherData : public World::xOGEntity
{
public:
    static constexpr uint32_t kType = 78;

    explicit zDispatcherData(World::EntityHandleBase* handle) : xOGEntity(handle) {}

    Sext::zDispatcherAsset* rawass = nullptr;
    int placeholder = 0; // unused by any event; cleared at reset
    xBase* last_checkpoint_hit = nullptr; // the last checkpoint object used
};

enum en_DISPATCH_COMMAND
{
    ZDSP_CMD_INITDFLT = -1,
    ZDSP_CMD_CTRL_CFGGET = 0,
    ZDSP_CMD_CTRL_CFGSET = 1,
    ZDSP_CMD_CTRL_SUBTGET = 2,
    ZDSP_CMD_CTRL_SUBTSET = 3,
    ZDSP_CMD_GSTATE_GET = 4,
    ZDSP_CMD_GSTATE_SET = 5,
    ZDSP_CMD_GMODE_GET = 6,
    ZDSP_CMD_GMODE_SET = 7,
    ZDSP_CHECKPNT_SET = 8,
    ZDSP_CMD_CTRL_VIBE_P2_GET = 9,
    ZDSP_CMD_CTRL_VIBE_P2_SET = 10,
    ZDSP_CMD_NOMORE = 11,
};

void ZDSP_instInit(zDispatcherData* data, Sext::zDispatcherAsset* asset);
void ZDSP_instReset(zDispatcherData* data, zScene* scene);
// The commands that answer: the controller configuration (0), the game state
// and the game mode, stored as an int in `result`.
void ZDSP_injectCmd(zDispatcherData* data, en_DISPATCH_COMMAND cmd, void* indata, void* inxtra, void* result);
// The dispatcher's event callback: each event of the dispatcher's table becomes
// its frame-level action; every other event is ignored. Parameters that name a
// slot, a viewport, a player, a state or a cheat outside their range, or that
// the event does not carry, make the event do nothing (reported once).
int ZDSP_elcb_event(xBase* from, xBase* to, uint32_t event, Sext::EventAny* params);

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
