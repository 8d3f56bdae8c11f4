// Path searches. The A* strategy run in the search manager's task steps (100
// expansions each) over a 100 x 100 grid search map with its own crossing cost
// per link (10,000 nodes; stored nets stop at 255 triangles, so the map is
// built directly), against a plain A* with std::priority_queue over the same
// graph, costs and heuristic. And zPathFinder::FindPath to a ready route (the
// search through the manager, then the waypoints and their smoothing) over a
// 228-triangle net from the wall-net writer, a corridor that winds round two
// walls, against the same plain A* over the net's search map with the same
// calculators.
#include "Core/x/xGlobals.h"
#include "Core/x/xMemMgr.h"
#include "Engine/Util/RTTID.h"
#include "Game/AI/zBTFactory.h"
#include "Game/Frame/zScene.h"
#include "Game/Nav/zPathFinder.h"
#include "Game/Nav/zSearchManager.h"
#include "Schema/RecordType.h"
#include "Tests/fixtures/SearchGrid.h"
#include "Tools/Nav/WallNetWriter.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>
#include <vector>

namespace {

constexpr int kGrid = 100;

// A memory level and a behaviour-tree pool large enough for a 10,000-node search
// (16,384 slots of 64 bytes), over a block of its own.
struct SearchMemory
{
    SearchMemory()
    {
        if (gxMemWatermark.numWatermarks == 0)
            xMemInit();
        level = xMemPushBase();
        block.reset(static_cast<char*>(std::aligned_alloc(64, kPoolBytes)));
        zBTFactory::Initialize(block.get(), kPoolBytes);
    }
    ~SearchMemory()
    {
        zBTFactory::SceneExit();
        xMemPopBase(level);
    }

    static constexpr unsigned kPoolBytes = 8u << 20;
    struct Free
    {
        void operator()(char* p) const { std::free(p); }
    };
    std::unique_ptr<char, Free> block;
    int level = 0;
};

// Start and goal pairs spread over the grid, the same for both variants.
std::vector<std::pair<int, int>> GridPairs()
{
    std::vector<std::pair<int, int>> pairs;
    uint32_t state = 99;
    for (int i = 0; i < 16; ++i)
    {
        state = state * 1664525u + 1013904223u;
        const int a = int(state % (kGrid * kGrid));
        state = state * 1664525u + 1013904223u;
        pairs.push_back({a, int(state % (kGrid * kGrid))});
    }
    return pairs;
}

void GridSearch_baseline(benchmark::State& state)
{
    Fixtures::SearchGrid grid(kGrid, kGrid, 5);
    const auto pairs = GridPairs();
    size_t i = 0;
    for (auto _ : state)
    {
        const auto& [a, b] = pairs[i++ % pairs.size()];
        benchmark::DoNotOptimize(grid.PlainAStar(&grid.Map()->nodes[a], &grid.Map()->nodes[b]));
    }
    state.SetItemsProcessed(state.iterations());
}

void GridSearch_strategy(benchmark::State& state)
{
    SearchMemory memory;
    Fixtures::SearchGrid grid(kGrid, kGrid, 5);
    Fixtures::SearchGrid::GridCosts costs(grid);
    Fixtures::SearchGrid::GridHeuristic heuristic(grid);
    zSearchStrategyAStar strategy;
    if (!strategy.Init(kGrid * kGrid))
    {
        state.SkipWithError("the pool has no room for the search nodes");
        return;
    }
    strategy.SetCostCalculator(&costs);
    strategy.calcHeuristic = &heuristic;
    zSearchTask task;
    const auto pairs = GridPairs();
    size_t i = 0;
    for (auto _ : state)
    {
        const auto& [a, b] = pairs[i++ % pairs.size()];
        strategy.Prepare(grid.Map(), &grid.Map()->nodes[a], &grid.Map()->nodes[b]);
        task.strategy = &strategy;
        while (task.Execute(1.0f / 60.0f) == eTaskState_Running)
        {
        }
        benchmark::DoNotOptimize(strategy.FoundPath());
    }
    strategy.Cleanup();
    state.SetItemsProcessed(state.iterations());
}

// The winding corridor: 16 x 8 cells of 1 m less two walls, one from the bottom
// at x 5 and one from the top at x 10; from the bottom left to the bottom right.
struct WindingNet
{
    WindingNet()
    {
        Tools::WallNetDesc desc;
        desc.uid = 0x10;
        for (int x = 0; x < 16; ++x)
        {
            for (int z = 0; z < 8; ++z)
            {
                if ((x == 5 && z < 7) || (x == 10 && z > 0))
                    continue;
                const float x0 = float(x), x1 = float(x + 1), z0 = float(z), z1 = float(z + 1);
                desc.triangles.push_back({{{x0, 0, z0}, {x1, 0, z0}, {x1, 0, z1}}});
                desc.triangles.push_back({{{x0, 0, z0}, {x1, 0, z1}, {x0, 0, z1}}});
            }
        }
        blob = Tools::WriteWallNetBlob(desc, "winding net");
        const Schema::RecordType* type = Schema::FindRecordType("WallNet");
        ok = type && Schema::CheckAndFix(*type, reinterpret_cast<char*>(blob.data()),
                                          reinterpret_cast<char*>(blob.data() + blob.size()),
                                          reinterpret_cast<char*>(blob.data()), nullptr);
        if (!ok)
            return;
        Util::RTTID_TableInit(); // the scene's lists know their objects by type
        net.typeID = zWallNet::kType;
        net.id = desc.uid;
        net.Init(reinterpret_cast<Sext::zWallNetAsset*>(blob.data()));
        net.CalcBoundingBox();
        xglobals->sceneCur = &scene;
        scene.baseInfo[zWallNet::kType].PushBack(&net);
        gSearchManager.SceneSetup();
        ok = gSearchManager.GetMap(net.id) != nullptr;
    }
    ~WindingNet()
    {
        gSearchManager.SceneExit();
        scene.baseInfo[zWallNet::kType].Remove(&net);
        xglobals->sceneCur = nullptr;
    }

    SearchMemory memory;
    Tools::Bytes blob;
    zWallNet net{nullptr};
    zScene scene;
    bool ok = false;
    const xVec3 from{0.5f, 0, 0.5f}, to{15.5f, 0, 0.5f};
};

void FindPath_baseline(benchmark::State& state)
{
    WindingNet world;
    if (!world.ok)
    {
        state.SkipWithError("the net could not be made");
        return;
    }
    const zSearchMap* map = gSearchManager.GetMap(world.net.id);
    zNPCSearchMapLinkCostCalculator costs;
    costs.startPos = world.from;
    zPathFinderNavMeshHeuristicCalculator heuristic;
    heuristic.goal = world.to;
    const zSearchMapNode* start = zPathFinderNodeFinder::FindNode(world.from, map);
    const zSearchMapNode* goal = zPathFinderNodeFinder::FindNode(world.to, map);
    for (auto _ : state)
        benchmark::DoNotOptimize(Fixtures::PlainAStar(map, start, goal, costs, heuristic));
    state.SetItemsProcessed(state.iterations());
}

void FindPath_pathfinder(benchmark::State& state)
{
    WindingNet world;
    zNPCSearchMapLinkCostCalculator costs;
    zPathFinder finder;
    if (!world.ok || !finder.Setup(nullptr))
    {
        state.SkipWithError("the net or the path finder could not be made");
        return;
    }
    finder.SetCostCalculator(&costs);
    for (auto _ : state)
    {
        finder.FindPath(&world.from, &world.to, 0.3f, eWallNetUserType_Player);
        while (finder.searchLevel != ePathLevel_None)
            gSearchManager.Timestep(1.0f / 60.0f);
        if (finder.evalLevel != ePathLevel_WallNet)
        {
            state.SkipWithError("no route");
            break;
        }
    }
    finder.Cleanup();
    state.SetItemsProcessed(state.iterations());
}

} // namespace

BENCHMARK(GridSearch_baseline)->Name("GridSearch/baseline");
BENCHMARK(GridSearch_strategy)->Name("GridSearch/strategy");
BENCHMARK(FindPath_baseline)->Name("FindPath/baseline");
BENCHMARK(FindPath_pathfinder)->Name("FindPath/pathfinder");
