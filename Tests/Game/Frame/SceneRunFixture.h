// Scenes on the whole engine: a game root whose scene packs the content tools
// write from a description, loaded through the loader as the program loads
// them, with the scene store's lifecycle driven by the test. The scene-pack
// service and the save state run as the game frame starts them.
#pragma once

#include "Core/x/xMemMgr.h"
#include "Core/x/xST.h"
#include "Core/x/xSerial.h"
#include "Core/x/xUtil.h"
#include "Engine/Util/FourCC.h"
#include "Game/Frame/zGlobals.h"
#include "Game/Frame/zModule.h"
#include "Game/Frame/zSaveLoad.h"
#include "Game/Frame/zScene.h"
#include "Game/Frame/zSceneSteps.h"
#include "Tests/Engine/AssetManager/EngineRunFixture.h"

#include <algorithm>
#include <iterator>
#include <map>
#include <string>
#include <vector>

namespace Fixtures {

// A blob of a logic record: {"uid", "type", "record"} with the record's header
// id and flags (bit 0 enabled, bit 1 persistent).
inline Tools::Json SceneObject(uint64_t uid, const char* type, Tools::Json record = Tools::Json::object(),
                               int baseFlags = 1)
{
    record["base"] = {{"id", uid}, {"baseFlags", baseFlags}};
    return {{"uid", uid}, {"type", type}, {"flags", 1}, {"record", record}};
}

// A pack of one domain, named as the scene packs name theirs ("XY01.VO"), of
// one plain parcel.
inline Tools::Json ScenePack(const std::string& domain, const std::vector<Tools::Json>& blobs)
{
    Tools::Json parcel = {{"kind", "P"}, {"blobs", blobs}};
    Tools::Json entry = {{"name", domain}, {"parcels", Tools::Json::array({parcel})}};
    return {{"path", "packs/" + domain + ".pak"}, {"domains", Tools::Json::array({entry})}};
}

class SceneRun : public EngineRun
{
protected:
    // Tests install their own duties, queries and calls; the program's come back.
    void SetUp() override
    {
        EngineRun::SetUp();
        duties_ = zSceneSaveDuties();
        std::copy(std::begin(g_sceneQueries), std::end(g_sceneQueries), queries_);
        calls_ = g_sceneCalls;
        std::copy(std::begin(g_gameModules), std::end(g_gameModules), modules_);
    }

    void TearDown() override
    {
        if (game && globals.sceneCur)
            zSceneExit(0);
        zSceneRestoreDuties(duties_);
        std::copy(std::begin(queries_), std::end(queries_), g_sceneQueries);
        g_sceneCalls = calls_;
        std::copy(std::begin(modules_), std::end(modules_), g_gameModules);
        if (game)
            Stop();
        if (level > 0)
            xMemPopBase(level);
        EngineRun::TearDown();
    }

    // Installs the packs, starts the engine and opens the test's memory level.
    // cutPack: the path of a pack file that is cut to its first 64 bytes, as a
    // broken copy would be; the directory still lists it.
    void StartWith(const std::vector<Tools::Json>& packs, const std::string& cutPack = "")
    {
        Tools::Json root = Tools::Json::object();
        root["packs"] = packs;
        std::map<std::string, Tools::Bytes> files = Build(root).Files();
        if (!cutPack.empty())
            files.at(cutPack).resize(64);
        Install(files);
        Start();
        // No game module is registered: the tests enter scenes while the
        // engine's boot is still under way, before the game start makes the
        // modules' lists on a memory level that the scenes' levels then lie under.
        std::fill(std::begin(g_gameModules), std::end(g_gameModules), nullptr);
        xReportOnce::ResetAll();
        level = xMemPushBase();
    }

    // Steps the scene's initialisation with the engine's frames until it is
    // ready (true) or fails; then sets it up. keepBase: the base packs of the
    // scene before stay (its scene-start level is kept).
    bool EnterScene(const char* id, int keepBase = 0)
    {
        int ready = 0;
        const bool done =
            StepUntil([&] { return (ready = zSceneInit(Util::FourCC(id), keepBase, nullptr)) != 0; });
        if (!done || ready < 0)
            return false;
        zSceneSetup();
        return true;
    }

    static zScene* Scene() { return globals.sceneCur; }

    int level = 0;

private:
    zSceneDutySet duties_ = {};
    zModule* modules_[GAME_MODULE_COUNT] = {};
    zSceneQueryFn queries_[SCENE_QUERY_COUNT] = {};
    zSceneCalls calls_ = {};
};

} // namespace Fixtures
