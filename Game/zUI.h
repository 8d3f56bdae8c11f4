// What the older engine's core asks of the user interface.
#pragma once

#include <cstdint>

// The pause menu's type.
uint32_t zUIGetPauseType();
