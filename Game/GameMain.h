// The game's entry routine, called once by main, and the start that main makes
// before it (which the benchmarks make too, to start the engine as qx does).
#pragma once

namespace System {
class Game;
}

// The host's part of the program's start: the console's reset and power
// callbacks and its OS, the host's options from the command line (a restart's
// taken over), the offscreen context opened on a thread of its own for a
// headless run, the threads and the folder that link and keep the graphics
// programs, the deterministic run, the memory and the renderer's lock. False
// when the options are refused (they were reported; the program exits with
// code 1).
bool GameStartHost(int argc, char** argv);

// The game object as GameMain sets it up before it runs: the type tables, the
// game's name in the console's language, the start-up configuration and the
// command line.
void GameSetUp(System::Game& game, int argc, char** argv);

int GameMain(int argc, char** argv);
