// Dumps and pictures at frames of play, as a user asks for them: qx headless
// and deterministic on the demo root with --dump-frames and
// --screenshot-frames writes each beside its option's file, once the game has
// played the listed frame, whatever the boot before the scene took.
#include "Tests/fixtures/DemoRun.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace FrameOutputsRunTest {

TEST(FrameOutputsRun, EachListedFrameOfPlayHasItsDumpAndPicture)
{
    const std::vector<int> dumps = {1, 2, 45}, pictures = {2, 45};
    // Frame 5000 of play is never reached in this run: nothing is written for it.
    std::vector<int> asked = dumps;
    asked.push_back(5000);
    const Fixtures::DemoSequence run =
        Fixtures::RunDemoSequence(500, asked, {2, 45, 5000}, {}, Fixtures::DemoLevelViewRootPath());
    ASSERT_EQ(run.exitCode, 0) << run.errors;
    for (int frame : dumps)
    {
        ASSERT_TRUE(run.dumps.count(frame)) << frame << ": " << run.errors;
        const nlohmann::json& dump = run.dumps.at(frame);
        ASSERT_TRUE(dump.is_object()) << frame;
        EXPECT_EQ(dump["game"]["frames"], frame) << "written once the game had played the frame";
        EXPECT_EQ(dump["game"]["moduleState"], "SceneGameplay") << frame;
    }
    EXPECT_FALSE(run.dumps.count(5000));
    EXPECT_FALSE(run.pictures.count(5000));
    for (int frame : pictures)
    {
        ASSERT_TRUE(run.pictures.count(frame)) << frame << ": " << run.errors;
        EXPECT_EQ(run.pictures.at(frame).width, 640) << frame;
        EXPECT_EQ(run.pictures.at(frame).height, 456) << frame;
    }
    // The level's flip-book shows another cell every 30 frames: the two
    // pictures are two moments of the scene.
    const Platform::RgbaImage& early = run.pictures.at(2);
    const Platform::RgbaImage& late = run.pictures.at(45);
    EXPECT_NE(std::memcmp(early.At(430, 110), late.At(430, 110), 3), 0) << "the flip-book's cell";
}

} // namespace FrameOutputsRunTest
