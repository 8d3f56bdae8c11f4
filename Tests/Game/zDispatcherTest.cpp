// The level dispatcher: the level progression of "qx09.ini".
#include "Game/zDispatcher.h"
#include "Tests/fixtures/ParsedIni.h"
#include "Tests/fixtures/ReportCapture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zDispatcherTest {

// The level progression of an ini text; the reports it gave.
std::string ParseLevels(const std::string& text)
{
    // The capture is made before the parse, so that it is listening when the reports come. It and
    // the ini end with this function, so the paths read afterwards can't depend on the ini's text.
    Fixtures::ReportCapture report;
    Fixtures::ParsedIni ini(text);
    zDispatcherParseINI(ini.get());
    return report.text;
}

// Walks the rows by index until the first null path, the way the end of the progression is told.
std::vector<std::string> LevelPaths()
{
    std::vector<std::string> paths;
    for (int i = 0; zDispatcher_FindLevelStrByIndex(i); ++i)
        paths.push_back(zDispatcher_FindLevelStrByIndex(i));
    return paths;
}

class zDispatcherLevels : public ::testing::Test
{
protected:
    // The progression is global. Parsing an empty text leaves it without rows, so no test's levels
    // reach the next one.
    void TearDown() override { ParseLevels(""); }
};

TEST_F(zDispatcherLevels, EachLevelsSceneIsItsLastFourCharactersInUpperCase)
{
    // Other keys are passed over without using up a row, and the key is matched whatever its case:
    // the third level is written in lower case.
    ParseLevels("[Levels]\nLevelProgression = /qx09/levels/sl01\nOther = 4\nLevelProgression = scenes/mnus\n"
                "levelprogression = a/b/Ab1x\nLevelProgression = boss\n");
    EXPECT_EQ(LevelPaths(), (std::vector<std::string>{"/qx09/levels/sl01", "scenes/mnus", "a/b/Ab1x", "boss"}));
    // The four characters are packed with the first in the highest byte. "Ab1x" becomes "AB1X",
    // the bytes 41 42 31 58, so 0x41423158. "boss" has just four characters and is taken whole.
    const struct
    {
        int index;
        uint32_t id;
    } rows[] = {{0, 0x534C3031}, {1, 0x4D4E5553}, {2, 0x41423158}, {3, 0x424F5353}};
    for (const auto& row : rows)
    {
        EXPECT_EQ(zDispatcher_FindLevelIDByIndex(row.index), row.id) << row.index;
        EXPECT_EQ(zDispatcher_FindLevelIndex(row.id), row.index) << row.index;
    }
    EXPECT_EQ(zDispatcherNS::maxLevel, 4);
    // The id of "SL02", which is not in the list. The answer is -1 because 0 is a valid index.
    EXPECT_EQ(zDispatcher_FindLevelIndex(0x534C3032), -1);
    // Outside the rows: no path, no scene.
    for (int index : {-1, 4, 30, 1000})
    {
        EXPECT_EQ(zDispatcher_FindLevelStrByIndex(index), nullptr) << index;
        EXPECT_EQ(zDispatcher_FindLevelIDByIndex(index), 0u) << index;
    }
}

TEST_F(zDispatcherLevels, ShortValuesAreSkippedAndLongOnesCut)
{
    // 7 + 70 + 4 = 81 characters, well over the 63 that a row keeps.
    const std::string longPath = "levels/" + std::string(70, 'x') + "sl09";
    const std::string reports =
        ParseLevels("LevelProgression = sl1\nLevelProgression = \nLevelProgression = " + longPath +
                    "\nLevelProgression = sl02\n");
    // The two skipped values leave no gaps: the long path is row 0 and "sl02" row 1.
    EXPECT_EQ(LevelPaths(), (std::vector<std::string>{longPath.substr(0, 63), "sl02"}));
    // The cut row keeps the scene its whole value names.
    EXPECT_EQ(zDispatcher_FindLevelIDByIndex(0), 0x534C3039u);
    // "sl1" has three characters, one too few for a scene. A bad value is reported and passed
    // over, and the parse goes on with the next line.
    EXPECT_NE(reports.find("'sl1' names no scene"), std::string::npos) << reports;
    EXPECT_NE(reports.find("'' names no scene"), std::string::npos) << reports;
    EXPECT_NE(reports.find("it is cut"), std::string::npos) << reports;
}

TEST_F(zDispatcherLevels, AtMostThirtyLevelsAreKept)
{
    std::string text;
    // Counting from 10 gives "lv10" to "lv42", so every value has the four characters a scene
    // needs and none is dropped for being short.
    for (int i = 0; i < 33; ++i)
        text += "LevelProgression = lv" + std::to_string(10 + i) + "\n";
    const std::string reports = ParseLevels(text);
    EXPECT_EQ(zDispatcherNS::maxLevel, 30);
    // Row 29 is the thirtieth level, 10 + 29 = 39. "lv40" is thus the first one refused, and the
    // report names it.
    EXPECT_STREQ(zDispatcher_FindLevelStrByIndex(29), "lv39");
    EXPECT_EQ(zDispatcher_FindLevelStrByIndex(30), nullptr);
    EXPECT_NE(reports.find("more than 30 levels; 'lv40'"), std::string::npos) << reports;

    // A later ini starts the progression afresh.
    ParseLevels("LevelProgression = only\n");
    // A single row remains: the thirty earlier ones are gone, not written over one by one.
    EXPECT_EQ(LevelPaths(), (std::vector<std::string>{"only"}));
}

} // namespace zDispatcherTest
