// Behaviour trees: 1,000 clients each running one 15-node tree (sequences,
// selectors, a parallel; leaves that complete, fail or suspend until the next
// frame on a fixed schedule), one update each a frame, against a plain recursive
// evaluation of the same trees from the root every frame. The engine is timed
// in its steady state, after every client has run a while; its counter
// factoryTakes counts the blocks the behaviour-tree pool took from its factory
// meanwhile. And the blackboard's Read<int>/Write<int> over 16 and 48 keys
// against std::unordered_map.
#include "Core/x/xMemMgr.h"
#include "Core/x/xRand.h"
#include "Core/x/xStrHash.h"
#include "Game/AI/zBTClient.h"
#include "Game/AI/zBTComposites.h"
#include "Game/AI/zBTFactory.h"
#include "Game/AI/zBTLeaves.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <unordered_map>
#include <vector>

namespace {

constexpr int kClients = 1000;
// Frames every client runs before the engine's timing starts.
constexpr int kWarmUpFrames = 60;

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
    EngineWorld()
    {
        if (gxMemWatermark.numWatermarks == 0)
            xMemInit();
        level = xMemPushBase();
        block.reset(static_cast<char*>(std::aligned_alloc(64, kPoolBytes)));
        zBTFactory::Initialize(block.get(), kPoolBytes);
        tree = {1, MakeNode(TreeShape()), nullptr, 0};
        clients.reserve(kClients);
        for (int i = 0; i < kClients; ++i)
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

void Trees_engine(benchmark::State& state)
{
    init_genrand(7);
    EngineWorld world;
    // The steady state: every node has run, and every block a task takes has
    // been taken from the pool once.
    for (int frame = 0; frame < kWarmUpFrames; ++frame)
    {
        for (auto& c : world.clients)
            c->Frame();
    }
    const uint64_t takes = zBTFactory::FactoryTakes();
    for (auto _ : state)
    {
        for (auto& c : world.clients)
            c->Frame();
    }
    state.SetItemsProcessed(state.iterations() * kClients);
    // Blocks the pool took from its factory in the steady state (zero when
    // every task, delegate, iterator, entry and leaf reuses a block given back).
    state.counters["factoryTakes"] = double(zBTFactory::FactoryTakes() - takes);
}

// --- The baseline: the same tree evaluated recursively from the root ---------

struct PlainClient
{
    Leaves leaves;
};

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

void Trees_baseline(benchmark::State& state)
{
    init_genrand(7);
    const Shape shape = TreeShape();
    std::vector<PlainClient> clients(kClients);
    for (auto _ : state)
    {
        for (PlainClient& c : clients)
            benchmark::DoNotOptimize(Eval(shape, c.leaves));
    }
    state.SetItemsProcessed(state.iterations() * kClients);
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

BENCHMARK(Trees_baseline)->Name("BehaviourTrees/baseline");
BENCHMARK(Trees_engine)->Name("BehaviourTrees/engine");
BENCHMARK(Blackboard_baseline)->Name("Blackboard/baseline")->Arg(16)->Arg(48);
BENCHMARK(Blackboard_readwrite)->Name("Blackboard/readwrite")->Arg(16)->Arg(48);
