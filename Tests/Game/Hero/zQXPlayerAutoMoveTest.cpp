// "MoveToTarget" sent to the hero: the automatic walk runs through the hero's
// own control (the curve's dampened stick), ends with the turn and slide onto
// the direction object, sends "Arrive" once and gives the human pad back, so
// the join and drop of a second player work again; "ControlOff" still ends a
// walk at once.
#include "Tests/Game/Hero/HeroActionsFixture.h"

#include "Engine/Util/StringHash.h"
#include "Game/Nav/zDirection.h"
#include "Game/Players/zPlayerFramework.h"
#include "Game/Players/zPlayerInput.h"
#include "Schema/Sext/Events.h"

#include <cmath>

namespace HeroActionTests {
namespace {

constexpr float kFrame = 1.0f / 60.0f;
constexpr uint32_t kArrive = Util::EventId("Arrive");
constexpr uint32_t kMoveToTarget = Util::EventId("MoveToTarget");
constexpr uint32_t kControlOff = Util::EventId("ControlOff");

class zQXPlayerAutoMoveTest : public HeroActionsWorld
{
protected:
    // The player set answers the pad manager (which player holds which pad).
    void SetUp() override
    {
        // The world comes up before the player set and goes down after it, so the framework is
        // installed and removed while the world exists. A failed assertion here skips the test
        // body, but TearDown() still runs.
        HeroActionsWorld::SetUp();
        ASSERT_TRUE(zPlayerFrameworkInstall());
    }
    void TearDown() override
    {
        zPlayerFrameworkRemove();
        HeroActionsWorld::TearDown();
    }
    // The hero standing in idle, played by its own human pad.
    zQXPlayer* MakeWalkingHero()
    {
        MakeHero();
        hero->playerInput = ownInput;
        // States that already have animation data keep it. The rest are given a file, so whichever
        // state the walk passes through has Data to play.
        for (xAnimState* state = hero->playerAnimTable->StateList; state; state = state->Next)
        {
            if (!state->Data)
                state->Data = File(10);
        }
        Enter("Idle01");
        return hero;
    }
    // The yaw is in radians, 0 along +z and growing toward +x, as the atan2(at.x, at.z) check on
    // the arrived hero shows. Distinct uids keep the objects of a test apart.
    zDirection* Direction(uint64_t uid, xVec3 pos, float yaw)
    {
        assets.Record(uid, "Direction",
                      {{"base", {{"id", uid}, {"baseFlags", 1}}},
                       {"location", {{"x", pos.x}, {"y", pos.y}, {"z", pos.z}}},
                       {"direction", {{"yaw", yaw}, {"pitch", 0}, {"roll", 0}}}});
        auto* direction = dynamic_cast<zDirection*>(assets.Activate<World::Entity>(uid));
        // A non-fatal check, since gtest's ASSERT_ macros cannot be used in a function that
        // returns a value. On a failed cast the caller gets null.
        EXPECT_NE(direction, nullptr) << assets.reports;
        if (direction)
            direction->Setup();
        return direction;
    }
    void MoveTo(xBase* sender, const zDirection* target, float speedLevel)
    {
        // The braces zero the fields that are not set below. The target travels by its asset id
        // and not by pointer, so it has to be an activated object that the id can lead to.
        Sext::EventActionMoveToTarget record{};
        record.param0 = speedLevel;
        record.paramWidgetAssetID.Set(target->id);
        zEntEvent(sender, 0, hero, kMoveToTarget, reinterpret_cast<Sext::EventAny*>(&record), sizeof record, FE_NO);
    }
    int Arrivals(const xBase* sender) const
    {
        int count = 0;
        // Each comparison adds 0 or 1. Receiver, sender and event must all match, so an "Arrive"
        // sent back to another object would not be counted.
        for (const PlayerTests::Heard& h : PlayerTests::HeardEvents())
            count += h.to == hero && h.from == sender && h.event == kArrive;
        return count;
    }
};

TEST_F(zQXPlayerAutoMoveTest, TheHeroWalksToTheDirectionObjectArrivesOnceAndGetsItsPadBack)
{
    MakeWalkingHero();
    ASSERT_FALSE(hero->IsAI());
    // Seen from the origin the target lies at atan2(1, 4), about 0.24 radians, while its own yaw
    // is 0.5. A hero that merely kept its walking direction would miss the facing check below by
    // about 0.26, well over the 0.05 allowed.
    zDirection* target = Direction(0x6100, {1.0f, 0.0f, 4.0f}, 0.5f);
    xBase* sender = Object(0x40, 0x6200);
    // Events heard while the world was being built are dropped, so the count below starts with the
    // walk.
    PlayerTests::HeardEvents().clear();
    MoveTo(sender, target, 2.0f);
    ASSERT_EQ(hero->autoMoveMode, eAutoMoveMoving);
    EXPECT_TRUE(hero->IsAI()) << "walked by a claimed AI pad";
    EXPECT_FALSE(hero->CanJoinDrop()) << "no join or drop during the walk";

    int frames = 0;
    float farthest = 0.0f;
    // 900 frames are 15 seconds. The limit turns a hero that is stuck into a failed assertion with
    // its position, instead of a test that never ends.
    while (hero->autoMoveMode != eAutoMoveOff && frames < 900)
    {
        zPlayerUpdate(hero, &scene, kFrame);
        ++frames;
        const xVec3& at = hero->Model()->Mat.pos;
        farthest = std::fmax(farthest, std::hypot(at.x, at.z));
    }
    ASSERT_EQ(hero->autoMoveMode, eAutoMoveOff) << "stuck at " << hero->Model()->Mat.pos.x << ", "
                                                << hero->Model()->Mat.pos.z;
    EXPECT_GT(frames, 30) << "walked, not put there";
    const xMat4x3& m = hero->Model()->Mat;
    EXPECT_NEAR(m.pos.x, 1.0f, 0.05f);
    EXPECT_NEAR(m.pos.z, 4.0f, 0.05f);
    EXPECT_NEAR(std::atan2(m.at.x, m.at.z), 0.5f, 0.05f) << "facing the target's yaw";
    EXPECT_EQ(Arrivals(sender), 1);
    EXPECT_FALSE(hero->IsAI()) << "the human's pad is given back";
    EXPECT_TRUE(hero->CanJoinDrop()) << "a second remote may join again";

    // Standing on, nothing more arrives.
    for (int i = 0; i < 30; ++i)
        zPlayerUpdate(hero, &scene, kFrame);
    EXPECT_EQ(Arrivals(sender), 1);
}

TEST_F(zQXPlayerAutoMoveTest, ControlOffEndsTheWalkAndGivesThePadBack)
{
    MakeWalkingHero();
    MoveTo(nullptr, Direction(0x6101, {3.0f, 0.0f, 3.0f}, 0.0f), 1.0f);
    ASSERT_EQ(hero->autoMoveMode, eAutoMoveMoving);
    for (int i = 0; i < 5; ++i)
        zPlayerUpdate(hero, &scene, kFrame);
    // Shows that the walk is still under way before it is stopped. Had it ended by itself, the
    // checks after "ControlOff" would pass without proving anything.
    EXPECT_EQ(hero->autoMoveMode, eAutoMoveMoving) << "the walk's own pad keeps it going";
    zEntEvent(nullptr, 0, hero, kControlOff, nullptr, 0, FE_NO);
    // No update runs between the event and these checks, so the mode, the pad and the join state
    // must all be restored while the event is handled.
    EXPECT_EQ(hero->autoMoveMode, eAutoMoveOff);
    EXPECT_FALSE(hero->IsAI());
    EXPECT_TRUE(hero->CanJoinDrop());
}

} // namespace
} // namespace HeroActionTests
