// Behaviour trees: clients (100 and 1,000) each running one 15-node tree
// (sequences, selectors, a parallel; leaves that complete, fail or suspend until
// the next frame on a fixed schedule), one update each a frame, against two
// plain evaluations of the same trees: a recursive one from the root every
// frame, which keeps nothing between frames ("baseline"), and one that keeps
// each node's running state and resumes where the last frame left off
// ("baseline-resuming"), as the engine's tasks do, without the scheduler. The
// engine is timed in its steady state, after every client has run a while; its
// counter factoryTakes counts the blocks the behaviour-tree pool took from its
// factory meanwhile. BehaviourTreeInstructions counts the instructions of a
// client-frame of each (callgrind, Instructions.h) in the same steady state.
// And the blackboard's Read<int>/Write<int> over 16 and 48 keys against
// std::unordered_map.
#include "Bench/ChildProcess.h"
#include "Bench/Instructions.h"
#include "Core/x/xMemMgr.h"
#include "Core/x/xRand.h"
#include "Core/x/xStrHash.h"
#include "Game/AI/zBTClient.h"
#include "Game/AI/zBTComposites.h"
#include "Game/AI/zBTFactory.h"
#include "Game/AI/zBTLeaves.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <type_traits>
#include <unordered_map>
#include <vector>

namespace {

// Frames every client runs before the timing or the counting starts, and the
// client-frames counted (the frames of the clients counted divide them).
constexpr int kWarmUpFrames = 60;
constexpr int kCountedClientFrames = 20000;

// What a leaf does on each of its runs, cycling: c complete, f fail, s suspend
// (woken at the next frame, then complete).
const char* const kLeafSchedules[] = {"cf", "c", "fc", "sc", "c", "cs", "c", "fcc", "c"};
constexpr int kLeafCount = 9;

// The tree: Sequence[ Priority[L0, L1], Parallel(1,0)[L2, Sequence[L3, L4]], Random[L5, L6],
// Sequence[L7, L8] ]: 15 nodes.
enum Kind
{
    kSeq,
    kPri,
    kRnd,
    kPar,
    kLeaf
};
struct Shape
{
    Kind kind;
    int leaf;
    std::vector<Shape> children;
};
Shape TreeShape()
{
    auto leaf = [](int i) { return Shape{kLeaf, i, {}}; };
    return {kSeq,
            -1,
            {{kPri, -1, {leaf(0), leaf(1)}},
             {kPar, -1, {leaf(2), {kSeq, -1, {leaf(3), leaf(4)}}}},
             {kRnd, -1, {leaf(5), leaf(6)}},
             {kSeq, -1, {leaf(7), leaf(8)}}}};
}

// One client's leaf state, shared by both evaluations.
struct Leaves
{
    int run[kLeafCount] = {};
    bool waiting[kLeafCount] = {}; // suspended until the next frame
    // The answer of leaf i's current run; a suspension first answers Suspend.
    eTaskState Step(int i)
    {
        const char* s = kLeafSchedules[i];
        const char c = s[run[i] % static_cast<int>(std::strlen(s))];
        if (c == 's' && !waiting[i])
        {
            waiting[i] = true;
            return eTaskState_Suspend;
        }
        waiting[i] = false;
        ++run[i];
        return c == 'f' ? eTaskState_Fail : eTaskState_Complete;
    }
};

// --- The engine ---------------------------------------------------------------

class BenchAction final : public zBTAction
{
public:
    uint32_t GetTypeID() const override { return 1; }
    bool NeedsResumeCallback() const override { return true; }
    eTaskState Update(float) override
    {
        const eTaskState r = leaves->Step(leaf);
        if (r == eTaskState_Suspend)
            *wake = resumeCB;
        return r;
    }

    Leaves* leaves = nullptr;
    int leaf = 0;
    zBTResumeCallback** wake = nullptr;
};

class BenchClient final : public zBTClient
{
public:
    class Builder final : public zBTActionBuilder
    {
    public:
        zBTAction* Build(int typeID, const Sext::EventAny* asset) const override
        {
            auto* a = zBTFactory::Create<BenchAction>();
            if (a)
            {
                auto* c = static_cast<BenchClient*>(client);
                a->leaves = &c->leaves;
                a->leaf = typeID;
                a->wake = &c->wake[typeID];
            }
            return Adopt(a, asset);
        }
    };

    BenchClient()
    {
        actionBuilder = &builder;
        conditionBuilder = &conditions;
        builder.client = this;
        conditions.client = this;
    }
    xBase* GetOwner() const override { return nullptr; }
    float CalcDistanceSquareFromPos(const xVec3&) const override { return 0.0f; }

    void Frame()
    {
        // A suspended leaf is woken at the next frame, as an event would.
        for (zBTResumeCallback*& w : wake)
        {
            if (w)
            {
                zBTResumeCallback* cb = w;
                w = nullptr;
                (*cb)();
            }
        }
        if (interpreter.running.Empty())
            StartBehavior();
        Update(1.0f / 60.0f);
    }

    Builder builder;
    zBTConditionBuilder conditions;
    Leaves leaves;
    zBTResumeCallback* wake[kLeafCount] = {};
};

// A node in the current memory level, as the builder makes them.
template <class N>
N* NewNode()
{
    return new (xMemAlloc(Memory::GlobalHeap, sizeof(N), 0, eMemMgrTag_AI_BT)) N();
}

zBTNode* MakeNode(const Shape& s)
{
    zBTNode* n = nullptr;
    switch (s.kind)
    {
    case kSeq: n = NewNode<zBTNodeSequence>(); break;
    case kPri: n = NewNode<zBTNodePrioritySelector>(); break;
    case kRnd: n = NewNode<zBTNodeRandomSelector>(); break;
    case kPar:
    {
        auto* p = NewNode<zBTNodeParallel>();
        p->successPolicy = 1;
        p->failPolicy = 0;
        n = p;
        break;
    }
    case kLeaf:
    {
        auto* a = NewNode<zBTNodeAction>();
        a->actionType = s.leaf;
        n = a;
        break;
    }
    }
    n->childCount = static_cast<int>(s.children.size());
    n->children = Memory::NewArray<zBTNode*>(xMemStatic, eMemMgrTag_AI_BT, s.children.size());
    for (size_t i = 0; i < s.children.size(); ++i)
    {
        n->children[i] = MakeNode(s.children[i]);
        n->children[i]->parent = n;
    }
    return n;
}

// The pool is sized for 1,000 clients (the game's scene pool serves a scene's
// few dozen), over a block of its own.
struct EngineWorld
{
    explicit EngineWorld(int count)
    {
        if (gxMemWatermark.numWatermarks == 0)
            xMemInit();
        level = xMemPushBase();
        block.reset(static_cast<char*>(std::aligned_alloc(64, kPoolBytes)));
        zBTFactory::Initialize(block.get(), kPoolBytes);
        tree = {1, MakeNode(TreeShape()), nullptr, 0};
        clients.reserve(static_cast<size_t>(count));
        for (int i = 0; i < count; ++i)
        {
            clients.push_back(std::make_unique<BenchClient>());
            BenchClient& c = *clients.back();
            c.SetupInterpreter();
            c.interpreter.client = &c;
            c.blackboard.Init(zBlackboard::kClientSlots);
            c.treeSet.root = &tree;
        }
    }
    ~EngineWorld()
    {
        for (auto& c : clients)
            c->Exit();
        zBTFactory::SceneExit();
        xMemPopBase(level);
    }
    void Frame()
    {
        for (auto& c : clients)
            c->Frame();
    }

    static constexpr unsigned kPoolBytes = 96u << 20;
    struct Free
    {
        void operator()(char* p) const { std::free(p); }
    };
    std::unique_ptr<char, Free> block;
    int level = 0;
    zBT tree{};
    std::vector<std::unique_ptr<BenchClient>> clients;
};

// --- The recursive evaluation: the tree from the root every frame -------------

eTaskState Eval(const Shape& s, Leaves& leaves)
{
    switch (s.kind)
    {
    case kLeaf:
    {
        // A suspension answers Running this frame and goes on at the next.
        const eTaskState r = leaves.Step(s.leaf);
        return r == eTaskState_Suspend ? eTaskState_Running : r;
    }
    case kSeq:
        for (const Shape& c : s.children)
        {
            const eTaskState r = Eval(c, leaves);
            if (r != eTaskState_Complete)
                return r;
        }
        return eTaskState_Complete;
    case kPri:
        for (const Shape& c : s.children)
        {
            const eTaskState r = Eval(c, leaves);
            if (r != eTaskState_Fail)
                return r;
        }
        return eTaskState_Fail;
    case kRnd:
    {
        const int n = static_cast<int>(s.children.size());
        const int first = xrand_RandomRange(0, n - 1);
        for (int i = 0; i < n; ++i)
        {
            const eTaskState r = Eval(s.children[static_cast<size_t>((first + i) % n)], leaves);
            if (r != eTaskState_Fail)
                return r;
        }
        return eTaskState_Fail;
    }
    case kPar:
    {
        int done = 0, failed = 0;
        for (const Shape& c : s.children)
        {
            const eTaskState r = Eval(c, leaves);
            done += r == eTaskState_Complete;
            failed += r == eTaskState_Fail;
        }
        if (failed > 0)
            return eTaskState_Fail;
        return done == static_cast<int>(s.children.size()) ? eTaskState_Complete : eTaskState_Running;
    }
    }
    return eTaskState_Fail;
}

struct RecursiveWorld
{
    explicit RecursiveWorld(int count) : clients(static_cast<size_t>(count)) {}
    void Frame()
    {
        for (Leaves& c : clients)
            benchmark::DoNotOptimize(Eval(shape, c));
    }

    const Shape shape = TreeShape();
    std::vector<Leaves> clients;
};

// --- The resuming evaluation: each node's state kept from frame to frame ------

// The tree's nodes in preorder: a node's subtree is the nodes from it to `end`.
struct FlatNode
{
    Kind kind;
    int leaf;
    int end;
    std::vector<int> children;
};

int Flatten(const Shape& s, std::vector<FlatNode>& nodes)
{
    const int at = static_cast<int>(nodes.size());
    nodes.push_back({s.kind, s.leaf, 0, {}});
    for (const Shape& c : s.children)
    {
        const int child = Flatten(c, nodes);
        nodes[static_cast<size_t>(at)].children.push_back(child);
    }
    nodes[static_cast<size_t>(at)].end = static_cast<int>(nodes.size());
    return at;
}

constexpr int kMaxNodes = 16;

// What a client keeps of each node between frames: whether it runs, the
// child it is at (a parallel: its children still running, a bit each; a
// random selector: also where its order started) and its children's results.
struct ResumingClient
{
    Leaves leaves;
    bool running[kMaxNodes] = {};
    uint8_t at[kMaxNodes] = {};
    uint8_t first[kMaxNodes] = {};
    uint8_t pending[kMaxNodes] = {};
    uint8_t done[kMaxNodes] = {};
};

class ResumingEvaluator
{
public:
    ResumingEvaluator() { Flatten(TreeShape(), nodes); }

    // One frame of the tree: Running while a node has not finished.
    eTaskState Tick(ResumingClient& c, int i) const
    {
        const FlatNode& n = nodes[static_cast<size_t>(i)];
        const bool resumed = c.running[i];
        c.running[i] = true;
        eTaskState r = eTaskState_Running;
        switch (n.kind)
        {
        case kLeaf:
            r = c.leaves.Step(n.leaf);
            if (r == eTaskState_Suspend)
                r = eTaskState_Running;
            break;
        case kSeq:
        case kPri:
        case kRnd:
        {
            const int count = static_cast<int>(n.children.size());
            if (!resumed)
            {
                c.at[i] = 0;
                c.first[i] = n.kind == kRnd ? static_cast<uint8_t>(xrand_RandomRange(0, count - 1)) : 0;
            }
            // A sequence goes on while its children complete, a selector while they fail.
            const eTaskState goOn = n.kind == kSeq ? eTaskState_Complete : eTaskState_Fail;
            r = goOn;
            while (c.at[i] < count)
            {
                const int child = n.children[static_cast<size_t>((c.first[i] + c.at[i]) % count)];
                r = Tick(c, child);
                if (r != goOn)
                    break;
                ++c.at[i];
            }
            break;
        }
        case kPar:
        {
            const int count = static_cast<int>(n.children.size());
            if (!resumed)
            {
                c.pending[i] = static_cast<uint8_t>((1u << count) - 1);
                c.done[i] = 0;
            }
            bool failed = false;
            for (int k = 0; k < count; ++k)
            {
                if (!(c.pending[i] & (1u << k)))
                    continue;
                const eTaskState cr = Tick(c, n.children[static_cast<size_t>(k)]);
                if (cr == eTaskState_Running)
                    continue;
                c.pending[i] &= static_cast<uint8_t>(~(1u << k));
                c.done[i] += cr == eTaskState_Complete;
                failed |= cr == eTaskState_Fail;
            }
            if (failed)
                r = eTaskState_Fail;
            else if (c.done[i] == count)
                r = eTaskState_Complete;
            // A parallel that ends stops its children still running.
            if (r != eTaskState_Running)
                std::fill(c.running + i + 1, c.running + n.end, false);
            break;
        }
        }
        if (r != eTaskState_Running)
            c.running[i] = false;
        return r;
    }

    std::vector<FlatNode> nodes;
};

struct ResumingWorld
{
    explicit ResumingWorld(int count) : clients(static_cast<size_t>(count)) {}
    void Frame()
    {
        for (ResumingClient& c : clients)
            benchmark::DoNotOptimize(evaluator.Tick(c, 0));
    }

    ResumingEvaluator evaluator;
    std::vector<ResumingClient> clients;
};

// --- Timing and counting -------------------------------------------------------

// A world of `count` clients of kind W in its steady state, then `frames` frames.
template <class W>
void RunFrames(W& world, int frames)
{
    for (int frame = 0; frame < frames; ++frame)
        world.Frame();
}

template <class W>
void Trees(benchmark::State& state)
{
    init_genrand(7);
    const int count = static_cast<int>(state.range(0));
    W world(count);
    RunFrames(world, kWarmUpFrames);
    const uint64_t takes = zBTFactory::FactoryTakes();
    for (auto _ : state)
        world.Frame();
    state.SetItemsProcessed(state.iterations() * count);
    // The engine's blocks taken from the pool's factory in the steady state
    // (zero when every task, iterator and leaf reuses a block given back).
    if constexpr (std::is_same_v<W, EngineWorld>)
        state.counters["factoryTakes"] = double(zBTFactory::FactoryTakes() - takes);
}

// "bt-trees KIND CLIENTS": the steady state's client-frames counted.
int TreesChild(const std::vector<std::string>& args)
{
    if (args.size() != 2)
        return 2;
    const int count = std::stoi(args[1]);
    const int frames = std::max(1, kCountedClientFrames / std::max(1, count));
    const auto run = [&](auto& world) {
        RunFrames(world, kWarmUpFrames);
        Bench::BeginCounting();
        RunFrames(world, frames);
        Bench::EndCounting();
    };
    init_genrand(7);
    if (args[0] == "engine")
    {
        EngineWorld world(count);
        run(world);
    }
    else if (args[0] == "recursive")
    {
        RecursiveWorld world(count);
        run(world);
    }
    else if (args[0] == "resuming")
    {
        ResumingWorld world(count);
        run(world);
    }
    else
        return 2;
    return 0;
}

const Bench::ChildEntryRegistrar s_trees("bt-trees", TreesChild);

// Instructions a client-frame of the engine and the two evaluations, and the
// engine's against each.
void TreeInstructions(benchmark::State& state)
{
    const int count = static_cast<int>(state.range(0));
    const int frames = std::max(1, kCountedClientFrames / std::max(1, count));
    double figures[3] = {};
    const char* const kinds[3] = {"engine", "recursive", "resuming"};
    for (auto _ : state)
    {
        for (int k = 0; k < 3; ++k)
        {
            const Bench::InstructionRun run = Bench::CountChild("bt-trees", {kinds[k], std::to_string(count)});
            if (!run.ok)
            {
                state.SkipWithError(run.failure.c_str());
                return;
            }
            figures[k] = double(run.instructions) / (double(frames) * count);
        }
    }
    state.counters["engineInstr"] = figures[0];
    state.counters["recursiveInstr"] = figures[1];
    state.counters["resumingInstr"] = figures[2];
    state.counters["vsRecursive"] = figures[1] > 0 ? figures[0] / figures[1] : 0;
    state.counters["vsResuming"] = figures[2] > 0 ? figures[0] / figures[2] : 0;
}

// --- Blackboard ---------------------------------------------------------------

std::vector<uint32_t> Keys(int n)
{
    std::vector<uint32_t> keys;
    for (int i = 0; i < n; ++i)
        keys.push_back(xStrHash(("Variable" + std::to_string(i)).c_str()));
    return keys;
}

void Blackboard_baseline(benchmark::State& state)
{
    const std::vector<uint32_t> keys = Keys(static_cast<int>(state.range(0)));
    std::unordered_map<uint32_t, int> map;
    for (uint32_t k : keys)
        map[k] = 1;
    for (auto _ : state)
    {
        for (uint32_t k : keys)
        {
            auto it = map.find(k);
            const int v = it != map.end() ? it->second : 0;
            auto w = map.find(k);
            if (w != map.end())
                w->second = v + 1;
        }
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(keys.size()));
}

void Blackboard_readwrite(benchmark::State& state)
{
    const std::vector<uint32_t> keys = Keys(static_cast<int>(state.range(0)));
    if (gxMemWatermark.numWatermarks == 0)
        xMemInit();
    const int level = xMemPushBase();
    zBlackboard board;
    board.Init(zBlackboard::kClientSlots);
    for (uint32_t k : keys)
        board.Register<int>(k, 1, false);
    for (auto _ : state)
    {
        for (uint32_t k : keys)
        {
            int v = 0;
            board.Read(k, v);
            board.Write(k, v + 1);
        }
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(keys.size()));
    xMemPopBase(level);
}

} // namespace

BENCHMARK_TEMPLATE(Trees, RecursiveWorld)->Name("BehaviourTrees/baseline")->Arg(100)->Arg(1000);
BENCHMARK_TEMPLATE(Trees, ResumingWorld)->Name("BehaviourTrees/baseline-resuming")->Arg(100)->Arg(1000);
BENCHMARK_TEMPLATE(Trees, EngineWorld)->Name("BehaviourTrees/engine")->Arg(100)->Arg(1000);
BENCHMARK(TreeInstructions)->Name("BehaviourTreeInstructions")->Arg(100)->Arg(1000)->Iterations(1);
BENCHMARK(Blackboard_baseline)->Name("Blackboard/baseline")->Arg(16)->Arg(48);
BENCHMARK(Blackboard_readwrite)->Name("Blackboard/readwrite")->Arg(16)->Arg(48);
