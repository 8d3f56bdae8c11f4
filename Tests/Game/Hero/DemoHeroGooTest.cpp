// The demo's goo script (Content/demo/hero-goo.input), as scripts/run-demo --goo
// plays it: qx headless and deterministic, one run whose dumps and two pictures
// serve every check. The hero walks forward, then south onto the goo pad and
// fills, walks off it, squirts the jet at the goo target (a standing NPC) while
// B is held, then jumps and slams down with a swing of the Nunchuk.
#include "Tests/fixtures/DemoRun.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

namespace DemoHeroGooTest {
namespace {

using json = nlohmann::json;

// Frames of play the script's moments fall on (the level plays from engine frame 435).
constexpr int kFilling = 271, kFilled = 341, kBeforeSquirt = 401, kSquirtA = 431, kSquirtB = 451;
constexpr int kSlamFall = 521, kLanded = 541;
constexpr int kEnd = kLanded;
constexpr const char* kGooTarget = "0x100009023";
constexpr float kPadX = 0.0f, kPadZ = -13.0f, kPadReach = 1.0f; // the pad fills a hero this near
constexpr int kJetRows = 64;

// Goo states and actions of the hero, by number.
constexpr int kNoGoo = 0, kFilledWithGoo = 2;
constexpr int kFillWithGoo = 25, kSlamFallAction = 39, kSlamLand = 40, kFluidSpray = 41;

// The jet's vertex colour (60, 220, 40) as its unlit vertex-colour material
// draws it: doubled by its stage and clamped.
constexpr int kJetDrawn[3] = {121, 255, 81};

class DemoHeroGoo : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        run_ = new Fixtures::DemoSequence(Fixtures::RunDemoSequence(
            Fixtures::DemoSceneStartFrame() + kEnd, {kFilling, kFilled, kSquirtA, kSquirtB, kSlamFall, kLanded},
            {kBeforeSquirt, kSquirtB}, {"--input=" + Fixtures::DemoContentPath("hero-goo.input")}));
    }
    static void TearDownTestSuite() { delete run_; }

    // The hero's entry of the dump at `frame` (null with a failure when missing).
    static const json& Hero(int frame)
    {
        static const json none;
        const json& dump = Fixtures::SequenceDump(*run_, frame);
        if (!dump.is_object())
            return none;
        const json& hero = dump["players"]["players"][0];
        if (!hero.is_object() || !hero["hero"].is_object())
        {
            ADD_FAILURE() << "no hero at frame " << frame;
            return none;
        }
        return hero;
    }

    // Pixels of the jet's colour in the picture at `frame`.
    static int JetPixels(int frame)
    {
        const auto found = run_->pictures.find(frame);
        if (found == run_->pictures.end())
        {
            ADD_FAILURE() << "no picture at frame " << frame << "\n" << run_->errors;
            return 0;
        }
        const Platform::RgbaImage& p = found->second;
        int count = 0;
        for (int y = 0; y < p.height; ++y)
            for (int x = 0; x < p.width; ++x)
            {
                const uint8_t* c = p.At(x, y);
                bool near = true;
                for (int k = 0; k < 3; ++k)
                    near = near && std::abs(int(c[k]) - kJetDrawn[k]) <= 2;
                count += near;
            }
        return count;
    }

    static Fixtures::DemoSequence* run_;
};

Fixtures::DemoSequence* DemoHeroGoo::run_ = nullptr;

TEST_F(DemoHeroGoo, OnThePadTheHeroFillsWithGoo)
{
    ASSERT_EQ(run_->exitCode, 0) << run_->errors;
    const json& filling = Hero(kFilling);
    ASSERT_TRUE(filling.is_object());
    EXPECT_EQ(filling["action"], kFillWithGoo);
    EXPECT_LT(std::hypot(filling["position"][0].get<float>() - kPadX, filling["position"][2].get<float>() - kPadZ),
              kPadReach)
        << "filled on the pad";
    const json& filled = Hero(kFilled);
    ASSERT_TRUE(filled.is_object());
    EXPECT_EQ(filled["hero"]["goo"], kFilledWithGoo);
    EXPECT_EQ(filled["hero"]["fluidTime"], 15.0f) << "a full reserve";
    EXPECT_EQ(filled["hero"]["hose"], "off");
}

TEST_F(DemoHeroGoo, TheJetDrainsTheReserveAndIsCutAtTheGooTarget)
{
    const json& a = Hero(kSquirtA);
    const json& b = Hero(kSquirtB);
    ASSERT_TRUE(a.is_object() && b.is_object());
    for (const json* h : {&a, &b})
    {
        EXPECT_EQ((*h)["action"], kFluidSpray);
        EXPECT_EQ((*h)["hero"]["hose"], "squirting");
        EXPECT_EQ((*h)["hero"]["hoseTarget"], kGooTarget);
        const int cut = (*h)["hero"]["hoseCutRow"].get<int>();
        EXPECT_GT(cut, 0);
        EXPECT_LT(cut, kJetRows) << "the jet ends at the target, short of its full length";
    }
    // A second of squirting costs a second of fluid.
    const float spent = a["hero"]["fluidTime"].get<float>() - b["hero"]["fluidTime"].get<float>();
    EXPECT_NEAR(spent, (kSquirtB - kSquirtA) / 60.0f, 0.001f);
    EXPECT_LT(a["hero"]["fluidTime"].get<float>(), 15.0f);
}

TEST_F(DemoHeroGoo, TheSlamsLandingEmptiesTheGoo)
{
    const json& falling = Hero(kSlamFall);
    const json& landed = Hero(kLanded);
    ASSERT_TRUE(falling.is_object() && landed.is_object());
    EXPECT_EQ(falling["action"], kSlamFallAction);
    EXPECT_EQ(falling["hero"]["goo"], kFilledWithGoo) << "still filled while it falls";
    EXPECT_EQ(landed["action"], kSlamLand);
    EXPECT_EQ(landed["hero"]["goo"], kNoGoo);
    EXPECT_EQ(landed["hero"]["fluidTime"], 0.0f);
}

// The jet's first strike on the goo target starts the target's ripple effect:
// one screen warp over the target that lives half a second and is drawn
// through the grid; it has ended before the jet's picture is taken.
TEST_F(DemoHeroGoo, TheJetsStrikeRipplesTheScreenOverTheGooTarget)
{
    auto warps = [](int frame) -> const json& {
        static const json none;
        const json& dump = Fixtures::SequenceDump(*run_, frame);
        return dump.is_object() ? dump["render"]["screenEffects"]["warps"] : none;
    };
    EXPECT_EQ(warps(kFilled), json::array()) << "no warp before the jet strikes";
    const json& a = warps(kSquirtA);
    ASSERT_EQ(a.size(), 1u) << a.dump();
    const json& w = a[0];
    EXPECT_EQ(w["type"], 2) << "a ripple";
    EXPECT_EQ(w["hidden"], false);
    // The target stands near the middle of the follow camera's picture, a few
    // units away: the radius of 0.5 shrinks with its distance.
    EXPECT_NEAR(w["position"][0].get<float>(), 0.5f, 0.15f);
    EXPECT_NEAR(w["position"][1].get<float>(), 0.5f, 0.15f);
    EXPECT_GT(w["radius"].get<float>(), 0.03f);
    EXPECT_LT(w["radius"].get<float>(), 0.15f);
    EXPECT_GT(w["life"].get<float>(), 0.0f);
    EXPECT_LT(w["life"].get<float>(), 0.5f);
    EXPECT_EQ(Fixtures::SequenceDump(*run_, kSquirtA)["render"]["screenEffects"]["warpRan"], true);
    EXPECT_EQ(warps(kSquirtB), json::array()) << "freed with its half second";
}

TEST_F(DemoHeroGoo, TheJetIsDrawnOnlyWhileItSquirts)
{
    EXPECT_EQ(JetPixels(kBeforeSquirt), 0);
    EXPECT_GE(JetPixels(kSquirtB), 10) << "the jet's line is drawn";
}

TEST_F(DemoHeroGoo, WhileTheHeroSquirtsTheFollowCameraTakesTheSprayFraming)
{
    // The first viewport's follow camera: not aiming before the squirt; while
    // the jet runs, the spray framing (mode 2) draws the goal out to 6 and
    // lifts it to 40 degrees above the hero's level facing.
    const auto follow = [](int frame) -> const json& {
        static const json none;
        const json& dump = Fixtures::SequenceDump(*run_, frame);
        return dump.is_object() ? dump["cameras"]["viewports"][0]["follow"] : none;
    };
    const json& before = follow(kFilled);
    const json& a = follow(kSquirtA);
    const json& b = follow(kSquirtB);
    ASSERT_TRUE(before.is_object() && a.is_object() && b.is_object());
    EXPECT_EQ(before["aimingMode"], 0);
    EXPECT_EQ(a["aimingMode"], 2);
    EXPECT_EQ(b["aimingMode"], 2);
    constexpr float kDegree = 0.0174533f;
    const float distBefore = before["goal"]["dist"].get<float>();
    const float distA = a["goal"]["dist"].get<float>(), distB = b["goal"]["dist"].get<float>();
    EXPECT_NEAR(distBefore, 5.5f, 0.05f);
    EXPECT_GT(distA, distBefore);
    EXPECT_GE(distB, distA) << "moving out to 6";
    EXPECT_NEAR(distB, 6.0f, 0.01f);
    const float phiBefore = before["goal"]["phi"].get<float>();
    const float phiB = b["goal"]["phi"].get<float>();
    EXPECT_NEAR(phiBefore, 18.0f * kDegree, 0.5f * kDegree);
    EXPECT_NEAR(phiB, 40.0f * kDegree, 0.5f * kDegree) << "40 degrees above the level facing";
}

} // namespace
} // namespace DemoHeroGooTest
