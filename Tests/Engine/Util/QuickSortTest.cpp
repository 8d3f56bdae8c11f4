/*
 * Sorts records in place by signed, unsigned and 64-bit keys and by a comparator object, and
 * checks the order and that no record was lost or mixed up. The integer sorts get the record size
 * and the key's byte offset, so they know nothing of the type. Each input record carries its index
 * as payload, which ties a sorted record back to its origin. Random input comes from fixed seeds,
 * so a failure repeats.
 */
#include "Engine/Util/QuickSort.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <random>
#include <vector>

namespace {

// A record whose key is not at its start, with a payload that identifies it.
struct Record
{
    int32_t payload;
    int32_t key;
    int32_t pad;
};
constexpr int kStride = sizeof(Record);
constexpr int kKeyOffset = offsetof(Record, key);

// The payload is the record's index and pad is -1 throughout; both must still be right after
// sorting, which shows that whole records of 12 bytes were moved and not just their keys.
std::vector<Record> FromKeys(const std::vector<int32_t>& keys)
{
    std::vector<Record> records;
    for (size_t i = 0; i < keys.size(); ++i)
        records.push_back({static_cast<int32_t>(i), keys[i], -1});
    return records;
}

// Sorted by key and a permutation of the input (every payload once, with its key).
void ExpectSortedPermutation(const std::vector<Record>& in, const std::vector<Record>& out)
{
    ASSERT_EQ(in.size(), out.size());
    std::vector<bool> seen(in.size());
    for (size_t i = 0; i < out.size(); ++i)
    {
        if (i > 0)
        {
            ASSERT_LE(out[i - 1].key, out[i].key) << "at " << i;
        }
        const int32_t p = out[i].payload;
        // The range is tested before seen[p] is read. An index met twice means that one record was
        // copied over another.
        ASSERT_TRUE(p >= 0 && static_cast<size_t>(p) < in.size() && !seen[p]);
        seen[p] = true;
        ASSERT_EQ(out[i].key, in[p].key);
        ASSERT_EQ(out[i].pad, -1);
    }
}

TEST(QuickSort, SignedKeysFarApart)
{
    // Compared by a 32-bit difference, INT_MAX - (-1) overflows and misorders.
    const std::vector<int32_t> keys = {INT_MAX, -1, INT_MIN, 0};
    std::vector<int32_t> big;
    for (int i = 0; i < 64; ++i)
        big.push_back(keys[i % 4]);
    // The 4 keys stay within the insertion sort, while the 64 go through the quicksort, so both
    // ways of comparing are covered.
    for (const auto& input : {keys, big})
    {
        std::vector<Record> records = FromKeys(input);
        Util::QuickSortInt(records.data(), static_cast<int>(records.size()), kStride, kKeyOffset);
        ExpectSortedPermutation(FromKeys(input), records);
        EXPECT_EQ(records.front().key, INT_MIN);
        EXPECT_EQ(records.back().key, INT_MAX);
    }
}

// Sizes 7, 8 and 9 lie on both sides of the switch to quicksort; 0 and 1 must return without
// touching anything. Sorted, reversed and all-equal input are the shapes that a poor pivot choice
// handles worst.
TEST(QuickSort, ShapesAndSizesAroundTheInsertionLimit)
{
    std::mt19937 rng(1234);
    for (int n : {0, 1, 2, 7, 8, 9, 31, 100, 1000, 5000})
    {
        std::vector<std::vector<int32_t>> shapes(5);
        for (int i = 0; i < n; ++i)
        {
            shapes[0].push_back(static_cast<int32_t>(rng()));  // random over the whole range
            shapes[1].push_back(static_cast<int32_t>(rng() % 4)); // many equal keys
            shapes[2].push_back(i);                               // sorted
            shapes[3].push_back(n - i);                           // reversed
            shapes[4].push_back(7);                               // all equal
        }
        for (size_t s = 0; s < shapes.size(); ++s)
        {
            SCOPED_TRACE(testing::Message() << "n " << n << " shape " << s);
            std::vector<Record> records = FromKeys(shapes[s]);
            Util::QuickSortInt(records.data(), n, kStride, kKeyOffset);
            ExpectSortedPermutation(FromKeys(shapes[s]), records);
        }
    }
}

TEST(QuickSort, SevenRecordsKeepTheirOrderEightNeedNot)
{
    // Up to 7 records the insertion sort runs, which keeps equal keys in order;
    // from 8 on the quicksort's pivot choice moves them.
    for (int n : {7, 8})
    {
        std::vector<Record> records = FromKeys(std::vector<int32_t>(n, 5));
        Util::QuickSortInt(records.data(), n, kStride, kKeyOffset);
        bool inOrder = true;
        for (int i = 0; i < n; ++i)
            inOrder = inOrder && records[i].payload == i;
        // Holds in both directions: 7 equal records must stay in order and 8 must not, so callers
        // cannot count on a stable sort.
        EXPECT_EQ(inOrder, n == 7) << n << " records";
    }
}

// As unsigned numbers, INT_MIN is 0x80000000 and follows 0x7FFFFFFF, and -1 is 0xFFFFFFFF and
// comes last. Nine records are enough to reach the quicksort.
TEST(QuickSort, UnsignedKeysSortAboveTheSignBit)
{
    const std::vector<int32_t> keys = {-1, 1, INT_MIN, 0, 2, -2, 3, 100, 0x7FFFFFFF};
    std::vector<Record> records = FromKeys(keys);
    Util::QuickSortUint(records.data(), static_cast<int>(records.size()), kStride, kKeyOffset);
    for (size_t i = 1; i < records.size(); ++i)
        EXPECT_LE(static_cast<uint32_t>(records[i - 1].key), static_cast<uint32_t>(records[i].key));
    EXPECT_EQ(records.back().key, -1);
}

TEST(QuickSort, Uint64KeysOrderByHighWordFirst)
{
    // 12-byte records: the 64-bit key is only 4-byte aligned.
    struct Wide
    {
        uint32_t payload;
        uint32_t key[2];
    };
    static_assert(sizeof(Wide) == 12);
    std::mt19937_64 rng(99);
    std::vector<uint64_t> keys;
    // Two keys of three have the low word 5, so only their high words can order them; the rest are
    // random in both words.
    for (int i = 0; i < 300; ++i)
        keys.push_back(i % 3 == 0 ? rng() : (rng() & 0xFFFFFFFF00000000ull) | 5); // equal low words too
    std::vector<Wide> records(keys.size());
    for (size_t i = 0; i < keys.size(); ++i)
    {
        records[i].payload = static_cast<uint32_t>(i);
        // Copied by memcpy because a uint64_t access needs more alignment than key may have here.
        memcpy(records[i].key, &keys[i], 8);
    }
    Util::QuickSortUint64(records.data(), static_cast<int>(records.size()), sizeof(Wide), offsetof(Wide, key));
    std::vector<uint64_t> sorted;
    for (const Wide& w : records)
    {
        uint64_t k;
        memcpy(&k, w.key, 8);
        // The payload still leads to the original key, so key and payload moved together.
        EXPECT_EQ(k, keys[w.payload]);
        sorted.push_back(k);
    }
    std::sort(keys.begin(), keys.end());
    EXPECT_EQ(sorted, keys);
}

TEST(QuickSort, ComparatorObjectDecidesTheOrder)
{
    // Descending by a float field, with a comparator object as the render side uses.
    struct Caster
    {
        float depth;
        int id;
    };
    struct FartherFirst
    {
        // A positive result puts a after b, so the nearer one goes back: depths 2 and 5 give 1.
        // Equal depths give 0.
        int operator()(const void* a, const void* b) const
        {
            const float da = static_cast<const Caster*>(a)->depth;
            const float db = static_cast<const Caster*>(b)->depth;
            return da < db ? 1 : (da > db ? -1 : 0);
        }
    };
    std::vector<Caster> casters;
    std::mt19937 rng(5);
    for (int i = 0; i < 50; ++i)
        casters.push_back({static_cast<float>(rng() % 1000) / 10.0f, i});
    Util::QuickSort(casters.data(), static_cast<int>(casters.size()), sizeof(Caster), FartherFirst{});
    // Equal depths may come in either order, since neither is greater than the other; the ids are
    // not compared.
    EXPECT_TRUE(std::is_sorted(casters.begin(), casters.end(),
                               [](const Caster& a, const Caster& b) { return a.depth > b.depth; }));
}

} // namespace
