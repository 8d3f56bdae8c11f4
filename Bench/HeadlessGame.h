// The game of a benchmark's child, started as `qx -path=ROOT --headless
// --deterministic` starts it, stepped frame by frame in this process.
#pragma once

#include "Engine/System/Game.h"

#include <string>

namespace Bench {

class HeadlessGame
{
public:
    // Starts the game on the root; false when the host refuses to start.
    // Without drawing, the graphics back ends are taken away after the first
    // frame (which opened the graphics host): every draw then stops at the
    // graphics library.
    bool Start(const std::string& root, bool drawn);
    void Step();
    // Steps until the level plays (its first character is made: the boot and
    // the menus before it take a number of frames that depends on when the
    // graphics host is ready); false, said on standard error, when it has not
    // after `limit` frames.
    bool StepUntilTheLevelPlays(int limit);
    // Takes the graphics back ends away from here on (every draw then stops at
    // the graphics library). A game started undrawn may not reach its level:
    // its boot waits for the graphics host.
    void StopDrawing();
    ~HeadlessGame();

private:
    // The command line, which the host keeps pointers into for the whole run.
    std::string words[4];
    char* argv[5] = {};
    System::Game game;
    bool started = false;
    bool drawn = true;
    int frames = 0;
};

// A fresh directory in the temporary directory; empty when none can be made.
std::string MakeTempDir(const char* prefix);

} // namespace Bench
