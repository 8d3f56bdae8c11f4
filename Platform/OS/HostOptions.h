// Options of the host program that the console never had. They begin with "--"
// and are read here only; the game's own options ("-path=", "-server=") are left
// to the game's command-line reader, which takes the root from "-path=" alone:
// the other forms of the root a desktop user gives ("--path=ROOT", "-path ROOT",
// a lone ROOT) are read here and handed to it as "-path=" (GameArguments).
#pragma once

#include <cstdio>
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
    std::string audioCapture; // WAV file that receives the sound the run plays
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
    // The stand-ins of subsystems not built yet list their duties, a line
    // each (embedders: tests read them), rather than the command line's one
    // line naming them all (--verbose lists them there too).
    bool verbose = true;
    // The console program's own debug reports (OSDebugReport) are left out.
    bool quiet = false;
    // Screenshots hold the frame buffer's own pixels rather than the picture
    // at the shape the screen shows it: for tests whose pixel checks need the
    // pixels as drawn. Taken from the environment (kPicturesAsDrawnVariable),
    // not from the command line: it is no choice of a user's.
    bool picturesAsDrawn = false;
    // The game root the command line names in any of its forms; empty: none
    // (the game's default, the current directory).
    std::string root;
    // Asked for the usage or the version: the program answers and ends.
    bool help = false;
    bool version = false;
    // The command line cannot be followed (an unknown option, a value that
    // does not parse, a root or an output no run can use): the program has
    // reported it in one line and ends with kRefusedExitCode.
    bool refused = false;
};

// Set (to anything) in the environment of a run whose screenshots are to hold
// the pictures as drawn (Options::picturesAsDrawn).
constexpr const char* kPicturesAsDrawnVariable = "QX_TEST_PICTURES_AS_DRAWN";

// The exit code of a command line that is refused before anything starts.
constexpr int kRefusedExitCode = 2;

// The largest side of the game window, pixels: the largest picture the
// graphics back end can draw into.
constexpr int kMaxWindowSide = 16384;

// Reads the command line: the host options ("--"), the forms of the game root
// and the game's own options. The first thing that cannot be followed (an
// unknown option, a value that does not parse, a root that is not a readable
// directory, an output whose folder is missing or whose name does not end as
// its format's) is reported in one line and marks the options refused; --help
// and --version mark them answered. Returns the options: a windowed run unless
// --headless, defaults for everything not given.
Options ParseOptions(int argc, char** argv);

// The usage and one line for each option, as --help prints them.
void PrintUsage(FILE* out);

// The arguments the game's own command-line reader gets: argv as given, with
// the root the command line names (in any form) added as "-path=ROOT" after
// them, so that it wins over any earlier one.
std::vector<std::string> GameArguments(int argc, char** argv, const Options& options);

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
