// Button mashers: the press rate with its threshold events, its decay, and the
// controller's slots.
#include "Tests/Game/UI/UIWorld.h"

#include "Core/x/xEvent.h"
#include "Game/UI/zButtonMasher.h"

#include <gtest/gtest.h>

namespace {

using namespace UITest;

// Drives button mashers with a fake pad and checks the press rate they measure and the threshold
// events they send themselves. A test adds a masher, sends it eEventSceneEnter so that it
// registers with zButtonMasherController, then calls UpdateAll, directly or through Frame, to read
// the pad and move the rate. Told picks the rate events out of what the world's spy recorded. The
// controller is static and outlasts a test, so the fixture calls its Init before and after.
constexpr uint64_t kMasher = 0xD400000000000001ull;
constexpr uint64_t kUnregistered = 0xD400000000000002ull;
const uint32_t kLow = Util::EventId("Low Rate Threshold");
const uint32_t kHigh = Util::EventId("High Rate Threshold");
const uint32_t kNone = Util::EventId("No Rate Threshold");
constexpr uint32_t kButton = 8; // the remote's 1

nlohmann::json Masher(uint32_t button, float decayRate)
{
    // A rate of 5 lies between 4 and 6 and so is medium; a falling rate passes 4 and then 2.
    return {{"Button", button},           {"Low_Rate_Threshold", 2},  {"Medium_Rate_Threshold", 4},
            {"High_Rate_Threshold", 6},   {"Time_Before_Decay", 0.5f}, {"Decay_Rate", decayRate}};
}

class zButtonMasherTest : public ::testing::Test
{
protected:
    zButtonMasherTest() { zButtonMasherController::Init(); }
    ~zButtonMasherTest() override { zButtonMasherController::Init(); }

    zButtonMasherMashChecker* Add(uint64_t id, uint32_t button, float decayRate)
    {
        auto* checker = world.Add<zButtonMasherMashChecker>(id, "Button_Masher_Widget", Masher(button, decayRate));
        if (checker)
        {
            checker->playerInput = &pad;
            world.Spy(checker);
        }
        return checker;
    }

    // The rate events the masher told itself.
    std::vector<uint32_t> Told() const
    {
        std::vector<uint32_t> told;
        for (const Fixtures::ReceivedEvent& e : world.received)
        {
            if (e.event == kLow || e.event == kHigh || e.event == kNone || e.event == eEventMasherMediumRate)
                told.push_back(e.event);
        }
        return told;
    }

    // One 0.1 s frame with the button pressed (down) or let go.
    void Frame(bool down)
    {
        // Both sets are emptied first, otherwise the button would be pressed and released in the
        // same frame. The pad is asked by mask, so button 8 is entered as 1 << 8 = 256.
        pad.pressed.clear();
        pad.released.clear();
        (down ? pad.pressed : pad.released).insert(1u << kButton);
        zButtonMasherController::UpdateAll(0.1f);
    }

    UIWorld world;
    FakePad pad;
};

TEST_F(zButtonMasherTest, ThePressRateCrossesItsBandsAndDecays)
{
    zButtonMasherMashChecker* checker = Add(kMasher, kButton, 2.0f);
    ASSERT_NE(checker, nullptr);
    zEntEvent(nullptr, 0, checker, eEventSceneEnter, nullptr, FE_NO);
    EXPECT_EQ(Told(), std::vector<uint32_t>{kNone});
    world.received.clear();

    // A press every 0.2 s: the first completed one starts the measure, the
    // second sets the rate to 5 (medium), and it stays.
    for (int i = 0; i < 4; ++i)
        Frame(i % 2 == 0);
    EXPECT_TRUE(Told().empty());
    // The third press comes 0.2 s after the second: 1 / 0.2 = 5 presses a second.
    Frame(true);
    EXPECT_FLOAT_EQ(checker->curRate, 5.0f);
    EXPECT_EQ(Told(), std::vector<uint32_t>{eEventMasherMediumRate});
    // Starts at 1 to go on with the button up; from 0 it would be down for two frames running.
    for (int i = 1; i < 6; ++i)
        Frame(i % 2 == 0);
    EXPECT_NEAR(checker->curRate, 5.0f, 1e-4f);
    EXPECT_EQ(Told(), std::vector<uint32_t>{eEventMasherMediumRate});

    // No more presses: after 0.5 s the rate loses 2 a second.
    world.received.clear();
    pad.pressed.clear();
    pad.released.clear();
    float lowAt = -1.0f, noneAt = -1.0f;
    // About 5 frames of waiting and 15 that take off 0.2 bring 5 down to 2; the cap of 40 ends the
    // loop should the last event never come.
    for (int i = 0; i < 40 && noneAt < 0.0f; ++i)
    {
        const size_t before = Told().size();
        zButtonMasherController::UpdateAll(0.1f);
        if (Told().size() > before)
            (Told().back() == kLow ? lowAt : noneAt) = checker->curRate;
    }
    EXPECT_EQ(Told(), (std::vector<uint32_t>{kLow, kNone}));
    // One frame takes off 2 * 0.1 = 0.2, so the rate is at most that far under the threshold when
    // the event comes; 3.7 and 1.7 leave room for rounding.
    EXPECT_LE(lowAt, 4.0f + 1e-4f);
    EXPECT_GT(lowAt, 3.7f);
    EXPECT_LE(noneAt, 2.0f + 1e-4f);
    EXPECT_GT(noneAt, 1.7f);
}

TEST_F(zButtonMasherTest, WithoutADecayRateTheRateDropsAtOnceAndStartTwiceSaysNothing)
{
    zButtonMasherMashChecker* checker = Add(kMasher, kButton, 0.0f);
    ASSERT_NE(checker, nullptr);
    zEntEvent(nullptr, 0, checker, eEventSceneEnter, nullptr, FE_NO);
    zEntEvent(nullptr, 0, checker, eEventStart, nullptr, FE_NO);
    EXPECT_EQ(Told(), std::vector<uint32_t>{kNone});
    world.received.clear();
    for (int i = 0; i < 5; ++i)
        Frame(i % 2 == 0);
    world.received.clear();
    pad.pressed.clear();
    pad.released.clear();
    // Six frames make 0.6 s, past the 0.5 s wait. The rate falls from 5 to 0 in one step, so the
    // low band is not reported.
    for (int i = 0; i < 6; ++i)
        zButtonMasherController::UpdateAll(0.1f);
    EXPECT_EQ(checker->curRate, 0.0f);
    EXPECT_EQ(Told(), std::vector<uint32_t>{kNone});

    // Stopped, it measures nothing.
    zEntEvent(nullptr, 0, checker, eEventStop, nullptr, FE_NO);
    for (int i = 0; i < 5; ++i)
        Frame(i % 2 == 0);
    EXPECT_EQ(checker->curRate, 0.0f);
}

TEST_F(zButtonMasherTest, AButtonPastTheMaskAndAMasherThatNeverRegisteredAreLeftAlone)
{
    zButtonMasherMashChecker* wide = Add(kMasher, 40, 2.0f);
    zButtonMasherMashChecker* silent = Add(kUnregistered, kButton, 2.0f);
    ASSERT_TRUE(wide && silent);
    zEntEvent(nullptr, 0, wide, eEventSceneEnter, nullptr, FE_NO);
    // Both mashers are counted, but the slot of the one that got no eEventSceneEnter is null, and
    // UpdateAll has to pass over it.
    EXPECT_EQ(zButtonMasherController::ObjectCount(), 2);
    EXPECT_EQ(zButtonMasherController::At(1), nullptr);
    for (int i = 0; i < 6; ++i)
        Frame(i % 2 == 0);
    EXPECT_TRUE(pad.asked.empty());
    EXPECT_EQ(wide->curRate, 0.0f);
    EXPECT_EQ(silent->timer, 0.0f);
}

} // namespace
