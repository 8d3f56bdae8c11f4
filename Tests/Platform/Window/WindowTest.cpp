// The game window and the SDL controller back end on SDL's dummy video driver.
#include "Platform/OS/OS.h"
#include "Platform/Pad/SDLPadBackend.h"
#include "Platform/Window/Window.h"

#include <SDL.h>
#include <gtest/gtest.h>

namespace {

class WindowTest : public ::testing::Test
{
protected:
    void SetUp() override { SDL_setenv("SDL_VIDEODRIVER", "dummy", 1); }
    void TearDown() override
    {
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
    EXPECT_FALSE(frame.remote[1].present) << "no game controller";
    EXPECT_FALSE(frame.gamecube[0].present);
    EXPECT_GT(frame.dt, 0.0f);
}

} // namespace
