/*
 * Parks aligned blocks in a SystemCacheWii, overwrites them and checks that restoring copies the
 * parked bytes back. A park returns key 1 to 4 for the lowest free slot, or 0 when it is refused;
 * a restore takes either that key or the block's address and frees the slot for the next park.
 */
#include "Engine/IO/SystemCache.h"

#include "Tests/fixtures/TempDir.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

constexpr int kBlock = 4096;

// CacheMemory refuses an address off a 32-byte boundary, so the blocks need this alignment to get
// a key.
struct alignas(32) Block
{
    unsigned char bytes[kBlock];
};

TEST(SystemCache, ParkedMemoryComesBackByteForByte)
{
    IO::SystemCacheWii cache;
    static Block blocks[4];
    std::vector<unsigned char> originals[4];
    for (int i = 0; i < 4; ++i)
    {
        originals[i] = Fixtures::PatternBytes(kBlock, static_cast<unsigned>(i + 1));
        std::memcpy(blocks[i].bytes, originals[i].data(), kBlock);
        EXPECT_EQ(cache.CacheMemory(blocks[i].bytes, kBlock), i + 1) << "keys follow the lowest free slot";
    }
    for (Block& b : blocks)
        std::memset(b.bytes, 0x5A, kBlock); // the memory is lent out and overwritten

    // The restores run out of parking order and mix keys with an address, so each slot has to
    // remember its own block.
    cache.RestoreMemory(3);
    cache.RestoreMemory(static_cast<void*>(blocks[0].bytes));
    cache.RestoreMemory(2);
    cache.RestoreMemory(4);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(std::memcmp(blocks[i].bytes, originals[i].data(), kBlock), 0) << i;
    for (const IO::SystemCacheWii::CachedMemory& slot : cache.cachedMemory)
        EXPECT_EQ(slot.cachedMemory, nullptr);
}

TEST(SystemCache, AFifthParkAndMisalignedBlocksGetKeyZero)
{
    IO::SystemCacheWii cache;
    static Block blocks[5];
    for (int i = 0; i < 4; ++i)
        ASSERT_EQ(cache.CacheMemory(blocks[i].bytes, 64), i + 1);
    EXPECT_EQ(cache.CacheMemory(blocks[4].bytes, 64), 0) << "no free slot";

    cache.RestoreMemory(2);
    EXPECT_EQ(cache.CacheMemory(blocks[4].bytes, 64), 2) << "a restored slot is free again";
    cache.RestoreMemory(2);

    // Slot 2 was freed just above, so a zero here comes from the address or the size and not from
    // a full cache. Size 33 is no multiple of 32.
    const struct
    {
        int offset, size;
    } misaligned[] = {{1, 64}, {16, 64}, {0, 33}, {0, 0}, {0, -32}};
    for (const auto& m : misaligned)
        EXPECT_EQ(cache.CacheMemory(blocks[4].bytes + m.offset, m.size), 0) << m.offset << " " << m.size;
    for (int key = 1; key <= 4; ++key)
        cache.RestoreMemory(key);
}

TEST(SystemCache, RestoringAFreeSlotOrAnUnknownBlockChangesNothing)
{
    IO::SystemCacheWii cache;
    static Block block;
    std::memset(block.bytes, 0x11, 64);
    // Keys -1, 0 and 5 lie outside the four slots, while 1 and 4 name slots that are still free.
    for (int key : {-1, 0, 1, 4, 5})
        cache.RestoreMemory(key);
    cache.RestoreMemory(static_cast<void*>(block.bytes));
    cache.RestoreMemory(static_cast<void*>(nullptr));
    for (int i = 0; i < 64; ++i)
        ASSERT_EQ(block.bytes[i], 0x11);

    ASSERT_EQ(cache.CacheMemory(block.bytes, 64), 1);
    std::memset(block.bytes, 0x22, 64);
    cache.RestoreMemory(1);
    cache.RestoreMemory(1); // already restored: the block stays as it is now
    std::memset(block.bytes, 0x33, 64);
    cache.RestoreMemory(1);
    EXPECT_EQ(block.bytes[0], 0x33);
}

} // namespace
