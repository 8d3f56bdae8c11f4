// Trees from their assets: the builder on trees written by the tools' compiler
// (parents and children from undirected edges, siblings by their order, the
// malformed trees it refuses), the depot's look-up, sets with their goals and
// variables, and a compiled tree running on a client.
#include "Game/AI/zBTBuilder.h"
#include "Game/AI/zBTDecorators.h"

#include "Core/x/xRand.h"
#include "Core/x/xStrHash.h"
#include "Engine/System/StateDump.h"
#include "Game/AI/zBTComposites.h"
#include "Game/AI/zBTLeaves.h"
#include "Game/AI/zBTSet.h"
#include "Schema/Sext/AnyType.h"
#include "Schema/Sext/BehaviorTree.h"
#include "Tests/fixtures/BTWorld.h"
#include "Tests/fixtures/RecordBlob.h"
#include "Tests/fixtures/ReportCapture.h"
#include "Tools/Behavior/TreeCompiler.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using json = nlohmann::json;

// Every tree compiled here gets this uid. The refusal reports print it in lower-case hex, so the
// text expected by the malformed-tree test has to change along with it.
constexpr uint64_t kTreeUid = 0xB7000000000000A1ull;

// Takes a JSON description through the whole path a tree follows: the tools' compiler writes a
// record, RecordBlob holds and fixes it, and zBTBuilder::Build makes nodes from it. Tests read
// parameter records through those nodes, which is why the fixture keeps each blob until the test
// is over.
class zBTBuilderTest : public Fixtures::BTWorld
{
protected:
    // The fixed record of a compiled tree description; the blob lives as long as
    // the test.
    const Sext::BehaviorTree* Compile(const json& description)
    {
        auto blob = std::make_unique<Fixtures::RecordBlob>(
            "BehaviorTree", Tools::BehaviorTreeRecord(description, kTreeUid, "tree"));
        std::string error;
        // Even the malformed trees have to pass this step: their faults lie in how nodes and edges
        // fit together, and it is Build that must find them.
        EXPECT_TRUE(blob->Fix("BehaviorTree", &error)) << error;
        blobs_.push_back(std::move(blob));
        return &blobs_.back()->As<Sext::BehaviorTree>();
    }
    // Null means that the tree was refused. A description without nodes gives a tree whose root is
    // null, which is a different result.
    zBT* Build(const json& description) { return zBTBuilder::Build(Compile(description)); }

    // The node keeps only the hash of the name as its action type, so made-up names such as A will
    // do for trees that are built and not run.
    static json Act(const char* name) { return {{"action", name}}; }

private:
    // Held by pointer, so that growth of the vector does not move a blob whose record an earlier
    // Compile has already handed out.
    std::vector<std::unique_ptr<Fixtures::RecordBlob>> blobs_;
};

TEST_F(zBTBuilderTest, AOneNodeTreeHasARootWithoutParentOrChildren)
{
    zBT* tree = Build({{"root", Act("Action_AlwaysComplete")}});
    ASSERT_NE(tree, nullptr);
    EXPECT_EQ(tree->id, kTreeUid);
    // The entry point that the compiler joins to the root is not counted as a node.
    EXPECT_EQ(tree->nodeCount, 1);
    ASSERT_NE(tree->root, nullptr);
    EXPECT_STREQ(tree->root->KindName(), "Action");
    EXPECT_EQ(tree->root->parent, nullptr);
    EXPECT_EQ(tree->root->childCount, 0);
    // A leaf has a null child array and not an empty one, so code that walks children has to go by
    // childCount.
    EXPECT_EQ(tree->root->children, nullptr);
}

// The tree's shape as text: kind(child, child, ...), leaves by their type id.
std::string Shape(const zBTNode* n)
{
    std::string s = n->KindName();
    if (const auto* a = dynamic_cast<const zBTNodeAction*>(n))
        s += ":" + std::to_string(a->actionType);
    if (n->childCount)
    {
        s += "(";
        for (int i = 0; i < n->childCount; ++i)
        {
            // The walk also checks the links upwards, so comparing two shapes covers parents as
            // well as children.
            EXPECT_EQ(n->children[i]->parent, n);
            s += (i ? "," : "") + Shape(n->children[i]);
        }
        s += ")";
    }
    return s;
}

TEST_F(zBTBuilderTest, EdgesAreUndirectedAndSiblingsFollowTheirOrder)
{
    const json root = {{"sequence",
                        {Act("A"),
                         {{"selector", {Act("B"), Act("C")}}},
                         {{"parallel", {Act("D"), Act("E"), Act("F")}}, {"success", "all"}}}}};
    // The hashes are cast to int because the shape prints action types as signed numbers; a hash
    // above 0x7FFFFFFF comes out negative on both sides.
    const std::string expected = "Sequence(Action:" + std::to_string(int(xStrHash("A"))) + ",PrioritySelector(Action:" +
                                 std::to_string(int(xStrHash("B"))) + ",Action:" + std::to_string(int(xStrHash("C"))) +
                                 "),Parallel(Action:" + std::to_string(int(xStrHash("D"))) + ",Action:" +
                                 std::to_string(int(xStrHash("E"))) + ",Action:" + std::to_string(int(xStrHash("F"))) +
                                 "))";
    // The same tree is written with its edges in three arrangements. Equal shapes show that
    // neither an edge's direction nor its place in the list carries meaning, and that siblings are
    // sorted by their stored order.
    for (const char* edges : {"parentFirst", "childFirst", "reversed"})
    {
        zBT* tree = Build({{"root", root}, {"edges", edges}});
        ASSERT_NE(tree, nullptr) << edges;
        EXPECT_EQ(Shape(tree->root), expected) << edges;
        // Three composites and six actions make nine nodes.
        EXPECT_EQ(tree->nodeCount, 9) << edges;
        // The parallel is the third child, and its "all" setting is stored as policy 1.
        EXPECT_EQ(static_cast<zBTNodeParallel*>(tree->root->children[2])->successPolicy, 1) << edges;
    }
}

TEST_F(zBTBuilderTest, MalformedTreesAreRefusedWithTheirFault)
{
    // Holds both a selector and a condition, because two of the malformations below need a node of
    // that kind to damage.
    const json root = {{"sequence",
                        {{{"selector", {Act("A"), Act("B")}}},
                         {{"condition", "Condition_AlwaysTrue"}},
                         Act("C")}}};
    struct Case
    {
        const char* malformation;
        const char* report;
    };
    // The first text tells the compiler which fault to write into the record; the second is a
    // piece of the report that only the matching check should give.
    const Case cases[] = {
        {"noEntryEdge", "no edge joins a node to the entry"},
        {"entryToMissingNode", "which no node has"},
        {"duplicateId", "two nodes have the id"},
        {"zeroId", "has the id 0"},
        {"unconnectedNode", "is not connected to the entry"},
        {"orderOutOfRange", "lies outside its parent"},
        {"cycle", "is reached twice"},
        {"unknownSelectorType", "unknown selector type 9"},
        {"unknownConditionType", "record is malformed"},
    };
    for (const Case& c : cases)
    {
        // Made anew for each case, so a report left from an earlier case cannot satisfy the
        // searches below.
        Fixtures::ReportCapture reports;
        EXPECT_EQ(Build({{"root", root}, {"malformation", c.malformation}}), nullptr) << c.malformation;
        EXPECT_NE(reports.text.find("behaviour tree b7000000000000a1 refused"), std::string::npos)
            << c.malformation << ": " << reports.text;
        EXPECT_NE(reports.text.find(c.report), std::string::npos) << c.malformation << ": " << reports.text;
    }
}

TEST_F(zBTBuilderTest, DecoratorNodesReadTheirRecords)
{
    // Puts one decorator over a single action and returns it as the root. On a refused tree it
    // returns null, which dynamic_cast passes on, so the caller's ASSERT_NE stops the test before
    // the pointer is used.
    const auto build = [&](const char* kind, const json& params) -> zBTNode* {
        zBT* tree = Build({{"root", {{"decorator", kind}, {"params", params}, {"child", Act("A")}}}});
        EXPECT_NE(tree, nullptr) << kind;
        if (!tree)
            return nullptr;
        EXPECT_EQ(tree->root->childCount, 1) << kind;
        return tree->root;
    };
    // loopType chooses which part of the record is read. Type 0 takes the constant, giving loop 3
    // and variable 0; type 1, tried next, takes the variable's key and leaves loop at 0.
    auto* loop = dynamic_cast<zBTNodeLoopDecorator*>(
        build("Loop", {{"loopType", 0}, {"SingleConst", {{"loopNum", 3}}}, {"FrameDelay", true}}));
    ASSERT_NE(loop, nullptr);
    EXPECT_EQ(loop->loop, 3);
    EXPECT_EQ(loop->variable, 0u);
    EXPECT_TRUE(loop->frameDelay);
    loop = dynamic_cast<zBTNodeLoopDecorator*>(build("Loop", {{"loopType", 1}, {"SingleVar", {{"varName", 77}}}}));
    ASSERT_NE(loop, nullptr);
    EXPECT_EQ(loop->loop, 0);
    EXPECT_EQ(loop->variable, 77u);

    // Stored statuses 0 and 1 map to Complete and Fail. Both 2 and the out-of-range 7 become
    // Unknown, so a number the node does not know is accepted and does not refuse the tree.
    for (const auto& [status, forced] : {std::pair{0, eTaskState_Complete}, std::pair{1, eTaskState_Fail},
                                         std::pair{2, eTaskState_Unknown}, std::pair{7, eTaskState_Unknown}})
    {
        auto* force = dynamic_cast<zBTNodeForceStatusDecorator*>(build("ForceStatus", {{"status", status}}));
        ASSERT_NE(force, nullptr);
        EXPECT_EQ(force->forcedStatus, forced) << status;
    }

    auto* timer = dynamic_cast<zBTNodeTimerDecorator*>(build("Timer", {{"timerType", 0}, {"Constant", {{"timer", 2.0}}}}));
    ASSERT_NE(timer, nullptr);
    EXPECT_FLOAT_EQ(timer->timeMax, 2.0f);

    auto* chance = dynamic_cast<zBTNodeRandomChanceDecorator*>(
        build("RandomChance", {{"chanceType", 1}, {"Range", {{"minChance", 40.0}, {"maxChance", 10.0}}}}));
    ASSERT_NE(chance, nullptr);
    EXPECT_TRUE(chance->isRange);
    EXPECT_FLOAT_EQ(chance->chance2, 40.0f) << "a maximum below the minimum is raised to it";

    // A single variable is type 2 here but type 1 in the Loop record: each decorator numbers its
    // own variants, so the values cannot be carried over from one to another.
    auto* delay = dynamic_cast<zBTNodeTimeDelayDecorator*>(
        build("TimeDelay", {{"delayType", 2}, {"SingleVar", {{"VariableName", 55}}}}));
    ASSERT_NE(delay, nullptr);
    EXPECT_TRUE(delay->isVariable);
    EXPECT_EQ(delay->variable, 55u);

    // The event is given as text and stored as a number. Only its being non-zero is checked, while
    // ReturnStatus 1 has to arrive as Fail, as in ForceStatus.
    auto* handler = dynamic_cast<zBTNodeEventHandlerDecorator*>(
        build("EventHandler", {{"Event", {{"event", "Textbox On"}}}, {"ReturnStatus", 1}}));
    ASSERT_NE(handler, nullptr);
    EXPECT_NE(handler->checkEvent, 0u);
    EXPECT_EQ(handler->returnStatus, eTaskState_Fail);

    auto* tryCatch = dynamic_cast<zBTNodeTryAndCatchDecorator*>(build("TryAndCatch", {{"OnAbort", 12}}));
    ASSERT_NE(tryCatch, nullptr);
    // This node is checked through its asset pointer into the record, which works only while the
    // fixture holds the blob.
    EXPECT_EQ(tryCatch->asset->TryAndCatch.OnAbort.get(), 12u);
}

TEST_F(zBTBuilderTest, TheCompilerWritesEveryCommonLeafWithItsParameterRecord)
{
    // The position in this list is the index used in the checks below: 0 to 3 are actions and 4 to
    // 7 are conditions. A leaf inserted in the middle shifts every index after it.
    const json leaves = json::array({
        {{"action", "Action_SendEvent"}, {"params", {{"EventTargetType", 2}, {"Widget", "0x55"}}}},
        {{"action", "Action_HandleEvent"}, {"params", {{"SenderVariable", 7}, {"DataVariable", 8}}}},
        {{"action", "Action_WriteVariable"},
         {"params", {{"WriteTo", 3}, {"SourceType", 1}, {"VariableType", 0}, {"Integer", {{"Value", 12}}}}}},
        {{"action", "Action_WriteToBlackboard"},
         {"params", {{"WriteTo", 3}, {"SourceType", 0}, {"Variable", {{"VariableName", 4}}}}}},
        {{"condition", "Condition_CheckVariable"},
         {"params", {{"VariableName", 3}, {"CompareType", 1}, {"Operator", 1}, {"VariableType", 0}, {"IntValue", 5}}}},
        {{"condition", "Condition_DistanceFromClosestPlayer"}, {"params", {{"distance", 3.0}, {"compOperator", 2}}}},
        {{"condition", "Condition_DistanceFromPlayer"},
         {"params", {{"distance", 4.0}, {"compOperator", 4}, {"variableName", 9}}}},
        {{"condition", "Condition_PlayerIsInAction"},
         {"params", {{"PlayerTargetType", 1}, {"Variable", {{"VariableName", 6}}}, {"Action", 0}}}},
    });
    zBT* tree = Build({{"root", {{"sequence", leaves}}}});
    ASSERT_NE(tree, nullptr);
    ASSERT_EQ(tree->root->childCount, 8);
    // The cast is unchecked, so this helper may be called only for indices 0 to 3, and the one
    // after it only for 4 to 7.
    const auto action = [&](int i) { return static_cast<const zBTNodeAction*>(tree->root->children[i])->actionParams; };
    const auto condition = [&](int i) {
        return static_cast<const zBTNodeCondition*>(tree->root->children[i])->conditionParams;
    };
    // The parameters are untyped, and each cast has to name the record of the leaf at that index.
    // One field is checked per record, several of them inside a nested part, so a record written
    // with the wrong layout would show a different value.
    EXPECT_EQ(reinterpret_cast<const Sext::Action_SendEvent*>(action(0))->Widget.Get(), 0x55u);
    EXPECT_EQ(reinterpret_cast<const Sext::Action_HandleEvent*>(action(1))->DataVariable.get(), 8u);
    EXPECT_EQ(reinterpret_cast<const Sext::Action_WriteVariable*>(action(2))->Integer.Value.get(), 12);
    EXPECT_EQ(reinterpret_cast<const Sext::BlackboardWritePayload*>(action(3))->Variable.VariableName.get(), 4u);
    EXPECT_EQ(reinterpret_cast<const Sext::Condition_CheckVariable*>(condition(4))->IntValue.get(), 5);
    EXPECT_FLOAT_EQ(reinterpret_cast<const Sext::Condition_DistanceFromClosestPlayer*>(condition(5))->distance.get(), 3.0f);
    EXPECT_EQ(reinterpret_cast<const Sext::Condition_DistanceFromPlayer*>(condition(6))->variableName.get(), 9u);
    EXPECT_EQ(reinterpret_cast<const Sext::Condition_PlayerIsInAction*>(condition(7))->Variable.VariableName.get(), 6u);
}

// A variable named in a leaf's or a decorator's parameters, at any depth, is
// written as its key.
TEST_F(zBTBuilderTest, TheCompilerWritesAVariableNamedInParametersAsItsKey)
{
    // An object with the single key "variable" stands for the hash of its text. It is used once in
    // the decorator and once in the action, while "Home" tests the same replacement one level
    // deeper.
    const json count = {{"variable", "Rounds"}};
    zBT* tree = Build(
        {{"root",
          {{"decorator", "Loop"},
           {"params", {{"loopType", 1}, {"SingleVar", {{"varName", count}}}}},
           {"child",
            {{"action", "Action_WriteToBlackboard"},
             {"params", {{"WriteTo", count}, {"SourceType", 0}, {"Variable", {{"VariableName", {{"variable", "Home"}}}}}}}}}}}});
    ASSERT_NE(tree, nullptr);
    const auto* loop = dynamic_cast<const zBTNodeLoopDecorator*>(tree->root);
    ASSERT_NE(loop, nullptr);
    EXPECT_EQ(loop->variable, xStrHash("Rounds"));
    const auto* write = reinterpret_cast<const Sext::BlackboardWritePayload*>(
        static_cast<const zBTNodeAction*>(tree->root->children[0])->actionParams);
    EXPECT_EQ(write->WriteTo.get(), xStrHash("Rounds"));
    EXPECT_EQ(write->Variable.VariableName.get(), xStrHash("Home"));
    // Calls the compiler directly because the error is thrown while the record is being written,
    // before there is a blob to fix or a tree to build.
    EXPECT_THROW(Tools::BehaviorTreeRecord({{"root", {{"action", "Action_WriteToBlackboard"},
                                                      {"params", {{"WriteTo", {{"variable", 3}}}}}}}},
                                           kTreeUid, "tree"),
                 std::exception)
        << "a variable is named by text";
}

TEST_F(zBTBuilderTest, ATreeWithoutNodesIsEmptyAndStartsNothing)
{
    // An empty description is valid. The result is a tree object with a null root and no nodes,
    // not the null that a refusal gives.
    zBT* tree = Build(json::object());
    ASSERT_NE(tree, nullptr);
    EXPECT_EQ(tree->root, nullptr);
    EXPECT_EQ(tree->nodeCount, 0);
    Fixtures::TestClient client;
    client.SetUpBare();
    // The client has a tree but no root node, so StartBehavior must check for the missing root as
    // well as for a missing tree.
    client.treeSet.root = tree;
    client.StartBehavior();
    client.Update(0.1f);
    EXPECT_TRUE(client.interpreter.running.Empty());
    client.Exit();
}

TEST_F(zBTBuilderTest, AProbabilitySelectorCopiesOneWeightPerChild)
{
    struct Case
    {
        json weights;
        std::vector<float> expected;
    };
    // The selector has three children, so three weights are kept. A list of one is filled up with
    // zeros to 5, 0, 0, and a list of five loses its last two.
    for (const Case& c : {Case{{3, 1, 2}, {3, 1, 2}}, Case{{5}, {5, 0, 0}}, Case{{1, 2, 3, 4, 5}, {1, 2, 3}}})
    {
        zBT* tree = Build({{"root",
                            {{"selector", {Act("A"), Act("B"), Act("C")}}, {"choose", "probability"},
                             {"weights", c.weights}}}});
        ASSERT_NE(tree, nullptr) << c.weights.dump();
        const auto* selector = static_cast<const zBTNodeProbabilitySelector*>(tree->root);
        // Reads exactly three floats, one per child, since the array carries no length of its own.
        EXPECT_EQ(std::vector<float>(selector->probabilities, selector->probabilities + 3), c.expected)
            << c.weights.dump();
    }
}

TEST_F(zBTBuilderTest, ACompiledTreeRunsOnAClient)
{
    Fixtures::TestClient client;
    client.SetUpBare();
    // The client's test actions are looked up by the hashed name, the same number that the built
    // node holds as its action type.
    const int a = static_cast<int>(xStrHash("Test_A")), b = static_cast<int>(xStrHash("Test_B"));
    // A fails and B completes on the first update, which makes the selector move on once and then
    // stop.
    client.actions.actions[a] = {"A", {eTaskState_Fail}};
    client.actions.actions[b] = {"B", {eTaskState_Complete}};
    client.treeSet.root = Build({{"root", {{"selector", {Act("Test_A"), Act("Test_B"), Act("Test_A")}}}}});
    ASSERT_NE(client.treeSet.root, nullptr);
    client.StartBehavior();
    client.Update(0.1f);
    // Both leaves run within one Update, as a failed child is followed by the next one without
    // waiting. The third child is A again; it is absent from the log because the selector ends
    // when B completes.
    EXPECT_EQ(client.log, (Fixtures::BTLog{"A.Begin", "A.Update", "A.End", "B.Begin", "B.Update", "B.End"}));
    client.Exit();
}

TEST_F(zBTBuilderTest, AGoalOfThreeTreesChoosesEachAThirdOfTheTime)
{
    // The trees stay empty, since FindTree only has to return one of their addresses.
    zBT trees[3] = {};
    zBT* list[3] = {&trees[0], &trees[1], &trees[2]};
    // Both goals have the key 5, so the search must go on past the first one, whose list is null,
    // to reach the three trees.
    zBTSet::Goal goals[2] = {{5, 0, nullptr}, {5, 3, list}}; // a goal without trees is skipped
    zBTSet set;
    set.goals = goals;
    set.goalCount = 2;
    // A fixed seed makes the draws, and with them the counts below, the same in every run.
    init_genrand(99);
    int hits[3] = {};
    constexpr int kCalls = 3000;
    for (int i = 0; i < kCalls; ++i)
    {
        const zBT* t = set.FindTree(5);
        ASSERT_NE(t, nullptr);
        // The returned pointer lies in the array trees, so subtracting its start gives the index
        // of the chosen tree.
        ++hits[t - trees];
    }
    // An even choice gives about 1000 hits per tree. The tolerance of 0.03 allows 90 more or fewer
    // out of 3000, about three and a half standard deviations.
    for (int h : hits)
        EXPECT_NEAR(h / double(kCalls), 1.0 / 3.0, 0.03);
    EXPECT_EQ(set.FindTree(6), nullptr);
}

TEST_F(zBTBuilderTest, ASetsVariablesAreRegisteredByType)
{
    // One definition for each type, with the value in the form that type takes. LastEvent has
    // none, and Broken starts as a valid Integer so that the record can be written before it is
    // damaged.
    const json description = {
        {"variables",
         {{{"name", "Count"}, {"type", "Integer"}, {"value", 7}},
          {{"name", "Speed"}, {"type", "Float"}, {"value", 2.5}},
          {{"name", "Armed"}, {"type", "Boolean"}, {"value", true}},
          {{"name", "Target"}, {"type", "Player"}, {"value", "None"}},
          {{"name", "Home"}, {"type", "Vector3"}, {"value", {1, 2, 3}}},
          {{"name", "Door"}, {"type", "UID"}, {"value", "0x1234"}},
          {{"name", "LastEvent"}, {"type", "EventData"}},
          {{"name", "Broken"}, {"type", "Integer"}, {"value", 1}}}}};
    std::vector<uint8_t> bytes = Fixtures::RecordBlob::Write("BehaviorSet", Tools::BehaviorSetRecord(description, "set"));
    // The last definition gets a type no variable has: it makes none.
    Fixtures::RecordBlob check(bytes);
    ASSERT_TRUE(check.Fix("BehaviorSet"));
    const auto& defs = check.As<Sext::BehaviorSet>().VariableDefinitions;
    // The first blob is fixed only to find where the eighth definition lies. The change is then
    // made in the unfixed bytes, from which a second blob is made and fixed for the test itself.
    const size_t last = check.OffsetOf(&defs[7]);
    Fixtures::SetStoredWord(bytes, last, 9);
    Fixtures::RecordBlob blob(bytes);
    ASSERT_TRUE(blob.Fix("BehaviorSet"));
    zBlackboard board;
    board.Init(zBlackboard::kClientSlots);
    // Definitions are taken one by one, so the one with the unknown type does not keep the seven
    // before it from being registered.
    zBTSet::SetupVariables(&blob.As<Sext::BehaviorSet>(), &board);

    int i = 0;
    float f = 0;
    xVec3 v{};
    // Starts as a non-null value that is not dereferenced, so the null found later must have been
    // written by Read and is not just left over.
    zPlayer* p = reinterpret_cast<zPlayer*>(1);
    Sext::uid u{};
    zVariableEventData e;
    EXPECT_TRUE(board.Read(xStrHash("Count"), i));
    EXPECT_EQ(i, 7);
    EXPECT_TRUE(board.Read(xStrHash("Speed"), f));
    EXPECT_EQ(f, 2.5f);
    // A Boolean is read as an int. The 7 left in i from Count has to be replaced by 1 for the
    // check to pass.
    EXPECT_TRUE(board.Read(xStrHash("Armed"), i));
    EXPECT_EQ(i, 1);
    EXPECT_TRUE(board.Read(xStrHash("Target"), p));
    EXPECT_EQ(p, nullptr);
    EXPECT_TRUE(board.Read(xStrHash("Home"), v));
    EXPECT_EQ(v.z, 3.0f);
    EXPECT_TRUE(board.Read(xStrHash("Door"), u));
    EXPECT_EQ(u.Get(), 0x1234u);
    // The definition gives no value, so the test asks only that the variable exists with the event
    // type.
    EXPECT_TRUE(board.Read(xStrHash("LastEvent"), e));
    EXPECT_EQ(board.GetVariableType(xStrHash("Broken")), eVarType_Invalid);
}

TEST_F(zBTBuilderTest, TheStateDumpListsEachClientsTasksVariablesAndEntries)
{
    Fixtures::TestClient client;
    client.SetupClient(0); // no set asset: the set stays empty
    client.blackboard.Register<int>(xStrHash("Count"), 4, false);
    const int work = static_cast<int>(xStrHash("Test_Work"));
    // An action that stays Running keeps its task and its parent's alive after the update, so the
    // dump has something to list.
    client.actions.actions[work] = {"W", {eTaskState_Running}};
    client.treeSet.root = Build({{"root", {{"sequence", {Act("Test_Work")}}}}});
    ASSERT_NE(client.treeSet.root, nullptr);
    client.StartBehavior();
    client.Update(0.1f);

    const json dump = json::parse(System::BuildStateDump());
    ASSERT_EQ(dump["behaviour"]["clients"].size(), 1u);
    const json& c = dump["behaviour"]["clients"][0];
    EXPECT_EQ(c["owner"], nullptr);
    // The sequence is suspended while its child runs. The node numbers are those given by the
    // compiler, with the parent before its child.
    EXPECT_EQ(c["tasks"], (json{{{"node", 1}, {"kind", "Sequence"}, {"state", "Suspend"}},
                                {{"node", 2}, {"kind", "Action"}, {"state", "Running"}}}));
    char key[32];
    // The dump prints keys in upper-case hex without padding, so the expected text is made from
    // the hash in the same format.
    std::snprintf(key, sizeof key, "0x%X", xStrHash("Count"));
    EXPECT_EQ(c["blackboard"], (json{{{"key", key}, {"type", "S32"}, {"value", 4}}}));
    EXPECT_EQ(c["scheduler"].size(), 2u);
    client.Exit();
    // After Exit the list is still present but empty, so a reader of the dump can rely on the key
    // being there.
    EXPECT_EQ(json::parse(System::BuildStateDump())["behaviour"]["clients"], json::array()) << "an exited client leaves";
}

} // namespace
