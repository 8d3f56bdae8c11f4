// The console's text encoding library on the host.
#pragma once

#include <cstdint>

// Converts UTF-8 text (up to its end) to UTF-16 code units in dst, at most
// capacity units, no surrogate pair split; malformed bytes become U+FFFD.
// Returns the units written (no terminator is added).
int ENCConvertStringUtf8ToUtf16(uint16_t* dst, int capacity, const char* src);

// Host helper: the length (1 to 4 bytes) of the well-formed UTF-8 sequence at
// the start of text, with its code point in *codePoint; 0 at the text's end and
// where the bytes are not one (a stray continuation byte, a cut, overlong or
// surrogate sequence, a value past U+10FFFF).
int ENCDecodeUtf8(const char* text, uint32_t* codePoint);
