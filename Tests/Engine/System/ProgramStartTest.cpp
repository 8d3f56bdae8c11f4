// qx started as a user starts it: where it cannot show its window, asked for a
// screenshot of a headless run, the libraries and the threads a headless run
// draws with.
#include "Platform/GX/GXHost.h"
#include "Platform/PNG/PNG.h"
#include "Tests/fixtures/ProgramRun.h"
#include "Tests/fixtures/TempDir.h"

#include <gtest/gtest.h>

#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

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

TEST(ProgramStart, ADisplayThatDoesNotAnswerIsNamedInOneLine)
{
    // No X server listens on display 4711; no Wayland display is named and
    // there is no runtime folder, which Wayland's library would complain of.
    const Fixtures::ProgramRun run =
        Fixtures::RunProgram({"-path=" + Fixtures::DemoRootPath()}, 120.0,
                             {"WAYLAND_DISPLAY", "SDL_VIDEODRIVER", "XDG_RUNTIME_DIR"}, {"DISPLAY=:4711"});
    EXPECT_FALSE(run.timedOut);
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.errors, "qx: cannot open the game window: no display server answers at DISPLAY=':4711'; "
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
    // A deterministic run shows 60 Hz video, 456 lines of 640 pixels shown
    // 16:9 wide: the picture as the screen shows it keeps the lines and
    // stretches them to 811 pixels.
    EXPECT_EQ(image.width, 811);
    EXPECT_EQ(image.height, 456);
    EXPECT_EQ(image.At(0, 0)[3], 255) << "the screen has no transparency";
    EXPECT_NE(written.errors.find("qx: screenshot " + shot + " written (811x456)"), std::string::npos)
        << written.errors;

    // A screenshot that could not be written is refused before the run starts.
    args = run;
    args.push_back("--screenshot=" + (dir.path / "missing" / "shot.png").string());
    const Fixtures::ProgramRun refused = Fixtures::RunProgram(args);
    EXPECT_EQ(refused.exitCode, Host::kRefusedExitCode) << refused.errors;
    EXPECT_NE(refused.errors.find("the folder " + (dir.path / "missing").string() + " does not exist"),
              std::string::npos)
        << refused.errors;
}

TEST(ProgramStart, AHeadlessRunLoadsTheGraphicsDriverButNotTheWindowLibrary)
{
    // The dynamic loader names each library it loads (LD_DEBUG=files): SDL,
    // loaded when first called, and the 45 libraries it needs stay out of a
    // run without a window, while EGL comes in for the offscreen context.
    const Fixtures::ProgramRun run = Fixtures::RunProgram(
        {"-path=" + Fixtures::DemoRootPath(), "--headless", "--deterministic", "--frames=3"}, 300.0, {},
        {"LD_DEBUG=files"});
    EXPECT_EQ(run.exitCode, 0) << run.errors;
    for (const auto& [library, loaded] : {std::pair{"file=libEGL.so.1", true}, std::pair{"file=libSDL2", false}})
        EXPECT_EQ(run.errors.find(library) != std::string::npos, loaded) << library;
}

// The most threads of the software rasteriser that the program had at once
// while it ran; collects its end.
int MostRasterThreads(Fixtures::RunningProgram& program)
{
    int most = 0;
    for (std::vector<std::string> names = program.ThreadNames(); !names.empty(); names = program.ThreadNames())
    {
        const auto raster = std::count_if(names.begin(), names.end(),
                                          [](const std::string& name) { return name.rfind("llvmpipe", 0) == 0; });
        most = std::max(most, static_cast<int>(raster));
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    const Fixtures::ProgramRun run = program.Wait(60.0);
    EXPECT_EQ(run.exitCode, 0) << run.errors;
    return most;
}

// Sets an environment variable for the programs a test starts, and puts back
// what it was.
class ScopedVariable
{
public:
    ScopedVariable(const char* name, const char* value) : name_(name)
    {
        if (const char* old = getenv(name))
            old_ = old;
        setenv(name, value, 1);
    }
    ~ScopedVariable()
    {
        if (old_)
            setenv(name_, old_->c_str(), 1);
        else
            unsetenv(name_);
    }

private:
    const char* name_;
    std::optional<std::string> old_;
};

TEST(ProgramStart, AHeadlessRunDrawsOnRasteriserThreadsUnlessTheUserSetTheirNumber)
{
    const std::vector<std::string> args = {"-path=" + Fixtures::DemoRootPath(), "--headless", "--deterministic",
                                           "--frames=120"};
    {
        // A run as a user starts it, without LP_NUM_THREADS.
        Fixtures::RunningProgram plain(args, {"LP_NUM_THREADS"});
        EXPECT_EQ(MostRasterThreads(plain), GX::HostRunRasterThreads());
    }
    {
        const ScopedVariable user("LP_NUM_THREADS", "1");
        Fixtures::RunningProgram chosen(args);
        EXPECT_EQ(MostRasterThreads(chosen), 1);
    }
    // The tests' own runs draw on the main thread, leaving the cores to each other.
    Fixtures::RunningProgram test(args);
    EXPECT_EQ(MostRasterThreads(test), 0);
}

} // namespace
