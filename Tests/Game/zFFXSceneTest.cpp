// The entity effects' scene duty: every scene initialisation makes 12 effect
// records and 3 shakes anew, whatever the scene before left in use.
#include "Core/x/xFFX.h"
#include "Game/zFFXScene.h"
#include "Game/zScene.h"
#include "Game/zSceneSteps.h"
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

} // namespace zFFXSceneTests
