#include "Core/x/xQuickSort.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <random>
#include <vector>

namespace {

struct Item
{
    int key;
    int id;
};

// By key, with < (a difference of two ints can overflow); counts its calls.
struct ByKey
{
    int* calls;
    int operator()(const void* a, const void* b) const
    {
        ++*calls;
        const int ka = static_cast<const Item*>(a)->key;
        const int kb = static_cast<const Item*>(b)->key;
        return (ka > kb) - (ka < kb);
    }
};

std::vector<int> Ids(const std::vector<Item>& items)
{
    std::vector<int> ids;
    for (const Item& i : items)
        ids.push_back(i.id);
    return ids;
}

std::vector<Item> Equal(int n)
{
    std::vector<Item> items;
    for (int i = 0; i < n; ++i)
        items.push_back({5, i});
    return items;
}

TEST(quicksort, EightEqualElementsAreSplitAroundTheMiddle)
{
    // The middle element (4) is the pivot; the scans stop at every element and
    // swap (2, 6), (3, 5) and (4, 4); the pivot lands at position 3.
    std::vector<Item> items = Equal(8);
    int calls = 0;
    quicksort(items.data(), items.size(), sizeof(Item), ByKey{&calls});
    EXPECT_EQ(Ids(items), (std::vector<int>{5, 1, 6, 4, 0, 3, 2, 7}));
}

TEST(quicksort, SevenElementsAreSortedByInsertionOnly)
{
    std::vector<Item> equal = Equal(7);
    int calls = 0;
    quicksort(equal.data(), equal.size(), sizeof(Item), ByKey{&calls});
    EXPECT_EQ(Ids(equal), (std::vector<int>{0, 1, 2, 3, 4, 5, 6})) << "insertion keeps equal elements in order";
    EXPECT_EQ(calls, 6);

    std::vector<Item> reversed;
    for (int i = 0; i < 7; ++i)
        reversed.push_back({7 - i, i});
    calls = 0;
    quicksort(reversed.data(), reversed.size(), sizeof(Item), ByKey{&calls});
    EXPECT_EQ(Ids(reversed), (std::vector<int>{6, 5, 4, 3, 2, 1, 0}));
    EXPECT_EQ(calls, 21) << "each element compared down past every one before it";
}

TEST(quicksort, SortsElementsOfAnySizeAgainstTheStandardSort)
{
    std::mt19937 rng(2024);
    // 12 words: the element size need not be a multiple of 8.
    struct Wide
    {
        int key;
        int payload[11];
    };
    for (size_t n : {0u, 1u, 2u, 8u, 9u, 33u, 1000u, 5000u})
    {
        SCOPED_TRACE(n);
        std::vector<int> keys;
        std::vector<Wide> wide(n);
        for (size_t i = 0; i < n; ++i)
        {
            keys.push_back(i % 5 == 0 ? (i % 2 ? INT_MIN : INT_MAX) : static_cast<int>(rng() % 64) - 32);
            wide[i].key = keys.back();
            std::fill_n(wide[i].payload, 11, static_cast<int>(i)); // the element's id in every word
        }
        quicksort(wide.data(), n, sizeof(Wide), [](const void* a, const void* b) {
            const int ka = static_cast<const Wide*>(a)->key;
            const int kb = static_cast<const Wide*>(b)->key;
            return (ka > kb) - (ka < kb);
        });
        std::vector<bool> seen(n);
        for (size_t i = 0; i < n; ++i)
        {
            const int id = wide[i].payload[0];
            ASSERT_TRUE(id >= 0 && static_cast<size_t>(id) < n && !seen[id]) << "a permutation, at " << i;
            seen[id] = true;
            ASSERT_EQ(wide[i].key, keys[id]) << "moved whole, at " << i;
            ASSERT_TRUE(std::all_of(wide[i].payload, wide[i].payload + 11, [id](int w) { return w == id; }));
        }
        std::sort(keys.begin(), keys.end());
        for (size_t i = 0; i < n; ++i)
            ASSERT_EQ(wide[i].key, keys[i]) << i;
    }
}

TEST(quicksort, AnInconsistentComparatorStaysInsideTheArray)
{
    // Every pair compares "less" both ways, as a comparator that puts a null first
    // does for two nulls. The scans must still stop at the range's ends.
    for (size_t n : {8u, 9u, 64u, 1000u})
    {
        std::vector<Item> items;
        for (size_t i = 0; i < n; ++i)
            items.push_back({0, static_cast<int>(i)});
        quicksort(items.data(), n, sizeof(Item), [](const void*, const void*) { return -1; });
        std::vector<int> ids = Ids(items);
        std::sort(ids.begin(), ids.end());
        for (size_t i = 0; i < n; ++i)
            ASSERT_EQ(ids[i], static_cast<int>(i)) << "a permutation of " << n;
    }
}

TEST(quicksort, ManyEqualElementsNeedMoreThanTwentyPendingRanges)
{
    // Equal elements split every range evenly, so the ranges deferred on the way
    // down number about log2(count / 8): 21 here.
    std::vector<uint32_t> words(1u << 24, 9);
    words[12345] = 3;
    quicksort(words.data(), words.size(), sizeof(uint32_t), [](const void* a, const void* b) {
        const uint32_t wa = *static_cast<const uint32_t*>(a);
        const uint32_t wb = *static_cast<const uint32_t*>(b);
        return (wa > wb) - (wa < wb);
    });
    EXPECT_EQ(words.front(), 3u);
    EXPECT_TRUE(std::all_of(words.begin() + 1, words.end(), [](uint32_t w) { return w == 9; }));
}

} // namespace
