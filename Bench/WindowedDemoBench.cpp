// The demo root played in a window, as a user plays it, on a display server
// without a GPU (Xvfb, so Mesa's software rasteriser draws and the window's
// picture is copied to the server each frame): the processor time a frame
// costs in a 1280x720 window against a 640x480 one, in interleaved pairs of
// runs, and the frames a second each reaches (the video's retrace paces a
// windowed run at 60).
//
// A frame's cost is the difference of a short and a long run of the same
// window over the difference of their frames, so that the start-up and the
// scene's load drop out. qx's own processor time (all its threads) and the
// display server's are measured apart. The program run is the qx built beside
// the benchmarks; QX_BENCH_PROGRAM names another (an older build, for a figure
// before a change). Without Xvfb (scripts/setup --bench installs it) the
// benchmark is skipped with that message.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace {

// Frames of the two runs of a window: the scene plays from about frame 310.
constexpr int kShortWindowRun = 420;
constexpr int kLongWindowRun = 1020;
// Pairs of runs (one of each window) when QX_BENCH_PAIRS does not say.
constexpr int kPairs = 3;

std::string FindOnPath(const char* name)
{
    const char* path = std::getenv("PATH");
    std::stringstream dirs(path ? path : "/usr/bin:/bin");
    for (std::string dir; std::getline(dirs, dir, ':');)
    {
        const std::string file = dir + "/" + name;
        if (!dir.empty() && access(file.c_str(), X_OK) == 0)
            return file;
    }
    return {};
}

// Starts `args[0]` with the arguments and the environment, its output and errors
// thrown away; -1 when it cannot be started.
pid_t Spawn(std::vector<std::string> args, char** env)
{
    std::vector<char*> argv;
    for (std::string& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), env);
    posix_spawn_file_actions_destroy(&actions);
    return spawned == 0 ? pid : -1;
}

// Processor time a process has used so far, seconds (user and system, from
// /proc/PID/stat); 0 when it cannot be read.
double ProcessSeconds(pid_t pid)
{
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    std::getline(stat, line);
    const size_t close = line.rfind(')');
    if (close == std::string::npos)
        return 0;
    std::stringstream fields(line.substr(close + 2));
    std::string field;
    unsigned long long utime = 0, stime = 0;
    // Fields from the state (3rd) on: utime is the 14th, stime the 15th.
    for (int i = 3; i <= 15 && fields >> field; ++i)
    {
        if (i == 14)
            utime = std::stoull(field);
        if (i == 15)
            stime = std::stoull(field);
    }
    return double(utime + stime) / double(sysconf(_SC_CLK_TCK));
}

// An X server of the benchmark's own, on a display no other uses; stopped at exit.
class XServer
{
public:
    static XServer& Get()
    {
        static XServer server;
        return server;
    }

    ~XServer()
    {
        if (pid_ > 0)
        {
            kill(pid_, SIGTERM);
            waitpid(pid_, nullptr, 0);
        }
    }

    bool Running() const { return pid_ > 0; }
    const std::string& Error() const { return error_; }
    const std::string& Display() const { return display_; }
    pid_t Pid() const { return pid_; }

private:
    XServer()
    {
        const std::string xvfb = FindOnPath("Xvfb");
        if (xvfb.empty())
        {
            error_ = "Xvfb is not installed (scripts/setup --bench installs it)";
            return;
        }
        for (int n = 90; n < 200 && pid_ <= 0; ++n)
        {
            const std::string lock = "/tmp/.X" + std::to_string(n) + "-lock";
            const std::string socket = "/tmp/.X11-unix/X" + std::to_string(n);
            struct stat info;
            if (stat(lock.c_str(), &info) == 0 || stat(socket.c_str(), &info) == 0)
                continue;
            display_ = ":" + std::to_string(n);
            const pid_t pid = Spawn({xvfb, display_, "-screen", "0", "1920x1080x24", "-nolisten", "tcp"}, environ);
            if (pid < 0)
            {
                error_ = "Xvfb could not be started";
                return;
            }
            // Up and listening once its socket is there; gone when the display was taken after all.
            for (int wait = 0; wait < 200; ++wait)
            {
                if (stat(socket.c_str(), &info) == 0)
                {
                    pid_ = pid;
                    break;
                }
                if (waitpid(pid, nullptr, WNOHANG) == pid)
                    break;
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
            }
            if (pid_ <= 0 && waitpid(pid, nullptr, WNOHANG) == 0)
            {
                kill(pid, SIGTERM);
                waitpid(pid, nullptr, 0);
            }
        }
        if (pid_ <= 0)
            error_ = "Xvfb did not start on any free display";
    }

    pid_t pid_ = -1;
    std::string display_;
    std::string error_;
};

struct WindowRun
{
    bool ok = false;
    double wall = 0;   // seconds from the start to the end
    double cpu = 0;    // qx's processor time, seconds
    double server = 0; // the display server's processor time meanwhile, seconds
};

// qx on the demo root in a window of `size` for `frames` frames, on the
// benchmark's display, with the host's own rasteriser-thread rule.
WindowRun RunWindow(const std::string& size, int frames)
{
    WindowRun run;
    const char* chosen = std::getenv("QX_BENCH_PROGRAM");
    const std::string program = chosen && *chosen ? chosen : QX_PROGRAM;
    std::vector<std::string> keep;
    for (char** variable = environ; *variable; ++variable)
    {
        const std::string entry = *variable;
        bool drop = false;
        for (const char* name : {"DISPLAY=", "WAYLAND_DISPLAY=", "SDL_VIDEODRIVER=", "LP_NUM_THREADS="})
            drop = drop || entry.rfind(name, 0) == 0;
        if (!drop)
            keep.push_back(entry);
    }
    keep.push_back("DISPLAY=" + XServer::Get().Display());
    std::vector<char*> env;
    for (std::string& entry : keep)
        env.push_back(entry.data());
    env.push_back(nullptr);

    const double serverBefore = ProcessSeconds(XServer::Get().Pid());
    const auto started = std::chrono::steady_clock::now();
    const pid_t pid = Spawn({program, std::string("-path=") + QX_DEMO_ROOT, "--window=" + size,
                             "--frames=" + std::to_string(frames)},
                            env.data());
    if (pid < 0)
        return run;
    int status = 0;
    rusage usage{};
    if (wait4(pid, &status, 0, &usage) != pid)
        return run;
    run.wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    run.server = ProcessSeconds(XServer::Get().Pid()) - serverBefore;
    auto seconds = [](const timeval& t) { return double(t.tv_sec) + double(t.tv_usec) / 1e6; };
    run.cpu = seconds(usage.ru_utime) + seconds(usage.ru_stime);
    run.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    return run;
}

// A window's frame in steady play: the long run less the short one.
struct Frame
{
    bool ok = false;
    double cpu = 0, server = 0, rate = 0; // seconds a frame; frames a second
};

Frame MeasureFrame(const std::string& size)
{
    const WindowRun shortRun = RunWindow(size, kShortWindowRun);
    const WindowRun longRun = RunWindow(size, kLongWindowRun);
    Frame frame;
    frame.ok = shortRun.ok && longRun.ok;
    const double frames = kLongWindowRun - kShortWindowRun;
    frame.cpu = (longRun.cpu - shortRun.cpu) / frames;
    frame.server = (longRun.server - shortRun.server) / frames;
    frame.rate = frames / (longRun.wall - shortRun.wall);
    return frame;
}

void WindowedDemo(benchmark::State& state)
{
    if (!XServer::Get().Running())
    {
        state.SkipWithError(XServer::Get().Error().c_str());
        return;
    }
    const char* asked = std::getenv("QX_BENCH_PAIRS");
    const int pairs = asked && std::atoi(asked) > 0 ? std::atoi(asked) : kPairs;
    std::vector<double> bigCpu, smallCpu, ratio, bigServer, smallServer, serverRatio, bigRate, smallRate;
    for (auto _ : state)
    {
        for (int i = 0; i < pairs; ++i)
        {
            // Interleaved, so that a change of the machine's load falls on both.
            const Frame big = MeasureFrame("1280x720");
            const Frame small = MeasureFrame("640x480");
            if (!big.ok || !small.ok)
            {
                state.SkipWithError("a windowed run of the demo did not end cleanly");
                return;
            }
            bigCpu.push_back(big.cpu);
            smallCpu.push_back(small.cpu);
            ratio.push_back(big.cpu / small.cpu);
            bigServer.push_back(big.server);
            smallServer.push_back(small.server);
            serverRatio.push_back(small.server > 0 ? big.server / small.server : 0);
            bigRate.push_back(big.rate);
            smallRate.push_back(small.rate);
        }
        state.SetIterationTime(Bench::Median(bigCpu));
    }
    state.counters["qx_ms_1280x720"] = Bench::Median(bigCpu) * 1e3;
    state.counters["qx_ms_640x480"] = Bench::Median(smallCpu) * 1e3;
    state.counters["qx_ratio"] = Bench::Median(ratio);
    state.counters["x_ms_1280x720"] = Bench::Median(bigServer) * 1e3;
    state.counters["x_ms_640x480"] = Bench::Median(smallServer) * 1e3;
    state.counters["x_ratio"] = Bench::Median(serverRatio);
    state.counters["fps_1280x720"] = Bench::Median(bigRate);
    state.counters["fps_640x480"] = Bench::Median(smallRate);
}

} // namespace

BENCHMARK(WindowedDemo)->Name("WindowedDemo/1280x720_vs_640x480")->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);
