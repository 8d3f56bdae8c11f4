// Behaviour-tree records: trees and sets under their types, the node records and
// the NPC actions' movement data under their any-type keys, and the unions whose
// variant decides what the fix relocates.
#include "Engine/Util/RTTID.h"
#include "Schema/Sext/BehaviorTree.h"
#include "Schema/Sext/Events.h"
#include "Schema/Sext/NPCMoveRecords.h"
#include "Tools/Records/RecordJson.h"
#include "Tests/fixtures/RecordBlob.h"

#include <gtest/gtest.h>

#include <vector>

namespace BehaviorTreeTest {

using json = nlohmann::json;
using Fixtures::RecordBlob;

constexpr uint32_t kMoveTo = 0xEE05B233; // Action_NPC_MoveTo

class BehaviorTreeRecords : public ::testing::Test
{
protected:
    void SetUp() override { Util::RTTID_TableInit(); }
};

// Covers two ways of finding a record: trees and sets by their type, nodes and actions by the key
// that an event or a leaf carries.
TEST_F(BehaviorTreeRecords, TreesAndSetsFixWithTheirRecordsAndNodesAndActionsHaveTheirKeys)
{
    const Fixtures::TypeRecord types[] = {{"BehaviorTree", 72}, {"BehaviorSet", 24}};
    Fixtures::ExpectFixedByRecords(types);
    // The size belongs to the check as much as the name does, because it decides how many bytes
    // the fix demands. The plain movement data takes 36 bytes; Action_NPC_MoveTo takes 44, so 8
    // are left for fields of its own.
    struct Key
    {
        uint32_t key;
        const char* name;
        size_t size;
    } const keys[] = {
        {0xA9B107CD, "SelectorNode", 20},
        {0x2B5A1105, "DecoratorNode", 28},
        {0x0EDEF500, "ActionNode", 16},
        {0x60832B75, "ConditionNode", 24},
        {0xC3B61CA8, "NPC_Action_MovementData", 36},
        {0xEE05B233, "Action_NPC_MoveTo", 44},
        {0x33986A11, "Action_NPC_FollowPlayer", 48},
        {0x55910AB7, "Action_NPC_Escort", 44},
        {0x9511909D, "Action_NPC_Flee", 52},
        {0xE6C57417, "Action_NPC_Orbit", 48},
        {0xD9EFDBC9, "Action_NPC_Flutter", 52},
        {0xC686B2E1, "Action_NPC_FollowProjectile", 44},
        {0xB1BAA239, "Action_NPC_FollowFloatingObject", 36},
        {0x90416D1C, "Action_NPC_PathThruMPsShifted", 48},
        {0x83322BF3, "Action_NPC_Wasp_FollowPlayer", 36},
        {0x24B17B5B, "Action_NPC_Wasp_FollowFloatingObject", 36},
        {0x8C9B9AB6, "Action_NPC_Wasp_AttackRun", 36},
        {0x8C982FA2, "Action_NPC_Wasp_AttackEnd", 36},
        {0x75E307E5, "Action_NPC_Wasp_AttackOrbit", 36},
        {0x49D220B8, "Action_NPC_Dog_FollowProjectile", 36},
        {0xD9395075, "Action_NPC_Dog_AttackPrepare", 36},
        {0xFCB312D5, "Action_NPC_Dog_AttackRun", 36},
        {0xAFFF3262, "Action_NPC_FollowPerceptionTarget", 44},
        {0x3DE3F5BC, "Action_NPC_PathFollowMP", 44},
    };
    for (const Key& k : keys)
    {
        const Schema::RecordType* record = Schema::FindEventParamsType(k.key);
        // Ends the test on a missing key, since the lines below read through the pointer.
        ASSERT_NE(record, nullptr) << k.name;
        EXPECT_STREQ(record->name, k.name);
        EXPECT_EQ(record->size, k.size) << k.name;
    }
}

TEST_F(BehaviorTreeRecords, EventHandlerDecoratorFixesItsEventsParametersByTheEventsOwnFix)
{
    // The event sits two levels into the node, and its text lies behind the parameters' offset.
    // Both offsets have to be relocated, the second by the record that belongs to "Textbox On".
    RecordBlob blob("DecoratorNode",
                    {{"id", 3},
                     {"decoratorType", 5},
                     {"EventHandler",
                      {{"Event", {{"event", "Textbox On"}, {"params", {{"Text", "=UI_TXT_HELLO"}, {"DisplayTime", 2}}}}},
                       {"SkipOtherHandlersIfHandled", true},
                       {"ReturnStatus", 1}}}});
    ASSERT_TRUE(blob.Fix("DecoratorNode"));
    const auto& node = blob.As<Sext::DecoratorNode>();
    const auto* params = static_cast<const Sext::EventActionTextboxOn*>(node.EventHandler.Event.v.GetRaw());
    ASSERT_NE(params, nullptr);
    EXPECT_STREQ(params->Text.Get(), "=UI_TXT_HELLO");
    EXPECT_EQ(params->DisplayTime.get(), 2.0f);
    EXPECT_EQ(node.EventHandler.ReturnStatus.get(), 1u);
    // Reads the fixed blob back into JSON, which takes the same path from node to parameters to
    // text as the struct access above.
    EXPECT_EQ(blob.Read("DecoratorNode")["EventHandler"]["Event"]["params"]["Text"], "=UI_TXT_HELLO");
}

TEST_F(BehaviorTreeRecords, MoveToActionCarriesMovementDataWhoseCustomAnimationIsRelocated)
{
    // The move type is a selector: with eNPCMoveType_Custom the union's bytes are the custom data,
    // and the word for the animation's name is an offset.
    const json node = {{"id", 4},
                       {"action",
                        {{"event", kMoveTo},
                         {"params",
                          {{"MoveType", "eNPCMoveType_Custom"},
                           {"Custom", {{"MaxSpeed", 6}, {"TurningRadius", 2}, {"AnimationName", "sneak01"}}},
                           {"Heading", "eHeadingCalcType_UseVel"},
                           {"Arrive", true},
                           {"ArriveTolerance", 0.5}}}}}};
    RecordBlob blob("ActionNode", node);
    ASSERT_TRUE(blob.Fix("ActionNode"));
    const auto& action = blob.As<Sext::ActionNode>();
    // The action's movement data lies at its start, so the parameters can be viewed directly as
    // that record. Actions that keep it further in need the place added, as a later test does with
    // 4 and 8.
    const auto* move = static_cast<const Sext::NPC_Action_MovementData*>(action.action.v.GetRaw());
    ASSERT_NE(move, nullptr);
    EXPECT_EQ(move->MoveType.get(), Sext::eNPCMoveType::eNPCMoveType_Custom);
    EXPECT_STREQ(move->Custom.AnimationName.Get(), "sneak01");
    // The numbers used here, such as 6, 2 and 0.5, have exact values in binary floating point, so
    // they can be compared for equality without a tolerance.
    EXPECT_EQ(move->Custom.MaxSpeed.get(), 6.0f);
    EXPECT_EQ(move->ArriveTolerance.get(), 0.5f);
    EXPECT_EQ(blob.Read("ActionNode")["action"]["params"]["Custom"]["AnimationName"], "sneak01");

    // A plain walk carries no animation: the union's bytes stay as they are.
    RecordBlob walk("ActionNode", {{"action", {{"event", kMoveTo}, {"params", {{"MoveType", "eNPCMoveType_Walk"}}}}}});
    ASSERT_TRUE(walk.Fix("ActionNode"));
    // The reader goes by the selector as well, and leaves out a variant that is not in use instead
    // of showing its bytes as numbers.
    EXPECT_FALSE(walk.Read("ActionNode")["action"]["params"].contains("Custom"));
}

TEST_F(BehaviorTreeRecords, TheMovingActionsRecordsAreWrittenWholeAndACutOneIsRefused)
{
    // Each row sets a single field and reads it back, so a field written at one place and read at
    // another would show up. None of the rows sets an offset, which is why the written bytes can
    // be compared with the record's bare size.
    const struct
    {
        const char* type;
        size_t size;
        json fields;
        const char* last; // the record's last field, read back
        json value;
    } records[] = {
        {"Action_NPC_Flee", 52, {{"UseFleeDirection", true}}, "UseFleeDirection", true},
        {"Action_NPC_Flutter", 52, {{"MaxYOffset", 1.5}}, "MaxYOffset", 1.5},
        {"Action_NPC_Orbit", 48, {{"PlayerVariable", 77}}, "PlayerVariable", 77},
        {"Action_NPC_FollowPlayer", 48, {{"PlayerVariable", 78}}, "PlayerVariable", 78},
        {"Action_NPC_PathThruMPsShifted", 48, {{"NumberOfLanes", 3}}, "NumberOfLanes", 3},
        {"Action_NPC_FollowPerceptionTarget", 44, {{"EndActionWhenArrived", true}}, "EndActionWhenArrived", true},
        {"Action_NPC_PathFollowMP", 44, {{"MovementVariable", 9}}, "MovementVariable", 9},
        {"Action_NPC_Jump", 20, {{"UseLaunchVelXZ", true}}, "UseLaunchVelXZ", true},
        {"Action_NPC_Stop", 8, {{"Acceleration", 4}}, "Acceleration", 4},
        {"Action_NPC_FaceFromEvent", 12, {{"FaceEventVar", 5}}, "FaceEventVar", 5},
        {"Action_NPC_Teleport", 4, {{"DestinationVariable", 6}}, "DestinationVariable", 6},
        {"Action_NPC_SnapToFloor", 4, {{"HeightOffset", 0.5}}, "HeightOffset", 0.5},
        {"Action_NPC_SetFlying", 1, {{"Flying", true}}, "Flying", true},
        {"Action_NPC_Write_PerceptionTargetPosition", 4, {{"Target", 2}}, "Target", 2},
        {"Action_NPC_Flying_Write_PerceptionTargetPosition", 12, {{"Target", 3}}, "Target", 3},
    };
    for (const auto& r : records)
    {
        // Looks the record up by the hash of its name, where the first test uses the numbers
        // themselves. Both give the same kind of key.
        const Schema::RecordType* type = Schema::FindEventParamsType(xStrHash(r.type));
        ASSERT_NE(type, nullptr) << r.type;
        EXPECT_EQ(type->size, r.size) << r.type;
        const std::vector<uint8_t> bytes = Tools::WriteRecord(*type, r.fields);
        // Anything beyond the record's size would mean that the writer had added data for a field
        // that was not set.
        EXPECT_EQ(bytes.size(), r.size) << r.type;
        RecordBlob whole(bytes);
        ASSERT_TRUE(whole.Fix(r.type)) << r.type;
        EXPECT_EQ(whole.Read(r.type)[r.last], r.value) << r.type;
        // A record shorter than its size (as a shorter key table would give)
        // at the blob's end is refused: nothing is read past it.
        if (r.size > 4)
        {
            // Drops the last 4 bytes, so a record of 52 is offered with 48. Smaller ones are
            // skipped above for a reason: taking 4 from the single byte of Action_NPC_SetFlying
            // would put the end of the range before its start.
            RecordBlob cut(std::vector<uint8_t>(bytes.begin(), bytes.end() - 4));
            EXPECT_FALSE(cut.Fix(r.type)) << r.type;
        }
    }
}

// A wrong place would not just misread the data: the fix would take another word for the move type
// and relocate the wrong bytes, or none.
TEST_F(BehaviorTreeRecords, MovementDataLiesAtFourAndEightInTwoActions)
{
    const json move = {{"MoveType", "eNPCMoveType_Custom"}, {"Custom", {{"AnimationName", "chase"}}}};
    // The first pair is spelled out so that the compiler can deduce the list's element type; the
    // second is converted to it. Both places leave room for the 36 bytes of movement data in a
    // record of 44: 4 + 36 = 40 and 8 + 36 = 44.
    for (const auto& [type, at] : {std::pair{"Action_NPC_FollowPerceptionTarget", 4u}, {"Action_NPC_PathFollowMP", 8u}})
    {
        RecordBlob blob(type, {{"MovementData", move}});
        ASSERT_TRUE(blob.Fix(type)) << type;
        const auto& data = blob.As<Sext::NPC_Action_MovementData>(at);
        EXPECT_STREQ(data.Custom.AnimationName.Get(), "chase") << type;
    }
}

// A tree of three nodes (a priority selector over an action and a condition) and
// the set that starts it.
TEST_F(BehaviorTreeRecords, TreeOfThreeNodesAndItsSetReadInPlace)
{
    // Nodes are kept in one array per kind, so an edge names a node's id and not its index: id 3
    // is conditionNodes[0]. The edge from 0 leads into the selector, and no node here has the id
    // 0. The order values run against the ids, with 0 for the condition and 1 for the action.
    const json tree = {
        {"id", {{"Uid", "0x100"}}},
        {"selectorNodes", {{{"id", 1}, {"order", 0}, {"selectorType", 0}}}},
        {"actionNodes", {{{"id", 2}, {"order", 1},
                          {"action",
                           {{"type", "Action_NPC_MoveTo"}, {"params", {{"MoveType", "eNPCMoveType_Run"}}}}}}}},
        {"conditionNodes", {{{"id", 3}, {"order", 0}, {"conditionType", 1}, {"Negate", true},
                             {"condition", {{"event", "Debug Text"}, {"params", {{"param0", "near"}}}}}}}},
        {"edges", {{{"start", 0}, {"end", 1}}, {{"start", 1}, {"end", 2}}, {{"start", 1}, {"end", 3}}}},
    };
    RecordBlob blob("BehaviorTree", tree);
    ASSERT_TRUE(blob.Fix("BehaviorTree"));
    const auto& bt = blob.As<Sext::BehaviorTree>();
    EXPECT_EQ(bt.id.Uid.Get(), 0x100u);
    // Kinds of node that the JSON leaves out come through the fix as arrays of size 0.
    EXPECT_EQ(bt.sequenceNodes.size(), 0u);
    ASSERT_EQ(bt.edges.size(), 3u);
    // Matches the third edge, from the selector to the condition, so the whole array is known to
    // lie where its offset says.
    EXPECT_EQ(bt.edges[2].end.get(), 3u);
    EXPECT_EQ(bt.actionNodes[0].order.get(), 1);
    EXPECT_STREQ(static_cast<const Sext::EventActionOneString*>(bt.conditionNodes[0].condition.v.GetRaw())->param0.Get(),
                 "near");
    const json read = blob.Read("BehaviorTree");
    EXPECT_EQ(read["edges"].size(), 3u);
    // A leaf's type is named: its key is the name's xStrHash, read back as the name.
    EXPECT_EQ(static_cast<uint32_t>(bt.actionNodes[0].action.type.get()), kMoveTo);
    EXPECT_EQ(read["actionNodes"][0]["action"]["type"], "Action_NPC_MoveTo");
    // The exception comes from building the blob, before any fix: the writer refuses a leaf whose
    // key is given in two ways, even though both give the same key here.
    EXPECT_THROW(RecordBlob("ActionNode", {{"action", {{"type", "Action_NPC_MoveTo"}, {"event", kMoveTo}}}}),
                 Tools::RecordError)
        << "a leaf is a type or an event, not both";
    EXPECT_EQ(read["actionNodes"][0]["action"]["params"]["MoveType"], "eNPCMoveType_Run");

    // Each variable's type selects which member of its union is written and fixed, so the two
    // definitions use different ones, a number and an id. The goal has two trees so that an
    // element after the first can be checked.
    const json set = {
        {"VariableDefinitions",
         {{{"type", "eBlackboardVariableType_Float"}, {"Float", {{"Value", 2.5}}}, {"key", 77}},
          {{"type", "eBlackboardVariableType_UID"}, {"UID", "0x55"}, {"key", 78}}}},
        {"RootBehavior", "0x100"},
        {"Goals", {{{"goalID", 9}, {"trees", {"0x100", "0x101"}}}}},
    };
    RecordBlob setBlob("BehaviorSet", set);
    ASSERT_TRUE(setBlob.Fix("BehaviorSet"));
    const auto& bs = setBlob.As<Sext::BehaviorSet>();
    EXPECT_EQ(bs.RootBehavior.Get(), 0x100u);
    ASSERT_EQ(bs.Goals.size(), 1u);
    // The trees are a bare pointer with a separate count, not an array that knows its size. The
    // count has to be checked before index 1 is used.
    EXPECT_EQ(bs.Goals[0].treeCount.get(), 2u);
    EXPECT_EQ(bs.Goals[0].trees.Get()[1].Get(), 0x101u);
    EXPECT_EQ(bs.VariableDefinitions[1].UID.Get(), 0x55u);
    EXPECT_EQ(bs.VariableDefinitions[0].Float.Value.get(), 2.5f);
    const json readSet = setBlob.Read("BehaviorSet");
    // Ids come back as hexadecimal text, in the form in which they were given, while plain numbers
    // stay numbers.
    EXPECT_EQ(readSet["Goals"][0]["trees"][1], "0x101");
    EXPECT_EQ(readSet["VariableDefinitions"][0]["Float"]["Value"], 2.5);
}

TEST_F(BehaviorTreeRecords, DamagedTreesAndSetsAreRefusedAndLeftAsStored)
{
    using Fixtures::SetStoredWord;
    using Fixtures::StoredWord;
    // Each row gives a type, a valid record, the damage, and the field that the report must name.
    // The goal row first reads the word at 20, the offset of the goals, and then breaks the count
    // 16 bytes into the first one. That count, 0xFFFFFFFF, no longer fits in 32 bits once
    // multiplied by an id's size, and 0xFFFF0000 added to a base of 0x10000 or more wraps round to
    // a low address. The checks must refuse both all the same.
    const Fixtures::BlobDamage cases[] = {
        {"edges counted past the end", "BehaviorTree", {{"edges", {{{"start", 0}, {"end", 1}}}}},
         [](auto& b) { SetStoredWord(b, 64, 1000); }, "edges"},
        {"probabilities past the end", "SelectorNode", {{"selectorType", 1}, {"Probability", {{"probabilities", {1.0}}}}},
         [](auto& b) { SetStoredWord(b, 12, 0x7FFFFFF0); }, "probabilities"},
        {"goal's trees counted past the end", "BehaviorSet", {{"Goals", {{{"trees", {"0x1"}}}}}},
         [](auto& b) { SetStoredWord(b, StoredWord(b, 20) + 16, 0xFFFFFFFF); }, "trees"},
        {"custom animation name past the end", "NPC_Action_MovementData",
         {{"MoveType", 7}, {"Custom", {{"AnimationName", "a"}}}}, [](auto& b) { SetStoredWord(b, 16, 0xFFFF0000); },
         "AnimationName"},
    };
    Fixtures::ExpectRefusedUntouched(cases);
}

} // namespace BehaviorTreeTest
