// Fog over records written by the tools: the first fog of a scene at once,
// blends between fogs, a fog at once ending a blend; and the scene's
// environment, which only the first environment object becomes.
#include "Game/Effects/zFog.h"

#include "Engine/System/Globals.h"
#include "Engine/Util/StringHash.h"
#include "Game/Frame/zEntEvent.h"
#include "Game/Frame/zGlobals.h"
#include "Game/Frame/zScene.h"
#include "Schema/Sext/Scene.h"
#include "Tests/fixtures/LogicWorld.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

using json = nlohmann::json;

constexpr uint32_t kActivateFog = Util::EventId("Activate Fog");

// The current fog is state shared by all tests, so zFog_SceneInit clears it on both sides of each
// one. TearDown runs before the world member is destroyed, so the fog state no longer names one of
// its objects by then.
class FogTest : public ::testing::Test
{
protected:
    void SetUp() override { zFog_SceneInit(); }
    void TearDown() override { zFog_SceneInit(); }

    zFog* Fog(uint8_t red, float start, float end = 100)
    {
        // Red sits in the top byte and blue in the third: Fog(200, 10) packs 0xC80040FF, read back
        // as r 200 and b 0x40. Widening red to 32 bits first keeps the shift out of signed int,
        // which 200 << 24 would overflow.
        json record = {{"color", uint32_t{red} << 24 | 0x000040FF}, {"start", start},        {"end", end},
                       {"mode", 1},                                  {"heightStart", start}, {"heightEnd", end},
                       {"heightMode", 0}};
        auto* fog = world.Add<zFog>(next_++, "Fog", record);
        EXPECT_NE(fog, nullptr) << world.reports;
        return fog;
    }
    static void Activate(zFog* fog, float seconds)
    {
        // The event carries its blend time as a raw big-endian float, so the four bytes are
        // written in that order whatever the host uses.
        unsigned char params[4];
        Endian::StoreBig(params, seconds);
        zEntEvent(nullptr, 0, fog, kActivateFog, reinterpret_cast<Sext::EventAny*>(params), sizeof params, FE_NO);
    }

    Fixtures::LogicWorld world;
    uint64_t next_ = 0x1840;
};

TEST_F(FogTest, TheFirstFogOfASceneAppliesAtOnceAndALaterOneBlendsFromIt)
{
    zFog* first = Fog(200, 10);
    zFog* second = Fog(100, 30);
    Activate(first, 2);
    zFogValues fog = zFog_Current();
    EXPECT_EQ(fog.current, first);
    EXPECT_EQ(fog.r, 200);
    EXPECT_FLOAT_EQ(fog.start, 10);
    EXPECT_FLOAT_EQ(fog.transitionTime, 0) << "nothing to blend from";

    Activate(second, 2);
    // The blend is linear over 2 s. After 0.5 s a quarter is done: red 200 - 100 / 4 = 175, start
    // 10 + 20 / 4 = 15. The row at 3 s checks that the values hold once the blend is over.
    const struct
    {
        float at;
        uint8_t red;
        float start;
    } steps[] = {{0.5f, 175, 15}, {1.0f, 150, 20}, {2.0f, 100, 30}, {3.0f, 100, 30}};
    float t = 0;
    for (const auto& step : steps)
    {
        // Halves add up exactly in binary, so t lands on each row's time without rounding.
        while (t < step.at)
        {
            zFog_Update(0.5f);
            t += 0.5f;
        }
        fog = zFog_Current();
        EXPECT_EQ(fog.r, step.red) << "at " << t;
        EXPECT_FLOAT_EQ(fog.start, step.start) << "at " << t;
        EXPECT_EQ(fog.b, 0x40) << "at " << t;
    }
    EXPECT_EQ(zFog_Current().current, second);
}

TEST_F(FogTest, AFogAtOnceEndsARunningBlendAndANewSceneForgetsTheFog)
{
    zFog* first = Fog(200, 10);
    zFog* second = Fog(100, 30);
    zFog* third = Fog(50, 60);
    Activate(first, 0);
    Activate(second, 2);
    zFog_Update(0.5f);
    Activate(third, 0);
    zFogValues fog = zFog_Current();
    EXPECT_EQ(fog.current, third);
    EXPECT_EQ(fog.r, 50);
    EXPECT_FLOAT_EQ(fog.transitionTime, 0);
    // Were the blend to the second fog still running, this update would pull red away from 50.
    zFog_Update(0.5f);
    EXPECT_EQ(zFog_Current().r, 50);
    // A time that is no number applies at once too.
    Activate(first, NAN);
    EXPECT_EQ(zFog_Current().r, 200);

    zFog_SceneInit();
    EXPECT_EQ(zFog_Current().current, nullptr);
    // The same 2 s blended earlier in this test; now there is no current fog to blend from.
    Activate(second, 2);
    EXPECT_EQ(zFog_Current().r, 100) << "the first of the new scene: at once";
}

TEST(EnvTest, OnlyTheScenesFirstEnvironmentObjectBecomesItsEnvironment)
{
    Fixtures::LogicWorld world;
    auto scene = std::make_unique<zScene>();
    // The current scene is a global, so it is put back at the end, before the local scene is
    // destroyed.
    zScene* saved = globals.sceneCur;
    globals.sceneCur = scene.get();
    // The address serves only as a non-null marker whose clearing can be seen.
    Globals::g_EnviromentLightKit = &world;
    auto* first = world.Add<zEnv>(0x790, "Env", {{"MinBounds", {{"x", -5}}}, {"MaxBounds", {{"x", 5}}}});
    ASSERT_NE(first, nullptr) << world.reports;
    EXPECT_EQ(scene->zen, first);
    EXPECT_EQ(Globals::g_EnviromentLightKit, nullptr) << "the environment light kit is cleared";

    Globals::g_EnviromentLightKit = &world;
    auto* second = world.Add<zEnv>(0x791, "Env");
    ASSERT_NE(second, nullptr);
    // The second object did load with its own record, so the unchanged scene below is not the
    // result of a failed creation.
    EXPECT_EQ(second->envAsset->base.id.Get(), 0x791u);
    EXPECT_EQ(scene->zen, first);
    EXPECT_EQ(Globals::g_EnviromentLightKit, &world) << "a later one changes nothing";
    Globals::g_EnviromentLightKit = nullptr;
    globals.sceneCur = saved;
}

} // namespace
