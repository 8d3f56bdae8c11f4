/*
 * These tests drive the block allocator of the memory manager, either through DynaMem with a
 * volume index or directly on a MemVolume, and then compare handles, byte totals and table lists
 * with exact figures. Each test begins with a newly created manager, so list counts and kind
 * indices can be predicted from the calls made so far. Freed neighbours stay separate blocks until
 * Update, which is why tests that expect one merged block call it first. Blocks still held at the
 * end of a test go with the manager in TearDown.
 */
#include "Engine/AssetManager/DynaMem.h"

#include "Engine/Memory/Poison.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

namespace {

using namespace Domains;

// Passed as the kind wherever a test does not care which kind it is, because Acquire refuses a
// null kind.
MemCallbacks s_testKind{"Test"};

// Gives the address as an integer, so that it can be taken modulo an alignment and compared across
// blocks.
uintptr_t Address(const void* p)
{
    return reinterpret_cast<uintptr_t>(p);
}

// The manager with its three volumes, made and destroyed around each test.
class DynaMemTest : public ::testing::Test
{
protected:
    // A fatal failure here makes gtest skip the test body, so Volume can dereference the manager
    // without a check of its own.
    void SetUp() override { ASSERT_TRUE(DynaMemMgr::Create()); }
    void TearDown() override { DynaMemMgr::Destroy(); }

    // The reference is good only until TearDown destroys the manager.
    MemVolume& Volume(enVolIdx index) { return *DynaMemMgr::Get()->GetVolume(index); }

    // Checks the table: every entry on one list, the free and allocated lists
    // sorted by address without overlap, every block inside the mound.
    static void ExpectConsistent(const MemVolume& volume)
    {
        // An entry that was lost, or counted on two lists, would change this sum.
        EXPECT_EQ(volume.mat.unusedList.count + volume.mat.freeList.count + volume.mat.allocList.count,
                  volume.mat.numEntries);
        for (const EntryList* list : {&volume.mat.freeList, &volume.mat.allocList})
        {
            int count = 0;
            // Walking the links and comparing with the stored count catches a list whose count and
            // chain have drifted apart. The unused list is only summed above, not walked.
            for (const AllocEntry* e = list->head; e; e = e->next, ++count)
            {
                EXPECT_GE(Address(e->baseAddr), Address(volume.memMound));
                // A block may end exactly where the mound ends, hence less or equal.
                EXPECT_LE(Address(e->baseAddr) + e->actualAmt, Address(volume.memMound) + volume.moundSize);
                if (e->next)
                {
                    // Touching blocks are allowed even on the free list, since released neighbours
                    // are not merged until the next Update.
                    EXPECT_LE(Address(e->baseAddr) + e->actualAmt, Address(e->next->baseAddr));
                }
            }
            EXPECT_EQ(count, list->count);
        }
    }
};

TEST_F(DynaMemTest, VolumesHaveTheirAllocatableSpace)
{
    // The console's space less its table, the mound's end rounded down to 64.
    const struct
    {
        enVolIdx volume;
        int freeBytes;
    } cases[] = {{MEMVOL_IDX_MAIN, 26214400}, {MEMVOL_IDX_WORK, 30336}, {MEMVOL_IDX_TRACK, 63104}};
    for (const auto& c : cases)
    {
        EXPECT_EQ(Volume(c.volume).FreeBytes(), c.freeBytes) << c.volume;
        EXPECT_EQ(Address(Volume(c.volume).memMound) % 64, 0u);
    }
}

TEST_F(DynaMemTest, OneByteTakesSixtyFourAndSizeZeroGivesTheNullHandle)
{
    // An alignment of -1 means the default of 64, and the size is rounded up to 64 as well. The
    // block comes back already locked.
    MemHandle* handle = DynaMem::Acquire(1, -1, &s_testKind, MEMVOL_IDX_WORK);
    ASSERT_NE(handle, nullptr);
    EXPECT_EQ(handle->Size(), 64);
    EXPECT_EQ(handle->mustAlign, 64);
    EXPECT_EQ(handle->lockFlags & MemHandle::LOCK_LOCKED, MemHandle::LOCK_LOCKED);

    // The null handle is a real object whose Data is null, so a request for nothing can be told
    // from a failed one, which returns nullptr.
    MemHandle* none = DynaMem::Acquire(0, -1, &s_testKind, MEMVOL_IDX_WORK);
    EXPECT_EQ(none, DynaMem::NullHandle());
    EXPECT_EQ(none->Data(), nullptr);
    const int before = Volume(MEMVOL_IDX_WORK).AllocatedBytes();
    // Releasing the null handle or nullptr must leave the byte count as it was.
    DynaMem::Release(none);
    DynaMem::Release(nullptr);
    EXPECT_EQ(Volume(MEMVOL_IDX_WORK).AllocatedBytes(), before);
    DynaMem::Release(handle);
}

TEST_F(DynaMemTest, AlignedAcquireSplitsTheBytesInFrontOff)
{
    MemVolume& work = Volume(MEMVOL_IDX_WORK);
    // Fill until the first free block starts 64 past a 256 boundary.
    std::vector<MemHandle*> fill;
    // Each 64-byte block comes off the front of the free space and moves its start on by 64, so
    // the remainder runs through 0, 64, 128 and 192, and at most three blocks are needed.
    while (Address(work.mat.freeList.head->baseAddr) % 256 != 64)
        fill.push_back(work.Acquire(64, -1, &s_testKind));
    char* const freeStart = work.mat.freeList.head->baseAddr;

    // From 64 past a boundary the next multiple of 256 is 192 bytes away. Those 192 bytes become a
    // free block of their own, the request of 100 is rounded up to 128, and the space behind it is
    // the second free block.
    MemHandle* aligned = work.Acquire(100, 256, &s_testKind);
    ASSERT_NE(aligned, nullptr);
    EXPECT_EQ(Address(aligned->Data()) % 256, 0u);
    EXPECT_EQ(aligned->Size(), 128);
    EXPECT_EQ(aligned->mustAlign, 256);
    ASSERT_EQ(work.mat.freeList.count, 2);
    EXPECT_EQ(work.mat.freeList.head->baseAddr, freeStart);
    EXPECT_EQ(work.mat.freeList.head->actualAmt, 192);
    ExpectConsistent(work);
}

TEST_F(DynaMemTest, SlicesCutTheFrontAndTheLastSliceEmptiesTheSource)
{
    MemHandle* whole = DynaMem::Acquire(128, -1, &s_testKind, MEMVOL_IDX_WORK);
    ASSERT_NE(whole, nullptr);
    char* const start = static_cast<char*>(whole->Data());

    // Unlike Acquire, a slice keeps its exact size and accepts a null kind. The source handle
    // moves on by 40 bytes and keeps 128 - 40 = 88.
    MemHandle* first = DynaMem::Slice(&whole, 40, nullptr, -1);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->Data(), start);
    EXPECT_EQ(first->Size(), 40);
    EXPECT_EQ(first->mustAlign, 64);
    ASSERT_NE(whole, nullptr);
    EXPECT_EQ(whole->Data(), start + 40);
    EXPECT_EQ(whole->Size(), 88);

    EXPECT_EQ(DynaMem::Slice(&whole, 89, nullptr, -1), nullptr) << "a slice beyond the block is refused";
    EXPECT_EQ(DynaMem::Slice(&whole, 0, nullptr, -1), DynaMem::NullHandle());

    // Taking all 88 remaining bytes uses the source up, so its pointer is set to null through the
    // address passed in. Only first and rest are left to release.
    MemHandle* rest = DynaMem::Slice(&whole, 88, nullptr, -1);
    ASSERT_NE(rest, nullptr);
    EXPECT_EQ(rest->Data(), start + 40);
    EXPECT_EQ(whole, nullptr);
    ExpectConsistent(Volume(MEMVOL_IDX_WORK));
    DynaMem::Release(first);
    DynaMem::Release(rest);
}

TEST_F(DynaMemTest, FreedNeighboursMergeOnlyAtTheNextUpdate)
{
    MemVolume& work = Volume(MEMVOL_IDX_WORK);
    MemHandle* a = work.Acquire(64, -1, &s_testKind);
    MemHandle* b = work.Acquire(64, -1, &s_testKind);
    MemHandle* c = work.Acquire(64, -1, &s_testKind); // keeps a and b apart from the rest of the free space
    ASSERT_TRUE(a && b && c);
    work.Release(a);
    work.Release(b);
    // The three free blocks are a, b and the space behind c.
    EXPECT_EQ(work.mat.freeList.count, 3) << "released in one frame, merged only by the update";

    DynaMemMgr::Get()->Update();
    // Now a and b form one block of 64 + 64 = 128 bytes. It is the head because the list is sorted
    // by address, and c still separates it from the rest.
    ASSERT_EQ(work.mat.freeList.count, 2);
    EXPECT_EQ(work.mat.freeList.head->actualAmt, 128);
    ExpectConsistent(work);
}

TEST_F(DynaMemTest, ReleasedBlocksArePoisoned)
{
#if !defined(QX_MEMORY_POISONING)
    // The skip returns from the test, so the poison checks below run only in a build that has
    // them.
    GTEST_SKIP() << "built without AddressSanitizer";
#endif
    MemHandle* handle = DynaMem::Acquire(256, -1, &s_testKind, MEMVOL_IDX_MAIN);
    ASSERT_NE(handle, nullptr);
    char* data = static_cast<char*>(handle->Data());
    EXPECT_FALSE(Memory::IsPoisoned(data + 255));
    DynaMem::Release(handle);
    // Only the poison state is queried. Reading the released byte itself would make
    // AddressSanitizer stop the run.
    EXPECT_TRUE(Memory::IsPoisoned(data));
}

TEST_F(DynaMemTest, RandomOperationsKeepEveryByteAccountedFor)
{
    MemVolume& track = Volume(MEMVOL_IDX_TRACK);
    const int total = track.FreeBytes();
    // A fixed seed gives the same sequence on each run, so a failing operation number can be
    // reproduced.
    std::mt19937 random(20240611);
    std::vector<MemHandle*> live;
    int refused = 0;
    for (int op = 0; op < 10000; ++op)
    {
        // Of ten values, four acquire, three release, two cut a piece off and one updates.
        const int choice = int(random() % 10);
        // With nothing live an acquire is forced, which also keeps the modulo by live.size() below
        // from dividing by zero.
        if (choice < 4 || live.empty())
        {
            const int size = 1 + int(random() % 3000);
            // About one request in four asks for an alignment of 64, 128, 256 or 512. The others
            // use the default.
            const int align = (random() % 4 == 0) ? 64 << (random() % 4) : -1;
            if (MemHandle* h = track.Acquire(size, align, &s_testKind))
                live.push_back(h);
            else
                ++refused;
        }
        else if (choice < 7)
        {
            const size_t i = random() % live.size();
            track.Release(live[i]);
            live.erase(live.begin() + long(i));
        }
        else if (choice < 9)
        {
            const size_t i = random() % live.size();
            // The size lies between 1 and the whole block, so a piece sometimes consumes its
            // source.
            const int size = 1 + int(random() % live[i]->Size());
            // Partition writes to the vector element through its address, so the new piece is
            // appended only after the call returns. Appending may move the elements, but index i
            // still names the source.
            if (MemHandle* piece = track.Partition(&live[i], size, nullptr, -1))
                live.push_back(piece);
            // The source was used up and its handle is gone, so the empty slot must not be picked
            // again.
            if (!live[i])
                live.erase(live.begin() + long(i));
        }
        else
            DynaMemMgr::Get()->Update();
        ASSERT_EQ(track.FreeBytes() + track.AllocatedBytes(), total) << "after operation " << op;
    }
    ExpectConsistent(track);
    EXPECT_GT(refused, 0) << "the run should also meet a full volume or table";
    for (MemHandle* h : live)
        track.Release(h);
    // Without this update the released blocks would remain separate and the count of one would
    // fail.
    DynaMemMgr::Get()->Update();
    EXPECT_EQ(track.mat.freeList.count, 1);
    EXPECT_EQ(track.FreeBytes(), total);
}

TEST_F(DynaMemTest, ExhaustionReturnsNullAndLeavesTheVolumeIntact)
{
    MemVolume& work = Volume(MEMVOL_IDX_WORK);
    EXPECT_EQ(work.Acquire(work.moundSize + 1, -1, &s_testKind), nullptr);
    EXPECT_EQ(work.Acquire(64, -1, nullptr), nullptr) << "a block needs its kind";
    EXPECT_EQ(work.Acquire(64, 65536, &s_testKind), nullptr) << "an alignment the handle cannot record";

    // 100 table entries: blocks until the table runs out, one entry stays the free rest.
    std::vector<MemHandle*> blocks;
    // With 99 blocks and one free rest all 100 entries are in use. The blocks take only 99 * 64 =
    // 6336 of the 30336 bytes, so it is the table that runs out and not the space.
    while (MemHandle* h = work.Acquire(64, -1, &s_testKind))
        blocks.push_back(h);
    EXPECT_EQ(blocks.size(), 99u);
    EXPECT_EQ(work.mat.unusedList.count, 0);
    EXPECT_EQ(work.Partition(&blocks[0], 32, nullptr, -1), nullptr) << "no entry left for a slice";
    ExpectConsistent(work);
    for (MemHandle* h : blocks)
        work.Release(h);
}

TEST_F(DynaMemTest, TheCallbackListHoldsSixteenKinds)
{
    // Static, so the kinds still exist when TearDown destroys the manager after the body has
    // returned. There is one more than the list can hold.
    static MemCallbacks kinds[MemCallbackList::kMaxCallbacks + 1] = {
        MemCallbacks{"0"}, MemCallbacks{"1"}, MemCallbacks{"2"},  MemCallbacks{"3"},  MemCallbacks{"4"},  MemCallbacks{"5"},
        MemCallbacks{"6"}, MemCallbacks{"7"}, MemCallbacks{"8"},  MemCallbacks{"9"},  MemCallbacks{"10"}, MemCallbacks{"11"},
        MemCallbacks{"12"}, MemCallbacks{"13"}, MemCallbacks{"14"}, MemCallbacks{"15"}, MemCallbacks{"16"}};
    std::vector<MemHandle*> blocks;
    for (int i = 0; i < MemCallbackList::kMaxCallbacks; ++i)
    {
        blocks.push_back(DynaMem::Acquire(64, -1, &kinds[i], MEMVOL_IDX_MAIN));
        ASSERT_NE(blocks.back(), nullptr);
        // Indices are given out in order of first use, starting at 0 in a new manager.
        EXPECT_EQ(blocks.back()->memCBidx, i);
    }
    EXPECT_EQ(DynaMem::Acquire(64, -1, &kinds[MemCallbackList::kMaxCallbacks], MEMVOL_IDX_MAIN), nullptr);
    // The list is full by now, but a kind already on it can still be used.
    MemHandle* again = DynaMem::Acquire(64, -1, &kinds[3], MEMVOL_IDX_WORK);
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->memCBidx, 3) << "a kind keeps its index in every volume";
    blocks.push_back(again);
    for (MemHandle* h : blocks)
        DynaMem::Release(h);
}

// Parking that records what it was asked and can be made to fail.
class FakeParking : public MemoryParking
{
public:
    // Returns 1 once the bytes are copied, or 0 to refuse, in which case nothing is recorded.
    int CacheMemory(void* mem, int size) override
    {
        if (fail)
            return 0;
        parked.assign(static_cast<char*>(mem), static_cast<char*>(mem) + size);
        parkedAt = mem;
        return 1;
    }
    void RestoreMemory(void* mem) override
    {
        // On a different address the assertion leaves the method, so nothing is copied and the
        // restore is not counted.
        ASSERT_EQ(mem, parkedAt);
        std::copy(parked.begin(), parked.end(), static_cast<char*>(mem));
        ++restores;
    }

    bool fail = false;
    std::vector<char> parked;
    void* parkedAt = nullptr;
    int restores = 0;
};

TEST_F(DynaMemTest, LendingGivesAFreeBlockFirst)
{
    MemVolume& work = Volume(MEMVOL_IDX_WORK);
    // With free space at hand the loan is an ordinary allocated block, so no parking is needed.
    void* lent = work.BorrowMemory(1000);
    ASSERT_NE(lent, nullptr);
    EXPECT_EQ(work.mat.allocList.count, 1);
    // Plenty of space is left, so the refusal comes from the loan still being open.
    EXPECT_EQ(work.BorrowMemory(64), nullptr) << "borrow and restore alternate";
    work.RestoreMemory();
    EXPECT_EQ(work.mat.allocList.count, 0);
    work.RestoreMemory(); // nothing lent: nothing happens
    EXPECT_EQ(work.AllocatedBytes(), 0);
}

TEST_F(DynaMemTest, LendingTheTopParksItsContentsOrRefuses)
{
    MemVolume& work = Volume(MEMVOL_IDX_WORK);
    // Taking all free bytes leaves no free block to lend, which forces the path that parks the top
    // of the mound.
    MemHandle* all = work.Acquire(work.FreeBytes(), -1, &s_testKind);
    ASSERT_NE(all, nullptr);
    char* data = static_cast<char*>(all->Data());
    // The pattern repeats every 256 bytes and lets the end of the test detect any changed byte.
    for (int i = 0; i < all->Size(); ++i)
        data[i] = char(i);

    EXPECT_EQ(work.BorrowMemory(4096), nullptr) << "no parking: the top holds live data";
    FakeParking parking;
    work.parking = &parking;
    parking.fail = true;
    EXPECT_EQ(work.BorrowMemory(4096), nullptr) << "parking failed";
    EXPECT_EQ(work.BorrowMemory(work.moundSize + 1), nullptr) << "more than the volume";

    parking.fail = false;
    char* lent = static_cast<char*>(work.BorrowMemory(4096));
    ASSERT_NE(lent, nullptr);
    // The loan starts at the highest multiple of 1024 that still leaves room for it. In a mound of
    // 30336 bytes, 30336 - 4096 = 26240 rounds down to 25600, and the loan ends at 29696, less
    // than 1024 below the top.
    EXPECT_EQ((lent - work.memMound) % 1024, 0);
    EXPECT_LE(lent + 4096, work.memMound + work.moundSize);
    EXPECT_GE(lent + 4096 + 1024, work.memMound + work.moundSize);
    EXPECT_EQ(parking.parkedAt, lent);
    // Overwrites the borrowed bytes, so the comparison below passes only if the parked contents
    // were really copied back.
    std::fill(lent, lent + 4096, 'x');

    work.RestoreMemory();
    EXPECT_EQ(parking.restores, 1);
    for (int i = 0; i < all->Size(); ++i)
        ASSERT_EQ(data[i], char(i)) << "byte " << i << " came back";
    work.Release(all);
}

} // namespace
