// The NPC actions that walk move points, on NPCs with a body, steering, a wall
// net with a hole and move-point networks written by the tools: the path
// through move points takes successive NPCs onto evenly spread lanes, detours
// through the network only when the destination cannot be walked to straight
// and never searches a network of 200 points; the path follow walks a chain of
// points from the start an event, the target point or the NPC's own point
// gives, fails at once from a point without children and leaves the last
// point passed on the blackboard.
#include "Core/x/xMovePoint.h"
#include "Game/AI/zBlackboard.h"
#include "Game/NPC/zNPCBTClient.h"
#include "Game/NPC/zNPCBTMovePointPaths.h"
#include "Game/NPC/zNPCSteering.h"
#include "Game/Nav/zWallNet.h"
#include "Tests/fixtures/NPCMoverWorld.h"

#include <gtest/gtest.h>

#include <vector>

namespace zNPCBTMovePointPathsTest {

using Fixtures::MovePointDesc;

constexpr uint64_t kNet = 0xA870000000000001ull;
constexpr uint64_t kA = 0xA870000000000010ull;
constexpr uint64_t kB = 0xA870000000000011ull;
constexpr uint64_t kLone = 0xA870000000000012ull;
constexpr uint32_t kMoveVar = 0x5A5A0001;

class MovePointPaths : public Fixtures::NPCMoverWorld
{
protected:
    void SetUp() override
    {
        NPCMoverWorld::SetUp();
        zWallNetSetNPCNetLookup(zNPCSteeringWallNetOf);
    }
    void TearDown() override
    {
        zWallNetSetNPCNetLookup(nullptr);
        NPCMoverWorld::TearDown();
    }

    // A 6 x 6 net of unit cells whose middle 2 x 2 is a hole, in the scene.
    void YardWithHole()
    {
        net = Net(kNet, Fixtures::NetGrid(6, 6, 1.0f, {{2, 2}, {2, 3}, {3, 2}, {3, 3}}));
        ASSERT_NE(net, nullptr);
        File(net);
    }

    // Two points beside the hole, A (0.5, 0.5) leading to B (0.5, 5.5), each
    // with a path variance of 1.
    static std::vector<MovePointDesc> DetourPoints()
    {
        return {{kA, {0.5f, 0.0f, 0.5f}, {kB}, 1, xMovePoint::kFlagStartsOn, 1.0f},
                {kB, {0.5f, 0.0f, 5.5f}, {}, 1, xMovePoint::kFlagStartsOn, 1.0f}};
    }
    std::vector<xMovePoint*> Detour() { return MovePoints(DetourPoints()); }

    zNPCBTPathThruMPsShiftedAction& PathThru(zNPCBase* npc, const xVec3& d, int lanes)
    {
        Board(npc).Write<xVec3>(NPC_VAR_CURRENT_DESTINATION, d);
        nlohmann::json record = MoveRecord({{"NumberOfLanes", lanes}});
        return Build<zNPCBTPathThruMPsShiftedAction>(npc, "Action_NPC_PathThruMPsShifted", record);
    }

    zWallNet* net = nullptr;
};

TEST_F(MovePointPaths, SuccessiveNPCsTakeLanesSpreadFromMinusToPlusAHundred)
{
    YardWithHole();
    std::vector<xMovePoint*> mps = Detour();
    const xVec3 start{3.0f, 0.0f, 0.5f}, goal{3.0f, 0.0f, 5.5f}; // straight across the hole
    const struct
    {
        int lanes;
        std::vector<float> shifts;
    } cases[] = {{3, {-100.0f, 0.0f, 100.0f, -100.0f}}, {1, {0.0f, 0.0f}}};
    for (const auto& c : cases)
    {
        zNPCBTPathThruMPsShiftedAction::laneNumber = 0;
        std::vector<float> got;
        for (size_t i = 0; i < c.shifts.size(); ++i)
        {
            zNPCBase* npc = Mover(start, kNet);
            npc->npcMovePointNetwork = mps[0];
            zNPCBTPathThruMPsShiftedAction& action = PathThru(npc, goal, c.lanes);
            action.Begin();
            EXPECT_EQ(action.startMP, mps[0]);
            EXPECT_EQ(action.endMP, mps[1]);
            EXPECT_EQ(action.currentMP, mps[0]);
            float shift = -1.0f;
            Board(npc).Read<float>(NPC_VAR_PATH_SHIFT_PERCENT, shift);
            got.push_back(shift);
            // The first point moved sideways by the lane's share of its variance.
            xVec3 d{};
            Board(npc).Read<xVec3>(NPC_VAR_CURRENT_DESTINATION, d);
            EXPECT_NEAR(xVec3::Distance(d, *mps[0]->pos), std::abs(shift) / 100.0f, 1e-4f);
            action.End();
        }
        EXPECT_EQ(got, c.shifts) << c.lanes << " lanes";
    }
}

TEST_F(MovePointPaths, ADestinationInStraightReachOrA200PointNetworkIsWalkedStraight)
{
    YardWithHole();
    std::vector<MovePointDesc> descs = DetourPoints();
    for (int i = 0; i < 200; ++i)
    {
        const uint64_t uid = 0xA871000000000000ull + uint64_t(i);
        descs.push_back({uid, {0.5f, 0.0f, 0.5f + 5.0f * float(i) / 199.0f}, {}, 1, xMovePoint::kFlagStartsOn, 0.0f});
        if (i > 0)
            descs[descs.size() - 2].connections = {uid}; // the previous point leads here
    }
    const std::vector<xMovePoint*> all = MovePoints(descs);
    const std::vector<xMovePoint*> small(all.begin(), all.begin() + 2);
    const std::vector<xMovePoint*> big(all.begin() + 2, all.end());
    ASSERT_EQ(big[0]->NetworkGetNumberOfMPs(), 200);

    const struct
    {
        const char* what;
        xMovePoint* network;
        xVec3 goal;
        bool detours;
    } cases[] = {
        {"across the hole, two points", small[0], {3.0f, 0.0f, 5.5f}, true},
        {"across the hole, 200 points", big[0], {3.0f, 0.0f, 5.5f}, false},
        {"in straight reach", small[0], {5.5f, 0.0f, 0.5f}, false},
        {"no network", nullptr, {3.0f, 0.0f, 5.5f}, false},
    };
    for (const auto& c : cases)
    {
        zNPCBase* npc = Mover(xVec3{3.0f, 0.0f, 0.5f}, kNet);
        npc->npcMovePointNetwork = c.network;
        zNPCBTPathThruMPsShiftedAction& action = PathThru(npc, c.goal, 3);
        action.Begin();
        EXPECT_EQ(action.currentMP != nullptr, c.detours) << c.what;
        xVec3 d{};
        Board(npc).Read<xVec3>(NPC_VAR_CURRENT_DESTINATION, d);
        EXPECT_EQ(d == c.goal, !c.detours) << c.what << ": the destination is left as it was";
        action.End();
    }
}

TEST_F(MovePointPaths, TheDetourWalksThroughThePointsAndEndsAtTheDestinationRoundTheHole)
{
    YardWithHole();
    std::vector<xMovePoint*> mps = Detour();
    zNPCBase* npc = Mover(xVec3{3.0f, 0.0f, 0.5f}, kNet);
    npc->npcMovePointNetwork = mps[0];
    zNPCBTPathThruMPsShiftedAction::laneNumber = 1; // the centre lane of three
    const xVec3 goal{3.0f, 0.0f, 5.5f};
    zNPCBTPathThruMPsShiftedAction& action = PathThru(npc, goal, 3);
    action.Begin();
    bool throughHole = false;
    const eTaskState state = Run(npc, action, 1200, [&] {
        const xVec3& p = Position(npc);
        throughHole = throughHole || (p.x > 2.0f && p.x < 4.0f && p.z > 2.0f && p.z < 4.0f);
    });
    EXPECT_EQ(state, eTaskState_Complete);
    EXPECT_FALSE(throughHole);
    EXPECT_EQ(action.currentMP, nullptr) << "past the last point, straight to the destination";
    EXPECT_LT(xVec3::Distance(Position(npc), goal), 1.0f);
}

TEST_F(MovePointPaths, PathFollowFromAPointWithoutChildrenFailsAtOnce)
{
    std::vector<xMovePoint*> mps = MovePoints({{kLone, {0.0f, 0.0f, 2.0f}, {}}});
    zNPCBase* npc = Mover(xVec3{0.0f, 0.0f, 0.0f});
    Board(npc).Write<xMovePoint*>(NPC_VAR_TARGET_MP, mps[0]);
    auto& action = Build<zNPCBTPathFollowMPAction>(
        npc, "Action_NPC_PathFollowMP", {{"PathWidth", 2}, {"MovementData", MoveRecord({{"ArriveTolerance", 0.5}})}});
    action.Begin();
    EXPECT_EQ(action.Update(kDt), eTaskState_Fail);
}

TEST_F(MovePointPaths, PathFollowStartsWhereItsEventSaysWalksTheChainAndLeavesTheLastPointPassed)
{
    std::vector<xMovePoint*> mps =
        MovePoints({{kLone, {9.0f, 0.0f, 9.0f}, {}}, {kA, {0.0f, 0.0f, 0.5f}, {kB}}, {kB, {0.0f, 0.0f, 4.0f}, {}}});
    zNPCBase* npc = Mover(xVec3{0.0f, 0.0f, 0.0f});
    npc->npcMovePoint = mps[0]; // a start the event overrides
    // The event's move type (12, past Custom) walks; its point is A.
    std::vector<uint32_t> payload = {12u, 0u};
    for (uint32_t w : IdWords(kA))
        payload.push_back(w);
    ASSERT_TRUE(Board(npc).Register<zVariableEventData>(
        kMoveVar, Event(zNPCBTPathFollowMPAction::kEventPathFollowStart, payload), false));
    auto& action = Build<zNPCBTPathFollowMPAction>(
        npc, "Action_NPC_PathFollowMP",
        {{"PathWidth", 2}, {"MovementVariable", kMoveVar}, {"MovementData", MoveRecord({{"ArriveTolerance", 0.5}})}});
    action.Begin();
    EXPECT_EQ(action.path.prevMP, mps[1]) << "from A ...";
    EXPECT_EQ(action.path.currMP, mps[2]) << "... to its child";
    EXPECT_FLOAT_EQ(action.followControl.speedLimitXZ, 2.0f) << "a walk";
    EXPECT_EQ(Control(npc), &action.followControl);
    EXPECT_EQ(Run(npc, action, 600), eTaskState_Complete);
    EXPECT_LT(std::abs(Position(npc).z - 4.0f), 0.6f);
    xMovePoint* left = nullptr;
    Board(npc).Read<xMovePoint*>(NPC_VAR_TARGET_MP, left);
    EXPECT_EQ(left, mps[2]) << "the last point passed";
    EXPECT_EQ(Control(npc), nullptr);
}

} // namespace zNPCBTMovePointPathsTest
