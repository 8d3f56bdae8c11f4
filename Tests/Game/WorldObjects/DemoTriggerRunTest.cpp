// The demo's triggers in a user's run of the hero's course script
// (Content/demo/hero-run.input, as scripts/run-demo plays it): the box phantom
// at the course's start tracks the hero while it walks through, its template's
// link counts its "Enter P1", and the save-point checkpoint it triggers becomes
// the active one; the sphere trigger on the course counts the hero's crossing;
// the entity trigger over the walker's yard counts the walker coming in, and
// the yard's polygon trigger for players counts nobody.
#include "Tests/fixtures/DemoRun.h"

#include <gtest/gtest.h>

#include <string>

namespace DemoTriggerRunTest {

using nlohmann::json;

// Frames of play: before the start phantom, inside it, past the course's
// sphere.
constexpr int kBefore = 120, kInside = 160, kPast = 300;
// The level's objects (Content/demo/demo.json).
constexpr const char* kPhantom = "0x10000B002";
constexpr const char* kCheckpoint = "0x10000B003";
constexpr const char* kStartEntries = "0x10000B005";
constexpr const char* kSphere = "0x10000B006";
constexpr const char* kSphereEntries = "0x10000B007";
constexpr const char* kYardEntries = "0x10000B00A";
constexpr const char* kWalkerInYard = "0x10000B00B";
constexpr const char* kWalkerEntries = "0x10000B00C";
constexpr const char* kHero = "0x100005001";

class DemoTriggerRun : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        run_ = new Fixtures::DemoSequence(Fixtures::RunDemoSequence(
            Fixtures::DemoSceneStartFrame() + kPast, {kBefore, kInside, kPast}, {},
            {"--input=" + Fixtures::DemoContentPath("hero-run.input")}));
    }
    static void TearDownTestSuite() { delete run_; }

    static const json& Object(int frame, const char* uid)
    {
        static const json none;
        const json& dump = Fixtures::SequenceDump(*run_, frame);
        if (dump.is_object())
        {
            for (const json& object : dump["objects"])
            {
                if (object["uid"] == uid)
                    return object;
            }
        }
        ADD_FAILURE() << "no object " << uid << " at frame " << frame << "\n" << run_->errors;
        return none;
    }
    static int Count(int frame, const char* counter) { return Object(frame, counter).value("count", -1); }
    static std::string Active(int frame)
    {
        const json& dump = Fixtures::SequenceDump(*run_, frame);
        return dump.is_object() ? dump["checkpoints"].value("activeCheckpoint", "") : "";
    }

    static inline Fixtures::DemoSequence* run_ = nullptr;
};

TEST_F(DemoTriggerRun, TheStartPhantomTracksTheHeroCountsItsEntryAndActivatesTheCheckpoint)
{
    EXPECT_EQ(Count(kBefore, kStartEntries), 0);
    EXPECT_EQ(Active(kBefore), "0x0");
    EXPECT_TRUE(Object(kBefore, kPhantom)["tracked"].empty());

    const json& inside = Object(kInside, kPhantom);
    ASSERT_EQ(inside["tracked"].size(), 1u);
    EXPECT_EQ(inside["tracked"][0]["owner"], kHero);
    EXPECT_EQ(inside["playersEnteredFlag"], 1);
    EXPECT_EQ(Count(kInside, kStartEntries), 1);
    EXPECT_EQ(Active(kInside), kCheckpoint);
    EXPECT_EQ(Object(kInside, kCheckpoint)["active"], true);

    const json& past = Object(kPast, kPhantom);
    EXPECT_TRUE(past["tracked"].empty());
    EXPECT_EQ(past["playersEnteredFlag"], 0);
    EXPECT_EQ(Count(kPast, kStartEntries), 1) << "one walk through, one entry";
    EXPECT_EQ(Active(kPast), kCheckpoint);
}

TEST_F(DemoTriggerRun, TheSphereCountsTheHerosCrossingAndTheYardCountsTheWalker)
{
    EXPECT_EQ(Count(kInside, kSphereEntries), 0);
    EXPECT_EQ(Count(kPast, kSphereEntries), 1);
    const json& entry = Object(kPast, kSphere)["listEntry"];
    EXPECT_EQ(entry["radius2"], 441.0) << "20 beyond its radius of 1, squared";
    EXPECT_EQ(entry["entered"], 0) << "the hero is past it";

    EXPECT_EQ(Count(kPast, kYardEntries), 0) << "no player goes into the yard";
    EXPECT_EQ(Count(kPast, kWalkerEntries), 1);
    const json& statuses = Object(kPast, kWalkerInYard)["statuses"];
    ASSERT_EQ(statuses.size(), 1u);
    EXPECT_EQ(statuses[0]["inside"], true);
}

} // namespace DemoTriggerRunTest
