// System settings on the host: the locale's language, a 16:9 progressive picture.
#include "Platform/SC/SC.h"

#include <atomic>
#include <cstdlib>
#include <cstring>

namespace {

std::atomic<int> s_language{-1};
std::atomic<int> s_aspect{-1};
std::atomic<int> s_progressive{-1};

// The locale the user's messages are in: the first of the variables that is set.
const char* MessageLocale()
{
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"})
    {
        const char* value = std::getenv(name);
        if (value && *value)
            return value;
    }
    return "";
}

} // namespace

uint32_t SCCheckStatus()
{
    return SC_STATUS_READY;
}

uint8_t SCGetLanguage()
{
    if (const int set = s_language.load(); set >= 0)
        return static_cast<uint8_t>(set);
    static const struct
    {
        const char* prefix;
        SCLanguage language;
    } kLocales[] = {
        {"ja", SC_LANG_JAPANESE}, {"de", SC_LANG_GERMAN},  {"fr", SC_LANG_FRENCH},
        {"es", SC_LANG_SPANISH},  {"it", SC_LANG_ITALIAN}, {"nl", SC_LANG_DUTCH},
        {"zh_TW", SC_LANG_TRAD_CHINESE}, {"zh_HK", SC_LANG_TRAD_CHINESE}, {"zh", SC_LANG_SIMP_CHINESE},
        {"ko", SC_LANG_KOREAN},
    };
    const char* locale = MessageLocale();
    for (const auto& entry : kLocales)
    {
        if (std::strncmp(locale, entry.prefix, std::strlen(entry.prefix)) == 0)
            return entry.language;
    }
    return SC_LANG_ENGLISH;
}

void SCHostSetLanguage(int language)
{
    s_language.store(language);
}

uint8_t SCGetAspectRatio()
{
    const int set = s_aspect.load();
    return static_cast<uint8_t>(set >= 0 ? set : SC_ASPECT_RATIO_16x9);
}

uint8_t SCGetProgressiveMode()
{
    const int set = s_progressive.load();
    return static_cast<uint8_t>(set >= 0 ? set : SC_PROGRESSIVE_MODE_ON);
}

void SCHostSetAspectRatio(int aspect)
{
    s_aspect.store(aspect);
}

void SCHostSetProgressiveMode(int mode)
{
    s_progressive.store(mode);
}
