// The television format from the host's locale.
#include "Platform/VI/VI.h"

#include <atomic>
#include <cstdlib>
#include <cstring>

namespace {

std::atomic<int> s_format{-1};

// The country of a locale such as "en_GB.UTF-8" ("GB"), or "" when it names none.
const char* Country(const char* locale, char (&out)[3])
{
    const char* underscore = std::strchr(locale, '_');
    out[0] = '\0';
    if (underscore && underscore[1] && underscore[2])
    {
        out[0] = underscore[1];
        out[1] = underscore[2];
        out[2] = '\0';
    }
    return out;
}

} // namespace

VITVFormat VIGetTvFormat()
{
    if (const int set = s_format.load(); set >= 0)
        return static_cast<VITVFormat>(set);
    const char* locale = std::getenv("LC_ALL");
    if (!locale || !*locale)
        locale = std::getenv("LANG");
    char country[3];
    Country(locale ? locale : "", country);
    if (!country[0])
        return VI_NTSC;
    for (const char* ntsc : {"US", "CA", "MX", "JP", "KR", "TW"})
    {
        if (std::strcmp(country, ntsc) == 0)
            return VI_NTSC;
    }
    return VI_PAL;
}

void VIHostSetTvFormat(int format)
{
    s_format.store(format);
}
