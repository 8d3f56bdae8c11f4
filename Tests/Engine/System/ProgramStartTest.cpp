// qx started as a user starts it, where it cannot show its window.
#include "Tests/fixtures/ProgramRun.h"

#include <gtest/gtest.h>

namespace {

TEST(ProgramStart, AWindowedRunWithoutADisplayStopsWithOneClearLine)
{
    // No display server and no video driver chosen: SDL would fall back to a
    // window nobody sees, and the run would go on forever.
    const Fixtures::ProgramRun run = Fixtures::RunProgram({"-path=" + Fixtures::DemoRootPath()}, 120.0,
                                                          {"DISPLAY", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER"});
    EXPECT_FALSE(run.timedOut);
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.errors,
              "qx: cannot open the game window: no display server (DISPLAY and WAYLAND_DISPLAY are not set); "
              "--headless runs without one\n");
}

} // namespace
