// The leaf builders with their type tables, the family rules of Destroy, the NPC
// builders, and the common leaves on blackboards of their own.
#include "Game/zBTCommonLeaves.h"
#include "Game/zBTLeafTypes.h"
#include "Game/zNPCBTLeaves.h"

#include "Core/x/xStrHash.h"
#include "Schema/RecordType.h"
#include "Schema/Sext/AnyType.h"
#include "Schema/Sext/BehaviorTree.h"
#include "Tests/fixtures/BTWorld.h"
#include "Tests/fixtures/RecordBlob.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>

namespace {

using nlohmann::json;

// The smallest client that leaves can run on. Client and builders point at each other: the client
// reaches its builders through the base pointers, and a builder needs its client to bind the
// leaves it hands out. The builders are members, so these pointers hold for as long as the client
// stays where it is.
class LeafClient final : public zBTClient
{
public:
    LeafClient()
    {
        actionBuilder = &actions;
        conditionBuilder = &conditions;
        actions.client = this;
        conditions.client = this;
    }
    xBase* GetOwner() const override { return owner; }
    // A constant distance is enough, as no test here depends on where anything stands.
    float CalcDistanceSquareFromPos(const xVec3&) const override { return 0.0f; }

    zNPCBTActionBuilder actions;
    zNPCBTConditionBuilder conditions;
    // Null unless a test sets it, so the leaves here run without an owner.
    xBase* owner = nullptr;
};

// An NPC action that tells when it is deinitialised.
class CountedNPCAction final : public zNPCBTAction
{
public:
    // Any fixed id will do: the action is made straight from the factory and never looked up by
    // name.
    uint32_t GetTypeID() const override { return 1; }
    eTaskState Update(float) override { return eTaskState_Complete; }
    void Deinitialize() override { ++deinitialized; }
    // Static because the count is read after Destroy, when the object that raised it is gone.
    static int deinitialized;
};
int CountedNPCAction::deinitialized = 0;

// An action of a family no builder of this client binds.
class OtherFamilyAction final : public zBTAction
{
public:
    // A family other than the 0 of the common leaves, so that Destroy has to choose by family and
    // not by class.
    int GetBTFamily() const override { return 1; }
    uint32_t GetTypeID() const override { return 2; }
    eTaskState Update(float) override { return eTaskState_Complete; }
};

// Gives every test a client whose blackboard is ready. Tests that need a second client make it
// themselves.
class zBTLeavesTest : public Fixtures::BTWorld
{
protected:
    void SetUp() override
    {
        Fixtures::BTWorld::SetUp();
        // A fatal failure in SetUp makes GoogleTest skip the test body, so no test runs on a
        // blackboard without slots.
        ASSERT_TRUE(client.blackboard.Init(zBlackboard::kClientSlots));
    }

    LeafClient client;
};

// The names expected to build a class of their own. A name left out of these sets must give the
// shared failing leaf, so a newly built leaf has to be added here or the table tests fail.
const std::set<std::string> kCommonActions = {"Action_HandleEvent", "Action_SendEvent", "Action_WriteToBlackboard"};
const std::set<std::string> kCommonConditions = {"Condition_CheckConditional", "Condition_CheckVariable",
                                                 "Condition_IsAnyPlayerInCombat"};

TEST_F(zBTLeavesTest, EveryActionNameReachesItsEntry)
{
    int count = 0;
    const zBTActionType* table = zBTActionTypes(count);
    // Checked before the loop, as the table's length is known only through this out parameter.
    ASSERT_EQ(count, 115);
    // Collects the hashes. Two names with the same hash would leave fewer ids than entries, and
    // one of the two leaves could not be reached.
    std::set<uint32_t> ids;
    for (int i = 0; i < count; ++i)
    {
        const std::string name = table[i].name;
        ids.insert(xStrHash(name.c_str()));
        // Compares addresses, not contents: the lookup must land on this very entry, so an earlier
        // entry with the same hash would be caught.
        EXPECT_EQ(zBTFindActionType(xStrHash(name.c_str())), &table[i]) << name;
        // Build takes a signed id. The cast may turn a large hash negative but keeps its bits, so
        // the lookup still matches.
        zBTAction* action = client.actions.Build(static_cast<int>(xStrHash(name.c_str())), nullptr);
        ASSERT_NE(action, nullptr) << name;
        if (kCommonActions.count(name) || name == "Action_AlwaysComplete")
        {
            EXPECT_EQ(action->GetTypeID(), xStrHash(name.c_str())) << name << " builds its own class";
            EXPECT_EQ(action->GetBTFamily(), 0) << name;
        }
        else
        {
            // NPC leaves (and the leaves that wait for players) are not built yet.
            EXPECT_EQ(action, &zBTAction::gActionAlwaysFail) << name;
        }
        // For many names this is handed the shared failing action again and again. Destroy must
        // leave it in place, or a later pass would get a dead leaf.
        client.actions.Destroy(action);
    }
    EXPECT_EQ(ids.size(), 115u) << "every name has its own id";
    // An unknown name gives a leaf that fails instead of null, so a tree can be built and run
    // without null checks on its leaves.
    EXPECT_EQ(client.actions.Build(static_cast<int>(xStrHash("Action_NoSuchLeaf")), nullptr),
              &zBTAction::gActionAlwaysFail);
}

TEST_F(zBTLeavesTest, EveryConditionNameReachesItsEntry)
{
    int count = 0;
    const zBTConditionType* table = zBTConditionTypes(count);
    ASSERT_EQ(count, 62);
    std::set<uint32_t> ids;
    for (int i = 0; i < count; ++i)
    {
        const std::string name = table[i].name;
        ids.insert(xStrHash(name.c_str()));
        EXPECT_EQ(zBTFindConditionType(xStrHash(name.c_str())), &table[i]) << name;
        zBTCondition* c = client.conditions.Build(static_cast<int>(xStrHash(name.c_str())), nullptr);
        ASSERT_NE(c, nullptr) << name;
        // Holds for the shared conditions too: Build sets the client on whatever it hands out.
        EXPECT_EQ(c->btClient, &client) << name;
        if (kCommonConditions.count(name) || name == "Condition_AlwaysTrue")
            EXPECT_EQ(c->GetTypeID(), xStrHash(name.c_str())) << name;
        else
            EXPECT_EQ(c, &gConditionFalse) << name;
        // As with the actions, the shared false condition comes through here many times and has to
        // survive.
        client.conditions.Destroy(c);
    }
    EXPECT_EQ(ids.size(), 62u);
    // An unknown condition reads as false, as an unknown action fails.
    EXPECT_EQ(client.conditions.Build(static_cast<int>(xStrHash("Condition_NoSuchLeaf")), nullptr), &gConditionFalse);
}

TEST_F(zBTLeavesTest, SharedLeavesSurviveDestroyAndNPCLeavesAreDeinitialisedFirst)
{
    // A second client with builders of its own, to show that sharing goes across clients.
    LeafClient other;
    const int trueID = static_cast<int>(xStrHash("Condition_AlwaysTrue"));
    zBTCondition* a = client.conditions.Build(trueID, nullptr);
    zBTCondition* b = other.conditions.Build(trueID, nullptr);
    EXPECT_EQ(a, b);
    // Both names mean one object, so a->btClient is now &other as well. The client of a shared
    // leaf holds only until the next Build, and such a leaf must not rely on it.
    EXPECT_EQ(b->btClient, &other) << "handed out with the last builder's client";
    client.conditions.Destroy(a);
    // b was destroyed under the name a one line above; it can still be used because Destroy left
    // the shared leaf alone.
    EXPECT_TRUE(b->Evaluate());
    EXPECT_EQ(b->GetTypeID(), static_cast<uint32_t>(trueID));

    zBTAction* complete = client.actions.Build(static_cast<int>(xStrHash("Action_AlwaysComplete")), nullptr);
    client.actions.Destroy(complete);
    // Using a leaf after Destroy is right only for shared ones such as this.
    EXPECT_EQ(complete->Update(0.0f), eTaskState_Complete);

    // The count is static, so it is cleared first in case the tests are repeated in one process.
    CountedNPCAction::deinitialized = 0;
    // Made through the factory because no table name leads to this class. Destroy takes any leaf
    // that came from the factory's pool and must call Deinitialize exactly once before giving it
    // back.
    client.actions.Destroy(zBTFactory::Create<CountedNPCAction>());
    EXPECT_EQ(CountedNPCAction::deinitialized, 1);
}

TEST_F(zBTLeavesTest, OtherFamiliesGoBackToThePoolAndBuiltLeavesAreBoundToTheClient)
{
    zBTAction* other = zBTFactory::Create<OtherFamilyAction>();
    ASSERT_NE(other, nullptr);
    client.actions.Destroy(other);
    // The block is free again: the next one of the same size takes it.
    zBTAction* again = zBTFactory::Create<OtherFamilyAction>();
    // The same address proves that the block was returned. This works because nothing else is
    // taken from the pool between the Destroy and this Create.
    EXPECT_EQ(again, other);
    client.actions.Destroy(again);

    zBTAction* handle = client.actions.Build(static_cast<int>(xStrHash("Action_HandleEvent")), nullptr);
    EXPECT_EQ(handle->btClient, &client);
    client.actions.Destroy(handle);
}

TEST_F(zBTLeavesTest, CheckVariableComparesIntsFloatsAndPlayers)
{
    const uint32_t kLeft = xStrHash("Left"), kRight = xStrHash("Right"), kF = xStrHash("F"), kV = xStrHash("V");
    // The last argument says whether the variable is persistent; nothing in these tests needs
    // that.
    ASSERT_TRUE(client.blackboard.Register<int>(kLeft, 5, false));
    ASSERT_TRUE(client.blackboard.Register<int>(kRight, 3, false));
    ASSERT_TRUE(client.blackboard.Register<float>(kF, 0.5f, false));
    ASSERT_TRUE(client.blackboard.Register<xVec3>(kV, xVec3{1, 2, 3}, false));
    struct Case
    {
        // Names the case when an expectation fails.
        const char* what;
        // The leaf's record as JSON, turned into a binary record in the loop.
        json record;
        bool expected;
    };
    // CompareType 1 takes the right side from the record, 0 from the variable that Variable names.
    // Operator 7 is true whenever both sides can be read, so it isolates the read: "int read as
    // float" is false because an int variable can't be read as a float, not because 5 and 1.0
    // differ. The last row compares a vector with itself and is still false, as that type is not
    // compared.
    const Case cases[] = {
        {"5 > 3 by value", {{"VariableName", kLeft}, {"CompareType", 1}, {"Operator", 1}, {"VariableType", 0}, {"IntValue", 3}}, true},
        {"5 > 3 by variable", {{"VariableName", kLeft}, {"CompareType", 0}, {"Operator", 1}, {"VariableType", 0}, {"Variable", kRight}}, true},
        {"5 < 3", {{"VariableName", kLeft}, {"CompareType", 0}, {"Operator", 2}, {"VariableType", 0}, {"Variable", kRight}}, false},
        {"operator 7 with both read", {{"VariableName", kLeft}, {"CompareType", 0}, {"Operator", 7}, {"VariableType", 0}, {"Variable", kRight}}, true},
        {"operator 7, right missing", {{"VariableName", kLeft}, {"CompareType", 0}, {"Operator", 7}, {"VariableType", 0}, {"Variable", 99}}, false},
        {"int read as float", {{"VariableName", kLeft}, {"CompareType", 1}, {"Operator", 7}, {"VariableType", 1}, {"FloatValue", 1.0}}, false},
        {"0.5 >= 0.5", {{"VariableName", kF}, {"CompareType", 1}, {"Operator", 3}, {"VariableType", 1}, {"FloatValue", 0.5}}, true},
        {"Boolean: 5 is not 1", {{"VariableName", kLeft}, {"CompareType", 1}, {"Operator", 0}, {"VariableType", 2}, {"IntValue", 1}}, false},
        {"Vector3", {{"VariableName", kV}, {"CompareType", 0}, {"Operator", 0}, {"VariableType", 4}, {"Variable", kV}}, false},
    };
    // One condition serves all the cases. It is built without a record, and the loop gives it one
    // before each Evaluate.
    zBTCondition* c = client.conditions.Build(static_cast<int>(xStrHash("Condition_CheckVariable")), nullptr);
    for (const Case& k : cases)
    {
        Fixtures::RecordBlob blob("Condition_CheckVariable", k.record);
        ASSERT_TRUE(blob.Fix("Condition_CheckVariable")) << k.what;
        // Points into this pass's blob, so the blob has to live until Evaluate has returned.
        c->conditionAsset = &blob.As<Sext::EventAny>();
        EXPECT_EQ(c->Evaluate(), k.expected) << k.what;
    }
    client.conditions.Destroy(c);
}

TEST_F(zBTLeavesTest, SendEventFailsWithoutTargetAndOnAZeroUid)
{
    const uint32_t kTarget = xStrHash("Target");
    // Registered with a zero uid: the variable is found, but what it holds names no object.
    ASSERT_TRUE(client.blackboard.Register<Sext::uid>(kTarget, Sext::uid{}, false));
    // Four ways to have no target: a variable holding a zero uid, a variable (1234) that was never
    // registered, a target type with nothing to go with it, and player 0 when the test has put no
    // player in.
    for (const json& record : {json{{"EventTargetType", 1}, {"Variable", {{"VariableName", kTarget}}}},
                               json{{"EventTargetType", 1}, {"Variable", {{"VariableName", 1234}}}},
                               json{{"EventTargetType", 0}}, json{{"EventTargetType", 3}, {"Player", {{"Player", 0}}}}})
    {
        Fixtures::RecordBlob blob("Action_SendEvent", record);
        ASSERT_TRUE(blob.Fix("Action_SendEvent"));
        // The record is passed to Build this time. The blob is declared before the action and
        // outlives it.
        zBTAction* a = client.actions.Build(static_cast<int>(xStrHash("Action_SendEvent")), &blob.As<Sext::EventAny>());
        EXPECT_EQ(a->Update(0.0f), eTaskState_Fail) << record.dump();
        client.actions.Destroy(a);
    }
}

TEST_F(zBTLeavesTest, HandleEventArrivingTwiceWritesTwiceAndCompletes)
{
    const uint32_t kSender = xStrHash("Sender"), kData = xStrHash("Data");
    ASSERT_TRUE(client.blackboard.Register<xBase*>(kSender, nullptr, false));
    ASSERT_TRUE(client.blackboard.Register<zVariableEventData>(kData, zVariableEventData{}, false));
    Fixtures::RecordBlob blob("Action_HandleEvent", {{"Event", {{"event", "Textbox On"}}},
                                                    {"SenderVariable", kSender},
                                                    {"DataVariable", kData},
                                                    {"SkipOtherHandlersIfHandled", true}});
    ASSERT_TRUE(blob.Fix("Action_HandleEvent"));
    // Taken from the record after Fix, so the test sends the very id the leaf waits for.
    const auto event = static_cast<uint32_t>(blob.As<Sext::Action_HandleEvent>().Event.type.get());
    auto* a = static_cast<zBTActionHandleEvent*>(
        client.actions.Build(static_cast<int>(xStrHash("Action_HandleEvent")), &blob.As<Sext::EventAny>()));
    // Begin comes before the first event. From then on the leaf suspends until its own event
    // arrives.
    a->Begin();
    EXPECT_EQ(a->Update(0.0f), eTaskState_Suspend);
    // The neighbouring id must not be taken for the event, and the next Update shows that it did
    // not end the wait either.
    EXPECT_FALSE(client.HandleEvent(nullptr, event + 1, nullptr)) << "another event";
    EXPECT_EQ(a->Update(0.0f), eTaskState_Suspend);

    struct Writes
    {
        void Count() { ++count; }
        int count = 0;
    } writes;
    // The delegate points at writes and the blackboard at the delegate. Both are locals, so the
    // observer is taken off again below before they end.
    zVariableObserver counter = zVariableObserver::Member<Writes, &Writes::Count>(&writes);
    client.blackboard.RegisterVariableObserver(kSender, &counter);
    xBase sender{nullptr};
    EXPECT_TRUE(client.HandleEvent(&sender, event, nullptr));
    // Sent again before any Update. The leaf still listens, so the variables are written a second
    // time, and the one Update that follows completes it. True comes back because the record sets
    // SkipOtherHandlersIfHandled.
    EXPECT_TRUE(client.HandleEvent(&sender, event, nullptr));
    // Observers are called even when the value stays the same, so the two writes of the same
    // sender count as 2.
    EXPECT_EQ(writes.count, 2);
    xBase* read = nullptr;
    ASSERT_TRUE(client.blackboard.Read<xBase*>(kSender, read));
    EXPECT_EQ(read, &sender);
    zVariableEventData data;
    ASSERT_TRUE(client.blackboard.Read<zVariableEventData>(kData, data));
    EXPECT_EQ(data.eventID, event);
    EXPECT_EQ(data.dataPointer, nullptr) << "no parameters, nothing copied";
    // The event alone doesn't end the action; it is the next Update that reports it complete.
    EXPECT_EQ(a->Update(0.0f), eTaskState_Complete);
    client.blackboard.UnregisterVariableObserver(kSender, &counter);
    client.actions.Destroy(a);
    EXPECT_EQ(client.eventObserverCount, 0) << "its observer is unregistered at clean-up";
}

TEST_F(zBTLeavesTest, HandleEventCopiesOnlyTheEventsOwnRecordIntoTheDataVariable)
{
    const uint32_t kData = xStrHash("Data");
    ASSERT_TRUE(client.blackboard.Register<zVariableEventData>(kData, zVariableEventData{}, false));
    // The event's parameters sit in the middle of a larger blob: what follows
    // them is not theirs.
    Fixtures::RecordBlob blob("Action_HandleEvent",
                              {{"Event", {{"event", "Textbox On"}, {"params", {{"Text", "a longer text than four bytes"}}}}},
                               {"DataVariable", kData}});
    ASSERT_TRUE(blob.Fix("Action_HandleEvent"));
    const auto& record = blob.As<Sext::Action_HandleEvent>();
    const auto event = static_cast<uint32_t>(record.Event.type.get());
    // The schema gives the size of this event's parameters, the one bound on how much may be
    // copied.
    const Schema::RecordType* params = Schema::FindEventParamsType(event);
    ASSERT_NE(params, nullptr);
    // A larger record stops the test here, ahead of the memcmp that reads params->size bytes from
    // the buffer.
    ASSERT_LT(params->size, 64u);
    auto* a = static_cast<zBTActionHandleEvent*>(
        client.actions.Build(static_cast<int>(xStrHash("Action_HandleEvent")), &blob.As<Sext::EventAny>()));
    a->Begin();
    // The result tells whether other handlers are to be skipped, not whether the leaf took the
    // event: it is false here, yet the data below has been written.
    EXPECT_FALSE(client.HandleEvent(nullptr, event, record.Event.v.Get())) << "SkipOtherHandlersIfHandled is false";
    zVariableEventData data;
    ASSERT_TRUE(client.blackboard.Read<zVariableEventData>(kData, data));
    ASSERT_NE(data.dataPointer, nullptr);
    EXPECT_EQ(std::memcmp(data.eventDataBuffer, record.Event.v.Get(), params->size), 0);
    // The text lies in the blob outside the parameter record. A copy running past params->size
    // would leave bytes of the blob here instead of zeros.
    for (size_t i = params->size; i < sizeof(data.eventDataBuffer); ++i)
        EXPECT_EQ(data.eventDataBuffer[i], 0) << "byte " << i;
    client.actions.Destroy(a);
}

} // namespace
