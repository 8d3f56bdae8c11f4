// The demo's controls as qx --help tells them: what each key and game
// controller button does for the hero (port 0) and the villain (port 1).
#pragma once

#include <cstdio>

// Prints the table of the demo's controls: per player, each action with the
// console control that plays it, its keys and its game controller button.
void GamePrintControls(FILE* out);
