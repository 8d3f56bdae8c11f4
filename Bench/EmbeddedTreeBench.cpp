// The intrusive AVL tree against std::set over the same elements: insert 10,000
// elements in random order, find each, delete each. The set allocates a node per
// element; the tree links nodes that live in the elements.
#include "Shared/Container/EmbeddedTreeAVL.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <random>
#include <set>
#include <vector>

namespace {

// Times the same three passes (insert, find, delete) on two containers ordered by uid alone.
// RandomHandles fills one array of handles outside the timed loop, and both containers refer to
// those elements in place and do not own them. Each iteration starts with an empty container and
// ends by deleting every uid, so the array can be used again.
struct Handle
{
    uint64_t uid;
    EmbeddedTreeNode byUid;
};

struct UidCmp
{
    int operator()(const Handle& a, const Handle& b) const { return (*this)(a.uid, b); }
    // Compares instead of subtracting, because a 64-bit difference would not fit the int result: 5
    // against 9 gives -1.
    int operator()(uint64_t uid, const Handle& b) const { return uid < b.uid ? -1 : (uid > b.uid ? 1 : 0); }
};

struct UidLess
{
    using is_transparent = void;
    bool operator()(const Handle* a, const Handle* b) const { return a->uid < b->uid; }
    bool operator()(uint64_t uid, const Handle* b) const { return uid < b->uid; }
    bool operator()(const Handle* a, uint64_t uid) const { return a->uid < uid; }
};

std::vector<Handle> RandomHandles()
{
    // The fixed seed gives both benchmarks the same uids in the same order.
    std::mt19937_64 rng(7);
    std::vector<Handle> handles(10000);
    for (Handle& h : handles)
        h = {rng(), {}};
    return handles;
}

void EmbeddedTree_baseline(benchmark::State& state)
{
    std::vector<Handle> handles = RandomHandles();
    for (auto _ : state)
    {
        std::set<Handle*, UidLess> set;
        for (Handle& h : handles)
            set.insert(&h);
        for (const Handle& h : handles)
            benchmark::DoNotOptimize(set.find(h.uid));
        for (const Handle& h : handles)
            set.erase(set.find(h.uid));
    }
}

void EmbeddedTree_avl(benchmark::State& state)
{
    std::vector<Handle> handles = RandomHandles();
    for (auto _ : state)
    {
        // The tree finds its node inside a Handle by this offset, so the vector must not
        // reallocate while handles are linked.
        EmbeddedTreeAVL<Handle, UidCmp, offsetof(Handle, byUid)> tree;
        for (Handle& h : handles)
            tree.Insert(&h);
        for (const Handle& h : handles)
            benchmark::DoNotOptimize(tree.Find(h.uid));
        for (const Handle& h : handles)
            tree.Delete(h.uid);
    }
}

BENCHMARK(EmbeddedTree_baseline)->Name("EmbeddedTree/baseline");
BENCHMARK(EmbeddedTree_avl)->Name("EmbeddedTree/avl");

} // namespace
