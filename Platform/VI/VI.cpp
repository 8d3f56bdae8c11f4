// The television format from the host's locale.
#include "Platform/VI/VI.h"

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

std::atomic<int> s_format{-1};

// The country of a locale such as "en_GB.UTF-8" ("GB"), or "" when it names none.
std::string Country(const char* locale)
{
    const char* underscore = locale ? std::strchr(locale, '_') : nullptr;
    if (!underscore || !underscore[1] || !underscore[2])
        return {};
    return std::string(underscore + 1, 2);
}

} // namespace

VITVFormat VIGetTvFormat()
{
    if (const int set = s_format.load(); set >= 0)
        return static_cast<VITVFormat>(set);
    const char* locale = std::getenv("LC_ALL");
    if (!locale || !*locale)
        locale = std::getenv("LANG");
    const std::string country = Country(locale);
    if (country.empty())
        return VI_NTSC;
    for (const char* ntsc : {"US", "CA", "MX", "JP", "KR", "TW"})
    {
        if (country == ntsc)
            return VI_NTSC;
    }
    return VI_PAL;
}

void VIHostSetTvFormat(int format)
{
    s_format.store(format);
}
