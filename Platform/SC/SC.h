// The console's system settings on the host: the language the user chose and the
// picture settings. The host's settings are readable at once; the language
// follows the user's locale; the picture is progressive, as a computer display
// shows it, and 16:9 or 4:3 by the game window's shape.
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

enum SCAspectRatio : uint8_t
{
    SC_ASPECT_RATIO_4x3 = 0,
    SC_ASPECT_RATIO_16x9 = 1,
};

enum SCProgressiveMode : uint8_t
{
    SC_PROGRESSIVE_MODE_OFF = 0,
    SC_PROGRESSIVE_MODE_ON = 1,
};

enum SCSoundMode : uint8_t
{
    SC_SOUND_MODE_MONO = 0,
    SC_SOUND_MODE_STEREO = 1,
    SC_SOUND_MODE_SURROUND = 2,
};

uint32_t SCCheckStatus();
// The language of LC_ALL, LC_MESSAGES or LANG (ja, en, de, fr, es, it, nl,
// zh_CN, zh_TW, ko); English for any other.
uint8_t SCGetLanguage();
// Tests: answer `language` from now on (a negative value: the locale's again).
void SCHostSetLanguage(int language);

uint8_t SCGetAspectRatio();
uint8_t SCGetProgressiveMode();
// Tests: answer these from now on (a negative value: the host's own again).
void SCHostSetAspectRatio(int aspect);
void SCHostSetProgressiveMode(int mode);

// The sound the user chose: stereo on the host, whose mix is stereo.
uint8_t SCGetSoundMode();
// Tests: answer `mode` from now on (a negative value: the host's own again).
void SCHostSetSoundMode(int mode);
