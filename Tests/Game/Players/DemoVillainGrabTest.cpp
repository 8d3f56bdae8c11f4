// The demo's grab script (Content/demo/villain-grab.input), as scripts/run-demo
// --grab plays it: qx headless and deterministic, one run whose dumps and
// pictures serve every check, and a second run that must write the same dumps.
// A second remote takes the villain and points at the loose body (an NPC whose
// tree makes it grabbable and follows the villain's shake); A grabs it, the
// remote's swings shake it from side to side, letting go drops it back, and B
// stuns it with a zap. A on one of the course's nuggets pulls it: the zap turns
// it unhappy and it flies to the villain, a round of ammunition; B at the body
// spends the round on a damage zap that takes one of its hit points.
#include "Tests/fixtures/ColourBand.h"
#include "Tests/fixtures/DemoRun.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cmath>
#include <string>
#include <vector>

namespace DemoVillainGrabTest {
namespace {

using json = nlohmann::json;

// The script's lines are at engine frames; the level plays from frame 435.
constexpr int kSceneStart = 435;
// Frames of play: aimed at the body; held up; shaking (twice); let go; the
// zap fired; the zap's hit.
constexpr int kAimed = 400, kHeld = 430, kShakeA = 460, kShakeB = 500, kDropped = 540, kZapped = 605, kHit = 620;
// Aimed at the nugget; its pull's zap in flight; the nugget turned unhappy;
// flying to the villain; collected; aimed at the body again; the damage zap
// fired; its hit.
constexpr int kAimedNugget = 650, kPulled = 660, kUnhappy = 690, kNuggetFlying = 700, kCollected = 720;
constexpr int kAimedAgain = 780, kDamageZapped = 800, kDamageHit = 815;
constexpr int kFrames[] = {kAimed,         kHeld,   kShakeA,  kShakeB,       kDropped,   kZapped,     kHit,
                           kAimedNugget,   kPulled, kUnhappy, kNuggetFlying, kCollected, kAimedAgain, kDamageZapped,
                           kDamageHit};
constexpr int kPictures[] = {kAimed, kShakeB, kDropped};

constexpr const char* kBody = "0x100104504";   // "loose body"
constexpr const char* kNugget = "0x10000C101"; // "course nugget 1"
constexpr const char* kNuggetCount = "0x10000C110";
constexpr float kFloor = -2.0f, kLift = 1.0f; // the shake holds a body 1 over where it stood
constexpr int kStunSource = 47;               // eHitSourceGRUMWICK_STUN
constexpr int kDamageSource = 48;             // eHitSourceGRUMWICK_DAMAGE
constexpr float kBodyHitPoints = 3.0f;        // its combat record's
constexpr int kHappy = 1, kUnhappyKind = 2;   // the nugget's kinds

class DemoVillainGrab : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { run_ = new Fixtures::DemoSequence(Play(kDamageHit, true)); }
    static void TearDownTestSuite() { delete run_; }

    static Fixtures::DemoSequence Play(int end, bool parse)
    {
        return Fixtures::RunDemoScript("villain-grab.input", kSceneStart, end,
                                       std::vector<int>(std::begin(kFrames), std::end(kFrames)),
                                       std::vector<int>(std::begin(kPictures), std::end(kPictures)), parse);
    }

    static const json& Pointer(int frame)
    {
        return Fixtures::SequenceDump(*run_, frame)["players"]["players"][1]["pointer"];
    }
    static const json& Body(int frame)
    {
        static const json none;
        for (const json& npc : Fixtures::SequenceDump(*run_, frame)["npcs"]["list"])
            if (npc["uid"] == kBody)
                return npc;
        ADD_FAILURE() << "no loose body at frame " << frame;
        return none;
    }
    static float BodyAt(int frame, int axis) { return Body(frame)["body"]["position"][axis].get<float>(); }
    static const json& Object(int frame, const char* uid)
    {
        static const json none;
        for (const json& o : Fixtures::SequenceDump(*run_, frame)["objects"])
            if (o["uid"] == uid)
                return o;
        ADD_FAILURE() << "no " << uid << " at frame " << frame;
        return none;
    }
    // Whether the combat dump lists a hit of the body by `source` for `damage`.
    static bool BodyHit(int frame, int source, float damage)
    {
        for (const json& h : Fixtures::SequenceDump(*run_, frame)["combat"]["hits"])
            if (h["target"] == kBody && h["source"] == source && h["damage"] == damage)
                return true;
        return false;
    }
    // Checker pixels above the horizon right of the picture's middle, where
    // the loose body stands: it shows there while it is held up.
    static int RaisedCheckerPixels(int frame)
    {
        const Platform::RgbaImage& p = Fixtures::SequencePicture(*run_, frame);
        int count = 0;
        for (int y = 0; y < p.height / 2; ++y)
            for (int x = p.width * 53 / 100; x < p.width * 67 / 100; ++x)
            {
                const uint8_t* c = p.At(x, y);
                count += Fixtures::KitLit(12).Holds(c, {231, 121, 32});
            }
        return count;
    }

    static Fixtures::DemoSequence* run_;
};

Fixtures::DemoSequence* DemoVillainGrab::run_ = nullptr;

TEST_F(DemoVillainGrab, TheGrabHoldsTheBodyUpAndDrainsShakeEnergy)
{
    ASSERT_EQ(run_->exitCode, 0) << run_->errors;
    EXPECT_EQ(Pointer(kAimed)["aimTarget"], kBody);
    EXPECT_EQ(Pointer(kAimed)["shakeEnt"], nullptr);
    EXPECT_EQ(Pointer(kAimed)["energyShake"], 1.0f);
    EXPECT_NEAR(BodyAt(kAimed, 1), kFloor, 0.01f);
    for (int frame : {kHeld, kShakeA, kShakeB})
    {
        SCOPED_TRACE(frame);
        EXPECT_EQ(Pointer(frame)["shakeEnt"], kBody);
        EXPECT_EQ(Pointer(frame)["shakeManager"]["entity"], kBody);
        EXPECT_NEAR(BodyAt(frame, 1), kFloor + kLift, 0.1f) << "held up";
    }
    // Shaking drains 0.2 of the energy a second.
    const float drained = Pointer(kHeld)["energyShake"].get<float>() - Pointer(kShakeB)["energyShake"].get<float>();
    EXPECT_NEAR(drained, 0.2f * (kShakeB - kHeld) / 60.0f, 0.01f);
}

TEST_F(DemoVillainGrab, TheShakeSwingsTheBodyAndLettingGoDropsIt)
{
    const json& count = Pointer(kShakeB)["shakeManager"]["shakeCount"];
    EXPECT_GT(count[0].get<int>(), Pointer(kShakeA)["shakeManager"]["shakeCount"][0].get<int>()) << "more swings";
    // The swing moves the body sideways (along the camera's left, here z).
    EXPECT_GT(std::fabs(BodyAt(kShakeB, 2) - BodyAt(kHeld, 2)), 0.2f);
    EXPECT_EQ(Pointer(kDropped)["shakeEnt"], nullptr);
    EXPECT_NEAR(BodyAt(kDropped, 1), kFloor, 0.01f) << "back on the floor where it stood";
    EXPECT_NEAR(BodyAt(kDropped, 2), BodyAt(kAimed, 2), 0.01f);
    EXPECT_GT(RaisedCheckerPixels(kShakeB), RaisedCheckerPixels(kAimed) + 100) << "held up in the picture";
    EXPECT_LT(RaisedCheckerPixels(kDropped), RaisedCheckerPixels(kShakeB) - 100);
}

TEST_F(DemoVillainGrab, AStunZapEmptiesTheStunEnergyAndHitsTheBodyWithoutAmmunition)
{
    EXPECT_EQ(Pointer(kDropped)["energyStun"], 1.0f);
    EXPECT_EQ(Pointer(kZapped)["energyStun"], 0.0f);
    EXPECT_TRUE(Pointer(kZapped)["projectile"].is_object());
    // The villain has no ammunition yet: only the nuggets it pulls give it; so
    // the zap stuns and does no damage.
    for (int frame : {kAimed, kZapped, kHit})
        EXPECT_EQ(Pointer(frame)["zapAmmo"], 0) << frame;
    EXPECT_TRUE(BodyHit(kHit, kStunSource, 0.0f)) << Fixtures::SequenceDump(*run_, kHit)["combat"]["hits"];
    EXPECT_EQ(Body(kHit)["hitPoints"], kBodyHitPoints);
}

TEST_F(DemoVillainGrab, ANuggetPulledWithAGrabTurnsUnhappyAndFliesToTheVillainForARound)
{
    EXPECT_EQ(Pointer(kAimedNugget)["aimTarget"], kNugget);
    EXPECT_EQ(Object(kAimedNugget, kNugget)["kind"], kHappy);
    // A on a floating nugget fires a stun zap at it, which needs no stun energy.
    const json& zap = Pointer(kPulled)["projectile"];
    ASSERT_TRUE(zap.is_object());
    EXPECT_EQ(zap["target"], kNugget);
    EXPECT_EQ(zap["damage"], false);
    EXPECT_GT(Pointer(kPulled)["energyStun"].get<float>(), Pointer(kAimedNugget)["energyStun"].get<float>())
        << "the stun energy goes on refilling";
    EXPECT_EQ(Object(kUnhappy, kNugget)["kind"], kUnhappyKind) << "the zap turned it unhappy";
    EXPECT_EQ(Object(kUnhappy, kNugget)["state"], "idle");
    EXPECT_EQ(Object(kNuggetFlying, kNugget)["state"], "flying") << "half a second later it flies to the villain";
    for (int frame : {kAimedNugget, kPulled, kUnhappy, kNuggetFlying})
        EXPECT_EQ(Pointer(frame)["zapAmmo"], 0) << frame;
    EXPECT_EQ(Object(kCollected, kNugget)["state"], "collected");
    EXPECT_EQ(Pointer(kCollected)["zapAmmo"], 1);
    EXPECT_EQ(Object(kCollected, kNuggetCount)["count"], 1) << "its link counts the villain's collection too";
}

TEST_F(DemoVillainGrab, TheDamageZapSpendsTheRoundAndTakesAHitPointOfTheBody)
{
    EXPECT_EQ(Pointer(kAimedAgain)["aimTarget"], kBody);
    EXPECT_EQ(Pointer(kAimedAgain)["zapAmmo"], 1);
    EXPECT_EQ(Pointer(kAimedAgain)["zapDelayTime"], 0.0f);
    const json& zap = Pointer(kDamageZapped)["projectile"];
    ASSERT_TRUE(zap.is_object());
    EXPECT_EQ(zap["target"], kBody);
    EXPECT_EQ(zap["damage"], true);
    EXPECT_EQ(Pointer(kDamageZapped)["zapAmmo"], 0);
    // Half a second before the next damage zap, less the frames since this one.
    EXPECT_GT(Pointer(kDamageZapped)["zapDelayTime"].get<float>(), 0.4f);
    EXPECT_EQ(Pointer(kDamageZapped)["energyStun"], 1.0f) << "a damage zap leaves the stun energy";
    EXPECT_EQ(Body(kDamageZapped)["hitPoints"], kBodyHitPoints);
    EXPECT_FALSE(BodyHit(kDamageZapped, kDamageSource, 1.0f));
    EXPECT_TRUE(BodyHit(kDamageHit, kDamageSource, 1.0f)) << Fixtures::SequenceDump(*run_, kDamageHit)["combat"]["hits"];
    EXPECT_EQ(Body(kDamageHit)["hitPoints"], kBodyHitPoints - 1.0f);
}

TEST_F(DemoVillainGrab, ASecondRunWritesTheSameDumps)
{
    Fixtures::ExpectSameDumps(Play(kDamageHit, false), *run_);
}

} // namespace
} // namespace DemoVillainGrabTest
