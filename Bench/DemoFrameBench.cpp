// A frame of the demo root run as `qx --headless --deterministic` runs it, drawn
// through GL offscreen, against the same frames with the graphics back ends
// taken away after the first (every draw stops at the graphics library): what
// drawing the demo costs beside the engine's and the game's own work.
//
// Each variant is this program started again (ChildProcess.h) for a short and a
// long run of the same demo; a frame's time is the difference of the two runs
// over the difference of their frames, so the start-up and the scene's load,
// which both runs pay, drop out.
#include "Bench/ChildProcess.h"
#include "Engine/Graphics/RenderFrame.h"
#include "Engine/Memory/GlobalHeap.h"
#include "Engine/System/DeterministicRun.h"
#include "Engine/System/Game.h"
#include "Engine/Util/RTTID.h"
#include "Platform/GX/GXBackend.h"
#include "Platform/OS/HostOptions.h"
#include "Tools/Root/Description.h"

#include <benchmark/benchmark.h>

#include <stdlib.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

// The demo scene is loaded and running by then.
constexpr int kShortRun = 60;
constexpr int kLongRun = 1260;

// The demo root, built by the content tools from Content/demo into a fresh
// temporary directory and removed at exit.
class DemoRoot
{
public:
    static DemoRoot& Get()
    {
        static DemoRoot root;
        return root;
    }

    ~DemoRoot()
    {
        std::error_code ignored;
        if (!dir.empty())
            std::filesystem::remove_all(dir, ignored);
    }

    std::string dir;

private:
    DemoRoot()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "qx-demo-XXXXXX").string();
        if (!mkdtemp(pattern.data()))
            return;
        Tools::BuildGameRootFromFile(std::filesystem::path(QX_SOURCE_DIR) / "Content/demo/demo.json").WriteTo(pattern);
        dir = pattern;
    }
};

// "demo-frames ROOT FRAMES drawn|nothing": the game started as qx starts it,
// headless and deterministic, stepped FRAMES frames.
int DemoFramesChild(const std::vector<std::string>& args)
{
    if (args.size() != 3)
        return 2;
    const int frames = std::stoi(args[1]);
    const bool drawn = args[2] == "drawn";
    Host::Options options;
    options.deterministic = true;
    Host::SetOptions(options);
    System::DeterministicRun::Begin();
    if (!Memory::IsHeapInitialized)
        Memory::InitializePhysicalMemory();
    Graphics::RenderModule::InitCriticalSection();
    Util::RTTID_TableInit();
    System::Game game;
    System::Game::LoadDefaultStartupConfig();
    std::string program = "qx", path = "-path=" + args[0];
    char* argv[] = {program.data(), path.data()};
    game.ReadCommandLine(2, argv);
    game.Startup();
    for (int i = 0; i < frames; ++i)
    {
        game.Step();
        // After the first frame, which opened the graphics host.
        if (i == 0 && !drawn)
            GX::SetBackends(nullptr, nullptr);
    }
    Bench::SignalGoalReached();
    game.Shutdown();
    return 0;
}

const Bench::ChildEntryRegistrar s_demoFrames("demo-frames", DemoFramesChild);

void DemoFrame(benchmark::State& state, const char* variant)
{
    const std::string& root = DemoRoot::Get().dir;
    if (root.empty())
    {
        state.SkipWithError("the demo root could not be built");
        return;
    }
    for (auto _ : state)
    {
        const Bench::ChildRun shortRun = Bench::TimeChild("demo-frames", {root, std::to_string(kShortRun), variant});
        const Bench::ChildRun longRun = Bench::TimeChild("demo-frames", {root, std::to_string(kLongRun), variant});
        if (!shortRun.reached || !longRun.reached)
        {
            state.SkipWithError("a demo run did not reach its last frame");
            return;
        }
        state.SetIterationTime((longRun.seconds - shortRun.seconds) / (kLongRun - kShortRun));
    }
}

} // namespace

BENCHMARK_CAPTURE(DemoFrame, nothing, "nothing")->Name("DemoFrame/baseline")->Unit(benchmark::kMicrosecond)->UseManualTime()->Iterations(7);
BENCHMARK_CAPTURE(DemoFrame, drawn, "drawn")->Name("DemoFrame/qx")->Unit(benchmark::kMicrosecond)->UseManualTime()->Iterations(7);
