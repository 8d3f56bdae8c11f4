// A world for the effect spawner's tests: effect scripts and the resources
// their events name written by the tools, the scene-wide tables and the spawn
// pool of a scene, a fake resource kind that records its calls in place of the
// particle systems, and a fixed random seed.
#pragma once

#include "Core/x/xRand.h"
#include "Game/Effects/zFXScriptSpawnPtMgr.h"
#include "Game/Effects/zFXSpawnObjects.h"
#include "Tests/fixtures/LogicWorld.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <utility>
#include <vector>

namespace EffectTests {

using json = nlohmann::json;

// The uid of the particle-system record the events name.
constexpr uint64_t kParticles = 0x2570;

// A kind that logs each call ("setup 0", "place 0", "start 0", "update 0",
// "stop 0", "kill 0", "release 0", "show 0", "hide 0") and whose resources
// live on after a soft stop while `linger` is set, until Die.
class RecordingKind : public FX::zFXResourceKind
{
public:
    size_t EntrySize() const override { return sizeof(int32_t); }
    void Setup(FX::zFXSpawn& s, uint32_t e, void* entry) override
    {
        Log(s, "setup", e);
        if (entry)
            *static_cast<int32_t*>(entry) = 1;
    }
    bool EndsByItself(const FX::zFXSpawn&, uint32_t) const override { return endsByItself; }
    FX::eFXState Start(FX::zFXSpawn& s, uint32_t e, void*) override
    {
        Log(s, "start", e);
        return endsByItself ? FX::eFinishing : FX::eRunning;
    }
    void Update(FX::zFXSpawn& s, uint32_t e, void*, const xMat4x3& frame, bool initial, bool) override
    {
        if (logUpdates)
            Log(s, initial ? "place" : "update", e);
        lastFrame = frame;
    }
    bool PlacedWhenUnattached() const override { return false; }
    void Stop(FX::zFXSpawn& s, uint32_t e, void*, bool hard) override
    {
        Log(s, hard ? "kill" : "stop", e);
        if (linger && !hard)
            alive.insert({&s, e});
        else
            alive.erase({&s, e});
    }
    bool Finished(const FX::zFXSpawn& s, uint32_t e, const void*) const override
    {
        return !alive.count({&s, e}) && !endsByItselfAlive;
    }
    void Release(FX::zFXSpawn& s, uint32_t e, void*) override { Log(s, "release", e); }
    bool SoundPosition(const FX::zFXSpawn&, uint32_t, const void*, xVec3&) const override { return false; }
    void SetVisible(FX::zFXSpawn& s, uint32_t e, void*, bool visible) override { Log(s, visible ? "show" : "hide", e); }
    void PreloadStep(FX::zFXSpawn& s, uint32_t e, void*, float) override { Log(s, "preload", e); }
    void SetForcedAgeRate(FX::zFXSpawn&, uint32_t, void*, float) override {}

    void Die() { alive.clear(); }

    std::vector<std::string> log;
    bool logUpdates = true;
    bool linger = false;             // a soft stop leaves the resource alive
    bool endsByItself = false;       // a burst: finishing from its start
    bool endsByItselfAlive = false;  // a started burst has not run out yet
    xMat4x3 lastFrame{};

private:
    void Log(const FX::zFXSpawn& s, const char* call, uint32_t e)
    {
        log.push_back(std::string(call) + " " + std::to_string(e));
        (void)s;
    }

    std::set<std::pair<const FX::zFXSpawn*, uint32_t>> alive;
};

class EffectWorld : public ::testing::Test
{
protected:
    void SetUp() override
    {
        init_genrand(1234);
        FX::zFXInstallKind(FX::FXKIND_PARTICLES, &kind);
        FX::zFXSpawnWithSoundAssetMultiple::SceneInit();
        zFXScriptSpawnPtMgr::Setup();
        world.Register(kParticles, "FXParticleSystem");
    }
    void TearDown() override
    {
        zFXScriptSpawnPtMgr::SceneExit();
        FX::zFXSpawnWithSoundAssetMultiple::SceneExit(nullptr);
        FX::zFXInstallKind(FX::FXKIND_PARTICLES, nullptr);
    }

    // An event of the particle kind from `start` for `duration` seconds.
    static json Event(double start, double duration, json extra = json::object())
    {
        json event = {{"effectId", kParticles}, {"startTime", start}, {"duration", duration}, {"chance", 1}};
        event.update(extra);
        return event;
    }
    static json Timing(double playTime, double cycleTime = 0, bool loop = false, double chance = 1)
    {
        return {{"playTime", playTime}, {"cycleTime", cycleTime}, {"loop", loop}, {"chance", chance}};
    }
    // A placed script (not started).
    FX::zFXSpawnObject* Script(const json& timing, const std::vector<json>& events, json extra = json::object())
    {
        json record = {{"Timing", timing}, {"ScriptEvents", json::array()}};
        for (const json& event : events)
            record["ScriptEvents"].push_back(event);
        record.update(extra);
        auto* script = world.Add<FX::zFXSpawnObject>(next_++, "FXSpawn", record);
        EXPECT_NE(script, nullptr) << world.reports;
        return script;
    }
    // Updates of dt seconds, n times.
    static void Step(FX::zFXSpawn* spawn, float dt, int n = 1)
    {
        for (int i = 0; i < n; ++i)
            spawn->Update(dt);
    }

    Fixtures::LogicWorld world;
    RecordingKind kind;
    uint64_t next_ = 0x2590;
};

} // namespace EffectTests
