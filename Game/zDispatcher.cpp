// The level dispatcher and the level progression.
#include "Game/zDispatcher.h"

#include "Core/x/xIni.h"
#include "Platform/OS/OS.h"

#include <cctype>
#include <cstdio>
#include <cstring>

namespace zDispatcherNS {

zLevel levels[kMaxLevels];
short maxLevel = 0;

} // namespace zDispatcherNS

namespace {

// The last four characters of a level path, lower-case letters made upper
// case, packed big-endian.
uint32_t zDispatcherLevelID(const char* path, size_t length)
{
    // The caller must pass a length of at least 4, because length - 4 is unsigned and would wrap
    // below that. A path ending in "ab01" gives 0x41423031.
    uint32_t id = 0;
    for (size_t i = length - 4; i < length; ++i)
        id = (id << 8) | static_cast<unsigned char>(std::toupper(static_cast<unsigned char>(path[i])));
    return id;
}

} // namespace

void zDispatcherParseINI(xIniFile* ini)
{
    using zDispatcherNS::levels;
    using zDispatcherNS::maxLevel;
    // Rows of an earlier parse are dropped first, so parsing again replaces the progression
    // instead of adding to it.
    maxLevel = 0;
    std::memset(levels, 0, sizeof levels);
    int index = 0;
    // The loop itself does not change index: moving on to the next value rests on xIniGetString,
    // and the null default ends the loop.
    for (const char* value = xIniGetString(ini, "LevelProgression", nullptr, index); value;
         value = xIniGetString(ini, "LevelProgression", nullptr, index))
    {
        const size_t length = std::strlen(value);
        if (length < 4)
        {
            OSReport("LevelProgression '%s' names no scene (fewer than four characters); it is skipped\n", value);
            continue;
        }
        // Tested after the length check, so a value that is too short neither takes a row nor ends
        // the parse when the table is full.
        if (maxLevel == zDispatcherNS::kMaxLevels)
        {
            OSReport("LevelProgression: more than %d levels; '%s' and those after it are left out\n",
                     zDispatcherNS::kMaxLevels, value);
            return;
        }
        zDispatcherNS::zLevel& level = levels[maxLevel++];
        if (length >= sizeof level.path)
            OSReport("LevelProgression '%s' is longer than %zu characters; it is cut\n", value, sizeof level.path - 1);
        std::snprintf(level.path, sizeof level.path, "%s", value);
        // The id is taken from the whole value, not from the stored path. A value of 70 characters
        // keeps its first 63 in the row, yet its id still comes from characters 67 to 70.
        level.sceneID = zDispatcherLevelID(value, length);
    }
}

int zDispatcher_FindLevelIndex(uint32_t sceneID)
{
    // Only rows in use are searched: the cleared rows behind them hold id 0 and would otherwise
    // answer a search for 0.
    for (int i = 0; i < zDispatcherNS::maxLevel; ++i)
    {
        if (zDispatcherNS::levels[i].sceneID == sceneID)
            return i;
    }
    return -1;
}

uint32_t zDispatcher_FindLevelIDByIndex(int index)
{
    return index >= 0 && index < zDispatcherNS::maxLevel ? zDispatcherNS::levels[index].sceneID : 0;
}

const char* zDispatcher_FindLevelStrByIndex(int index)
{
    return index >= 0 && index < zDispatcherNS::maxLevel ? zDispatcherNS::levels[index].path : nullptr;
}
