// Fuzzes the player roster's reading of the game ini's scene-to-players
// mapping: each line of the input becomes one "ScenePlayerMapping" value (the
// first one also the "ScenePlayerMappingDefault"), as many as the input has,
// parsed by the roster. The mapping must then hold at most 80 entries of at
// most four known kinds each, and every entry's look-ups and the comparison of
// every pair of scenes must answer.
#include "Core/x/xIni.h"
#include "Game/Players/zPlayerRoster.h"
#include "Platform/OS/OS.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace {

void CheckEntry(const zPlayerResourcesSceneEntry& entry)
{
    if (entry.count > 4)
        __builtin_trap();
    for (uint32_t slot = 0; slot < entry.count; ++slot)
    {
        if (entry.players[slot] >= static_cast<uint32_t>(zPlayerRoster::kKinds))
            __builtin_trap();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    OSSetReportSink([](const char*, void*) {}, nullptr);
    if (size > (1u << 16))
        return 0;
    // Every line a value; a line may hold any byte but the line break.
    std::string text;
    bool first = true;
    size_t start = 0;
    for (size_t i = 0; i <= size; ++i)
    {
        if (i < size && data[i] != '\n')
            continue;
        const std::string value(reinterpret_cast<const char*>(data + start), i - start);
        if (first)
            text += "ScenePlayerMappingDefault = " + value + "\n";
        text += "ScenePlayerMapping = " + value + "\n";
        first = false;
        start = i + 1;
    }
    std::vector<char> buffer(text.begin(), text.end());
    xIniFile* ini = xIniParse(buffer.data(), static_cast<int>(buffer.size()));
    if (!ini)
        return 0;
    zPlayerRoster roster;
    roster.ParseScenePlayerMapping(ini);
    xIniFree(ini);

    const int count = roster.SceneEntryCount();
    if (count < 0 || count > zPlayerRoster::kSceneEntries)
        __builtin_trap();
    CheckEntry(roster.DefaultEntry());
    for (int i = 0; i < count; ++i)
    {
        const zPlayerResourcesSceneEntry& entry = roster.SceneEntry(i);
        CheckEntry(entry);
        if (roster.GetSceneEntry(entry.sceneID).sceneID != entry.sceneID)
            __builtin_trap();
        for (int j = 0; j < count; ++j)
        {
            const uint32_t other = roster.SceneEntry(j).sceneID;
            if (roster.ScenesUseSamePlayers(entry.sceneID, other) != roster.ScenesUseSamePlayers(other, entry.sceneID))
                __builtin_trap();
        }
    }
    return 0;
}
