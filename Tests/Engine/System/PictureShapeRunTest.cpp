// The picture a user's screenshot of the demo records: the screen's shape, 16:9
// for the default window and 4:3 for a window nearer 4:3, and in both the
// demo's cube as it is: a square face shows as a square, whatever the shape.
#include "Platform/PNG/PNG.h"
#include "Tests/fixtures/ColourBand.h"
#include "Tests/fixtures/DemoRun.h"
#include "Tests/fixtures/ProgramRun.h"
#include "Tests/fixtures/TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>
#include <vector>

namespace PictureShapeRunTest {

struct Box
{
    int left = 0, top = 0, right = -1, bottom = -1;
    int Width() const { return right - left + 1; }
    int Height() const { return bottom - top + 1; }
};

// The checker's navy as the daylight kit lights the face, within 12 either side
// (CMPR keeps 5 and 6 bits a channel, and the stretch mixes neighbouring
// pixels at a cell's edge).
bool Navy(const uint8_t* p)
{
    return Fixtures::KitLit(12).Holds(p, {24, 40, 120});
}

// The navy pixels joined to (x, y), and their bounding box.
Box NavyRegion(const Platform::RgbaImage& image, int x, int y)
{
    Box box{x, y, x, y};
    std::vector<char> seen(size_t(image.width) * image.height, 0);
    std::vector<std::pair<int, int>> pending{{x, y}};
    while (!pending.empty())
    {
        const auto [px, py] = pending.back();
        pending.pop_back();
        if (px < 0 || py < 0 || px >= image.width || py >= image.height)
            continue;
        char& mark = seen[size_t(py) * image.width + px];
        if (mark || !Navy(image.At(px, py)))
            continue;
        mark = 1;
        box = {std::min(box.left, px), std::min(box.top, py), std::max(box.right, px), std::max(box.bottom, py)};
        pending.insert(pending.end(), {{px + 1, py}, {px - 1, py}, {px, py + 1}, {px, py - 1}});
    }
    return box;
}

// Where a point of the world lies in a picture of square pixels seen by the
// demo's start-up camera: at (-4, 0, -4), looking along (1, 0, 1), 45 degrees
// from the picture's top to its foot.
std::pair<int, int> Project(float x, float y, float z, const Platform::RgbaImage& image)
{
    const float k = 1.0f / std::sqrt(2.0f);
    const float depth = (x + 4) * k + (z + 4) * k;
    const float right = (z - x) * k;
    const float tanHalf = std::tan(22.5f * 3.14159265f / 180.0f);
    const float aspect = float(image.width) / float(image.height);
    return {int((1 + right / (depth * tanHalf * aspect)) * image.width / 2),
            int((1 - y / (depth * tanHalf)) * image.height / 2)};
}

TEST(PictureShapeRun, AScreenshotHasTheScreensShapeAndTheCubesFaceItsOwn)
{
    Fixtures::TempDir dir;
    const struct
    {
        const char* window; // empty: the default, 1280x720
        int width, height;  // of the screenshot
    } cases[] = {{"", 811, 456}, {"--window=960x720", 608, 456}};
    std::vector<double> ratios;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(*c.window ? c.window : "the default window");
        const std::string shot = (dir.path / (std::to_string(c.width) + ".png")).string();
        std::vector<std::string> args = {Fixtures::DemoLevelViewRootPath(), "--headless", "--deterministic",
                                         "--frames=464",
                                         "--screenshot=" + shot, "--save-dir=" + (dir.path / "saves").string()};
        if (*c.window)
            args.push_back(c.window);
        const Fixtures::ProgramRun run = Fixtures::RunProgram(args);
        ASSERT_EQ(run.exitCode, 0) << run.errors;
        Platform::RgbaImage image;
        std::string error;
        ASSERT_TRUE(Platform::ReadPng(shot.c_str(), &image, &error)) << error;
        EXPECT_EQ(image.width, c.width);
        EXPECT_EQ(image.height, c.height);

        // The cube (side 1.2 at (0.5, 0, -0.5), a face toward the camera): its
        // face's upper left cell, navy, a square of 0.6.
        const float k = 1.0f / std::sqrt(2.0f);
        const auto [x, y] = Project(0.5f - 0.6f * k + 0.3f * k, 0.3f, -0.5f - 0.6f * k - 0.3f * k, image);
        ASSERT_TRUE(x >= 0 && x < image.width && y >= 0 && y < image.height) << x << ", " << y;
        const Box cell = NavyRegion(image, x, y);
        ASSERT_GT(cell.Width(), 20) << "no navy cell at " << x << ", " << y;
        ASSERT_GT(cell.Height(), 20);
        const double ratio = double(cell.Width()) / cell.Height();
        EXPECT_NEAR(ratio, 1.0, 0.1) << cell.Width() << "x" << cell.Height() << ": a square shows square";
        ratios.push_back(ratio);
    }
    ASSERT_EQ(ratios.size(), 2u);
    EXPECT_NEAR(ratios[0], ratios[1], 0.04) << "the cube's face has one shape on either screen";
}

} // namespace PictureShapeRunTest
