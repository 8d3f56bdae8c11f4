// Scene dependencies from "qx09.ini" and the packs a scene change unloads and
// loads.
#include "Game/Services/zPlayerResources.h"
#include "Game/Frame/zSceneDependency.h"
#include "Engine/Util/FourCC.h"
#include "Platform/OS/OS.h"
#include "Tests/fixtures/ParsedIni.h"
#include "Tools/Ini/IniWriter.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace {

using Util::FourCC;

// Scenes whose first letter matches use the same players.
class SameFirstLetterPlayers : public zPlayerResourcesNone
{
public:
    // Compares the top byte of the two tags, their first letter: AA01 and AB01 share players, AA01
    // and BB01 do not. Zero means no scene and shares with nothing, not even another zero.
    bool ScenesUseSamePlayers(uint32_t a, uint32_t b) const override
    {
        return a != 0 && b != 0 && (a >> 24) == (b >> 24);
    }
};

class zSceneDependencyTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        zSetPlayerResources(&players);
        // The sink is a plain function with a user pointer, so the text is collected through the
        // address of this fixture's report.
        OSSetReportSink([](const char* text, void* out) { *static_cast<std::string*>(out) += text; }, &report);
    }
    void TearDown() override
    {
        // Both hooks point into this fixture, so they must be cleared before its members are
        // destroyed. The dependency lists are static and would otherwise carry over to the next
        // test.
        OSSetReportSink(nullptr, nullptr);
        zSetPlayerResources(nullptr);
        zSceneDependency::Reset();
    }

    // Parses "qx09.ini" with these "SceneDependency" rows.
    static void Parse(const std::vector<std::string>& rows)
    {
        Tools::IniWriter ini(Tools::IniDialect::Game);
        ini.Set("", "BOOT", "MNUS");
        for (const std::string& row : rows)
            ini.Set("Scene Dependencies", "SceneDependency", row);
        ini.Set("Other", "SceneDependency", "levels/zz99 ZZ01");
        Fixtures::ParsedIni parsed(ini.Text());
        zSceneDependency::ParseSceneDependencies(parsed.get());
    }

    static std::vector<std::string> Drain(bool load)
    {
        std::vector<std::string> ids;
        char path[128];
        // A zero id ends the list. Each id is unpacked from its top byte down, so 0x58593030
        // becomes XY00; path is looked at only when loading, since the unload call does not fill
        // it.
        while (const uint32_t id = load ? zSceneDependency::NextSceneToLoad(path) : zSceneDependency::NextSceneToUnload())
            ids.push_back(std::string(1, char(id >> 24)) + char(id >> 16) + char(id >> 8) + char(id) +
                          (load && path[0] ? std::string(" ") + path : ""));
        return ids;
    }

    using Ids = std::vector<std::string>;

    SameFirstLetterPlayers players;
    std::string report;
};

TEST_F(zSceneDependencyTest, RowsNameAPackPathAndTheSceneThatNeedsIt)
{
    // Three of the seven rows are good. The path is lower-cased, its last four characters in upper
    // case are the dependency, and only the first four characters of the scene count: AB01extra is
    // AB01, and levels/xy00b gives Y00B. The long path has 7 + 130 + 4 = 141 characters.
    Parse({"Levels/Shared/XY00, xy01", "levels/ab00 AB01extra", "qq", "levels/cd00", "levels/ef00 E1",
           "levels/" + std::string(130, 'g') + "gh00 GH01", "levels/xy00b XY02"});
    struct Row
    {
        const char* scene;
        const char* dependency;
        const char* path;
    };
    const Row expected[] = {
        {"XY01", "XY00", "levels/shared/xy00"},
        {"AB01", "AB00", "levels/ab00"},
        {"XY02", "Y00B", "levels/xy00b"},
    };
    ASSERT_EQ(zSceneDependency::sceneDependencyCount, 3);
    for (int i = 0; i < 3; ++i)
    {
        const zSceneDependencyEntry& entry = zSceneDependency::sceneDependencies[i];
        EXPECT_EQ(entry.sceneID, FourCC(expected[i].scene)) << i;
        EXPECT_EQ(entry.dependencyID, FourCC(expected[i].dependency)) << i;
        EXPECT_STREQ(entry.path, expected[i].path) << i;
    }
    // The short, incomplete and over-long rows are reported; the key of another
    // section is not read.
    for (const char* row : {"'qq'", "'levels/cd00'", "'levels/ef00 E1'", "longer than 127"})
        EXPECT_NE(report.find(row), std::string::npos) << row << "\n" << report;
}

TEST_F(zSceneDependencyTest, RowsBeyondSixtyFourAreIgnoredAndAMissingSectionGivesNone)
{
    std::vector<std::string> rows;
    for (int i = 0; i < 70; ++i)
        rows.push_back("levels/d" + std::to_string(100 + i) + " S" + std::to_string(100 + i));
    // The rows run from d100 to d169. The first 64 fill the table up to d163, so d164 is the first
    // to be reported.
    Parse(rows);
    EXPECT_EQ(zSceneDependency::sceneDependencyCount, zSceneDependency::kMaxDependencies);
    EXPECT_NE(report.find("'levels/d164 S164'"), std::string::npos) << report;

    Fixtures::ParsedIni none("BOOT = MNUS\n");
    // Parsing replaces the table instead of adding to it: 64 entries drop to none.
    zSceneDependency::ParseSceneDependencies(none.get());
    EXPECT_EQ(zSceneDependency::sceneDependencyCount, 0);
}

TEST_F(zSceneDependencyTest, AScenePullsInOneDependencyWhichLoadsFirst)
{
    Parse({"levels/xy00 XY01", "levels/xy09 XY01", "levels/xy08 XY00"});

    zSceneDependency::BuildSceneList(FourCC("XY01"), "levels/xy01");
    EXPECT_EQ(Drain(true), (Ids{"XY00 levels/xy00", "XY01 levels/xy01"}))
        << "the second entry and the dependency's own dependency are not followed";

    zSceneDependency::Reset();
    Parse({"levels/xy00 XY01"});
    zSceneDependency::BuildSceneList(FourCC("QQ01"), nullptr);
    EXPECT_EQ(Drain(true), (Ids{"QQ01"}));
}

TEST_F(zSceneDependencyTest, ASceneChangeKeepsTheSharedDependencyOnlyWithTheSamePlayers)
{
    Parse({"levels/dd00 AA01", "levels/dd00 AB01", "levels/dd00 BB01"});
    struct Case
    {
        const char* from;
        const char* to;
        Ids unloaded;
        Ids loaded;
        bool partial;
    };
    // AA01 to AB01 keeps DD00, because both need it and the first letters match. BB01 needs DD00
    // too but has other players, so it is unloaded and loaded afresh. A scene leaves before its
    // dependency and arrives after it.
    const Case cases[] = {
        {"AA01", "AB01", {"AA01"}, {"AB01"}, true},
        {"AA01", "BB01", {"AA01", "DD00"}, {"DD00 levels/dd00", "BB01"}, false},
        {"AA01", "AA01", {}, {}, true},
        {"AA01", "QQ01", {"AA01", "DD00"}, {"QQ01"}, false},
    };
    for (const Case& c : cases)
    {
        zSceneDependency::nextSceneLoadListCount = 0; // the first scene
        zSceneDependency::BuildSceneList(FourCC(c.from), nullptr);
        Drain(true);
        // This settles what to unload and what the next scene still has to load; BuildSceneList
        // then picks up that prepared list, so the order of the two calls matters.
        zSceneDependency::PrepareForUnload(FourCC(c.to));
        EXPECT_EQ(Drain(false), c.unloaded) << c.from << " -> " << c.to;
        EXPECT_EQ(zSceneDependency::isPartial, c.partial) << c.from << " -> " << c.to;
        zSceneDependency::BuildSceneList(FourCC(c.to), nullptr);
        EXPECT_EQ(Drain(true), c.loaded) << c.from << " -> " << c.to;
    }
}

TEST_F(zSceneDependencyTest, LeavingForNoSceneUnloadsEverything)
{
    Parse({"levels/dd00 AA01"});
    zSceneDependency::BuildSceneList(FourCC("AA01"), nullptr);
    Drain(true);
    zSceneDependency::PrepareForUnload(0);
    EXPECT_EQ(Drain(false), (Ids{"AA01", "DD00"}));
    EXPECT_EQ(zSceneDependency::nextSceneLoadListCount, 0);

    // The scene entered next builds its own list.
    zSceneDependency::BuildSceneList(FourCC("AA01"), "levels/aa01");
    EXPECT_EQ(Drain(true), (Ids{"DD00 levels/dd00", "AA01 levels/aa01"}));
}

TEST_F(zSceneDependencyTest, AListPreparedForAnotherSceneIsNotUsed)
{
    Parse({"levels/dd00 AA01", "levels/dd00 AB01"});
    zSceneDependency::BuildSceneList(FourCC("AA01"), nullptr);
    Drain(true);
    // For AB01 the shared DD00 would stay and only AB01 would load. CC01 needs neither, so the
    // prepared list must be dropped.
    zSceneDependency::PrepareForUnload(FourCC("AB01"));
    Drain(false);
    // The game enters another scene than the one the exit prepared for.
    zSceneDependency::BuildSceneList(FourCC("CC01"), nullptr);
    EXPECT_EQ(Drain(true), (Ids{"CC01"}));
}

} // namespace
