// The leaf builders with their type tables, the family rules of Destroy, the NPC
// builders, and the common leaves on blackboards of their own.
#include "Game/AI/zBTCommonLeaves.h"
#include "Game/AI/zBTLeafTypes.h"
#include "Game/NPC/zNPCBTLeaves.h"

#include "Core/x/xGameServices.h"
#include "Core/x/xMovePoint.h"
#include "Core/x/xStrHash.h"
#include "Game/Frame/zGlobals.h"
#include "Schema/RecordType.h"
#include "Schema/Sext/AnyType.h"
#include "Schema/Sext/BehaviorTree.h"
#include "Tests/fixtures/BTWorld.h"
#include "Tests/fixtures/LogicWorld.h"
#include "Tests/fixtures/MovePointWorld.h"
#include "Tests/fixtures/RecordBlob.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>

namespace {

using nlohmann::json;

// A client with no NPC behind it: tests set owner and distanceFrom by hand and drive the leaves
// through the two builders. The real client code under test still runs, such as the blackboard and
// HandleEvent.
class LeafClient final : public zBTClient
{
public:
    // The link goes both ways: the client reaches its builders through the base pointers, and each
    // builder knows which client to bind to the leaves it hands out. The tests on btClient depend
    // on the second half.
    LeafClient()
    {
        actionBuilder = &actions;
        conditionBuilder = &conditions;
        actions.client = this;
        conditions.client = this;
    }
    xBase* GetOwner() const override { return owner; }
    // Gives the square of the distance, with no root taken: with distanceFrom at the origin, a
    // player at (10, 0, 0) yields 100 and one at (1, 0, 0) yields 1.
    float CalcDistanceSquareFromPos(const xVec3& p) const override
    {
        const float x = p.x - distanceFrom.x, y = p.y - distanceFrom.y, z = p.z - distanceFrom.z;
        return x * x + y * y + z * z;
    }

    zNPCBTActionBuilder actions;
    zNPCBTConditionBuilder conditions;
    xBase* owner = nullptr;
    xVec3 distanceFrom{};
};

// An NPC action that tells when it is deinitialised.
class CountedNPCAction final : public zNPCBTAction
{
public:
    uint32_t GetTypeID() const override { return 1; }
    eTaskState Update(float) override { return eTaskState_Complete; }
    // The count is static because the object is already gone when the test reads it.
    void Deinitialize() override { ++deinitialized; }
    static int deinitialized;
};
int CountedNPCAction::deinitialized = 0;

// An action of a family no builder of this client binds.
class OtherFamilyAction final : public zBTAction
{
public:
    // The builders' own leaves report family 0 (common) or 3 (NPC) in these tests, so 1 matches
    // neither.
    int GetBTFamily() const override { return 1; }
    uint32_t GetTypeID() const override { return 2; }
    eTaskState Update(float) override { return eTaskState_Complete; }
};

// gtest makes a new fixture object for each test, so each one starts with a new client and can
// register names such as "Who" or "Data" again without meeting an earlier test's variables.
class zBTLeavesTest : public Fixtures::BTWorld
{
protected:
    void SetUp() override
    {
        Fixtures::BTWorld::SetUp();
        // A fatal failure in SetUp makes gtest skip the test body, so no test goes on to register
        // variables on a blackboard that has no slots.
        ASSERT_TRUE(client.blackboard.Init(zBlackboard::kClientSlots));
    }

    LeafClient client;
};

// Names that must build a class of their own in family 0, whatever IsBuilt says.
// Action_AlwaysComplete and Action_AlwaysFail are handled beside this set, in the test itself.
const std::set<std::string> kCommonActions = {"Action_HandleEvent", "Action_SendEvent", "Action_WriteToBlackboard",
                                              "Action_WriteVariable"};
const std::set<std::string> kCommonConditions = {
    "Condition_CheckConditional", "Condition_CheckVariable",    "Condition_IsAnyPlayerInCombat",
    "Condition_DistanceFromClosestPlayer", "Condition_DistanceFromPlayer", "Condition_PlayerIsInAction"};

// Walks the whole table and checks, for each name, that its hash finds that very entry and that
// Build returns the right kind of leaf: a common one, a registered NPC one, or the shared
// always-fail action.
TEST_F(zBTLeavesTest, EveryActionNameReachesItsEntry)
{
    int count = 0;
    const zBTActionType* table = zBTActionTypes(count);
    // The size is pinned here and again in the check on the ids, so a new table entry needs both
    // numbers changed.
    ASSERT_EQ(count, 115);
    std::set<uint32_t> ids;
    for (int i = 0; i < count; ++i)
    {
        const std::string name = table[i].name;
        ids.insert(xStrHash(name.c_str()));
        // Addresses are compared, not names: if two names shared a hash, the lookup would return
        // one entry for both and the other would fail here.
        EXPECT_EQ(zBTFindActionType(xStrHash(name.c_str())), &table[i]) << name;
        // Build takes the id as an int while xStrHash yields an unsigned value; the cast keeps the
        // bits. The record is null, so building a leaf must not depend on having one.
        zBTAction* action = client.actions.Build(static_cast<int>(xStrHash(name.c_str())), nullptr);
        ASSERT_NE(action, nullptr) << name;
        // Common names are sorted out before IsBuilt is asked, because they must report family 0,
        // while a registered NPC leaf must report 3.
        if (kCommonActions.count(name) || name == "Action_AlwaysComplete" || name == "Action_AlwaysFail")
        {
            EXPECT_EQ(action->GetTypeID(), xStrHash(name.c_str())) << name << " builds its own class";
            EXPECT_EQ(action->GetBTFamily(), 0) << name;
        }
        else if (table[i].IsBuilt())
        {
            // An NPC leaf whose class has registered itself.
            EXPECT_EQ(action->GetTypeID(), xStrHash(name.c_str())) << name << " builds its own class";
            EXPECT_EQ(action->GetBTFamily(), 3) << name;
        }
        else
        {
            // An NPC leaf whose class is not built.
            EXPECT_EQ(action, &zBTAction::gActionAlwaysFail) << name;
        }
        // For the names without a class this hands the shared gActionAlwaysFail to Destroy again
        // and again. Destroy has to leave that object alone, or later rounds would be given a dead
        // action.
        client.actions.Destroy(action);
    }
    EXPECT_EQ(ids.size(), 115u) << "every name has its own id";
    // An id that is in no table still gives an action that can be run, not null: a tree naming an
    // unknown leaf fails at that leaf.
    EXPECT_EQ(client.actions.Build(static_cast<int>(xStrHash("Action_NoSuchLeaf")), nullptr),
              &zBTAction::gActionAlwaysFail);
}

// The same walk as for the actions, with one check more: each condition comes back bound to this
// client. Families are not compared here, so common and registered NPC conditions share one
// branch.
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
        // This covers the shared gConditionFalse too, so Build must set btClient on the shared
        // object each time it hands it out.
        EXPECT_EQ(c->btClient, &client) << name;
        if (kCommonConditions.count(name) || name == "Condition_AlwaysTrue" || table[i].IsBuilt())
            EXPECT_EQ(c->GetTypeID(), xStrHash(name.c_str())) << name;
        else
            EXPECT_EQ(c, &gConditionFalse) << name;
        client.conditions.Destroy(c);
    }
    EXPECT_EQ(ids.size(), 62u);
    EXPECT_EQ(client.conditions.Build(static_cast<int>(xStrHash("Condition_NoSuchLeaf")), nullptr), &gConditionFalse);
}

// Destroy is given three kinds of leaf: a shared condition, a shared action and a pooled NPC
// action. The first two must stay usable afterwards, the last must be deinitialised once.
TEST_F(zBTLeavesTest, SharedLeavesSurviveDestroyAndNPCLeavesAreDeinitialisedFirst)
{
    LeafClient other;
    const int trueID = static_cast<int>(xStrHash("Condition_AlwaysTrue"));
    zBTCondition* a = client.conditions.Build(trueID, nullptr);
    zBTCondition* b = other.conditions.Build(trueID, nullptr);
    EXPECT_EQ(a, b);
    // Since a and b are one object, a->btClient has changed as well. A shared leaf therefore
    // cannot rely on btClient still being the client it was first built for.
    EXPECT_EQ(b->btClient, &other) << "handed out with the last builder's client";
    // Destroyed through the first client while the second still holds it. The calls on b that
    // follow work just because Destroy does not end a shared leaf.
    client.conditions.Destroy(a);
    EXPECT_TRUE(b->Evaluate());
    EXPECT_EQ(b->GetTypeID(), static_cast<uint32_t>(trueID));

    zBTAction* complete = client.actions.Build(static_cast<int>(xStrHash("Action_AlwaysComplete")), nullptr);
    client.actions.Destroy(complete);
    // Using the action after Destroy is the point of the check; a pooled leaf could not be touched
    // any more here.
    EXPECT_EQ(complete->Update(0.0f), eTaskState_Complete);

    // The static count outlives the test, so a repeated run in one process would otherwise start
    // at 1 and end at 2.
    CountedNPCAction::deinitialized = 0;
    // Created straight from the pool, because this class is in no type table and Build could not
    // produce it.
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
    // The old pointer is compared as an address and never followed. Nothing else is allocated
    // between Destroy and Create, so the block just given back is the next one handed out.
    EXPECT_EQ(again, other);
    client.actions.Destroy(again);

    zBTAction* handle = client.actions.Build(static_cast<int>(xStrHash("Action_HandleEvent")), nullptr);
    EXPECT_EQ(handle->btClient, &client);
    client.actions.Destroy(handle);
}

// One condition leaf is run against a table of records. Besides plain comparisons, the cases pin
// what happens when a side cannot be read as the type the record asks for.
TEST_F(zBTLeavesTest, CheckVariableComparesIntsFloatsAndPlayers)
{
    const uint32_t kLeft = xStrHash("Left"), kRight = xStrHash("Right"), kF = xStrHash("F"), kV = xStrHash("V");
    ASSERT_TRUE(client.blackboard.Register<int>(kLeft, 5, false));
    ASSERT_TRUE(client.blackboard.Register<int>(kRight, 3, false));
    ASSERT_TRUE(client.blackboard.Register<float>(kF, 0.5f, false));
    ASSERT_TRUE(client.blackboard.Register<xVec3>(kV, xVec3{1, 2, 3}, false));
    struct Case
    {
        const char* what;
        json record;
        bool expected;
    };
    // CompareType 1 takes the right side from the record, 0 from another variable. Operator 7 is
    // true once both sides are read (5 and 3), and false when variable 99 is missing. Left holds
    // an int, so reading it as a float fails and even operator 7 gives false. A Boolean compares
    // the number itself, so 5 does not equal 1. A Vector3 gives false even against itself.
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
    zBTCondition* c = client.conditions.Build(static_cast<int>(xStrHash("Condition_CheckVariable")), nullptr);
    for (const Case& k : cases)
    {
        Fixtures::RecordBlob blob("Condition_CheckVariable", k.record);
        ASSERT_TRUE(blob.Fix("Condition_CheckVariable")) << k.what;
        // The leaf keeps a plain pointer into blob, which ends with this round of the loop. The
        // pointer is therefore set anew for each case and evaluated before the round is over.
        c->conditionAsset = &blob.As<Sext::EventAny>();
        EXPECT_EQ(c->Evaluate(), k.expected) << k.what;
    }
    client.conditions.Destroy(c);
}

TEST_F(zBTLeavesTest, SendEventFailsWithoutTargetAndOnAZeroUid)
{
    const uint32_t kTarget = xStrHash("Target");
    ASSERT_TRUE(client.blackboard.Register<Sext::uid>(kTarget, Sext::uid{}, false));
    // The first record's variable exists but holds a zero uid; the second names 1234, which was
    // never registered. The other two use target kinds 0 and 3 and carry no variable at all.
    for (const json& record : {json{{"EventTargetType", 1}, {"Variable", {{"VariableName", kTarget}}}},
                               json{{"EventTargetType", 1}, {"Variable", {{"VariableName", 1234}}}},
                               json{{"EventTargetType", 0}}, json{{"EventTargetType", 3}, {"Player", {{"Player", 0}}}}})
    {
        Fixtures::RecordBlob blob("Action_SendEvent", record);
        ASSERT_TRUE(blob.Fix("Action_SendEvent"));
        zBTAction* a = client.actions.Build(static_cast<int>(xStrHash("Action_SendEvent")), &blob.As<Sext::EventAny>());
        EXPECT_EQ(a->Update(0.0f), eTaskState_Fail) << record.dump();
        client.actions.Destroy(a);
    }
}

// The target variable may hold a uid, an entity, a move point or an interaction. Each filled one
// must lead to exactly one event at its own object, each empty one to a failed action and no
// event.
TEST_F(zBTLeavesTest, SendEventReachesTheObjectOfEachKindOfVariableOnce)
{
    Fixtures::LogicWorld world;
    xBase* counted = world.Add(0x501, "Counter");
    xBase* entity = world.Add(0x502, "Counter");
    xMovePoint* point =
        world.Add<xMovePoint>(0x503, "MovePoint", Fixtures::MovePointRecord({0x503, xVec3{1, 2, 3}, {}}));
    xBase* interaction = world.Add(0x504, "Counter");
    xBase owner{nullptr};
    // This id appears as the sender in the received events, which shows that the event is sent in
    // the owner's name.
    owner.id = 0x500;
    client.owner = &owner;
    ASSERT_TRUE(counted && entity && point && interaction) << world.reports;
    // All four objects are watched, not just the one a case expects, so an event that reaches the
    // wrong object shows up in world.received.
    for (xBase* target : {counted, entity, static_cast<xBase*>(point), interaction})
        Fixtures::LogicWorld::Watch(target);

    const uint32_t kUid = xStrHash("ByUid"), kEntity = xStrHash("ByEntity"), kPoint = xStrHash("ByPoint"),
                   kInteraction = xStrHash("ByInteraction"), kNoEntity = xStrHash("NoEntity"),
                   kNoPoint = xStrHash("NoPoint"), kNoInteraction = xStrHash("NoInteraction");
    zBlackboard& board = client.blackboard;
    // Unlike the other kinds, this variable holds no pointer: the leaf has to find the object from
    // the id 0x501.
    Sext::uid counter;
    counter.Set(0x501);
    ASSERT_TRUE(board.Register<Sext::uid>(kUid, counter, false));
    ASSERT_TRUE(board.Register<xBase*>(kEntity, entity, false));
    ASSERT_TRUE(board.Register<xMovePoint*>(kPoint, point, false));
    ASSERT_TRUE(board.Register<zInteractionQvRef>(kInteraction, zInteractionQvRef{interaction}, false));
    // These three are registered and merely hold nothing, which differs from a name the blackboard
    // does not know; the action must fail without following the null.
    ASSERT_TRUE(board.Register<xBase*>(kNoEntity, nullptr, false));
    ASSERT_TRUE(board.Register<xMovePoint*>(kNoPoint, nullptr, false));
    ASSERT_TRUE(board.Register<zInteractionQvRef>(kNoInteraction, zInteractionQvRef{}, false));

    const struct
    {
        const char* what;
        uint32_t variable;
        uint64_t target; // 0: the action fails and nothing is sent
    } cases[] = {
        {"uid", kUid, 0x501},
        {"entity", kEntity, 0x502},
        {"move point", kPoint, 0x503},
        {"interaction", kInteraction, 0x504},
        {"empty entity", kNoEntity, 0},
        {"empty move point", kNoPoint, 0},
        {"empty interaction", kNoInteraction, 0},
    };
    for (const auto& c : cases)
    {
        Fixtures::RecordBlob blob("Action_SendEvent", {{"EventTargetType", 1},
                                                      {"Variable", {{"VariableName", c.variable}}},
                                                      {"DestEvent", {{"event", "Increment"}}}});
        ASSERT_TRUE(blob.Fix("Action_SendEvent")) << c.what;
        // The id is read from the built record instead of being written down, so the expectation
        // follows whatever the schema gives for "Increment".
        const auto event = static_cast<uint32_t>(blob.As<Sext::Action_SendEvent>().DestEvent.type.get());
        // Emptied before each case, so the list holds just what this action sends.
        world.received.clear();
        zBTAction* a = client.actions.Build(static_cast<int>(xStrHash("Action_SendEvent")), &blob.As<Sext::EventAny>());
        EXPECT_EQ(a->Update(0.0f), c.target ? eTaskState_Complete : eTaskState_Fail) << c.what;
        client.actions.Destroy(a);
        if (c.target)
        {
            // The whole list is compared, so a second copy of the event would make two entries and
            // fail. The entry reads sender 0x500, then the target's id and the event.
            EXPECT_EQ(world.received, (std::vector<Fixtures::ReceivedEvent>{{0x500, c.target, event, nullptr}}))
                << c.what;
        }
        else
        {
            EXPECT_TRUE(world.received.empty()) << c.what;
        }
    }
}

// Follows one waiting action through its life: it suspends until its event comes, ignores a
// different event, stores sender and data for each arrival and then completes.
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
    const auto event = static_cast<uint32_t>(blob.As<Sext::Action_HandleEvent>().Event.type.get());
    auto* a = static_cast<zBTActionHandleEvent*>(
        client.actions.Build(static_cast<int>(xStrHash("Action_HandleEvent")), &blob.As<Sext::EventAny>()));
    a->Begin();
    EXPECT_EQ(a->Update(0.0f), eTaskState_Suspend);
    // The result says whether an observer claimed the event. The neighbouring id is not claimed,
    // and the Update after it shows that the action is still waiting.
    EXPECT_FALSE(client.HandleEvent(nullptr, event + 1, nullptr)) << "another event";
    EXPECT_EQ(a->Update(0.0f), eTaskState_Suspend);

    struct Writes
    {
        void Count() { ++count; }
        int count = 0;
    } writes;
    // Ties the observer to the local writes object, so each write to the sender variable raises
    // its count.
    zVariableObserver counter = zVariableObserver::Member<Writes, &Writes::Count>(&writes);
    client.blackboard.RegisterVariableObserver(kSender, &counter);
    xBase sender{nullptr};
    EXPECT_TRUE(client.HandleEvent(&sender, event, nullptr));
    // Sent again before any Update, so the action is still waiting and takes it as well. Both
    // calls return true because the record sets SkipOtherHandlersIfHandled.
    EXPECT_TRUE(client.HandleEvent(&sender, event, nullptr));
    // The second event stores the same sender pointer as the first, yet the observer is called
    // again: writing an equal value still counts as a write.
    EXPECT_EQ(writes.count, 2);
    xBase* read = nullptr;
    ASSERT_TRUE(client.blackboard.Read<xBase*>(kSender, read));
    EXPECT_EQ(read, &sender);
    zVariableEventData data;
    ASSERT_TRUE(client.blackboard.Read<zVariableEventData>(kData, data));
    EXPECT_EQ(data.eventID, event);
    EXPECT_EQ(data.dataPointer, nullptr) << "no parameters, nothing copied";
    EXPECT_EQ(a->Update(0.0f), eTaskState_Complete);
    // The observer and its counter are locals, while the blackboard belongs to the fixture and
    // lives on after the body. They have to be taken off before they go out of scope.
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
    const Schema::RecordType* params = Schema::FindEventParamsType(event);
    ASSERT_NE(params, nullptr);
    // The check on the tail needs bytes beyond the record: one as large as the buffer would leave
    // the last loop nothing to look at.
    ASSERT_LT(params->size, 64u);
    auto* a = static_cast<zBTActionHandleEvent*>(
        client.actions.Build(static_cast<int>(xStrHash("Action_HandleEvent")), &blob.As<Sext::EventAny>()));
    a->Begin();
    // The event is taken and its data stored, but without the skip flag it is not claimed, so the
    // result is false even though the action handled it.
    EXPECT_FALSE(client.HandleEvent(nullptr, event, record.Event.v.Get())) << "SkipOtherHandlersIfHandled is false";
    zVariableEventData data;
    ASSERT_TRUE(client.blackboard.Read<zVariableEventData>(kData, data));
    ASSERT_NE(data.dataPointer, nullptr);
    EXPECT_EQ(std::memcmp(data.eventDataBuffer, record.Event.v.Get(), params->size), 0);
    // A copy that used the buffer's size instead of the record's would bring in the bytes that
    // follow it in the blob, and they would show here as something other than zero.
    for (size_t i = params->size; i < sizeof(data.eventDataBuffer); ++i)
        EXPECT_EQ(data.eventDataBuffer[i], 0) << "byte " << i;
    client.actions.Destroy(a);
}

// Two scene players: a human at (10, 0, 0) playing character 1 in action 0 and
// an AI at (1, 0, 0) playing character 0 in action 5.
class TwoPlayers final : public zPlayerQueriesNone
{
public:
    xBase* Player(int index) const override { return index < 2 ? objects[index] : nullptr; }
    // Everything but the first object, null included, is reported in action 5.
    int CurrentActionID(const xBase* player) const override { return player == objects[0] ? 0 : 5; }
    bool ModelPosition(int index, xVec3& position) const override
    {
        if (index >= 2)
            return false;
        position = index == 0 ? xVec3{10, 0, 0} : xVec3{1, 0, 0};
        return true;
    }
    // The second player can be turned into a human by the flag, so a test can see the same
    // position counted and left out.
    bool IsAI(int index) const override { return index == 1 && secondIsAI; }
    // The characters run against the indices on purpose of the checks: index 0 plays 1 and index 1
    // plays 0. A leaf that took a character for an index would pick the other player. An index
    // without a player gives -1.
    int PlayerName(int index) const override { return index == 0 ? 1 : index == 1 ? 0 : -1; }

    xBase* objects[2] = {};
    bool secondIsAI = true;
};

// Adds two players to the leaf fixture by swapping two things that outlive a test, the global
// player container and the player queries. TearDown puts the container back and removes the
// queries.
class zBTPlayerLeavesTest : public zBTLeavesTest
{
protected:
    void SetUp() override
    {
        zBTLeavesTest::SetUp();
        // Plain xBase objects pass for players through their type alone; one of them later serves
        // as the client's owner.
        for (xBase& p : players)
            p.baseType = kPlayerOGType;
        queries.objects[0] = &players[0];
        queries.objects[1] = &players[1];
        zSetPlayerQueries(&queries);
        saved_ = globals.players;
        globals.players = {};
        globals.players.playerArray[0] = kP1;
        globals.players.playerArray[1] = kP2;
        globals.players.numPlayers = 2;
        client.distanceFrom = xVec3{0, 0, 0};
    }
    void TearDown() override
    {
        globals.players = saved_;
        // The installed queries are a member of this fixture, so the global pointer must be
        // cleared before the fixture is destroyed.
        zSetPlayerQueries(nullptr);
        zBTLeavesTest::TearDown();
    }
    // Takes a condition through its full course of Build, Setup, Evaluate and Destroy while the
    // record is still alive. The blob is checked with EXPECT because gtest's ASSERT macros need a
    // function that returns void.
    bool Evaluate(const char* type, const json& record)
    {
        Fixtures::RecordBlob blob(type, record);
        EXPECT_TRUE(blob.Fix(type)) << type;
        zBTCondition* c = client.conditions.Build(static_cast<int>(xStrHash(type)), &blob.As<Sext::EventAny>());
        c->Setup(&blob.As<Sext::EventAny>());
        const bool result = c->Evaluate();
        client.conditions.Destroy(c);
        return result;
    }

    // Addresses with no object behind them. The leaves may copy and compare these pointers and
    // look players up by them, but following one would crash the test.
    zPlayer* const kP1 = reinterpret_cast<zPlayer*>(uintptr_t{0x1000});
    zPlayer* const kP2 = reinterpret_cast<zPlayer*>(uintptr_t{0x2000});
    xBase players[2] = {xBase{nullptr}, xBase{nullptr}};
    TwoPlayers queries;

private:
    zPlayerContainer saved_{};
};

TEST_F(zBTPlayerLeavesTest, DistanceFromTheClosestPlayerCountsHumansOnly)
{
    // The AI at 1 m is left out: the closest human is 10 m away.
    EXPECT_TRUE(Evaluate("Condition_DistanceFromClosestPlayer", {{"distance", 5.0}, {"compOperator", 1}}));
    // Operator 2 is "less": 10 < 5 is false. Had the AI at 1 m been counted, this would be true
    // and the check with operator 1 before it false.
    EXPECT_FALSE(Evaluate("Condition_DistanceFromClosestPlayer", {{"distance", 5.0}, {"compOperator", 2}}));
    // Operator 9 stands for no comparison, and the condition then gives false.
    EXPECT_FALSE(Evaluate("Condition_DistanceFromClosestPlayer", {{"distance", 5.0}, {"compOperator", 9}}));
    queries.secondIsAI = false;
    // With the second player now human the closest distance drops from 10 to 1, and 1 < 5 holds.
    EXPECT_TRUE(Evaluate("Condition_DistanceFromClosestPlayer", {{"distance", 5.0}, {"compOperator", 2}}));
    // Only AI players: false whatever the comparison.
    globals.players.numPlayers = 1;
    globals.players.playerArray[0] = kP2;
    queries.objects[0] = &players[1];
    queries.secondIsAI = true;
    struct OnlyAI final : public zPlayerQueriesNone
    {
        bool IsAI(int) const override { return true; }
        // Reports a position for any index, so the AI is found at 1 m and nothing but the AI flag
        // can leave it out.
        bool ModelPosition(int, xVec3& p) const override { return p = xVec3{1, 0, 0}, true; }
    } onlyAI;
    zSetPlayerQueries(&onlyAI);
    // With the AI at 1 m and the limit at 5, operator 2 would hold if the AI were counted. Getting
    // false for it too shows that having no human decides the result.
    for (int op = 0; op <= 5; ++op)
        EXPECT_FALSE(Evaluate("Condition_DistanceFromClosestPlayer", {{"distance", 5.0}, {"compOperator", op}})) << op;
}

TEST_F(zBTPlayerLeavesTest, DistanceFromAPlayerVariable)
{
    const uint32_t kWho = xStrHash("Who");
    ASSERT_TRUE(client.blackboard.Register<zPlayer*>(kWho, kP2, false));
    // kP2 stands at 1 m, so 1 < 2 holds. He is an AI here: unlike the closest-player condition,
    // this one does not leave AI players out.
    EXPECT_TRUE(Evaluate("Condition_DistanceFromPlayer", {{"distance", 2.0}, {"compOperator", 2}, {"variableName", kWho}}));
    ASSERT_TRUE(client.blackboard.Write<zPlayer*>(kWho, nullptr));
    EXPECT_FALSE(Evaluate("Condition_DistanceFromPlayer", {{"distance", 2.0}, {"compOperator", 4}, {"variableName", kWho}}));
    // No variable 99 is registered; a failed read gives false just like the null player before it.
    EXPECT_FALSE(Evaluate("Condition_DistanceFromPlayer", {{"distance", 2.0}, {"compOperator", 4}, {"variableName", 99}}));
}

TEST_F(zBTPlayerLeavesTest, PlayerInActionHoldsOnlyForActionZeroInActionZero)
{
    const uint32_t kWho = xStrHash("Who");
    ASSERT_TRUE(client.blackboard.Register<zPlayer*>(kWho, kP1, false));
    struct Case
    {
        const char* what;
        json record;
        bool expected;
    };
    // PlayerTargetType picks where the player comes from: 0 the record, 1 a variable, 2 the
    // client's owner. A record's code is first turned into a character, which is then looked up
    // among the players: code 0 gives character 1, played by index 0, who is in action 0. Action 3
    // is false although that same player is found.
    const Case cases[] = {
        {"code 0 (character 1: the first player) in action 0", {{"PlayerTargetType", 0}, {"Player", {{"Player", 0}}}, {"Action", 0}}, true},
        {"code 1 (character 0: the second player, in action 5)", {{"PlayerTargetType", 0}, {"Player", {{"Player", 1}}}, {"Action", 0}}, false},
        {"code 2 selects no player", {{"PlayerTargetType", 0}, {"Player", {{"Player", 2}}}, {"Action", 0}}, false},
        {"Action 3 is never true", {{"PlayerTargetType", 0}, {"Player", {{"Player", 0}}}, {"Action", 3}}, false},
        {"the variable's player", {{"PlayerTargetType", 1}, {"Variable", {{"VariableName", kWho}}}, {"Action", 0}}, true},
        {"the owner when it is no player", {{"PlayerTargetType", 2}, {"Action", 0}}, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Evaluate("Condition_PlayerIsInAction", c.record), c.expected) << c.what;
    // The same object is queries.objects[0], which is in action 0, so the owner case that was
    // false with no owner set now holds.
    client.owner = &players[0];
    EXPECT_TRUE(Evaluate("Condition_PlayerIsInAction", {{"PlayerTargetType", 2}, {"Action", 0}})) << "the owner is a player";
}

TEST_F(zBTPlayerLeavesTest, WriteVariableCopiesAndStoresByType)
{
    const uint32_t kInt = xStrHash("Int"), kInt2 = xStrHash("Int2"), kF = xStrHash("F"), kP = xStrHash("P"),
                   kV = xStrHash("V");
    ASSERT_TRUE(client.blackboard.Register<int>(kInt, 4, false));
    ASSERT_TRUE(client.blackboard.Register<int>(kInt2, 0, false));
    ASSERT_TRUE(client.blackboard.Register<float>(kF, 0.0f, false));
    ASSERT_TRUE(client.blackboard.Register<zPlayer*>(kP, nullptr, false));
    ASSERT_TRUE(client.blackboard.Register<xVec3>(kV, xVec3{}, false));
    // Runs the action once on a record and returns its state, so the lines below can read the
    // blackboard for what was written.
    const auto run = [&](const json& record) {
        Fixtures::RecordBlob blob("Action_WriteVariable", record);
        EXPECT_TRUE(blob.Fix("Action_WriteVariable"));
        zBTAction* a = client.actions.Build(static_cast<int>(xStrHash("Action_WriteVariable")), &blob.As<Sext::EventAny>());
        const eTaskState state = a->Update(0.0f);
        client.actions.Destroy(a);
        return state;
    };
    // SourceType 0 copies from another variable, so Int2 goes from 0 to Int's 4.
    EXPECT_EQ(run({{"WriteTo", kInt2}, {"SourceType", 0}, {"Variable", {{"VariableName", kInt}}}}), eTaskState_Complete);
    int i = 0;
    ASSERT_TRUE(client.blackboard.Read<int>(kInt2, i));
    EXPECT_EQ(i, 4);
    EXPECT_EQ(run({{"WriteTo", kF}, {"SourceType", 0}, {"Variable", {{"VariableName", kInt}}}}), eTaskState_Fail)
        << "types differ";
    EXPECT_EQ(run({{"WriteTo", kF}, {"SourceType", 1}, {"VariableType", 1}, {"Float", {{"Value", 2.5}}}}), eTaskState_Complete);
    // A Boolean is kept in an int variable: true replaces the 4 with 1.
    EXPECT_EQ(run({{"WriteTo", kInt}, {"SourceType", 1}, {"VariableType", 2}, {"Boolean", {{"Value", true}}}}), eTaskState_Complete);
    ASSERT_TRUE(client.blackboard.Read<int>(kInt, i));
    EXPECT_EQ(i, 1);
    // The record carries a number, but what lands in the variable is the pointer to that player,
    // here the second one.
    EXPECT_EQ(run({{"WriteTo", kP}, {"SourceType", 1}, {"VariableType", 3}, {"Player", {{"Value", 1}}}}), eTaskState_Complete);
    zPlayer* p = nullptr;
    ASSERT_TRUE(client.blackboard.Read<zPlayer*>(kP, p));
    EXPECT_EQ(p, kP2);
    EXPECT_EQ(run({{"WriteTo", kV}, {"SourceType", 1}, {"VariableType", 4}, {"Vector3", {{"Value", {1.0, 2.0, 3.0}}}}}),
              eTaskState_Complete);
    xVec3 v{};
    ASSERT_TRUE(client.blackboard.Read<xVec3>(kV, v));
    EXPECT_FLOAT_EQ(v.y, 2.0f);
    // An unknown VariableType, and on the next line an unknown SourceType, make the action fail
    // instead of completing with nothing written.
    EXPECT_EQ(run({{"WriteTo", kInt}, {"SourceType", 1}, {"VariableType", 7}}), eTaskState_Fail);
    EXPECT_EQ(run({{"WriteTo", kInt}, {"SourceType", 5}}), eTaskState_Fail);
}

} // namespace
