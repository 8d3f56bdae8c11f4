// Tools/README.md's "Your first level" as a new user follows it: its files are
// taken from the README's own text (the OBJ, the description, the picture its
// copy command names), packed and run; the box is in the middle of the picture
// the user gets, at the size the README says.
#include "Platform/PNG/PNG.h"
#include "Tools/Root/Description.h"
#include "Tools/Root/GameRoot.h"

#include "Tests/fixtures/ColourBand.h"
#include "Tests/fixtures/ProgramRun.h"
#include "Tests/fixtures/TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>

namespace FirstLevelRunTest {

namespace fs = std::filesystem;

// The text of the README's section `heading`, up to the next section of its level.
std::string Section(const std::string& text, const std::string& heading)
{
    const size_t start = text.find("\n" + heading + "\n");
    if (start == std::string::npos)
        return {};
    const size_t end = text.find("\n## ", start + 1);
    return text.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

// The first code block of the section opened with "```" + `kind`.
std::string Block(const std::string& section, const std::string& kind)
{
    const std::string open = "```" + kind + "\n";
    const size_t start = section.find(open);
    if (start == std::string::npos)
        return {};
    const size_t end = section.find("```", start + open.size());
    return section.substr(start + open.size(), end - start - open.size());
}

// A colour of the checker as the box's light kit lights it, within 8 either side
// (the texture keeps 5 and 6 bits a channel).
bool Near(const uint8_t* p, int r, int g, int b)
{
    return Fixtures::KitLit().Holds(p, {r, g, b});
}

TEST(FirstLevelRun, TheReadmesFirstLevelShowsItsBoxInTheMiddleOfThePicture)
{
    const char* source = std::getenv("QX_SOURCE_DIR");
    ASSERT_NE(source, nullptr) << "the tests run with QX_SOURCE_DIR set";
    std::ifstream in(fs::path(source) / "Tools" / "README.md");
    const std::string readme((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::string section = Section(readme, "## Your first level");
    ASSERT_FALSE(section.empty()) << "Tools/README.md has no \"Your first level\"";

    // The files, as the README gives them: the picture is the one its copy command copies.
    Fixtures::TempDir dir;
    const fs::path first = dir.path / "first";
    fs::create_directories(first);
    const std::string commands = Block(section, "");
    const size_t copy = commands.find("cp ");
    ASSERT_NE(copy, std::string::npos) << commands;
    std::istringstream words(commands.substr(copy + 3));
    std::string picture, target;
    words >> picture >> target;
    ASSERT_EQ(target, "first/box.png") << commands;
    fs::copy_file(fs::path(source) / picture, first / "box.png");
    const std::string obj = Block(section, "obj"), description = Block(section, "json");
    ASSERT_FALSE(obj.empty());
    ASSERT_FALSE(description.empty());
    std::ofstream(first / "box.obj") << obj;
    std::ofstream(first / "first.json") << description;
    Tools::BuildGameRootFromFile(first / "first.json").WriteTo(first / "root");

    // Run as the README runs it, headless with a screenshot.
    const std::string shot = (first / "shot.png").string();
    const Fixtures::ProgramRun run = Fixtures::RunProgram(
        {(first / "root").string(), "--headless", "--deterministic", "--frames=400", "--screenshot=" + shot,
         "--save-dir=" + (dir.path / "saves").string()});
    ASSERT_EQ(run.exitCode, 0) << run.errors;
    for (const char* pack : {"wrist-strap screen's", "fonts'", "persistent objects' (bulk)"})
        EXPECT_NE(run.errors.find(std::string("qx: the game root has no ") + pack), std::string::npos)
            << pack << "\n" << run.errors;
    EXPECT_NE(run.errors.find("the game does without it"), std::string::npos) << run.errors;
    EXPECT_EQ(run.errors.find("knows no pack file"), std::string::npos) << run.errors;
    Platform::RgbaImage image;
    std::string error;
    ASSERT_TRUE(Platform::ReadPng(shot.c_str(), &image, &error)) << error;

    // The checker's pixels: where they lie.
    int left = image.width, right = -1, top = image.height, bottom = -1, checker = 0;
    for (int y = 0; y < image.height; ++y)
    {
        for (int x = 0; x < image.width; ++x)
        {
            const uint8_t* p = image.At(x, y);
            if (!Near(p, 24, 40, 120) && !Near(p, 232, 120, 32))
                continue;
            ++checker;
            left = std::min(left, x);
            right = std::max(right, x);
            top = std::min(top, y);
            bottom = std::max(bottom, y);
        }
    }
    ASSERT_GT(checker, 0) << "no box in the picture";
    const int width = right - left + 1, height = bottom - top + 1;
    // In the middle, some 38 of the 456 lines tall, wider than tall (two faces seen corner-on).
    EXPECT_NEAR((left + right) / 2.0, image.width / 2.0, image.width * 0.02);
    EXPECT_NEAR((top + bottom) / 2.0, image.height / 2.0, image.height * 0.02);
    EXPECT_NEAR(height, 38, 5) << width << "x" << height;
    EXPECT_GT(width, height) << width << "x" << height;
    EXPECT_GT(checker, width * height * 7 / 10) << "the faces are the checker's";
    // Nothing else is drawn: the rest of the picture is black, but for the
    // box's edges, where its colours meet the background.
    int outside = 0;
    for (int y = 0; y < image.height; ++y)
    {
        for (int x = 0; x < image.width; ++x)
        {
            const uint8_t* p = image.At(x, y);
            const bool nearBox = x >= left - 2 && x <= right + 2 && y >= top - 2 && y <= bottom + 2;
            outside += !nearBox && p[0] + p[1] + p[2] > 0;
        }
    }
    EXPECT_EQ(outside, 0);
}

} // namespace FirstLevelRunTest
