// The game's entry routine, called once by main.
#pragma once

int GameMain(int argc, char** argv);
