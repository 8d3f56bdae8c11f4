// The demo's test movie (Content/demo/flashtest.json) as the player plays it:
// its labels and its sprite's own timeline advance at the movie's 30 frames a
// second when the game steps it by video frames, and one display draws the
// solid rectangle in its colour, the gradient and the bitmap as textures, the
// sprite inside its mask and the glow with Add (recorded, not drawn).
#include "Platform/SWF/SWFMovie.h"
#include "Platform/SWF/SWFReader.h"
#include "Tests/fixtures/RecordingSwfRenderer.h"
#include "Tools/SWF/MovieDescription.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>

namespace {

TEST(DemoFlashTestMovie, PlaysAtItsFrameRateAndDrawsEachPart)
{
    const char* source = std::getenv("QX_SOURCE_DIR");
    ASSERT_TRUE(source) << "the tests run with QX_SOURCE_DIR set";
    const std::filesystem::path demo = std::filesystem::path(source) / "Content/demo";
    std::ifstream in(demo / "flashtest.json");
    ASSERT_TRUE(in);
    const Tools::Bytes file = Tools::WriteMovieDescription(nlohmann::ordered_json::parse(in), demo, "flashtest");
    std::string error;
    auto data = SWF::ReadMovie(file.data(), file.size(), &error);
    ASSERT_TRUE(data) << error;
    Fixtures::RecordingSwfRenderer renderer;
    GPtr<SWF::MovieDefImpl> def = new SWF::MovieDefImpl(std::move(data), &renderer, "flashtest");
    GPtr<SWF::MovieInstance> movie = static_cast<SWF::MovieInstance*>(def->CreateInstance({}, false));
    movie->Advance(0, 0);
    // One second of 60 video frames: 30 movie frames.
    for (int frame = 0; frame < 60; ++frame)
        movie->Advance(1.0f / 64.0f + 1.0f / 1024.0f + 1.0f / 4096.0f, 2); // a little over a 60th, exact in binary
    EXPECT_EQ(movie->GetCurrentFrame(), 30 % 2) << "two root frames, looping";
    auto* sweep = movie->Find("_root.sweep")->AsSprite();
    ASSERT_TRUE(sweep);
    EXPECT_EQ(sweep->CurrentFrame(), 30 % 4) << "the sprite's own four frames";
    EXPECT_TRUE(sweep->GotoLabel("right"));
    EXPECT_EQ(sweep->CurrentFrame(), 2);

    GViewport viewport;
    viewport.Width = 640;
    viewport.Height = 480;
    movie->SetViewport(viewport);
    movie->Display();
    const std::vector<std::string> log = renderer.Take();
    const std::vector<std::string> expected = {
        "BeginDisplay FF181830 0 12800 0 9600",
        "Triangles 2 #d02020ff",
        "Triangles 2 bitmap 256x1 clamp",
        "Triangles 2 bitmap 64x64 clamp",
        "BeginSubmitMask Clear",
    };
    ASSERT_GE(log.size(), expected.size() + 5);
    EXPECT_EQ(std::vector<std::string>(log.begin(), log.begin() + long(expected.size())), expected);
    const auto end = std::find(log.begin(), log.end(), "EndSubmitMask");
    ASSERT_NE(end, log.end());
    EXPECT_EQ(*(end + 1), "Triangles 2 #20d060ff") << "the sweeping bar inside the mask";
    EXPECT_EQ(*(end + 2), "DisableMask");
    EXPECT_EQ(*(end + 3), "PushBlendMode 8");
    EXPECT_EQ(log.back(), "EndDisplay");
    EXPECT_FALSE(renderer.badIndices);
}

} // namespace
