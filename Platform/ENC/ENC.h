// The console's text encoding library on the host.
#pragma once

#include <cstdint>

// Converts UTF-8 text (up to its end) to UTF-16 code units in dst, at most
// capacity units, no surrogate pair split; malformed bytes become U+FFFD.
// Returns the units written (no terminator is added).
int ENCConvertStringUtf8ToUtf16(uint16_t* dst, int capacity, const char* src);
