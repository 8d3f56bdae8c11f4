// The NPC perception-driven actions and the gopher's next move point, on NPCs
// with a body, steering, an animation player and a perception whose targets
// and answers the test sets: the monitor's events in table order for changes
// only, following a target (or the NPC's own place with an empty slot), the
// two position writers, and the gopher walking its network towards its target
// point, then on to a weighted child. Records and move points are written by
// the tools.
#include "Core/x/xMovePoint.h"
#include "Core/x/xOGModel.h"
#include "Core/x/xRand.h"
#include "Game/AI/zBlackboard.h"
#include "Game/NPC/zNPCBTClient.h"
#include "Game/NPC/zNPCBTPerceptionActions.h"
#include "Game/NPC/zNPCPerception.h"
#include "Game/NPC/zNPCSteering.h"
#include "Tests/fixtures/NPCMoverWorld.h"

#include <gtest/gtest.h>

#include <map>
#include <vector>

namespace zNPCBTPerceptionActionsTest {

constexpr uint64_t kA = 0xA874000000000001ull;
constexpr uint64_t kB = 0xA874000000000002ull;
constexpr uint64_t kC = 0xA874000000000003ull;
constexpr uint64_t kD = 0xA874000000000004ull;

std::vector<uint32_t> sent; // the events the NPC under test received, in order

int RecordEvent(xBase*, xBase*, uint32_t event, Sext::EventAny*)
{
    sent.push_back(event);
    return 1;
}

class Perceiving : public Fixtures::NPCMoverWorld
{
protected:
    void TearDown() override
    {
        for (zNPCBase* npc : npcs)
            npc->npcPerception = nullptr;
        NPCMoverWorld::TearDown();
        sent.clear();
    }

    // The NPC's perception (empty slots, nothing perceived).
    zNPCPerception& Perception(zNPCBase* npc)
    {
        perceptions.emplace_back();
        zNPCPerception& p = perceptions.back();
        p.owner = npc;
        npc->npcPerception = &p;
        return p;
    }

    // Slot `slot` holds `target`; `perceived` lists the types that perceive it.
    static void Target(zNPCPerception& p, int slot, xEnt* target, std::vector<int> perceived = {})
    {
        p.targets[slot].targetEnt = target;
        p.targetBitMask |= 1u << slot;
        for (int t = 0; t < zNPCBTMonitorPerceptionAction::kTypes; ++t)
            Answer(p, slot, t, false);
        for (int t : perceived)
            Answer(p, slot, t, true);
    }
    static void Answer(zNPCPerception& p, int slot, int type, bool perceived)
    {
        p.targets[slot].types[type].isDirty = false;
        p.targets[slot].types[type].isPerceived = perceived;
    }

    std::deque<zNPCPerception> perceptions;
};

TEST_F(Perceiving, TheMonitorSendsEachChangeInTableOrderAndNothingForWhatWasOnAtBegin)
{
    zNPCBase* npc = Mover(xVec3{0.0f, 0.0f, 0.0f});
    zNPCBase* other = Mover(xVec3{4.0f, 0.0f, 0.0f});
    npc->eventFunc = &RecordEvent;
    npc->baseFlags |= XBASE_ENABLED; // it takes events
    zNPCPerception& p = Perception(npc);
    Target(p, 0, other->npcEntity, {3}); // visible before the action begins
    auto& monitor = Build<zNPCBTMonitorPerceptionAction>(npc, "Action_NPC_MonitorPerception");
    monitor.Begin();
    EXPECT_EQ(monitor.Update(kDt), eTaskState_Running);
    EXPECT_TRUE(sent.empty()) << "visible already at the start";

    // Engageable and reachable on in one frame: reachable (0) first.
    Answer(p, 0, 5, true);
    Answer(p, 0, 0, true);
    EXPECT_EQ(monitor.Update(kDt), eTaskState_Running);
    EXPECT_EQ(sent, (std::vector<uint32_t>{0xA6261843, 0xC672A958}));
    sent.clear();

    // Visible off, and a type that went off and on between two updates.
    Answer(p, 0, 3, false);
    Answer(p, 0, 5, false);
    Answer(p, 0, 5, true);
    monitor.Update(kDt);
    EXPECT_EQ(sent, (std::vector<uint32_t>{0x530753AC})) << "\"NPC Lost Perception Visible\" only";

    npc->npcPerception = nullptr;
    EXPECT_EQ(monitor.Update(kDt), eTaskState_Fail) << "without perception";
    monitor.End();
}

TEST_F(Perceiving, FollowingAnEmptySlotCompletesAtOnceAndATargetIsFollowedAsItMoves)
{
    zNPCBase* npc = Mover(xVec3{0.0f, 0.0f, 0.0f});
    zNPCBase* other = Mover(xVec3{0.0f, 0.0f, 6.0f});
    zNPCPerception& p = Perception(npc);
    const nlohmann::json movement = MoveRecord();
    for (int target : {1, 0, 5}) // an empty slot, and two bytes that name none
    {
        auto& follow = Build<zNPCBTFollowPerceptionTargetAction>(
            npc, "Action_NPC_FollowPerceptionTarget",
            {{"Target", target}, {"MovementData", movement}, {"EndActionWhenArrived", true}});
        follow.Begin();
        EXPECT_EQ(Control(npc), &follow.moveToControl);
        EXPECT_EQ(follow.Update(kDt), eTaskState_Complete) << "target byte " << target;
        follow.End();
    }

    Target(p, 1, other->npcEntity);
    auto& follow = Build<zNPCBTFollowPerceptionTargetAction>(
        npc, "Action_NPC_FollowPerceptionTarget",
        {{"Target", 2}, {"MovementData", movement}, {"EndActionWhenArrived", false}});
    follow.Begin();
    EXPECT_EQ(follow.moveToControl.headingCalcType, eHeadingCalcType_UseVel) << "the record's heading";
    EXPECT_EQ(Run(npc, follow, 30), eTaskState_Running);
    EXPECT_GT(Position(npc).z, 0.1f);
    Position(other) = xVec3{3.0f, 0.0f, 6.0f};
    EXPECT_EQ(Run(npc, follow, 1), eTaskState_Running);
    EXPECT_TRUE(*follow.moveToControl.destination.pDest == (xVec3{3.0f, 0.0f, 6.0f})) << "re-aimed";
    Layer(npc).State = nullptr; // nothing plays: its animation has stopped
    EXPECT_EQ(Run(npc, follow, 1), eTaskState_Fail);
}

TEST_F(Perceiving, ThePositionWritersWriteATargetsPositionTheFlyingOneAtItsHeightAndFailForAnEmptySlot)
{
    zNPCBase* npc = Mover(xVec3{0.0f, 0.0f, 0.0f});
    zNPCBase* other = Mover(xVec3{2.0f, 3.0f, 4.0f});
    Position(other) = xVec3{2.0f, 3.0f, 4.0f};
    zNPCPerception& p = Perception(npc);
    Target(p, 0, other->npcEntity);
    const xVec3 before{9.0f, 9.0f, 9.0f};
    const struct
    {
        const char* type;
        nlohmann::json record;
        eTaskState answer;
        xVec3 written;
    } cases[] = {
        {"Action_NPC_Write_PerceptionTargetPosition", {{"Target", 1}}, eTaskState_Complete, {2.0f, 3.0f, 4.0f}},
        {"Action_NPC_Write_PerceptionTargetPosition", {{"Target", 2}}, eTaskState_Fail, before},
        {"Action_NPC_Write_PerceptionTargetPosition", {{"Target", 0}}, eTaskState_Fail, before},
        {"Action_NPC_Flying_Write_PerceptionTargetPosition",
         {{"Target", 1},
          {"HeightAdjustment",
           {{"HeightAdjustmentType", "eFlyingNPCHeightAdjustmentType_Fixed"}, {"Fixed", {{"YOffset", 1.5}}}}}},
         eTaskState_Complete,
         {2.0f, 4.5f, 4.0f}},
    };
    for (const auto& c : cases)
    {
        Board(npc).Write<xVec3>(NPC_VAR_CURRENT_DESTINATION, before);
        auto& writer = Build<zNPCBTWritePerceptionTargetPositionAction>(npc, c.type, c.record);
        EXPECT_EQ(writer.Update(kDt), c.answer) << c.type << " " << c.record.dump();
        xVec3 d{};
        Board(npc).Read<xVec3>(NPC_VAR_CURRENT_DESTINATION, d);
        EXPECT_TRUE(d == c.written) << c.type << " " << c.record.dump() << ": " << d.x << ", " << d.y << ", " << d.z;
    }
    npc->npcPerception = nullptr;
    auto& blind = Build<zNPCBTWritePerceptionTargetPositionAction>(npc, cases[0].type, cases[0].record);
    EXPECT_EQ(blind.Update(kDt), eTaskState_Fail) << "without perception";
}

TEST_F(Perceiving, AGopherWalksItsNetworkToItsTargetThenOnToAWeightedChildNeverItself)
{
    init_genrand(147);
    // A -> B; B -> B (itself), C (weight 3), D (weight 1).
    std::vector<xMovePoint*> mps = MovePoints({{kA, {0.0f, 0.0f, 0.0f}, {kB}},
                                                 {kB, {0.0f, 0.0f, 4.0f}, {kB, kC, kD}},
                                                 {kC, {4.0f, 0.0f, 4.0f}, {}, 3},
                                                 {kD, {-4.0f, 0.0f, 4.0f}, {}, 1}});
    zNPCBase* npc = Mover(xVec3{0.1f, 0.0f, 0.2f});
    Board(npc).Write<xMovePoint*>(NPC_VAR_TARGET_MP, mps[3]);
    EXPECT_EQ(LeavesOf(npc).Act("Action_NPC_Write_Gopher_NextMovepoint"), eTaskState_Fail) << "no point of its own";
    npc->npcMovePoint = mps[0];

    // From A towards D: B next.
    EXPECT_EQ(LeavesOf(npc).Act("Action_NPC_Write_Gopher_NextMovepoint"), eTaskState_Complete);
    xMovePoint* next = nullptr;
    Board(npc).Read<xMovePoint*>(NPC_VAR_TARGET_MP, next);
    EXPECT_EQ(next, mps[1]);
    xVec3 d{};
    Board(npc).Read<xVec3>(NPC_VAR_CURRENT_DESTINATION, d);
    EXPECT_TRUE(d == *mps[1]->pos);

    // Standing on its target B: a child by weight.
    Position(npc) = xVec3{0.0f, 0.0f, 3.9f};
    std::map<xMovePoint*, int> chosen;
    for (int i = 0; i < 400; ++i)
    {
        Board(npc).Write<xMovePoint*>(NPC_VAR_TARGET_MP, mps[1]);
        ASSERT_EQ(LeavesOf(npc).Act("Action_NPC_Write_Gopher_NextMovepoint"), eTaskState_Complete);
        Board(npc).Read<xMovePoint*>(NPC_VAR_TARGET_MP, next);
        ++chosen[next];
    }
    EXPECT_EQ(chosen.count(mps[1]), 0u) << "never the point itself";
    EXPECT_EQ(chosen[mps[2]] + chosen[mps[3]], 400);
    EXPECT_NEAR(chosen[mps[2]] / 400.0, 0.75, 0.08) << "C weighs 3, D 1";

    Board(npc).Write<xMovePoint*>(NPC_VAR_TARGET_MP, static_cast<xMovePoint*>(nullptr));
    EXPECT_EQ(LeavesOf(npc).Act("Action_NPC_Write_Gopher_NextMovepoint"), eTaskState_Fail) << "no target";
}

} // namespace zNPCBTPerceptionActionsTest
