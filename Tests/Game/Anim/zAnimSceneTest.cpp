// The animation duties of the scene steps: scene initialisation makes the
// scene's 50 players (one layer with a partner each) and clears the temporary
// pools; once the objects are filed the temporary pools hold two records for
// every NPC base and NPC group (the NPC manager's count) and 48. Installing them
// installs the animation events.
#include "Core/x/xAnimPlay.h"
#include "Core/x/xGlobals.h"
#include "Engine/Util/RTTID.h"
#include "Game/Anim/zAnimScene.h"
#include "Game/Frame/zScene.h"
#include "Game/Frame/zSceneSteps.h"
#include "Game/NPC/zNPCGeneric.h"
#include "Game/NPC/zNPCGroup.h"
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
        Util::RTTID_TableInit(); // the NPC types' parents
        saved = zSceneSaveDuties();
        zSceneRestoreDuties({});
        zAnimInstallSceneDuties();
    }
    void TearDown() override
    {
        zSceneRestoreDuties(saved);
        xAnimSetEffectServices(nullptr);
        xglobals->sceneCur = nullptr;
        xMemLevelTest::TearDown();
    }

    zSceneDutySet saved{};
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

    // Two generic NPCs and a group of the scene, filed by their types.
    zNPCGeneric* npcs[2] = {xBaseNew<zNPCGeneric>(nullptr), xBaseNew<zNPCGeneric>(nullptr)};
    zNPCGroupCircle* group = xBaseNew<zNPCGroupCircle>(nullptr);
    ASSERT_TRUE(npcs[0] && npcs[1] && group);
    for (uint32_t bases : {0u, 3u})
    {
        xglobals->sceneCur = bases ? scene.get() : nullptr;
        if (bases)
        {
            for (zNPCGeneric* npc : npcs)
            {
                npc->typeID = zNPCGeneric::kType;
                scene->baseInfo[zNPCGeneric::kType].PushBack(npc);
            }
            group->typeID = 234;
            scene->baseInfo[234].PushBack(group);
        }
        zSceneRunStep(SCENE_STEP_INIT_ACTORS, scene.get());
        std::vector<xAnimTransition*> taken;
        while (xAnimTransition* t = xAnimTempTransitionAlloc(nullptr))
            taken.push_back(t);
        EXPECT_EQ(taken.size(), 2 * bases + 48) << bases << " NPC bases";
        for (xAnimTransition* t : taken)
            xAnimTempTransitionFree(t);
        ASSERT_NE(xAnimTempStateAlloc(&s_state), nullptr);
    }
    for (zNPCGeneric* npc : npcs)
    {
        scene->baseInfo[zNPCGeneric::kType].Remove(npc);
        npc->Deactivate();
    }
    scene->baseInfo[234].Remove(group);
    group->Deactivate();
}

} // namespace
