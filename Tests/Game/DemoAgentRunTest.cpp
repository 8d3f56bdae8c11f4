// The demo's walker in a user's run: qx runs the demo root headless and
// deterministic; the walker's tree sends it to the "yard goal" marker beyond
// the hole in its net, and the state dump's behaviour section shows it on its
// way (its steering on the yard net with its move-to control, its route with a
// waypoint beside the hole, its perception from its character's perception
// record) and, later, standing at the marker. The marker's place and the
// perception's types are read from the level as the content tools write it.
#include "Core/x/xVec3.h"
#include "Tests/fixtures/DemoLevel.h"
#include "Tests/fixtures/DemoRun.h"
#include "Tests/fixtures/RecordBlob.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace DemoAgentRunTest {

using json = nlohmann::json;

constexpr uint64_t kMarker = 0x100000340;
constexpr uint64_t kWalkerPerception = 0x100004001;
constexpr const char* kWalker = "0x100000330";
constexpr const char* kYardNet = "0x100000300";

// The boot takes about 400 frames; the scene's own frames are read from the dump.
constexpr int kEarly = 400;
constexpr int kLate = 1000;

json Agent(const json& dump)
{
    for (const json& agent : dump["behaviour"]["agents"])
    {
        if (agent["uid"] == kWalker)
            return agent;
    }
    return nullptr;
}

xVec3 Vec(const json& v)
{
    return {v[0].get<float>(), v[1].get<float>(), v[2].get<float>()};
}

// A record of the level the tools wrote, read back; null when it is not there.
json LevelRecord(uint64_t uid, const char* type)
{
    const auto blobs = Fixtures::DemoLevelBlobs();
    if (blobs)
    {
        for (const Fixtures::ReadBlob& blob : *blobs)
        {
            if (blob.uid != uid)
                continue;
            Fixtures::RecordBlob record(std::vector<uint8_t>(blob.data.begin(), blob.data.end()));
            EXPECT_TRUE(record.Fix(type));
            return record.Read(type);
        }
    }
    ADD_FAILURE() << "the level has no " << type << " 0x" << std::hex << uid;
    return nullptr;
}

// The marker's place in the level.
xVec3 MarkerPosition()
{
    const json pos = LevelRecord(kMarker, "NavMarker")["Pos"];
    return pos.is_object() ? xVec3{pos["x"].get<float>(), pos["y"].get<float>(), pos["z"].get<float>()} : xVec3{};
}

// The types the walker's perception record defines, in its order.
json PerceptionTypes()
{
    json types = json::array();
    const json record = LevelRecord(kWalkerPerception, "NPC_Perception");
    for (const json& entry : record["PerceptionTypes"])
        types.push_back(entry["Type"]);
    return types;
}

TEST(DemoAgentRun, TheWalkerGoesRoundTheHoleInItsNetAndStandsAtTheMarker)
{
    const xVec3 marker = MarkerPosition();

    // On its way: steered by its move-to control on the yard net, along a route
    // whose destination is the marker and whose first waypoint lies off the
    // straight line through the hole (x = 3 crosses it).
    const Fixtures::DemoRun early = Fixtures::RunDemoDeterministic(kEarly);
    ASSERT_EQ(early.exitCode, 0) << early.errors;
    ASSERT_EQ(early.dump["game"]["moduleState"], "SceneGameplay");
    const json walking = Agent(early.dump);
    ASSERT_TRUE(walking.is_object()) << early.dump["behaviour"].dump(1);
    EXPECT_EQ(walking["steering"]["control"], "MoveTo");
    EXPECT_EQ(walking["steering"]["net"], kYardNet);
    EXPECT_NE(walking["steering"]["triangle"], 255) << "on the net";
    // Its perception is its character's record; every player would be a
    // target, and the demo has none.
    const json perception = walking["perception"];
    ASSERT_TRUE(perception.is_object()) << walking.dump(1);
    EXPECT_EQ(perception["types"], PerceptionTypes());
    EXPECT_EQ(perception["types"].size(), 3u);
    EXPECT_EQ(perception["status"], "Normal");
    EXPECT_EQ(perception["targets"], json::array());
    const json route = walking["route"];
    ASSERT_TRUE(route.is_object()) << walking.dump(1);
    EXPECT_LT(xVec3::Distance(Vec(route["destination"]), marker), 1e-4f);
    ASSERT_GE(route["waypoints"].size(), 2u) << route.dump();
    EXPECT_GT(std::fabs(Vec(route["waypoints"][0]).x - 3.0f), 0.5f) << "the first waypoint is beside the hole";
    EXPECT_GT(Vec(walking["steering"]["wantedVel"]).length(), 0.5f) << "walking";

    // Later: standing at the marker (the run is long enough by far: about 7 units at 2 a second).
    const Fixtures::DemoRun late = Fixtures::RunDemoDeterministic(kLate);
    ASSERT_EQ(late.exitCode, 0) << late.errors;
    EXPECT_GE(late.dump["game"]["sceneFrames"].get<int>(), 480);
    const json standing = Agent(late.dump);
    ASSERT_TRUE(standing.is_object()) << late.dump["behaviour"].dump(1);
    const xVec3 at = Vec(standing["position"]);
    EXPECT_LT(xVec3::Distance(at, marker), 0.2f) << at.x << ", " << at.y << ", " << at.z;
    const xVec3 wanted = Vec(standing["steering"]["wantedVel"]);
    EXPECT_LT(std::hypot(wanted.x, wanted.z), 0.1f) << "it stopped there";
}

} // namespace DemoAgentRunTest
