// Small utilities of the older engine: a weighted coin, the start-up counter
// and four-character tags as text.
#pragma once

#include <cstdint>

// p exactly 0 is false and exactly 1 true; otherwise true with probability p
// (one draw of the older engine's generator).
bool xUtil_yesno(float p);

// Count the utilities' users up and down.
void xUtilStartup();
void xUtilShutdown();

// The text of a four-character tag (first character in the most significant
// byte) in one of seven static buffers, chosen by mode (0 for a mode outside
// 0-6), overwritten by the next call with the same mode. Modes 4 and 5 read the
// bytes least significant first; mode 6 writes both orders, "ABCD/DCBA". A byte
// that is not a printable character shows as '?'.
const char* xUtil_idtag2string(uint32_t tag, int mode);
