// The settings of "qx09.ini": every key the boot reads, in the boot's order,
// with its default.
#include "Core/x/xIni.h"
#include "Core/x/xMemMgr.h"
#include "Core/x/xST.h"
#include "Core/x/xString.h"
#include "Engine/IO/PadNative.h"
#include "Engine/Memory/GlobalHeap.h"
#include "Engine/Util/FourCC.h"
#include "Game/Frame/zGlobals.h"
#include "Game/Frame/zMain.h"
#include "Game/Frame/zMainLanguageScreen.h"
#include "Game/Services/zPlayerResources.h"
#include "Game/Frame/zScene.h"
#include "Game/Frame/zSceneDependency.h"
#include "Platform/OS/OS.h"
#include "Game/Frame/zDispatcher.h"

#include <cctype>
#include <cerrno>
#include <cfloat>
#include <cmath>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

uint32_t SCENE_ID_MNU_INGAME = Util::FourCC("MNUI");
uint32_t SCENE_ID_MNU_START = Util::FourCC("MNUS");
int gVidMode = 0;
float VBLANKS_PER_SEC = 60.0f;
float SECS_PER_VBLANK = 1.0f / 60.0f;
int FB_DEPTH = 24;
int FB_XRES = 640;
int FB_YRES = 480;
int OXM_DEMO_PARAM = 1;
float ShortbreadCookieJar = 0.0f;
int gSoak = 0;
int enableSuperSoaker = 0;
int enableSoakStatisticsMode = 0;
int enableAudioAnnihilator = 0;
int enableMenuMasher = 0;
char** soaklevels = nullptr;

namespace {

// The built-in soak list of "audiomasher": it has no entries.
char* allSoakLevels[80] = {};

const char* IniString(xIniFile* ini, const char* key, const char* def)
{
    return ini ? xIniGetString(ini, key, def) : def;
}

// A refused number: one line naming the key and its value; the default stays.
void IniRefuse(const char* key, const char* value, const char* what, const char* def)
{
    OSReport("qx09.ini: %s \"%s\" is not %s; %s stays\n", key, value, what, def);
}

// Readers that give the default without an ini or without the key. Numbers
// are read as the parser's own readers read them (leading digits, the rest
// ignored), and checked before they are used: a value that no int holds
// keeps the default.
int IniInt(xIniFile* ini, const char* key, int def)
{
    const char* value = IniString(ini, key, nullptr);
    if (!value)
        return def;
    errno = 0;
    const long long number = std::strtoll(value, nullptr, 10);
    if (errno == ERANGE || number < INT_MIN || number > INT_MAX)
    {
        char text[16];
        std::snprintf(text, sizeof text, "%d", def);
        IniRefuse(key, value, "a whole number an int holds", text);
        return def;
    }
    return static_cast<int>(number);
}

// A setting kept in a byte (an alpha, a flag): a value outside 0-255 keeps the
// default rather than being cut to its low byte.
uint8_t IniByte(xIniFile* ini, const char* key, uint8_t def)
{
    const int number = IniInt(ini, key, def);
    if (number >= 0 && number <= UINT8_MAX)
        return static_cast<uint8_t>(number);
    char text[8];
    std::snprintf(text, sizeof text, "%d", def);
    IniRefuse(key, IniString(ini, key, ""), "a whole number from 0 to 255", text);
    return def;
}

bool IniBool(xIniFile* ini, const char* key, int def)
{
    return IniInt(ini, key, def) != 0;
}

// What a float setting's use allows: a finite number from `low` to `high`,
// each end left out when `open`.
struct IniRange
{
    double low, high;
    bool openLow, openHigh;
    const char* what; // the refusal's words: "not <what>"
};

constexpr IniRange kAnyFinite{-FLT_MAX, FLT_MAX, false, false, "a finite number"};
constexpr IniRange kNotNegative{0.0, FLT_MAX, false, false, "a finite number of 0 or more"};
constexpr IniRange kFieldOfView{0.0, 180.0, true, true, "a field of view above 0 and below 180 degrees"};
// Frames a second: at least one, and whole frames that an int holds.
constexpr IniRange kFrameRate{1.0, 2147483648.0, false, true, "a frame rate from 1 that an int holds"};

// A float setting: a value that is not a number, is infinite, or lies outside
// `range` (a number too large for a float among them) keeps the default.
float IniFloat(xIniFile* ini, const char* key, float def, const IniRange& range)
{
    const char* value = IniString(ini, key, nullptr);
    if (!value)
        return def;
    // The range is checked on the float the setting keeps, once the number
    // is known to be one that a float holds.
    const double number = std::strtod(value, nullptr);
    const float kept = std::fabs(number) <= FLT_MAX ? static_cast<float>(number) : 0.0f;
    const bool aboveLow = range.openLow ? kept > range.low : kept >= range.low;
    const bool belowHigh = range.openHigh ? kept < range.high : kept <= range.high;
    if (!(std::fabs(number) <= FLT_MAX && aboveLow && belowHigh))
    {
        char text[32];
        std::snprintf(text, sizeof text, "%g", def);
        IniRefuse(key, value, range.what, text);
        return def;
    }
    return kept;
}

// Copies at most size - 1 characters of the key's value, terminated.
template <size_t N>
void IniCopyString(xIniFile* ini, const char* key, const char* def, char (&to)[N])
{
    std::snprintf(to, N, "%s", IniString(ini, key, def));
}

// A scene id of four characters; a shorter value keeps the default (reported).
uint32_t IniSceneID(xIniFile* ini, const char* key, const char* def)
{
    const char* value = IniString(ini, key, def);
    if (std::strlen(value) < 4)
    {
        OSReport("qx09.ini: %s \"%s\" is not a scene id of four characters; %s stays\n", key, value, def);
        value = def;
    }
    return Util::FourCC(value);
}

// A heap copy of the first `length` characters of `name`, lower-cased.
char* SoakCopyName(const char* name, size_t length)
{
    auto* copy = static_cast<char*>(Memory::AllocGlobalHeap(length + 1, Memory::GlobalHeap, eMemMgrTag_Debug));
    if (!copy)
        return nullptr;
    for (size_t i = 0; i < length; ++i)
        copy[i] = static_cast<char>(std::tolower(static_cast<unsigned char>(name[i])));
    copy[length] = '\0';
    return copy;
}

bool SoakIsSeparator(char c)
{
    return c == ' ' || c == '\t' || c == ',';
}

// The soak list on the global heap, null-terminated: the names of `value`
// split at blanks and commas, or, with `whole` set, the first `whole`
// characters as one name.
char** SoakMakeList(const char* value, size_t whole = 0)
{
    size_t count = whole ? 1 : 0;
    for (const char* c = value; !whole && *c; ++c)
        count += !SoakIsSeparator(*c) && (c == value || SoakIsSeparator(c[-1]));
    auto** list = static_cast<char**>(
        Memory::AllocGlobalHeap((count + 1) * sizeof(char*), Memory::GlobalHeap, eMemMgrTag_Debug));
    if (!list)
        return nullptr;
    size_t n = 0;
    if (whole)
        list[n++] = SoakCopyName(value, whole);
    for (const char* c = value; !whole && *c;)
    {
        if (SoakIsSeparator(*c))
        {
            ++c;
            continue;
        }
        size_t length = 0;
        while (c[length] && !SoakIsSeparator(c[length]))
            ++length;
        if (char* copy = SoakCopyName(c, length))
            list[n++] = copy;
        c += length;
    }
    list[n] = nullptr;
    return list;
}

void SoakFreeList()
{
    if (!soaklevels || soaklevels == allSoakLevels)
    {
        soaklevels = nullptr;
        return;
    }
    for (char** name = soaklevels; *name; ++name)
        Memory::FreeGlobalHeap(*name, Memory::GlobalHeap);
    Memory::FreeGlobalHeap(soaklevels, Memory::GlobalHeap);
    soaklevels = nullptr;
}

// "BOOT" and "SoakLevels": the start scene, or a soak run's scenes.
void IniReadBootScene(xIniFile* ini)
{
    SoakFreeList();
    gSoak = 0;
    const char* boot = IniString(ini, "BOOT", nullptr);
    if (!boot)
        return;
    if (xStricmp(boot, "audiomasher") == 0)
    {
        enableAudioAnnihilator = 1;
        gSoak = 1;
        soaklevels = allSoakLevels;
        if (!allSoakLevels[0])
            OSReport("qx09.ini: BOOT audiomasher: the built-in soak list is empty; the start scene stays unset\n");
        else
            std::snprintf(globals.sceneStart, sizeof globals.sceneStart, "%s", allSoakLevels[0]);
        return;
    }
    if (xStricmp(boot, "soak") == 0)
    {
        soaklevels = SoakMakeList(IniString(ini, "SoakLevels", ""));
        if (soaklevels && !soaklevels[0])
        {
            OSReport("qx09.ini: BOOT soak without SoakLevels: there is no soak run and no start scene\n");
            SoakFreeList();
            return;
        }
        gSoak = 1;
        IO::PadNative::SetAutoSleepTime(0);
    }
    else
    {
        // The value up to its first blank or dot.
        const size_t length = std::strcspn(boot, " \t.");
        soaklevels = length ? SoakMakeList(boot, length) : nullptr;
    }
    if (!soaklevels || !soaklevels[0])
    {
        OSReport("qx09.ini: BOOT \"%s\" names no scene\n", boot);
        return;
    }
    // The names are lower case already.
    std::snprintf(globals.sceneStart, sizeof globals.sceneStart, "%s", soaklevels[0]);
    globals.sceneStartID = zScenePathToID(globals.sceneStart);
}

// "VideoSystem": exactly "PAL" is 50 Hz, anything else 60 Hz.
void IniReadVideoSystem(xIniFile* ini)
{
    const bool pal = std::strcmp(IniString(ini, "VideoSystem", ""), "PAL") == 0;
    gVidMode = pal ? 1 : 0;
    VBLANKS_PER_SEC = pal ? 50.0f : 60.0f;
    FB_DEPTH = 24;
    SECS_PER_VBLANK = 1.0f / VBLANKS_PER_SEC;
}

} // namespace

void zMainReadIni(xIniFile* ini)
{
    static const char* const kProfFuncKeys[6] = {"ProfFuncTriangle", "ProfFuncSquare", "ProfFuncLeft",
                                                 "ProfFuncRight",    "ProfFuncUp",     "ProfFuncDown"};
    zGlobalSettings& settings = globals.settings;

    globals.sceneStart[0] = '\0';
    globals.sceneStartID = 0;
    IniReadBootScene(ini);
    globals.dumpCinematics = static_cast<uint32_t>(IniInt(ini, "dumpCinematics", 0));
    IniCopyString(ini, "dumpCinematicsFilePrefix", "cinematic_dump", globals.dumpCinematicsFilePrefix);
    // Truncated to a whole number of frames a second, which an int holds.
    globals.dumpCinematicsFrameRate =
        static_cast<float>(static_cast<int>(IniFloat(ini, "dumpCinematicsFrameRate", 30.0f, kFrameRate)));
    for (int i = 0; i < 6; ++i)
        IniCopyString(ini, kProfFuncKeys[i], "", globals.profFunc[i]);
    globals.NoMusic = IniBool(ini, "NoMusic", 0);
    globals.NoSoundFX = IniBool(ini, "NoSoundFX", 0);
    globals.enableWireFrameDebugger = IniBool(ini, "enableWireFrameDebugger", 0);
    globals.enableWireFrameDebuggerConvexShapes = IniBool(ini, "enableWireFrameDebuggerConvexShapes", 0);
    globals.wireFrameDebuggerDrawDistance = IniFloat(ini, "wireFrameDebuggerDrawDistance", 15.0f, kNotNegative);
    globals.NoCutscenes = IniBool(ini, "NoCutscenes", 0);
    globals.NoPadCheck = IniBool(ini, "NoPadCheck", 0);
    globals.skippableCutscenes = IniBool(ini, "SkippableCutscenes", 0);
    globals.wiiPerformanceWarnings = IniBool(ini, "WiiPerformanceWarnings", 0);
    enableSuperSoaker = IniBool(ini, "SuperSoaker", 0);
    enableSoakStatisticsMode = IniBool(ini, "SoakStatisticsMode", 0);
    enableAudioAnnihilator = IniBool(ini, "AudioMasher", 0);
    enableMenuMasher = IniBool(ini, "MenuMasher", 0);
    // At most 126 characters of the watermark.
    if (const char* watermark = IniString(ini, "Watermark", nullptr))
        std::snprintf(globals.watermark, sizeof globals.watermark, "%s", watermark);
    globals.watermarkAlpha = IniByte(ini, "WatermarkAlpha", 48);
    globals.watermarkSize = IniFloat(ini, "WatermarkSize", 40.0f, kNotNegative);
    zMainLanguageSelectionINI(ini);
    settings.TakeDamage = IniInt(ini, "NoDamage", 0) == 0 ? 1 : 0;
    settings.DamageInvincibility = IniFloat(ini, "g.DamageInvincibility", 0.7f, kNotNegative);
    settings.Gravity = IniFloat(ini, "g.Gravity", 30.0f, kNotNegative);
    settings.CameraFOV = IniFloat(ini, "g.CameraFOV", 99.0f, kFieldOfView) * 0.0174533f;
    settings.DisableScaleformRenderingInMasterDuringCinematics =
        IniByte(ini, "DisableScaleformRenderingInMasterDuringCinematics", 0);
    settings.ShowTimecodeDuringCinematics = IniByte(ini, "ShowTimecodeDuringCinematics", 0);
    globals.noMovies = static_cast<uint32_t>(IniInt(ini, "NoMovies", 0));
    noDTRMovies = static_cast<int>(globals.noMovies);
    globals.option_vibration[0] = IniInt(ini, "option_vibration_p1", 0);
    globals.option_subtitles = IniInt(ini, "OptionSubtitles", 0);
    globals.default_option_subtitles = globals.option_subtitles;
    OXM_DEMO_PARAM = IniInt(ini, "OXMDemo", 0);
    SCENE_ID_MNU_INGAME = IniSceneID(ini, "MNUI", "MNUI");
    SCENE_ID_MNU_START = IniSceneID(ini, "MNUS", "MNUS");
    IniReadVideoSystem(ini);
    if (ini)
        zPlayerResourcesParseScenePlayerMapping(ini);
    sShowMenuOnBoot = IniInt(ini, "ShowMenuOnBoot", 1);
    globals.showMenuOnBoot = sShowMenuOnBoot != 0;
    globals.skipAsserts = IniBool(ini, "SkipAsserts", 0);
    globals.demoType = static_cast<zGlobalDemoType>(IniInt(ini, "DemoType", 0));
    globals.bAllowMasterCheats = IniBool(ini, "AllowMasterCheats", 0);
    globals.FlashWIP = IniBool(ini, "FlashWIP", 0);
    ShortbreadCookieJar = IniFloat(ini, "ShortbreadCookieJar", 0.0f, kAnyFinite);
    settings.AttractModeDuringGameplay = IniByte(ini, "AttractModeDuringGameplay", 0);
    if (ini)
        zDispatcherParseINI(ini);
    globals.realVine = IniBool(ini, "RealVine", 0);
    globals.enableFriendlyFly = IniBool(ini, "EnableFriendlyFly", 0);
    globals.enableHUD = IniBool(ini, "EnableHUD", 0);
    globals.enableLetterboxDuringCinematic = IniBool(ini, "EnableLetterboxDuringCinematic", 1);
    if (ini)
        zSceneDependency::ParseSceneDependencies(ini);
}
