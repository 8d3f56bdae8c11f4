// Options of the host program that the console never had. They begin with "--"
// and are read here only; the game's own options ("-path=", "-server=") are left
// to the game's command-line reader.
#pragma once

#include <string>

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
};

// Reads every "--" argument of argv; unknown options and bad values are reported
// and ignored. Returns the options: a windowed run unless --headless, defaults
// for everything not given.
Options ParseOptions(int argc, char** argv);

// The options of this run, set once by the program's entry before the game starts.
const Options& GetOptions();
void SetOptions(const Options& options);

} // namespace Host
