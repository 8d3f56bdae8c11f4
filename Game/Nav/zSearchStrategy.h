// Searches over search maps: the route a search found (at most 32 steps), the
// strategy interface the search manager's tasks step, and the A* strategy with
// its slot table of search nodes and its binary heap of open nodes. Working
// memory comes from the behaviour-tree pool, taken before the search starts.
#pragma once

#include "Game/AI/zBTFactory.h"
#include "Game/Nav/zSearchMap.h"

#include <cstdint>
#include <utility>

// The route of a finished search: a map node per step and the link to the next.
struct zSearchPath
{
    static constexpr int kMaxSteps = 32;

    struct Step
    {
        const zSearchMapNode* node;
        const zSearchMapLink* link; // to the next step; null on the last
    };

    // False, with nothing changed, when the path holds kMaxSteps already.
    bool AddStep(const zSearchMapNode* node, const zSearchMapLink* link);

    const zSearchMap* map = nullptr;
    int tail = -1; // index of the last step; -1: empty
    Step path[kMaxSteps]{};
    bool completePath = false; // the whole route fitted
};

// Prices a link for the search; -1 means it cannot be used. The user data are
// 16 bytes a search node keeps for the calculator.
class zSearchMapLinkCostCalculator
{
public:
    static constexpr float kUnusable = -1.0f;

    virtual float CalculateCost(const zSearchMap* map, const zSearchMapNode* from, const zSearchMapLink* link,
                                void* fromUserData, void* toUserData) = 0;

protected:
    ~zSearchMapLinkCostCalculator() = default;
};

class zSearchStrategy
{
public:
    virtual void Prepare(const zSearchMap* map, const zSearchMapNode* start, const zSearchMapNode* goal) = 0;
    // One expansion.
    virtual void Step() = 0;
    virtual void Reset() = 0;
    virtual const zSearchMap* GetMap() const = 0;
    virtual bool IsDone() const = 0;
    virtual bool FoundPath() const = 0;
    virtual bool GetPath(zSearchPath* path) const = 0;
    virtual void SetCostCalculator(zSearchMapLinkCostCalculator* calculator) = 0;
    // Gives the working memory back.
    virtual void Cleanup() = 0;

protected:
    ~zSearchStrategy() = default;
};

// An array taken from the behaviour-tree pool in blocks no larger than its
// largest block, so that more elements than one block holds can be had.
template <class T>
class zPoolArray
{
public:
    static constexpr unsigned kPerBlock = zBTFactory::kPageSize / sizeof(T);
    static_assert((kPerBlock & (kPerBlock - 1)) == 0, "a block holds a power of two of elements");

    // count zero-filled elements; false, with nothing held, when the pool is short.
    bool Allocate(int count);
    void Free();
    int Capacity() const { return capacity_; }
    T& operator[](int i) const { return blocks_[unsigned(i) / kPerBlock][unsigned(i) % kPerBlock]; }

private:
    T** blocks_ = nullptr;
    int capacity_ = 0;
};

enum eHeapType
{
    eHeapType_Min = 0,
    eHeapType_Max = 1,
};

// A binary heap of pointers to nodes ordered by their `f`. On a tie the sift
// down takes the right child.
template <class T>
class zBinaryHeap
{
public:
    void Setup(eHeapType type, int capacity, zPoolArray<T*>* array)
    {
        heapType = type;
        maxHeapSize = capacity;
        heapSize = 0;
        heapArray = array;
    }
    void Clear() { heapSize = 0; }
    bool Empty() const { return heapSize == 0; }
    // Nothing when the heap is full.
    bool Add(T* node)
    {
        if (heapSize >= maxHeapSize)
            return false;
        At(heapSize) = node;
        SiftUp(heapSize++);
        return true;
    }
    T* RemoveRoot()
    {
        if (heapSize == 0)
            return nullptr;
        T* root = At(0);
        At(0) = At(--heapSize);
        At(heapSize) = nullptr;
        SiftDown(0);
        return root;
    }
    // After the node's key changed: moved up or down to its place.
    void Resort(T* node)
    {
        for (int i = 0; i < heapSize; ++i)
        {
            if (At(i) != node)
                continue;
            if (i > 0 && Before(node, At((i - 1) / 2)))
                SiftUp(i);
            else
                SiftDown(i);
            return;
        }
    }

    eHeapType heapType = eHeapType_Min;
    int maxHeapSize = 0;
    int heapSize = 0;
    zPoolArray<T*>* heapArray = nullptr;

private:
    T*& At(int i) const { return (*heapArray)[i]; }
    bool Before(const T* a, const T* b) const { return heapType == eHeapType_Min ? a->f < b->f : a->f > b->f; }
    void SiftUp(int i)
    {
        while (i > 0 && Before(At(i), At((i - 1) / 2)))
        {
            std::swap(At(i), At((i - 1) / 2));
            i = (i - 1) / 2;
        }
    }
    void SiftDown(int i)
    {
        for (;;)
        {
            const int left = 2 * i + 1, right = left + 1;
            if (left >= heapSize)
                return;
            const int child = right < heapSize && !Before(At(left), At(right)) ? right : left;
            if (!Before(At(child), At(i)))
                return;
            std::swap(At(i), At(child));
            i = child;
        }
    }
};

class zSearchStrategyAStar final : public zSearchStrategy
{
public:
    struct SearchNode
    {
        static constexpr unsigned kOpen = 1u << 0;
        static constexpr unsigned kClosed = 1u << 1;

        const zSearchMapNode* mapNode; // null: a free slot
        float f, g, h;
        unsigned flags;
        float userData[4]; // the cost calculator's
        SearchNode* parent;
        SearchNode* pathNext;
        const zSearchMapLink* pathLink;
    };

    class HeuristicCalculator
    {
    public:
        virtual float CalculateHeuristic(const zSearchMap* map, const zSearchMapNode* node,
                                         const zSearchMapNode* goal) = 0;

    protected:
        ~HeuristicCalculator() = default;
    };

    // Takes room for maxNodes search nodes (a power of two at least that many)
    // from the pool; false when the pool is short.
    bool Init(int maxNodes);
    // A map of more nodes than there is room for takes more room here; when
    // the pool cannot give it, the search ends at once without a route.
    void Prepare(const zSearchMap* map, const zSearchMapNode* start, const zSearchMapNode* goal) override;
    void Step() override;
    void Reset() override;
    const zSearchMap* GetMap() const override { return map; }
    bool IsDone() const override { return isDone; }
    bool FoundPath() const override { return pathStart != nullptr; }
    bool GetPath(zSearchPath* path) const override;
    void SetCostCalculator(zSearchMapLinkCostCalculator* calculator) override { costCalculator = calculator; }
    void Cleanup() override;

    void AddToOpen(SearchNode* node);
    SearchNode* GetBestFromOpen();
    void ResortInOpen(SearchNode* node);
    static bool IsInOpen(const SearchNode* node) { return node && (node->flags & SearchNode::kOpen); }
    static bool IsInClose(const SearchNode* node) { return node && (node->flags & SearchNode::kClosed); }
    // Slots by open addressing from the home slot id AND (maxNodes - 1); -1 after a full turn.
    int FindEmptyNodeIndex(int id) const;
    int FindMatchingNodeIndex(int id) const;

    const zSearchMap* map = nullptr;
    const zSearchMapNode* goal = nullptr;
    zSearchMapLinkCostCalculator* costCalculator = nullptr;
    zPoolArray<SearchNode> searchNodes;
    int maxNodes = 0; // slots in use: a power of two at least the map's node count
    zBinaryHeap<SearchNode> open;
    SearchNode* pathStart = nullptr;
    HeuristicCalculator* calcHeuristic = nullptr;
    bool isDone = false;

private:
    // Room for at least `slots` nodes, in the pool.
    bool Reserve(int slots);

    zPoolArray<SearchNode*> heapStorage_;
};

// The smallest power of two at least n (1 for n below 2).
int zSearchSlotCount(int n);
