// Utilities of the older engine.
#include "Core/x/xUtil.h"

#include "Core/x/xRand.h"
#include "Platform/OS/OS.h"

#include <cstdarg>

namespace {

int s_utilStartups = 0;

constexpr int kTagModes = 7;
char s_tagText[kTagModes][10];

char Printable(uint32_t byte)
{
    return byte >= 0x20 && byte < 0x7F ? static_cast<char>(byte) : '?';
}

// Four characters of tag from its most significant byte down, or reversed.
char* WriteTag(char* out, uint32_t tag, bool reversed)
{
    for (int i = 0; i < 4; ++i)
    {
        const int shift = reversed ? 8 * i : 24 - 8 * i;
        *out++ = Printable((tag >> shift) & 0xFF);
    }
    return out;
}

} // namespace

bool xUtil_yesno(float p)
{
    if (p == 0.0f)
        return false;
    if (p == 1.0f)
        return true;
    return xrand_GenRandFloat() <= p;
}

void xUtilStartup()
{
    ++s_utilStartups;
}

void xUtilShutdown()
{
    --s_utilStartups;
}

const char* xUtil_idtag2string(uint32_t tag, int mode)
{
    // A mode outside the seven buffers (negative ones included) uses buffer 0.
    const int index = mode >= 0 && mode < kTagModes ? mode : 0;
    char* out = s_tagText[index];
    char* end = WriteTag(out, tag, index == 4 || index == 5);
    if (index == 6)
    {
        *end++ = '/';
        end = WriteTag(end, tag, true);
    }
    *end = '\0';
    return out;
}

void xReportOnce::operator()(const char* format, ...)
{
    if (reportedIn_ == s_round)
        return;
    reportedIn_ = s_round;
    va_list args;
    va_start(args, format);
    OSVReport(format, args);
    va_end(args);
}
