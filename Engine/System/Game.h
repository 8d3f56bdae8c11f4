// The game object: start-up configuration, command line, start-up of the modules,
// the frame step and shut-down.
#pragma once

#include "Engine/System/Time.h"

struct StartupConfig
{
    struct
    {
        struct
        {
            int threadStack;      // main thread's stack allocator, bytes
            int debugThreadStack; // second argument of the main thread's stack creation
        } system;
        struct
        {
            int sysStack;
            int threadStack;
            int debugThreadStack;
            int channel;
            int postRenderChannel;
            int limbo;
        } graphics;
    } mem;
    struct
    {
        struct
        {
            const char* contentRoot; // root of all file input
            char pathDelim;
        } mediaIO;
    } io;
    struct
    {
        const char* bootINIFile;
        const char* domainPathDB;
        const char* configWidgetPF;
        int maxPackBlobs;
    } loader;
    struct
    {
        void* wiiHIO2Tool; // debug-tool handle; never written
    } wiiDebug;
};

namespace System {

extern StartupConfig* config;
// Set once the console has asked the game to reset or power off (the game's
// shutdown callback sets it); the services that must stop then (sound) read it.
// Cleared at start-up.
extern bool gSysForceExit;
// Set by the sound module once it has shut the audio layer down after a forced
// exit; from then on every sound operation does nothing.
extern bool gSoundReadyToExit;

// The content root that file names are joined to: the configured one, or the
// current directory "." when none is set or it is empty (an empty root would
// put every file at the top of the file system).
const char* ContentRoot();

// References that keep the frame loop running after `quitting` is set.
struct ReferenceCounter
{
    void AddRef() { ++count; }
    void Release() { --count; }
    int count = 0;
};

// Smoothed, whole-frames-per-second time step of the frame loop.
struct FrameTime
{
    float softDT = 1.0f / 60.0f; // smoothed frame time, seconds
    float softDTVel = 0.0f;      // rate of change of the smoothing spring
    float softDTFactor = 20.0f;  // spring stiffness, per second
    int accumulatedFrame = 0;    // frames stepped while a frame dump runs

    // The step for a measured frame time (seconds). With `dumpFps` > 0 a frame
    // dump is running and the step is the dump's fixed one.
    float Advance(float measured, float dumpFps);
};

// Begins one frame of the run: a frame step, or a frame of the home-button
// menu, which holds the game's frames while it is open. --frames=N counts
// these (with those run before a reset) and presses the power button before
// frame N, so that frame N is the last one.
void BeginRunFrame();

class Game
{
public:
    Game();
    ~Game();

    static StartupConfig* LoadDefaultStartupConfig();
    // "-path=ROOT" sets the content root (the argument's own storage; an empty
    // one is the current directory), "-server=" is accepted and ignored,
    // anything else is ignored; a later "-path=" wins.
    void ReadCommandLine(int argc, char** argv);
    // Starts the modules, steps frames until the final one, and shuts down.
    void Run();

    // The three phases of Run, public so that tools and tests can step frames.
    void Startup();
    // One frame step; false in the final frame.
    bool Step();
    void Shutdown();

    Time time;               // OS time of the previous frame step
    bool ran = false;
    bool firstUpdate = false;
    bool quitting = false;   // request to end the loop
    ReferenceCounter runrc;  // outstanding references that keep the loop running
    const char* gameName = "UnknownGame";
    unsigned int buildNumber = 0;

    static Game* singleton;
    // The frame-time state; static so that it survives from one game object to the next.
    static FrameTime frameTime;
};

} // namespace System
