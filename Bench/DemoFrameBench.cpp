// Headless frames of the demo level, as `qx --headless --deterministic` steps
// them.
//
// DemoFrame: this build's qx on the demo root built from this source's
// Content/demo, against the qx of a baseline commit on that commit's own demo
// root. QX_BASELINE in the environment names the commit (anything git knows by
// that name: a hash, a tag, main); it is built once, Release, into a folder of
// its own in the temporary directory (qx-baseline-HASH, its log in build.log),
// which later runs reuse, so the figure can be taken again as the demo grows.
// Each iteration runs the baseline and this build in turn, and the ratio
// reported ("vsBaseline") is the median of those interleaved pairs. Without
// QX_BASELINE only this build's frame is reported.
//
// DemoFrameDrawing: the same frames run in this program (the game started as qx
// starts it), drawn through GL offscreen, against the same frames with the
// graphics back ends taken away after the first (every draw stops at the
// graphics library): what drawing the demo costs beside the engine's and the
// game's own work.
//
// DemoFrameInstructions: the instructions of a drawn frame of qx (callgrind,
// every thread's: the game's, the graphics driver's and its rasteriser's, which
// draws on the main thread for the count), this build's against the
// baseline's, as DemoFrame compares them: the same on any machine at any load.
//
// DemoLoadInstructions: the instructions of the demo level's load and of
// building its animation tables (callgrind), the same on any machine.
//
// A frame's time is the difference of a short and a long run over the
// difference of their frames, so the start-up and the level's load, which both
// runs pay, drop out; the short run ends after the level has started.
#include "Bench/ChildProcess.h"
#include "Bench/HeadlessGame.h"
#include "Bench/Instructions.h"
#include "Tools/Root/Description.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

// Frames of the whole run: the demo's level plays from about frame 435 on.
constexpr int kShortRun = 500;
constexpr int kLongRun = 1600;
// The long run counted under callgrind, which runs some fifty times slower.
constexpr int kCountedRun = 1000;

namespace fs = std::filesystem;

using Bench::MakeTempDir;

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
            fs::remove_all(dir, ignored);
    }

    std::string dir;

private:
    DemoRoot()
    {
        const std::string made = MakeTempDir("qx-demo-");
        if (made.empty())
            return;
        Tools::BuildGameRootFromFile(fs::path(QX_SOURCE_DIR) / "Content/demo/demo.json").WriteTo(made);
        dir = made;
    }
};

// A qx and the demo root it plays.
struct DemoProgram
{
    std::string qx;
    std::string root;
    std::string failure; // why there is none
};

// The first line a command prints; empty when it fails.
std::string FirstLineOf(const std::vector<std::string>& argv)
{
    const std::string scratch = MakeTempDir("qx-output-");
    if (scratch.empty())
        return {};
    const std::string output = scratch + "/output";
    std::string line;
    if (Bench::TimeProgram(argv, output).ok)
    {
        std::ifstream in(output);
        std::getline(in, line);
    }
    std::error_code ignored;
    fs::remove_all(scratch, ignored);
    return line;
}

// The baseline named by QX_BASELINE, built once into
// <temporary directory>/qx-baseline-<hash>: its source from `git archive`, its
// Release build of qx and of the demo root in build/.
DemoProgram BuildBaseline()
{
    const char* named = std::getenv("QX_BASELINE");
    if (!named || !*named)
        return {{}, {}, "set QX_BASELINE to a commit to compare this build's demo frame with that commit's"};
    const fs::path tmp = fs::temp_directory_path();
    const std::string hash = FirstLineOf(
        {"git", "-C", QX_SOURCE_DIR, "rev-parse", "--verify", "--quiet", std::string(named) + "^{commit}"});
    const bool hex = hash.size() == 40 && std::all_of(hash.begin(), hash.end(), [](unsigned char c) {
                         return std::isxdigit(c) != 0;
                     });
    if (!hex)
        return {{}, {}, "QX_BASELINE names no commit of " QX_SOURCE_DIR};

    const fs::path dir = tmp / ("qx-baseline-" + hash);
    const fs::path build = dir / "build";
    const std::string log = (dir / "build.log").string();
    DemoProgram baseline{(build / "qx").string(), (build / "demo-root").string(), {}};
    if (fs::exists(dir / "built"))
        return baseline;

    std::error_code ignored;
    fs::remove_all(dir, ignored);
    fs::create_directories(dir / "source", ignored);
    fprintf(stderr, "DemoFrame: building the baseline %s in %s (log: %s)\n", hash.c_str(), dir.c_str(), log.c_str());
    const std::string tar = (dir / "source.tar").string();
    const std::vector<std::vector<std::string>> steps = {
        {"git", "-C", QX_SOURCE_DIR, "archive", "--format=tar", "-o", tar, hash},
        {"tar", "-xf", tar, "-C", (dir / "source").string()},
        {"cmake", "-S", (dir / "source").string(), "-B", build.string(), "-G", "Ninja", "-DCMAKE_BUILD_TYPE=Release",
         "-DQX_BUILD_TESTS=OFF", "-DQX_BUILD_BENCH=OFF"},
        {"cmake", "--build", build.string(), "--target", "qx", "demo-root"},
    };
    for (const std::vector<std::string>& step : steps)
    {
        if (!Bench::TimeProgram(step, log).ok)
            return {{}, {}, "the baseline could not be built (" + step[0] + " failed; see " + log + ")"};
    }
    std::ofstream(dir / "built") << hash << "\n";
    return baseline;
}

const DemoProgram& Baseline()
{
    static const DemoProgram baseline = BuildBaseline();
    return baseline;
}

const DemoProgram& Current()
{
    static const DemoProgram current = [] {
        const std::string& root = DemoRoot::Get().dir;
        return root.empty() ? DemoProgram{{}, {}, "the demo root could not be built"}
                            : DemoProgram{QX_PROGRAM, root, {}};
    }();
    return current;
}

// Seconds of wall clock and of processor time of one frame of `program`, from a
// short and a long run; false when a run failed.
bool FrameOf(const DemoProgram& program, double* seconds, double* cpuSeconds)
{
    const auto run = [&](int frames) {
        return Bench::TimeProgram({program.qx, "-path=" + program.root, "--headless", "--deterministic",
                                   "--frames=" + std::to_string(frames)});
    };
    const Bench::ProgramRun shortRun = run(kShortRun);
    const Bench::ProgramRun longRun = run(kLongRun);
    if (!shortRun.ok || !longRun.ok)
        return false;
    *seconds = (longRun.seconds - shortRun.seconds) / (kLongRun - kShortRun);
    *cpuSeconds = (longRun.cpuSeconds - shortRun.cpuSeconds) / (kLongRun - kShortRun);
    return true;
}

// The build's own demo program (the benchmark is skipped without it) and the
// baseline's, said once on the error stream when it cannot run beside it.
bool ProgramsOf(benchmark::State& state, const char* name, const DemoProgram** current,
                const DemoProgram** baseline)
{
    *current = &Current();
    if (!(*current)->failure.empty())
    {
        state.SkipWithError((*current)->failure.c_str());
        return false;
    }
    *baseline = &Baseline();
    if (!(*baseline)->failure.empty())
        fprintf(stderr, "%s: %s\n", name, (*baseline)->failure.c_str());
    return true;
}

void DemoFrame(benchmark::State& state)
{
    const DemoProgram* currentProgram = nullptr;
    const DemoProgram* baselineProgram = nullptr;
    if (!ProgramsOf(state, "DemoFrame", &currentProgram, &baselineProgram))
        return;
    const DemoProgram& current = *currentProgram;
    const DemoProgram& baseline = *baselineProgram;
    const bool compare = baseline.failure.empty();
    std::vector<double> ratios, baselineFrames, cpuFrames, baselineCpuFrames;
    for (auto _ : state)
    {
        double base = 0, baseCpu = 0, frame = 0, cpu = 0;
        if (compare && !FrameOf(baseline, &base, &baseCpu))
        {
            state.SkipWithError("a run of the baseline's qx failed");
            return;
        }
        if (!FrameOf(current, &frame, &cpu))
        {
            state.SkipWithError("a run of this build's qx failed");
            return;
        }
        state.SetIterationTime(frame);
        cpuFrames.push_back(cpu);
        if (compare)
        {
            baselineFrames.push_back(base);
            baselineCpuFrames.push_back(baseCpu);
            ratios.push_back(base > 0 ? frame / base : 0);
        }
    }
    state.counters["cpuUs"] = Bench::Median(cpuFrames) * 1e6; // processor time of a frame, every thread's
    if (compare)
    {
        state.counters["baselineUs"] = Bench::Median(baselineFrames) * 1e6;
        state.counters["baselineCpuUs"] = Bench::Median(baselineCpuFrames) * 1e6;
        state.counters["vsBaseline"] = Bench::Median(ratios);
    }
}

// Instructions of one frame of `program` (every thread's), from a short and a
// long run under callgrind, each with a program cache of its own so that both
// link the same programs; false (after a report) when a run failed.
bool FrameInstructionsOf(const DemoProgram& program, double* instructions)
{
    const auto count = [&](int frames) {
        const std::string cache = MakeTempDir("qx-cache-");
        const Bench::InstructionRun run = Bench::CountProgram(
            {program.qx, "-path=" + program.root, "--headless", "--deterministic", "--frames=" + std::to_string(frames)},
            {"LP_NUM_THREADS=0", "XDG_CACHE_HOME=" + cache});
        std::error_code ignored;
        fs::remove_all(cache, ignored);
        if (!run.ok)
            fprintf(stderr, "DemoFrameInstructions: %s\n", run.failure.c_str());
        return run;
    };
    const Bench::InstructionRun shortRun = count(kShortRun);
    const Bench::InstructionRun longRun = count(kCountedRun);
    if (!shortRun.ok || !longRun.ok)
        return false;
    *instructions = (double(longRun.instructions) - double(shortRun.instructions)) / (kCountedRun - kShortRun);
    return true;
}

void DemoFrameInstructions(benchmark::State& state)
{
    const DemoProgram* currentProgram = nullptr;
    const DemoProgram* baselineProgram = nullptr;
    if (!ProgramsOf(state, "DemoFrameInstructions", &currentProgram, &baselineProgram))
        return;
    const DemoProgram& current = *currentProgram;
    const DemoProgram& baseline = *baselineProgram;
    const bool compare = baseline.failure.empty();
    for (auto _ : state)
    {
        double frame = 0, base = 0;
        if (!FrameInstructionsOf(current, &frame) || (compare && !FrameInstructionsOf(baseline, &base)))
        {
            state.SkipWithError("a counted run of qx failed");
            return;
        }
        state.counters["frameInstr"] = frame;
        if (compare)
        {
            state.counters["baselineFrameInstr"] = base;
            state.counters["vsBaseline"] = base > 0 ? frame / base : 0;
        }
    }
}

// "demo-frames ROOT FRAMES drawn|nothing": the game started as qx starts it,
// headless and deterministic, stepped FRAMES frames.
int DemoFramesChild(const std::vector<std::string>& args)
{
    if (args.size() != 3)
        return 2;
    const int frames = std::stoi(args[1]);
    const bool drawn = args[2] == "drawn";
    Bench::HeadlessGame game;
    if (!game.Start(args[0], drawn))
        return 2;
    for (int i = 0; i < frames; ++i)
        game.Step();
    Bench::SignalGoalReached();
    return 0;
}

const Bench::ChildEntryRegistrar s_demoFrames("demo-frames", DemoFramesChild);

// "demo-load ROOT": the game started as qx starts it until its level plays,
// and ten frames more.
int DemoLoadChild(const std::vector<std::string>& args)
{
    if (args.size() != 1)
        return 2;
    Bench::HeadlessGame game;
    if (!game.Start(args[0], true) || !game.StepUntilTheLevelPlays(kLongRun))
        return 2;
    for (int i = 0; i < 10; ++i)
        game.Step();
    return 0;
}

const Bench::ChildEntryRegistrar s_demoLoad("demo-load", DemoLoadChild);

void DemoFrameDrawing(benchmark::State& state, const char* variant)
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

// The level's load in instructions (callgrind, Instructions.h): what runs
// inside the domain module's updates while the demo is played to its level, and
// of that, what building the animation tables takes (their states and
// transitions).
void DemoLoadInstructions(benchmark::State& state)
{
    const std::string& root = DemoRoot::Get().dir;
    if (root.empty())
    {
        state.SkipWithError("the demo root could not be built");
        return;
    }
    for (auto _ : state)
    {
        const Bench::InstructionRun load =
            Bench::CountChild("demo-load", {root}, {"--toggle-collect=Domains::DomainModule::Update*"});
        const Bench::InstructionRun tables = Bench::CountChild(
            "demo-load", {root}, {"--toggle-collect=xAnimTableNewTransition*", "--toggle-collect=xAnimTableNewState(*"});
        if (!load.ok || !tables.ok)
        {
            state.SkipWithError((!load.ok ? load.failure : tables.failure).c_str());
            return;
        }
        state.counters["loadInstr"] = double(load.instructions);
        state.counters["animTablesInstr"] = double(tables.instructions);
    }
}

} // namespace

BENCHMARK(DemoLoadInstructions)->Name("DemoLoadInstructions")->Iterations(1);
BENCHMARK(DemoFrameInstructions)->Name("DemoFrameInstructions")->Iterations(1);
BENCHMARK(DemoFrame)->Name("DemoFrame/qx")->Unit(benchmark::kMicrosecond)->UseManualTime()->Iterations(7);
BENCHMARK_CAPTURE(DemoFrameDrawing, nothing, "nothing")->Name("DemoFrameDrawing/baseline")->Unit(benchmark::kMicrosecond)->UseManualTime()->Iterations(7);
BENCHMARK_CAPTURE(DemoFrameDrawing, drawn, "drawn")->Name("DemoFrameDrawing/qx")->Unit(benchmark::kMicrosecond)->UseManualTime()->Iterations(7);
