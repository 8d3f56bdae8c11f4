// The NPC blackboard writers that need no wall net: the trap and uid positions,
// the patrol, shifted patrol, network, child and network-size move-point
// writers on move points written by the tools, and the player and status
// writers with players standing where the test puts them.
#include "Core/x/xGlobals.h"
#include "Core/x/xMovePoint.h"
#include "Core/x/xRand.h"
#include "Game/AI/zBlackboard.h"
#include "Game/NPC/zNPCBTMovePointWriters.h"
#include "Game/NPC/zNPCBTPlayerWriters.h"
#include "Game/NPC/zNPCBase.h"
#include "Game/NPC/zNPCCombat.h"
#include "Schema/Sext/NPCWriters.h"
#include "Tests/fixtures/BTWorld.h"
#include "Tests/fixtures/MovePointWorld.h"
#include "Tests/fixtures/NPCLeaves.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

namespace zNPCBTBlackboardWritersTest {

using nlohmann::json;
using Fixtures::MovePointDesc;

// Players standing where the test puts them, each a watched scene object;
// some played by the computer, some of the two characters never targeted.
class Players final : public zPlayerQueriesNone
{
public:
    // Each query checks the index against count, so past it a caller gets null, false or -1, and
    // ModelPosition leaves p as it was.
    xBase* Player(int i) const override { return i < count ? objects[i] : nullptr; }
    bool ModelPosition(int i, xVec3& p) const override { return i < count ? (p = at[i], true) : false; }
    bool IsAI(int i) const override { return i < count && ai[i]; }
    int PlayerName(int i) const override { return i < count ? names[i] : -1; }

    // The arrays hold four, so count must stay at 4 or below. The global numPlayers is a separate
    // number which the tests keep equal to this one.
    int count = 0;
    xBase* objects[4] = {};
    xVec3 at[4] = {};
    bool ai[4] = {};
    // Characters 2 and 3 are left out, as the target writer never counts them; a test that wants
    // one writes it here.
    int names[4] = {0, 1, 4, 5};
};

// SetUp puts a move-point world, the players and one NPC behind the leaf builders. A test then
// places what an action needs, runs it, mostly with leaves.Act(), and reads the outcome back from
// the blackboard.
class BlackboardWriters : public Fixtures::BTWorld
{
protected:
    void SetUp() override
    {
        BTWorld::SetUp();
        world.emplace();
        // PlayersAt() fills the global player container with pointers that lead to no player, so
        // the old contents are kept and put back in TearDown.
        savedPlayers_ = xglobals->players;
        xglobals->players = {};
        zSetPlayerQueries(&players);
        npc.npcStatus.lastPos = xVec3{0.0f, 0.0f, 0.0f};
        leaves.Init(&npc);
    }
    void TearDown() override
    {
        // The global query hook points at a member of this fixture, so it is taken away before the
        // member goes.
        zSetPlayerQueries(nullptr);
        xglobals->players = savedPlayers_;
        world.reset();
        BTWorld::TearDown();
    }

    // Players at x = each distance on the X axis, watched.
    void PlayersAt(std::vector<float> xs)
    {
        players.count = int(xs.size());
        xglobals->players.numPlayers = players.count;
        for (int i = 0; i < players.count; ++i)
        {
            players.at[i] = xVec3{xs[size_t(i)], 0.0f, 0.0f};
            // The entries 0x1000, 0x2000 and so on serve for comparing: they are distinct and not
            // null, and must not be dereferenced.
            xglobals->players.playerArray[i] = reinterpret_cast<zPlayer*>(uintptr_t{0x1000} * (i + 1));
            // Player i's scene object has the id 0x700 + i, which is how the tests tell whom an
            // event reached.
            players.objects[i] = world->logic.Add(0x700 + uint64_t(i), "Counter");
            ASSERT_NE(players.objects[i], nullptr);
            players.objects[i]->baseFlags |= XBASE_ENABLED;
            Fixtures::LogicWorld::Watch(players.objects[i]);
        }
    }
    zPlayer* PlayerVar(uint32_t key)
    {
        zPlayer* p = nullptr;
        leaves.Board().Read<zPlayer*>(key, p);
        return p;
    }
    xMovePoint* PointVar(uint32_t key)
    {
        xMovePoint* p = nullptr;
        leaves.Board().Read<xMovePoint*>(key, p);
        return p;
    }
    xVec3 Destination()
    {
        xVec3 d{};
        leaves.Board().Read<xVec3>(NPC_VAR_CURRENT_DESTINATION, d);
        return d;
    }
    zPlayer* Entry(int i) const { return xglobals->players.playerArray[i]; }

    // An optional lets the world be made after BTWorld::SetUp() and destroyed before
    // BTWorld::TearDown(), which the lifetime of a plain member would not allow.
    std::optional<Fixtures::MovePointWorld> world;
    Players players;
    zNPCBase npc{nullptr};
    Fixtures::NPCLeaves leaves;

private:
    zPlayerContainer savedPlayers_{};
};

// --- Positions by uid and the trap ---------------------------------------------------------

TEST_F(BlackboardWriters, TheUidPositionIsAMovePointsAndTheTrapsIsCopied)
{
    xMovePoint* point = world->Add({0x501, xVec3{1, 2, 3}, {}});
    xBase* counter = world->logic.Add(0x502, "Counter");
    ASSERT_TRUE(point && counter);
    // The counter is put on the scene's list for its type so that its uid can be found; the
    // failure below then comes from what it is and not from a failed lookup.
    world->scene.baseInfo[counter->typeID].PushBack(counter);
    const uint32_t kUid = xStrHash("Where");
    Sext::uid id{};
    leaves.Board().Register<Sext::uid>(kUid, id, false);
    const json record = {{"VariableName", kUid}};
    EXPECT_EQ(leaves.Act("Action_NPC_Write_BlackboardUidPosition", record), eTaskState_Fail) << "uid 0";
    id.Set(0x502);
    leaves.Board().Write<Sext::uid>(kUid, id);
    EXPECT_EQ(leaves.Act("Action_NPC_Write_BlackboardUidPosition", record), eTaskState_Fail) << "not a move point";
    id.Set(0x501);
    leaves.Board().Write<Sext::uid>(kUid, id);
    EXPECT_EQ(leaves.Act("Action_NPC_Write_BlackboardUidPosition", record), eTaskState_Complete);
    EXPECT_EQ(Destination(), (xVec3{1, 2, 3}));
    world->scene.baseInfo[counter->typeID].Remove(counter);

    leaves.Board().Write<xVec3>(NPC_VAR_TRAP_POS, xVec3{4, 5, 6});
    EXPECT_EQ(leaves.Act("Action_NPC_Write_TrapPosition"), eTaskState_Complete);
    EXPECT_EQ(Destination(), (xVec3{4, 5, 6}));
}

// --- Move points ---------------------------------------------------------------------------

TEST_F(BlackboardWriters, APatrolStartsAtHomeThenTakesChildrenAndStopsAtAPointWithout)
{
    EXPECT_EQ(leaves.Act("Action_NPC_Write_PatrolMovePoint"), eTaskState_Fail) << "no move point";
    const auto points = world->Build({{0x11, {0, 0, 0}, {0x12}}, {0x12, {4, 0, 0}, {}}});
    npc.npcMovePoint = points[0];
    // No target has been written yet, so the first run takes the NPC's own point, and the second
    // takes that point's child.
    EXPECT_EQ(leaves.Act("Action_NPC_Write_PatrolMovePoint"), eTaskState_Complete);
    EXPECT_EQ(PointVar(NPC_VAR_TARGET_MP), points[0]);
    EXPECT_EQ(leaves.Act("Action_NPC_Write_PatrolMovePoint"), eTaskState_Complete);
    EXPECT_EQ(PointVar(NPC_VAR_TARGET_MP), points[1]);
    EXPECT_EQ(Destination(), (xVec3{4, 0, 0}));
    // The end of the line: nothing changes and it completes.
    leaves.Board().Write<xVec3>(NPC_VAR_CURRENT_DESTINATION, xVec3{9, 9, 9});
    EXPECT_EQ(leaves.Act("Action_NPC_Write_PatrolMovePoint"), eTaskState_Complete);
    EXPECT_EQ(PointVar(NPC_VAR_TARGET_MP), points[1]);
    // The (9, 9, 9) written above survives, which shows that the destination was left alone and
    // not written again from the same point.
    EXPECT_EQ(Destination(), (xVec3{9, 9, 9}));
}

TEST_F(BlackboardWriters, ShiftedPatrolsSpreadOverTheLanesInTurnAndWalkOnAPointAhead)
{
    const auto points = world->Build({{0x11, {0, 0, 0}, {0x12}, 1, xMovePoint::kFlagStartsOn, 2.0f},
                                      {0x12, {0, 0, 4}, {0x13}, 1, xMovePoint::kFlagStartsOn, 2.0f},
                                      {0x13, {0, 0, 8}, {}, 1, xMovePoint::kFlagStartsOn, 2.0f}});
    npc.npcMovePoint = points[0];
    npc.npcStatus.lastPos = xVec3{0, 0, -4};
    // The lane counter is static, shared by NPCs and by tests, so it is set to a known start.
    zNPCBTWritePatrolMovePointShiftedAction::laneNumber = 0;
    // With 3 lanes the counter values 0, 1 and 2 give shifts of -100, 0 and 100 percent, and 3
    // wraps round to -100. With one lane, or none, there is nothing to spread over and the shift
    // is 0.
    const struct
    {
        uint32_t lanes;
        float shift;
    } starts[] = {{3, -100.0f}, {3, 0.0f}, {3, 100.0f}, {3, -100.0f}, {1, 0.0f}, {0, 0.0f}};
    for (const auto& s : starts)
    {
        // Each start is a new NPC's first run.
        leaves.Board().Write<xMovePoint*>(NPC_VAR_TARGET_MP, nullptr);
        EXPECT_EQ(leaves.Act("Action_NPC_Write_PatrolMovePointShifted", {{"NumberOfLanes", s.lanes}}),
                  eTaskState_Complete);
        float shift = 1.0f;
        leaves.Board().Read<float>(NPC_VAR_PATH_SHIFT_PERCENT, shift);
        EXPECT_FLOAT_EQ(shift, s.shift) << s.lanes << " lanes";
        EXPECT_EQ(PointVar(NPC_VAR_TARGET_MP), points[0]);
        EXPECT_EQ(PointVar(NPC_VAR_NEXT_TARGET_MP), points[1]);
    }
    EXPECT_EQ(zNPCBTWritePatrolMovePointShiftedAction::laneNumber, 6u) << "one lane still counts";

    // On the right-hand lane, heading +Z: the destination lies off the path in X.
    leaves.Board().Write<float>(NPC_VAR_PATH_SHIFT_PERCENT, 100.0f);
    // The target is still the first point from the last start, so this run moves on: 0x12 becomes
    // the target and 0x13 the one after.
    EXPECT_EQ(leaves.Act("Action_NPC_Write_PatrolMovePointShifted", {{"NumberOfLanes", 3}}), eTaskState_Complete);
    EXPECT_EQ(PointVar(NPC_VAR_TARGET_MP), points[1]);
    EXPECT_EQ(PointVar(NPC_VAR_NEXT_TARGET_MP), points[2]);
    // A shift of 100 percent of the point's variance 2.0 is 2.0 in X. The check takes the absolute
    // value and so leaves open on which side the lane lies.
    EXPECT_NEAR(std::fabs(Destination().x), 2.0f, 1e-4f) << "the whole path variance aside";
    EXPECT_FLOAT_EQ(Destination().z, 4.0f);
}

TEST_F(BlackboardWriters, TheNetworkPointFollowsItsChoice)
{
    const auto points = world->Build({{0x11, {0, 0, 0}, {0x12}}, {0x12, {5, 0, 0}, {0x13}}, {0x13, {10, 0, 0}, {}}});
    const char* type = "Action_NPC_Write_NetworkMovePoint";
    EXPECT_EQ(leaves.Act(type, {{"Choice", 3}}), eTaskState_Fail) << "no network";
    npc.npcMovePoint = points[0];
    // From x = 9 the points at 0, 5 and 10 are 9, 4 and 1 away, so 0x13 is the closest and 0x11
    // the farthest.
    npc.npcStatus.lastPos = xVec3{9, 0, 0};
    // Closest is measured from the perception target, unlike ClosestToMe, so it fails without one
    // even though the NPC's position is known.
    EXPECT_EQ(leaves.Act(type, {{"Choice", "eMovePointType_Closest"}}), eTaskState_Fail) << "no perception target";
    EXPECT_EQ(leaves.Act(type, {{"Choice", "eMovePointType_ClosestToMe"}}), eTaskState_Complete);
    EXPECT_EQ(PointVar(NPC_VAR_TARGET_MP), points[2]);
    EXPECT_EQ(leaves.Act(type, {{"Choice", "eMovePointType_FarthestToMe"}}), eTaskState_Complete);
    EXPECT_EQ(PointVar(NPC_VAR_TARGET_MP), points[0]);
    EXPECT_EQ(Destination(), (xVec3{0, 0, 0}));
    EXPECT_EQ(leaves.Act(type, {{"Choice", "eMovePointType_Random"}}), eTaskState_Complete);
    EXPECT_EQ(leaves.Act(type, {{"Choice", 7}}), eTaskState_Fail);

    const uint32_t kCount = xStrHash("Count");
    leaves.Board().Register<int>(kCount, -1, false);
    EXPECT_EQ(leaves.Act("Action_NPC_Write_NumberOfMovepoints", {{"VariableName", kCount}}), eTaskState_Complete);
    int count = 0;
    leaves.Board().Read<int>(kCount, count);
    EXPECT_EQ(count, 3);
}

TEST_F(BlackboardWriters, AChildPointAvoidsThePlayerAndKeepsTheFirstChoice)
{
    const auto points = world->Build({{0x11, {0, 0, 0}, {0x12, 0x13}},
                                      {0x12, {5, 0, 0}, {}, 1, 0}, // off
                                      {0x13, {0, 0, 5}, {}}});
    npc.npcMovePoint = points[0];
    const char* type = "Action_NPC_Write_ChildMovePoint";
    PlayersAt({0.0f, 0.0f});
    EXPECT_EQ(leaves.Act(type, {{"ExcludeRadius", 5}}), eTaskState_Fail) << "two players";
    players.count = xglobals->players.numPlayers = 1;
    players.at[0] = xVec3{0, 0, 5}; // on the only child that is on
    // The other child at (5, 0, 0) is about 7.1 from the player, outside the radius of 5, so it is
    // ruled out by being off and not by the distance.
    EXPECT_EQ(leaves.Act(type, {{"ExcludeRadius", 5}}), eTaskState_Fail);
    players.at[0] = xVec3{0, 0, 20};
    EXPECT_EQ(leaves.Act(type, {{"ExcludeRadius", 5}}), eTaskState_Complete);
    EXPECT_EQ(PointVar(NPC_VAR_TARGET_MP), points[2]);
    EXPECT_EQ(Destination(), (xVec3{0, 0, 5}));

    // With StopOnFirst a second run keeps the target.
    leaves.Board().Write<xMovePoint*>(NPC_VAR_TARGET_MP, points[1]);
    // The target is the point that is off, which the action would not choose by itself, so finding
    // it again shows that it was kept.
    EXPECT_EQ(leaves.Act(type, {{"StopOnFirst", true}}), eTaskState_Complete);
    EXPECT_EQ(PointVar(NPC_VAR_TARGET_MP), points[1]);
    EXPECT_EQ(leaves.Act(type, {{"StopOnFirst", false}}), eTaskState_Complete);
    EXPECT_EQ(PointVar(NPC_VAR_TARGET_MP), points[2]);
}

// --- Players ---------------------------------------------------------------------------------

TEST_F(BlackboardWriters, TheTargetIsTheBestScoringPlayerAboveZero)
{
    PlayersAt({3.0f, 8.0f});
    // A period of -1 makes the choice a single one that completes at once; a positive period keeps
    // the action running, as the next test shows.
    const json scored = {{"UpdatePeriod", -1}, {"Distance", {{"Weight", 1}, {"MaxDistance", 10}}}};
    zBTAction* built = leaves.Build("Action_NPC_Write_TargetPlayer", scored);
    auto* target = static_cast<zNPCBTWriteTargetPlayerAction*>(built);
    // The argument is the squared distance, and the score is 1 minus its share of the squared
    // range: 1 - 9/100 = 0.91 at 3 units, 1 - 64/100 = 0.36 at 8.
    EXPECT_NEAR(target->FindWeightedDistance(9.0f), 0.91f, 1e-6f);
    EXPECT_NEAR(target->FindWeightedDistance(64.0f), 0.36f, 1e-6f);
    leaves.actions.Destroy(built);
    EXPECT_EQ(leaves.Act("Action_NPC_Write_TargetPlayer", scored), eTaskState_Complete) << "chosen once";
    EXPECT_EQ(PlayerVar(NPC_VAR_CURRENT_PLAYER), Entry(0));

    json excluding = scored;
    excluding["Distance"] = {{"Weight", 1}, {"MaxDistance", 5}, {"ExcludeBeyondMaxDist", true}};
    built = leaves.Build("Action_NPC_Write_TargetPlayer", excluding);
    target = static_cast<zNPCBTWriteTargetPlayerAction*>(built);
    // With a range of 5 the squared limit is 25: 64 lies beyond it and scores -1, while 9 gives 1
    // - 9/25 = 0.64.
    EXPECT_FLOAT_EQ(target->FindWeightedDistance(64.0f), -1.0f);
    EXPECT_NEAR(target->FindWeightedDistance(9.0f), 0.64f, 1e-6f);
    leaves.actions.Destroy(built);
    // Both beyond the range: each scores -1 and none is chosen.
    players.at[0] = xVec3{9, 0, 0};
    players.at[1] = xVec3{6, 0, 0};
    EXPECT_EQ(leaves.Act("Action_NPC_Write_TargetPlayer", excluding), eTaskState_Fail);

    // With every weight 0 no player scores above 0.
    EXPECT_EQ(leaves.Act("Action_NPC_Write_TargetPlayer", {{"UpdatePeriod", -1}}), eTaskState_Fail);
    // The player chosen at the start is no longer on the board: a choice that fails clears the
    // variable.
    EXPECT_EQ(PlayerVar(NPC_VAR_CURRENT_PLAYER), nullptr);

    // Human counts; an AI player excluded scores -1; characters 2 and 3 never count.
    players.ai[0] = true;
    // Player 0 is AI and scores -1, while player 1 is human and scores the weight of 0.5; distance
    // has no weight here.
    json human = {{"UpdatePeriod", -1}, {"HumanAI", {{"Weight", 0.5}, {"ExcludeIfAI", true}}}};
    EXPECT_EQ(leaves.Act("Action_NPC_Write_TargetPlayer", human), eTaskState_Complete);
    EXPECT_EQ(PlayerVar(NPC_VAR_CURRENT_PLAYER), Entry(1));
    players.names[1] = 2;
    EXPECT_EQ(leaves.Act("Action_NPC_Write_TargetPlayer", human), eTaskState_Fail);
}

TEST_F(BlackboardWriters, ATargetKeptByItsPeriodIsNotSwitchedOrToldAgain)
{
    PlayersAt({3.0f, 8.0f});
    const json record = {{"UpdatePeriod", 2.0},
                         {"CheckSwitch", true},
                         {"NotifyPlayer", true},
                         {"Distance", {{"Weight", 1}, {"MaxDistance", 10}}}};
    zBTAction* action = leaves.Build("Action_NPC_Write_TargetPlayer", record);
    action->Begin();
    // The first update chooses at once instead of waiting for the period, and there is no earlier
    // target to send an exit event to.
    EXPECT_EQ(action->Update(0.5f), eTaskState_Running);
    EXPECT_EQ(PlayerVar(NPC_VAR_CURRENT_PLAYER), Entry(0));
    ASSERT_EQ(world->logic.received.size(), 1u);
    EXPECT_EQ(world->logic.received[0].event, zNPCBTWriteTargetPlayerAction::kEventTargetingEnemyEnter);
    EXPECT_EQ(world->logic.received[0].to, 0x700u);

    // Within the period nothing is chosen, even when the players move.
    players.at[0] = xVec3{9, 0, 0};
    players.at[1] = xVec3{1, 0, 0};
    // Three updates of 0.5 s make 1.5 s, short of the period of 2 s, so player 0 stays the target
    // although player 1 is now nearer.
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(action->Update(0.5f), eTaskState_Running);
    EXPECT_EQ(PlayerVar(NPC_VAR_CURRENT_PLAYER), Entry(0));
    // The period is out: the switch tells both players.
    world->logic.received.clear();
    EXPECT_EQ(action->Update(0.5f), eTaskState_Running);
    // The fourth update since the choice brings the time to 2.0 s and this fifth one to 2.5 s.
    // Running both keeps the test from depending on whether the period ends at exactly 2 s or just
    // after.
    EXPECT_EQ(action->Update(0.5f), eTaskState_Running);
    EXPECT_EQ(PlayerVar(NPC_VAR_CURRENT_PLAYER), Entry(1));
    ASSERT_EQ(world->logic.received.size(), 2u);
    EXPECT_EQ(world->logic.received[0].event, zNPCBTWriteTargetPlayerAction::kEventTargetingEnemyExit);
    EXPECT_EQ(world->logic.received[0].to, 0x700u);
    EXPECT_EQ(world->logic.received[1].event, zNPCBTWriteTargetPlayerAction::kEventTargetingEnemyEnter);
    EXPECT_EQ(world->logic.received[1].to, 0x701u);

    // The same best at the next choice: no event, no write, running on.
    world->logic.received.clear();
    // Begin() starts the choosing anew, so the next update chooses without waiting, and the best
    // player is the one already on the board.
    action->Begin();
    leaves.Board().Write<zPlayer*>(NPC_VAR_CURRENT_PLAYER, Entry(1));
    EXPECT_EQ(action->Update(0.5f), eTaskState_Running);
    EXPECT_TRUE(world->logic.received.empty());
    action->End();
    leaves.actions.Destroy(action);
}

TEST_F(BlackboardWriters, ClosestLockedAndResetPlayersAndTheStatusFlags)
{
    PlayersAt({3.0f, 1.0f});
    players.ai[1] = true;
    EXPECT_EQ(leaves.Act("Action_NPC_Write_ClosestPlayer"), eTaskState_Complete);
    EXPECT_EQ(PlayerVar(NPC_VAR_CURRENT_PLAYER), Entry(0)) << "the nearer one is AI";
    EXPECT_EQ(leaves.Act("Action_NPC_Write_LockedPlayer"), eTaskState_Complete);
    EXPECT_EQ(PlayerVar(NPC_VAR_LOCKED_PLAYER), Entry(0));
    EXPECT_EQ(leaves.Act("Action_NPC_Reset_CurrentPlayer"), eTaskState_Complete);
    EXPECT_EQ(PlayerVar(NPC_VAR_CURRENT_PLAYER), nullptr);
    players.ai[0] = true;
    EXPECT_EQ(leaves.Act("Action_NPC_Write_ClosestPlayer"), eTaskState_Fail) << "only AI players";

    const uint32_t kHP = xStrHash("HP");
    leaves.Board().Register<float>(kHP, 0.0f, false);
    EXPECT_EQ(leaves.Act("Action_NPC_Write_CurHitPoints", {{"VariableName", kHP}}), eTaskState_Fail) << "no combat";
    zNPCCombat combat;
    combat.baseCombat.currentHitPoints = 7.5f;
    combat.baseCombat.maximumHitPoints = 10.0f;
    npc.npcCombat = &combat;
    float hp = 0.0f;
    EXPECT_EQ(leaves.Act("Action_NPC_Write_CurHitPoints", {{"VariableName", kHP}}), eTaskState_Complete);
    leaves.Board().Read<float>(kHP, hp);
    EXPECT_FLOAT_EQ(hp, 7.5f);
    EXPECT_EQ(leaves.Act("Action_NPC_Write_MaxHitPoints", {{"VariableName", kHP}}), eTaskState_Complete);
    leaves.Board().Read<float>(kHP, hp);
    EXPECT_FLOAT_EQ(hp, 10.0f);
    EXPECT_EQ(leaves.Act("Action_NPC_Write_MaxHitPoints", {{"VariableName", xStrHash("Missing")}}), eTaskState_Fail);
    // combat is a local while npc lives on into TearDown, so the pointer is cleared before combat
    // goes out of scope.
    npc.npcCombat = nullptr;

    const struct
    {
        const char* type;
        uint32_t key;
    } flags[] = {{"Action_NPC_Set_NeedCombatCleanup", NPC_VAR_NEED_COMBAT_CLEANUP},
                 {"Action_NPC_Set_NeedCombatTargetingCleanup", NPC_VAR_NEED_COMBAT_TARGETING_CLEANUP}};
    for (const auto& f : flags)
    {
        // A value of 3 shows that the number is stored as it is and not cut down to 0 or 1.
        EXPECT_EQ(leaves.Act(f.type, {{"Value", 3}}), eTaskState_Complete) << f.type;
        int value = 0;
        leaves.Board().Read<int>(f.key, value);
        EXPECT_EQ(value, 3) << f.type;
    }
}

} // namespace zNPCBTBlackboardWritersTest
