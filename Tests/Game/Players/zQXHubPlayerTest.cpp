// The hub's bodiless pointer player: never shown, not for a frame; without
// its marker images it sets up no pointer and only stays hidden; the second
// hub player takes the markers whose names end in "0"; a grab has no time or
// distance limit and costs no energy, so it ends by the button after 0.5 s or
// a second off screen.
#include "Game/Players/zQXHubPlayer.h"

#include "Game/Players/zTarget.h"
#include "Tests/Game/Players/CommonPlayerFixture.h"
#include "Tests/fixtures/FakeUIImage.h"

#include <gtest/gtest.h>

#include <string>

namespace zQXHubPlayerTest {

using namespace PlayerTests;
using namespace zPlayerInputNS;

// One frame at 60 per second; the time limits below are counted in these steps.
constexpr float kDt = 1.0f / 60.0f;

// Reports a single action as held and ignores the other two arguments. The initial value matches
// none of the actions these tests use, so nothing is held.
class HeldInput : public zPlayerInput
{
public:
    bool On(uint32_t action, bool, bool) override { return held == action; }
    uint32_t held = 0xFFFFFFFF;
};

class HubPlayerWorld : public CommonPlayerWorld
{
protected:
    void SetUp() override
    {
        CommonPlayerWorld::SetUp();
        hub = BindPlayer<zQXHubPlayer>(0);
        // The hub reads the fixture's input from here on, so a test holds or releases a button by
        // setting `input.held`.
        hub->playerInput = &input;
    }
    void TearDown() override
    {
        // The shake manager is global: a shake left running would carry over into the next test.
        // It is reset before the base tears down the world.
        g_grumwickShakeManager.Reset();
        CommonPlayerWorld::TearDown();
    }
    bool Visible() const { return (hub->flags & 0x01) != 0; }

    HeldInput input;
    zQXHubPlayer* hub = nullptr;
    Fixtures::FakeUIImage green{1}, red{2}, view{3};
};

TEST_F(HubPlayerWorld, TheSecondHubPlayerTakesTheMarkersWhoseNamesEndInZero)
{
    // Index 0 takes the plain names and a later index the ones with "0". Index 3 shows that the
    // suffix is not the index itself.
    const struct
    {
        int index;
        std::string green, red;
    } cases[] = {
        {0, "TargetMarkerGreen_UIDRef", "TargetMarkerRed_UIDRef"},
        {1, "TargetMarkerGreen_UIDRef0", "TargetMarkerRed_UIDRef0"},
        {3, "TargetMarkerGreen_UIDRef0", "TargetMarkerRed_UIDRef0"},
    };
    for (const auto& c : cases)
    {
        const zQXHubPlayer::MarkerNames names = zQXHubPlayer::MarkerNamesFor(c.index);
        EXPECT_EQ(names.green, c.green) << c.index;
        EXPECT_EQ(names.red, c.red) << c.index;
    }
}

TEST_F(HubPlayerWorld, WithoutItsMarkersItSetsUpNoPointerAndOnlyStaysHidden)
{
    EXPECT_FALSE(hub->helperReady);
    EXPECT_EQ(hub->target, nullptr);
    EXPECT_EQ(hub->GetBehaviorSetRefHash(), xStrHash("QXHub_set_ref"));
    for (int i = 0; i < 10; ++i)
    {
        hub->DefaultUpdate(kDt);
        EXPECT_FALSE(Visible()) << "frame " << i;
    }
    // Here just the red image is missing, and the call must fail before it makes a target.
    EXPECT_FALSE(hub->StartPointer(&green, nullptr, &view)) << "a missing image sets up nothing";
    EXPECT_EQ(hub->target, nullptr);
}

TEST_F(HubPlayerWorld, NeverShownEvenRightAfterAResetOrAShow)
{
    ASSERT_TRUE(hub->StartPointer(&green, &red, &view));
    ASSERT_NE(hub->target, nullptr);
    EXPECT_EQ(hub->markerIRWarning, &green);
    EXPECT_FALSE(Visible());
    zPlayerReset(hub);
    // Assigned again so that the update below reads the test's input, whatever the reset did to
    // the pointer.
    hub->playerInput = &input;
    EXPECT_FALSE(Visible()) << "after a reset";
    // Showing the entity from outside is undone by the next update, so the check has to come after
    // that update.
    xEntShow(hub);
    hub->DefaultUpdate(kDt);
    EXPECT_FALSE(Visible()) << "its frame hides it again";
}

TEST_F(HubPlayerWorld, AGrabHasNoTimeOrDistanceLimitAndCostsNoEnergy)
{
    ASSERT_TRUE(hub->StartPointer(&green, &red, &view));
    zTestCommonPlayer* enemy = MakeCommon(1);
    enemy->moreFlags |= 0x800;
    enemy->Model()->Mat.pos = {0.0f, 0.0f, 1000.0f}; // far beyond 40 units
    zGrumwickPlayerShakeHelper& h = hub->shakeHelper;
    // Puts the helper straight into a running grab, without aiming or pressing. All three timers
    // start at zero, so a second grab does not inherit time from the first, and the manager is
    // told separately that the enemy is being shaken.
    auto grab = [&] {
        h.shakeEnt = enemy;
        h.grabTime = h.grabOffscreenTime = h.grabOutOfRangeTime = 0.0f;
        h.grabPos = enemy->Model()->Mat.pos;
        h.hideReticle = true;
        g_grumwickShakeManager.StartShake(enemy, {});
    };
    // Runs frames until the shake ends and returns the time in seconds. The cap of 700 frames,
    // about 11.7 s, ends the loop when no limit does.
    auto held = [&] {
        int frames = 0;
        while (g_grumwickShakeManager.IsBeingShaken(enemy) && frames < 700)
        {
            hub->DefaultUpdate(kDt);
            ++frames;
        }
        return frames * kDt;
    };
    input.held = GAMEACTION_QX_GRUMWICK_GRAB;
    grab();
    // The enemy is 1000 units away and the button stays held, so about 60 frames pass before the
    // off-screen limit of one second ends the grab. A distance limit would have ended it sooner.
    EXPECT_NEAR(held(), 1.0f + kDt, 2 * kDt) << "only the second off screen ends it";
    EXPECT_EQ(h.energy.energyShake, 1.0f) << "the bar stays full";

    // Puts the off-screen limit out of reach, so the run goes on to the 700-frame cap.
    h.tweakParams.GrabOffscreenTimeLimit = 1e38f;
    grab();
    EXPECT_NEAR(held(), 700 * kDt, kDt) << "no time or distance limit";
    input.held = 0xFFFFFFFF;
    // No new grab is started: this goes on with the one that just ran to the cap, whose age is far
    // past 0.5 s. Releasing the button therefore ends it within a frame or so.
    EXPECT_LT(held(), 2 * kDt) << "the grab is older than 0.5 s: letting go ends it";
}

} // namespace zQXHubPlayerTest
