// The demo's hero played by the demo's own input script (Content/demo/hero-run.input)
// through the course south of the level, as scripts/run-demo plays it: qx headless
// and deterministic, one run whose dumps and pictures serve every check. The hero
// idles, walks, runs, jumps onto the ledge, jumps the gap, stops, jumps onto the
// course platform, rides it standing to the far end and jumps off onto the far
// ledge; the camera is turned with the D-pad, re-centred with Z, and everything is
// let go for ten seconds. On its way it takes the row of nuggets along the course
// and two of the four a spawner throws out beside its start. The same script at
// another window size gives the same positions.
#include "Core/x/xMath.h"
#include "Game/Cameras/zCamDriver.h"
#include "Game/Cameras/zCamFollow.h"
#include "Tests/fixtures/DemoRun.h"
#include "Tests/fixtures/TempDir.h"
#include "Tools/Root/Description.h"
#include "Tools/Root/GameRoot.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace DemoHeroRunTest {
namespace {

using json = nlohmann::json;

// Frames of play the script's moments fall on (the script's lines are at the
// engine's frames, the level playing from frame 435).
constexpr int kIdle = 30, kWalking = 120, kRunning = 250, kJumped = 265, kFalling = 290, kOnLedgeA = 296;
constexpr int kThrown = 150; // the spawner's ring of nuggets in the air
constexpr int kStopped = 420, kRideFrom = 725, kRideTo = 900, kAfterRide = 1020;
// The script holds the D-pad (the camera stick) right from kDpadFrom until
// kDpadUntil; the turn is measured from the frame before to half a second
// after it.
constexpr int kDpadFrom = 1040, kDpadUntil = 1070, kTurnFrom = kDpadFrom - 1, kTurned = kDpadUntil + 29;
constexpr int kRecentred = 1130, kEnd = 1720; // 10 s after the last key
constexpr int kPictures[] = {30, 120, 275, 420, 800, 1020};
constexpr float kLedgeTop = -0.8f;
constexpr const char* kPlatform = "0x100008004"; // the course platform

std::vector<int> DumpFrames()
{
    std::vector<int> frames;
    for (int frame = 5; frame <= kEnd; frame += 5)
        frames.push_back(frame);
    for (int frame : {kIdle - 1, kStopped - 1, kJumped, kFalling, kOnLedgeA, kTurnFrom, kTurned})
        frames.push_back(frame);
    std::sort(frames.begin(), frames.end());
    frames.erase(std::unique(frames.begin(), frames.end()), frames.end());
    return frames;
}

std::string Script()
{
    return Fixtures::DemoContentPath("hero-run.input");
}

Fixtures::DemoSequence PlayScript(const std::vector<int>& pictures, const std::vector<std::string>& extra = {})
{
    std::vector<std::string> args = {"--input=" + Script()};
    args.insert(args.end(), extra.begin(), extra.end());
    return Fixtures::RunDemoSequence(Fixtures::DemoSceneStartFrame() + kEnd, DumpFrames(), pictures, args);
}

struct Hero
{
    int action = -1;
    std::string state;
    float x = 0, y = 0, z = 0, yaw = 0;
};

struct Camera
{
    float x = 0, y = 0, z = 0;    // its place
    float fx = 0, fz = 0;         // its forward axis on the floor, unit length
    float dist = 0, phi = 0, theta = 0; // the follow camera's goal
};

class DemoHeroRun : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        run_ = new Fixtures::DemoSequence(PlayScript(std::vector<int>(std::begin(kPictures), std::end(kPictures))));
    }
    static void TearDownTestSuite() { delete run_; }

    static const json& Dump(int frame) { return Fixtures::SequenceDump(*run_, frame); }
    static Hero HeroAt(const json& dump)
    {
        const json& hero = dump["players"]["players"][0];
        if (!hero.is_object() || !hero["position"].is_array())
        {
            ADD_FAILURE() << "no hero";
            return {};
        }
        return {hero["action"].get<int>(), hero["state"].get<std::string>(), hero["position"][0].get<float>(),
                hero["position"][1].get<float>(), hero["position"][2].get<float>(), hero["yaw"].get<float>()};
    }
    static Hero HeroAt(int frame) { return HeroAt(Dump(frame)); }
    static Camera CameraAt(const json& dump)
    {
        const json& viewport = dump["cameras"]["viewports"][0];
        const json& m = viewport["matrix"];
        Camera c;
        c.x = m[3][0].get<float>();
        c.y = m[3][1].get<float>();
        c.z = m[3][2].get<float>();
        const float fx = m[2][0].get<float>(), fz = m[2][2].get<float>();
        const float length = std::hypot(fx, fz);
        c.fx = length > 0 ? fx / length : 0;
        c.fz = length > 0 ? fz / length : 0;
        const json& goal = viewport["follow"]["goal"];
        c.dist = goal["dist"].get<float>();
        c.phi = goal["phi"].get<float>();
        c.theta = goal["theta"].get<float>();
        return c;
    }
    static Camera CameraAt(int frame) { return CameraAt(Dump(frame)); }
    static float PlatformX(int frame)
    {
        for (const json& object : Dump(frame)["objects"])
            if (object["uid"] == kPlatform)
                return object["position"][0].get<float>();
        ADD_FAILURE() << "no course platform at frame " << frame;
        return 0;
    }
    static float PlatformZ(int frame)
    {
        for (const json& object : Dump(frame)["objects"])
            if (object["uid"] == kPlatform)
                return object["position"][2].get<float>();
        return 0;
    }

    static inline Fixtures::DemoSequence* run_ = nullptr;
};

// Whether `word` stands in `text` on its own (a number written as "nan" or
// "-inf"), not as part of a name.
bool HasWord(const std::string& text, const std::string& word)
{
    const auto letter = [](char c) { return std::isalpha(static_cast<unsigned char>(c)) != 0; };
    for (size_t at = text.find(word); at != std::string::npos; at = text.find(word, at + 1))
    {
        const bool before = at > 0 && letter(text[at - 1]);
        const bool after = at + word.size() < text.size() && letter(text[at + word.size()]);
        if (!before && !after)
            return true;
    }
    return false;
}

// The follow camera's turn (degrees) from `frames` frames of 1/60 s of which
// the camera stick is held fully over for the first `held`, at the goal
// distance `dist`: the stick's goal speed (the input maximum, less its falloff
// beyond the falloff distance) is eased in and out at the input blend, and the
// yaw turns each frame towards the far side by the input turn rate times that
// speed.
float CameraStickTurn(int held, int frames, float dist)
{
    const auto& input = zCamFollowNS::tweak::followBlendValues.input;
    float goal = input.input_theta_max;
    const float falloff = input.theta_falloff_scale;
    if (falloff != 0.0f && dist > input.theta_falloff_min_dist)
    {
        const float lo = input.theta_falloff_min_dist, hi = input.theta_falloff_max_dist;
        goal *= dist > hi ? falloff : falloff + (1.0f - falloff) * (hi - dist) / (hi - lo);
    }
    constexpr float kDt = 1.0f / 60;
    float speed = 0.0f, turned = 0.0f;
    for (int frame = 0; frame < frames; ++frame)
    {
        zCamDriver::pc_interp1d(speed, frame < held ? goal : 0.0f, kDt, input.blend_scale, input.blend_vmax);
        turned += std::min(PI * std::min(60.0f * input.input_theta_scale * kDt, 1.0f),
                           60.0f * input.input_theta_vmax * speed * kDt);
    }
    return turned * 180.0f / PI;
}

// The angle from a to b, degrees in -180..180.
float Turn(float a, float b)
{
    float d = std::fmod(b - a, 2.0f * PI);
    if (d > PI)
        d -= 2.0f * PI;
    if (d < -PI)
        d += 2.0f * PI;
    return d * 180.0f / PI;
}

TEST_F(DemoHeroRun, TheActionsFollowTheScriptInTurn)
{
    ASSERT_EQ(run_->exitCode, 0) << run_->errors;
    const struct
    {
        int frame;
        int action; // idle 0, walk 2, run 3, jump 5, fall 6, land 7
        const char* what;
    } rows[] = {{kIdle, 0, "idle"},       {kWalking, 2, "walk"},     {kRunning, 3, "run"},
                {kJumped, 5, "jump start"}, {kFalling, 6, "fall"},   {kOnLedgeA, 7, "land"},
                {kStopped, 0, "idle again"}};
    for (const auto& row : rows)
        EXPECT_EQ(HeroAt(row.frame).action, row.action) << row.what << " at frame " << row.frame;
    // The brave run: the level's guard, a live enemy, stands within ten units
    // of the course.
    EXPECT_EQ(HeroAt(kRunning).state, "RunBrave01");
}

TEST_F(DemoHeroRun, ItTakesTheCoursesNuggetsAndTwoThrownOnesWhoseLinksCountThem)
{
    const auto object = [](int frame, const char* uid) -> const json& {
        for (const json& o : Dump(frame)["objects"])
            if (o["uid"] == uid)
                return o;
        static const json none;
        ADD_FAILURE() << "no " << uid << " at frame " << frame;
        return none;
    };
    // The spawner's timer throws its ring of four a second and a half into play.
    const json& thrown = Dump(kThrown)["collectibleInstancer"]["copies"];
    ASSERT_EQ(thrown.size(), 4u) << thrown.dump(1);
    for (const json& copy : thrown)
        EXPECT_EQ(copy["state"], "falling");
    for (const char* uid : {"0x10000C101", "0x10000C102", "0x10000C103", "0x10000C104", "0x10000C105"})
        EXPECT_EQ(object(kStopped, uid)["state"], "collected") << uid;
    EXPECT_EQ(object(kStopped, "0x10000C110")["count"], 7) << "five on the course and two thrown";
    // Two stay where they came to rest on the course's floor (y -2, the box's
    // half side 0.25 above it).
    const json& resting = Dump(kStopped)["collectibleInstancer"]["copies"];
    ASSERT_EQ(resting.size(), 2u) << resting.dump(1);
    for (const json& copy : resting)
    {
        EXPECT_EQ(copy["state"], "idle");
        EXPECT_NEAR(copy["position"][1].get<float>(), -1.75f, 0.01f);
    }
    // The health item waits dimmed: the hero has all its hit points.
    const json& health = object(kStopped, "0x10000C111");
    EXPECT_EQ(health["state"], "idle");
    EXPECT_EQ(health["alpha"], 0.5);
}

TEST_F(DemoHeroRun, OnTheLedgeItStandsAtItsTop)
{
    const Hero before = HeroAt(kStopped - 1), stopped = HeroAt(kStopped);
    EXPECT_NEAR(stopped.y, kLedgeTop, 0.08f);
    EXPECT_LT(std::hypot(stopped.x - before.x, stopped.z - before.z) * 60.0f, 0.01f) << "standing";
    EXPECT_GT(stopped.x, 13.5f) << "beyond the gap";
}

TEST_F(DemoHeroRun, StandingOnThePlatformItRidesItToTheFarEnd)
{
    const Hero landed = HeroAt(kRideFrom);
    const float dx = landed.x - PlatformX(kRideFrom), dz = landed.z - PlatformZ(kRideFrom);
    for (int frame = kRideFrom; frame <= kRideTo; frame += 5)
    {
        const Hero h = HeroAt(frame);
        SCOPED_TRACE(frame);
        EXPECT_NEAR(h.x - PlatformX(frame), dx, 0.05f);
        EXPECT_NEAR(h.z - PlatformZ(frame), dz, 0.05f);
        EXPECT_NEAR(h.y, kLedgeTop, 0.08f) << "on the platform's top";
        if (frame > kRideFrom)
        {
            const Hero p = HeroAt(frame - 5);
            const float rx = (h.x - PlatformX(frame)) - (p.x - PlatformX(frame - 5));
            const float rz = (h.z - PlatformZ(frame)) - (p.z - PlatformZ(frame - 5));
            EXPECT_LT(std::hypot(rx, rz) * 12.0f, 0.05f) << "speed against the platform";
        }
    }
    EXPECT_NEAR(PlatformX(kRideTo) - PlatformX(kRideFrom), 6.0f, 0.01f) << "the platform's whole slide";
    const Hero after = HeroAt(kAfterRide);
    EXPECT_GT(after.x, 25.5f) << "jumped off onto the far ledge";
    EXPECT_NEAR(after.y, kLedgeTop, 0.08f);
}

TEST_F(DemoHeroRun, TheFollowCameraKeepsItsDistanceStaysBehindAndTurnsWithTheStick)
{
    // Each dumped frame: between 1.6 and 8.5 from the hero, outside the
    // course's ledges, the platform and the level's ledge, above the floor;
    // no frame has a number that is not finite.
    struct Box
    {
        float x0, y0, z0, x1, y1, z1;
    } const fixed[] = {{8, -2, -13, 12, -0.8f, -9},      {13.5f, -2, -13, 16.5f, -0.8f, -9},
                       {25.5f, -2, -13, 29.5f, -0.8f, -9}, {8, -2, 0, 12, -1.5f, 6}};
    for (const auto& [frame, text] : run_->dumpTexts)
    {
        SCOPED_TRACE(frame);
        EXPECT_FALSE(HasWord(text, "nan")) << "a NaN";
        EXPECT_FALSE(HasWord(text, "inf")) << "an infinity";
        const json& dump = run_->dumps.at(frame);
        const Hero h = HeroAt(dump);
        const Camera c = CameraAt(dump);
        const float dist = std::hypot(c.x - h.x, c.y - h.y, c.z - h.z);
        EXPECT_GE(dist, 1.6f);
        EXPECT_LE(dist, 8.5f);
        EXPECT_GT(c.y, -2.0f) << "above the floor";
        std::vector<Box> boxes(std::begin(fixed), std::end(fixed));
        const float px = PlatformX(frame), pz = PlatformZ(frame);
        boxes.push_back({px - 1, -1.1f, pz - 1.5f, px + 1, -0.8f, pz + 1.5f});
        for (const Box& b : boxes)
            EXPECT_FALSE(c.x > b.x0 && c.x < b.x1 && c.y > b.y0 && c.y < b.y1 && c.z > b.z0 && c.z < b.z1)
                << "inside a box at x " << b.x0;
    }
    // Behind the hero while it walks and runs straight ahead from the start.
    for (int frame = 60; frame <= 260; frame += 5)
    {
        if (frame > 145 && frame < 215)
            continue; // the turn by the stick
        const Hero h = HeroAt(frame);
        const Camera c = CameraAt(frame);
        EXPECT_GE(c.fx * std::sin(h.yaw) + c.fz * std::cos(h.yaw), 0.9f) << frame;
    }
    // The D-pad held right for half a second swings the camera to the right
    // (its yaw falls) by the turn its input rate gives; Z brings it back
    // behind the hero.
    const Camera before = CameraAt(kTurnFrom), turned = CameraAt(kTurned);
    const float yawBefore = std::atan2(before.fx, before.fz), yawTurned = std::atan2(turned.fx, turned.fz);
    const float expected = CameraStickTurn(kDpadUntil - kDpadFrom, kTurned - kTurnFrom, before.dist);
    EXPECT_GT(expected, 30.0f) << "a turn to see";
    EXPECT_NEAR(Turn(yawBefore, yawTurned), -expected, 10.0f);
    const Camera recentred = CameraAt(kRecentred);
    const Hero standing = HeroAt(kRecentred);
    EXPECT_NEAR(Turn(standing.yaw, std::atan2(recentred.fx, recentred.fz)), 0.0f, 5.0f);
}

TEST_F(DemoHeroRun, LeftAloneItIdlesAndTheCameraSettlesBehindIt)
{
    const Hero h = HeroAt(kEnd);
    EXPECT_EQ(h.action, 0);
    const Camera c = CameraAt(kEnd);
    EXPECT_NEAR(c.dist, 5.5f, 0.3f);
    EXPECT_NEAR(c.phi * 180.0f / PI, 18.0f, 2.0f);
    EXPECT_NEAR(Turn(h.yaw + PI, c.theta), 0.0f, 5.0f) << "behind it";
}

// The hero's blue band (its material's colour, lit), not the crates' darker blue.
bool HeroPixel(const uint8_t* c)
{
    return c[0] >= 40 && c[2] > 100 && c[2] > c[0] + 50 && c[2] > c[1] + 30 && c[1] > c[0] + 15;
}

TEST_F(DemoHeroRun, EachPictureShowsTheHeroInTheMiddleAndTheyDiffer)
{
    ASSERT_EQ(run_->pictures.size(), std::size(kPictures)) << run_->errors;
    const Platform::RgbaImage* previous = nullptr;
    for (int frame : kPictures)
    {
        SCOPED_TRACE(frame);
        const Platform::RgbaImage& p = run_->pictures.at(frame);
        long count = 0, sx = 0, sy = 0;
        for (int y = 0; y < p.height; ++y)
            for (int x = 0; x < p.width; ++x)
                if (HeroPixel(p.At(x, y)))
                {
                    ++count;
                    sx += x;
                    sy += y;
                }
        ASSERT_GT(count, 200) << "the hero is drawn";
        EXPECT_GT(sx / count, p.width / 3);
        EXPECT_LT(sx / count, p.width * 2 / 3);
        EXPECT_GT(sy / count, p.height / 3);
        EXPECT_LT(sy / count, p.height * 2 / 3);
        if (previous)
        {
            long changed = 0;
            for (size_t i = 0; i < p.pixels.size(); i += 4)
                changed += std::abs(int(p.pixels[i]) - int(previous->pixels[i])) > 30;
            EXPECT_GT(changed, long(p.pixels.size() / 4 / 100)) << "differs from the one before";
        }
        previous = &p;
    }
}

TEST_F(DemoHeroRun, TwoRunsGiveTheSameDumpsAndPictures)
{
    const Fixtures::DemoSequence again = PlayScript(std::vector<int>(std::begin(kPictures), std::end(kPictures)));
    ASSERT_EQ(again.exitCode, 0) << again.errors;
    EXPECT_TRUE(again.dumpTexts == run_->dumpTexts) << "the dumps";
    for (int frame : kPictures)
    {
        ASSERT_TRUE(again.pictures.count(frame)) << frame;
        EXPECT_TRUE(again.pictures.at(frame).pixels == run_->pictures.at(frame).pixels) << frame;
    }
}

// The physics and the cameras do not depend on the picture: a smaller window
// gives the same places.
TEST_F(DemoHeroRun, AnotherWindowSizeGivesTheSamePlaces)
{
    const Fixtures::DemoSequence small = PlayScript({}, {"--window=640x360"});
    ASSERT_EQ(small.exitCode, 0) << small.errors;
    for (int frame : DumpFrames())
    {
        SCOPED_TRACE(frame);
        ASSERT_TRUE(small.dumps.count(frame));
        const Hero a = HeroAt(frame), b = HeroAt(small.dumps.at(frame));
        EXPECT_FLOAT_EQ(a.x, b.x);
        EXPECT_FLOAT_EQ(a.y, b.y);
        EXPECT_FLOAT_EQ(a.z, b.z);
        const Camera ca = CameraAt(frame), cb = CameraAt(small.dumps.at(frame));
        EXPECT_FLOAT_EQ(ca.x, cb.x);
        EXPECT_FLOAT_EQ(ca.y, cb.y);
        EXPECT_FLOAT_EQ(ca.z, cb.z);
    }
}

// The demo's game ini without its scene-to-player mapping: the level plays
// without a player, and says once that its player start binds none.
TEST(DemoHeroMapping, WithoutTheScenesPlayerMappingTheLevelPlaysWithoutAPlayer)
{
    const char* source = std::getenv("QX_SOURCE_DIR");
    ASSERT_NE(source, nullptr) << "the tests run with QX_SOURCE_DIR set";
    const std::filesystem::path demo = std::filesystem::path(source) / "Content/demo";
    std::ifstream in(demo / "demo.json");
    Tools::Json description = Tools::Json::parse(in, nullptr, false);
    ASSERT_FALSE(description.is_discarded());
    ASSERT_EQ(description["gameIni"].erase("ScenePlayerMapping"), 1u);
    ASSERT_EQ(description["gameIni"].erase("ScenePlayerMappingDefault"), 1u);
    Fixtures::TempDir dir;
    Tools::BuildGameRoot(description, Tools::BuildContext{demo}).WriteTo(dir.path / "root");

    const Fixtures::DemoRun run = Fixtures::RunDemoDeterministic(500, false, {}, (dir.path / "root").string());
    ASSERT_EQ(run.exitCode, 0) << run.errors;
    EXPECT_EQ(run.dump["game"]["moduleState"], "SceneGameplay");
    EXPECT_TRUE(run.dump["players"]["players"].empty()) << run.dump["players"].dump();
    const std::string said = "no player was made for slot 1";
    const size_t first = run.errors.find(said);
    ASSERT_NE(first, std::string::npos) << run.errors;
    EXPECT_EQ(run.errors.find(said, first + 1), std::string::npos) << "once\n" << run.errors;
}

} // namespace
} // namespace DemoHeroRunTest
