// qx run as a user runs it on the demo root, headless and in a window (SDL's
// window-less "dummy" video driver, so no display server is needed): every
// frame is drawn through the frame step's render, and the state dump's render
// section says so.
#include "Tests/fixtures/ProgramRun.h"
#include "Tests/fixtures/TempDir.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstdlib>
#include <fstream>

namespace {

TEST(RenderRun, EveryFrameIsDrawnHeadlessAndInAWindow)
{
    Fixtures::TempDir dir;
    const std::string dump = (dir.path / "state.json").string();
    const struct
    {
        bool windowed;
        int frames;
    } cases[] = {{false, 40}, {true, 12}};
    for (const auto& c : cases)
    {
        std::remove(dump.c_str());
        std::vector<std::string> args{"-path=" + Fixtures::DemoRootPath(), "--frames=" + std::to_string(c.frames),
                                      "--dump-state=" + dump};
        if (c.windowed)
            setenv("SDL_VIDEODRIVER", "dummy", 1);
        else
            args.insert(args.end(), {"--headless", "--deterministic"});
        const Fixtures::ProgramRun run = Fixtures::RunProgram(args);
        unsetenv("SDL_VIDEODRIVER");
        const char* how = c.windowed ? "windowed" : "headless";
        ASSERT_EQ(run.exitCode, 0) << how << ": " << run.errors;

        std::ifstream in(dump);
        ASSERT_TRUE(in) << how << ": no state dump";
        const nlohmann::json state = nlohmann::json::parse(in);
        ASSERT_TRUE(state.contains("render")) << how;
        EXPECT_EQ(state["render"]["framesRendered"], c.frames) << how;
        EXPECT_TRUE(state["render"]["scenes"].is_array()) << how;
    }
}

} // namespace
