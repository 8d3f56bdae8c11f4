// The entity effects' scene duty: every scene initialisation makes 12 effect
// records and 3 shakes anew, whatever the scene before left in use; and the
// entity update runs an entity's effect list once they are installed.
#include "Core/x/xEnt.h"
#include "Core/x/xFFX.h"
#include "Game/Entities/zFFXScene.h"
#include "Game/Frame/zScene.h"
#include "Game/Frame/zSceneSteps.h"
#include "Tests/Core/x/xMemLevelFixture.h"

#include <gtest/gtest.h>

#include <memory>

namespace zFFXSceneTests {

class zFFXSceneTest : public xMemLevelTest
{
protected:
    void SetUp() override
    {
        xMemLevelTest::SetUp();
        saved = zSceneSaveDuties();
        zSceneRestoreDuties({});
        zFFXInstallSceneDuties();
    }
    void TearDown() override
    {
        zSceneRestoreDuties(saved);
        xMemLevelTest::TearDown();
    }

    zSceneDutySet saved{};
};

TEST_F(zFFXSceneTest, EachSceneStartsWithTwelveEffectRecordsAndThreeShakes)
{
    auto scene = std::make_unique<zScene>();
    for (int round = 0; round < 2; ++round)
    {
        zSceneRunStep(SCENE_STEP_INIT_WORLD, scene.get());
        int records = 0, shakes = 0;
        while (xFFXAlloc())
            ++records;
        while (xFFXShakeAlloc())
            ++shakes;
        EXPECT_EQ(records, 12) << "scene " << round;
        EXPECT_EQ(shakes, 3) << "scene " << round;
    }
}

TEST_F(zFFXSceneTest, TheEntityUpdateRunsTheEffectListSoAShakeEndsByItself)
{
    auto scene = std::make_unique<zScene>();
    zSceneRunStep(SCENE_STEP_INIT_WORLD, scene.get());
    xEnt ent(nullptr);
    // No least time: sin 6t at 0.25 s steps turns negative on the third frame.
    ASSERT_TRUE(xFFXShakeStart(&ent, xVec3{0, 1, 0}, 0.0f, 6.0f, 0.0f));
    for (int frame = 1; frame <= 2; ++frame)
    {
        xEntUpdate(&ent, scene.get(), 0.25f);
        EXPECT_EQ(ent.num_ffx, 1) << "frame " << frame;
    }
    xEntUpdate(&ent, scene.get(), 0.25f);
    EXPECT_EQ(ent.ffx, nullptr);
    EXPECT_EQ(ent.num_ffx, 0);
}

} // namespace zFFXSceneTests
