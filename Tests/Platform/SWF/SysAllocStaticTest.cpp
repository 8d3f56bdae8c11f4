// The player's static-block allocator: first fit at any alignment inside its
// segments, freed ranges merged again, in-place growth only into the free
// range that follows, and blocks of other memory refused.
#include "Platform/SWF/SysAllocStatic.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

TEST(SysAllocStatic, AllocatesAlignedBlocksInsideItsSegmentAndMergesFreedRanges)
{
    alignas(256) static uint8_t segment[4096];
    GSysAllocStatic alloc;
    alloc.AddMemSegment(segment, sizeof segment);

    std::vector<std::pair<void*, uint64_t>> blocks;
    for (uint64_t align : {1u, 16u, 128u, 256u, 8u})
    {
        void* p = alloc.Alloc(100, align, nullptr);
        ASSERT_NE(p, nullptr) << "align " << align;
        EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % align, 0u) << "align " << align;
        EXPECT_TRUE(alloc.Owns(p));
        for (const auto& [q, size] : blocks)
        {
            const auto a = reinterpret_cast<uintptr_t>(p), b = reinterpret_cast<uintptr_t>(q);
            EXPECT_TRUE(a + 100 <= b || b + size <= a) << "blocks overlap";
        }
        blocks.emplace_back(p, 100);
    }
    for (const auto& [p, size] : blocks)
        EXPECT_TRUE(alloc.Free(p, size, 0, nullptr));
    // Everything merged back into one range: the whole segment fits again.
    EXPECT_EQ(alloc.FreeBytes(), sizeof segment);
    EXPECT_EQ(alloc.Alloc(sizeof segment, 1, nullptr), segment);
    EXPECT_EQ(alloc.Alloc(1, 1, nullptr), nullptr); // exhausted
}

TEST(SysAllocStatic, ReallocInPlaceShrinksAlwaysAndGrowsOnlyIntoAFollowingFreeRange)
{
    alignas(16) static uint8_t segment[1024];
    GSysAllocStatic alloc;
    alloc.AddMemSegment(segment, sizeof segment);
    void* a = alloc.Alloc(256, 16, nullptr);
    void* b = alloc.Alloc(256, 16, nullptr);
    ASSERT_EQ(a, segment);
    ASSERT_EQ(b, segment + 256);

    EXPECT_FALSE(alloc.ReallocInPlace(a, 256, 300, 16, nullptr)); // b follows
    EXPECT_TRUE(alloc.ReallocInPlace(b, 256, 700, 16, nullptr));  // free space follows
    EXPECT_FALSE(alloc.ReallocInPlace(b, 700, 800, 16, nullptr)); // past the segment
    EXPECT_TRUE(alloc.ReallocInPlace(b, 700, 100, 16, nullptr));
    EXPECT_EQ(alloc.Alloc(600, 1, nullptr), segment + 356); // the shrunk tail is free again

    uint8_t elsewhere[16];
    EXPECT_FALSE(alloc.Free(elsewhere, 16, 0, nullptr));
    EXPECT_FALSE(alloc.ReallocInPlace(elsewhere, 16, 8, 0, nullptr));
}

} // namespace
