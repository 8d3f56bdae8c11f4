// The demo's widget screen as qx plays it from its input script
// (Content/demo/ui-widgets.input): three boxes anchored Left, Center and Right
// whose focus the remote's D-pad moves (the newly focused one fades in), a page
// group whose second page replaces the first by its timer, and a button masher
// on the remote's 1 button whose rate events count in a counter. The boxes are
// controllers, which draw nothing: the state dump's "ui" carries them.
#include "Tests/fixtures/DemoRun.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Frames of play (the script's engine frames less the scene's start, 435).
constexpr int kStart = 20;        // before any press
constexpr int kRight = 62;        // just after the first press, right
constexpr int kBackToCentre = 97; // after the press left
constexpr int kLeft = 127;        // after the second press left
constexpr int kMashed = 200;      // after the masher's presses
constexpr int kSecondPage = 300;  // after the page timer and the 0.5 s deactivation

const char* const kLeftBox = "0x100000700";
const char* const kCentreBox = "0x100000701";
const char* const kRightBox = "0x100000702";
const char* const kPageTwoBox = "0x100000703";

class DemoWidgetsRun : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        run = new Fixtures::DemoSequence(Fixtures::RunDemoSequence(
            Fixtures::DemoSceneStartFrame() + kSecondPage + 2, {kStart, kRight, kBackToCentre, kLeft, kMashed, kSecondPage},
            {}, {"--input=" + Fixtures::DemoContentPath("ui-widgets.input")}));
    }
    static void TearDownTestSuite()
    {
        delete run;
        run = nullptr;
    }

    static const nlohmann::json& Widget(int frame, const char* uid)
    {
        static const nlohmann::json none;
        const nlohmann::json& ui = Fixtures::SequenceDump(*run, frame)["ui"];
        for (const nlohmann::json& widget : ui["widgets"])
        {
            if (widget["uid"] == uid)
                return widget;
        }
        ADD_FAILURE() << "no widget " << uid << " at frame " << frame;
        return none;
    }

    static std::string Focused(int frame)
    {
        std::string focused;
        for (const char* uid : {kLeftBox, kCentreBox, kRightBox})
        {
            const nlohmann::json& widget = Widget(frame, uid);
            if (widget.is_object() && widget["focused"] == true && widget["visible"] == true)
                focused += (focused.empty() ? "" : " ") + std::string(uid);
        }
        return focused;
    }

    static Fixtures::DemoSequence* run;
};

Fixtures::DemoSequence* DemoWidgetsRun::run = nullptr;

TEST_F(DemoWidgetsRun, TheDPadMovesTheFocusAndTheFocusedBoxFadesIn)
{
    ASSERT_EQ(run->exitCode, 0) << run->errors;
    const struct
    {
        int frame;
        const char* focused;
    } steps[] = {{kStart, kCentreBox}, {kRight, kRightBox}, {kBackToCentre, kCentreBox}, {kLeft, kLeftBox}};
    for (const auto& step : steps)
        EXPECT_EQ(Focused(step.frame), step.focused) << "frame " << step.frame;

    // The box that took focus runs its fade from alpha 64; the others rest.
    const nlohmann::json& right = Widget(kRight, kRightBox);
    EXPECT_FALSE(right["motion"].is_null());
    EXPECT_GT(right["alpha"].get<int>(), 64);
    EXPECT_LT(right["alpha"].get<int>(), 255);
    EXPECT_TRUE(Widget(kRight, kLeftBox)["motion"].is_null());
    EXPECT_EQ(Widget(kRight, kLeftBox)["alpha"], 64);
    EXPECT_EQ(Widget(kMashed, kLeftBox)["alpha"], 255);
}

TEST_F(DemoWidgetsRun, SideBoxesSitOutwardsOnTheWideScreenInDrawingOrder)
{
    ASSERT_EQ(run->exitCode, 0) << run->errors;
    EXPECT_FLOAT_EQ(Widget(kStart, kLeftBox)["position"][0].get<float>(), -444.0f);
    EXPECT_FLOAT_EQ(Widget(kStart, kCentreBox)["position"][0].get<float>(), 0.0f);
    EXPECT_FLOAT_EQ(Widget(kStart, kRightBox)["position"][0].get<float>(), 444.0f);
    // At equal depth the larger uid (the sort key) comes first in the list.
    const nlohmann::json& widgets = Fixtures::SequenceDump(*run, kStart)["ui"]["widgets"];
    ASSERT_EQ(widgets.size(), 4u);
    EXPECT_EQ(widgets[0]["uid"], kPageTwoBox);
    EXPECT_EQ(widgets[3]["uid"], kLeftBox);
}

TEST_F(DemoWidgetsRun, TheSecondPageReplacesTheFirst)
{
    ASSERT_EQ(run->exitCode, 0) << run->errors;
    const nlohmann::json& before = Fixtures::SequenceDump(*run, kMashed)["ui"]["groups"];
    const nlohmann::json& after = Fixtures::SequenceDump(*run, kSecondPage)["ui"]["groups"];
    ASSERT_EQ(before.size(), 2u);
    ASSERT_EQ(after.size(), 2u);
    EXPECT_EQ(before[0]["active"], true);
    EXPECT_EQ(before[1]["active"], false);
    EXPECT_EQ(after[0]["active"], false);
    EXPECT_EQ(after[0]["groupFlags"], "0x2") << "the first page went on to the next";
    EXPECT_EQ(after[1]["active"], true);
    EXPECT_EQ(after[1]["previousGroup"], after[0]["uid"]);
    EXPECT_EQ(Focused(kSecondPage), "") << "the first page's boxes are hidden";
    EXPECT_EQ(Widget(kMashed, kPageTwoBox)["visible"], false);
    EXPECT_EQ(Widget(kSecondPage, kPageTwoBox)["visible"], true);
    EXPECT_EQ(Widget(kSecondPage, kPageTwoBox)["focused"], true);
}

TEST_F(DemoWidgetsRun, TheMashersRateEventsCountInTheCounter)
{
    ASSERT_EQ(run->exitCode, 0) << run->errors;
    const nlohmann::json& mashers = Fixtures::SequenceDump(*run, kMashed)["ui"]["mashers"];
    ASSERT_EQ(mashers.size(), 1u);
    EXPECT_FLOAT_EQ(mashers[0]["rate"].get<float>(), 5.0f) << "a press every 0.2 s";
    // Medium at the second press, low once the rate decays to 4 (the counter
    // counts the low, medium and high events).
    int count = -1;
    for (const nlohmann::json& object : Fixtures::SequenceDump(*run, kSecondPage)["objects"])
    {
        if (object["uid"] == "0x10000070B")
            count = object["count"].get<int>();
    }
    EXPECT_EQ(count, 2);
    EXPECT_LT(Fixtures::SequenceDump(*run, kSecondPage)["ui"]["mashers"][0]["rate"].get<float>(), 4.0f);
}

} // namespace
