// The demo's breakaway platform over the course's gap, played by the demo's own
// script (Content/demo/hero-breakaway.input): the hero runs onto the first
// ledge, stops on the platform instead of jumping the gap and rides it while it
// counts down; it shakes along x, falls away under the hero, who lands on the
// floor below, stays gone for two seconds and pops back in, unmounted.
#include "Tests/fixtures/DemoRun.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace DemoBreakawayRunTest {

using nlohmann::json;

constexpr const char* kBreakaway = "0x100008005"; // "gap breakaway" (Content/demo/demo.json)
constexpr int kFirst = 320, kLast = 660;             // frames of play dumped every 5
constexpr float kLedgeTop = -0.8f, kFloor = -2.0f;

class DemoBreakawayRun : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        std::vector<int> frames;
        for (int frame = kFirst; frame <= kLast; frame += 5)
            frames.push_back(frame);
        run_ = new Fixtures::DemoSequence(Fixtures::RunDemoSequence(
            Fixtures::DemoSceneStartFrame() + kLast, frames, {},
            {"--input=" + Fixtures::DemoContentPath("hero-breakaway.input")}));
    }
    static void TearDownTestSuite() { delete run_; }

    static const json& Platform(int frame)
    {
        static const json none;
        const json& dump = Fixtures::SequenceDump(*run_, frame);
        if (dump.is_object())
        {
            for (const json& object : dump["objects"])
            {
                if (object["uid"] == kBreakaway && object.contains("state"))
                    return object;
            }
        }
        ADD_FAILURE() << "no breakaway platform at frame " << frame << "\n" << run_->errors;
        return none;
    }
    static const json& Hero(int frame)
    {
        static const json none;
        const json& dump = Fixtures::SequenceDump(*run_, frame);
        return dump.is_object() ? dump["players"]["players"][0] : none;
    }

    static inline Fixtures::DemoSequence* run_ = nullptr;
};

// The frame each state is first seen at, and how long after the one before:
// the countdown of 1 s, the shake of 0.5 s, the fall of 1 s, 2 s gone.
TEST_F(DemoBreakawayRun, TheHeroOnItStartsItsCountdownAndItShakesFallsAndPopsBack)
{
    EXPECT_EQ(Platform(kFirst)["state"], 0);
    EXPECT_EQ(Platform(kFirst)["mounted"], false) << "before the hero steps on";
    struct Seen
    {
        int state;
        int frame;
    };
    std::vector<Seen> seen;
    int mountedAt = -1;
    for (int frame = kFirst; frame <= kLast; frame += 5)
    {
        const json& p = Platform(frame);
        if (mountedAt < 0 && p.value("mounted", false))
            mountedAt = frame;
        if (seen.empty() ? p["state"] != 0 : p["state"] != seen.back().state)
            seen.push_back({p["state"].get<int>(), frame});
    }
    ASSERT_GT(mountedAt, 0) << "the hero mounts it";
    const struct
    {
        int state;
        int framesAfter; // after the row before (the first: after the mount)
    } rows[] = {{1, 60}, {2, 30}, {3, 60}, {0, 120}};
    ASSERT_EQ(seen.size(), std::size(rows));
    int before = mountedAt;
    for (size_t i = 0; i < std::size(rows); ++i)
    {
        SCOPED_TRACE("row " + std::to_string(i));
        EXPECT_EQ(seen[i].state, rows[i].state);
        EXPECT_NEAR(seen[i].frame - before, rows[i].framesAfter, 5);
        before = seen[i].frame;
    }
    EXPECT_EQ(Platform(kLast)["mounted"], false) << "back unmounted";
    EXPECT_EQ(Platform(kLast)["timer"], 0);
}

TEST_F(DemoBreakawayRun, TheHeroRidesItsShakeAndFallsToTheFloorWhenItBreaks)
{
    bool shaken = false, fell = false;
    float low = 0.0f, high = 0.0f;
    for (int frame = kFirst; frame <= kLast; frame += 5)
    {
        const json& p = Platform(frame);
        const json& hero = Hero(frame);
        ASSERT_TRUE(hero.is_object());
        const float y = hero["position"][1].get<float>();
        if (p["state"] == 0 && p.value("mounted", false))
        {
            EXPECT_NEAR(y, kLedgeTop, 0.05f) << "standing on it at frame " << frame;
        }
        if (p["state"] == 1)
        {
            shaken = true;
            low = std::min(low, p["dispDist"].get<float>());
            high = std::max(high, p["dispDist"].get<float>());
            EXPECT_NEAR(y, kLedgeTop, 0.05f) << "riding the shake at frame " << frame;
        }
        if (p["state"] == 3)
        {
            fell = true;
            EXPECT_NEAR(y, kFloor, 0.05f) << "on the floor below at frame " << frame;
            EXPECT_TRUE(hero["driver"].is_null()) << "dismounted";
        }
    }
    EXPECT_TRUE(shaken);
    EXPECT_TRUE(fell);
    EXPECT_GE(low, -0.1f - 1e-4f);
    EXPECT_LE(high, 0.1f + 1e-4f);
    EXPECT_GT(high - low, 0.05f) << "it did shake";
}

} // namespace DemoBreakawayRunTest
