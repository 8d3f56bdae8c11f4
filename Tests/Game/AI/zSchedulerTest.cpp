// The task scheduler: stepping, suspension and resumption inside and outside an
// update, observers, the entry limit, the time budget, aborts and capacity.
#include "Game/AI/zScheduler.h"

#include "Game/AI/zBTFactory.h"
#include "Platform/OS/OS.h"
#include "Tests/fixtures/BTWorld.h"
#include "Tests/fixtures/ReportCapture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

using Fixtures::ScriptedTask;

// Records what observers hear, in order, as "<tag>:<task index>:<state>".
struct ObserverLog
{
    void Heard(const char* tag, zSchedulerTask* task, eTaskState state)
    {
        int index = -1;
        for (size_t i = 0; i < tasks.size(); ++i)
        {
            if (tasks[i] == task)
                index = static_cast<int>(i);
        }
        lines.push_back(std::string(tag) + ":" + std::to_string(index) + ":" + zTaskStateName(state));
    }
    void OnState(zSchedulerTask* t, eTaskState s) { Heard("state", t, s); }
    void OnRelease(zSchedulerTask* t, eTaskState s) { Heard("release", t, s); }

    std::vector<zSchedulerTask*> tasks;
    std::vector<std::string> lines;
    zTaskObserver state = zTaskObserver::Member<ObserverLog, &ObserverLog::OnState>(this);
    zTaskObserver release = zTaskObserver::Member<ObserverLog, &ObserverLog::OnRelease>(this);
};

class zSchedulerTest : public Fixtures::BTWorld
{
protected:
    bool Run(ScriptedTask& task)
    {
        log.tasks.push_back(&task);
        return scheduler.Run(&task, &log.state, &log.release);
    }

    zScheduler scheduler;
    ObserverLog log;
};

TEST_F(zSchedulerTest, AnUpdateWithoutEntriesDoesNothing)
{
    scheduler.Setup(16, -1.0f, 16);
    scheduler.Update(0.1f);
    EXPECT_TRUE(log.lines.empty());
    EXPECT_EQ(scheduler.entries.Size(), 0u);
}

TEST_F(zSchedulerTest, ACompletingTaskIsToldAtOnceAndReleasedAtTheNextUpdate)
{
    scheduler.Setup(16, -1.0f, 16);
    ScriptedTask task({eTaskState_Complete});
    ASSERT_TRUE(Run(task));
    scheduler.Update(0.1f);
    EXPECT_EQ(task.steps, 1u);
    EXPECT_EQ(log.lines, (std::vector<std::string>{"state:0:Complete"}));

    // Before its release, Run of the same task answers true and does not run it.
    EXPECT_TRUE(scheduler.Run(&task, nullptr, nullptr));
    scheduler.Update(0.1f);
    EXPECT_EQ(task.steps, 1u);
    EXPECT_EQ(log.lines, (std::vector<std::string>{"state:0:Complete", "release:0:Complete"}));
    EXPECT_EQ(scheduler.FindEntry(&task), nullptr);
}

// The release observer may run its task again (as the search manager does):
// the task then has the new entry, and the old one's release does not take it
// away. A copy of a task is a task of its own, without an entry.
TEST_F(zSchedulerTest, ATaskRunAgainFromItsReleaseKeepsItsNewEntry)
{
    scheduler.Setup(16, -1.0f, 16);
    ScriptedTask task({eTaskState_Complete});
    int releases = 0;
    struct Again
    {
        void Released(zSchedulerTask* t, eTaskState)
        {
            if ((*count)++ == 0)
                ran = scheduler->Run(t, nullptr, observer);
        }
        zScheduler* scheduler;
        zTaskObserver* observer;
        int* count;
        bool ran = false;
    } again{&scheduler, nullptr, &releases};
    zTaskObserver release = zTaskObserver::Member<Again, &Again::Released>(&again);
    again.observer = &release;
    ASSERT_TRUE(scheduler.Run(&task, nullptr, &release));
    scheduler.Update(0.1f);
    scheduler.Update(0.1f); // released, run again from the observer and stepped in this update
    ASSERT_TRUE(again.ran);
    EXPECT_EQ(task.steps, 2u);
    ASSERT_NE(scheduler.FindEntry(&task), nullptr);
    EXPECT_EQ(scheduler.FindEntry(&task)->state, eTaskState_Complete);
    const ScriptedTask copy(task);
    EXPECT_EQ(scheduler.FindEntry(&copy), nullptr);
    scheduler.Update(0.1f);
    EXPECT_EQ(releases, 2);
    EXPECT_EQ(scheduler.FindEntry(&task), nullptr);
    EXPECT_EQ(task.steps, 2u);
}

TEST_F(zSchedulerTest, ASuspendedTaskWaitsForResume)
{
    scheduler.Setup(16, -1.0f, 16);
    ScriptedTask task({eTaskState_Suspend, eTaskState_Suspend, eTaskState_Complete});
    Run(task);
    scheduler.Update(0.1f);
    scheduler.Update(0.1f);
    scheduler.Update(0.1f);
    EXPECT_EQ(task.steps, 1u) << "a suspended task is not executed";

    // Outside an update: told Running at once, stepped in the next update.
    ASSERT_TRUE(scheduler.Resume(&task));
    EXPECT_EQ(log.lines.back(), "state:0:Running");
    EXPECT_EQ(task.steps, 1u);
    scheduler.Update(0.1f);
    EXPECT_EQ(task.steps, 2u);

    // Inside an update (from another task's step): stepped in that same update.
    ScriptedTask waker({eTaskState_Running});
    waker.onStep = [&] { scheduler.Resume(&task); };
    Run(waker);
    scheduler.Update(0.1f);
    EXPECT_EQ(task.steps, 3u);
    EXPECT_EQ(log.lines.back(), "state:0:Complete");
}

TEST_F(zSchedulerTest, AResumeOfATaskSteppedInThisUpdateMovesItsEntryOnAndLeavesItsSlotAsADuplicate)
{
    scheduler.Setup(4, -1.0f, 4);
    ScriptedTask sleeper({eTaskState_Suspend, eTaskState_Running, eTaskState_Complete});
    ScriptedTask waker({eTaskState_Running});
    Run(sleeper);
    Run(waker);
    bool resumed = false;
    unsigned blocksBefore = 0, blocksAfter = 0;
    waker.onStep = [&] {
        if (waker.steps != 1)
            return;
        blocksBefore = zBTFactory::BlocksInUse();
        resumed = scheduler.Resume(&sleeper);
        blocksAfter = zBTFactory::BlocksInUse();
    };
    scheduler.Update(0.1f);
    ASSERT_TRUE(resumed);
    EXPECT_EQ(blocksAfter, blocksBefore) << "the entry goes on itself: no copy is taken from the pool";
    EXPECT_EQ(sleeper.steps, 2u) << "stepped again in the same update";

    // The slot it left shows as the duplicate a copy would have left, with the
    // state the entry had then, and still takes one of the four places.
    const auto entries = [&] {
        std::vector<std::string> seen;
        scheduler.ForEachEntry([&](const zScheduler::Entry& e) {
            const char* name = e.task == &sleeper ? "sleeper:" : e.task == &waker ? "waker:" : "other:";
            seen.push_back(name + std::string(zTaskStateName(e.state)) +
                           (e.duplicate ? ":duplicate" : "") + (e.processing ? ":processing" : ""));
        });
        return seen;
    };
    EXPECT_EQ(entries(), (std::vector<std::string>{"sleeper:Suspend:duplicate", "waker:Running", "sleeper:Running"}));
    ASSERT_NE(scheduler.FindEntry(&sleeper), nullptr);
    EXPECT_EQ(scheduler.FindEntry(&sleeper)->state, eTaskState_Running) << "searches pass over the left slot";
    ScriptedTask third, fourth;
    EXPECT_TRUE(Run(third));
    EXPECT_FALSE(Run(fourth)) << "the left slot counts towards maxTasks until the next update";
    EXPECT_TRUE(scheduler.Abort(&third));

    // The next update drops the slot silently; the task ends and is released once.
    scheduler.Update(0.1f);
    EXPECT_EQ(entries(), (std::vector<std::string>{"waker:Running", "sleeper:Complete", "other:Abort"}));
    scheduler.Update(0.1f);
    const auto releases = std::count(log.lines.begin(), log.lines.end(), std::string("release:0:Complete"));
    EXPECT_EQ(releases, 1);
    EXPECT_EQ(zBTFactory::BlocksInUse(), blocksBefore - 1) << "the sleeper's entry went back; third's too";
}

TEST_F(zSchedulerTest, ResumeAndAbortOfUnknownOrFinishedTasksAnswerFalse)
{
    scheduler.Setup(16, -1.0f, 16);
    ScriptedTask unknown, done({eTaskState_Fail});
    Run(done);
    scheduler.Update(0.1f);
    for (zSchedulerTask* t : {static_cast<zSchedulerTask*>(nullptr), static_cast<zSchedulerTask*>(&unknown),
                              static_cast<zSchedulerTask*>(&done)})
    {
        EXPECT_FALSE(scheduler.Resume(t));
        EXPECT_FALSE(scheduler.Abort(t));
    }
    EXPECT_FALSE(scheduler.Run(nullptr, nullptr, nullptr));
}

TEST_F(zSchedulerTest, AnAbortOutsideAnUpdateIsHeardInTheNextAndReleasedInTheOneAfter)
{
    scheduler.Setup(16, -1.0f, 16);
    ScriptedTask task({eTaskState_Running});
    Run(task);
    scheduler.Update(0.1f);
    ASSERT_TRUE(scheduler.Abort(&task));
    EXPECT_TRUE(log.lines.empty());
    scheduler.Update(0.1f);
    EXPECT_EQ(task.steps, 1u) << "an aborted task is not executed";
    EXPECT_EQ(log.lines, (std::vector<std::string>{"state:0:Abort"}));
    scheduler.Update(0.1f);
    EXPECT_EQ(log.lines, (std::vector<std::string>{"state:0:Abort", "release:0:Abort"}));
}

TEST_F(zSchedulerTest, ATaskThatAbortsItselfIsHeardOnceThroughItsCopy)
{
    scheduler.Setup(16, -1.0f, 16);
    ScriptedTask task({eTaskState_Running});
    task.onStep = [&] { EXPECT_TRUE(scheduler.Abort(&task)); };
    Run(task);
    scheduler.Update(0.1f);
    // The copy, stepped right after, reports the abort; the original (Running)
    // is freed silently at the next preparation.
    EXPECT_EQ(log.lines, (std::vector<std::string>{"state:0:Abort"}));
    scheduler.Update(0.1f);
    EXPECT_EQ(log.lines, (std::vector<std::string>{"state:0:Abort", "release:0:Abort"}));
    EXPECT_EQ(task.steps, 1u);
    EXPECT_EQ(scheduler.entries.Size(), 0u);
}

TEST_F(zSchedulerTest, TheEntryLimitDecidesWhetherATaskStartedInAnUpdateRunsInIt)
{
    struct Case
    {
        unsigned limit;
        int started;
        size_t ranInUpdate;
    };
    for (const Case c : {Case{0, 1, 0}, Case{256, 257, 256}, Case{256, 256, 256}})
    {
        zScheduler s;
        s.Setup(512, -1.0f, c.limit);
        std::vector<ScriptedTask> started(static_cast<size_t>(c.started));
        ScriptedTask starter({eTaskState_Complete});
        starter.onStep = [&] {
            for (ScriptedTask& t : started)
                ASSERT_TRUE(s.Run(&t, nullptr, nullptr));
        };
        s.Run(&starter, nullptr, nullptr);
        s.Update(0.1f);
        size_t ran = 0;
        for (const ScriptedTask& t : started)
            ran += t.steps;
        EXPECT_EQ(ran, c.ranInUpdate) << "limit " << c.limit << ", " << c.started << " started";
        s.Update(0.1f);
        for (const ScriptedTask& t : started)
            EXPECT_EQ(t.steps, 1u) << "limit " << c.limit;
        s.Exit();
    }
}

TEST_F(zSchedulerTest, ASecondSetupKeepsTheFirstNumbersAndDropsEveryEntrySilently)
{
    scheduler.Setup(16, 0.5f, 3);
    ScriptedTask a({eTaskState_Running}), b({eTaskState_Suspend});
    Run(a);
    Run(b);
    scheduler.Update(0.1f);
    scheduler.Setup(64, -1.0f, 100);
    EXPECT_EQ(scheduler.maxTasks, 16u);
    EXPECT_EQ(scheduler.timeLimit, 0.5f);
    EXPECT_EQ(scheduler.entryLimit, 3u);
    EXPECT_EQ(scheduler.entries.Size() + scheduler.active.Size(), 0u);
    scheduler.Update(0.1f);
    EXPECT_TRUE(log.lines.empty()) << "no observer is told";
    EXPECT_EQ(a.steps, 1u);
}

TEST_F(zSchedulerTest, TheBudgetCarriesTheRestOverInReverseOrder)
{
    OSFakeClock clock;
    OSSetClock(&clock);
    scheduler.Setup(16, 1.0f / 600.0f, 0);
    std::vector<std::string> order;
    std::vector<ScriptedTask> tasks(4, ScriptedTask({eTaskState_Running}));
    for (size_t i = 0; i < tasks.size(); ++i)
    {
        tasks[i].onStep = [&, i] {
            order.push_back(std::to_string(i));
            if (i == 0)
                clock.AdvanceSeconds(0.002); // spends the whole budget
        };
        scheduler.Run(&tasks[i], nullptr, nullptr);
    }
    scheduler.Update(0.1f);
    EXPECT_EQ(order, (std::vector<std::string>{"0"}));
    order.clear();
    scheduler.Update(0.1f); // task 0 spends the budget again, after 3, 2, 1
    EXPECT_EQ(order, (std::vector<std::string>{"3", "2", "1", "0"}));
    OSSetClock(nullptr);
}

TEST_F(zSchedulerTest, TheBudgetIsMeasuredOnTicksLongAfterStartUp)
{
    // Ten hours in, a float of seconds since start-up moves in steps of about
    // 1/250 s: the budget must still end an update after 1/600 s, not sooner.
    OSFakeClock clock;
    clock.AdvanceSeconds(36000.0);
    OSSetClock(&clock);
    scheduler.Setup(16, 1.0f / 600.0f, 0);
    std::vector<ScriptedTask> tasks(8, ScriptedTask({eTaskState_Running}));
    for (ScriptedTask& t : tasks)
    {
        t.onStep = [&] { clock.AdvanceSeconds(0.0005); };
        scheduler.Run(&t, nullptr, nullptr);
    }
    scheduler.Update(0.1f);
    size_t ran = 0;
    for (const ScriptedTask& t : tasks)
        ran += t.steps;
    EXPECT_EQ(ran, 4u) << "four steps of 0.5 ms reach 1/600 s";
    OSSetClock(nullptr);
}

TEST_F(zSchedulerTest, AFullSchedulerRefusesRunsAndCopies)
{
    scheduler.Setup(2, -1.0f, 2);
    ScriptedTask a({eTaskState_Running}), b({eTaskState_Running}), c;
    EXPECT_TRUE(Run(a));
    EXPECT_TRUE(Run(b));
    EXPECT_FALSE(Run(c));
    // Inside an update, a resume or abort of a task already stepped needs a copy:
    // without a free entry the answer is false and nothing changes.
    bool resumed = true, aborted = true;
    b.onStep = [&] {
        resumed = scheduler.Resume(&a);
        aborted = scheduler.Abort(&a);
    };
    scheduler.Update(0.1f);
    EXPECT_FALSE(resumed);
    EXPECT_FALSE(aborted);
    EXPECT_EQ(scheduler.FindEntry(&a)->state, eTaskState_Running);
    EXPECT_EQ(scheduler.entries.Size(), 2u);
}

TEST_F(zSchedulerTest, ASizeThatIsNotAPowerOfTwoLeavesItNotSetUp)
{
    Fixtures::ReportCapture reports;
    scheduler.Setup(48, -1.0f, 1);
    EXPECT_FALSE(scheduler.setupDone);
    EXPECT_NE(reports.text.find("not a power of two"), std::string::npos);
    ScriptedTask a;
    EXPECT_FALSE(scheduler.Run(&a, nullptr, nullptr));
}

} // namespace
