// The demo level's ledges, from the records the tools write from
// Content/demo: a falling hero in front of the top of the wall along z 14, and
// one in front of the edge of the mechanism platform, is offered the grab,
// selects it, walks to it and starts it; on the platform the hero rides the
// platform. (A simple object at the platform's place stands for the platform,
// under its uid: the ledge only asks its driver's pose.)
#include "Tests/Game/Players/InteractionFixture.h"
#include "Tests/fixtures/DemoLevel.h"

#include <map>

namespace PlayerTests {
namespace {

class DemoLedges : public InteractionWorld
{
protected:
    static constexpr uint64_t kMechanismPlatform = 0x0000000100003001;
    static constexpr uint64_t kWallLedge = 0x0000000100007001;
    static constexpr uint64_t kWallGrab = 0x0000000100007002;
    static constexpr uint64_t kPlatformLedge = 0x0000000100007003;
    static constexpr uint64_t kPlatformGrab = 0x0000000100007004;

    void SetUp() override
    {
        InteractionWorld::SetUp();
        const auto blobs = Fixtures::DemoLevelBlobs();
        ASSERT_TRUE(blobs);
        demoBlobs = *blobs;
        for (const Fixtures::ReadBlob& blob : demoBlobs)
            demo[blob.uid] = &blob.data;

        platform = Platform(kMechanismPlatform);
        ASSERT_NE(platform, nullptr);
        platform->Model()->Mat = g_I3;
        platform->Model()->Mat.pos = {10.1f, 0.5f, 4.5f}; // where the demo places it
        // The scene's order: ledges before their grabs.
        for (uint64_t uid : {kWallLedge, kPlatformLedge})
            ledges[uid] = Live<zLedge>(uid, "Ledge");
        for (uint64_t uid : {kWallGrab, kPlatformGrab})
            grabs[uid] = Live<zLedgeGrab>(uid, "LedgeGrab");
        for (auto& [uid, ledge] : ledges)
        {
            ASSERT_NE(ledge, nullptr) << std::hex << uid;
            ledge->Setup();
        }
        for (auto& [uid, grab] : grabs)
        {
            ASSERT_NE(grab, nullptr) << std::hex << uid;
            grab->Setup();
        }
    }

    // The demo's record `uid` made live and filed in the scene's list.
    template <class T>
    T* Live(uint64_t uid, const char* type)
    {
        const auto found = demo.find(uid);
        EXPECT_NE(found, demo.end()) << "the demo has no blob " << std::hex << uid;
        if (found == demo.end())
            return nullptr;
        assets.Register(uid, type, *found->second);
        auto* object = dynamic_cast<T*>(assets.Activate<World::Entity>(uid));
        if (object)
        {
            scene.baseInfo[object->typeID].PushBack(object);
            filed.push_back(object);
        }
        return object;
    }

    // The hero falls at `pos` facing `at`; the frame's search offers and
    // selects `grab`, and the walk ends with it started.
    void GrabFromTheAir(zTestHero* hero, zLedgeGrab* grab, xVec3 pos, xVec3 at)
    {
        hero->Act(PLAYER_ACTION_FALL);
        hero->Place(pos, at);
        zQvContextActionManager& pool = hero->actionManager.contextManager;
        pool.CollectionBegin();
        hero->interactionManager.ContextCollect();
        pool.CollectionEnd(hero);
        const zQvContextAction* offer = pool.ChosenEntry(CONTEXT_ACTION_PRESENCE);
        ASSERT_NE(offer, nullptr) << "the grab is offered";
        EXPECT_EQ(offer->uniqueActionId, Sext::eContextActionID_LedgeGrab);
        EXPECT_EQ(offer->qvInteraction, grab);
        pool.CollectionBegin();

        zInteractionManager& manager = hero->interactionManager;
        hero->actionManager.BeginUpdate(hero, kFrameTime);
        ASSERT_EQ(manager.currentInteraction, grab) << "selected";
        EXPECT_EQ(manager.state, eInteractionStateMoveTo);
        for (int i = 0; i < 30 && manager.state != eInteractionStateActive; ++i)
        {
            manager.Move(kFrameTime);
            manager.Update(kFrameTime);
        }
        EXPECT_EQ(manager.state, eInteractionStateActive) << "walked to and started";
        EXPECT_EQ(grab->grabbingPlayer, hero);
    }

    std::vector<Fixtures::ReadBlob> demoBlobs;
    std::map<uint64_t, const Fixtures::Buffer*> demo;
    std::map<uint64_t, zLedge*> ledges;
    std::map<uint64_t, zLedgeGrab*> grabs;
    zEntSimpleObj* platform = nullptr;
};

TEST_F(DemoLedges, AFallingHeroGrabsTheTopOfTheWall)
{
    zTestHero* hero = MakeHero();
    EXPECT_EQ(ledges[kWallLedge]->driver, nullptr);
    GrabFromTheAir(hero, grabs[kWallGrab], {2.0f, -1.0f, 13.6f}, {0, 0, 1});
    EXPECT_NEAR(grabs[kWallGrab]->grabPos.z, 14.0f, 1e-5f);
    EXPECT_NEAR(grabs[kWallGrab]->grabPos.y, -1.0f, 1e-5f);
    EXPECT_TRUE(links.attached.empty()) << "the wall drives nothing";
}

TEST_F(DemoLedges, AFallingHeroGrabsTheMechanismPlatformsEdgeAndRidesIt)
{
    zTestHero* hero = MakeHero();
    ASSERT_EQ(ledges[kPlatformLedge]->driver, platform);
    GrabFromTheAir(hero, grabs[kPlatformGrab], {10.1f, 0.59f, 3.4f}, {0, 0, 1});
    ASSERT_EQ(links.attached.size(), 1u);
    EXPECT_EQ(links.attached[0].driver, platform);
    EXPECT_EQ(links.attached[0].passenger, hero);
}

TEST_F(DemoLedges, FacingAwayFromTheWallOffersNothing)
{
    zTestHero* hero = MakeHero();
    hero->Act(PLAYER_ACTION_FALL);
    hero->Place({2.0f, -1.0f, 13.6f}, {0, 0, -1});
    hero->actionManager.BeginUpdate(hero, kFrameTime);
    EXPECT_EQ(hero->interactionManager.currentInteraction, nullptr);
}

} // namespace
} // namespace PlayerTests
