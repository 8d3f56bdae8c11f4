// Small utilities of the older engine: a weighted coin, the start-up counter,
// four-character tags as text, and reports of faults met again and again.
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

// Reports a fault the first time it is met at one place, so that level data
// that is wrong in every frame is named once: `static xReportOnce once;` then
// `once("...", ...)`.
class xReportOnce
{
public:
    void operator()(const char* format, ...) __attribute__((format(printf, 2, 3)));

    // Every fault is reported again the next time it is met (tests start afresh).
    static void ResetAll() { ++s_round; }

private:
    unsigned reportedIn_ = 0; // the round it was reported in; 0: never
    static inline unsigned s_round = 1;
};
