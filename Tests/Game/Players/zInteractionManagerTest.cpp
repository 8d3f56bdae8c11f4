// A player's interaction manager: selection, the walk to the interaction and
// its start, stopping and resetting, and whole frames in which a falling hero
// is offered a grab, selected, walked to and started.
#include "Tests/Game/Players/InteractionFixture.h"

#include "Core/x/xEnt.h"
#include "Game/Players/zInteractionManager.h"

#include <cmath>
#include <string>
#include <vector>

namespace PlayerTests {
namespace {

// An interaction that records what it is asked, at a place and facing the test sets.
class RecordingInteraction : public zInteractionQV
{
public:
    // The log belongs to the fixture and is shared by its interactions, so the order of calls
    // between two of them can be compared.
    RecordingInteraction(const char* name, std::vector<std::string>* log)
        : zInteractionQV(nullptr), name_(name), log_(log)
    {
    }
    // Not zero, because the manager reports type 0 when nothing is current.
    uint32_t GetInteractionType() override { return 7; }
    Sext::eContextActionID GetID() override { return Sext::eContextActionID_Push; }
    // Start, Stop and Starting run the base version first, so the base class's own state changes
    // as usual, and then log the call. UpdateActive only logs.
    void Start(zCommonPlayer* by) override
    {
        zInteractionQV::Start(by);
        log_->push_back(name_ + " start");
    }
    void Stop(zCommonPlayer* by) override
    {
        zInteractionQV::Stop(by);
        log_->push_back(name_ + " stop");
    }
    void Starting() override
    {
        zInteractionQV::Starting();
        log_->push_back(name_ + " starting");
    }
    void UpdateActive() override { log_->push_back(name_ + " active"); }
    void GetStartPosition(zCommonPlayer*, xVec3& out) override { out = at; }
    void GetStartDirection(zCommonPlayer*, xVec3& out) override { out = facing; }

    xVec3 at{};
    xVec3 facing{0.0f, 0.0f, 1.0f};

private:
    std::string name_;
    std::vector<std::string>* log_;
};

class zInteractionManagerTest : public InteractionWorld
{
protected:
    void TearDown() override
    {
        for (RecordingInteraction* interaction : made)
            interaction->Deactivate();
        InteractionWorld::TearDown();
    }
    RecordingInteraction* Interaction(const char* name)
    {
        made.push_back(xBaseNew<RecordingInteraction>(name, &log));
        return made.back();
    }

    std::vector<std::string> log;
    std::vector<RecordingInteraction*> made;
};

TEST_F(zInteractionManagerTest, SelectingAnotherStopsTheCurrentOneAndAResetStopsNothing)
{
    zTestHero* hero = MakeHero();
    zInteractionManager& manager = hero->interactionManager;
    RecordingInteraction* a = Interaction("a");
    RecordingInteraction* b = Interaction("b");
    EXPECT_EQ(manager.GetCurrentInteractionType(), 0u);

    manager.SetCurrent(a);
    EXPECT_EQ(manager.state, eInteractionStateMoveTo);
    EXPECT_TRUE(a->starting);
    EXPECT_FALSE(a->CanStart(hero)) << "not selected again while starting";
    // The old interaction is stopped before the new one is told it is starting. Neither has logged
    // a start, since that waits for an update after the walk is done.
    manager.SetCurrent(b);
    EXPECT_EQ(log, (std::vector<std::string>{"a starting", "a stop", "b starting"}));
    EXPECT_FALSE(a->starting);
    EXPECT_EQ(manager.GetCurrentInteractionType(), 7u);

    // Setting the flag by hand stands for a finished walk: the next update starts b and makes it
    // active, and the update after that calls its UpdateActive.
    manager.moveDone = true;
    manager.Update(kFrameTime);
    EXPECT_EQ(manager.state, eInteractionStateActive);
    EXPECT_EQ(b->player, hero);
    manager.Update(kFrameTime);
    EXPECT_EQ(log.back(), "b active");

    log.clear();
    // Unlike a stop, a reset drops the pointer and the state without calling the interaction, so b
    // keeps its starting flag. Selecting a next logs no stop of b, because nothing is current any
    // more.
    manager.Reset();
    EXPECT_TRUE(log.empty()) << "a reset stops nothing";
    EXPECT_EQ(manager.currentInteraction, nullptr);
    EXPECT_EQ(manager.state, eInteractionStateInactive);
    EXPECT_TRUE(b->starting);

    manager.SetCurrent(a);
    manager.StopCurrentInteraction();
    EXPECT_EQ(log, (std::vector<std::string>{"a starting", "a stop"}));
    EXPECT_EQ(manager.state, eInteractionStateInactive);
    EXPECT_EQ(manager.GetCurrentInteractionType(), 0u);
}

TEST_F(zInteractionManagerTest, TheWalkMovesAtMostTwentyFourUnitsASecondAndArrivesWhenTheRestFitsInAStep)
{
    zTestHero* hero = MakeHero();
    hero->Place({0, 0, 0}, {0, 0, 1});
    RecordingInteraction* target = Interaction("t");
    const float step = 24.0f * kFrameTime; // 0.4
    // One step is 24 / 60 = 0.4. From 0.41 the hero moves 0.4 and has 0.01 left, so it has not
    // arrived; exactly 0.4 counts as arriving; from 0.1 it moves 0.1 and does not overshoot.
    const struct
    {
        float distance;
        bool arrives;
        float moved;
    } cases[] = {
        {1.0f, false, step},
        {0.41f, false, step},
        {0.4f, true, 0.4f},
        {0.1f, true, 0.1f},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.distance);
        target->at = {0.0f, 0.0f, c.distance};
        // The call reports its movement in dpos and leaves the hero at the origin, so with dpos
        // cleared no case builds on the one before. Equal length and z mean the movement is
        // straight along +z.
        hero->frame->dpos = {};
        EXPECT_EQ(target->MoveToInteraction(hero, kFrameTime), c.arrives);
        EXPECT_NEAR(std::sqrt(hero->frame->dpos.length2()), c.moved, 1e-6f);
        EXPECT_NEAR(hero->frame->dpos.z, c.moved, 1e-6f);
        EXPECT_TRUE(hero->frame->mode & XENT_FRAME_DPOS);
    }

    // The manager keeps the arrival for the next update, which starts it.
    zInteractionManager& manager = hero->interactionManager;
    // At 5.0 one step of 0.4 is not enough, so the update leaves the state alone. At 0.2 the rest
    // fits in a step. Move only records the arrival and Update does the start, so Move has to run
    // first.
    target->at = {0.0f, 0.0f, 5.0f};
    manager.SetCurrent(target);
    manager.Move(kFrameTime);
    EXPECT_FALSE(manager.moveDone);
    manager.Update(kFrameTime);
    EXPECT_EQ(manager.state, eInteractionStateMoveTo);
    target->at = {0.0f, 0.0f, 0.2f};
    manager.Move(kFrameTime);
    EXPECT_TRUE(manager.moveDone);
    manager.Update(kFrameTime);
    EXPECT_EQ(manager.state, eInteractionStateActive);
}

// A falling hero near a grab: the presence offer wins the frame, the manager
// walks the hero to the grab point and starts it; while held the grab is not
// offered again.
TEST_F(zInteractionManagerTest, AFallingHeroIsOfferedTheGrabWalkedToItAndStartsIt)
{
    zTestHero* hero = MakeHero();
    LineLedge(kLedge, {{-5, 2, 0}, {5, 2, 0}});
    zLedgeGrab* grab = Grab(kGrab, kLedge);
    ASSERT_NE(grab, nullptr);
    hero->Act(6);
    // The hero stands 0.3 in front of the ledge line at z = 0 and faces it along -z. The grab
    // point expected later is the point straight ahead, x = 1 and z = 0.
    hero->Place({1.0f, 2.0f, 0.3f}, {0, 0, -1});

    zInteractionManager& manager = hero->interactionManager;
    // One call gathers the offers, picks one and hands it to the manager. The pool's count is then
    // back at 0, while lastTaken and lastChoice keep the result for inspection.
    hero->actionManager.BeginUpdate(hero, kFrameTime);
    EXPECT_EQ(manager.currentInteraction, grab);
    EXPECT_EQ(manager.state, eInteractionStateMoveTo);
    EXPECT_TRUE(grab->starting);
    const zQvContextActionManager& pool = hero->actionManager.contextManager;
    EXPECT_EQ(pool.actionPoolTotal, 0) << "a new collection begins";
    // What the state dump shows of the frame's choice.
    EXPECT_EQ(pool.lastTaken, 1);
    EXPECT_TRUE(pool.lastChoice[CONTEXT_ACTION_PRESENCE].made);
    EXPECT_EQ(pool.lastChoice[CONTEXT_ACTION_PRESENCE].id, Sext::eContextActionID_LedgeGrab);
    EXPECT_EQ(pool.lastChoice[CONTEXT_ACTION_PRESENCE].object, grab->id);
    EXPECT_FALSE(pool.lastChoice[CONTEXT_ACTION_NAVIGATION].made);

    // Move runs before Update because Update acts on the arrival that Move recorded. Ten frames
    // allow up to 4 units of walking; if the hero never arrives the loop still ends and the check
    // after it fails.
    for (int i = 0; i < 10 && manager.state != eInteractionStateActive; ++i)
    {
        manager.Move(kFrameTime);
        manager.Update(kFrameTime);
    }
    EXPECT_EQ(manager.state, eInteractionStateActive);
    EXPECT_EQ(grab->grabbingPlayer, hero);
    EXPECT_NEAR(grab->grabPos.x, 1.0f, 1e-5f);
    EXPECT_NEAR(grab->grabPos.z, 0.0f, 1e-5f);

    // Held: no offer, the grab stays current.
    hero->actionManager.BeginUpdate(hero, kFrameTime);
    EXPECT_EQ(manager.currentInteraction, grab);
    EXPECT_EQ(manager.state, eInteractionStateActive);

    manager.StopCurrentInteraction();
    EXPECT_FALSE(grab->starting);
    hero->actionManager.BeginUpdate(hero, kFrameTime);
    EXPECT_EQ(manager.currentInteraction, grab) << "offered again after its stop";
}

TEST_F(zInteractionManagerTest, OnlyTheHeroWithTheLedgeActionEnabledIsOffered)
{
    zTestHero* hero = MakeHero();
    LineLedge(kLedge, {{-5, 2, 0}, {5, 2, 0}});
    Grab(kGrab, kLedge);
    hero->Act(6);
    hero->Place({1.0f, 2.0f, 0.3f}, {0, 0, -1});
    zInteractionManager& manager = hero->interactionManager;

    // Each condition is broken alone and put back before the next, so a null result has one cause.
    // The accepted case comes last because it leaves a current interaction, which would fail the
    // null checks. The shift works on the first flag word, so the action's number must be below
    // 32.
    hero->actionManager.enableFlags[0] &= ~(1u << PLAYER_ACTION_LEDGE);
    hero->actionManager.BeginUpdate(hero, kFrameTime);
    EXPECT_EQ(manager.currentInteraction, nullptr) << "ledge action disabled";
    hero->actionManager.enableFlags[0] |= 1u << PLAYER_ACTION_LEDGE;

    hero->eName = PLAYER_GRUMWICK;
    hero->actionManager.BeginUpdate(hero, kFrameTime);
    EXPECT_EQ(manager.currentInteraction, nullptr) << "another character";
    hero->eName = PLAYER_TUMBELZUNT;

    hero->cheatMode = true;
    hero->actionManager.BeginUpdate(hero, kFrameTime);
    EXPECT_EQ(manager.currentInteraction, nullptr) << "cheat mode";
    hero->cheatMode = false;

    hero->actionManager.BeginUpdate(hero, kFrameTime);
    EXPECT_NE(manager.currentInteraction, nullptr);
}

// The same on a ledge that rides a platform: once started, the hero rides the
// platform.
TEST_F(zInteractionManagerTest, OnADrivenLedgeTheStartedHeroRidesTheDriver)
{
    zTestHero* hero = MakeHero();
    zEntSimpleObj* driver = Platform(kDriver);
    ASSERT_NE(driver, nullptr);
    // With an identity matrix the driver's space and the world's are the same, so the ledge points
    // and the hero's place keep the values used without a driver.
    driver->Model()->Mat = g_I3;
    LineLedge(kLedge, {{-5, 2, 0}, {5, 2, 0}}, false, kDriver);
    zLedgeGrab* grab = Grab(kGrab, kLedge);
    hero->Act(6);
    hero->Place({1.0f, 2.0f, 0.3f}, {0, 0, -1});
    zInteractionManager& manager = hero->interactionManager;
    hero->actionManager.BeginUpdate(hero, kFrameTime);
    ASSERT_EQ(manager.currentInteraction, grab);
    for (int i = 0; i < 10 && manager.state != eInteractionStateActive; ++i)
    {
        manager.Move(kFrameTime);
        manager.Update(kFrameTime);
    }
    ASSERT_EQ(manager.state, eInteractionStateActive);
    // Exactly one link is expected, however many frames the loop took. The size is asserted so
    // that an empty list ends the test before element 0 is read.
    ASSERT_EQ(links.attached.size(), 1u);
    EXPECT_EQ(links.attached[0].driver, driver);
    EXPECT_EQ(links.attached[0].passenger, hero);
}

} // namespace
} // namespace PlayerTests
