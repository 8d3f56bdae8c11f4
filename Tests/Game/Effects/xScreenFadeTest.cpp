// Screen fades over records written by the tools: the colour through the
// phases, the events that end each half, the count of running fades that the
// interface's selection lock reads, and the records' odd times.
#include "Game/Effects/xScreenFade.h"

#include "Core/x/xEvent.h"
#include "Engine/Util/StringHash.h"
#include "Game/Frame/zEntEvent.h"
#include "Schema/Sext/Effects.h"
#include "Tests/fixtures/LogicWorld.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using json = nlohmann::json;

// Drives fades from start to end by hand and checks what they report. Fade() adds a record to the
// logic world, spies on the resulting fade and keeps it for TearDown, and Start() sends it the
// start event through zEntEvent. The tests then call update() with fixed steps, reading colour and
// state from the fade itself and the announcements from world.received through Count().
constexpr uint32_t kStartFade = Util::EventId("Start Fade");
constexpr uint32_t kFadeDownDone = Util::EventId("Fade Down Done");
constexpr uint32_t kFadeUpDone = Util::EventId("Fade Up Done");
// The bytes FF 00 00 FF read the same from both ends, so the expected red 255 and alpha 255 hold
// whichever end the channels are packed from.
constexpr uint32_t kOpaqueRed = 0xFF0000FF;

class ScreenFadeTest : public ::testing::Test
{
protected:
    void TearDown() override
    {
        // The count is shared by every fade: none is left running.
        for (xScreenFade* fade : fades)
            fade->reset();
    }

    // Takes a fresh id per call, so one test can hold several fades. The null check is an EXPECT
    // because ASSERT returns void and can't be used in a function with a result.
    xScreenFade* Fade(float down, float wait, float up, uint32_t color = kOpaqueRed)
    {
        auto* fade = world.Add<xScreenFade>(next_++, "ScreenFade",
                                            {{"color", color}, {"Fade_down_time", down}, {"Wait_time", wait},
                                             {"Fade_up_time", up}});
        EXPECT_NE(fade, nullptr) << world.reports;
        world.Spy(fade);
        fades.push_back(fade);
        return fade;
    }
    void Start(xScreenFade* fade, xBase* from = nullptr)
    {
        zEntEvent(from, 0, fade, kStartFade, nullptr, FE_NO);
    }
    // Counts since world.received was last cleared, adding each comparison as 0 or 1. A test that
    // runs several fades has to clear the list between them.
    int Count(uint32_t event) const
    {
        int n = 0;
        for (const Fixtures::ReceivedEvent& e : world.received)
            n += e.event == event;
        return n;
    }

    Fixtures::LogicWorld world;
    std::vector<xScreenFade*> fades;
    uint64_t next_ = 0x2270;
};

// Colour and alpha scale together and lose their fraction: a quarter of the way down, 255 * 0.25 =
// 63.75 gives 63. The way up mirrors it, so 0.5 s into the fade-up at t = 2.0 gives 127. When the
// wait ends at 1.5 the state has changed but the colour is still full.
TEST_F(ScreenFadeTest, ATimedFadeColoursDownHoldsAndClearsAnnouncingEachHalf)
{
    xScreenFade* fade = Fade(1, 0.5f, 1);
    Start(fade);
    EXPECT_TRUE(xScreenFade_FadeInProgress());
    const struct
    {
        float at;
        xColor color;
        eScreenFadeState state;
        int downDone, upDone;
    } steps[] = {
        {0.25f, {63, 0, 0, 63}, eScreenFadeStateFadeDown, 0, 0},
        {0.5f, {127, 0, 0, 127}, eScreenFadeStateFadeDown, 0, 0},
        {0.75f, {191, 0, 0, 191}, eScreenFadeStateFadeDown, 0, 0},
        {1.0f, {255, 0, 0, 255}, eScreenFadeStateWait, 1, 0},
        {1.5f, {255, 0, 0, 255}, eScreenFadeStateFadeUp, 1, 0},
        {2.0f, {127, 0, 0, 127}, eScreenFadeStateFadeUp, 1, 0},
        {2.25f, {63, 0, 0, 63}, eScreenFadeStateFadeUp, 1, 0},
        {2.5f, {0, 0, 0, 0}, eScreenFadeStateOff, 1, 1},
    };
    float t = 0;
    for (const auto& step : steps)
    {
        // Steps of 0.25 add up exactly in a float, so the loop stops right at step.at. From 1.0 to
        // 1.5 it makes two updates.
        while (t < step.at)
        {
            fade->update(0.25f);
            t += 0.25f;
        }
        EXPECT_EQ(fade->current_color, step.color) << "at " << t;
        EXPECT_EQ(fade->state, step.state) << "at " << t;
        EXPECT_EQ(Count(kFadeDownDone), step.downDone) << "at " << t;
        EXPECT_EQ(Count(kFadeUpDone), step.upDone) << "at " << t;
    }
    EXPECT_FALSE(xScreenFade_FadeInProgress());
}

// A phase of zero length that follows another still costs one update. In the first case the
// fade-down ends at 2.0, the wait at 2.125 and the fade-up at 2.25. Leading phases of zero length
// are skipped at the start instead, and a skipped fade-down sends no "Fade Down Done".
TEST_F(ScreenFadeTest, TheRecordsTimesDecideThePhasesAndWhetherItRunsAtAll)
{
    // Updates of 1/8 s: a phase that ends moves on at the next update.
    const struct
    {
        float down, wait, up;
        eScreenFadeState first;
        bool counted;
        float downAt, endsAt; // seconds to "Fade Down Done" and to "Fade Up Done"; 0: never
    } cases[] = {
        {-1, 0, 0, eScreenFadeStateFadeDown, true, 2.0f, 2.25f}, // a negative fade-down lasts 2 s
        {0, -1, 0, eScreenFadeStateWait, true, 0, 2.125f},
        {0, 0, 0, eScreenFadeStateOff, false, 0, 0},
        {0, 0.5f, 0.5f, eScreenFadeStateWait, true, 0, 1.0f},
        {0, 0, 1, eScreenFadeStateFadeUp, true, 0, 1.0f}, // only a fade-up: from the full colour
        {0.5f, 0, -1, eScreenFadeStateFadeDown, true, 0.5f, 0}, // held until a reset
    };
    for (const auto& c : cases)
    {
        world.received.clear();
        xScreenFade* fade = Fade(c.down, c.wait, c.up);
        // Negative fade-down and wait times are replaced in the record itself. The fade-up time
        // isn't checked here, as a negative one means that the colour is held.
        EXPECT_GE(fade->asset->Fade_down_time.get(), 0.0f) << "written into the record";
        EXPECT_GE(fade->asset->Wait_time.get(), 0.0f);
        Start(fade);
        EXPECT_EQ(fade->state, c.first) << c.down << " " << c.wait << " " << c.up;
        EXPECT_EQ(xScreenFade_FadeInProgress(), c.counted) << c.down << " " << c.wait << " " << c.up;
        if (c.first == eScreenFadeStateFadeUp)
        {
            EXPECT_EQ(fade->current_color, (xColor{255, 0, 0, 255}));
        }
        float t = 0, downAt = 0;
        // The 10 s limit ends the loop for the two cases that don't send "Fade Up Done": the one
        // that doesn't start and the one that holds.
        while (t < 10 && !Count(kFadeUpDone))
        {
            fade->update(0.125f);
            t += 0.125f;
            // The first update already ends at 0.125, so 0 can stand for "not yet" and only the
            // first arrival is kept.
            if (!downAt && Count(kFadeDownDone))
                downAt = t;
        }
        EXPECT_FLOAT_EQ(downAt, c.downAt) << c.down << " " << c.wait << " " << c.up;
        EXPECT_FLOAT_EQ(Count(kFadeUpDone) ? t : 0, c.endsAt) << c.down << " " << c.wait << " " << c.up;
        if (c.counted && !c.endsAt)
        {
            EXPECT_EQ(fade->current_color, (xColor{255, 0, 0, 255})) << "the colour is held";
        }
        EXPECT_EQ(xScreenFade_FadeInProgress(), c.counted && !c.endsAt);
        // The held fade would otherwise stay in the shared count and spoil the check of a fade
        // started after it.
        zEntEvent(nullptr, 0, fade, eEventReset, nullptr, FE_YES);
        EXPECT_FALSE(xScreenFade_FadeInProgress());
        EXPECT_EQ(fade->state, eScreenFadeStateOff);
    }
}

// The second start comes half a second in, where a restart would show as time_passed 0, a second
// registration as a count of 2 and a change of owner as second. The scene's end then drops both
// the owner and the count.
TEST_F(ScreenFadeTest, StartFadeWhileOneRunsChangesNothingAndKeepsTheFirstOwner)
{
    xScreenFade* fade = Fade(1, 1, 1);
    xBase* first = world.Add(0x901, "Counter");
    xBase* second = world.Add(0x902, "Counter");
    Start(fade, first);
    fade->update(0.5f);
    Start(fade, second);
    EXPECT_EQ(fade->owner, first);
    EXPECT_FLOAT_EQ(fade->time_passed, 0.5f);
    EXPECT_EQ(xScreenFade_InProgressCount(), 1);
    zEntEvent(nullptr, 0, fade, eEventSceneEnd, nullptr, FE_YES);
    EXPECT_EQ(fade->owner, nullptr);
    EXPECT_EQ(xScreenFade_InProgressCount(), 0);
}

} // namespace
