/*
 * Checks a queue that takes elements at the front and drops them at the back, keeping them in
 * blocks lent by an allocator. The allocator must be set up before the queue, and the queue before
 * the first push. Free blocks hang on a ring of slots: a push that enters a new block takes one
 * from the ring, a pop that empties a block puts it back. The tests therefore push numbered
 * elements, then compare the numbers left in the queue and the slots left on the ring.
 */
#include "Core/x/xTierQueue.h"

#include "Tests/Core/x/xMemLevelFixture.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace {

// A 28-byte element, as the ribbon joints are.
struct Joint
{
    uint32_t born;
    float loc[3];
    float norm[3];
};
// The tests pass 28 and sizeof(Joint) as the unit alike, and a queue refuses an allocator whose
// unit differs.
static_assert(sizeof(Joint) == 28);

class xTierQueueTest : public xMemLevelTest
{
protected:
    // The slots on the free ring, walked from head both ways (both must agree).
    std::vector<int> FreeSlots() const
    {
        std::vector<int> forward;
        // The last free slot is never lent, so the ring has at least one slot and the first turn
        // needs no check. The size limit ends the walk if damaged links never lead back to head.
        int i = alloc.head;
        do
        {
            forward.push_back(i);
            EXPECT_EQ(alloc.blocks[alloc.blocks[i].next].prev, i) << "ring links disagree at " << i;
            i = alloc.blocks[i].next;
        } while (i != alloc.head && forward.size() <= alloc._max_blocks);
        return forward;
    }

    // Pushes n elements at the front, numbering them on from `next`.
    void Push(tier_queue<Joint>& q, int n)
    {
        for (int i = 0; i < n; ++i)
        {
            // A failing ASSERT leaves only Push, and does so before begin() is written without a
            // new element.
            ASSERT_TRUE(q.push_front(eMemMgrTag_FXRibbon)) << "push " << i;
            q.begin()->born = next++;
        }
    }

    // The elements' numbers from the front to the back.
    static std::vector<uint32_t> Born(const tier_queue<Joint>& q)
    {
        std::vector<uint32_t> born;
        for (auto it = q.begin(); it != q.end(); ++it)
            born.push_back(it->born);
        return born;
    }

    tier_queue_allocator alloc;
    uint32_t next = 0;
};

TEST_F(xTierQueueTest, Log2CountsHalvings)
{
    struct Case
    {
        uint32_t n, log2;
    };
    // Rounds down, whatever the name says: 100 lies between 64 and 128 and gives 6. 0 is treated
    // like 1.
    for (const Case& c : {Case{0, 0}, Case{1, 0}, Case{2, 1}, Case{3, 1}, Case{64, 6}, Case{100, 6}, Case{128, 7},
                          Case{256, 8}, Case{0xFFFFFFFFu, 31}})
        EXPECT_EQ(tier_queue_allocator::log2_ceil(c.n), c.log2) << c.n;
}

TEST_F(xTierQueueTest, InitRoundsToPowersOfTwoAndRefusesSizesOutOfRange)
{
    // Both sizes go down to a power of two, 100 to 64 and 200 to 128, so that shifts can stand for
    // them.
    ASSERT_TRUE(alloc.init(28, 100, 200, eMemMgrTag_FXRibbon));
    EXPECT_EQ(alloc._block_size, 64u);
    EXPECT_EQ(alloc._block_size_shift, 6u);
    EXPECT_EQ(alloc._max_blocks, 128u);
    EXPECT_EQ(alloc._max_blocks_shift, 7u);
    EXPECT_EQ(FreeSlots().size(), 128u);
    EXPECT_EQ(FreeSlots()[1], 1) << "slot i links to i + 1";

    struct Case
    {
        uint32_t unit, block, slots;
    };
    // One slot could lend nothing, as the last is kept back. The two large cases pass 32 bits:
    // 2^25 elements x 128 slots is 2^32, and 2^30 bytes x 64 is 2^36.
    for (const Case& c : {Case{0, 64, 128}, Case{28, 0, 128}, Case{28, 64, 1}, Case{28, 64, 512},
                          Case{28, 1u << 25, 128}, Case{1u << 30, 64, 128}})
    {
        tier_queue_allocator bad;
        EXPECT_FALSE(bad.init(c.unit, c.block, c.slots, eMemMgrTag_FXRibbon))
            << c.unit << " " << c.block << " " << c.slots;
        EXPECT_EQ(bad.blocks, nullptr);
    }
    EXPECT_NE(report.find("out of range"), std::string::npos);

    tier_queue<Joint> q;
    tier_queue_allocator wrongUnit;
    ASSERT_TRUE(wrongUnit.init(32, 64, 128, eMemMgrTag_FXRibbon));
    EXPECT_FALSE(q.init(&wrongUnit)) << "units must be the element's size";
}

TEST_F(xTierQueueTest, BlocksAreTakenAtBlockBoundariesAndGivenBack)
{
    ASSERT_TRUE(alloc.init(sizeof(Joint), 64, 128, eMemMgrTag_FXRibbon));
    tier_queue<Joint> q;
    ASSERT_TRUE(q.init(&alloc));
    // 64 elements x 128 block positions, less 1.
    EXPECT_EQ(q.wrap_mask, 8191u);

    Push(q, 64);
    EXPECT_EQ(FreeSlots().size(), 127u) << "64 pushes take one block";
    Push(q, 1);
    EXPECT_EQ(FreeSlots().size(), 126u) << "the 65th takes a second";
    EXPECT_EQ(q.size(), 65u);

    std::vector<uint32_t> expected;
    for (uint32_t i = 65; i-- > 0;)
        expected.push_back(i);
    EXPECT_EQ(Born(q), expected) << "newest at the front";

    // 65 less 63 leaves two: number 63 alone in the oldest block and 64 in the newer one, so
    // neither block is empty yet.
    for (int i = 0; i < 63; ++i)
        q.pop_back();
    EXPECT_EQ(FreeSlots().size(), 126u);
    q.pop_back();
    EXPECT_EQ(FreeSlots().size(), 127u) << "the 64th pop empties the first block";
    EXPECT_EQ(Born(q), std::vector<uint32_t>{64});
}

TEST_F(xTierQueueTest, ClearGivesBackEveryBlockFromFrontToBack)
{
    ASSERT_TRUE(alloc.init(sizeof(Joint), 64, 128, eMemMgrTag_FXRibbon));
    tier_queue<Joint> q;
    ASSERT_TRUE(q.init(&alloc));
    Push(q, 65);
    for (int i = 0; i < 10; ++i)
        q.pop_back(); // front and back in two blocks
    q.clear();
    EXPECT_EQ(FreeSlots().size(), 128u);
    EXPECT_TRUE(q.empty());
    // Back to 0, a block boundary, so the next push begins with a new block.
    EXPECT_EQ(q.first, 0u);

}

TEST_F(xTierQueueTest, ASlidingQueueWrapsPastBlockPositionZero)
{
    ASSERT_TRUE(alloc.init(sizeof(Joint), 64, 128, eMemMgrTag_FXRibbon));
    tier_queue<Joint> q;
    ASSERT_TRUE(q.init(&alloc));
    Push(q, 100);
    // Once round the 8192 positions and on to the next block boundary.
    for (int i = 0; i < 8192 + 28; ++i)
    {
        Push(q, 1);
        q.pop_back();
    }
    EXPECT_EQ(q.size(), 100u);
    // A push moves first down by one: 8,320 pushes from 0 are once round and 128 more, and 8,192 -
    // 128 = 8,064, the start of block position 126.
    EXPECT_EQ(q.first, 8064u);
    std::vector<uint32_t> expected;
    for (uint32_t i = 0; i < 100; ++i)
        expected.push_back(next - 1 - i);
    EXPECT_EQ(Born(q), expected);
    auto back = q.end();
    back += -1;
    EXPECT_EQ(back->born, next - 100);
    EXPECT_EQ(FreeSlots().size(), 128u - 2u) << "100 elements from a block boundary span two blocks";
    q.clear();
    EXPECT_EQ(FreeSlots().size(), 128u);
}

TEST_F(xTierQueueTest, FrontFullWhenANewBlockIsNeededAndNoneCanBeLent)
{
    // 4 slots lend 3 blocks of 4 elements.
    ASSERT_TRUE(alloc.init(sizeof(Joint), 4, 4, eMemMgrTag_FXRibbon));
    tier_queue<Joint> q;
    ASSERT_TRUE(q.init(&alloc));
    Push(q, 11);
    EXPECT_FALSE(q.front_full()) << "the front block has room";
    Push(q, 1);
    EXPECT_TRUE(q.front_full());
    EXPECT_FALSE(q.push_front(eMemMgrTag_FXRibbon));
    EXPECT_EQ(q.size(), 12u);
    EXPECT_EQ(alloc.alloc_block(eMemMgrTag_FXRibbon), -1) << "the last free slot is never lent";
    EXPECT_EQ(FreeSlots().size(), 1u);

    // What the ribbon does: drop the oldest until a block is free.
    while (q.front_full() && !q.empty())
        q.pop_back();
    // Four pops empty the oldest block, numbers 0 to 3, and 12 - 4 leaves 8.
    EXPECT_EQ(q.size(), 8u);
    Push(q, 1);
    EXPECT_EQ(Born(q).front(), 12u);
    EXPECT_EQ(Born(q).back(), 4u);
}

TEST_F(xTierQueueTest, AQueueNeverWrapsOntoItsOwnBack)
{
    // 256 slots could lend more blocks than a queue has positions for.
    ASSERT_TRUE(alloc.init(sizeof(Joint), 4, 256, eMemMgrTag_FXRibbon));
    tier_queue<Joint> q;
    ASSERT_TRUE(q.init(&alloc));
    ASSERT_EQ(q.wrap_mask, 511u);
    // The pushes fill positions 511 down to 1. One more would bring first to 0, where the end
    // stands, and a full queue would look empty.
    Push(q, 511);
    EXPECT_TRUE(q.front_full()) << "one position short of the back: begin and end would meet";
    EXPECT_FALSE(q.push_front(eMemMgrTag_FXRibbon));

    // The back mid-block and the front at a boundary: the next block position is the back's.
    q.pop_back();
    q.pop_back();
    Push(q, 1);
    // The two pops free positions 511 and 510, and the push takes 0. The next would be 511 again,
    // in the block whose 509 and 508 are still held.
    EXPECT_EQ(q.size(), 510u);
    EXPECT_EQ(q.first, 0u);
    EXPECT_TRUE(q.front_full());
    EXPECT_FALSE(q.push_front(eMemMgrTag_FXRibbon));
    std::vector<uint32_t> born = Born(q);
    ASSERT_EQ(born.size(), 510u);
    EXPECT_EQ(born.front(), 511u);
    EXPECT_EQ(born.back(), 2u) << "the back block is still the queue's";
    std::set<uint8_t> slots(q.blocks, q.blocks + 128);
    EXPECT_EQ(slots.size(), 128u) << "every block position has its own block";
}

TEST_F(xTierQueueTest, BlockMemoryIsTakenOnceZeroFilledAndKept)
{
    ASSERT_TRUE(alloc.init(sizeof(Joint), 64, 128, eMemMgrTag_FXRibbon));
    // The ribbon's scene start: take and give back 127 blocks so every block has memory.
    std::vector<int> taken;
    for (int i = 0; i < 127; ++i)
        taken.push_back(alloc.alloc_block(eMemMgrTag_FXRibbon));
    EXPECT_EQ(alloc.alloc_block(eMemMgrTag_FXRibbon), -1);
    std::set<void*> memory;
    for (int i : taken)
    {
        ASSERT_GE(i, 0);
        auto* bytes = static_cast<uint8_t*>(alloc.blocks[i].data);
        ASSERT_NE(bytes, nullptr);
        for (uint32_t b = 0; b < 64 * sizeof(Joint); ++b)
            ASSERT_EQ(bytes[b], 0) << "block " << i;
        // Marks the block with its slot number, to recognise its contents after it is given back
        // and lent again.
        bytes[0] = static_cast<uint8_t>(i);
        memory.insert(bytes);
    }
    EXPECT_EQ(memory.size(), 127u);
    for (int i : taken)
        alloc.free_block(i);
    EXPECT_EQ(FreeSlots().size(), 128u);

    auto lastBlock = [] {
        xMemBlock* b = gxMemWatermark.blockList;
        while (b->next)
            b = b->next;
        return b;
    };
    xMemBlock* last = lastBlock();
    const uint32_t lastFree = last->free;
    const int again = alloc.alloc_block(eMemMgrTag_FXRibbon);
    EXPECT_EQ(again, taken.back()) << "the last block given back is head";
    EXPECT_EQ(*static_cast<uint8_t*>(alloc.blocks[again].data), static_cast<uint8_t>(again)) << "contents kept";
    EXPECT_EQ(lastBlock(), last);
    EXPECT_EQ(last->free, lastFree) << "no new memory";
}

TEST_F(xTierQueueTest, GivingBackASlotThatIsNotLentIsRefused)
{
    ASSERT_TRUE(alloc.init(sizeof(Joint), 64, 8, eMemMgrTag_FXRibbon));
    const int a = alloc.alloc_block(eMemMgrTag_FXRibbon);
    alloc.free_block(a);
    // Slot a is given back a second time, 3 was never lent, and -1, 8 and 255 lie outside the 8
    // slots. Linking one of them in would break the ring that FreeSlots walks.
    for (int i : {a, 3, -1, 8, 255})
        alloc.free_block(i);
    EXPECT_EQ(FreeSlots().size(), 8u);
    EXPECT_NE(report.find("not handed out"), std::string::npos);
}

} // namespace
