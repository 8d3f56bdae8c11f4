/*
 * Exercises a page-based block allocator through its public fields as well as its calls. The
 * fixture hands the factory one block of global heap memory, which holds both the page records and
 * the pages. A request picks a block size, takes a free page or one already formatted for that
 * size, and gets a zeroed block; releasing a page's last block returns the page to the free list.
 * The tests follow that cycle through full factories, stray releases, custom size tables and
 * object creation, and use the number of free pages to show that nothing was lost or linked twice.
 */
#include "Engine/Memory/Factory.h"

#include "Engine/Memory/GlobalHeap.h"
#include "Platform/OS/OS.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

using namespace Memory;

// A factory over 0x20000 bytes with 8192-byte pages, as the projectile manager
// makes it.
class FactoryTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        memory = static_cast<unsigned char*>(AllocGlobalHeap(kSize, GlobalHeap, 16, eMemMgrTag_Factory, false));
        ASSERT_NE(memory, nullptr);
        // Filled with a non-zero pattern so that the zeroed-block checks can't pass merely because
        // the heap memory was zero to begin with.
        std::memset(memory, 0xCD, kSize);
        factory.Initialize(memory, kSize, 8192, nullptr);
    }
    // The factory goes first because its records lie in the memory being freed. The report sink is
    // reset because Quiet leaves it pointing at this fixture's report string, which dies with the
    // fixture.
    void TearDown() override
    {
        factory.Deinitialize();
        FreeGlobalHeap(memory, GlobalHeap);
        OSSetReportSink(nullptr, nullptr);
    }

    // Valid only for an address inside the pages: the offset from pagesStart divided by the page
    // size is the page's index, and that index selects the record. With 8192-byte pages, offset
    // 20000 is page 2.
    unsigned BlockSizeOf(void* p)
    {
        const size_t page = (static_cast<char*>(p) - static_cast<char*>(factory.pagesStart)) / factory.pageSize;
        // Records are pageInfoSize bytes apart, not sizeof(FactoryPageInfo), because the usage
        // words take extra room in each one. Plain array indexing would land in the wrong record.
        auto* info = reinterpret_cast<FactoryPageInfo*>(static_cast<char*>(factory.pageInfosStart) +
                                                        page * factory.pageInfoSize);
        return info->blockSize;
    }
    // Walks the free list to its null end, so it terminates only while no page is linked into the
    // list twice.
    int FreePageCount() const
    {
        int n = 0;
        for (FactoryPageInfo* p = factory.freePages; p; p = p->next)
            ++n;
        return n;
    }
    void Quiet()
    {
        // The lambda captures nothing, so it can serve as a plain callback; the string reaches it
        // through the context pointer. Reports add up until the test ends.
        OSSetReportSink([](const char* t, void* c) { *static_cast<std::string*>(c) += t; }, &report);
    }

    static constexpr unsigned kSize = 0x20000;
    unsigned char* memory = nullptr;
    Factory factory;
    std::string report;
};

TEST_F(FactoryTest, LayoutGivesFifteenPagesOnA64ByteBoundaryAboveTheRecords)
{
    // 0x20000 bytes is exactly sixteen pages of 8192, but the records need room as well, so
    // fifteen whole pages fit.
    EXPECT_EQ(factory.pagesNum, 15u);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(factory.pagesStart) % 64, 0u);
    EXPECT_GE(static_cast<char*>(factory.pagesStart),
              static_cast<char*>(factory.pageInfosStart) + factory.pagesNum * factory.pageInfoSize);
    EXPECT_LE(static_cast<char*>(factory.pagesStart) + factory.pagesNum * factory.pageSize,
              reinterpret_cast<char*>(memory) + kSize);
    // A page of 8192 bytes holds at most 128 blocks of 64; one bit each makes four 32-bit words.
    EXPECT_GE(factory.pageInfoSize, sizeof(FactoryPageInfo) + 4 * 4) << "four usage words for 128 blocks";
    EXPECT_EQ(FreePageCount(), 15);
}

TEST_F(FactoryTest, RequestsTakeTheSmallestFormatThatFits)
{
    struct Case
    {
        unsigned size;
        unsigned block; // 0: null
    } const cases[] = {{1, 64}, {64, 64}, {65, 128}, {1000, 1024}, {8192, 8192}, {8193, 0}};
    for (const Case& c : cases)
    {
        void* p = factory.AllocMem(c.size, eFactoryMemType_Projectile);
        if (!c.block)
        {
            EXPECT_EQ(p, nullptr) << c.size;
            continue;
        }
        ASSERT_NE(p, nullptr) << c.size;
        EXPECT_EQ(BlockSizeOf(p), c.block) << c.size;
        const auto* bytes = static_cast<unsigned char*>(p);
        for (unsigned i = 0; i < c.block; ++i)
            ASSERT_EQ(bytes[i], 0) << "the whole block is zeroed";
        // Dirties the block before its release, so a later request given the same memory has to
        // zero it again.
        std::memset(p, 0xEE, c.block);
        factory.DeallocMem(p);
    }
    EXPECT_EQ(FreePageCount(), 15) << "every page is free again";
}

TEST_F(FactoryTest, BlocksOfAPageAreHandedOutInOrderAndAnEmptyPageServesAnotherSize)
{
    void* a = factory.AllocMem(64, eFactoryMemType_Unknown);
    void* b = factory.AllocMem(64, eFactoryMemType_Unknown);
    EXPECT_EQ(static_cast<char*>(b), static_cast<char*>(a) + 64);
    // b still holds the page, so it stays formatted for 64-byte blocks, and the 10-byte request
    // below is served from it.
    factory.DeallocMem(a);
    EXPECT_EQ(factory.AllocMem(10, eFactoryMemType_Unknown), a) << "the lowest free block first";
    factory.DeallocMem(a);
    factory.DeallocMem(b);
    EXPECT_EQ(FreePageCount(), 15);
    // Index 0 is the 64-byte format. With both blocks back, its list is empty and the page can
    // take another size.
    EXPECT_EQ(factory.formattedPages[0], nullptr);
    void* big = factory.AllocMem(4000, eFactoryMemType_Unknown);
    EXPECT_EQ(BlockSizeOf(big), 4096u);
}

TEST_F(FactoryTest, AFullFactoryServesFromALargerFormatThenGivesNull)
{
    Quiet();
    std::vector<void*> blocks;
    // One 8192-byte block fills a page, so this uses up fourteen of the fifteen.
    for (int i = 0; i < 14; ++i)
        blocks.push_back(factory.AllocMem(8192, eFactoryMemType_Unknown));
    void* big = factory.AllocMem(1024, eFactoryMemType_Unknown); // the last page, 1024-byte blocks
    ASSERT_NE(big, nullptr);
    // Together with big, these take seven of the eight 1024-byte blocks in the last page.
    for (int i = 0; i < 6; ++i)
        blocks.push_back(factory.AllocMem(1024, eFactoryMemType_Unknown));
    void* small = factory.AllocMem(64, eFactoryMemType_Unknown);
    ASSERT_NE(small, nullptr);
    EXPECT_EQ(BlockSizeOf(small), 1024u) << "the only room left: the last 1024-byte block";
    // The 64-byte request above used the eighth block, so no format has room left.
    EXPECT_EQ(factory.AllocMem(64, eFactoryMemType_Unknown), nullptr);
    EXPECT_NE(report.find("no room for 64 bytes"), std::string::npos);
}

TEST_F(FactoryTest, StrayAndRepeatedReleasesChangeNothing)
{
    Quiet();
    void* a = factory.AllocMem(100, eFactoryMemType_Unknown);
    void* b = factory.AllocMem(100, eFactoryMemType_Unknown);
    factory.DeallocMem(static_cast<char*>(a) + 8);          // not a block start
    factory.DeallocMem(memory);                              // the records, below the pages
    factory.DeallocMem(static_cast<char*>(a) + 10 * 8192);   // an unformatted page
    factory.DeallocMem(memory + kSize + 64);                 // past the pages
    factory.DeallocMem(b);
    factory.DeallocMem(b); // free already
    // 100 bytes go into the 128-byte format, index 1. Only b's first release counted, which leaves
    // a as the one used block.
    EXPECT_EQ(factory.formattedPages[1]->usedBlocks, 1);

    // The page's last block, twice: the page is free after the first release and
    // the second neither divides by its block size 0 nor links the page twice.
    factory.DeallocMem(a);
    EXPECT_EQ(FreePageCount(), 15);
    factory.DeallocMem(a);
    EXPECT_EQ(FreePageCount(), 15);
    std::vector<void*> all;
    // Drains the factory: a page linked twice would be handed out again and push the count past
    // fifteen.
    while (void* p = factory.AllocMem(8192, eFactoryMemType_Unknown))
        all.push_back(p);
    EXPECT_EQ(all.size(), 15u) << "each page handed out once";
}

// A caller that keeps blocks of its own asks which blocks are in use and of
// which format, and asks for a block without the report a shortage makes; with
// the default table (doubling sizes, pages of a power of two) and with sizes
// that are not.
TEST_F(FactoryTest, BlocksInUseAreToldByFormatAndATryReportsNoShortage)
{
    static const unsigned kOdd[8] = {48, 96, 160, 320, 640, 1280, 2560, 4000};
    const struct
    {
        const unsigned* format;
        unsigned pageSize;
    } layouts[] = {{nullptr, 8192}, {kOdd, 4000}};
    for (const auto& layout : layouts)
    {
        // Lays the same memory out afresh. Blocks of the previous round are forgotten, as the
        // BlocksInUse check below relies on.
        factory.Initialize(memory, kSize, layout.pageSize, layout.format);
        const unsigned* sizes = factory.format;
        std::vector<void*> blocks;
        for (int k = 0; k < kFactoryFormatCount && sizes[k] <= layout.pageSize; ++k)
        {
            void* p = factory.TryAllocMem(sizes[k]);
            ASSERT_NE(p, nullptr);
            EXPECT_EQ(factory.FormatOfBlockInUse(p), k) << sizes[k] << "-byte block";
            // The smallest block in either table is 48 bytes, so 8 bytes in is never the start of
            // a block.
            EXPECT_EQ(factory.FormatOfBlockInUse(static_cast<char*>(p) + 8), -1) << "inside a block";
            blocks.push_back(p);
        }
        EXPECT_EQ(factory.BlocksInUse(), blocks.size());
        // Each size has a page of its own here, so this release also unformats the page, and the
        // lookup must cope with that.
        factory.DeallocMem(blocks.front());
        EXPECT_EQ(factory.FormatOfBlockInUse(blocks.front()), -1) << "a free block";
        EXPECT_EQ(factory.FormatOfBlockInUse(memory), -1) << "the records below the pages";
        EXPECT_EQ(factory.FormatOfBlockInUse(nullptr), -1);
        EXPECT_EQ(factory.BlocksInUse(), blocks.size() - 1);
    }

    factory.Initialize(memory, kSize, 8192, nullptr);
    Quiet();
    // Takes every page whole, which leaves no room for the 64-byte tries that follow.
    while (factory.TryAllocMem(8192))
    {
    }
    EXPECT_EQ(factory.TryAllocMem(64), nullptr);
    EXPECT_EQ(report, "") << "a try that fails says nothing";
    // The same shortage through AllocMem does report, which proves that the sink was listening
    // when the try stayed silent.
    EXPECT_EQ(factory.AllocMem(64, eFactoryMemType_Unknown), nullptr);
    EXPECT_NE(report.find("no room for 64 bytes"), std::string::npos);
}

TEST_F(FactoryTest, CustomFormatsAndUnusableLayouts)
{
    static const unsigned kFormat[8] = {48, 96, 160, 320, 640, 1280, 2560, 4000};
    factory.Initialize(memory, kSize, 4000, kFormat);
    void* p = factory.AllocMem(100, eFactoryMemType_Unknown);
    // 96 is too small for 100 bytes, so the next size, 160, serves it.
    EXPECT_EQ(BlockSizeOf(p), 160u);
    EXPECT_EQ(factory.AllocMem(4001, eFactoryMemType_Unknown), nullptr);

    Quiet();
    // A block size of 0 can't divide a page, so the layout is refused: the factory has no pages
    // and requests give null.
    static const unsigned kZero[8] = {0, 1, 2, 3, 4, 5, 6, 7};
    factory.Initialize(memory, kSize, 8192, kZero);
    EXPECT_EQ(factory.pagesNum, 0u);
    EXPECT_EQ(factory.AllocMem(1, eFactoryMemType_Unknown), nullptr);
    EXPECT_EQ(factory.Initialize(memory, 100, 8192, nullptr), 0u) << "too small for one page";
}

// A release finds its page and its block by dividing by the page and block
// sizes. Every block of every page goes back, with sizes that are powers of two
// and sizes that are not, down to one-byte blocks; a page whose last block
// returns is unformatted with all its usage bits set.
TEST_F(FactoryTest, EveryBlockOfEveryPageGoesBackWhateverTheSizes)
{
    Quiet(); // a full factory reports that it has no room
    // request is the size asked for and block the format size expected to serve it, which sets how
    // many blocks fit in a page.
    struct Case
    {
        unsigned pageSize;
        unsigned format[kFactoryFormatCount];
        unsigned request;
        unsigned block;
    } const cases[] = {
        {8192, {64, 128, 256, 512, 1024, 2048, 4096, 8192}, 200, 256},
        {4000, {48, 96, 160, 320, 640, 1280, 2560, 4000}, 100, 160},
        {3001, {1, 3, 7, 48, 333, 1000, 1500, 3001}, 300, 333},
        {1000, {1, 2, 3, 4, 5, 6, 7, 8}, 1, 1},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.pageSize);
        factory.Initialize(memory, kSize, c.pageSize, c.format);
        std::vector<void*> blocks;
        while (void* p = factory.AllocMem(c.request, eFactoryMemType_Unknown))
            blocks.push_back(p);
        // The division rounds down, as a block never spans two pages: 3001 / 333 is 9, and the
        // last 4 bytes of each page stay unused.
        ASSERT_EQ(blocks.size(), size_t(factory.pagesNum) * (c.pageSize / c.block));
        for (auto it = blocks.rbegin(); it != blocks.rend(); ++it)
        {
            // With one-byte blocks the next address is itself a block start, so the stray release
            // is tried only for larger blocks.
            if (c.block > 1)
                factory.DeallocMem(static_cast<char*>(*it) + 1); // not a block start: ignored
            factory.DeallocMem(*it);
        }
        EXPECT_EQ(FreePageCount(), int(factory.pagesNum));
        for (unsigned i = 0; i < factory.pagesNum; ++i)
        {
            auto* page = reinterpret_cast<FactoryPageInfo*>(static_cast<char*>(factory.pageInfosStart) +
                                                            size_t(i) * factory.pageInfoSize);
            EXPECT_EQ(page->blockSize, 0);
            // Whole words are compared, so bits beyond the number of blocks the page held must be
            // set too.
            for (unsigned w = 0; w < page->usageDataSize; ++w)
                ASSERT_EQ(page->UsageWords()[w], 0xFFFFFFFFu) << "page " << i << " word " << w;
        }
    }
}

TEST_F(FactoryTest, InitializeReportsTheBytesLeftBeyondTheReserve)
{
    // A page costs its record plus its bytes. The record size read here comes from SetUp's layout,
    // which the next call repeats with the same arguments.
    const unsigned perPage = factory.pageInfoSize + factory.pageSize;
    EXPECT_EQ(factory.Initialize(memory, kSize, 8192, nullptr), kSize - (15 * perPage + 124));
}

struct Widget
{
    virtual ~Widget() = default;
    virtual int Kind() const { return 0; }
    int data[30];
};
// The extra array takes the object past 128 bytes but not past 256, so it needs the 256-byte
// format.
struct Gadget : Widget
{
    int Kind() const override { return 7; }
    char more[100]; // 228 bytes in all
};

TEST_F(FactoryTest, CreatorsConstructInFactoryMemory)
{
    using GadgetCreator = Creator<eFactoryMemType_NPCFX, Gadget, Widget>;
    CreatorI<Widget>* creator = &GadgetCreator::Get();
    EXPECT_EQ(creator, &GadgetCreator::Get());
    // Called through the base interface; Kind() returning 7 shows that a Gadget was constructed,
    // not a plain Widget.
    Widget* w = creator->CreateV(&factory);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->Kind(), 7);
    EXPECT_EQ(BlockSizeOf(w), 256u);
    // The memory belongs to the factory, so the destructor is run by hand before the block is
    // returned; delete would pass the pointer to the wrong allocator.
    w->~Widget();
    factory.DeallocMem(w);

    // Never initialized, so it has no pages to serve from; Create must give null instead of
    // constructing at a null address.
    Factory empty;
    EXPECT_EQ(GadgetCreator::Create(&empty), nullptr);
}

TEST(FactoryMemTypeRegistry, RegisterersStoreTheirCallbacks)
{
    static FactoryMemTypeLeakCBRegisterer registerer(eFactoryMemType_HitSpot, [](void*, int) {});
    EXPECT_NE(FactoryMemTypeRegistry::Inst().leakCBTable[eFactoryMemType_HitSpot], nullptr);
    // No callback was registered here for this type, so its slot must still be null.
    EXPECT_EQ(FactoryMemTypeRegistry::Inst().leakCBTable[eFactoryMemType_Networking], nullptr);
    // No factory is involved: the block comes zeroed from the global heap and goes back there
    // through FreeGlobalHeap.
    void* p = Factory::AllocMemStatic(300);
    ASSERT_NE(p, nullptr);
    for (int i = 0; i < 300; ++i)
        ASSERT_EQ(static_cast<unsigned char*>(p)[i], 0);
    FreeGlobalHeap(p, GlobalHeap);
}

} // namespace
