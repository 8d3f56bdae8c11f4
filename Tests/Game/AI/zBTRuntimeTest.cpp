// Behaviour trees at run time, on trees made by hand: the interpreter and the
// task protocol, the action and condition leaves, the composites and their
// iterators, and the client.
#include "Game/AI/zBTClient.h"
#include "Game/AI/zBTComposites.h"
#include "Game/AI/zBTDecorators.h"
#include "Game/AI/zBTFactory.h"
#include "Game/AI/zBTInterpreter.h"
#include "Game/AI/zBTLeaves.h"

#include "Core/x/xRand.h"
#include "Core/x/xStrHash.h"
#include "Schema/Sext/BehaviorTree.h"
#include "Tests/fixtures/BTWorld.h"
#include "Tests/fixtures/RecordBlob.h"
#include "Tests/fixtures/ReportCapture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <new>
#include <string>
#include <vector>

namespace {

using Fixtures::BTLog;
using States = std::vector<eTaskState>;
using json = nlohmann::json;

// Fixture for the whole set: a test links nodes by hand with Make and its helpers, Start makes the
// result the client's root tree, client.Update steps it, and the outcome is read back from the
// client's log and from the scheduler entry of the task that has no owner. An ended root keeps
// that entry until the following update, so its state must be read in between.
class zBTRuntimeTest : public Fixtures::BTWorld
{
protected:
    // The base world comes up before the client and goes down after it. The fixed seed makes the
    // random selectors and sequences draw the same orders on each run of a test.
    void SetUp() override
    {
        Fixtures::BTWorld::SetUp();
        client.SetUpBare();
        init_genrand(1234);
    }
    void TearDown() override
    {
        client.Exit();
        Fixtures::BTWorld::TearDown();
    }

    // A node of kind N over the children, in the scene's memory level.
    template <class N>
    N* Make(std::vector<zBTNode*> children = {})
    {
        // The node is built in place in memory from the game's own allocator, so it must not be
        // passed to a plain delete. No test frees a node itself.
        N* n = new (xMemAlloc(Memory::GlobalHeap, sizeof(N), 0, eMemMgrTag_AI_BT)) N();
        // Ids start at 1 and are unique within one test. Action and Condition build their lookup
        // keys from them, so two leaves never share a script or a flag even when they share a
        // name.
        n->id = ++lastId;
        n->childCount = static_cast<int>(children.size());
        // A node without children keeps whatever its constructor put in `children`.
        if (!children.empty())
            n->children = Memory::NewArray<zBTNode*>(xMemStatic, eMemMgrTag_AI_BT, children.size());
        for (size_t i = 0; i < children.size(); ++i)
        {
            // The link is made in both directions. A node therefore belongs under one parent only:
            // a second Make over it would overwrite `parent`.
            n->children[i] = children[i];
            children[i]->parent = n;
        }
        return n;
    }
    // An action leaf named `name` that answers from the script.
    zBTNodeAction* Action(const std::string& name, States script)
    {
        auto* n = Make<zBTNodeAction>();
        // The key ties the node to its script: the first node of a test has id 1 and so action
        // type 1001. Tests rely on the last state of a script holding, as with a lone Running that
        // never ends, and on a reopened action starting its script again.
        n->actionType = 1000 + n->id;
        client.actions.actions[n->actionType] = {name, std::move(script)};
        return n;
    }
    // The client is given the flag's address, not its value, so a test can change the answer while
    // the tree runs. The bool must outlive that run.
    zBTNodeCondition* Condition(const bool* flag, uint32_t type, bool negate)
    {
        auto* n = Make<zBTNodeCondition>();
        n->conditionType = type;
        n->conditionTypeID = 2000 + n->id;
        n->negate = negate;
        client.conditions.flags[n->conditionTypeID] = flag;
        return n;
    }
    // For either policy 0 means that one child is enough and 1 means that all children are needed.
    // With success 1 and fail 0, for example, all must complete and a single failure ends the
    // parallel.
    zBTNodeParallel* Parallel(uint16_t success, uint16_t fail, std::vector<zBTNode*> children)
    {
        auto* n = Make<zBTNodeParallel>(std::move(children));
        n->successPolicy = success;
        n->failPolicy = fail;
        return n;
    }
    // Starts the node as the client's root tree and returns the root task's
    // result as its owner would hear it.
    void Start(zBTNode* root)
    {
        // The tree is a member because the client keeps its address beyond this call. Each Start
        // overwrites it.
        tree = {1, root, nullptr, 0};
        client.treeSet.root = &tree;
        client.StartBehavior();
    }
    // Runs updates until the root task is gone (at most `limit`); the number run.
    int RunToEnd(int limit = 20)
    {
        for (int i = 1; i <= limit; ++i)
        {
            client.Update(1.0f / 60.0f);
            // Both lists have to be empty: a task that has left `running` can still be waiting in
            // `dead` to be destroyed.
            if (client.interpreter.running.Empty() && client.interpreter.dead.Empty())
                return i;
        }
        return -1;
    }
    // The state the root task ended in, read from its scheduler entry before release.
    eTaskState RootState()
    {
        for (zBTTask* t : client.interpreter.running)
        {
            if (!t->owner)
                return client.interpreter.scheduler.FindEntry(t)->state;
        }
        return eTaskState_Unknown;
    }
    // Counts whole lines only, so "K" does not match "K.Begin".
    int Count(const std::string& line) const
    {
        return static_cast<int>(std::count(client.log.begin(), client.log.end(), line));
    }
    // The root task, or null once released.
    zBTTask* Root()
    {
        for (zBTTask* t : client.interpreter.running)
        {
            if (!t->owner)
                return t;
        }
        return nullptr;
    }
    // Updates of `seconds` until the root task has ended (at most `limit`); the
    // number run.
    int UpdateUntilEnded(float seconds, int limit = 40)
    {
        int updates = 0;
        while (updates < limit && RootState() != eTaskState_Complete && RootState() != eTaskState_Fail)
        {
            client.Update(seconds);
            ++updates;
        }
        return updates;
    }
    bool Logged(const std::string& line) const
    {
        return std::find(client.log.begin(), client.log.end(), line) != client.log.end();
    }

    // The test framework builds a new fixture object for each test, so the client, its log and the
    // id counter start afresh every time.
    Fixtures::TestClient client;
    zBT tree{};
    int lastId = 0;
};

TEST_F(zBTRuntimeTest, AnActionCompletingInItsFirstStepBeginsUpdatesAndEndsInOneUpdate)
{
    Start(Action("A", {eTaskState_Complete}));
    client.Update(0.1f);
    EXPECT_EQ(client.log, (BTLog{"A.Begin", "A.Update", "A.End"}));
    EXPECT_EQ(RootState(), eTaskState_Complete);
    // The first update leaves the ended root in place so that its state can be read. The second
    // one clears both lists, hence exactly 1.
    EXPECT_EQ(RunToEnd(), 1) << "released and destroyed in the next update";
}

TEST_F(zBTRuntimeTest, InstantConditionsAnswerOnceNegatedOrNot)
{
    struct Case
    {
        bool value;
        bool negate;
        eTaskState result;
    };
    // The four rows are the full truth table: the condition completes when `value` and `negate`
    // differ and fails when they are equal.
    for (const Case c : {Case{false, true, eTaskState_Complete}, Case{false, false, eTaskState_Fail},
                         Case{true, false, eTaskState_Complete}, Case{true, true, eTaskState_Fail}})
    {
        // The flag lives for one pass of the loop, and RunToEnd at the bottom makes sure no task
        // still reads it when the pass is over.
        bool flag = c.value;
        Start(Condition(&flag, zBTNodeCondition::kInstant, c.negate));
        client.Update(0.1f);
        EXPECT_EQ(RootState(), c.result) << "value " << c.value << " negate " << c.negate;
        RunToEnd();
    }
}

TEST_F(zBTRuntimeTest, AMonitoringConditionKeepsAParallelRunningWhileTrue)
{
    bool flag = true;
    // Success needs both children and one failure is enough to fail. "Work" never ends by itself,
    // so only the condition can decide the result.
    Start(Parallel(1, 0, {Condition(&flag, zBTNodeCondition::kMonitoring, false),
                          Action("Work", {eTaskState_Running})}));
    for (int i = 0; i < 5; ++i)
        client.Update(0.1f);
    // Suspend is the state of a parallel that is waiting for its children, as opposed to the
    // Running of a leaf that is stepped in each update.
    EXPECT_EQ(RootState(), eTaskState_Suspend);
    // The condition reads the flag again in the next update and fails, and the fail policy of 0
    // ends the parallel within that same update.
    flag = false;
    client.Update(0.1f);
    EXPECT_EQ(RootState(), eTaskState_Fail);
    EXPECT_GT(RunToEnd(), 0);
    EXPECT_TRUE(Logged("Work.End")) << "the other child was aborted";
}

TEST_F(zBTRuntimeTest, ASelectorStopsAtTheFirstChildThatCompletes)
{
    // A's failure sends the selector on to B, and B's completion ends it. C would complete as
    // well, so its absence from the log is what shows the early stop.
    Start(Make<zBTNodePrioritySelector>(
        {Action("A", {eTaskState_Fail}), Action("B", {eTaskState_Complete}), Action("C", {eTaskState_Complete})}));
    client.Update(0.1f);
    EXPECT_EQ(RootState(), eTaskState_Complete);
    EXPECT_EQ(client.log, (BTLog{"A.Begin", "A.Update", "A.End", "B.Begin", "B.Update", "B.End"}))
        << "depth first in one update; the third child is never opened";
}

TEST_F(zBTRuntimeTest, ASequenceGoesOnAfterUnknownAndStopsAtAFailure)
{
    // Complete and Unknown both let the sequence go on, so C is reached. C's failure becomes the
    // result and D is not opened.
    Start(Make<zBTNodeSequence>({Action("A", {eTaskState_Complete}), Action("B", {eTaskState_Unknown}),
                                 Action("C", {eTaskState_Fail}), Action("D", {eTaskState_Complete})}));
    client.Update(0.1f);
    EXPECT_EQ(RootState(), eTaskState_Fail);
    EXPECT_TRUE(Logged("C.Update"));
    EXPECT_FALSE(Logged("D.Begin"));
}

TEST_F(zBTRuntimeTest, CompositesWithoutChildrenEndAtOnce)
{
    struct Case
    {
        zBTNode* node;
        eTaskState result;
    };
    // A sequence or selector with nothing to try has no answer and ends Unknown, while a parallel
    // completes, here with the policies its constructor gives it.
    for (const Case c : {Case{Make<zBTNodeSequence>(), eTaskState_Unknown},
                         Case{Make<zBTNodePrioritySelector>(), eTaskState_Unknown},
                         Case{Make<zBTNodeRandomSelector>(), eTaskState_Unknown},
                         Case{Make<zBTNodeParallel>(), eTaskState_Complete}})
    {
        Start(c.node);
        client.Update(0.1f);
        EXPECT_EQ(RootState(), c.result) << c.node->KindName();
        RunToEnd();
    }
}

TEST_F(zBTRuntimeTest, ParallelPolicies)
{
    struct Case
    {
        uint16_t success, fail;
        std::vector<States> children;
        eTaskState result;
        const char* what;
    };
    const States complete{eTaskState_Complete}, fail{eTaskState_Fail}, run{eTaskState_Running};
    const States laterComplete{eTaskState_Running, eTaskState_Complete};
    // In the first row K1 runs in update 1 and completes in update 2, which satisfies success 0
    // while K0 and K2 still run. In the second, two completions and one failure satisfy neither
    // "all complete" nor "all failed", and the parallel falls back to Fail once no child is left.
    // In the fourth, both policies of 0 are met, and the completion wins.
    const std::vector<Case> cases{
        {0, 1, {run, laterComplete, run}, eTaskState_Complete, "success 0: the first completion decides"},
        {1, 1, {complete, fail, complete}, eTaskState_Fail, "1/1: all ended, neither policy met"},
        {1, 0, {run, fail, run}, eTaskState_Fail, "fail 0: the first failure decides"},
        {0, 0, {complete, fail}, eTaskState_Complete, "success is tested first"},
        {1, 1, {complete, complete}, eTaskState_Complete, "all complete"},
    };
    for (const Case& c : cases)
    {
        client.log.clear();
        std::vector<zBTNode*> kids;
        for (size_t i = 0; i < c.children.size(); ++i)
            kids.push_back(Action("K" + std::to_string(i), c.children[i]));
        Start(Parallel(c.success, c.fail, kids));
        // Suspend stands for "still waiting", so the loop goes on until the parallel has a result.
        // Five updates are ample, as the slowest row needs two.
        eTaskState result = eTaskState_Suspend;
        for (int i = 0; i < 5 && result == eTaskState_Suspend; ++i)
        {
            client.Update(0.1f);
            result = RootState();
        }
        EXPECT_EQ(result, c.result) << c.what;
        EXPECT_GT(RunToEnd(), 0) << c.what;
        // Rows such as the first leave children running when the parallel ends. An entry left over
        // here would mean that such a child was not aborted.
        EXPECT_TRUE(client.interpreter.scheduler.entries.Empty()) << c.what << ": every child ended or was aborted";
    }
}

TEST_F(zBTRuntimeTest, AParallelsChildrenStepInTheirOwnOrder)
{
    // A parallel opens its children from the last one, yet A must still step before B: the order
    // of stepping follows the child list, not the order of opening.
    Start(Parallel(1, 1, {Action("A", {eTaskState_Complete}), Action("B", {eTaskState_Complete})}));
    client.Update(0.1f);
    EXPECT_EQ(client.log, (BTLog{"A.Begin", "A.Update", "A.End", "B.Begin", "B.Update", "B.End"}));
}

TEST_F(zBTRuntimeTest, ProbabilityWeightsThreeToOneOpenTheFirstChildFirstThreeTimesInFour)
{
    // Both children complete at once, so the selector ends with whichever it opened first and the
    // first log line tells which that was.
    auto* selector = Make<zBTNodeProbabilitySelector>({Action("A", {eTaskState_Complete}),
                                                       Action("B", {eTaskState_Complete})});
    be<float> weights[2];
    weights[0] = 3.0f;
    weights[1] = 1.0f;
    ASSERT_TRUE(selector->SetProbabilities(weights, 2));
    int first = 0;
    constexpr int kRuns = 4000;
    for (int i = 0; i < kRuns; ++i)
    {
        // The log must be empty before each run, since its front line is taken as the first child
        // opened.
        client.log.clear();
        Start(selector);
        client.Update(0.1f);
        first += client.log.front() == "A.Begin";
        RunToEnd();
    }
    // The expected share is 3 / (3 + 1) = 0.75. Over 4000 independent draws the standard deviation
    // is about 0.007, so the margin of 0.03 is more than four times the usual scatter.
    EXPECT_NEAR(first / double(kRuns), 0.75, 0.03);
}

TEST_F(zBTRuntimeTest, MissingWeightsCountAsZero)
{
    // All three children fail, which forces the selector through its whole list and shows where
    // the children of weight 0 come in it.
    auto* selector = Make<zBTNodeProbabilitySelector>(
        {Action("A", {eTaskState_Fail}), Action("B", {eTaskState_Fail}), Action("C", {eTaskState_Fail})});
    // One stored weight for three children: only it is copied; the others weigh 0.
    be<float> weights[1];
    weights[0] = 1.0f;
    ASSERT_TRUE(selector->SetProbabilities(weights, 1));
    EXPECT_EQ(selector->probabilities[1], 0.0f);
    EXPECT_EQ(selector->probabilities[2], 0.0f);
    // The order is drawn anew in each run, so one pass would prove little. With weights 1, 0 and 0
    // child A has the entire share and must come first all 50 times.
    for (int i = 0; i < 50; ++i)
    {
        client.log.clear();
        Start(selector);
        client.Update(0.1f);
        EXPECT_EQ(client.log.front(), "A.Begin");
        EXPECT_EQ(std::count_if(client.log.begin(), client.log.end(),
                                [](const std::string& s) { return s.ends_with(".Begin"); }),
                  3)
            << "children of weight 0 are still tried, last";
        RunToEnd();
    }
}

TEST_F(zBTRuntimeTest, RandomSequencesAndSelectorsTryEveryChildOnce)
{
    for (bool sequence : {true, false})
    {
        std::vector<zBTNode*> kids;
        // Each child gives the result that makes its parent go on: Complete for a sequence, Fail
        // for a selector. Otherwise the walk would stop before all five had been opened.
        for (int i = 0; i < 5; ++i)
            kids.push_back(Action("K" + std::to_string(i), {sequence ? eTaskState_Complete : eTaskState_Fail}));
        zBTNode* root;
        if (sequence)
        {
            auto* s = Make<zBTNodeSequence>(kids);
            // The same node class walks its children in list order or in a random one, depending
            // on this field.
            s->sequenceType = zBTNodeSequence::kRandom;
            root = s;
        }
        else
        {
            root = Make<zBTNodeRandomSelector>(kids);
        }
        std::vector<std::string> firsts;
        for (int run = 0; run < 20; ++run)
        {
            client.log.clear();
            Start(root);
            client.Update(0.1f);
            std::vector<std::string> begun;
            for (const std::string& s : client.log)
            {
                if (s.ends_with(".Begin"))
                    begun.push_back(s);
            }
            // The first child is noted before `begun` is sorted, because sorting destroys the
            // order in which they opened.
            firsts.push_back(begun.front());
            std::sort(begun.begin(), begun.end());
            // Comparing sorted names ignores the random order but still catches a child that was
            // skipped or opened twice.
            EXPECT_EQ(begun, (std::vector<std::string>{"K0.Begin", "K1.Begin", "K2.Begin", "K3.Begin", "K4.Begin"}));
            RunToEnd();
        }
        std::sort(firsts.begin(), firsts.end());
        // std::unique only drops equal neighbours, so the names are sorted first. What remains is
        // the number of different first children over 20 runs.
        EXPECT_GT(std::unique(firsts.begin(), firsts.end()) - firsts.begin(), 1) << "the order varies";
    }
}

TEST_F(zBTRuntimeTest, AReferenceRunsATreeOfItsGoalAndFailsForAnUnknownGoal)
{
    zBT goalTree{2, Action("G", {eTaskState_Complete}), nullptr, 0};
    zBT* trees[1] = {&goalTree};
    zBTSet::Goal goal{77, 1, trees};
    client.treeSet.goals = &goal;
    client.treeSet.goalCount = 1;
    // Only goal 77 is registered. For 78 the reference finds no tree, so it fails and G never
    // runs.
    for (uint32_t id : {77u, 78u})
    {
        client.log.clear();
        auto* ref = Make<zBTNodeReference>();
        ref->taskID = id;
        Start(ref);
        client.Update(0.1f);
        EXPECT_EQ(RootState(), id == 77 ? eTaskState_Complete : eTaskState_Fail) << id;
        EXPECT_EQ(Logged("G.End"), id == 77);
        RunToEnd();
    }
    // The goal and its trees are locals of this test, while the client lives on into TearDown, so
    // the pointers are taken back here.
    client.treeSet.goals = nullptr;
    client.treeSet.goalCount = 0;
}

TEST_F(zBTRuntimeTest, AnAbortTravelsDownTheTreeAndNothingReportsIt)
{
    Start(Make<zBTNodeSequence>({Make<zBTNodePrioritySelector>({Action("Deep", {eTaskState_Running})})}));
    client.Update(0.1f);
    zBTTask* root = nullptr;
    // Keeps the task without an owner, which is the sequence at the top. The selector and the
    // action below it both have owners.
    for (zBTTask* t : client.interpreter.running)
        root = t->owner ? root : t;
    ASSERT_NE(root, nullptr);
    // Only the root is aborted by hand. "Deep" is two levels down and would run for ever, so its
    // End line can only come from the abort being passed on.
    ASSERT_TRUE(client.interpreter.scheduler.Abort(root));
    EXPECT_GT(RunToEnd(), 0);
    EXPECT_TRUE(Logged("Deep.End"));
}

TEST_F(zBTRuntimeTest, ASuspendingActionWaitsUntilItsTaskIsResumed)
{
    Start(Action("S", {eTaskState_Suspend, eTaskState_Complete}));
    for (int i = 0; i < 3; ++i)
        client.Update(0.1f);
    // A suspended task is not stepped: three updates have passed but the script has moved by one
    // state.
    EXPECT_EQ(std::count(client.log.begin(), client.log.end(), "S.Update"), 1);
    // The action is the whole tree, so the front of the list is its task. Once resumed it takes
    // the second state of its script, Complete, in the next update.
    zBTTask* task = *client.interpreter.running.Front();
    static_cast<zBTActionTask*>(task)->ResumeTask();
    client.Update(0.1f);
    EXPECT_EQ(RootState(), eTaskState_Complete);
}

TEST_F(zBTRuntimeTest, ATaskTheFullSchedulerRefusesIsDestroyedAndItsOwnerFails)
{
    // A scheduler of 64 entries under the interpreter's 512 tasks: the children
    // past its limit are refused; the parallel counts them as failed instead of
    // waiting for them for ever.
    client.interpreter.scheduler.Setup(64, -1.0f, 256);
    std::vector<zBTNode*> kids;
    // The children share a log name but not an action type, so each has its own script. All of
    // them would complete if opened, so a failing parallel can only come from the refusals.
    for (int i = 0; i < 100; ++i)
        kids.push_back(Action("K", {eTaskState_Complete}));
    Fixtures::ReportCapture reports;
    // The root takes one of the 64 entries, so at most 63 of the 100 children can get one. With
    // fail policy 0 a single refused child already decides the result.
    Start(Parallel(1, 0, kids));
    client.Update(0.1f);
    EXPECT_EQ(RootState(), eTaskState_Fail);
    EXPECT_NE(reports.text.find("the scheduler refused"), std::string::npos);
    const size_t first = reports.text.find("the scheduler refused");
    // The search starts again just past the first match, so a second report among the many
    // refusals would be found.
    EXPECT_EQ(reports.text.find("the scheduler refused", first + 1), std::string::npos) << "reported once";
    EXPECT_GT(RunToEnd(), 0);
    EXPECT_TRUE(client.interpreter.running.Empty());
}

TEST_F(zBTRuntimeTest, AFullTaskListRefusesTheNextTaskAndKeepsItsTasksInTheOrderTheyOpened)
{
    // An interpreter of 8 tasks over a scheduler of 64 entries: the root and
    // the first seven children it opens fill the list; the children past it are refused
    // and counted as failed, and the list keeps the rest in their opening order
    // until the scheduler releases them.
    client.interpreter.Setup(8, 256);
    client.interpreter.client = &client;
    client.interpreter.scheduler.Setup(64, -1.0f, 256);
    // Taken before Start, so that any difference at the end belongs to the tasks of this run.
    const unsigned blocks = zBTFactory::BlocksInUse();
    std::vector<zBTNode*> kids;
    for (int i = 0; i < 12; ++i)
        kids.push_back(Action("K", {eTaskState_Complete}));
    Fixtures::ReportCapture reports;
    Start(Parallel(1, 0, kids));
    client.Update(0.1f);
    EXPECT_EQ(RootState(), eTaskState_Fail);
    EXPECT_NE(reports.text.find("the task list is full"), std::string::npos);
    // Eight tasks are the root and seven children, kids[11] down to kids[5]. The other five,
    // kids[4] to kids[0], were refused.
    ASSERT_EQ(client.interpreter.running.Size(), 8);
    std::vector<const zBTNode*> opened;
    for (zBTTask* t : client.interpreter.running)
        opened.push_back(t->node);
    // A parallel opens its children from the last.
    const std::vector<const zBTNode*> expected = {tree.root, kids[11], kids[10], kids[9],
                                                  kids[8],   kids[7],  kids[6],  kids[5]};
    EXPECT_EQ(opened, expected);
    // The next update releases every task: the list empties, and so does `dead`
    // once they are destroyed.
    client.Update(0.1f);
    EXPECT_TRUE(client.interpreter.running.Empty());
    EXPECT_TRUE(client.interpreter.dead.Empty());
    EXPECT_EQ(zBTFactory::BlocksInUse(), blocks) << "every task's block went back";
}

TEST_F(zBTRuntimeTest, AChildWhoseAbortWasRefusedOutlivesItsOwnerWithoutReportingToIt)
{
    // Four entries: the parallel, its two children and the copy of the
    // parallel's entry its resume takes. When A completes, the parallel
    // completes and aborts B, which was stepped in this update and needs a
    // copy of its own: refused, B runs on.
    client.interpreter.scheduler.Setup(4, -1.0f, 256);
    // With both policies at 0 A's completion ends the parallel, while B's script keeps it running
    // until someone aborts it.
    Start(Parallel(0, 0, {Action("A", {eTaskState_Complete}), Action("B", {eTaskState_Running})}));
    client.Update(0.1f);
    EXPECT_EQ(RootState(), eTaskState_Complete);
    zBTTask* b = nullptr;
    for (zBTTask* t : client.interpreter.running)
    {
        const zScheduler::Entry* e = client.interpreter.scheduler.FindEntry(t);
        // A also has an owner, but its entry says Complete. Owned and still Running leaves B
        // alone.
        b = t->owner && e && e->state == eTaskState_Running ? t : b;
    }
    ASSERT_NE(b, nullptr) << "B, aborted in vain, still runs";
    // The next update releases and destroys the parallel: B forgets it.
    client.Update(0.1f);
    // The parallel and A are gone. B must lose its owner pointer at this moment, or it would later
    // report to a destroyed task.
    ASSERT_EQ(client.interpreter.running.Size(), 1);
    EXPECT_EQ(*client.interpreter.running.Front(), b);
    EXPECT_EQ(b->owner, nullptr);
    // One step in each of the two updates: the refused abort did not interrupt B.
    EXPECT_EQ(Count("B.Update"), 2);
    // This abort is accepted because the entries of the parallel and of A are free again.
    ASSERT_TRUE(client.interpreter.scheduler.Abort(b));
    EXPECT_GT(RunToEnd(), 0);
}

TEST_F(zBTRuntimeTest, ATreeRunAgainAndAgainTakesNothingFromTheFactoryOnceItHasRunEveryNode)
{
    // Every kind of task, iterator and delegate the runtime makes: sequences,
    // selectors (priority and random), a parallel, and actions that complete,
    // fail and run for a few updates.
    const States twoUpdates = {eTaskState_Running, eTaskState_Complete};
    Start(Make<zBTNodeSequence>(
        {Make<zBTNodePrioritySelector>({Action("F", {eTaskState_Fail}), Action("C", {eTaskState_Complete})}),
         Parallel(1, 0, {Action("R", twoUpdates), Make<zBTNodeSequence>({Action("C2", twoUpdates), Action("C3", {eTaskState_Complete})})}),
         Make<zBTNodeRandomSelector>({Action("X", {eTaskState_Fail}), Action("Y", twoUpdates)})}));
    // Starts the tree again whenever the last pass has been cleared away completely, so passes
    // follow one another without overlapping.
    const auto frames = [&](int n) {
        for (int i = 0; i < n; ++i)
        {
            if (client.interpreter.running.Empty() && client.interpreter.dead.Empty())
                client.StartBehavior();
            client.Update(1.0f / 60.0f);
        }
    };
    // A warm-up: the first passes may take new blocks from the factory, and the random selector
    // needs several of them to have tried both X and Y.
    frames(60);
    const uint64_t takes = zBTFactory::FactoryTakes();
    const int passes = Count("C3.Update");
    frames(600);
    // Without this check the next one would also pass for a tree that had stopped. C3 updates once
    // per pass, so over 50 passes in 600 updates means under 12 updates each.
    EXPECT_GT(Count("C3.Update"), passes + 50) << "the tree ran from its root again and again";
    EXPECT_EQ(zBTFactory::FactoryTakes(), takes) << "every block came from the lists of blocks given back";
}

TEST_F(zBTRuntimeTest, AfterResetNothingRunsUntilStartBehavior)
{
    client.blackboard.Register<int>(3, 5, false);
    Start(Action("R", {eTaskState_Running}));
    client.Update(0.1f);
    // Moves the variable away from its registered value of 5, so that reading 5 later shows that
    // the reset restored it.
    client.blackboard.Write(3, 9);
    client.Reset();
    // Cleared after the reset, so that anything logged while the old task was stopped does not
    // count as running afterwards.
    client.log.clear();
    for (int i = 0; i < 3; ++i)
        client.Update(0.1f);
    EXPECT_TRUE(client.log.empty());
    int v = 0;
    client.blackboard.Read(3u, v);
    EXPECT_EQ(v, 5);
    client.StartBehavior();
    client.Update(0.1f);
    EXPECT_EQ(client.log, (BTLog{"R.Begin", "R.Update"}));
}

TEST_F(zBTRuntimeTest, AClientWithoutARootStartsNothing)
{
    client.treeSet.root = nullptr;
    client.StartBehavior();
    client.Update(0.1f);
    EXPECT_TRUE(client.interpreter.running.Empty());
}

// An observer that notes each event it hears and gives a fixed answer, true meaning that it
// handled the event.
struct Answer
{
    bool Handle(xBase*, unsigned int event, Sext::EventAny*)
    {
        heard.push_back(event);
        return answer;
    }
    bool answer = false;
    std::vector<unsigned> heard;
    // The delegate holds the address of this very object. An Answer must therefore stay where it
    // was built for as long as it is registered: a copy or a move would leave the delegate
    // pointing at the old place.
    zBTEventObserver delegate = zBTEventObserver::Member<Answer, &Answer::Handle>(this);
};

TEST_F(zBTRuntimeTest, EventsReachEveryObserver)
{
    EXPECT_FALSE(client.HandleEvent(nullptr, 5, nullptr)) << "no observers";
    Answer first, second;
    first.answer = true;
    client.RegisterEventObserver(&first.delegate);
    client.RegisterEventObserver(&second.delegate);
    client.RegisterEventObserver(&first.delegate);
    EXPECT_EQ(client.eventObserverCount, 2) << "registered twice, kept once";
    // One true among the answers is enough: the second observer says false after the first said
    // true, and the result is still true.
    EXPECT_TRUE(client.HandleEvent(nullptr, 5, nullptr));
    EXPECT_EQ(first.heard, std::vector<unsigned>{5});
    EXPECT_EQ(second.heard, std::vector<unsigned>{5}) << "called after the first answered true";
    client.UnregisterEventObserver(&first.delegate);
    // The second observer moves down into the free slot, so the array has no gap.
    EXPECT_EQ(client.eventObservers[0], &second.delegate);
    EXPECT_FALSE(client.HandleEvent(nullptr, 6, nullptr));
}

TEST_F(zBTRuntimeTest, ASixtyFifthEventObserverIsRefused)
{
    // All 65 are built in place and the vector never grows, which keeps the addresses inside their
    // delegates valid.
    std::vector<Answer> answers(65);
    Fixtures::ReportCapture reports;
    for (Answer& a : answers)
        client.RegisterEventObserver(&a.delegate);
    EXPECT_EQ(client.eventObserverCount, 64);
    EXPECT_NE(reports.text.find("event observer"), std::string::npos);
    client.HandleEvent(nullptr, 1, nullptr);
    // The last one registered is the one left out; the 64 before it keep their places.
    EXPECT_TRUE(answers[64].heard.empty());
}

TEST_F(zBTRuntimeTest, ALoopRepeatsItsChildWhileItCompletes)
{
    struct Case
    {
        int count;
        bool frameDelay;
        States child;
        int runs;
        eTaskState result;
    };
    // A child that completes twice, then fails.
    const States twiceThenFail = {eTaskState_Complete, eTaskState_Complete, eTaskState_Fail};
    // The count is the number of runs, and -1 means no limit. With twiceThenFail the third run
    // fails and ends the endless loop. With a count of 5 and a failing child the loop stops after
    // one run instead of trying four more.
    for (const Case& c : {Case{3, false, {eTaskState_Complete}, 3, eTaskState_Complete},
                         Case{3, true, {eTaskState_Complete}, 3, eTaskState_Complete},
                         Case{-1, false, twiceThenFail, 3, eTaskState_Fail},
                         Case{5, false, {eTaskState_Fail}, 1, eTaskState_Fail}})
    {
        client.log.clear();
        auto* loop = Make<zBTNodeLoopDecorator>({Action("C", {})});
        // Each run of the child answers with the next result.
        std::vector<States> runs;
        // Turns the list of results into one script per run: {Complete, Complete, Fail} becomes
        // three runs of a single step each.
        for (eTaskState r : c.child)
            runs.push_back({r});
        client.actions.perRun[static_cast<zBTNodeAction*>(loop->children[0])->actionType] = runs;
        loop->loop = c.count;
        loop->frameDelay = c.frameDelay;
        Start(loop);
        const int updates = UpdateUntilEnded(0.1f);
        EXPECT_EQ(Count("C.Begin"), c.runs) << c.count;
        EXPECT_EQ(RootState(), c.result) << c.count;
        if (c.frameDelay)
        {
            EXPECT_EQ(updates, 3) << "with frame delay the repetitions fall on consecutive updates";
        }
        RunToEnd();
    }
}

TEST_F(zBTRuntimeTest, ALoopCountFromAVariableHoldingZeroFailsWithoutOpeningTheChild)
{
    const uint32_t kCount = xStrHash("Count");
    ASSERT_TRUE(client.blackboard.Register<int>(kCount, 0, false));
    auto* loop = Make<zBTNodeLoopDecorator>({Action("C", {eTaskState_Complete})});
    // The fixed count of 4 would open the child. The variable takes precedence over it, so the
    // zero is what the loop sees.
    loop->loop = 4;
    loop->variable = kCount;
    Start(loop);
    client.Update(0.1f);
    EXPECT_EQ(RootState(), eTaskState_Fail);
    EXPECT_EQ(Count("C.Begin"), 0);
    RunToEnd();
}

TEST_F(zBTRuntimeTest, ForceStatusReplacesOrInvertsTheChildsResult)
{
    struct Case
    {
        eTaskState forced;
        eTaskState child;
        eTaskState result;
    };
    // A forced status of Unknown inverts the child's result, as the first two rows show. Any other
    // value here replaces it, whatever the child answered.
    for (const Case c : {Case{eTaskState_Unknown, eTaskState_Fail, eTaskState_Complete},
                         Case{eTaskState_Unknown, eTaskState_Complete, eTaskState_Fail},
                         Case{eTaskState_Complete, eTaskState_Fail, eTaskState_Complete},
                         Case{eTaskState_Fail, eTaskState_Complete, eTaskState_Fail}})
    {
        auto* force = Make<zBTNodeForceStatusDecorator>({Action("C", {c.child})});
        force->forcedStatus = c.forced;
        Start(force);
        client.Update(0.1f);
        EXPECT_EQ(RootState(), c.result);
        RunToEnd();
    }
}

TEST_F(zBTRuntimeTest, ATimerReopensItsChildAndStopsTheRunningOneWhenTheTimeIsOut)
{
    // 0.1 s updates: the child completes in its fifth step (0.5 s).
    const States halfSecond = {eTaskState_Running, eTaskState_Running, eTaskState_Running, eTaskState_Running,
                               eTaskState_Complete};
    auto* timer = Make<zBTNodeTimerDecorator>({Action("C", halfSecond)});
    // Each run of the child takes 0.5 s, so four runs fit into the 2 s. At 0.1 s per update that
    // is 20 updates; the two more allowed below leave room for rounding in the summed time and for
    // the step in which the timer ends.
    timer->timeMax = 2.0f;
    Start(timer);
    const int updates = UpdateUntilEnded(0.1f);
    EXPECT_EQ(RootState(), eTaskState_Complete);
    EXPECT_GE(updates, 20) << "runs until its 2 s are out";
    EXPECT_LE(updates, 22);
    EXPECT_GE(Count("C.Begin"), 4) << "reopened each time it completed";
    // The run going when the time ran out is stopped with the timer: nothing
    // is left running.
    EXPECT_EQ(RunToEnd(), 1);
}

TEST_F(zBTRuntimeTest, ATimerWhoseChildFailsFailsThen)
{
    auto* timer = Make<zBTNodeTimerDecorator>(
        {Action("C", {eTaskState_Running, eTaskState_Running, eTaskState_Fail})});
    timer->timeMax = 2.0f;
    Start(timer);
    const int updates = UpdateUntilEnded(0.1f);
    EXPECT_EQ(RootState(), eTaskState_Fail);
    // The child fails in its third step. Waiting for the full time would take about 20 updates, so
    // 4 separates the two clearly.
    EXPECT_LE(updates, 4) << "fails at the first step after the child's failure, not when the time is out";
    RunToEnd();
}

TEST_F(zBTRuntimeTest, RandomChanceOfHundredAlwaysOpensItsChild)
{
    for (int i = 0; i < 20; ++i)
    {
        auto* chance = Make<zBTNodeRandomChanceDecorator>({Action("C", {eTaskState_Complete})});
        chance->chance1 = 100.0f;
        Start(chance);
        client.Update(0.1f);
        EXPECT_EQ(RootState(), eTaskState_Complete);
        RunToEnd();
    }
    // The log is not cleared between the runs, so this is the total over all 20.
    EXPECT_EQ(Count("C.Begin"), 20);
}

TEST_F(zBTRuntimeTest, ATimeDelayFromAFloatVariableOpensItsChildOnceTheTimeHasPassed)
{
    const uint32_t kDelay = xStrHash("Delay");
    ASSERT_TRUE(client.blackboard.Register<float>(kDelay, 0.5f, false));
    auto* delay = Make<zBTNodeTimeDelayDecorator>({Action("C", {eTaskState_Complete})});
    delay->isVariable = true;
    delay->variable = kDelay;
    Start(delay);
    for (int i = 0; i < 4; ++i)
        client.Update(0.125f);
    EXPECT_EQ(Count("C.Begin"), 1) << "0.5 s passed in the fourth update";
    EXPECT_EQ(RootState(), eTaskState_Complete);
    RunToEnd();

    client.log.clear();
    ASSERT_TRUE(client.blackboard.Write<float>(kDelay, 0.5f));
    Start(delay);
    for (int i = 0; i < 3; ++i)
        client.Update(0.125f);
    EXPECT_EQ(Count("C.Begin"), 0) << "0.375 s is not enough";
    // The delay is still waiting at this point. The client is shut down with it and then set up
    // again, because TearDown calls Exit once more.
    client.Exit();
    client.SetUpBare();
}

TEST_F(zBTRuntimeTest, AnEventHandlersEventAbortsTheChildAndEndsWithTheReturnStatus)
{
    auto* handler = Make<zBTNodeEventHandlerDecorator>({Action("C", {eTaskState_Running})});
    handler->checkEvent = 42;
    handler->returnStatus = eTaskState_Fail;
    handler->skipOtherHandlersIfHandled = true;
    Start(handler);
    // The handler has to be running before it can hear events, and the child before it can be
    // aborted.
    client.Update(0.1f);
    client.Update(0.1f);
    EXPECT_FALSE(client.HandleEvent(nullptr, 41, nullptr));
    // The call returns true at once, but the result is read only after the next update, in which
    // the handler ends with its return status.
    EXPECT_TRUE(client.HandleEvent(nullptr, 42, nullptr));
    client.Update(0.1f);
    EXPECT_EQ(RootState(), eTaskState_Fail);
    EXPECT_EQ(Count("C.Begin"), 1);
    EXPECT_FALSE(client.HandleEvent(nullptr, 42, nullptr)) << "the same event after the end changes nothing";
    EXPECT_EQ(RootState(), eTaskState_Fail);
    RunToEnd();
    // A finished handler must take its observer out of the client, which would otherwise go on
    // calling a task that no longer exists.
    EXPECT_EQ(client.eventObserverCount, 0);
}

TEST_F(zBTRuntimeTest, AnAbortedTryAndCatchStartsItsGoalAsANewRootTask)
{
    zBT goalTree{2, Action("G", {eTaskState_Running}), nullptr, 0};
    zBT* trees[1] = {&goalTree};
    zBTSet::Goal goal{77, 1, trees};
    client.treeSet.goals = &goal;
    client.treeSet.goalCount = 1;
    // This decorator gets its goal through Setup from a record, so one is built from JSON. The 77
    // under OnAbort matches the goal registered above.
    Fixtures::RecordBlob record("DecoratorNode", json{{"id", 1}, {"decoratorType", 6}, {"TryAndCatch", {{"OnAbort", 77}}}});
    ASSERT_TRUE(record.Fix("DecoratorNode"));
    auto* tryCatch = Make<zBTNodeTryAndCatchDecorator>({Action("C", {eTaskState_Running})});
    ASSERT_TRUE(tryCatch->Setup(&record.As<Sext::DecoratorNode>()));
    Start(tryCatch);
    client.Update(0.1f);
    zBTTask* root = Root();
    ASSERT_NE(root, nullptr);
    ASSERT_TRUE(client.interpreter.scheduler.Abort(root));
    // The aborted task is cleared away and the goal's tree started over these two updates; only
    // then is the root looked up again.
    client.Update(0.1f);
    client.Update(0.1f);
    EXPECT_TRUE(Logged("G.Begin"));
    zBTTask* caught = Root();
    ASSERT_NE(caught, nullptr);
    // The root task now belongs to the goal's tree, so the goal runs in its own right and not as a
    // child of the aborted task.
    EXPECT_EQ(caught->node, goalTree.root);
    client.treeSet.goals = nullptr;
    client.treeSet.goalCount = 0;
}

} // namespace
