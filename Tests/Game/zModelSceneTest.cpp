// The model duties of the scene steps: scene initialisation clears the shared
// reference animations (50 entries) and the frame's animation level of detail
// moves the limit of enabled reference animations.
#include "Core/x/xOGModel.h"
#include "Game/zModelScene.h"
#include "Game/zScene.h"
#include "Game/zSceneSteps.h"
#include "Tests/Core/x/xMemLevelFixture.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

class zModelSceneTest : public xMemLevelTest
{
protected:
    void SetUp() override
    {
        xMemLevelTest::SetUp();
        saved = zSceneSaveDuties();
        zSceneRestoreDuties({});
        zModelInstallSceneDuties();
    }
    void TearDown() override
    {
        zSceneRestoreDuties(saved);
        xModelInstance::referenceAnimationLimit = 0xFFFFFFFF;
        xModelInstance::referenceAnimationLODCurrentFPS = 30.0f;
        xMemLevelTest::TearDown();
    }

    zSceneDutySet saved{};
};

TEST_F(zModelSceneTest, EachSceneStartsWithFiftyFreeReferenceAnimations)
{
    auto scene = std::make_unique<zScene>();
    for (int round = 0; round < 2; ++round)
    {
        zSceneRunStep(SCENE_STEP_INIT_SYSTEMS, scene.get());
        int taken = 0;
        while (xModelInstance::AddRefAnimation(0x100 + taken, 1, nullptr))
            ++taken;
        EXPECT_EQ(taken, 50) << "scene " << round;
    }
}

TEST_F(zModelSceneTest, ASlowFrameRateCutsTheEnabledReferenceAnimations)
{
    auto scene = std::make_unique<zScene>();
    zSceneRunStep(SCENE_STEP_INIT_SYSTEMS, scene.get());
    xModelInstance::referenceAnimationLimit = 20;
    xModelInstance::referenceAnimationLODCurrentFPS = 20.0f;
    zSceneRunStep(SCENE_STEP_UPDATE_ANIMATION_LOD, scene.get(), 0.25f);
    EXPECT_EQ(xModelInstance::referenceAnimationLimit, 10u);
    // Paused, the step leaves it.
    zSceneRunStep(SCENE_STEP_UPDATE_ANIMATION_LOD, scene.get(), 0.25f, zSceneFrame{true, false});
    EXPECT_EQ(xModelInstance::referenceAnimationLimit, 10u);
}

} // namespace
