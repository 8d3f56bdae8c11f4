// The ROM font: the text box's word wrap, over-wide words and last line, and
// the picture it shows, drawn headless on GL beside the CPU reference.
#include "Engine/Graphics/Display.h"
#include "Engine/Graphics/RomFont.h"
#include "Platform/GX/GXHost.h"
#include "Platform/GX/GXReference.h"
#include "Platform/SC/SC.h"
#include "Platform/VI/VI.h"
#include "Tests/fixtures/HeadlessGL.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace {

void NotePlacedWord(const char* word, int x, int y, void* context)
{
    static_cast<std::vector<std::string>*>(context)->push_back(std::string(word) + "@" + std::to_string(x) + "," +
                                                                std::to_string(y));
}

std::string At(const char* word, int x, int y)
{
    return std::string(word) + "@" + std::to_string(x) + "," + std::to_string(y);
}

class RomFontTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        SCHostSetLanguage(SC_LANG_ENGLISH);
        RomFont::InitFont();
        ASSERT_NE(RomFont::fontData, nullptr);
    }
    void TearDown() override
    {
        RomFont::DestroyFont();
        SCHostSetLanguage(-1);
    }
};

TEST_F(RomFontTest, TheTextBoxWrapsWordByWordAndStopsAtItsBottom)
{
    const int one = RomFont::GetWidth("one"), two = RomFont::GetWidth("two"), space = RomFont::GetWidth(" ");
    const int wide = RomFont::GetWidth("extraordinarily");
    const int x = 10, y = 20, line = 24;
    ASSERT_GT(wide, 60);
    const struct
    {
        int w, h;
        const char* text;
        std::vector<std::string> placed;
    } cases[] = {
        // Words side by side, a space apart.
        {200, 100, "one two", {At("one", x, y), At("two", x + one + space, y)}},
        // The word that would end beyond the edge goes to the next line.
        {one + space + two, 100, "one two one", {At("one", x, y), At("two", x + one + space, y), At("one", x, y + line)}},
        // A word wider than the box moves down first, even at a line's start, and runs past the edge.
        {60, 100, "extraordinarily one", {At("extraordinarily", x, y + line), At("one", x, y + 2 * line)}},
        {60 + one, 100, "one extraordinarily", {At("one", x, y), At("extraordinarily", x, y + line)}},
        // "\n" starts a line; a line at or below the bottom is left out.
        {200, 2 * line, "one\ntwo\none", {At("one", x, y), At("two", x, y + line)}},
        {one, 2 * line, "one two one", {At("one", x, y), At("two", x, y + line)}},
        {200, 100, "one\n\ntwo", {At("one", x, y), At("two", x, y + 2 * line)}},
        // Two spaces leave two spaces' room.
        {200, 100, "one  two", {At("one", x, y), At("two", x + one + 2 * space, y)}},
    };
    for (const auto& c : cases)
    {
        std::vector<std::string> placed;
        RomFont::LayOutTextBox(x, y, c.w, c.h, c.text, NotePlacedWord, &placed);
        EXPECT_EQ(placed, c.placed) << "\"" << c.text << "\" in a box " << c.w << " x " << c.h;
    }
}

// Headless GL with the CPU reference beside it.
using RomFontPicture = TestGL::HeadlessGL<RomFontTest, true>;

TEST_F(RomFontPicture, TheErrorMessageIsDrawnInItsBoxOnBlack)
{
    ASSERT_EQ(Graphics::WiiFrameBuffer1, nullptr) << "no renderer display: the font makes its own";
    RomFont::BeginErrorMessage();
    EXPECT_TRUE(RomFont::createdDisplay);
    const char* text = "Please insert the Test Title disc.";
    RomFont::UpdateErrorMessage(text);
    RomFont::UpdateErrorMessage(text); // past the black first picture

    GX::Picture gl, reference;
    ASSERT_TRUE(GX::HostCurrentPicture(gl));
    const void* shown = VIGetCurrentFrameBuffer();
    ASSERT_TRUE(GX::ReferenceBackend()->ReadDisplay(shown, reference));
    EXPECT_FALSE(VIIsBlack());
    ASSERT_EQ(gl.width, 640);
    ASSERT_EQ(gl.pixels.size(), reference.pixels.size());
    int lit = 0, outside = 0, differ = 0;
    const int right = 25 + RomFont::GetWidth(text);
    for (int y = 0; y < gl.height; ++y)
    {
        for (int x = 0; x < gl.width; ++x)
        {
            const size_t i = (size_t(y) * gl.width + x) * 4;
            const uint8_t value = gl.pixels[i];
            if (value > 128)
                ++(y >= 100 && y < 124 && x >= 25 && x < right ? lit : outside);
            for (int c = 0; c < 3; ++c)
                differ += std::abs(int(gl.pixels[i + c]) - int(reference.pixels[i + c])) > 1;
            EXPECT_TRUE(gl.pixels[i] == gl.pixels[i + 1] && gl.pixels[i] == gl.pixels[i + 2])
                << "grey text at " << x << "," << y;
        }
    }
    EXPECT_GT(lit, 300) << "the words' strokes on the box's first line";
    EXPECT_EQ(outside, 0) << "black elsewhere";
    EXPECT_EQ(differ, 0) << "GL agrees with the CPU reference";
    RomFont::EndErrorMessage();
    EXPECT_FALSE(RomFont::createdDisplay);
    EXPECT_EQ(RomFont::fontData, nullptr);
}

} // namespace
