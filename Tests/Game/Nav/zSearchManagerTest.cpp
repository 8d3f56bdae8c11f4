// The search manager: installed at boot and registered as 'SCMG'
// "SearchManager", it builds the scene's maps at set-up; its 16 slots run
// searches on its scheduler at most 100 expansions a task step; an owner hears
// once when its search is released, never after an abort or a reset; a new
// search of the same strategy aborts the old one; the budget a frame reads the
// OS clock (the virtual clock of deterministic runs stands still within a
// frame, so every run searches alike); the state dump shows maps and searches.
#include "Engine/System/StateDump.h"
#include "Game/Frame/zModule.h"
#include "Game/Nav/zPathFinder.h"
#include "Game/Nav/zSearchManager.h"
#include "Game/Nav/zSearchStrategy.h"
#include "Platform/OS/OS.h"
#include "Tests/fixtures/BTWorld.h"
#include "Tests/fixtures/WallNetWorld.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <iterator>
#include <memory>
#include <vector>

namespace zSearchManagerTest {

using Fixtures::NetSquare;

// A strategy done after a given number of steps.
struct CountingStrategy final : zSearchStrategy
{
    explicit CountingStrategy(int steps = 1) : doneAfter(steps) {}
    void Prepare(const zSearchMap*, const zSearchMapNode*, const zSearchMapNode*) override { steps = 0; }
    void Step() override { ++steps; }
    void Reset() override {}
    const zSearchMap* GetMap() const override { return nullptr; }
    bool IsDone() const override { return steps >= doneAfter; }
    bool FoundPath() const override { return IsDone(); }
    bool GetPath(zSearchPath*) const override { return false; }
    void SetCostCalculator(zSearchMapLinkCostCalculator*) override {}
    void Cleanup() override {}

    int doneAfter;
    int steps = 0;
};

struct Listener
{
    void Done() { ++told; }
    int told = 0;
    Util::DelegateP0<void> delegate = Util::DelegateP0<void>::Member<Listener, &Listener::Done>(this);
};

class SearchManager : public Fixtures::BTWorld
{
protected:
    void SetUp() override
    {
        BTWorld::SetUp();
        gSearchManager.SceneSetup();
    }
    void TearDown() override
    {
        gSearchManager.SceneExit();
        BTWorld::TearDown();
    }
    int SlotOf(const zSearchStrategy* strategy) const
    {
        for (int i = 0; i < zSearchManager::kTaskCount; ++i)
        {
            if (gSearchManager.tasks[i].task.strategy == strategy)
                return i;
        }
        return -1;
    }
};

TEST_F(SearchManager, IsRegisteredAtBootAndBuildsTheScenesMapsAtSetUp)
{
    Fixtures::WallNetWorld world;
    zWallNet* net = world.AddNet(0x10, NetSquare(0, 0, 2));
    ASSERT_TRUE(net && world.AddNet(0x11, NetSquare(5, 0, 2)));
    ASSERT_TRUE(world.AddGroup(0x20, {0x10, 0x11}));

    zModuleMgr_Lists_Startup();
    zSearchManager_Startup();
    zModuleMgr_Registry_Startup();
    std::fill(std::begin(g_gameModules), std::end(g_gameModules), nullptr);
    ASSERT_EQ(zModuleMgr_Count(), 1);
    EXPECT_EQ(zModuleMgr_Registered(0), &gSearchManager);
    EXPECT_EQ(gSearchManager.tag_module, 0x53434D47u);
    EXPECT_STREQ(gSearchManager.nam_module, "SearchManager");

    zModule::Mgr_SceneSetup();
    zModule::Mgr_Shutdown();
    const zSearchMap* map = gSearchManager.GetMap(0x10);
    ASSERT_NE(map, nullptr);
    EXPECT_EQ(map->nodeCount, net->NumTriangles());
    ASSERT_NE(gSearchManager.GetMap(0x20), nullptr);
    EXPECT_EQ(gSearchManager.GetMap(0x20)->nodeCount, 2);
    EXPECT_EQ(gSearchManager.GetMap(0x99), nullptr);
    EXPECT_TRUE(gSearchManager.scheduler.setupDone);
    EXPECT_EQ(gSearchManager.scheduler.maxTasks, 16u);
    EXPECT_FLOAT_EQ(gSearchManager.scheduler.timeLimit, 1.0f / 600.0f);
}

TEST_F(SearchManager, ATaskStepExpandsAtMostOneHundredNodes)
{
    const struct
    {
        int doneAfter;
        std::vector<eTaskState> answers; // one per Execute
        std::vector<int> steps;          // the strategy's steps after each
    } cases[] = {
        {0, {eTaskState_Complete}, {0}},
        {1, {eTaskState_Complete}, {1}},
        {100, {eTaskState_Running, eTaskState_Complete}, {100, 100}},
        {250, {eTaskState_Running, eTaskState_Running, eTaskState_Complete}, {100, 200, 250}},
    };
    for (const auto& c : cases)
    {
        CountingStrategy strategy(c.doneAfter);
        zSearchTask task;
        task.strategy = &strategy;
        for (size_t i = 0; i < c.answers.size(); ++i)
        {
            EXPECT_EQ(task.Execute(0.016f), c.answers[i]) << c.doneAfter << " step " << i;
            EXPECT_EQ(strategy.steps, c.steps[i]) << c.doneAfter << " step " << i;
        }
    }

    // Through the scheduler: the owner hears when the finished task is released.
    CountingStrategy strategy(250);
    Listener listener;
    ASSERT_TRUE(gSearchManager.RunSearch(&strategy, &listener.delegate));
    const int expected[][2] = {{100, 0}, {200, 0}, {250, 0}, {250, 1}, {250, 1}}; // steps, told
    for (const auto& [steps, told] : expected)
    {
        gSearchManager.Timestep(0.016f);
        EXPECT_EQ(strategy.steps, steps);
        EXPECT_EQ(listener.told, told);
    }
    EXPECT_EQ(SlotOf(&strategy), -1) << "the slot is free again";
}

TEST_F(SearchManager, SixteenSlotsANewSearchOfAStrategyAbortsItsOldOneUnheard)
{
    std::vector<std::unique_ptr<CountingStrategy>> strategies;
    std::vector<Listener> listeners(17);
    for (int i = 0; i < 16; ++i)
    {
        strategies.push_back(std::make_unique<CountingStrategy>(1));
        EXPECT_TRUE(gSearchManager.RunSearch(strategies.back().get(), &listeners[size_t(i)].delegate));
    }
    CountingStrategy extra;
    EXPECT_FALSE(gSearchManager.RunSearch(&extra, &listeners[16].delegate)) << "no free slot";
    gSearchManager.Timestep(0.016f);
    gSearchManager.Timestep(0.016f);
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(listeners[size_t(i)].told, 1);
    EXPECT_EQ(listeners[16].told, 0);

    // The same strategy again: the old search is aborted and its owner never told.
    CountingStrategy strategy(300);
    Listener first, second;
    ASSERT_TRUE(gSearchManager.RunSearch(&strategy, &first.delegate));
    gSearchManager.Timestep(0.016f);
    ASSERT_TRUE(gSearchManager.RunSearch(&strategy, &second.delegate));
    for (int i = 0; i < 6; ++i)
        gSearchManager.Timestep(0.016f);
    EXPECT_EQ(first.told, 0);
    EXPECT_EQ(second.told, 1);
}

TEST_F(SearchManager, AnAbortedSearchIsNeverHeardAndItsSlotWaitsForTheRelease)
{
    CountingStrategy strategy(150);
    Listener aborted, next;
    ASSERT_TRUE(gSearchManager.RunSearch(&strategy, &aborted.delegate));
    gSearchManager.Timestep(0.016f);
    gSearchManager.AbortSearch(&strategy);
    EXPECT_EQ(SlotOf(&strategy), -1);
    // Started again at once: not in the aborted slot, whose entry the scheduler
    // still holds, but in the next, and it runs to its end.
    ASSERT_TRUE(gSearchManager.RunSearch(&strategy, &next.delegate));
    EXPECT_EQ(SlotOf(&strategy), 1);
    for (int i = 0; i < 6; ++i)
        gSearchManager.Timestep(0.016f);
    EXPECT_EQ(aborted.told, 0);
    EXPECT_EQ(next.told, 1);
    EXPECT_EQ(strategy.steps, 150);

    // A reset frees every slot without telling anyone.
    Listener reset;
    CountingStrategy long_(1000);
    ASSERT_TRUE(gSearchManager.RunSearch(&long_, &reset.delegate));
    gSearchManager.SceneReset();
    for (int i = 0; i < 3; ++i)
        gSearchManager.Timestep(0.016f);
    EXPECT_EQ(reset.told, 0);
    EXPECT_EQ(long_.steps, 0);
    EXPECT_EQ(SlotOf(&long_), -1);

    // Without a scheduler nothing runs and the slot stays free.
    gSearchManager.SceneExit();
    EXPECT_FALSE(gSearchManager.RunSearch(&long_, &reset.delegate));
    EXPECT_EQ(SlotOf(&long_), -1);
}

// A clock that moves a fixed step each time it is read.
class SteppingClock : public OSClock
{
public:
    explicit SteppingClock(OSTime step) : step_(step) {}
    OSTime Now() override { return now_ += step_; }

private:
    OSTime now_ = 0;
    OSTime step_;
};

TEST_F(SearchManager, TheBudgetOfAFrameReadsTheClock)
{
    const struct
    {
        OSTime ticksPerRead;
        int steppedInTheFirstFrame;
    } cases[] = {
        {0, 16},                 // a clock that stands still within the frame: every search steps
        {OSGetBusClock() / 4, 1}, // a second a read: the first step spends the budget
    };
    for (const auto& c : cases)
    {
        SteppingClock clock(c.ticksPerRead);
        OSSetClock(&clock);
        std::vector<std::unique_ptr<CountingStrategy>> strategies;
        for (int i = 0; i < 16; ++i)
        {
            strategies.push_back(std::make_unique<CountingStrategy>(1000));
            ASSERT_TRUE(gSearchManager.RunSearch(strategies.back().get(), nullptr));
        }
        gSearchManager.Timestep(1.0f / 60.0f);
        int stepped = 0;
        for (const auto& strategy : strategies)
            stepped += strategy->steps > 0;
        OSSetClock(nullptr);
        EXPECT_EQ(stepped, c.steppedInTheFirstFrame) << c.ticksPerRead;
        gSearchManager.SceneReset();
    }
}

TEST_F(SearchManager, TheStateDumpListsTheMapsAndTheSearchesUnderWay)
{
    Fixtures::WallNetWorld world;
    ASSERT_TRUE(world.AddNet(0x10, Fixtures::NetGrid(2, 1)));
    gSearchManager.SceneSetup();
    const zSearchMap* map = gSearchManager.GetMap(0x10);
    ASSERT_TRUE(map);
    zNPCSearchMapLinkCostCalculator costs;
    zSearchStrategyAStar strategy;
    ASSERT_TRUE(strategy.Init(160));
    strategy.SetCostCalculator(&costs);
    strategy.Prepare(map, &map->nodes[0], &map->nodes[3]);
    CountingStrategy waiting(1000);
    Listener listener;
    ASSERT_TRUE(gSearchManager.RunSearch(&waiting, nullptr));
    ASSERT_TRUE(gSearchManager.RunSearch(&strategy, &listener.delegate));
    gSearchManager.Timestep(1.0f / 60.0f);

    const nlohmann::json dump = nlohmann::json::parse(System::BuildStateDump())["navigation"];
    EXPECT_EQ(dump["maps"], nlohmann::json::parse(R"([{"uid": "0x10", "nodes": 4, "links": 6}])"));
    EXPECT_EQ(dump["searches"], nlohmann::json::parse(R"([
        {"slot": 0, "map": null, "state": "Running", "done": false, "observed": false},
        {"slot": 1, "map": "0x10", "state": "Complete", "done": true, "observed": true}])"));
    strategy.Cleanup();
}

} // namespace zSearchManagerTest
