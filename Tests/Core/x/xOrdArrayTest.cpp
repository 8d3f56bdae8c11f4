/*
 * Checks an array of pointers kept in the order a caller's comparator gives: setting up,
 * appending, inserting, looking up, sorting and releasing. The array stores only the pointers, so
 * each test keeps its entries alive and unmoved while it uses them. Appending keeps the order of
 * the calls, so lookup relies on the caller having appended in order, inserted in order or sorted
 * first. Storage comes from level memory or, on request, from temporary memory, and the same
 * choice must be passed when the array is released.
 */
#include "Core/x/xOrdArray.h"

#include "Tests/Core/x/xMemLevelFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <random>
#include <string>
#include <vector>

namespace {

// An entry: a key to order by and an id that tells equal keys apart.
struct Entry
{
    int key;
    int id;
};

// Shared by the whole file and never reset by the comparator, so a test sets it to 0 just before
// the calls it wants to count.
int g_compares = 0;

// By key, with < (a difference of two ints can overflow).
int CompareEntries(const void* a, const void* b)
{
    ++g_compares;
    const int ka = static_cast<const Entry*>(a)->key;
    const int kb = static_cast<const Entry*>(b)->key;
    // Gives -1, 0 or 1: for keys 5 and 7 it is 0 - 1 = -1.
    return (ka > kb) - (ka < kb);
}

class xOrdArrayTest : public xMemLevelTest
{
protected:
    void TearDown() override
    {
        // Runs after each test, also where the array was never set up or was already released, so
        // releasing an empty record has to do no harm. The 0 matches the tests, which set up this
        // member in level memory only. It comes before the base teardown, while the level memory
        // is still there.
        XOrdDone(&arr, 0);
        xMemLevelTest::TearDown();
    }

    std::vector<Entry*> Entries() const
    {
        std::vector<Entry*> out;
        for (int i = 0; i < arr.cnt; ++i)
            out.push_back(static_cast<Entry*>(arr.list[i]));
        return out;
    }
    std::vector<int> Ids() const
    {
        std::vector<int> ids;
        for (Entry* e : Entries())
            ids.push_back(e->id);
        return ids;
    }

    st_XORDEREDARRAY arr = {};
};

TEST_F(xOrdArrayTest, InitGivesAtLeastOneZeroedEntryAndA95PercentWarningLevel)
{
    struct Case
    {
        int count, max, warnlvl;
    };
    // Counts below 1 are raised to 1. The warning level is rounded down: 95 percent of 2 is 1.9,
    // which gives 1, and of 1 is 0.95, which gives 0.
    for (const Case& c : {Case{0, 1, 0}, Case{-3, 1, 0}, Case{1, 1, 0}, Case{2, 2, 1}, Case{20, 20, 19},
                          Case{100, 100, 95}, Case{1000, 1000, 950}})
    {
        for (int temp : {0, 1})
        {
            SCOPED_TRACE(testing::Message() << "count " << c.count << " temp " << temp);
            st_XORDEREDARRAY a;
            // Filled with a nonzero pattern so that a field which setup fails to write shows up in
            // the checks below.
            std::fill_n(reinterpret_cast<unsigned char*>(&a), sizeof a, 0xCD);
            XOrdInit(&a, c.count, eMemMgrTag_OrdArrayMgr, temp);
            ASSERT_NE(a.list, nullptr);
            EXPECT_EQ(a.cnt, 0);
            EXPECT_EQ(a.max, c.max);
            EXPECT_EQ(a.warnlvl, c.warnlvl);
            EXPECT_TRUE(std::all_of(a.list, a.list + a.max, [](void* p) { return p == nullptr; }));
            XOrdDone(&a, temp); // a temporary block not freed shows as a leak
            EXPECT_EQ(a.list, nullptr);
            EXPECT_EQ(a.max, 0);
        }
    }
}

TEST_F(xOrdArrayTest, StorageComesFromTheLevelUnlessTemporary)
{
    auto inLevelBlock = [](const void* p) {
        const auto addr = reinterpret_cast<uintptr_t>(p);
        // Walks the level's blocks and asks whether the address falls inside one of them, past its
        // first byte. The addresses are compared as integers because ordering pointers into
        // unrelated objects has no defined result.
        for (xMemBlock* b = gxMemWatermark.blockList; b; b = b->next)
        {
            const auto start = reinterpret_cast<uintptr_t>(b);
            if (addr > start && addr < start + xMemWatermark::kBlockSize)
                return true;
        }
        return false;
    };
    XOrdInit(&arr, 4, eMemMgrTag_OrdArrayMgr, 0);
    EXPECT_TRUE(inLevelBlock(arr.list));
    st_XORDEREDARRAY temp;
    XOrdInit(&temp, 4, eMemMgrTag_OrdArrayMgr, 1);
    EXPECT_FALSE(inLevelBlock(temp.list));
    XOrdDone(&temp, 1);
}

TEST_F(xOrdArrayTest, ACountTooLargeToAddressLeavesNoRoom)
{
    // Even with four-byte pointers this many entries would need about 8.6 billion bytes, more than
    // 32 bits can count. Setup reports it and leaves a null list with a maximum of 0, which append
    // and insert then treat as a full array.
    XOrdInit(&arr, INT_MAX, eMemMgrTag_OrdArrayMgr, 0);
    EXPECT_EQ(arr.list, nullptr);
    EXPECT_EQ(arr.max, 0);
    EXPECT_NE(report.find("too many"), std::string::npos);
    Entry e{1, 1};
    XOrdAppend(&arr, &e);
    XOrdInsert(&arr, &e, CompareEntries);
    EXPECT_EQ(arr.cnt, 0);
}

TEST_F(xOrdArrayTest, InsertPlacesEqualKeysAfterTheOnesAlreadyThere)
{
    XOrdInit(&arr, 8, eMemMgrTag_OrdArrayMgr, 0);
    // Sorted by key the ids are 4, then 1, then 2, 3 and 6 for key 2, then 0 and 5 for key 3;
    // within a key they keep the order of insertion.
    Entry entries[] = {{3, 0}, {1, 1}, {2, 2}, {2, 3}, {0, 4}, {3, 5}, {2, 6}};
    for (Entry& e : entries)
        XOrdInsert(&arr, &e, CompareEntries);
    EXPECT_EQ(Ids(), (std::vector<int>{4, 1, 2, 3, 6, 0, 5}));
}

TEST_F(xOrdArrayTest, AFullArrayIgnoresAppendAndInsert)
{
    XOrdInit(&arr, 3, eMemMgrTag_OrdArrayMgr, 0);
    Entry entries[] = {{5, 0}, {6, 1}, {7, 2}, {1, 3}, {9, 4}};
    XOrdAppend(&arr, &entries[0]);
    XOrdInsert(&arr, &entries[1], CompareEntries);
    XOrdAppend(&arr, &entries[2]);
    // The key 1 sorts before all three entries, yet nothing is shifted and no entry is pushed out
    // to make room.
    XOrdInsert(&arr, &entries[3], CompareEntries); // would go first
    XOrdAppend(&arr, &entries[4]);
    EXPECT_EQ(arr.cnt, 3);
    EXPECT_EQ(Ids(), (std::vector<int>{0, 1, 2}));
}

TEST_F(xOrdArrayTest, LookupBisectsASortedArray)
{
    XOrdInit(&arr, 16, eMemMgrTag_OrdArrayMgr, 0);
    Entry missing{5, -1};
    g_compares = 0;
    EXPECT_EQ(XOrdLookup(&arr, &missing, CompareEntries), -1);
    EXPECT_EQ(g_compares, 0) << "an empty array calls no comparator";

    std::vector<Entry> entries;
    for (int i = 0; i < 11; ++i)
        entries.push_back({i * 10 - 50, i}); // -50 ... 50
    for (Entry& e : entries)
        XOrdAppend(&arr, &e);
    for (const Entry& e : entries)
        EXPECT_EQ(XOrdLookup(&arr, &e, CompareEntries), e.id) << e.key;
    // Keys below, between and above the stored ones, with both ends of the int range, which a
    // comparator that subtracts would get wrong.
    for (int key : {INT_MIN, -51, -45, 1, 49, 51, INT_MAX})
    {
        const Entry probe{key, -1};
        g_compares = 0;
        EXPECT_EQ(XOrdLookup(&arr, &probe, CompareEntries), -1) << key;
        // Each comparison leaves at most half of the entries: 11, 5, 2, 1, 0, which makes four
        // comparisons at most.
        EXPECT_LE(g_compares, 4) << "bisection over 11 entries";
    }
}

TEST_F(xOrdArrayTest, SortOrdersAnyCountWithEveryGapSequence)
{
    std::mt19937 rng(77);
    // Counts around the gaps 4, 13, 40 and 121.
    for (int n : {0, 1, 2, 3, 4, 5, 12, 13, 14, 39, 40, 41, 121, 122, 1000})
    {
        SCOPED_TRACE(n);
        st_XORDEREDARRAY a;
        XOrdInit(&a, n, eMemMgrTag_OrdArrayMgr, 1);
        std::vector<Entry> entries;
        // Only 50 different remainders, so long arrays hold many equal keys. Every third key, from
        // the first on, is lowered by about a billion, which mixes two groups that lie far apart.
        for (int i = 0; i < n; ++i)
            entries.push_back({static_cast<int>(rng() % 50) - (i % 3 ? 0 : INT_MAX / 2), i});
        // The pointers are taken only after the vector is complete, since a later push_back could
        // move the entries and leave the array pointing at freed memory.
        for (Entry& e : entries)
            XOrdAppend(&a, &e);
        XOrdSort(&a, CompareEntries);
        ASSERT_EQ(a.cnt, n);
        // Counts how often each id turns up, because ordered keys alone would not reveal an entry
        // that was lost or doubled. The order among equal keys is not checked.
        std::vector<int> seen(n, 0);
        for (int i = 0; i < n; ++i)
        {
            const auto* e = static_cast<const Entry*>(a.list[i]);
            ++seen[e->id];
            if (i > 0)
            {
                ASSERT_LE(static_cast<const Entry*>(a.list[i - 1])->key, e->key) << "at " << i;
            }
        }
        EXPECT_TRUE(std::all_of(seen.begin(), seen.end(), [](int s) { return s == 1; })) << "a permutation";
        XOrdDone(&a, 1);
    }
}

TEST_F(xOrdArrayTest, DoneZeroesTheRecord)
{
    XOrdInit(&arr, 5, eMemMgrTag_OrdArrayMgr, 0);
    Entry e{1, 1};
    XOrdAppend(&arr, &e);
    XOrdDone(&arr, 0); // level memory stays with the level
    EXPECT_EQ(arr.list, nullptr);
    EXPECT_EQ(arr.cnt, 0);
    EXPECT_EQ(arr.max, 0);
    EXPECT_EQ(arr.warnlvl, 0);
    XOrdAppend(&arr, &e);
    EXPECT_EQ(arr.cnt, 0) << "a finished array has no room";
}

} // namespace
