// The NPC position writers on NPCs with bodies, steering and wall nets written
// by the tools: the NPC's own position with an offset, a stored position moved
// inside the net, the player's position, the wander point, the heights of the
// flying forms; an NPC without steering counts as having no net.
#include "Core/x/xGlobals.h"
#include "Game/AI/zBTFactory.h"
#include "Game/AI/zBlackboard.h"
#include "Game/Frame/zScene.h"
#include "Game/NPC/zNPCBTPositionWriters.h"
#include "Game/NPC/zNPCBTUtility.h"
#include "Game/NPC/zNPCSteering.h"
#include "Schema/Sext/NPCWriters.h"
#include "Tests/fixtures/NPCLeaves.h"
#include "Tests/fixtures/SteeringWorld.h"

#include <gtest/gtest.h>

#include <cmath>

namespace zNPCBTPositionWritersTest {

using nlohmann::json;

// The id the net is registered under. Walker passes it to Steer to put an NPC on the net, and
// passes 0 for an NPC that has none.
constexpr uint64_t kNet = 0xA300000000000011ull;
constexpr float kPi = 3.14159265f;

// Each test places one NPC with Walker, runs a writer by its action name with a JSON record
// through leaves.Act, and then reads what was written from the blackboard. The task state and the
// stored position are checked apart, because a writer that fails must also leave the old value
// alone.
class PositionWriters : public Fixtures::SteeringWorld
{
protected:
    void SetUp() override
    {
        SteeringWorld::SetUp();
        ASSERT_TRUE(zBTFactory::SceneInit());
        xglobals->sceneCur = &scene;
        // A 10 x 10 square at y = 5 round the origin, in the scene.
        net = Net(kNet, Fixtures::NetSquare(-5.0f, -5.0f, 10.0f, 5.0f));
        // A fatal assertion leaves SetUp here, so the next line never reads typeID through a null
        // net.
        ASSERT_NE(net, nullptr);
        scene.baseInfo[net->typeID].PushBack(net);
    }
    void TearDown() override
    {
        // TearDown also runs when SetUp stopped at an assertion, and then net may still be null.
        // Otherwise the net leaves the list it was pushed into, found by the same typeID.
        if (net)
            scene.baseInfo[net->typeID].Remove(net);
        // The scene is a member of this fixture, so the global pointer to it must not outlive the
        // test.
        xglobals->sceneCur = nullptr;
        zBTFactory::SceneExit();
        SteeringWorld::TearDown();
    }

    // An NPC at `at` facing `yaw` radians (pi/2: +X), on the net or not.
    zNPCBase* Walker(const xVec3& at, float yaw, bool onNet)
    {
        zNPCBase* npc = NPC(nullptr, at, yaw);
        Steer(npc, onNet ? kNet : 0);
        // The model's matrix holds the position the tests work from, so it is set here as well as
        // in the NPC call.
        npc->npcEntity->Model()->Mat.pos = at;
        leaves.Init(npc);
        return npc;
    }

    // The read's result is not checked. The value starts at zero, which is also what the wall net
    // test expects of a destination that no action has written.
    xVec3 Destination()
    {
        xVec3 d{};
        leaves.Board().Read<xVec3>(NPC_VAR_CURRENT_DESTINATION, d);
        return d;
    }

    static void ExpectNear(const xVec3& got, const xVec3& want, const char* what)
    {
        EXPECT_NEAR(got.x, want.x, 1e-4f) << what;
        EXPECT_NEAR(got.y, want.y, 1e-4f) << what;
        EXPECT_NEAR(got.z, want.z, 1e-4f) << what;
    }

    zScene scene;
    zWallNet* net = nullptr;
    Fixtures::NPCLeaves leaves;
};

TEST_F(PositionWriters, TheCurrentPositionIsOffsetInTheNPCsFrameAndConstrainedToTheNetsSurface)
{
    zNPCBase* npc = Walker(xVec3{1.0f, 5.0f, 1.0f}, kPi / 2, true);
    // The third axis of this matrix is the facing. With a yaw of pi/2 it points along +X, so an
    // offset's z moves the point in world x.
    const xMat4x3& m = npc->npcEntity->Model()->Mat;
    ASSERT_NEAR(m.at.x, 1.0f, 1e-5f) << "facing +X";
    EXPECT_EQ(leaves.Act("Action_NPC_Write_CurrentPosition", {{"Offset", {{"x", 0}, {"y", 0}, {"z", 2}}}}),
              eTaskState_Complete);
    // From x = 1, 2 units ahead along +X gives x = 3, while y and z stay as they were.
    ExpectNear(Destination(), xVec3{3.0f, 5.0f, 1.0f}, "2 ahead");

    // Constrained: the height of the net under the point, not the offset's.
    EXPECT_EQ(leaves.Act("Action_NPC_Write_CurrentPosition",
                         {{"ConstrainToWallnet", true}, {"Offset", {{"x", 0}, {"y", 3}, {"z", 1}}}}),
              eTaskState_Complete);
    // One ahead of x = 1 gives 2. Without the constraint the offset's y of 3 would give a height
    // of 8, but the net's 5 replaces it.
    ExpectNear(Destination(), xVec3{2.0f, 5.0f, 1.0f}, "on the surface");
    // Off the net there is no surface: it fails and writes nothing.
    EXPECT_EQ(leaves.Act("Action_NPC_Write_CurrentPosition",
                         {{"ConstrainToWallnet", true}, {"Offset", {{"x", 0}, {"y", 0}, {"z", 9}}}}),
              eTaskState_Fail);
    // Nine ahead puts the point at x = 10, past the net's edge at x = 5. The value from the
    // previous write must survive the failure.
    ExpectNear(Destination(), xVec3{2.0f, 5.0f, 1.0f}, "unchanged");

    // The flying form takes its height rule unless constrained.
    EXPECT_EQ(leaves.Act("Action_NPC_Flying_Write_CurrentPosition",
                         {{"Offset", {{"x", 0}, {"y", 0}, {"z", 1}}},
                          {"HeightAdjustment", {{"HeightAdjustmentType", 1}, {"Fixed", {{"YOffset", 1.5}}}}}}),
              eTaskState_Complete);
    // The fixed rule adds 1.5 to the height of 5, at the point 1 ahead of the NPC.
    ExpectNear(Destination(), xVec3{2.0f, 6.5f, 1.0f}, "fixed offset");
}

TEST_F(PositionWriters, TheFlyingHeightFollowsItsRule)
{
    zNPCBase* npc = Walker(xVec3{0.0f, 5.0f, 0.0f}, 0.0f, true);
    // Keeps each written record alive for the whole test, since the lambda returns a pointer into
    // it. The blobs are held by pointer, so growth of the vector does not move them.
    std::vector<std::unique_ptr<Fixtures::RecordBlob>> rules;
    auto rule = [&](json r) {
        rules.push_back(std::make_unique<Fixtures::RecordBlob>("FlyingNPCHeightAdjustment", r));
        EXPECT_TRUE(rules.back()->Fix("FlyingNPCHeightAdjustment"));
        return &rules.back()->As<Sext::FlyingNPCHeightAdjustment>();
    };
    // The net covers x and z from -5 to 5 at height 5. Over it, rule 2 gives 5 + 2 = 7 whatever
    // the starting height. At x = 8 there is no net below, so the height of 20 stays. An unknown
    // type also keeps the height it was given.
    const struct
    {
        const char* what;
        json rule;
        xVec3 at;
        float y;
    } cases[] = {
        {"none", {{"HeightAdjustmentType", 0}}, {1, 9, 1}, 9.0f},
        {"fixed", {{"HeightAdjustmentType", 1}, {"Fixed", {{"YOffset", -2}}}}, {1, 9, 1}, 7.0f},
        {"over the net", {{"HeightAdjustmentType", 2}, {"HeightFromWN", {{"Height", 2}}}}, {1, 20, 1}, 7.0f},
        {"off the net", {{"HeightAdjustmentType", 2}, {"HeightFromWN", {{"Height", 2}}}}, {8, 20, 1}, 20.0f},
        {"unknown rule", {{"HeightAdjustmentType", 9}}, {1, 3, 1}, 3.0f},
    };
    for (const auto& c : cases)
        EXPECT_FLOAT_EQ(BT_Utility::CalcFlyingNPCsAdjustedY(rule(c.rule), npc, c.at), c.y) << c.what;
    // The placed height, wherever the position is.
    npc->npcAsset = &NPCAsset(kNet);
    // The rule reads the height from the NPC's record, so the test writes 12 there through the
    // const pointer. The 3 in the position passed below must have no effect.
    const_cast<Sext::NPCAsset*>(npc->npcAsset)->EntAsset.Pos.y.set(12.0f);
    EXPECT_FLOAT_EQ(BT_Utility::CalcFlyingNPCsAdjustedY(rule({{"HeightAdjustmentType", 3}}), npc, {1, 3, 1}), 12.0f);
}

TEST_F(PositionWriters, TheWanderPointWithoutANetLiesAheadWithinTheRadiusRange)
{
    zNPCBase* npc = Walker(xVec3{0.0f, 0.0f, 0.0f}, kPi / 2, false);
    const xVec3 forward = npc->npcEntity->Model()->Mat.at;
    // The test checks bounds and not one exact point, so it repeats the action to cover many
    // results.
    for (int i = 0; i < 50; ++i)
    {
        ASSERT_EQ(leaves.Act("Action_NPC_Write_WanderPosition", {{"Radius", 0}}), eTaskState_Complete);
        const xVec3 d = Destination();
        const float distance = d.length();
        // The NPC stands at the origin, so the length of the destination is its distance from the
        // NPC. A Radius of 0 does not mean no distance: the result must lie between 1 and 5.
        EXPECT_GE(distance, 1.0f - 1e-4f);
        EXPECT_LE(distance, 5.0f + 1e-4f);
        // A dot product that is not negative means the angle to the facing is at most 90 degrees.
        // The small tolerance allows for rounding at exactly 90.
        EXPECT_GE(d.dot(forward), -1e-4f) << "within 90 degrees of its facing";
    }
    // Up to a radius of 1 the distance starts at 0.
    for (int i = 0; i < 20; ++i)
    {
        ASSERT_EQ(leaves.Act("Action_NPC_Write_WanderPosition", {{"Radius", 0.5}}), eTaskState_Complete);
        // Only the upper bound is checked here, because with this radius a point right at the NPC
        // is allowed.
        EXPECT_LE(Destination().length(), 0.5f + 1e-4f);
    }
}

TEST_F(PositionWriters, OnANetTheWanderPointIsOnItAndAFailedSearchWritesNothing)
{
    Walker(xVec3{0.0f, 5.0f, 0.0f}, 0.0f, true);
    // Walker's steering is the last one made, so back() is the steering of this NPC. The test
    // makes sure that it found the net before relying on it.
    ASSERT_EQ(steerings.back()->wallNet, net);
    for (int i = 0; i < 20; ++i)
    {
        ASSERT_EQ(leaves.Act("Action_NPC_Write_WanderPosition", {{"Radius", 3}}), eTaskState_Complete);
        // The lookup uses x and z only, so it proves that the point is over the net but says
        // nothing about its height.
        EXPECT_NE(net->FindTriangleIDXZ(Destination()), zWallNet::kNoTriangle);
        EXPECT_LE(xVec3::DistanceXZ(Destination(), xVec3{}), 3.0f + 1e-3f);
    }
    // A bounded wander round a centre off the net finds no point.
    const xVec3 before = Destination();
    // The centre moves to x = 30. With a radius of 2 the nearest reachable point is x = 28, far
    // beyond the net's edge at 5, so no try can succeed.
    steerings.back()->owner->npcEntity->Model()->Mat.pos = xVec3{30.0f, 5.0f, 0.0f};
    EXPECT_EQ(leaves.Act("Action_NPC_Flying_Write_WanderPosition",
                         {{"Radius", 2}, {"HeightAdjustment", {{"HeightAdjustmentType", 0}}}}),
              eTaskState_Fail);
    ExpectNear(Destination(), before, "nothing written");
}

TEST_F(PositionWriters, InsideTheWallNetWritesBackToItsOwnVariableOnly)
{
    Walker(xVec3{0.0f, 5.0f, 0.0f}, 0.0f, true);
    const uint32_t kSpot = xStrHash("Spot");
    ASSERT_TRUE(leaves.Board().Register<xVec3>(kSpot, xVec3{1.0f, 5.0f, 1.0f}, false));
    // The variable is named by its hash, and the same record serves both runs: first with a point
    // inside the net, then with one outside it.
    const json record = {{"VariableName", kSpot}, {"DistanceFromEdge", 0.5}};
    EXPECT_EQ(leaves.Act("Action_NPC_Write_InsideWallnet", record), eTaskState_Complete);
    xVec3 spot;
    ASSERT_TRUE(leaves.Board().Read<xVec3>(kSpot, spot));
    ExpectNear(spot, xVec3{1.0f, 5.0f, 1.0f}, "well inside: as it was");

    // This point is 2 units past the edge at x = 5. The checks below accept a result between 3 and
    // 5, so they do not depend on exactly how far inside it is put.
    leaves.Board().Write<xVec3>(kSpot, xVec3{7.0f, 5.0f, 0.0f});
    EXPECT_EQ(leaves.Act("Action_NPC_Write_InsideWallnet", record), eTaskState_Complete);
    leaves.Board().Read<xVec3>(kSpot, spot);
    EXPECT_LT(spot.x, 5.0f) << "moved inside";
    EXPECT_GT(spot.x, 3.0f) << "near the edge it crossed";
    ExpectNear(Destination(), xVec3{}, "the destination is untouched");
    // "Missing" was never registered on the blackboard, so there is no position to move and the
    // action fails.
    EXPECT_EQ(leaves.Act("Action_NPC_Write_InsideWallnet", {{"VariableName", xStrHash("Missing")}}), eTaskState_Fail);
}

TEST_F(PositionWriters, WithoutSteeringAnNPCHasNoNet)
{
    zNPCBase* npc = Walker(xVec3{0.0f, 5.0f, 0.0f}, 0.0f, true);
    // The steering is set aside, not destroyed, and is put back at the end so that the fixture
    // tears down the NPC it built.
    zNPCSteering* steering = npc->npcSteering;
    npc->npcSteering = nullptr;
    const uint32_t kSpot = xStrHash("Spot");
    leaves.Board().Register<xVec3>(kSpot, xVec3{7.0f, 5.0f, 0.0f}, false);
    EXPECT_EQ(leaves.Act("Action_NPC_Write_InsideWallnet", {{"VariableName", kSpot}}), eTaskState_Fail);
    // The same action without ConstrainToWallnet needs no net. It is the constraint that makes it
    // fail here.
    EXPECT_EQ(leaves.Act("Action_NPC_Write_CurrentPosition", {{"ConstrainToWallnet", true}}), eTaskState_Fail);
    EXPECT_EQ(leaves.Act("Action_NPC_Write_WanderPosition", {{"Radius", 0}}), eTaskState_Complete)
        << "the wander without a net";
    // With no player variable and no net there is no player.
    Fixtures::PlayersAt players({xVec3{1.0f, 5.0f, 0.0f}});
    // A player does stand at (1, 5, 0), so the failure comes from the missing net and not from a
    // lack of players.
    EXPECT_EQ(leaves.Act("Action_NPC_Write_PlayerPosition", {{"PlayerVariable", 0}}), eTaskState_Fail);
    npc->npcSteering = steering;
}

} // namespace zNPCBTPositionWritersTest
