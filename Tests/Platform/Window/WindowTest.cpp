// The game window and the SDL controller back end on SDL's dummy video driver.
#include "Platform/OS/OS.h"
#include "Platform/Pad/SDLPadBackend.h"
#include "Platform/Window/Window.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace {

// Drives the game window and the keyboard and mouse controller back end with no display: tests
// push made-up events into SDL's queue, pump them through the window, then look at the power
// button or at the frame the back end fills. The video driver has to be chosen before the window
// opens, so SetUp only sets the variable, and each test or KeyboardTest opens the window after it.
// The power button and the system end state are global, so TearDown resets them for the next test.
// KeyboardTest adds a back end and a Frame step that pumps before it reads.
class WindowTest : public ::testing::Test
{
protected:
    // The 1 replaces a driver already named in the environment, so the tests do not open a window
    // on a developer's desktop.
    void SetUp() override { SDL_setenv("SDL_VIDEODRIVER", "dummy", 1); }
    void TearDown() override
    {
        // This also runs after a test that has closed the window itself, so closing twice must do
        // no harm.
        Platform::WindowClose();
        OSReleasePowerButton();
        OSResetSystemEnd();
    }
};

TEST_F(WindowTest, ClosingTheWindowPressesThePowerButton)
{
    ASSERT_TRUE(Platform::WindowOpen(320, 200, true));
    ASSERT_NE(Platform::WindowGet(), nullptr);
    int w = 0, h = 0;
    SDL_GetWindowSize(Platform::WindowGet(), &w, &h);
    EXPECT_EQ(w, 320);
    EXPECT_EQ(h, 200);

    // A pump before the quit event shows that opening the window does not press the button by
    // itself.
    Platform::WindowPumpEvents();
    EXPECT_FALSE(OSPowerButtonPressed());
    SDL_Event quit{};
    quit.type = SDL_QUIT;
    SDL_PushEvent(&quit);
    Platform::WindowPumpEvents();
    EXPECT_TRUE(OSPowerButtonPressed());
    EXPECT_EQ(OSGetSystemEnd(), OS_END_SHUTDOWN) << "without a power callback the console shuts down";

    Platform::WindowClose();
    EXPECT_EQ(Platform::WindowGet(), nullptr);
}

TEST_F(WindowTest, TheKeyboardIsARemoteWithANunchukOnPortZero)
{
    ASSERT_TRUE(Platform::WindowOpen(320, 200, true));
    std::unique_ptr<SDLPadBackend> backend = SDLPadBackend::Open();
    ASSERT_NE(backend, nullptr);
    PadHostFrame frame;
    backend->Step(frame);
    EXPECT_TRUE(frame.remote[0].present);
    EXPECT_EQ(frame.remote[0].attachment, WPAD_ATTACH_NUNCHUK);
    EXPECT_EQ(frame.remote[0].buttons, 0u);
    EXPECT_NEAR(frame.remote[0].acc.y, -1.0f, 1e-5f); // held level
    EXPECT_TRUE(frame.remote[1].present) << "the keyboard's second player";
    EXPECT_EQ(frame.remote[1].buttons, 0u);
    EXPECT_FALSE(frame.remote[2].present) << "no game controller";
    EXPECT_FALSE(frame.gamecube[0].present);
    // This is the first step, with none before it to measure from, and the time step must still be
    // above zero.
    EXPECT_GT(frame.dt, 0.0f);
}

// Keys and mouse buttons reach the controllers through the window's events.
class KeyboardTest : public WindowTest
{
protected:
    // The base class comes first because it picks the driver. A failed ASSERT here skips the test
    // body but not TearDown, which therefore has to cope with a null back end.
    void SetUp() override
    {
        WindowTest::SetUp();
        ASSERT_TRUE(Platform::WindowOpen(320, 200, true));
        backend = SDLPadBackend::Open();
        ASSERT_NE(backend, nullptr);
    }
    void TearDown() override
    {
        backend.reset();
        WindowTest::TearDown();
    }

    // Only queues the event; nothing reaches the controllers before the next Frame. Pushing an
    // event does not change SDL's own keyboard state, so the back end has to learn of keys from
    // the events.
    static void Key(SDL_Scancode key, bool down)
    {
        SDL_Event event{};
        event.type = down ? SDL_KEYDOWN : SDL_KEYUP;
        event.key.state = down ? SDL_PRESSED : SDL_RELEASED;
        event.key.keysym.scancode = key;
        ASSERT_EQ(SDL_PushEvent(&event), 1);
    }
    static void Mouse(int button, bool down)
    {
        SDL_Event event{};
        event.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
        event.button.button = static_cast<Uint8>(button);
        event.button.state = down ? SDL_PRESSED : SDL_RELEASED;
        ASSERT_EQ(SDL_PushEvent(&event), 1);
    }
    // One frame: the window's events pumped, then the controllers read.
    const PadHostFrame& Frame()
    {
        Platform::WindowPumpEvents();
        backend->Step(frame);
        return frame;
    }

    std::unique_ptr<SDLPadBackend> backend;
    // Overwritten by each Frame call. Tests read it directly to see more of the same frame without
    // stepping again, and copy what they want to keep.
    PadHostFrame frame;
};

// When press and release arrive in one pump the key is already up at the step, so the press has to
// be remembered for one frame. The second half of each case shows that a longer hold neither ends
// early nor lasts a frame too long.
TEST_F(KeyboardTest, APressOrClickShorterThanAFrameCountsForOneFrame)
{
    const struct
    {
        const char* what;
        void (*press)(bool down);
        int port;
        uint32_t bit;
    } cases[] = {
        {"Space", [](bool down) { Key(SDL_SCANCODE_SPACE, down); }, 0, REMOTE_A},
        {"left click", [](bool down) { Mouse(SDL_BUTTON_LEFT, down); }, 0, REMOTE_A},
        {"right click", [](bool down) { Mouse(SDL_BUTTON_RIGHT, down); }, 0, REMOTE_B},
        {"Escape", [](bool down) { Key(SDL_SCANCODE_ESCAPE, down); }, 0, REMOTE_HOME},
        {"keypad Enter", [](bool down) { Key(SDL_SCANCODE_KP_ENTER, down); }, 1, REMOTE_PLUS},
        {"keypad 0", [](bool down) { Key(SDL_SCANCODE_KP_0, down); }, 1, REMOTE_A},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        c.press(true);
        c.press(false);
        EXPECT_EQ(Frame().remote[c.port].buttons, c.bit) << "pressed and let go within the frame";
        EXPECT_EQ(frame.remote[1 - c.port].buttons, 0u) << "the other player's remote";
        EXPECT_EQ(Frame().remote[c.port].buttons, 0u) << "once";

        c.press(true);
        EXPECT_EQ(Frame().remote[c.port].buttons, c.bit);
        EXPECT_EQ(Frame().remote[c.port].buttons, c.bit) << "held";
        c.press(false);
        EXPECT_EQ(Frame().remote[c.port].buttons, 0u) << "let go";
    }
}

// Two keys at right angles give a stick of length 1, not 1.41: W and D make (0.707, 0.707), and
// the walk key halves that to (0.354, 0.354). Opposite keys cancel to zero, which must survive the
// scaling to length 1.
TEST_F(KeyboardTest, TheStickKeysTiltTheNunchukFullyAndHalfWayWithTheWalkKey)
{
    const float diagonal = std::sqrt(0.5f);
    const struct
    {
        std::vector<SDL_Scancode> keys;
        PadVec2 stick;
    } cases[] = {
        {{SDL_SCANCODE_W}, {0.0f, 1.0f}},
        {{SDL_SCANCODE_W, SDL_SCANCODE_LCTRL}, {0.0f, 0.5f}}, // a walk, as a script's "stick nunchuk 0 0.5"
        {{SDL_SCANCODE_A, SDL_SCANCODE_LCTRL}, {-0.5f, 0.0f}},
        {{SDL_SCANCODE_S}, {0.0f, -1.0f}},
        {{SDL_SCANCODE_W, SDL_SCANCODE_D}, {diagonal, diagonal}},
        {{SDL_SCANCODE_W, SDL_SCANCODE_D, SDL_SCANCODE_LCTRL}, {0.5f * diagonal, 0.5f * diagonal}},
        {{SDL_SCANCODE_W, SDL_SCANCODE_S}, {0.0f, 0.0f}},
        {{SDL_SCANCODE_LCTRL}, {0.0f, 0.0f}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE("case " + std::to_string(&c - cases));
        for (SDL_Scancode key : c.keys)
            Key(key, true);
        const PadVec2 stick = Frame().remote[0].nunchukStick;
        EXPECT_NEAR(stick.x, c.stick.x, 1e-6f);
        EXPECT_NEAR(stick.y, c.stick.y, 1e-6f);
        // The back end lives through all the cases, so a key left down would tilt the stick of the
        // next one.
        for (SDL_Scancode key : c.keys)
            Key(key, false);
        Frame();
        EXPECT_EQ(frame.remote[0].nunchukStick.x, 0.0f);
        EXPECT_EQ(frame.remote[0].nunchukStick.y, 0.0f);
    }
}

TEST_F(KeyboardTest, TheSecondPlayersKeysMoveItsPointerAndLeaveItWhereItIs)
{
    const PadHostRemote& second = Frame().remote[1];
    EXPECT_TRUE(second.pointerSeen);
    EXPECT_EQ(second.pointer.x, 0.0f) << "at the centre until moved";
    EXPECT_EQ(second.pointer.y, 0.0f);
    Key(SDL_SCANCODE_KP_6, true); // right
    Key(SDL_SCANCODE_KP_8, true); // up: the screen's y goes down
    for (int i = 0; i < 5; ++i)
        Frame();
    // A copy, because the frames below overwrite the member. No fixed distance is expected, only
    // the direction and an equal move on both axes.
    const PadVec2 moved = frame.remote[1].pointer;
    EXPECT_GT(moved.x, 0.0f);
    EXPECT_LT(moved.y, 0.0f);
    EXPECT_NEAR(moved.x, -moved.y, 1e-6f);
    Key(SDL_SCANCODE_KP_6, false);
    Key(SDL_SCANCODE_KP_8, false);
    Frame();
    Frame();
    EXPECT_EQ(frame.remote[1].pointer.x, moved.x) << "left where it was";
    EXPECT_EQ(frame.remote[1].pointer.y, moved.y);
    EXPECT_FALSE(frame.remote[0].pointerSeen) << "the mouse is not over the window";
}

} // namespace
