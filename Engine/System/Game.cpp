// The game object and the frame step.
#include "Engine/System/Game.h"

#include "Engine/Graphics/RenderFrame.h"
#include "Engine/Math/MathUtil.h"
#include "Engine/Memory/StackAllocator.h"
#include "Engine/System/DeterministicRun.h"
#include "Engine/System/Globals.h"
#include "Engine/System/ModuleManager.h"
#include "Engine/System/StandInReport.h"
#include "Engine/System/StateDump.h"
#include "Engine/TRC/DiscError.h"
#include "Engine/TRC/Shutdown.h"
#include "Platform/Audio/HostOutput.h"
#include "Platform/OS/HostOptions.h"
#include "Platform/OS/OS.h"
#include "Platform/Pad/Pad.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace System {

// Null until LoadDefaultStartupConfig points it at the static configuration. ContentRoot and
// Startup allow for null; ReadCommandLine does not when it meets a -path= argument.
StartupConfig* config = nullptr;
bool gSysForceExit = false;
bool gSoundReadyToExit = false;

const char* ContentRoot()
{
    const char* root = config ? config->io.mediaIO.contentRoot : nullptr;
    return root && *root ? root : ".";
}
Game* Game::singleton = nullptr;
FrameTime Game::frameTime;

namespace {
StartupConfig s_startupConfig;
int s_runFrames = 0; // frames this process has begun: steps and the home-button menu's
} // namespace

// Runs ahead of each step: hands the sound output the length of the frame that ended, and presses
// the power button when the frame limit is reached.
void BeginRunFrame()
{
    // The sound of the frame that ended: one frame period of a deterministic
    // run, else the time that passed.
    static auto s_lastFrame = std::chrono::steady_clock::now();
    const auto now = std::chrono::steady_clock::now();
    const bool fixed = DeterministicRun::Active();
    Audio::HostOutputFrame(fixed ? DeterministicRun::FramePeriod()
                                 : std::chrono::duration<double>(now - s_lastFrame).count(),
                           fixed);
    s_lastFrame = now;
    const Host::Options& host = Host::GetOptions();
    // Number of the frame now beginning, counted from 1 across restarts. With 100 frames before
    // and 19 begun here it is 120, so a limit of 120 presses the button now. A limit of 0 means
    // none. The 64-bit sum cannot overflow.
    const int64_t frame = int64_t{host.framesBefore} + s_runFrames + 1;
    if (host.frames > 0 && frame >= host.frames && !OSPowerButtonPressed())
        OSPressPowerButton();
    ++s_runFrames;
}

// Turns the measured frame time into the step the game uses: smoothed, rounded to a whole frame
// rate, then capped. softDT and softDTVel carry the smoothing from call to call.
float FrameTime::Advance(float measured, float dumpFps)
{
    constexpr float kJump = 1.0f / 30.0f; // beyond this the smoothed value jumps
    constexpr float kFloor = 0.0001f;
    constexpr float kCap = 0.1f;

    // From 1/60 s, a measured 0.1 s differs by about 0.083 s and is taken over at once, with the
    // spring's speed cleared so that no old motion carries on.
    if (std::fabs(softDT - measured) > kJump)
    {
        softDT = measured;
        softDTVel = 0.0f;
    }
    else
    {
        // One step of a critically damped spring pulling softDT towards the
        // measured time, with a fixed spring step of 1/60 s.
        float x = softDT - measured;
        const float k = softDTFactor;
        const float h = 1.0f / 60.0f;
        Math::DampSpring(x, softDTVel, h, k, static_cast<float>(std::exp(-k * h)));
        softDT = measured + x;
    }
    // Keeps the division below finite.
    if (softDT <= kFloor)
        softDT = kFloor;

    // Rounds to the nearest whole rate: a softDT of 0.017 s is 58.8 frames a second, becomes 59,
    // and gives a dt of about 0.01695 s.
    int fps = static_cast<int>(0.5f + 1.0f / softDT);
    // A softDT above 2 s rounds to 0, which would divide by zero.
    if (fps < 1)
        fps = 1;
    float dt = 1.0f / static_cast<float>(fps);
    // Only the returned step is capped. A softDT of 0.25 s gives 4 frames a second and returns
    // 0.1, while softDT itself stays 0.25.
    if (dt > kCap)
        dt = kCap;

    if (dumpFps > 0.0f)
    {
        accumulatedFrame += 1;
        // The difference of two running totals, so the steps of a dump add up to its frame count
        // over dumpFps with little rounding drift. It replaces the smoothed and capped value.
        dt = static_cast<float>(accumulatedFrame) / dumpFps - static_cast<float>(accumulatedFrame - 1) / dumpFps;
    }
    return dt;
}

Game::Game()
{
    singleton = this;
}

Game::~Game()
{
    singleton = nullptr;
}

StartupConfig* Game::LoadDefaultStartupConfig()
{
    // The configuration is static, so nobody frees it. Calling this again puts contentRoot back to
    // the default, so it has to come before ReadCommandLine.
    StartupConfig& c = s_startupConfig;
    c.mem.system.threadStack = 0xA0000;
    c.mem.system.debugThreadStack = 0x20000;
    c.mem.graphics.sysStack = 0;
    c.mem.graphics.threadStack = 0x480000;
    c.mem.graphics.debugThreadStack = 0x20000;
    c.mem.graphics.channel = 0x300000;
    c.mem.graphics.postRenderChannel = 0x100000;
    c.mem.graphics.limbo = 0x100000;
    c.io.mediaIO.contentRoot = ".";
    c.io.mediaIO.pathDelim = '/';
    c.loader.bootINIFile = "boot.ini";
    c.loader.domainPathDB = "domainUID.dir";
    c.loader.configWidgetPF = "Game.ZJ";
    c.loader.maxPackBlobs = 100000;
    config = &c;
    return config;
}

// The content root points into argv, which must therefore stay alive. The last -path= wins, and an
// empty one makes ContentRoot fall back to the current directory. Server arguments are accepted
// and ignored.
void Game::ReadCommandLine(int argc, char** argv)
{
    static constexpr char kServer[] = "-server=";
    static constexpr char kPath[] = "-path=";
    for (int i = 1; i < argc; ++i)
    {
        if (std::strncmp(argv[i], kServer, sizeof kServer - 1) == 0)
            continue;
        if (std::strncmp(argv[i], kPath, sizeof kPath - 1) == 0)
            config->io.mediaIO.contentRoot = argv[i] + (sizeof kPath - 1);
    }
}

void Game::Startup()
{
    quitting = false;
    gSysForceExit = false;
    gSoundReadyToExit = false;
    if (config)
        Memory::CreateThreadStack(config->mem.system.threadStack, config->mem.system.debugThreadStack);
    ModuleManager::Create();
    ModuleManager::DispatchEvent(Module::EVENT_THREAD_START);
    ModuleManager::Startup();
    // Seeded after the modules have started, so the updates draw the same sequence however many
    // numbers startup used.
    Globals::updateRandomizer.Seed(Globals::kUpdateRandomSeed);
    Globals::updateFrameNumber = 0;
    s_runFrames = 0;
    Graphics::StartRenderThread();
    // Taken last, so the first step does not measure the time startup took.
    time = GetTime();
    firstUpdate = true;
}

// Runs one frame and returns false after the final one. The time step is set before the update
// events, since modules read Globals::dt in them.
bool Game::Step()
{
    Globals::updateFrameNumber += 1;
    Graphics::FrameStepBegin();
    ModuleManager::DispatchEvent(Module::EVENT_STEP_BEGIN);

    const Time now = GetTime();
    const float measured = Time(now.ticks - time.ticks).Seconds();
    time = now;
    // Zero while no frame dump names a next file, which leaves the measured timing in force.
    const float dumpFps = Graphics::frameDumpGetNextFileName() ? Graphics::frameDumpGetFPS() : 0.0f;
    Globals::dt = frameTime.Advance(measured, dumpFps);

    if (firstUpdate)
    {
        firstUpdate = false;
        ModuleManager::DispatchEvent(Module::EVENT_FIRST_UPDATE);
    }
    ModuleManager::DispatchEvent(Module::EVENT_UPDATE);
    ModuleManager::DispatchEvent(Module::EVENT_STEP_END);

    // Quitting alone does not end the run: steps go on until runrc.count is 0. The test follows
    // the update, so a count that drops during this step ends the run with this step.
    const bool final = quitting && runrc.count == 0;
    if (final)
        ModuleManager::DispatchEvent(Module::EVENT_FINAL_STEP_END);

    Graphics::FrameStepEnd();
    // Memory from this allocator lasts for one step only; the reset waits until the final event
    // and the frame's end are done with it.
    Memory::updateFrameAllocator.Reset();
    return !final;
}

// Undoes Startup in reverse. The render thread stops first, so it no longer runs while the modules
// go away.
void Game::Shutdown()
{
    Graphics::StopRenderThread();
    ModuleManager::Shutdown();
    ModuleManager::DispatchEvent(Module::EVENT_THREAD_STOP);
    ModuleManager::Destroy();
    Memory::DestroyThreadStack();
}

void Game::Run()
{
    const auto started = std::chrono::steady_clock::now();
    ran = true;
    Startup();

    const Host::Options& host = Host::GetOptions();
    Audio::HostOutputOpen(host.audioCapture, !host.headless);
    bool more = true;
    do
    {
        if (DeterministicRun::Active())
            DeterministicRun::FrameBoundary();
        // May press the power button, so it comes before the shutdown handling and the end test of
        // the same frame.
        BeginRunFrame();
        TRC::ProcessShutdown();
        TRC::DoForcedDVDCheck();
        // The console's end calls do not return; the host's record the end, and
        // the run ends through its final step.
        if (OSGetSystemEnd() != OS_END_NONE)
            quitting = true;
        // Runs even when quitting has just been set, because the final event is sent from inside a
        // step.
        more = Step();
        // The stand-ins have said what they leave out by the end of the first frame.
        ReportStandInSummary();
    } while (more);

    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    // A deterministic run's clock is virtual: its game time says nothing of how long the run took.
    if (DeterministicRun::Active())
        OSReport("qx: %d frames stepped in %.3f s (%.3f s of game time)\n", Globals::updateFrameNumber, wall,
                 GetStartupTime().Seconds());
    else
        OSReport("qx: %d frames stepped in %.3f s\n", Globals::updateFrameNumber, wall);
    // Frames begun but not stepped: 130 begun and 120 stepped leave 10 for the menu.
    const int menuFrames = s_runFrames - Globals::updateFrameNumber;
    if (menuFrames > 0 || host.framesBefore > 0)
        OSReport("qx: %d frames in all: %d in the home-button menu, %d before a reset\n",
                 host.framesBefore + s_runFrames, menuFrames, host.framesBefore);
    // Passes on the total so far, so the restarted run goes on counting from it towards the frame
    // limit. A negative replay frame is passed as 0.
    if (OSGetSystemEnd() == OS_END_RESTART)
        Host::HandOverToRestart(host.framesBefore + s_runFrames, std::max(0, KPADHostReplayFrame()));
    // Written before Shutdown, while the modules still exist.
    if (!host.dumpState.empty())
        WriteStateDump(host.dumpState.c_str());
    Audio::HostOutputClose();
    Shutdown();
}

} // namespace System
