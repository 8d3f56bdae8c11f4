// Effect scripts whose events name decal generators, ribbon generators and
// shrapnel: a shrapnel event without a duration lasts the asset's lifetime, a
// generator without an emit rate casts once and ends by itself, and a ribbon
// event runs a ribbon from the pool while it runs and fades it when it stops.
#include "Game/Effects/xFXRibbon.h"
#include "Game/Effects/zDecal.h"
#include "Game/Effects/zRibbon.h"
#include "Tests/Game/Effects/EffectWorld.h"

namespace EffectTests {
namespace EffectKindsTest {

constexpr uint64_t kShrapnel = 0x2280, kDecal = 0x2650, kRibbon = 0x2510;

class EffectKinds : public EffectWorld
{
protected:
    void SetUp() override
    {
        EffectWorld::SetUp();
        FX::Ribbon::xFXRibbon::scene_enter();
        FX::Ribbon::zFXRibbonPoolInit();
    }
    void TearDown() override
    {
        FX::Ribbon::xFXRibbon::scene_exit();
        FX::Ribbon::zFXRibbonPool_SceneReset();
        EffectWorld::TearDown();
    }
    static json EventOf(uint64_t uid, double duration)
    {
        return {{"effectId", uid}, {"startTime", 0}, {"duration", duration}, {"chance", 1}};
    }
};

TEST_F(EffectKinds, AShrapnelEventWithoutADurationLastsTheShrapnelsLifetime)
{
    world.Register(kShrapnel, "ShrapnelAssetDef",
                   {{"base", {{"id", kShrapnel}}},
                    {"fragList", json::array({{{"Lifetime", 2.6}, {"Delay", 0.3}}, {{"Lifetime", 1}}})}});
    FX::zFXSpawnObject* script = Script(Timing(-1), {EventOf(kShrapnel, 0), EventOf(kShrapnel, 4)});
    ASSERT_NE(script, nullptr);
    script->Run();
    EXPECT_FLOAT_EQ(script->Event(0).duration.get(), 2.0f);
    EXPECT_FLOAT_EQ(script->Event(1).duration.get(), 4.0f);
}

TEST_F(EffectKinds, ADecalGeneratorWithoutAnEmitRateEndsItsEventAtItsStart)
{
    ASSERT_NE(world.Add<zDecal>(kDecal, "Decal", {{"base", {{"id", kDecal}}}, {"emitRate", 0}, {"life", 1}}), nullptr)
        << world.reports;
    world.Add<zDecal>(kDecal + 1, "Decal", {{"base", {{"id", kDecal + 1}}}, {"emitRate", 5}, {"life", 1}});
    FX::zFXSpawnObject* script = Script(Timing(5), {EventOf(kDecal, 0), EventOf(kDecal + 1, 0)});
    ASSERT_NE(script, nullptr);
    script->Run();
    script->Update(0.01f);
    EXPECT_EQ(script->mFxState[0], FX::eFinishing);
    EXPECT_EQ(script->mFxState[1], FX::eRunning);
    script->Update(0.01f);
    EXPECT_EQ(script->mFxState[0], FX::eStopped);
}

TEST_F(EffectKinds, ARibbonEventTrailsItsFrameWhileItRunsAndFadesWhenItStops)
{
    ASSERT_NE(world.Add<FX::Ribbon::zRibbon>(kRibbon, "Ribbon",
                                            {{"base", {{"id", kRibbon}}}, {"emitType", 1}, {"life", 5}, {"size", 1}}),
              nullptr)
        << world.reports;
    FX::zFXSpawnObject* templ = Script(Timing(5), {EventOf(kRibbon, 0.5)});
    ASSERT_NE(templ, nullptr);
    // A pooled copy following a moving position (a ribbon emits only while
    // its effect follows something).
    xVec3 at = {0, 0, 0};
    FX::zFXSpawn* spawn = zFXScriptSpawnPtMgr::GetNewPoolSpawnPoint("ribbon");
    ASSERT_NE(spawn, nullptr);
    spawn->Init(templ, nullptr, nullptr, -1, &at, nullptr, nullptr, nullptr, false);
    for (int i = 0; i < 10; ++i)
    {
        at.x += 0.1f;
        spawn->Update(0.02f);
    }
    EXPECT_EQ(spawn->mFxState[0], FX::eRunning);
    ASSERT_EQ(FX::Ribbon::xFXRibbon::active_count(), 1);
    const FX::Ribbon::xFXRibbon* ribbon = FX::Ribbon::xFXRibbon::active_at(0);
    EXPECT_GT(ribbon->size(), 2);
    // Past its duration: the trail fades and the event ends with it.
    for (int i = 0; i < 20; ++i)
        spawn->Update(0.02f);
    EXPECT_EQ(spawn->mFxState[0], FX::eFinishing);
    EXPECT_TRUE(ribbon->act && ribbon->act->mFadeOut);
    for (int i = 0; i < 60; ++i)
    {
        FX::Ribbon::xFXRibbon::update_all(0.02f);
        spawn->Update(0.02f);
    }
    EXPECT_EQ(spawn->mFxState[0], FX::eStopped);
    EXPECT_EQ(FX::Ribbon::xFXRibbon::active_count(), 0);
    zFXScriptSpawnPtMgr::_ImmediateReturnPoolSpawnPoint(spawn);
}

} // namespace EffectKindsTest
} // namespace EffectTests
