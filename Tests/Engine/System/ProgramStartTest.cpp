// qx started as a user starts it: where it cannot show its window, and asked
// for a screenshot of a headless run.
#include "Platform/PNG/PNG.h"
#include "Tests/fixtures/ProgramRun.h"
#include "Tests/fixtures/TempDir.h"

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

TEST(ProgramStart, AHeadlessRunWritesTheScreenshotAskedFor)
{
    Fixtures::TempDir dir;
    const std::string shot = (dir.path / "shot.png").string();
    const std::vector<std::string> run = {"-path=" + Fixtures::DemoRootPath(), "--headless", "--deterministic",
                                          "--frames=3"};
    std::vector<std::string> args = run;
    args.push_back("--screenshot=" + shot);
    const Fixtures::ProgramRun written = Fixtures::RunProgram(args);
    EXPECT_EQ(written.exitCode, 0) << written.errors;
    Platform::RgbaImage image;
    std::string error;
    ASSERT_TRUE(Platform::ReadPng(shot.c_str(), &image, &error)) << error << "\n" << written.errors;
    // A deterministic run shows 60 Hz video: its frame buffer's size.
    EXPECT_EQ(image.width, 640);
    EXPECT_EQ(image.height, 456);
    EXPECT_EQ(image.At(0, 0)[3], 255) << "the screen has no transparency";

    args = run;
    args.push_back("--screenshot=" + (dir.path / "missing" / "shot.png").string());
    const Fixtures::ProgramRun refused = Fixtures::RunProgram(args);
    EXPECT_EQ(refused.exitCode, 0) << "the run itself went well";
    EXPECT_NE(refused.errors.find("qx: the screenshot was not written"), std::string::npos) << refused.errors;
}

} // namespace
