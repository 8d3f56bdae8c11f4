// The animation duties of the scene steps: scene initialisation makes the
// scene's 50 players (one layer with a partner each) and clears the temporary
// pools; once the objects are filed the temporary pools hold two records for
// every NPC base and 48. Installing them installs the animation events.
#include "Core/x/xAnimPlay.h"
#include "Game/Anim/zAnimScene.h"
#include "Game/Frame/zScene.h"
#include "Game/Frame/zSceneSteps.h"
#include "Tests/Core/x/xMemLevelFixture.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

const xAnimState s_state{};

class zAnimSceneTest : public xMemLevelTest
{
protected:
    void SetUp() override
    {
        xMemLevelTest::SetUp();
        saved = zSceneSaveDuties();
        zSceneRestoreDuties({});
        zAnimInstallSceneDuties();
    }
    void TearDown() override
    {
        zSceneRestoreDuties(saved);
        xAnimSetEffectServices(nullptr);
        g_zNPCFindNumberOfBases = npcBases;
        xMemLevelTest::TearDown();
    }

    zSceneDutySet saved{};
    uint32_t (*npcBases)() = g_zNPCFindNumberOfBases;
};

TEST_F(zAnimSceneTest, TheAnimationPlayerRunsTheStatesSoundsAndEffects)
{
    EXPECT_FALSE(xAnimEffectsStandIn()) << "installed with the duties";
}

TEST_F(zAnimSceneTest, TheSceneHoldsFiftyPlayersAndPoolsSizedByItsNPCs)
{
    auto scene = std::make_unique<zScene>();
    zSceneRunStep(SCENE_STEP_INIT_SYSTEMS, scene.get());
    EXPECT_EQ(scene->mempool.Total, 50u);
    EXPECT_EQ(scene->mempool.NumRealloc, 25);
    EXPECT_EQ(xAnimTempTransitionAlloc(nullptr), nullptr) << "cleared until the objects are filed";

    for (uint32_t bases : {0u, 3u})
    {
        g_zNPCFindNumberOfBases = bases ? +[] { return 3u; } : npcBases;
        zSceneRunStep(SCENE_STEP_INIT_ACTORS, scene.get());
        std::vector<xAnimTransition*> taken;
        while (xAnimTransition* t = xAnimTempTransitionAlloc(nullptr))
            taken.push_back(t);
        EXPECT_EQ(taken.size(), 2 * bases + 48) << bases << " NPC bases";
        for (xAnimTransition* t : taken)
            xAnimTempTransitionFree(t);
        ASSERT_NE(xAnimTempStateAlloc(&s_state), nullptr);
    }
}

} // namespace
