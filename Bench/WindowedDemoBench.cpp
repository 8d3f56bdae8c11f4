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
//
// WindowedFirstPicture: the wall time from qx's start, and from a press of the
// reset button (SIGUSR1; the reset starts qx again), to the first picture in
// the window that is not all black, read from the X server's screen (its
// frame buffer kept in a file, Xvfb -fbdir, the root window black).
#include "Bench/ChildProcess.h"

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/mman.h>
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

// Frames of the two runs of a window: the scene plays from about frame 500
// (440 headless: a window's loading frames, not paced, look for the finished
// reads of the disc more often).
constexpr int kShortWindowRun = 600;
constexpr int kLongWindowRun = 1200;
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
        if (screen_)
            munmap(const_cast<uint8_t*>(screen_), screenSize_);
        if (pid_ > 0)
        {
            kill(pid_, SIGTERM);
            waitpid(pid_, nullptr, 0);
        }
        if (!fbDir_.empty())
        {
            unlink((fbDir_ + "/Xvfb_screen0").c_str());
            rmdir(fbDir_.c_str());
        }
    }

    // Whether any pixel of the screen is not black; false when the screen
    // cannot be read.
    bool ScreenLit()
    {
        if (!screen_ && !MapScreen())
            return false;
        const uint8_t* end = screen_ + screenSize_;
        return std::find_if(pixels_, end, [](uint8_t byte) { return byte != 0; }) != end;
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
        char dir[] = "/tmp/qx-bench-screen-XXXXXX";
        if (mkdtemp(dir))
            fbDir_ = dir;
        for (int n = 90; n < 200 && pid_ <= 0; ++n)
        {
            const std::string lock = "/tmp/.X" + std::to_string(n) + "-lock";
            const std::string socket = "/tmp/.X11-unix/X" + std::to_string(n);
            struct stat info;
            if (stat(lock.c_str(), &info) == 0 || stat(socket.c_str(), &info) == 0)
                continue;
            display_ = ":" + std::to_string(n);
            std::vector<std::string> args = {xvfb, display_, "-screen", "0", "1920x1080x24", "-br", "-nolisten", "tcp"};
            if (!fbDir_.empty())
                args.insert(args.end(), {"-fbdir", fbDir_});
            const pid_t pid = Spawn(args, environ);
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

    // Maps the screen's file: an X window dump (a header of 25 big-endian
    // words, the colour map, then the pixels, bytes_per_line x height).
    bool MapScreen()
    {
        if (fbDir_.empty())
            return false;
        const int fd = open((fbDir_ + "/Xvfb_screen0").c_str(), O_RDONLY);
        if (fd < 0)
            return false;
        struct stat info;
        void* mapped = MAP_FAILED;
        if (fstat(fd, &info) == 0 && info.st_size >= 100)
            mapped = mmap(nullptr, size_t(info.st_size), PROT_READ, MAP_SHARED, fd, 0);
        close(fd);
        if (mapped == MAP_FAILED)
            return false;
        const auto* bytes = static_cast<const uint8_t*>(mapped);
        auto word = [bytes](int i) {
            const uint8_t* w = bytes + 4 * i;
            return size_t(w[0]) << 24 | size_t(w[1]) << 16 | size_t(w[2]) << 8 | size_t(w[3]);
        };
        const size_t pixelBytes = word(12) * word(5); // bytes_per_line x pixmap_height
        if (pixelBytes == 0 || pixelBytes > size_t(info.st_size) - 100)
        {
            munmap(mapped, size_t(info.st_size));
            return false;
        }
        screen_ = bytes;
        screenSize_ = size_t(info.st_size);
        pixels_ = screen_ + screenSize_ - pixelBytes;
        return true;
    }

    pid_t pid_ = -1;
    std::string display_;
    std::string error_;
    std::string fbDir_;
    const uint8_t* screen_ = nullptr;
    const uint8_t* pixels_ = nullptr;
    size_t screenSize_ = 0;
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
// The qx to run: the one built beside the benchmarks, or QX_BENCH_PROGRAM.
std::string Program()
{
    const char* chosen = std::getenv("QX_BENCH_PROGRAM");
    return chosen && *chosen ? chosen : QX_PROGRAM;
}

// The benchmark's environment for qx: the benchmark's display, with the
// host's own video driver and rasteriser-thread rule.
class WindowEnvironment
{
public:
    WindowEnvironment()
    {
        for (char** variable = environ; *variable; ++variable)
        {
            const std::string entry = *variable;
            bool drop = false;
            for (const char* name : {"DISPLAY=", "WAYLAND_DISPLAY=", "SDL_VIDEODRIVER=", "LP_NUM_THREADS="})
                drop = drop || entry.rfind(name, 0) == 0;
            if (!drop)
                entries_.push_back(entry);
        }
        entries_.push_back("DISPLAY=" + XServer::Get().Display());
        for (std::string& entry : entries_)
            pointers_.push_back(entry.data());
        pointers_.push_back(nullptr);
    }

    char** Get() { return pointers_.data(); }

private:
    std::vector<std::string> entries_;
    std::vector<char*> pointers_;
};

WindowRun RunWindow(const std::string& size, int frames)
{
    WindowRun run;
    WindowEnvironment env;
    const double serverBefore = ProcessSeconds(XServer::Get().Pid());
    const auto started = std::chrono::steady_clock::now();
    const pid_t pid = Spawn({Program(), std::string("-path=") + QX_DEMO_ROOT, "--window=" + size,
                             "--frames=" + std::to_string(frames)},
                            env.Get());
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

namespace {

// Seconds from the start of a run (qx's, or its reset) to the first lit
// screen, and from a reset to it; 0 where it did not come.
struct FirstPictures
{
    double start = 0;
    double reset = 0;
};

// Waits until the screen is lit (or, with `lit` false, all black), at most
// `limit` seconds from `from`, polling every 2 ms; the seconds from `from`,
// or 0 when it did not come or qx ended.
double WaitForScreen(bool lit, pid_t pid, std::chrono::steady_clock::time_point from, double limit)
{
    for (;;)
    {
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - from).count();
        if (XServer::Get().ScreenLit() == lit)
            return seconds;
        if (seconds > limit || waitpid(pid, nullptr, WNOHANG) == pid)
            return 0;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

// qx on the demo root in a 1280x720 window: its first picture, then, a
// second into play, the reset button and the restarted qx's first picture;
// then the power button.
FirstPictures RunToFirstPictures()
{
    FirstPictures run;
    WindowEnvironment env;
    constexpr double kLimit = 60;
    const auto started = std::chrono::steady_clock::now();
    const pid_t pid = Spawn({Program(), std::string("-path=") + QX_DEMO_ROOT, "--window=1280x720"}, env.Get());
    if (pid < 0)
        return run;
    run.start = WaitForScreen(true, pid, started, kLimit);
    if (run.start > 0)
    {
        std::this_thread::sleep_for(std::chrono::seconds(1));
        const auto reset = std::chrono::steady_clock::now();
        kill(pid, SIGUSR1);
        // The window goes with the old process; the restarted one opens its own.
        if (WaitForScreen(false, pid, reset, kLimit) > 0)
            run.reset = WaitForScreen(true, pid, reset, kLimit);
    }
    kill(pid, SIGTERM);
    waitpid(pid, nullptr, 0);
    return run;
}

void WindowedFirstPicture(benchmark::State& state)
{
    if (!XServer::Get().Running())
    {
        state.SkipWithError(XServer::Get().Error().c_str());
        return;
    }
    if (XServer::Get().ScreenLit())
    {
        state.SkipWithError("the display server's screen is not black before qx starts");
        return;
    }
    const char* asked = std::getenv("QX_BENCH_PAIRS");
    const int runs = asked && std::atoi(asked) > 0 ? std::atoi(asked) : kPairs;
    std::vector<double> start, reset;
    for (auto _ : state)
    {
        for (int i = 0; i < runs; ++i)
        {
            const FirstPictures run = RunToFirstPictures();
            if (run.start <= 0 || run.reset <= 0)
            {
                state.SkipWithError("a windowed run of the demo showed no picture, or none after its reset");
                return;
            }
            start.push_back(run.start);
            reset.push_back(run.reset);
        }
        state.SetIterationTime(Bench::Median(start));
    }
    state.counters["start_s"] = Bench::Median(start);
    state.counters["reset_s"] = Bench::Median(reset);
}

} // namespace

BENCHMARK(WindowedFirstPicture)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);
