// The game's settings from "qx09.ini": every key's default without the file,
// the keys' effects, the boot scene and the soak runs; and the game's globals
// as they stand before anything runs.
#include "Core/x/xMemMgr.h"
#include "Core/x/xST.h"
#include "Engine/Util/FourCC.h"
#include "Game/Frame/zGlobals.h"
#include "Game/Frame/zMain.h"
#include "Game/Frame/zMainLanguageScreen.h"
#include "Game/Frame/zScene.h"
#include "Platform/OS/OS.h"
#include "Platform/SC/SC.h"
#include "Tests/fixtures/ParsedIni.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

namespace zMainIniTest {

// A named value and the value it must have, as numbers.
struct Expected
{
    // Takes both sides in their own types and widens them to double, so flags, counts, enums and
    // floats fit one table. The widening is exact for a float: a field holding 0.7f equals an
    // expected 0.7f, while an expected 0.7 would differ from the eighth digit on.
    template <class V, class E>
    Expected(const char* n, V v, E e) : name(n), value(static_cast<double>(v)), expected(static_cast<double>(e))
    {
    }
    // Points at the caller's text without copying it; the tables here pass string literals, which
    // outlive them.
    const char* name;
    // Both are copies made when the entry is built, so a table has to be filled after the read it
    // is meant to check.
    double value, expected;
};

// Reads an ini text (null: no file) into the settings and puts everything back
// afterwards.
class zMainIniTest : public ::testing::Test
{
protected:
    // Keeps a copy of the globals from before the test's first read and collects the report text.
    // The sink is given the address of this fixture's string, so it must be taken out again before
    // the fixture goes.
    void SetUp() override
    {
        saved = globals;
        OSSetReportSink([](const char* text, void* out) { *static_cast<std::string*>(out) += text; }, &reports);
    }
    // The order matters: the sink goes first, so nothing below writes to the string, and the copy
    // of the globals comes back last, over whatever the reset read has put there.
    void TearDown() override
    {
        OSSetReportSink(nullptr, nullptr);
        // Settings such as gVidMode, sShowMenuOnBoot and soaklevels live outside zGlobals, so the
        // saved copy does not cover them. Reading without a file takes them back to their
        // defaults.
        zMainReadIni(nullptr);
        zMainLanguageSelectionReset();
        // The read without a file is not enough for the globals: it leaves the watermark text
        // alone, for one, so that only comes back with this copy.
        globals = saved;
    }

    void Read(const char* text)
    {
        // Each read starts with empty reports, so a test sees only the lines of its latest read.
        reports.clear();
        if (!text)
        {
            zMainReadIni(nullptr);
            return;
        }
        // The parsed ini lives only until this function returns, while the tests look at the
        // settings after that.
        Fixtures::ParsedIni ini(text);
        zMainReadIni(ini.get());
    }

    // Walks the list up to its null end and copies the names. A null list and a list without
    // entries both come out empty, so a test that must tell them apart looks at soaklevels itself.
    static std::vector<std::string> SoakLevels()
    {
        std::vector<std::string> names;
        for (char** name = soaklevels; name && *name; ++name)
            names.push_back(*name);
        return names;
    }

    zGlobals saved;
    std::string reports;
};

TEST_F(zMainIniTest, WithoutTheFileEverySettingTakesItsDefault)
{
    // Moves several settings off their defaults first, so the read without a file has something to
    // put back. NoDamage = 1, for example, turns TakeDamage to 0, and the table below wants 1
    // again.
    Read("BOOT = xy01\nNoDamage = 1\ng.Gravity = 12\nVideoSystem = PAL\nShowMenuOnBoot = 0\nWatermark = w\n");
    Read(nullptr);
    const Expected settings[] = {
        {"sceneStartID", globals.sceneStartID, 0},
        {"dumpCinematics", globals.dumpCinematics, 0},
        {"dumpCinematicsFrameRate", globals.dumpCinematicsFrameRate, 30},
        {"NoMusic", globals.NoMusic, 0},
        {"wireFrameDebuggerDrawDistance", globals.wireFrameDebuggerDrawDistance, 15},
        {"enableMenuMasher", double(enableMenuMasher), 0},
        {"watermarkAlpha", globals.watermarkAlpha, 48},
        {"watermarkSize", globals.watermarkSize, 40},
        {"TakeDamage", globals.settings.TakeDamage, 1},
        {"DamageInvincibility", globals.settings.DamageInvincibility, 0.7f},
        {"Gravity", globals.settings.Gravity, 30},
        {"CameraFOV", globals.settings.CameraFOV, 99 * 0.0174533f},
        {"noMovies", globals.noMovies, 0},
        {"option_subtitles", double(globals.option_subtitles), 0},
        {"OXM_DEMO_PARAM", double(OXM_DEMO_PARAM), 0},
        {"SCENE_ID_MNU_INGAME", SCENE_ID_MNU_INGAME, Util::FourCC("MNUI")},
        {"SCENE_ID_MNU_START", SCENE_ID_MNU_START, Util::FourCC("MNUS")},
        {"gVidMode", double(gVidMode), 0},
        {"VBLANKS_PER_SEC", VBLANKS_PER_SEC, 60},
        {"SECS_PER_VBLANK", SECS_PER_VBLANK, 1.0f / 60},
        {"FB_DEPTH", double(FB_DEPTH), 24},
        {"sShowMenuOnBoot", double(sShowMenuOnBoot), 1},
        {"showMenuOnBoot", globals.showMenuOnBoot, 1},
        {"demoType", globals.demoType, 0},
        {"AttractModeDuringGameplay", globals.settings.AttractModeDuringGameplay, 0},
        {"enableHUD", globals.enableHUD, 0},
        {"enableLetterboxDuringCinematic", globals.enableLetterboxDuringCinematic, 1},
    };
    // The comparison allows only a few units in the last place of a double, far less than one step
    // of a float. A float setting therefore has to match its expected float exactly, such as 99 *
    // 0.0174533f for the field of view.
    for (const auto& s : settings)
        EXPECT_DOUBLE_EQ(s.value, s.expected) << s.name;
    EXPECT_STREQ(globals.sceneStart, "");
    EXPECT_STREQ(globals.dumpCinematicsFilePrefix, "cinematic_dump");
    EXPECT_STREQ(globals.watermark, "w") << "a missing watermark leaves the text as it is";
    // Compares the pointer, as SoakLevels() would also return nothing for a list that exists but
    // is empty.
    EXPECT_EQ(soaklevels, nullptr);
}

TEST_F(zMainIniTest, KeysSetTheirSettings)
{
    // The cases run in order on the same globals, and some lean on that: "pal" follows "PAL" and
    // must bring 60 Hz back. Others show how a value is cut: 29.97 becomes 29, WMNSX becomes WMNS,
    // and 200 letters of watermark become 126, while the two letters of AB are too few and leave
    // MNUI standing.
    const struct
    {
        // A string of its own and not a pointer, because the watermark case puts its text together
        // at run time.
        std::string ini;
        // Called after the read, so it looks at the globals as the case's ini has left them.
        std::function<bool()> holds;
        const char* what;
    } cases[] = {
        {"VideoSystem = PAL\n", [] { return gVidMode == 1 && VBLANKS_PER_SEC == 50 && SECS_PER_VBLANK == 0.02f; },
         "PAL is 50 Hz"},
        {"VideoSystem = pal\n", [] { return gVidMode == 0 && VBLANKS_PER_SEC == 60; }, "only PAL in capitals"},
        {"VideoSystem = NTSC\n", [] { return gVidMode == 0 && VBLANKS_PER_SEC == 60; }, "NTSC is 60 Hz"},
        {"g.CameraFOV = 90\n", [] { return std::fabs(globals.settings.CameraFOV - 1.5708f) < 1e-4f; },
         "degrees to radians"},
        {"NoDamage = 1\n", [] { return globals.settings.TakeDamage == 0; }, "no damage"},
        {"NoDamage = 0\n", [] { return globals.settings.TakeDamage == 1; }, "damage"},
        {"dumpCinematicsFrameRate = 29.97\n", [] { return globals.dumpCinematicsFrameRate == 29.0f; },
         "a whole number of frames"},
        {"WatermarkAlpha = 200\n", [] { return globals.watermarkAlpha == 200; }, "a byte as it stands"},
        {"NoMovies = 2\n", [] { return globals.noMovies == 2 && noDTRMovies == 2; }, "both movie switches"},
        {"OptionSubtitles = 1\n",
         [] { return globals.option_subtitles == 1 && globals.default_option_subtitles == 1; }, "subtitles"},
        {"MNUS = WMNSX\nMNUI = AB\n",
         [] { return SCENE_ID_MNU_START == Util::FourCC("WMNS") && SCENE_ID_MNU_INGAME == Util::FourCC("MNUI"); },
         "four characters; a shorter value keeps the default"},
        {"ShowMenuOnBoot = 2\n", [] { return sShowMenuOnBoot == 2 && globals.showMenuOnBoot; }, "raw and bool"},
        {"ShowMenuOnBoot = 0\n", [] { return sShowMenuOnBoot == 0 && !globals.showMenuOnBoot; }, "off"},
        {"EnableLetterboxDuringCinematic = 0\nEnableHUD = 1\n",
         [] { return !globals.enableLetterboxDuringCinematic && globals.enableHUD; }, "switches"},
        {"ProfFuncUp = fn\n", [] { return std::string(globals.profFunc[4]) == "fn"; }, "the fifth function"},
        {"option_vibration_p1 = 3\n", [] { return globals.option_vibration[0] == 3; }, "player 1's vibration"},
        {"AttractModeDuringGameplay = 45\n", [] { return globals.settings.AttractModeDuringGameplay == 45; },
         "the attract timeout"},
        {"Watermark = " + std::string(200, 'w') + "\n",
         [] { return std::string(globals.watermark) == std::string(126, 'w'); }, "at most 126 characters"},
    };
    for (const auto& c : cases)
    {
        Read(c.ini.c_str());
        EXPECT_TRUE(c.holds()) << c.what << ": " << c.ini;
    }
}

TEST_F(zMainIniTest, NumbersOutsideWhatTheirUseAllowsAreRefusedAndTheDefaultsStay)
{
    // A reference, so the checks that capture it see the settings as they are after each read and
    // not as they were when the table was built.
    const zGlobalSettings& settings = globals.settings;
    // The refused values fall into groups: not finite (nan, inf), too large for the type (1e39 for
    // a float, 1e10 for a 32-bit int, 300 for a byte), and finite but of no use to the setting,
    // such as a field of view of 0 or 180 degrees.
    const struct
    {
        const char* key;
        const char* value;
        std::function<bool()> kept; // the default stands
    } cases[] = {
        {"g.CameraFOV", "nan", [&] { return settings.CameraFOV == 99 * 0.0174533f; }},
        {"g.CameraFOV", "inf", [&] { return settings.CameraFOV == 99 * 0.0174533f; }},
        {"g.CameraFOV", "1e39", [&] { return settings.CameraFOV == 99 * 0.0174533f; }},
        {"g.CameraFOV", "0", [&] { return settings.CameraFOV == 99 * 0.0174533f; }},
        {"g.CameraFOV", "-5", [&] { return settings.CameraFOV == 99 * 0.0174533f; }},
        {"g.CameraFOV", "180", [&] { return settings.CameraFOV == 99 * 0.0174533f; }},
        {"dumpCinematicsFrameRate", "nan", [] { return globals.dumpCinematicsFrameRate == 30.0f; }},
        {"dumpCinematicsFrameRate", "1e10", [] { return globals.dumpCinematicsFrameRate == 30.0f; }},
        {"dumpCinematicsFrameRate", "0.5", [] { return globals.dumpCinematicsFrameRate == 30.0f; }},
        {"g.Gravity", "-inf", [&] { return settings.Gravity == 30.0f; }},
        {"g.Gravity", "-30", [&] { return settings.Gravity == 30.0f; }},
        {"g.DamageInvincibility", "nan", [&] { return settings.DamageInvincibility == 0.7f; }},
        {"g.DamageInvincibility", "-1", [&] { return settings.DamageInvincibility == 0.7f; }},
        {"WatermarkSize", "1e400", [] { return globals.watermarkSize == 40.0f; }},
        {"WatermarkSize", "-2", [] { return globals.watermarkSize == 40.0f; }},
        {"wireFrameDebuggerDrawDistance", "-inf", [] { return globals.wireFrameDebuggerDrawDistance == 15.0f; }},
        {"ShortbreadCookieJar", "nan", [] { return ShortbreadCookieJar == 0.0f; }},
        {"WatermarkAlpha", "99999999999", [] { return globals.watermarkAlpha == 48; }},
        {"WatermarkAlpha", "300", [] { return globals.watermarkAlpha == 48; }},
        {"WatermarkAlpha", "-1", [] { return globals.watermarkAlpha == 48; }},
        {"ShowTimecodeDuringCinematics", "256", [&] { return settings.ShowTimecodeDuringCinematics == 0; }},
        {"NoDamage", "-99999999999", [&] { return settings.TakeDamage == 1; }},
    };
    for (const auto& c : cases)
    {
        const std::string line = std::string(c.key) + " = " + c.value + "\n";
        Read(line.c_str());
        // A stored nan would fail here too, since nan compares unequal to everything, the default
        // included.
        EXPECT_TRUE(c.kept()) << line;
        // Only the start of the message is fixed: the key, and the value in quotes just as the ini
        // spells it. What follows "is not" depends on the setting.
        const std::string said = std::string("qx09.ini: ") + c.key + " \"" + c.value + "\" is not ";
        const size_t at = reports.find(said);
        EXPECT_NE(at, std::string::npos) << line << reports;
        // The first line break must be the last character, so there is exactly one line. Empty
        // reports would pass this too, with npos on both sides, but the check above has already
        // failed then.
        EXPECT_EQ(reports.find('\n'), reports.size() - 1) << "one line: " << reports;
    }

    // Values within the ranges are taken.
    Read("g.CameraFOV = 179\ng.Gravity = 0\ndumpCinematicsFrameRate = 2147483000\nWatermarkSize = 0\n"
         "WatermarkAlpha = 255\n");
    // Accepted values say nothing. Several sit right at the edge of what the table above refuses:
    // 179 degrees against 180, and an alpha of 255 against 300.
    EXPECT_EQ(reports, "");
    EXPECT_EQ(globals.watermarkAlpha, 255);
    EXPECT_FLOAT_EQ(settings.CameraFOV, 179 * 0.0174533f);
    EXPECT_EQ(settings.Gravity, 0.0f);
    // A float this large moves in steps of 128, so the setting really holds 2147483008. The
    // literal rounds the same way, which lets the exact comparison hold.
    EXPECT_EQ(globals.dumpCinematicsFrameRate, 2147483000.0f);
}

// The start scene is the first word of BOOT in small letters, cut at a dot: "Level01.x" gives
// level01. A single scene also becomes a soak list of one name, but gSoak stays 0. For soak, in
// either case, the names come from SoakLevels, split at commas and spaces with empty ones dropped,
// and the first is the start scene.
TEST_F(zMainIniTest, BootNamesTheStartSceneOrASoakRun)
{
    const struct
    {
        const char* ini;
        const char* sceneStart;
        std::vector<std::string> soak;
        // Not the same as having a list: one plain scene has a list and 0, AudioMasher has no
        // names and 1.
        int gSoakValue;
    } cases[] = {
        {"BOOT = Level01.x\n", "level01", {"level01"}, 0},
        {"BOOT = XY02 with words\n", "xy02", {"xy02"}, 0},
        {"BOOT = SOAK\nSoakLevels = a, b\n", "a", {"a", "b"}, 1},
        {"BOOT = soak\nSoakLevels = Xy01,,XY02  xy03\n", "xy01", {"xy01", "xy02", "xy03"}, 1},
        {"BOOT = soak\n", "", {}, 0},      // no SoakLevels: no soak run, no start scene
        {"BOOT = AudioMasher\n", "", {}, 1}, // the built-in list is empty
    };
    for (const auto& c : cases)
    {
        Read(c.ini);
        EXPECT_STREQ(globals.sceneStart, c.sceneStart) << c.ini;
        // Without a start scene the ID must be 0; otherwise it must be the one made from the
        // small-letter name.
        EXPECT_EQ(globals.sceneStartID, c.sceneStart[0] ? zScenePathToID(c.sceneStart) : 0u) << c.ini;
        EXPECT_EQ(SoakLevels(), c.soak) << c.ini;
        EXPECT_EQ(gSoak, c.gSoakValue) << c.ini;
    }
    // Reads the case again, because the loop's last read has cleared its report.
    Read("BOOT = soak\n");
    EXPECT_NE(reports.find("BOOT soak without SoakLevels"), std::string::npos) << reports;
}

// The menu flag only matters where the choice stays open. EN_UK with PT_PT is not settled while
// the menu is on, but falls to the default EN_UK with it off. EN_US with FR_FR is settled at once,
// EN_US with FR_CA is not.
TEST_F(zMainIniTest, TheLanguageIsChosenFromTheConsoleAndTheBuildsLanguages)
{
    const struct
    {
        const char* ini;
        int console; // the console's language number
        bool showMenu;
        // What zMainSetLanguage() must return: false means the language is still to be chosen.
        bool settled;
        // Null where nothing is settled; the code is not compared then.
        const char* code;
    } cases[] = {
        {"DefaultRegion = FR_FR\nLanguageSetting = FR_FR\n", 1, true, true, "FR_FR"}, // one language: the default
        {"DefaultRegion = EN_UK\nLanguageSetting = EN_UK\nLanguageSetting = FR_FR\nLanguageSetting = DE_DE\n", 1,
         true, true, "EN_UK"},
        {"DefaultRegion = EN_UK\nLanguageSetting = EN_UK\nLanguageSetting = FR_FR\nLanguageSetting = DE_DE\n", 0,
         true, true, "EN_UK"}, // Japanese is not one of them: the default
        {"DefaultRegion = EN_US\nLanguageSetting = EN_US\nLanguageSetting = FR_FR\n", 1, true, true, "EN_US"},
        {"DefaultRegion = EN_US\nLanguageSetting = EN_US\nLanguageSetting = FR_CA\n", 1, true, false, nullptr},
        {"DefaultRegion = EN_UK\nLanguageSetting = EN_UK\nLanguageSetting = PT_PT\n", 1, true, false, nullptr},
        {"DefaultRegion = EN_UK\nLanguageSetting = EN_UK\nLanguageSetting = PT_PT\n", 1, false, true, "EN_UK"},
        {"", 3, true, true, ""}, // no region: the empty code
    };
    for (const auto& c : cases)
    {
        Read(c.ini);
        // Has to follow the read, which sets this flag itself and would overwrite it.
        globals.showMenuOnBoot = c.showMenu;
        SCHostSetLanguage(c.console);
        // A code that no case expects, so one left over from the case before cannot pass for a
        // result. The last case shows that even an empty code is written over it.
        xSTSetLocalizationCode("XX_XX");
        EXPECT_EQ(zMainSetLanguage(), c.settled) << c.ini;
        if (c.code)
        {
            EXPECT_STREQ(xSTGetLocalizationCode(), c.code) << c.ini;
        }
    }
    // The fixture does not put the console's language back, so without this the 3 of the last case
    // would stay set for later tests.
    SCHostSetLanguage(-1);
    // The same language in both: the region part decides.
    EXPECT_TRUE(IsNorthAmericanRegion("ES_MX"));
    EXPECT_FALSE(IsNorthAmericanRegion("ES_ES"));
}

TEST_F(zMainIniTest, LanguageCodesBeyondTheListsAreLeftOut)
{
    std::string ini = "DefaultRegion = TOO_LONG\n";
    // Sixteen of these fill the list and the seventeenth is already one too many.
    for (int i = 0; i < 17; ++i)
        ini += "LanguageSetting = EN_UK\n";
    ini += "LanguageSetting = LONGCODE\n";
    Read(ini.c_str());
    // A region that is too long is dropped whole and not cut to seven characters; TOO_LONG has
    // eight.
    EXPECT_STREQ(zMainLanguageScreenNS::gDefaultLanguage, "");
    EXPECT_EQ(zMainLanguageScreenNS::gLanguageCount, 16);
    EXPECT_NE(reports.find("DefaultRegion \"TOO_LONG\" is longer than 7 characters"), std::string::npos) << reports;
    EXPECT_NE(reports.find("more than 16 LanguageSetting lines"), std::string::npos) << reports;
}

TEST(zGlobals, EveryFieldHasItsInitialValueBeforeAnythingRuns)
{
    // A new object and not the game's own globals, which other tests write to.
    const zGlobals fresh;
    bool listenersAtOrigin = true;
    for (const xVec3& p : fresh.sound3DListenerPosition)
        listenersAtOrigin = listenersAtOrigin && p.x == 0 && p.y == 0 && p.z == 0;
    // Pointers enter as the result of their comparison with null, so an expected 1 there means
    // that the pointer is null.
    const Expected fields[] = {
        {"sceneFirst", double(fresh.sceneFirst), 1},
        {"updateMgr", fresh.updateMgr == nullptr, 1},
        {"slowdown", fresh.slowdown, 0},
        {"players.numPlayers", double(fresh.players.numPlayers), 0},
        {"players.playerArray", fresh.players.playerArray[0] == nullptr && fresh.players.playerArray[3] == nullptr, 1},
        {"sceneCur", fresh.sceneCur == nullptr, 1},
        {"listeners at the origin", listenersAtOrigin, 1},
        {"allowPadActiveOnStart", fresh.allowPadActiveOnStart, 1},
        {"forceSelectDevice", fresh.forceSelectDevice, 0},
        {"inSystemMessage", fresh.inSystemMessage, 0},
        {"clearXSerializer", fresh.clearXSerializer, 0},
        {"AutoSaving", fresh.AutoSaving, 0},
        {"acceptButtonFlipped", fresh.acceptButtonFlipped, 0},
        {"allowDeviceLostTRC", fresh.allowDeviceLostTRC, 0},
        {"playerPort", double(fresh.playerPort), -1},
        {"player2Port", double(fresh.player2Port), -1},
        {"firstStartPressed", fresh.firstStartPressed, 0},
        {"beforeFirstFrame", fresh.beforeFirstFrame, 0},
        {"autoSaveSlot", fresh.autoSaveSlot, 0},
        {"curCheckPointUID", double(fresh.curCheckPointUID), 0},
        {"runningCinematic", fresh.runningCinematic == nullptr, 1},
        {"gameTimer", double(fresh.gameTimer), 0},
        {"maxLevelUnlocked", double(fresh.maxLevelUnlocked), 0},
        {"fmvJustFinished", fresh.fmvJustFinished, 0},
        {"needAutoSave", fresh.needAutoSave, 0},
        {"demoType", fresh.demoType, zDT_NONE},
        {"BWSwitchTime", fresh.BWSwitchTime, 0},
        // The settings of qx09.ini start at the file's defaults.
        {"Gravity", fresh.settings.Gravity, 30},
        {"TakeDamage", fresh.settings.TakeDamage, 1},
        {"showMenuOnBoot", fresh.showMenuOnBoot, 1},
    };
    for (const auto& f : fields)
        EXPECT_DOUBLE_EQ(f.value, f.expected) << f.name;
    EXPECT_EQ(xglobals, static_cast<xGlobals*>(&globals));
    // This one is not part of the new object. It holds after the ini tests because their tear-down
    // reads without a file, which undoes the 0.02 of PAL.
    EXPECT_FLOAT_EQ(SECS_PER_VBLANK, 1.0f / 60.0f) << "the frame's other statics";
}

TEST(zGlobals, EveryBootResetsTheRunTimePart)
{
    // There is no fixture here, so the test saves and restores the globals itself. The checks are
    // all EXPECT, which carry on after a failure, so the last line is reached either way.
    const zGlobals saved = globals;
    // Each field gets a value other than the one it is reset to, or a field that the reset missed
    // would go unnoticed. AllowIdleExtra starts at false because its reset value is true.
    globals.sceneFirst = 0;
    globals.needAutoSave = globals.timingGame = globals.cameraControlOff = true;
    globals.gameTimer = 99;
    globals.autoSaveSlot = 2;
    globals.maxLevelUnlocked = 5;
    globals.AllowIdleExtra = false;
    zGlobalsResetRunTime();
    EXPECT_EQ(globals.sceneFirst, 1);
    EXPECT_FALSE(globals.needAutoSave || globals.timingGame || globals.cameraControlOff);
    EXPECT_EQ(globals.gameTimer, 0);
    EXPECT_EQ(globals.autoSaveSlot, 0u);
    EXPECT_EQ(globals.maxLevelUnlocked, 0);
    EXPECT_TRUE(globals.AllowIdleExtra);
    globals = saved;
}

} // namespace zMainIniTest
