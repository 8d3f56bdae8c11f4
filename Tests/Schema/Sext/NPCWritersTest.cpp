// The records of the NPC blackboard writers: each registered under its leaf
// type's name (the key a tree's leaf carries) with its stored size, and a tree
// whose leaves name them written by the tools and read in place.
#include "Core/x/xStrHash.h"
#include "Schema/RecordType.h"
#include "Schema/Sext/BehaviorTree.h"
#include "Schema/Sext/NPCWriters.h"
#include "Tests/fixtures/RecordBlob.h"

#include <gtest/gtest.h>

namespace NPCWritersTest {

using json = nlohmann::json;
using Fixtures::RecordBlob;

// Checks that the blackboard writer records can be found by the hash of their leaf type's name,
// and that a behavior tree carries them as action parameters. The first test looks up each name in
// a table and compares sizes. The second writes a tree from JSON, fixes it, casts the parameters
// of its two action nodes to their structs and finally reads the tree back as JSON. These tests
// use no fixture, so nothing calls RTTID_TableInit for them.
TEST(NPCWriterRecords, EachLeafTypesRecordIsFoundByItsKey)
{
    // Sizes are in bytes. Where a type is listed both with and without Flying, the Flying record
    // is 8 bytes larger: 16 and 24 for CurrentPosition, 4 and 12 for WanderPosition.
    const struct
    {
        const char* name;
        size_t size;
    } leaves[] = {
        {"Action_NPC_Write_CurrentPosition", 16},  {"Action_NPC_Flying_Write_CurrentPosition", 24},
        {"Action_NPC_Write_InsideWallnet", 8},     {"Action_NPC_Flying_Write_InsideWallnet", 16},
        {"Action_NPC_Write_PlayerPosition", 24},   {"Action_NPC_Flying_Write_PlayerPosition", 32},
        {"Action_NPC_Write_WanderPosition", 4},    {"Action_NPC_Flying_Write_WanderPosition", 12},
        {"Action_NPC_Write_BlackboardUidPosition", 4}, {"Action_NPC_Write_PatrolMovePointShifted", 4},
        {"Action_NPC_Write_NetworkMovePoint", 4},  {"Action_NPC_Write_ChildMovePoint", 8},
        {"Action_NPC_Write_NumberOfMovepoints", 4}, {"Action_NPC_Write_TargetPlayer", 44},
        {"Action_NPC_Write_CurHitPoints", 4},      {"Action_NPC_Write_MaxHitPoints", 4},
        {"Action_NPC_Set_NeedCombatCleanup", 4},   {"Action_NPC_Set_NeedCombatTargetingCleanup", 4},
    };
    for (const auto& leaf : leaves)
    {
        // The name is hashed exactly as spelled, so a typing error in the table shows up as a null
        // record, not as a wrong size.
        const Schema::RecordType* record = Schema::FindEventParamsType(xStrHash(leaf.name));
        ASSERT_NE(record, nullptr) << leaf.name;
        EXPECT_EQ(record->size, leaf.size) << leaf.name;
    }
}

TEST(NPCWriterRecords, ATreesLeavesCarryTheirRecordsAtTheirOffsets)
{
    // Node ids are 1 for the sequence and 2 and 3 for the actions. Edges refer to these ids: 0
    // leads to the sequence, and the sequence leads to both actions. In each action, type decides
    // which record its params are written as.
    const json tree = {
        {"id", {{"Uid", "0x200"}}},
        {"sequenceNodes", {{{"id", 1}, {"order", 0}}}},
        {"actionNodes",
         {{{"id", 2},
           {"order", 0},
           {"action",
            {{"type", "Action_NPC_Write_TargetPlayer"},
             {"params",
              {{"UpdatePeriod", 2},
               {"NotifyPlayer", true},
               {"Distance", {{"Weight", 1}, {"MaxDistance", 10}, {"ExcludeBeyondMaxDist", true}}},
               {"HumanAI", {{"Weight", 0.5}, {"ExcludeIfAI", true}}}}}}}},
          {{"id", 3},
           {"order", 1},
           {"action",
            {{"type", "Action_NPC_Flying_Write_PlayerPosition"},
             {"params",
              {{"OffsetType", "eOffsetType_PlayerFrame"},
               {"Offset", {{"z", 2}}},
               {"PlayerVariable", 77},
               {"HeightAdjustment", {{"HeightAdjustmentType", 2}, {"HeightFromWN", {{"Height", 1.5}}}}}}}}}}}},
        {"edges", {{{"start", 0}, {"end", 1}}, {{"start", 1}, {"end", 2}}, {{"start", 1}, {"end", 3}}}},
    };
    RecordBlob blob("BehaviorTree", tree);
    ASSERT_TRUE(blob.Fix("BehaviorTree"));
    const auto& bt = blob.As<Sext::BehaviorTree>();
    ASSERT_EQ(bt.actionNodes.size(), 2u);
    EXPECT_EQ(static_cast<uint32_t>(bt.actionNodes[0].action.type.get()), xStrHash("Action_NPC_Write_TargetPlayer"));
    // GetRaw returns an untyped address. The type check above is what justifies this cast, so keep
    // the struct in step with the name in the JSON.
    const auto* target =
        static_cast<const Sext::Action_NPC_Write_TargetPlayer*>(bt.actionNodes[0].action.v.GetRaw());
    EXPECT_FLOAT_EQ(target->UpdatePeriod.get(), 2.0f);
    EXPECT_TRUE(target->NotifyPlayer.get());
    // CheckSwitch is left out of the JSON, and a field left out reads as false.
    EXPECT_FALSE(target->CheckSwitch.get());
    EXPECT_FLOAT_EQ(target->Distance.MaxDistance.get(), 10.0f);
    EXPECT_TRUE(target->Distance.ExcludeBeyondMaxDist.get());
    EXPECT_FLOAT_EQ(target->HumanAI.Weight.get(), 0.5f);
    EXPECT_TRUE(target->HumanAI.ExcludeIfAI.get());

    // This node's type is not compared before the cast; it relies on actionNodes keeping the order
    // of the JSON.
    const auto* flying =
        static_cast<const Sext::Action_NPC_Flying_Write_PlayerPosition*>(bt.actionNodes[1].action.v.GetRaw());
    EXPECT_EQ(flying->OffsetType.get(), Sext::OffsetTypes::eOffsetType_PlayerFrame);
    EXPECT_FLOAT_EQ(flying->Offset.z.get(), 2.0f);
    EXPECT_EQ(flying->PlayerVariable.get(), 77u);
    // The JSON gives the selector as the number 2, which must equal the HeightFromWN enumerator
    // for that variant to be the one stored.
    EXPECT_EQ(flying->HeightAdjustment.HeightAdjustmentType.get(),
              Sext::eFlyingNPCHeightAdjustmentType::eFlyingNPCHeightAdjustmentType_HeightFromWN);
    EXPECT_FLOAT_EQ(flying->HeightAdjustment.HeightFromWN.Height.get(), 1.5f);

    // The stored type is a hash, yet reading back has to yield the leaf's name and params in the
    // shape they were written.
    const json read = blob.Read("BehaviorTree");
    EXPECT_EQ(read["actionNodes"][1]["action"]["type"], "Action_NPC_Flying_Write_PlayerPosition");
    EXPECT_EQ(read["actionNodes"][1]["action"]["params"]["HeightAdjustment"]["HeightFromWN"]["Height"], 1.5);
    // A variant the selector does not choose is an error.
    EXPECT_THROW(RecordBlob("FlyingNPCHeightAdjustment", {{"HeightAdjustmentType", 0}, {"Fixed", {{"YOffset", 1}}}}),
                 Tools::RecordError);
}

} // namespace NPCWritersTest
