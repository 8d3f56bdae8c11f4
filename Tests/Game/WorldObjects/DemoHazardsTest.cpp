// The demo's animated hazards while the hero runs to the course hammer
// (Content/demo/hero-hazards.input, as scripts/run-demo --hazards plays it):
// qx headless and deterministic, one run dumped every other frame of its
// first 500. The course hammer (strike distance 3, wait 2) in the course's
// south strip waits raised, strikes, rests on its impact, recoils and waits
// again; the spinner north of the walker's yard idles, spins its three cycles,
// recovers and idles again. The hero waits before the hammer while it strikes,
// runs under it while its head rises and takes nothing from it.
#include "Tests/fixtures/DemoRun.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cmath>
#include <string>
#include <vector>

namespace DemoHazardsTest {
namespace {

using json = nlohmann::json;

constexpr int kSceneStart = 435; // the script's lines are at engine frames
constexpr int kStep = 2, kEnd = 500;
constexpr float kFps = 60.0f;
constexpr const char* kHammer = "0x10000EB03";
constexpr const char* kSpinner = "0x10000EB13";
constexpr float kHammerX = 19.0f, kHammerZ = -14.0f, kHeadHalfWidth = 0.6f;
// The hit sphere (2.5 about a point 2 above the head's base) reaches less far
// than this over the floor.
constexpr float kClearOfStrike = 3.0f;
constexpr int kUp = 1, kStrike = 2, kImpact = 3, kRecoil = 4;
constexpr int kUndefined = 0, kIdle = 1, kSpin = 2, kRecover = 3;

std::vector<int> Frames()
{
    std::vector<int> frames;
    for (int frame = kStep; frame <= kEnd; frame += kStep)
        frames.push_back(frame);
    return frames;
}

// A state entered at a dumped frame: the state, the frame, and the spinner's
// cycle count there.
struct Entered
{
    int state;
    int frame;
    int count;
};

class DemoHazards : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        run_ = new Fixtures::DemoSequence(Fixtures::RunDemoScript("hero-hazards.input", kSceneStart, kEnd, Frames(), {}, true));
    }
    static void TearDownTestSuite() { delete run_; }

    static const json& Object(int frame, const char* uid)
    {
        return Fixtures::DumpObject(Fixtures::SequenceDump(*run_, frame), uid);
    }
    // Each change of the object's state (or of the spinner's cycle count) over
    // the dumps, the first dump's state included.
    static std::vector<Entered> Changes(const char* uid)
    {
        std::vector<Entered> changes;
        for (int frame : Frames())
        {
            const json& object = Object(frame, uid);
            if (!object.is_object())
                return changes;
            const int state = object["state"].get<int>();
            const int count = object.value("spinCount", 0);
            if (changes.empty() || changes.back().state != state || changes.back().count != count)
                changes.push_back({state, frame, count});
        }
        return changes;
    }
    static std::string Listed(const std::vector<Entered>& changes)
    {
        std::string text;
        for (const Entered& e : changes)
            text += " " + std::to_string(e.state) + "/" + std::to_string(e.count) + "@" + std::to_string(e.frame);
        return text;
    }

    static Fixtures::DemoSequence* run_;
};

Fixtures::DemoSequence* DemoHazards::run_ = nullptr;

TEST_F(DemoHazards, TheHammerWaitsStrikesRecoilsAndWaitsAgain)
{
    ASSERT_EQ(run_->exitCode, 0) << run_->errors;
    const std::vector<Entered> changes = Changes(kHammer);
    SCOPED_TRACE("hammer states:" + Listed(changes));
    // Two whole cycles within the run: up, strike, impact, recoil, twice, and up.
    ASSERT_GE(changes.size(), 9u);
    const int cycle[] = {kUp, kStrike, kImpact, kRecoil};
    for (size_t i = 0; i < 9; ++i)
        EXPECT_EQ(changes[i].state, cycle[i % 4]) << "change " << i;
    // Raised for 2 s (dumps lag a change by up to one step).
    EXPECT_NEAR(changes[1].frame, 2.0f * kFps, kStep + 1);
    EXPECT_NEAR(changes[5].frame - changes[4].frame, 2.0f * kFps, kStep + 1);
    // The fall of 3 units at 30 a second takes 0.1 s.
    EXPECT_NEAR(changes[2].frame - changes[1].frame, 0.1f * kFps, kStep + 1);
    EXPECT_NEAR(changes[6].frame - changes[5].frame, 0.1f * kFps, kStep + 1);
    // The rise back at 2.2 a second takes 3 / 2.2 s.
    EXPECT_NEAR(changes[4].frame - changes[3].frame, 3.0f / 2.2f * kFps, kStep + 1);
    EXPECT_NEAR(changes[8].frame - changes[7].frame, 3.0f / 2.2f * kFps, kStep + 1);
    // The head's height follows the state: 3 raised, 0 on impact, between them
    // while it falls and rises.
    for (int frame : Frames())
    {
        const json& hammer = Object(frame, kHammer);
        const int state = hammer["state"].get<int>();
        const float height = hammer["curRelY"].get<float>();
        SCOPED_TRACE("frame " + std::to_string(frame));
        if (state == kUp)
            EXPECT_FLOAT_EQ(height, 3.0f);
        else if (state == kImpact)
            EXPECT_FLOAT_EQ(height, 0.0f);
        else
        {
            EXPECT_GE(height, 0.0f);
            EXPECT_LE(height, 3.0f);
        }
        EXPECT_EQ(hammer["on"], true);
    }
}

TEST_F(DemoHazards, TheSpinnerIdlesSpinsThreeCyclesRecoversAndIdlesAgain)
{
    ASSERT_EQ(run_->exitCode, 0) << run_->errors;
    const std::vector<Entered> changes = Changes(kSpinner);
    SCOPED_TRACE("spinner states:" + Listed(changes));
    // Its first idle is its animation's first state, which names no state.
    const Entered rows[] = {{kUndefined, 0, 0}, {kSpin, 0, 1}, {kSpin, 0, 2}, {kSpin, 0, 3},
                            {kRecover, 0, 3},   {kIdle, 0, 3}, {kSpin, 0, 1}};
    ASSERT_GE(changes.size(), std::size(rows));
    for (size_t i = 0; i < std::size(rows); ++i)
    {
        EXPECT_EQ(changes[i].state, rows[i].state) << "change " << i;
        EXPECT_EQ(changes[i].count, rows[i].count) << "change " << i;
    }
    // The wait of 2 s before each attack; its cycles and the recovery are as
    // long as their one-second animations.
    EXPECT_NEAR(changes[1].frame, 2.0f * kFps, kStep + 1);
    EXPECT_NEAR(changes[6].frame - changes[5].frame, 2.0f * kFps, kStep + 1);
    for (size_t i = 2; i <= 5; ++i)
        EXPECT_NEAR(changes[i].frame - changes[i - 1].frame, kFps, 2 * kStep + 1) << "change " << i;
}

TEST_F(DemoHazards, TheHeroRunsUnderTheRisingHammerAndTakesNothing)
{
    ASSERT_EQ(run_->exitCode, 0) << run_->errors;
    int under = 0;
    for (int frame : Frames())
    {
        SCOPED_TRACE("frame " + std::to_string(frame));
        const json& hero = Fixtures::SequenceHero(*run_, frame);
        const json& at = hero["position"];
        EXPECT_EQ(hero["hitPoints"][0], hero["hitPoints"][1]) << "no hit point lost";
        EXPECT_EQ(hero["currentHitType"], -1);
        const json& hammer = Object(frame, kHammer);
        if (hammer["state"] == kStrike || hammer["state"] == kImpact)
        {
            EXPECT_GT(std::hypot(at[0].get<float>() - kHammerX, at[2].get<float>() - kHammerZ), kClearOfStrike)
                << "the hero keeps out of the strike's reach";
        }
        if (std::fabs(at[0].get<float>() - kHammerX) < kHeadHalfWidth &&
            std::fabs(at[2].get<float>() - kHammerZ) < kHeadHalfWidth)
        {
            ++under;
            EXPECT_EQ(hammer["state"], kRecoil) << "the head rises behind the strike";
            EXPECT_GT(hammer["curRelY"].get<float>(), 2.0f) << "high above the hero";
        }
    }
    EXPECT_GT(under, 0) << "the run passes under the hammer";
}

} // namespace
} // namespace DemoHazardsTest
