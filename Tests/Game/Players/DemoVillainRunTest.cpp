// The villain joins the demo as the second player, played by the demo's own
// input script (Content/demo/villain-run.input) as scripts/run-demo --villain
// plays it: qx headless and deterministic, one run whose dumps serve every
// check. A remote on port 1 presses + and takes the villain, which fades in
// over 0.9 s and settles at its spot beside the hero; its pointer held on the
// walker makes the walker its aim target, B sends a stun zap that flies to the
// walker and stuns it without damage, and + again drops the second player: the
// villain fades out and hides.
#include "Engine/UI/NGStrings.h"
#include "Schema/Sext/Events.h"
#include "Tests/fixtures/DemoRun.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cmath>
#include <string>
#include <vector>

namespace DemoVillainRunTest {
namespace {

using json = nlohmann::json;

// The engine frame the script's lines count the level's play from.
constexpr int kScriptStart = 435;
// Frames of play the script's moments fall on.
constexpr int kJoin = 300, kAnswered = 310, kPointed = 380, kFire = 400, kDrop = 450, kEnd = 520;
// The frames the dumps are read at: around the join, the whole fade-in, before
// the pointer, before and after the zap, and the fade-out.
constexpr int kFadeFrom = 305, kFadeTo = 370;
constexpr int kSettled = kPointed - 1, kAimed = kFire - 1, kZapped = kFire + 1, kFlying = 420, kHit = kDrop - 1;
constexpr int kDropped = kDrop + 2, kFading = 480;
constexpr int kAppearFrames = 54; // 0.9 s at 60 frames a second
constexpr const char* kWalker = "0x100000330";

std::vector<int> DumpFrames()
{
    std::vector<int> frames = {kJoin - 1, kJoin};
    for (int frame = kFadeFrom; frame <= kFadeTo; ++frame)
        frames.push_back(frame);
    for (int frame : {kSettled, kAimed, kZapped, kFlying, kHit, kDropped, kFading, kEnd})
        frames.push_back(frame);
    return frames;
}

class DemoVillainRun : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        const std::string script = Fixtures::DemoContentPath("villain-run.input");
        run_ = new Fixtures::DemoSequence(
            Fixtures::RunDemoSequence(kScriptStart + kEnd, DumpFrames(), {}, {"--input=" + script}));
    }
    static void TearDownTestSuite() { delete run_; }

    static const json& Dump(int frame) { return Fixtures::SequenceDump(*run_, frame); }
    // The player of that class in the dump's list.
    static const json& Player(const json& dump, const char* className)
    {
        static const json none;
        for (const json& player : dump["players"]["players"])
        {
            if (player["class"] == className)
                return player;
        }
        ADD_FAILURE() << "no " << className << " at frame " << dump["game"]["sceneFrames"];
        return none;
    }
    static const json& Villain(int frame) { return Player(Dump(frame), "zGrumwickPlayer"); }
    static float Blend(int frame) { return Villain(frame)["pointer"]["appearBlend"].get<float>(); }

    static inline Fixtures::DemoSequence* run_ = nullptr;
};

float Distance(const json& a, const json& b)
{
    float sum = 0.0f;
    for (int i = 0; i < 3; ++i)
        sum += (a[i].get<float>() - b[i].get<float>()) * (a[i].get<float>() - b[i].get<float>());
    return std::sqrt(sum);
}

// The walker's entry among the behaviour's agents.
const json& Walker(const json& dump)
{
    static const json none;
    for (const json& agent : dump["behaviour"]["agents"])
    {
        if (agent["uid"] == kWalker)
            return agent;
    }
    ADD_FAILURE() << "no walker";
    return none;
}

// The hits the combat dump lists on the walker from a stun (no damage).
int StunsOfTheWalker(const json& dump)
{
    int count = 0;
    for (const json& hit : dump["combat"]["hits"])
    {
        if (hit["target"] == kWalker && hit["source"] == int(Sext::eHitSource::eHitSourceGRUMWICK_STUN))
        {
            EXPECT_EQ(hit["damage"], 0.0f);
            ++count;
        }
    }
    return count;
}

TEST_F(DemoVillainRun, PlusOnTheSecondRemoteMakesTheVillainHumanOnPortOne)
{
    ASSERT_EQ(run_->exitCode, 0) << run_->errors;
    const json& before = Villain(kJoin - 1);
    EXPECT_EQ(before["input"], "ai") << "the script's lines assume the level plays from engine frame "
                                     << kScriptStart;
    EXPECT_EQ(before["pointer"]["visible"], false);
    const json& pads = Dump(kJoin)["pads"];
    const json& slot = pads["slots"][1];
    EXPECT_EQ(slot["humanOwner"], 1) << "player 2 owns the second slot's pad";
    EXPECT_TRUE(slot["aiOwner"].is_null());
    EXPECT_EQ(slot["gamePort"], 1);
    EXPECT_EQ(pads["player2Port"], 1);
    EXPECT_NEAR(pads["dropDelay"].get<float>(), 2.0f - 1.0f / 60.0f, 1e-4f) << "no drop for 2 s of play";
    const json& villain = Villain(kJoin);
    EXPECT_EQ(villain["input"], "human");
    EXPECT_EQ(villain["port"], 1);
}

TEST_F(DemoVillainRun, TheJoinQuestionReadsItsTextsFromTheDemosStringTable)
{
    // The box's message, header, yes and no texts, from the common domain's table.
    EXPECT_NE(run_->errors.find("qx: message box: A second player joined as the villain. Watch how to play it?"),
              std::string::npos)
        << run_->errors;
    EXPECT_NE(run_->errors.find("play it? A: Yes B: No\n"), std::string::npos) << run_->errors;
    EXPECT_EQ(run_->errors.find("the game's texts lack"), std::string::npos) << run_->errors;
    EXPECT_EQ(run_->errors.find(NGStrings::wrongLangagePacked), std::string::npos) << run_->errors;
}

TEST_F(DemoVillainRun, TheVillainFadesInOverFiftyFourFramesAndSettlesBesideTheHero)
{
    // The join's tutorial question holds the game until it is answered; the
    // fade starts on the next frame of play.
    int first = 0;
    for (int frame = kAnswered; frame <= kFadeTo && !first; ++frame)
    {
        if (Blend(frame) > 0.0f)
            first = frame;
    }
    ASSERT_GT(first, 0) << "the villain starts to appear";
    EXPECT_EQ(Blend(first - 1), 0.0f);
    ASSERT_LE(first + kAppearFrames, kFadeTo);
    for (int k = 0; k < kAppearFrames; ++k)
    {
        SCOPED_TRACE(first + k);
        EXPECT_NEAR(Blend(first + k), (k + 1) / float(kAppearFrames), 1e-5f) << "a 54th of the way a frame";
        EXPECT_EQ(Villain(first + k)["pointer"]["visible"], true);
    }
    EXPECT_EQ(Blend(first + kAppearFrames), 1.0f) << "fully shown";
    EXPECT_EQ(Villain(kFadeTo)["state"], "Idle01");

    const json& villain = Villain(kSettled);
    const json& spot = villain["pointer"]["hoverSpot"];
    EXPECT_LT(Distance(villain["position"], spot), 0.1f) << "it settles at its hover spot";
    // The spot is at the hero's shoulder: 0.45 to the side and 0.25 behind
    // (0.51 away on the floor) and 1.0 above the hero's proxy, 0.05 above its feet.
    const json& hero = Player(Dump(kSettled), "zQXPlayer")["position"];
    const float side = std::hypot(spot[0].get<float>() - hero[0].get<float>(),
                                  spot[2].get<float>() - hero[2].get<float>());
    EXPECT_NEAR(side, std::hypot(0.45f, 0.25f), 0.01f);
    EXPECT_NEAR(spot[1].get<float>() - hero[1].get<float>(), 1.05f, 0.01f);
}

TEST_F(DemoVillainRun, ThePointerOnTheWalkerMakesItTheAimTargetAndTheStunZapReachesIt)
{
    EXPECT_EQ(Villain(kAimed)["pointer"]["aimTarget"], kWalker);

    const json& zapped = Villain(kZapped);
    EXPECT_EQ(zapped["state"], "AttackStun01");
    EXPECT_EQ(zapped["pointer"]["energyStun"], 0.0f) << "the stun empties its bar";
    const json& projectile = zapped["pointer"]["projectile"];
    ASSERT_TRUE(projectile.is_object()) << "a projectile flies";
    EXPECT_EQ(projectile["target"], kWalker);
    EXPECT_EQ(projectile["damage"], false);

    const json& flying = Villain(kFlying)["pointer"]["projectile"];
    ASSERT_TRUE(flying.is_object()) << "still in flight";
    const json& walker = Walker(Dump(kFlying))["position"];
    EXPECT_LT(Distance(flying["position"], walker), Distance(projectile["position"], walker))
        << "it closes in on the walker";

    EXPECT_TRUE(Villain(kHit)["pointer"]["projectile"].is_null()) << "it has arrived";
    EXPECT_EQ(StunsOfTheWalker(Dump(kAimed)), 0);
    EXPECT_EQ(StunsOfTheWalker(Dump(kHit)), 1) << Dump(kHit)["combat"]["hits"].dump();
}

TEST_F(DemoVillainRun, PlusAgainDropsPlayerTwoAndTheVillainFadesOutAndHides)
{
    const json& pads = Dump(kDropped)["pads"];
    EXPECT_TRUE(pads["slots"][1]["humanOwner"].is_null());
    EXPECT_EQ(pads["slots"][1]["aiOwner"], 1);
    EXPECT_EQ(pads["player2Port"], -1);
    const json& dropped = Villain(kDropped);
    EXPECT_EQ(dropped["input"], "ai");
    EXPECT_EQ(dropped["state"], "Exit01");
    EXPECT_LT(Blend(kDropped), 1.0f);
    EXPECT_LT(Blend(kFading), Blend(kDropped)) << "fading out";
    EXPECT_GT(Blend(kFading), 0.0f);
    const json& hidden = Villain(kEnd);
    EXPECT_EQ(hidden["pointer"]["appearBlend"], 0.0f);
    EXPECT_EQ(hidden["pointer"]["visible"], false);
    EXPECT_EQ(hidden["state"], "Hidden01");
}

} // namespace
} // namespace DemoVillainRunTest
