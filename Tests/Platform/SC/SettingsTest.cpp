/*
 * Checks what SCGetLanguage, VIGetTvFormat and SCGetAspectRatio report, first as derived from the
 * host and then with a value set over it. The first two are driven by changing LC_ALL, the third
 * by passing window sizes to Host::SetOptions. Environment, set values and options are shared by
 * the whole process, so each test puts them back at its end.
 */
#include "Platform/OS/HostOptions.h"
#include "Platform/SC/SC.h"
#include "Platform/VI/VI.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace {

// The host's settings follow the user's locale.
TEST(HostSettings, LanguageAndTelevisionFormatComeFromTheLocale)
{
    // The format hangs on the territory as well as the language: en_US and en_GB share English but
    // differ in format, and zh_TW and zh_CN differ in both.
    struct Case
    {
        const char* locale;
        uint8_t language;
        VITVFormat format;
    } const cases[] = {
        {"en_US.UTF-8", SC_LANG_ENGLISH, VI_NTSC}, {"en_GB.UTF-8", SC_LANG_ENGLISH, VI_PAL},
        {"de_DE.UTF-8", SC_LANG_GERMAN, VI_PAL},   {"fr_CA", SC_LANG_FRENCH, VI_NTSC},
        {"ja_JP.UTF-8", SC_LANG_JAPANESE, VI_NTSC}, {"zh_TW.UTF-8", SC_LANG_TRAD_CHINESE, VI_NTSC},
        {"zh_CN.UTF-8", SC_LANG_SIMP_CHINESE, VI_PAL}, {"nl_NL", SC_LANG_DUTCH, VI_PAL},
        {"C", SC_LANG_ENGLISH, VI_NTSC},            {"pt_BR.UTF-8", SC_LANG_ENGLISH, VI_PAL},
    };
    const char* previous = std::getenv("LC_ALL");
    // A copy is needed because setenv may invalidate the text getenv returned; afterwards previous
    // only tells whether the variable existed.
    const std::string saved = previous ? previous : "";
    for (const Case& c : cases)
    {
        // The locale changes between calls, so both getters have to look it up on each call and
        // may not cache it.
        setenv("LC_ALL", c.locale, 1);
        EXPECT_EQ(SCGetLanguage(), c.language) << c.locale;
        EXPECT_EQ(VIGetTvFormat(), c.format) << c.locale;
    }
    SCHostSetLanguage(SC_LANG_ITALIAN);
    VIHostSetTvFormat(VI_EURGB60);
    EXPECT_EQ(SCGetLanguage(), SC_LANG_ITALIAN) << "a set value wins";
    EXPECT_EQ(VIGetTvFormat(), VI_EURGB60);
    SCHostSetLanguage(-1);
    VIHostSetTvFormat(-1);
    if (previous)
        setenv("LC_ALL", saved.c_str(), 1);
    else
        unsetenv("LC_ALL");
    EXPECT_EQ(SCCheckStatus(), SC_STATUS_READY);
}

// The picture's aspect follows the game window: 16:9 from 14:9 on.
TEST(HostSettings, AspectFollowsTheWindowsShape)
{
    const struct
    {
        int width, height;
        // The limit is inclusive: 1400 x 9 equals 900 x 14, so 1400x900 is already wide, while one
        // pixel less is not.
        uint8_t aspect;
    } cases[] = {{1280, 720, SC_ASPECT_RATIO_16x9}, {1400, 900, SC_ASPECT_RATIO_16x9},
                 {1399, 900, SC_ASPECT_RATIO_4x3},  {800, 600, SC_ASPECT_RATIO_4x3},
                 {2560, 1080, SC_ASPECT_RATIO_16x9}, {600, 800, SC_ASPECT_RATIO_4x3}};
    for (const auto& c : cases)
    {
        Host::Options options;
        options.windowWidth = c.width;
        options.windowHeight = c.height;
        Host::SetOptions(options);
        EXPECT_EQ(SCGetAspectRatio(), c.aspect) << c.width << "x" << c.height;
    }
    SCHostSetAspectRatio(SC_ASPECT_RATIO_16x9);
    EXPECT_EQ(SCGetAspectRatio(), SC_ASPECT_RATIO_16x9) << "a set value wins";
    SCHostSetAspectRatio(-1);
    Host::SetOptions(Host::Options());
    EXPECT_EQ(SCGetAspectRatio(), SC_ASPECT_RATIO_16x9);
}

} // namespace
