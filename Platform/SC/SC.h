// The console's system settings on the host: the language the user chose. The
// host's settings are readable at once; the language follows the user's locale.
#pragma once

#include <cstdint>

enum SCLanguage : uint8_t
{
    SC_LANG_JAPANESE = 0,
    SC_LANG_ENGLISH = 1,
    SC_LANG_GERMAN = 2,
    SC_LANG_FRENCH = 3,
    SC_LANG_SPANISH = 4,
    SC_LANG_ITALIAN = 5,
    SC_LANG_DUTCH = 6,
    SC_LANG_SIMP_CHINESE = 7,
    SC_LANG_TRAD_CHINESE = 8,
    SC_LANG_KOREAN = 9,
};

enum SCStatus : uint32_t
{
    SC_STATUS_READY = 0,
    SC_STATUS_BUSY = 1, // the settings are still being read
};

uint32_t SCCheckStatus();
// The language of LC_ALL, LC_MESSAGES or LANG (ja, en, de, fr, es, it, nl,
// zh_CN, zh_TW, ko); English for any other.
uint8_t SCGetLanguage();
// Tests: answer `language` from now on (a negative value: the locale's again).
void SCHostSetLanguage(int language);
