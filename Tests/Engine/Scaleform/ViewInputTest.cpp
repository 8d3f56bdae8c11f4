// A movie view's viewport and input, and the SFWrap_ facade, against the
// recording player: button bits to key events with auto-repeat, pointers to
// mouse events on the 640 x 480 stage, viewport scale and aspect by video
// mode, and the facade's forwarding.
#include "Engine/Graphics/View.h"
#include "Engine/Scaleform/SFWrap.h"
#include "Tests/fixtures/FlashHost.h"

#include <gtest/gtest.h>

namespace {

using Fixtures::FlashHost;
using Scaleform::ViewNode;
using Strings = std::vector<std::string>;

// Plays one started full-screen movie for a single listener, then feeds input through the SFWrap_
// functions and reads the resulting events from the player's log. Button and mouse calls act at
// once, while variable, array and function calls wait for the next module update. The button tests
// rely on the state kept from the previous call, since events come from the difference between two
// calls. SetUp empties the log, so each test starts with only its own events.
class FlashInput : public FlashHost
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(Load("menu"));
        StartModule();
        listener = &Listener("l");
        coordinator->PlayMovie("menu", listener, "", 4, {0, 0, 640, 480}, false);
        view = coordinator->GetMovieByAsset(listener);
        ASSERT_NE(view, nullptr);
        ASSERT_TRUE(StepUntilStarted(listener));
        player().Take();
    }

    // The key events logged since the last call, as "KeyDown 65".
    Strings Keys()
    {
        // Take empties the whole log, so lines of other kinds are lost here too. Several tests
        // call this just to discard events. "menu#1: KeyDown 65" is cut after the first ": " and
        // gives "KeyDown 65".
        Strings keys;
        for (const std::string& line : player().Take())
        {
            if (line.find(": Key") != std::string::npos)
                keys.push_back(line.substr(line.find(": ") + 2));
        }
        return keys;
    }

    Fixtures::FakeFlashListener* listener = nullptr;
    ViewNode* view = nullptr;
};

TEST_F(FlashInput, EachButtonBitSendsItsKeyCode)
{
    const struct
    {
        int bit;
        Strings down; // on press; release sends the same codes as KeyUp
    } cases[] = {
        {0, {"KeyDown 36"}},  {1, {"KeyDown 35"}},  {2, {"KeyDown 37"}},  {3, {"KeyDown 39"}},
        {4, {"KeyDown 38"}},  {5, {"KeyDown 40"}},  {6, {"KeyDown 76"}},  {7, {"KeyDown 77"}},
        {8, {"KeyDown 82"}},  {9, {"KeyDown 83"}},  {10, {"KeyDown 78"}}, {11, {"KeyDown 84"}},
        {12, {"KeyDown 65", "KeyDown 13"}},         {13, {"KeyDown 66", "KeyDown 27"}},
        {14, {"KeyDown 88"}}, {15, {"KeyDown 89"}}, {16, {}},             {17, {}},
    };
    for (const auto& c : cases)
    {
        Scaleform::SFWrap_SetButtonState(listener, 1 << c.bit, false);
        EXPECT_EQ(Keys(), c.down) << "bit " << c.bit;
        Scaleform::SFWrap_SetButtonState(listener, 0, false);
        Strings up;
        // "KeyDown" is seven characters, so substr(7) keeps the space and the code: "KeyDown 36"
        // becomes "KeyUp 36".
        for (const std::string& d : c.down)
            up.push_back("KeyUp" + d.substr(7));
        EXPECT_EQ(Keys(), up) << "bit " << c.bit;
    }
}

TEST_F(FlashInput, AAndBTogetherAlsoSendSpace)
{
    Scaleform::SFWrap_SetButtonState(listener, (1 << 12) | (1 << 13), false);
    // The order matters: both letters, then the second codes of the two buttons, then the space
    // that needs both.
    EXPECT_EQ(Keys(), (Strings{"KeyDown 65", "KeyDown 66", "KeyDown 13", "KeyDown 27", "KeyDown 32"}));
    Scaleform::SFWrap_SetButtonState(listener, 1 << 13, false);
    // Letting go of A alone also ends the space, as the pair is no longer held. B's codes 66 and
    // 27 stay down and send nothing.
    EXPECT_EQ(Keys(), (Strings{"KeyUp 65", "KeyUp 13", "KeyUp 32"}));
}

TEST_F(FlashInput, HeldArrowsRepeatAfterHalfASecondEveryTenthButLDoesNot)
{
    // Frames (of 1/60 s) after the press at which a KeyUp/KeyDown pair comes.
    const auto pairFrames = [&](int bit, int frames) {
        std::vector<int> at;
        Scaleform::SFWrap_SetButtonState(listener, 1 << bit, false);
        Keys();
        for (int frame = 1; frame <= frames; ++frame)
        {
            // The same bits are sent again for each frame. No module update runs here, so the
            // repeat timer moves on with these calls, each standing for 1/60 s.
            Scaleform::SFWrap_SetButtonState(listener, 1 << bit, false);
            const Strings keys = Keys();
            if (!keys.empty())
            {
                EXPECT_EQ(keys.size(), 2u);
                EXPECT_EQ(keys[0].substr(0, 6), "KeyUp ");
                at.push_back(frame);
            }
        }
        // Released and discarded, so that the next button measured does not start with this one
        // still held.
        Scaleform::SFWrap_SetButtonState(listener, 0, false);
        Keys();
        return at;
    };
    // In 50 frames pairs are due at about 30, 36, 42 and 48. Asking for at least three, with one
    // frame of tolerance below, leaves room for rounding in the summed time.
    const std::vector<int> left = pairFrames(2, 50);
    ASSERT_GE(left.size(), 3u);
    EXPECT_NEAR(left[0], 30, 1); // 0.5 s
    for (size_t i = 1; i < left.size(); ++i)
        EXPECT_NEAR(left[i] - left[i - 1], 6, 1); // 0.1 s
    EXPECT_TRUE(pairFrames(6, 50).empty());
}

TEST_F(FlashInput, BaselineAndNotRenderingChangeWhatCountsAsAChange)
{
    Scaleform::SFWrap_SetButtonState(listener, 1 << 6, true);
    // The call above, with true, took the bits as the starting state without sending events, so
    // the same bits are no change now.
    Scaleform::SFWrap_SetButtonState(listener, 1 << 6, false);
    EXPECT_TRUE(Keys().empty());

    view->renderMovie = false;
    Scaleform::SFWrap_SetButtonState(listener, 1 << 7, false);
    EXPECT_TRUE(Keys().empty());
    view->renderMovie = true;
    Scaleform::SFWrap_SetButtonState(listener, 1 << 7, false);
    // The call made while the view was not rendering sent nothing and was not remembered either.
    // The difference is therefore taken from bit 6, which gives the release of 76 as well as the
    // press of 77.
    EXPECT_EQ(Keys(), (Strings{"KeyUp 76", "KeyDown 77"}));
}

TEST_F(FlashInput, PointersMoveOnTheStageAndPressOnlyWhenTheirButtonsChange)
{
    Scaleform::SFWrap_SetMouseState(listener, 0, 0.0f, 0.0f, 0);
    // Positions run from the centre with y upwards: (0, 0) is (320, 240) on the stage, and (0.5,
    // 0.5) is 320 + 160 = 480 and 240 - 120 = 120.
    EXPECT_EQ(player().Take(), Strings{"menu#1: MouseMove 0 (320, 240) button 0"});
    Scaleform::SFWrap_SetMouseState(listener, 0, 0.0f, 0.0f, 0);
    EXPECT_TRUE(player().Take().empty());
    Scaleform::SFWrap_SetMouseState(listener, 2, 0.5f, 0.5f, 1);
    // The move precedes the press, so the movie already has the pointer at the place where the
    // button goes down.
    EXPECT_EQ(player().Take(), (Strings{"menu#1: MouseMove 2 (480, 120) button 0",
                                        "menu#1: MouseDown 2 (480, 120) button 0"}));
    Scaleform::SFWrap_SetMouseState(listener, 2, 0.5f, 0.5f, 0);
    EXPECT_EQ(player().Take(), Strings{"menu#1: MouseUp 2 (480, 120) button 0"});
    Scaleform::SFWrap_SetMouseState(listener, 4, 0.1f, 0.1f, 1);
    EXPECT_TRUE(player().Take().empty());
    // Pointer 4 is ignored altogether: the last event recorded is still the release by pointer 2.
    EXPECT_EQ(view->lastMouseEvent.type, GFxEvent::MouseUp);
}

TEST_F(FlashInput, TheViewportScalesByScreenHeightAndWidescreen)
{
    // The scale depends on the height alone and times the height gives about 716.8 in each row:
    // 1.4933 x 480 and 1.792 x 400. Widescreen changes only the aspect.
    const struct
    {
        int width, height;
        bool wide;
        float scale, aspect;
    } cases[] = {
        {640, 480, false, 1.4933f, 0.9f}, {640, 480, true, 1.4933f, 1.2f}, {640, 528, false, 1.3576f, 1.1f},
        {640, 528, true, 1.3576f, 1.3333f}, {640, 456, true, 1.5719f, 1.2632f}, {640, 400, true, 1.792f, 0.9f},
    };
    for (const auto& c : cases)
    {
        // Marked as decided, so that the value set below is used and not one taken from a screen.
        coordinator->widescreenDecided = true;
        coordinator->isWidescreen = c.wide;
        view->SetViewportForScreen(c.width, c.height);
        GViewport viewport;
        view->pMovieUpd->GetViewport(&viewport);
        EXPECT_NEAR(viewport.Scale, c.scale, 0.0001f) << c.height << (c.wide ? " wide" : "");
        EXPECT_NEAR(viewport.AspectRatio, c.aspect, 0.0001f) << c.height << (c.wide ? " wide" : "");
        EXPECT_EQ(viewport.Width, c.width);
        EXPECT_EQ(viewport.Height, c.height);
    }
}

TEST_F(FlashInput, WidescreenIsDecidedAtTheFirstAskFromTheUserInterfaceViewport)
{
    // Static, so the lambda below can reach the screen without capturing it.
    static Graphics::ScreenView screen;
    static Graphics::Viewport ui(Graphics::Viewport::VIEWPORT_UI);
    ui.pixel_aspect = 1.2f;
    // The static screen keeps its viewport if the test is repeated in one process, so it is added
    // only once.
    if (screen.viewports.Empty())
        screen.AddViewport(&ui);
    Scaleform::Coordinator::screenViewSource = [] { return &screen; };
    EXPECT_TRUE(Scaleform::SFWrap_IsWidescreen());
    ui.pixel_aspect = 0.9f;
    EXPECT_TRUE(Scaleform::SFWrap_IsWidescreen()); // fixed at the first use
    // The source is shared by all coordinators and would otherwise stay set for later tests.
    Scaleform::Coordinator::screenViewSource = nullptr;
}

TEST_F(FlashInput, TheFacadeQueuesSetsAsFloatsAndCollectsGarbageAtOnce)
{
    // 16777217 is 2^24 + 1, which a float cannot hold, so the movie receives 16777216.
    Scaleform::SFWrap_SetASVariable(listener, "_root.n", 16777217);
    const char* texts[] = {"a", nullptr};
    Scaleform::SFWrap_InvokeASFunc(listener, "_root.s", 2, texts);
    const GFxValue values[] = {GFxValue(true), GFxValue(2.5)};
    Scaleform::SFWrap_SetASArray(listener, "_root.arr", 2, values);
    EXPECT_TRUE(player().Take().empty()); // nothing at the call
    module->Update(3);
    EXPECT_EQ(player().Take(),
              (Strings{"menu#1: SetVariable _root.n = 16777216 kind 1", "menu#1: Invoke _root.s [\"a\", null]",
                       "menu#1: SetVariableArray 5 _root.arr from 0 [true, 2.5] kind 1", "menu#1: Advance 0.0167 2"}));

    Scaleform::SFWrap_Pause(listener);
    Scaleform::SFWrap_ForceGarbageCollect(listener);
    // The collection reaches the movie without an update and even while it is paused.
    EXPECT_EQ(player().Take(), Strings{"menu#1: ForceCollectGarbage"});
    const int n = 1;
    Scaleform::SFWrap_InvokeASFunc(listener, "_root.gone", 1, &n);
    Scaleform::SFWrap_Unpause(listener);
    module->Update(3);
    EXPECT_EQ(player().Take(), Strings{"menu#1: Advance 0.0167 2"});

    // A listener without a view: every function is harmless.
    auto& idle = Listener("idle");
    Scaleform::SFWrap_Pause(&idle);
    Scaleform::SFWrap_Clear(&idle);
    Scaleform::SFWrap_SetButtonState(&idle, 1, false);
    Scaleform::SFWrap_SetMouseState(&idle, 0, 0, 0, 1);
    Scaleform::SFWrap_SetASVariable(&idle, "_root.n", 1);
    Scaleform::SFWrap_ForceGarbageCollect(&idle);
    EXPECT_TRUE(player().Take().empty());
}

} // namespace
