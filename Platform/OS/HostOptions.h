// Options of the host program that the console never had. They begin with "--"
// and are read here only; the game's own options ("-path=", "-server=") are left
// to the game's command-line reader.
#pragma once

#include <string>
#include <vector>

namespace Host {

// Options as a program that embeds the engine (a test, a tool) gets them: no
// window and no host devices. The command line of qx starts from a window.
struct Options
{
    bool headless = true;     // no window, no host input devices; nothing is shown
    int frames = 0;           // > 0: the power button is pressed after this many frames
    std::string dumpState;    // file that receives the engine's registries as JSON after the run
    std::string input;        // input script that drives the controllers instead of host devices
    int windowWidth = 1280;   // size of the game window, pixels
    int windowHeight = 720;
    std::string saveDir;      // host directory of the save files; empty: the user's data directory
    bool deterministic = false; // virtual frame clock, file work settled between frames
    std::string screenshot;   // PNG file that receives the picture on the screen after the last frame
    // Frames of play (counted as the game counts the frames it has played its
    // scenes) after which the picture on the screen and the state dump are
    // also written, beside --screenshot's and --dump-state's files, the frame
    // in their names (FrameFileName). Ascending, each once.
    std::vector<int> screenshotFrames;
    std::vector<int> dumpFrames;
    // Handed on by the process before a reset: the frames it and the ones
    // before it ran, and the input script's frame it had reached.
    int framesBefore = 0;
    int inputFrame = 0;
    // An option that no run can follow was given (a window no screen can
    // have, one file for two outputs): the program reports it and ends.
    bool refused = false;
};

// The largest side of the game window, pixels: the largest picture the
// graphics back end can draw into.
constexpr int kMaxWindowSide = 16384;

// Reads every "--" argument of argv; unknown options and bad values are reported
// and ignored, and options no run can follow are reported and mark the options
// refused. Returns the options: a windowed run unless --headless, defaults for
// everything not given.
Options ParseOptions(int argc, char** argv);

// The file written at a frame of a list option: `path` with "-" and the frame
// (four digits at least) before its extension ("shot.png", 60: "shot-0060.png").
std::string FrameFileName(const std::string& path, int frame);

// A reset starts the program again with the same arguments; a run limited by
// --frames or replayed from --input goes on where it was, not from its start:
// the process hands on the frames run so far and the script's next frame (in
// its environment, which the restarted process inherits and takes back).
void HandOverToRestart(int framesRun, int inputFrame);
void TakeOverFromRestart(Options& options);

// The options of this run, set once by the program's entry before the game starts.
const Options& GetOptions();
void SetOptions(const Options& options);

} // namespace Host
