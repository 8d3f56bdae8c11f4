// Options of the host program that the console never had. They begin with "--"
// and are read here only; the game's own options ("-path=", "-server=") are left
// to the game's command-line reader.
#pragma once

#include <string>

namespace Host {

struct Options
{
    bool headless = false;  // no window; nothing is shown
    int frames = 0;         // > 0: the power button is pressed after this many frames
    std::string dumpState;  // file that receives the engine's registries as JSON after the run
};

// Reads every "--" argument of argv; unknown options and bad values are reported
// and ignored. Returns the options (defaults for everything not given).
Options ParseOptions(int argc, char** argv);

// The options of this run, set once by the program's entry before the game starts.
const Options& GetOptions();
void SetOptions(const Options& options);

} // namespace Host
