// The demo level in motion as a user runs it: qx headless and deterministic on
// the demo root, with state dumps and pictures at frames of play. The level
// geometry opens the physics step, the dropped crate lands on the floor and
// settles, the strip plays its animation list's idle loop, the lamp's strobe
// swings between its colours, and the pictures change where things move. Two
// runs write the same dumps.
#include "Tests/fixtures/ColourBand.h"
#include "Tests/fixtures/DemoRun.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

namespace DemoMotionRunTest {

using json = nlohmann::json;

constexpr const char* kLevel = "0x100002020";
constexpr const char* kDroppedCrate = "0x100002030";
constexpr const char* kStrip = "0x100002041";
constexpr const char* kLamp = "0x100002051";
constexpr float kFloorY = -2.0f;
constexpr float kCrateHalfSide = 0.25f;
// The walker's yard: the ground its nets cover, with a margin of half a unit.
constexpr float kYardLow = -0.5f, kYardHigh = 6.5f;
// The level's floor runs from -6 to its walls at 14 along x and z.
constexpr float kFloorEdge = -6.0f, kWalls = 14.0f;

// Long enough for the boot and 240 frames of play after it.
constexpr int kRunFrames = 700;

std::vector<int> DumpFrames()
{
    std::vector<int> frames;
    for (int frame = 5; frame <= 240; frame += 5)
        frames.push_back(frame);
    return frames;
}

const std::vector<int> kPictureFrames = {60, 120, 180, 240};

// One run for every test here.
const Fixtures::DemoSequence& Sequence()
{
    static const Fixtures::DemoSequence run = Fixtures::RunDemoSequence(kRunFrames, DumpFrames(), kPictureFrames, {},
                                                                                 Fixtures::DemoLevelViewRootPath());
    return run;
}

json Object(const json& dump, const char* uid)
{
    for (const json& object : dump["objects"])
    {
        if (object["uid"] == uid)
            return object;
    }
    return nullptr;
}

// The object at every dumped frame, in frame order; fails when one is missing.
std::vector<json> Track(const char* uid)
{
    std::vector<json> track;
    for (int frame : DumpFrames())
    {
        const auto found = Sequence().dumps.find(frame);
        if (found == Sequence().dumps.end())
        {
            ADD_FAILURE() << "no dump at frame " << frame << " of play";
            return {};
        }
        const json object = Object(found->second, uid);
        EXPECT_TRUE(object.is_object()) << uid << " at frame " << frame;
        track.push_back(object);
    }
    return track;
}

float At(const json& array, size_t i)
{
    return array[i].get<float>();
}

// The lowest point of the crate: its centre less the half side along each of
// its (unit) axes, projected on the vertical.
float LowestPoint(const json& crate)
{
    float reach = 0;
    for (const json& axis : crate["rotation"])
        reach += std::fabs(At(axis, 1)) * kCrateHalfSide;
    return At(crate["position"], 1) - reach;
}

float Length(const json& v)
{
    return std::sqrt(At(v, 0) * At(v, 0) + At(v, 1) * At(v, 1) + At(v, 2) * At(v, 2));
}

// Where a point of the world lies in the picture: the 3D viewport keeps its
// start-up pose (its default camera: the demo places none), at (-4, 0, -4) looking at the
// origin with a 45-degree vertical field; its width follows the picture's sides
// and the 16:9 television's wide pixels (640 / 456 x 1.2667, about 16:9).
struct Pixel
{
    int x, y;
};
Pixel Project(float x, float y, float z, const Platform::RgbaImage& picture)
{
    const float k = 1.0f / std::sqrt(2.0f);
    const float depth = (x + 4) * k + (z + 4) * k;
    const float right = (-x + z) * k;
    const float tanHalf = std::tan(22.5f * 3.14159265f / 180);
    const float sx = right / (depth * tanHalf * 16 / 9);
    const float sy = y / (depth * tanHalf);
    return {int(std::lround((1 + sx) * picture.width / 2)), int(std::lround((1 - sy) * picture.height / 2))};
}

// Pixels of a square of `half` pixels about `centre` of a picture for which
// `counts(x, y)` holds.
template <typename Counts>
int CountAbout(const Platform::RgbaImage& picture, Pixel centre, int half, Counts counts)
{
    int found = 0;
    for (int y = std::max(0, centre.y - half); y <= std::min(picture.height - 1, centre.y + half); ++y)
    {
        for (int x = std::max(0, centre.x - half); x <= std::min(picture.width - 1, centre.x + half); ++x)
            found += counts(x, y) ? 1 : 0;
    }
    return found;
}

// Pixels about `centre` in the crate's yellow band, as the daylight kit lights it.
int CrateYellow(const Platform::RgbaImage& picture, Pixel centre, int half)
{
    return CountAbout(picture, centre, half,
                      [&](int x, int y) { return Fixtures::KitLit().Holds(picture.At(x, y), {240, 220, 40}); });
}

// Pixels about `centre` that differ between two pictures of one size.
int Changed(const Platform::RgbaImage& a, const Platform::RgbaImage& b, Pixel centre, int half)
{
    return CountAbout(a, centre, half, [&](int x, int y) {
        const uint8_t* p = a.At(x, y);
        const uint8_t* q = b.At(x, y);
        return std::abs(p[0] - q[0]) + std::abs(p[1] - q[1]) + std::abs(p[2] - q[2]) > 24;
    });
}

TEST(DemoMotionRun, TheLevelGeometryIsShownWithItsFixedBodies)
{
    ASSERT_EQ(Sequence().exitCode, 0) << Sequence().errors;
    for (const json& level : Track(kLevel))
    {
        EXPECT_EQ(level["type"], "BSP");
        EXPECT_EQ(level["visible"], true);
        EXPECT_EQ(level["physicsKind"], 1) << "its bodies were made";
        EXPECT_EQ(level["bodyLayer"], 1) << "the fixed layer";
    }
}

TEST(DemoMotionRun, TheDroppedCrateFallsLandsOnTheFloorAndSettles)
{
    const std::vector<json> track = Track(kDroppedCrate);
    ASSERT_FALSE(track.empty());
    // The physics world steps (the level geometry checked its visibility): the
    // crate, placed at 4, is falling from the first frames on.
    EXPECT_LT(At(track.front()["position"], 1), 4.0f);
    EXPECT_GT(LowestPoint(track.front()), kFloorY + 1.0f) << "still in the air";
    EXPECT_LT(At(track.front()["velocity"], 1), -0.5f);
    // The landing presses it into the floor for a frame or two (a step moves it
    // some 0.1 at that speed), never through it.
    for (const json& crate : track)
        EXPECT_GT(At(crate["position"], 1), kFloorY) << "never through the floor: " << crate.dump();

    const json& last = track.back();
    EXPECT_NEAR(LowestPoint(last), kFloorY, 0.02f) << last.dump();
    EXPECT_LT(Length(last["velocity"]), 0.01f) << last.dump();
    // It stays where it landed, inside the walls and off the walker's yard
    // (its corners clear of it).
    const json& before = track[track.size() - 3];
    for (size_t i = 0; i < 3; ++i)
        EXPECT_NEAR(At(last["position"], i), At(before["position"], i), 1e-3f) << i;
    const float x = At(last["position"], 0), z = At(last["position"], 2);
    const float reach = kCrateHalfSide * std::sqrt(2.0f);
    EXPECT_LT(std::max(x, z), kWalls - reach) << last.dump();
    EXPECT_GT(std::min(x, z), kFloorEdge + reach) << last.dump();
    EXPECT_TRUE(x - reach > kYardHigh || z - reach > kYardHigh || x + reach < kYardLow || z + reach < kYardLow)
        << "on the yard: " << last.dump();
}

TEST(DemoMotionRun, TheCrateRestsInViewOfThePicture)
{
    const auto& pictures = Sequence().pictures;
    ASSERT_TRUE(pictures.count(240));
    const json crate = Object(Sequence().dumps.at(240), kDroppedCrate);
    ASSERT_TRUE(crate.is_object());
    const Platform::RgbaImage& picture = pictures.at(240);
    const Pixel at = Project(At(crate["position"], 0), At(crate["position"], 1), At(crate["position"], 2), picture);
    EXPECT_TRUE(at.x >= 0 && at.x < picture.width && at.y >= 0 && at.y < picture.height) << at.x << ", " << at.y;
    EXPECT_GT(CrateYellow(picture, at, 16), 40) << "about (" << at.x << ", " << at.y << ")";
}

TEST(DemoMotionRun, TheStripPlaysItsListsIdleLoopOnAndOn)
{
    const std::vector<json> track = Track(kStrip);
    ASSERT_FALSE(track.empty());
    // The loop lasts 1 s; a dump every 5 frames sees its time move on by 1/12 s,
    // or start again with one more loop.
    for (size_t i = 1; i < track.size(); ++i)
    {
        const json& was = track[i - 1]["anim"];
        const json& now = track[i]["anim"];
        ASSERT_TRUE(now.is_object()) << track[i].dump();
        EXPECT_EQ(now["state"], "stop00");
        const float time = now["time"].get<float>(), before = was["time"].get<float>();
        EXPECT_GE(time, 0.0f);
        EXPECT_LE(time, 1.0f + 1e-4f);
        const float step = time - before + float(now["loops"].get<int>() - was["loops"].get<int>());
        EXPECT_NEAR(step, 5.0f / 60, 1e-3f) << was.dump() << " -> " << now.dump();
    }
    EXPECT_GE(track.back()["anim"]["loops"].get<int>(), 3) << "four seconds of play";
}

TEST(DemoMotionRun, TheLampsStrobeSwingsBetweenItsDimAndFullColour)
{
    bool dim = false, full = false;
    for (int frame : DumpFrames())
    {
        const auto found = Sequence().dumps.find(frame);
        ASSERT_NE(found, Sequence().dumps.end()) << frame;
        json lamp;
        for (const json& light : found->second["lights"])
            lamp = light["uid"] == kLamp ? light : lamp;
        ASSERT_TRUE(lamp.is_object()) << frame;
        EXPECT_EQ(lamp["lit"], true);
        const json& colour = lamp["colorSent"];
        dim |= std::fabs(At(colour, 0) - 0.1f) < 1e-3f && std::fabs(At(colour, 2) - 0.1f) < 1e-3f;
        full |= std::fabs(At(colour, 0) - 1.0f) < 1e-3f && std::fabs(At(colour, 2) - 0.6f) < 1e-3f;
    }
    EXPECT_TRUE(dim) << "the strobe's least colour";
    EXPECT_TRUE(full) << "the light's own colour";
}

TEST(DemoMotionRun, ConsecutivePicturesDifferWhereTheCrateMoves)
{
    // At frame 60 the crate is still falling beside the yard; by frame 120 it
    // has landed on an edge and tipped over onto the floor.
    const auto& pictures = Sequence().pictures;
    ASSERT_TRUE(pictures.count(60) && pictures.count(120));
    const json crate = Object(Sequence().dumps.at(60), kDroppedCrate);
    ASSERT_TRUE(crate.is_object());
    const Pixel at = Project(At(crate["position"], 0), At(crate["position"], 1), At(crate["position"], 2),
                             pictures.at(60));
    EXPECT_GT(Changed(pictures.at(60), pictures.at(120), at, 20), 20) << "about (" << at.x << ", " << at.y << ")";
    // The black sky above the level does not change.
    EXPECT_EQ(Changed(pictures.at(60), pictures.at(120), Pixel{320, 20}, 15), 0);
}

TEST(DemoMotionRun, TwoRunsWriteTheSameDumps)
{
    const Fixtures::DemoSequence again =
        Fixtures::RunDemoSequence(kRunFrames, DumpFrames(), {}, {}, Fixtures::DemoLevelViewRootPath(), false);
    ASSERT_EQ(again.exitCode, 0) << again.errors;
    for (int frame : DumpFrames())
    {
        ASSERT_TRUE(again.dumpTexts.count(frame) && Sequence().dumpTexts.count(frame)) << frame;
        EXPECT_EQ(again.dumpTexts.at(frame), Sequence().dumpTexts.at(frame)) << "frame " << frame;
    }
}

} // namespace DemoMotionRunTest
