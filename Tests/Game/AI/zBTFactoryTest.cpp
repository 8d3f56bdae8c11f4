// The behaviour-tree pool's lists of blocks given back: a block is taken again
// zero-filled without the factory, a full pool fails only when its live blocks
// fill it, and blocks given back twice, or addresses that are no block, change
// nothing.
#include "Game/AI/zBTFactory.h"

#include "Tests/fixtures/BTWorld.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <vector>

namespace {

class zBTFactoryTest : public Fixtures::BTWorld
{
protected:
    // Takes blocks of `size` until the pool has none; the blocks taken.
    static std::vector<void*> TakeAll(unsigned size)
    {
        std::vector<void*> blocks;
        while (void* b = zBTFactory::Allocate(size))
            blocks.push_back(b);
        return blocks;
    }
    static void GiveBack(const std::vector<void*>& blocks)
    {
        for (void* b : blocks)
            zBTFactory::Destroy(b);
    }
};

TEST_F(zBTFactoryTest, ABlockGivenBackIsTakenAgainZeroFilledWithoutTheFactory)
{
    const struct
    {
        unsigned first, again; // sizes of the two requests, of one block size
    } cases[] = {{100, 90}, {100, 128}, {8, 64}, {64, 8}, {8192, 5000}};
    for (const auto& c : cases)
    {
        void* block = zBTFactory::Allocate(c.first);
        ASSERT_NE(block, nullptr);
        std::memset(block, 0xAB, c.first);
        zBTFactory::Destroy(block);
        const uint64_t takes = zBTFactory::FactoryTakes();
        auto* again = static_cast<unsigned char*>(zBTFactory::Allocate(c.again));
        EXPECT_EQ(again, block) << c.first << " then " << c.again << ": the block given back";
        EXPECT_EQ(zBTFactory::FactoryTakes(), takes) << "the factory gave nothing";
        const unsigned zeroed = std::min(c.first, c.again);
        for (unsigned i = 0; i < zeroed; ++i)
            ASSERT_EQ(again[i], 0) << c.first << " then " << c.again << ": byte " << i;
        zBTFactory::Destroy(again);
    }
}

// An object whose constructor leaves its bytes as the pool gives them.
template <unsigned N>
struct Unset
{
    Unset() {}
    unsigned char bytes[N];
};

// Dirties a block of Unset<N>'s size class, gives it back and creates an
// Unset<N>: the same block, every byte zero.
template <unsigned N>
void ExpectCreatedZeroFilled()
{
    void* block = zBTFactory::Allocate(N);
    ASSERT_NE(block, nullptr);
    std::memset(block, 0xCD, N);
    zBTFactory::Destroy(block);
    auto* made = zBTFactory::Create<Unset<N>>();
    EXPECT_EQ(static_cast<void*>(made), block) << N << " bytes: the block given back";
    for (unsigned i = 0; i < N; ++i)
        ASSERT_EQ(made->bytes[i], 0) << N << " bytes: byte " << i;
    zBTFactory::Destroy(static_cast<void*>(made));
}

TEST_F(zBTFactoryTest, CreateOnABlockGivenBackStartsFromZeroAtEverySize)
{
    // Below a listed block's head, odd sizes, a whole class, a size past 64.
    ExpectCreatedZeroFilled<1>();
    ExpectCreatedZeroFilled<8>();
    ExpectCreatedZeroFilled<40>();
    ExpectCreatedZeroFilled<64>();
    ExpectCreatedZeroFilled<100>();
    ExpectCreatedZeroFilled<128>();
    ExpectCreatedZeroFilled<1000>();
}

TEST_F(zBTFactoryTest, AFullPoolFailsOnlyWhenItsLiveBlocksFillIt)
{
    // What a pool of nothing but 64-byte blocks holds.
    const std::vector<void*> small = TakeAll(64);
    ASSERT_GT(small.size(), 1000u);
    GiveBack(small);
    // The pool filled with whole pages and all of them given back: they wait in
    // the 8192-byte list, and every page stays formatted for that size...
    const std::vector<void*> pages = TakeAll(zBTFactory::kPageSize);
    ASSERT_GT(pages.size(), 10u);
    GiveBack(pages);
    EXPECT_EQ(zBTFactory::BlocksInUse(), 0u);
    // ...yet 64-byte requests get as many blocks as from an empty pool: the
    // lists give their blocks back before a request would fail.
    const std::vector<void*> again = TakeAll(64);
    EXPECT_EQ(again.size(), small.size());
    EXPECT_EQ(zBTFactory::BlocksInUse(), again.size());
    // And with every block live, the next request fails.
    EXPECT_EQ(zBTFactory::Allocate(64), nullptr);
    GiveBack(again);
}

TEST_F(zBTFactoryTest, BlocksGivenBackTwiceAndAddressesThatAreNoBlockChangeNothing)
{
    void* a = zBTFactory::Allocate(100);
    void* b = zBTFactory::Allocate(100);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    int onTheStack = 0;
    const unsigned live = zBTFactory::BlocksInUse();
    zBTFactory::Destroy(&onTheStack);
    zBTFactory::Destroy(static_cast<char*>(a) + 16);
    EXPECT_EQ(zBTFactory::BlocksInUse(), live) << "no block is given back";

    zBTFactory::Destroy(a);
    zBTFactory::Destroy(a);
    zBTFactory::Recycle(b, 100);
    zBTFactory::Recycle(b, 100);
    zBTFactory::Destroy(b);
    EXPECT_EQ(zBTFactory::BlocksInUse(), live - 2) << "each block is given back once";
    // Two requests take the two blocks, a third a block of the factory's.
    const uint64_t takes = zBTFactory::FactoryTakes();
    const std::set<void*> taken = {zBTFactory::Allocate(100), zBTFactory::Allocate(100)};
    EXPECT_EQ(taken, (std::set<void*>{a, b}));
    EXPECT_EQ(zBTFactory::FactoryTakes(), takes);
    void* third = zBTFactory::Allocate(100);
    EXPECT_NE(third, nullptr);
    EXPECT_EQ(taken.count(third), 0u);
    EXPECT_EQ(zBTFactory::FactoryTakes(), takes + 1);
}

// A pooled kind whose derived object needs the next block size up.
struct PooledBase : zBTPooled
{
    virtual ~PooledBase() = default;
    char small[40];
};
struct PooledLarger final : PooledBase
{
    char more[60];
};
static_assert(sizeof(PooledBase) <= 64 && sizeof(PooledLarger) > 64 && sizeof(PooledLarger) <= 128);

TEST_F(zBTFactoryTest, APooledObjectDeletedThroughItsBaseGoesBackByItsOwnSize)
{
    PooledBase* larger = zBTFactory::Create<PooledLarger>();
    PooledBase* small = zBTFactory::Create<PooledBase>();
    ASSERT_NE(larger, nullptr);
    ASSERT_NE(small, nullptr);
    const unsigned live = zBTFactory::BlocksInUse();
    const uint64_t takes = zBTFactory::FactoryTakes();
    delete larger;
    delete small;
    EXPECT_EQ(zBTFactory::BlocksInUse(), live - 2);
    // Each block waits in the list of its own size: requests of those sizes take them again.
    EXPECT_EQ(zBTFactory::Allocate(128), static_cast<void*>(larger));
    EXPECT_EQ(zBTFactory::Allocate(64), static_cast<void*>(small));
    EXPECT_EQ(zBTFactory::FactoryTakes(), takes);
}

TEST_F(zBTFactoryTest, TheSceneExitForgetsTheListsWithThePool)
{
    zBTFactory::Destroy(zBTFactory::Allocate(64));
    zBTFactory::SceneExit();
    EXPECT_EQ(zBTFactory::Allocate(64), nullptr) << "no pool, no block, none from the lists";
    ASSERT_TRUE(zBTFactory::SceneInit());
    EXPECT_EQ(zBTFactory::BlocksInUse(), 0u);
    EXPECT_EQ(zBTFactory::FactoryTakes(), 0u);
}

} // namespace
