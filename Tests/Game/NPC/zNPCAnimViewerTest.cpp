// The animation viewer's NPC: made from its record, it has no body until it
// activates; its activation makes the viewer's logic and a body of its
// character's model and attaches both, the logic reading the body's model; its
// deactivation gives both back. Records are written by the tools.
#include "Game/Anim/zAnimViewer.h"
#include "Game/NPC/zNPCAnimViewer.h"
#include "Game/NPC/zNPCEntity.h"
#include "Game/NPC/zNPCManager.h"
#include "Tests/fixtures/NPCBodyWorld.h"
#include "Tests/fixtures/NPCManagerScope.h"

#include <gtest/gtest.h>

namespace zNPCAnimViewerTest {

constexpr uint64_t kViewer = 0xA500000000000001ull;
constexpr uint64_t kCharacter = 0xA500000000000002ull;

class zNPCAnimViewerNPC : public Fixtures::NPCBodyWorld
{
protected:
    void TearDown() override
    {
        Fixtures::NPCManagerScope::Exit({viewer});
        zCompLogicAnimViewer::ResetSettings();
        NPCBodyWorld::TearDown();
    }

    Fixtures::NPCManagerScope npcManager;
    zNPCAnimViewer* viewer = nullptr;
};

TEST_F(zNPCAnimViewerNPC, ItsActivationMakesTheViewersLogicAndABodyAndItsDeactivationGivesThemBack)
{
    assets.Record(kCharacter, "CharacterAssets", {{"ModelInstance", {{"modelPrototypeID", kQuadModel}}}});
    assets.Record(kViewer, "AnimViewer",
                  {{"base", {{"id", kViewer}, {"baseFlags", 1}}},
                   {"EntAsset", {{"base", {{"id", kViewer}, {"baseType", "AnimViewer"}}}, {"flags", 1}}},
                   {"ChrAssetID", kCharacter},
                   {"EnemyFlags", 1}});
    viewer = assets.Activate<zNPCAnimViewer>(kViewer);
    ASSERT_NE(viewer, nullptr) << assets.reports;
    EXPECT_EQ(viewer->npcEntity, nullptr) << "no body before its activation";
    const int before = zNPCManager::FactoryBlocksInUse();

    ASSERT_TRUE(viewer->BaseActivate()) << assets.reports;
    EXPECT_TRUE(zNPCAnimViewer::mIsPresent);
    auto* logic = dynamic_cast<zCompLogicAnimViewer*>(viewer->npcLogic);
    ASSERT_NE(logic, nullptr);
    ASSERT_NE(viewer->npcEntity, nullptr);
    EXPECT_EQ(viewer->npcEntity->owner, viewer);
    EXPECT_EQ(logic->owner, viewer);
    EXPECT_EQ(zCompLogicAnimViewer::sViewer, logic) << "attached";
    ASSERT_NE(logic->npcEntity, nullptr);
    EXPECT_EQ(logic->npcEntity->GetModel(), viewer->npcEntity->Model()) << "the logic reads the body's model";
    EXPECT_NE(viewer->npcEntity->Model(), nullptr) << "its character's model";
    EXPECT_TRUE(viewer->npcEntity->enabled);
    EXPECT_EQ(zNPCManager::FactoryBlocksInUse() - before, 3) << "the logic, the body's frame and its drive";
    viewer->BaseUpdate(1.0f / 60);

    viewer->BaseDeactivate();
    EXPECT_FALSE(zNPCAnimViewer::mIsPresent);
    EXPECT_EQ(viewer->npcLogic, nullptr);
    EXPECT_EQ(viewer->npcEntity, nullptr);
    EXPECT_EQ(zCompLogicAnimViewer::sViewer, nullptr);
    EXPECT_EQ(zNPCManager::FactoryBlocksInUse(), before);
}

} // namespace zNPCAnimViewerTest
