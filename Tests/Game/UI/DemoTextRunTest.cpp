// The demo's texts in play: the level's text box draws its line (a colour tag,
// an inserted table text and a timer) at its box, the banner and watermark of
// qx09.ini are laid out, and a JA_JP run takes the Japanese table.
#include "Tests/fixtures/DemoRun.h"

#include <gtest/gtest.h>

#include <string>

namespace DemoTextRunTest {

// Pixels of the tag's yellow (strong red and green, little blue) or of white
// in a region given in fractions of the picture; the glyphs' edges blend into
// the sky, so the colours are told by their balance.
bool Yellow(const uint8_t* p)
{
    return p[0] > 150 && p[1] > 110 && p[2] < 100 && p[0] - p[2] > 80;
}
bool White(const uint8_t* p)
{
    return p[0] > 200 && p[1] > 200 && p[2] > 200;
}

int Count(const Platform::RgbaImage& picture, bool (*is)(const uint8_t*), float x0, float y0, float x1, float y1)
{
    int count = 0;
    for (int y = int(y0 * picture.height); y < int(y1 * picture.height); ++y)
        for (int x = int(x0 * picture.width); x < int(x1 * picture.width); ++x)
            count += is(picture.At(x, y)) ? 1 : 0;
    return count;
}

TEST(DemoTextRun, TheLevelsTextBoxDrawsItsTaggedLineAtItsBox)
{
    const Fixtures::DemoRun run = Fixtures::RunDemoDeterministic(Fixtures::DemoSceneStartFrame() + 30, true);
    ASSERT_TRUE(run.dump.is_object()) << run.errors;
    const nlohmann::json& text = run.dump["text"];
    EXPECT_EQ(text["language"], "EN_US");
    EXPECT_EQ(text["table"]["count"], 6);
    ASSERT_EQ(text["activeTextBoxes"].size(), 1u) << text.dump();
    EXPECT_EQ(text["activeTextBoxes"][0]["segments"][0],
              "{c=FFD040}Demo level{c=FFFFFF}: {i:DEMO_GOAL} {timer:start timer}");
    EXPECT_GE(text["layouts"].size(), 3u) << "the sign, the banner and the watermark";
    EXPECT_NE(text["currentFont"], "0x0") << "DebugFont is in use";

    // The sign's box is 0.05..0.95 x 0.06..0.14 of the screen: its first words
    // in the tag's yellow, the rest in white; nothing yellow below the box.
    ASSERT_GT(run.picture.width, 0);
    EXPECT_GT(Count(run.picture, Yellow, 0.04f, 0.05f, 0.2f, 0.13f), 20);
    EXPECT_GT(Count(run.picture, White, 0.2f, 0.05f, 0.5f, 0.13f), 20);
    EXPECT_EQ(Count(run.picture, Yellow, 0.04f, 0.15f, 0.25f, 0.2f), 0);
    EXPECT_EQ(run.errors.find("Text:"), std::string::npos) << run.errors;
}

TEST(DemoTextRun, AJapaneseRunTakesTheJapaneseTable)
{
    static Fixtures::TempDir dir;
    const std::string root = Fixtures::BuildDemoRootVariant(
        dir, [](Tools::Json&) {},
        [](Tools::Json& description) {
            description["gameIni"]["LanguageSetting"] = "JA_JP";
            description["gameIni"]["DefaultRegion"] = "JA_JP";
        });
    ASSERT_FALSE(root.empty());
    const Fixtures::DemoRun run =
        Fixtures::RunDemoDeterministic(Fixtures::DemoSceneStartFrame() + 30, false, {}, root);
    ASSERT_TRUE(run.dump.is_object()) << run.errors;
    const nlohmann::json& text = run.dump["text"];
    EXPECT_EQ(text["language"], "JA_JP");
    EXPECT_EQ(text["table"]["lang"], "0x411");
    ASSERT_EQ(text["activeTextBoxes"].size(), 1u) << text.dump();
    const std::string sign = text["activeTextBoxes"][0]["segments"][0];
    EXPECT_NE(sign.find("\xE3\x83\xA2\xEE\x80\x80\xE3\x83\xAC"), std::string::npos)
        << "the Japanese sign keeps its U+E000 pair marker: " << sign;
    EXPECT_EQ(text["japaneseWordBreaking"], true);
}

} // namespace DemoTextRunTest
