// System settings on the host: the locale's language, a progressive picture
// whose aspect follows the game window's shape.
#include "Platform/SC/SC.h"

#include "Platform/OS/HostOptions.h"

#include <atomic>
#include <cstdlib>
#include <cstring>

namespace {

std::atomic<int> s_language{-1};
std::atomic<int> s_aspect{-1};
std::atomic<int> s_progressive{-1};
std::atomic<int> s_soundMode{-1};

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
    if (const int set = s_aspect.load(); set >= 0)
        return static_cast<uint8_t>(set);
    // 16:9 for a window nearer 16:9 than 4:3 (at least 14:9; the default
    // 1280 x 720 window too, which headless runs keep), else 4:3.
    const Host::Options& options = Host::GetOptions();
    return options.windowWidth * 9 >= options.windowHeight * 14 ? SC_ASPECT_RATIO_16x9 : SC_ASPECT_RATIO_4x3;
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

uint8_t SCGetSoundMode()
{
    const int set = s_soundMode.load();
    return static_cast<uint8_t>(set >= 0 ? set : SC_SOUND_MODE_STEREO);
}

void SCHostSetSoundMode(int mode)
{
    s_soundMode.store(mode);
}
