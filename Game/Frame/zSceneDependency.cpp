// Scene dependencies and the load lists of scene changes.
#include "Game/Frame/zSceneDependency.h"

#include "Core/x/xIni.h"
#include "Engine/Util/FourCC.h"
#include "Game/Services/zPlayerResources.h"
#include "Platform/OS/OS.h"

#include <cctype>
#include <cstdio>
#include <cstring>

// Decides which packs a change of scene unloads and loads, keeping all of its state in these
// statics. Parsed rows fill the dependency table, from which load lists are built with the scene
// at index 0 and its dependency after it. At exit PrepareForUnload builds the next list and sets
// the limits, and NextSceneToUnload walks up the current list. On entry BuildSceneList makes the
// next list current, and NextSceneToLoad walks down it. Both walks share one cursor, so one must
// be finished before the other is prepared.
zSceneDependencyEntry zSceneDependency::sceneDependencies[kMaxDependencies];
int zSceneDependency::sceneDependencyCount = 0;
SceneRecord zSceneDependency::thisSceneLoadList[kMaxLoadList];
int zSceneDependency::thisSceneLoadListCount = 0;
SceneRecord zSceneDependency::nextSceneLoadList[kMaxLoadList];
int zSceneDependency::nextSceneLoadListCount = 0;
int zSceneDependency::currentScene = -1;
// Carries the result of PrepareForUnload over to the next BuildSceneList; -1 there means that
// nothing has to be loaded.
int zSceneDependency::startLoadHere = -1;
int zSceneDependency::stopUnloadHere = -1;
bool zSceneDependency::isPartial = false;

namespace {

// Four characters upper-cased into a scene id.
uint32_t zSceneDependencyID(const char* four)
{
    char up[4];
    // Four characters are read without a check for the terminator, so callers must pass at least
    // four. The unsigned cast matters because toupper is undefined for negative char values.
    for (int i = 0; i < 4; ++i)
        up[i] = static_cast<char>(std::toupper(static_cast<unsigned char>(four[i])));
    return Util::FourCC(up);
}

void zSceneDependencyCopyPath(char (&out)[128], const char* path)
{
    snprintf(out, sizeof out, "%s", path ? path : "");
}

// The scene's pack first, then the packs its entries depend on, two at most; a
// dependency's own dependencies are not followed further than that.
int zSceneDependencyBuildList(uint32_t sceneID, const char* path, SceneRecord (&list)[zSceneDependency::kMaxLoadList])
{
    list[0] = {};
    list[1] = {};
    if (sceneID == 0)
        return 0;
    list[0].sceneID = sceneID;
    zSceneDependencyCopyPath(list[0].sceneLayer, path);
    int count = 1;
    // The count grows inside the loop, so an added dependency is examined too; with room for two
    // entries, a matching row of its own ends the search.
    for (int entry = 0; entry < count; ++entry)
    {
        for (int d = 0; d < zSceneDependency::sceneDependencyCount; ++d)
        {
            const zSceneDependencyEntry& dependency = zSceneDependency::sceneDependencies[d];
            if (dependency.sceneID != list[entry].sceneID)
                continue;
            if (count == zSceneDependency::kMaxLoadList)
                return count;
            bool listed = false;
            // A row naming a pack already in the list, the scene itself included, adds nothing.
            for (int i = 0; i < count; ++i)
                listed = listed || list[i].sceneID == dependency.dependencyID;
            if (!listed)
            {
                list[count].sceneID = dependency.dependencyID;
                zSceneDependencyCopyPath(list[count].sceneLayer, dependency.path);
                ++count;
            }
        }
    }
    return count;
}

// Parses one "path scene" row into `entry`; false (reported) when a token is
// missing or too short, or the path does not fit.
bool zSceneDependencyParseRow(const char* value, zSceneDependencyEntry& entry)
{
    char text[256];
    // strtok_r writes into its input, so the row is split in a copy, which keeps at most 255
    // characters.
    snprintf(text, sizeof text, "%s", value);
    char* save = nullptr;
    const char* path = strtok_r(text, " \t,", &save);
    const char* scene = path ? strtok_r(nullptr, " \t,", &save) : nullptr;
    const size_t pathLength = path ? std::strlen(path) : 0;
    if (pathLength < 4 || !scene || std::strlen(scene) < 4)
    {
        OSReport("zSceneDependency: the row '%s' needs a pack path and a scene id of four characters each; "
                 "skipped\n", OSQuoted(value).c_str());
        return false;
    }
    if (pathLength >= sizeof entry.path)
    {
        OSReport("zSceneDependency: the pack path of the row '%.40s...' is longer than %d characters; skipped\n",
                 value, static_cast<int>(sizeof entry.path) - 1);
        return false;
    }
    // Copies the terminator as well. The entry is written only once all checks have passed.
    for (size_t i = 0; i <= pathLength; ++i)
    {
        const auto c = static_cast<unsigned char>(path[i]);
        entry.path[i] = static_cast<char>(c < 128 ? std::tolower(c) : c);
    }
    // For "ab/sl01 sl02" the path has 7 characters, so the id is read from offset 3 and gives SL01
    // as the dependency of SL02.
    entry.dependencyID = zSceneDependencyID(path + pathLength - 4);
    entry.sceneID = zSceneDependencyID(scene);
    return true;
}

} // namespace

void zSceneDependency::Reset()
{
    sceneDependencyCount = 0;
    thisSceneLoadListCount = 0;
    nextSceneLoadListCount = 0;
    currentScene = -1;
    startLoadHere = -1;
    stopUnloadHere = -1;
    isPartial = false;
    std::memset(sceneDependencies, 0, sizeof sceneDependencies);
    std::memset(thisSceneLoadList, 0, sizeof thisSceneLoadList);
    std::memset(nextSceneLoadList, 0, sizeof nextSceneLoadList);
}

void zSceneDependency::ParseSceneDependencies(xIniFile* ini)
{
    // Runs before the section is looked up, so an ini without it leaves an empty table. Load lists
    // already built are dropped too.
    Reset();
    const xIniSection* section = xIniGetSection(ini, "Scene Dependencies");
    if (!section)
        return;
    int index = section->first;
    for (int key = 0; key < section->count && index >= 0; ++key)
    {
        const char* value = xIniGetString(ini, "SceneDependency", nullptr, index);
        if (!value)
            break;
        if (sceneDependencyCount == kMaxDependencies)
        {
            OSReport("zSceneDependency: only %d dependencies are kept; '%s' and the rows after it are ignored\n",
                     kMaxDependencies, OSQuoted(value).c_str());
            break;
        }
        // A rejected row does not raise the count, so the next row reuses its slot.
        if (zSceneDependencyParseRow(value, sceneDependencies[sceneDependencyCount]))
            ++sceneDependencyCount;
    }
}

void zSceneDependency::BuildSceneList(uint32_t sceneID, const char* path)
{
    // A list built afresh loads everything, starting at its last entry. A reused list keeps the
    // startLoadHere that PrepareForUnload set, so shared packs are not loaded twice.
    if (nextSceneLoadListCount == 0 || nextSceneLoadList[0].sceneID != sceneID)
    {
        thisSceneLoadListCount = zSceneDependencyBuildList(sceneID, path, thisSceneLoadList);
        startLoadHere = thisSceneLoadListCount - 1;
    }
    else
    {
        std::memcpy(thisSceneLoadList, nextSceneLoadList, sizeof thisSceneLoadList);
        thisSceneLoadListCount = nextSceneLoadListCount;
        // PrepareForUnload has no path for the next scene and leaves it empty, so it is filled in
        // here.
        if (path && path[0])
            zSceneDependencyCopyPath(thisSceneLoadList[0].sceneLayer, path);
    }
    currentScene = startLoadHere;
}

void zSceneDependency::PrepareForUnload(uint32_t nextSceneID)
{
    nextSceneLoadListCount = zSceneDependencyBuildList(nextSceneID, nullptr, nextSceneLoadList);
    isPartial = false;
    stopUnloadHere = thisSceneLoadListCount;
    startLoadHere = nextSceneLoadListCount - 1;
    if (nextSceneID != 0 && thisSceneLoadListCount > 0 &&
        zPlayerResourcesScenesUseSamePlayers(thisSceneLoadList[0].sceneID, nextSceneID))
    {
        // The common tail of the two lists stays loaded.
        int i = thisSceneLoadListCount - 1;
        int j = nextSceneLoadListCount - 1;
        // Dependencies sit at the end, so the lists are compared backwards, by id alone. With {A,
        // D} and {B, D}, D matches and both indices stop at 0: stopUnloadHere becomes 1 and
        // startLoadHere 0, so only A is unloaded and only B loaded. Going from {A, D} to {D}
        // leaves startLoadHere at -1, and nothing is loaded.
        while (i >= 0 && j >= 0 && thisSceneLoadList[i].sceneID == nextSceneLoadList[j].sceneID)
        {
            --i;
            --j;
        }
        stopUnloadHere = i + 1;
        startLoadHere = j;
        isPartial = i < thisSceneLoadListCount - 1;
    }
    currentScene = 0;
}

uint32_t zSceneDependency::NextSceneToLoad(char* path)
{
    if (currentScene < 0 || currentScene >= thisSceneLoadListCount)
        return 0;
    // The cursor drops to -1 after entry 0, so further calls keep returning 0.
    const SceneRecord& record = thisSceneLoadList[currentScene--];
    if (path)
        std::memcpy(path, record.sceneLayer, sizeof record.sceneLayer);
    return record.sceneID;
}

uint32_t zSceneDependency::NextSceneToUnload()
{
    // Entries from stopUnloadHere on are the shared tail and are never returned, which keeps them
    // loaded.
    if (currentScene < 0 || currentScene >= stopUnloadHere || currentScene >= thisSceneLoadListCount)
        return 0;
    return thisSceneLoadList[currentScene++].sceneID;
}
