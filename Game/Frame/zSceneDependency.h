// Scene dependencies: the pack of one other scene that a scene needs loaded
// before its own ("Scene Dependencies" in "qx09.ini"), the list of packs the
// current and the next scene need, and which of them a scene change unloads and
// loads (packs both scenes share stay when the players stay the same).
#pragma once

#include <cstdint>

struct xIniFile;

// One pack of a scene's load list: the scene id and the pack's path (empty for
// the default name).
struct SceneRecord
{
    uint32_t sceneID;
    char sceneLayer[128];
};

// One parsed dependency: `sceneID` needs the pack of `dependencyID` at `path`.
struct zSceneDependencyEntry
{
    uint32_t sceneID;
    uint32_t dependencyID;
    char path[128];
};

class zSceneDependency
{
public:
    static constexpr int kMaxDependencies = 64;
    static constexpr int kMaxLoadList = 2; // a scene and one dependency

    // Counts 0, cursors -1, not partial, tables cleared.
    static void Reset();
    // Resets, then reads the values of the key "SceneDependency" in the section
    // "Scene Dependencies": "path scene" (split at spaces and commas), the
    // path's last four characters naming the dependency, the second token's
    // first four the scene that needs it. Rows whose tokens are missing or
    // shorter than four characters, or whose path is 128 characters or more,
    // are skipped (reported); rows beyond 64 are ignored (reported).
    static void ParseSceneDependencies(xIniFile* ini);

    // The list of packs for the scene being entered: the list the last
    // PrepareForUnload made for it, or (for the first scene, or when that list
    // was made for another scene) the scene and its dependency, all to load.
    // `path` replaces the scene's own pack path when given.
    static void BuildSceneList(uint32_t sceneID, const char* path);
    // At scene exit: the next scene's list, and what to unload and load.
    static void PrepareForUnload(uint32_t nextSceneID);
    // The next pack to load, dependencies first (its path copied to `path`, 128
    // characters, when given); 0 when none is left.
    static uint32_t NextSceneToLoad(char* path);
    // The next pack to unload, the scene's own first; 0 when none is left.
    static uint32_t NextSceneToUnload();

    static zSceneDependencyEntry sceneDependencies[kMaxDependencies];
    static int sceneDependencyCount;
    static SceneRecord thisSceneLoadList[kMaxLoadList];
    static int thisSceneLoadListCount;
    static SceneRecord nextSceneLoadList[kMaxLoadList];
    static int nextSceneLoadListCount;
    static int currentScene;   // cursor: counts down while loading, up while unloading
    static int startLoadHere;  // the last entry to load first
    static int stopUnloadHere; // unloading stops before this entry
    static bool isPartial;     // the change keeps some packs loaded
};
