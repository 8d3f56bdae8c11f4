// The seams to other subsystems: a seam counts as standing in while its own
// stand-in or a set derived from it answers, and not once a full set is
// installed; and on the demo, after the game has started, no seam of a built
// subsystem is answered by a stand-in (the state dump's "services"), and the
// start-up line names every subsystem one still answers for.
#include "Game/Services/zServiceSeam.h"

#include "Tests/fixtures/DemoRun.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <set>
#include <string>

namespace zServiceSeamTest {
namespace {

class Question
{
public:
    virtual ~Question() = default;
    virtual int Answer() = 0;
};

class QuestionStandIn : public Question
{
public:
    int Answer() override { return 0; }
};

// A set that answers one question and keeps the stand-in's other defaults.
class Partial final : public QuestionStandIn
{
};

class Full final : public Question
{
public:
    int Answer() override { return 42; }
};

constexpr zServiceSubsystem kBuilt{"test subsystem", true};

TEST(zServiceSeam, AStandInOrASetDerivedFromItStandsInAndAFullSetDoesNot)
{
    zServiceSeam<Question, QuestionStandIn> seam{kBuilt, "a test question"};
    bool registered = false;
    for (const zSeam* s = zSeam::First(); s; s = s->Next())
        registered |= s == &seam;
    EXPECT_TRUE(registered);
    EXPECT_TRUE(seam.StandIn());
    EXPECT_EQ(seam->Answer(), 0);

    Partial partial;
    seam.Install(&partial);
    EXPECT_TRUE(seam.StandIn()) << "a set that keeps the stand-in's defaults still stands in";

    Full full;
    seam.Install(&full);
    EXPECT_FALSE(seam.StandIn());
    EXPECT_EQ(seam->Answer(), 42);

    seam.Install(nullptr);
    EXPECT_TRUE(seam.StandIn());
}

TEST(DemoSeamsRun, AfterTheStartNoStandInAnswersForABuiltSubsystem)
{
    // The dump taken in play: the one written at the run's end follows the
    // modules' shutdown, which takes the sound module out of its seams.
    constexpr int kPlayFrame = 30;
    const Fixtures::DemoSequence run =
        Fixtures::RunDemoSequence(Fixtures::DemoSceneStartFrame() + kPlayFrame + 1, {kPlayFrame}, {});
    ASSERT_EQ(run.exitCode, 0) << run.errors;
    const nlohmann::json& dump = Fixtures::SequenceDump(run, kPlayFrame);
    const nlohmann::json& services = dump["services"];
    ASSERT_TRUE(services.is_array()) << dump.dump();
    std::set<std::string> answered, standingIn;
    for (const nlohmann::json& seam : services)
    {
        const std::string name = seam["subsystem"].get<std::string>() + ": " + seam["duty"].get<std::string>();
        EXPECT_FALSE(seam["built"].get<bool>() && seam["standIn"].get<bool>())
            << "a stand-in answers for a built subsystem: " << name;
        (seam["standIn"].get<bool>() ? standingIn : answered).insert(seam["subsystem"].get<std::string>());
    }
    // The seams of the subsystems built so far are there and answered.
    for (const char* subsystem :
         {"players", "hero", "cameras", "enemies", "combat", "driven links", "triggers", "sound", "rumble"})
    {
        EXPECT_EQ(answered.count(subsystem), 1u) << subsystem << "\n" << services.dump(1);
        EXPECT_EQ(standingIn.count(subsystem), 0u) << subsystem;
    }
    // The start-up line names each subsystem still standing in.
    const size_t line = run.errors.find("qx: not built yet: ");
    ASSERT_NE(line, std::string::npos) << run.errors;
    const std::string said = run.errors.substr(line, run.errors.find('\n', line) - line);
    for (const std::string& subsystem : standingIn)
        EXPECT_NE(said.find(subsystem), std::string::npos) << subsystem << " in " << said;
}

} // namespace
} // namespace zServiceSeamTest
