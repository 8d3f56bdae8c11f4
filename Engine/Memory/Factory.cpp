// Paged factory: page layout, per-format page lists and usage bitmaps.
#include "Engine/Memory/Factory.h"

#include "Engine/Memory/GlobalHeap.h"
#include "Platform/OS/OS.h"

#include <cstdio>
#include <cstring>

namespace Memory {

const unsigned int gDefaultFactoryFormat[kFactoryFormatCount] = {64, 128, 256, 512, 1024, 2048, 4096, 8192};

namespace {

constexpr unsigned kPageAlign = 64;
constexpr unsigned kReserve = 124; // bytes the owner keeps beyond the pages

uintptr_t Addr(const void* p)
{
    return reinterpret_cast<uintptr_t>(p);
}

} // namespace

unsigned Factory::Initialize(void* mem, unsigned size, unsigned pages, const unsigned* fmt)
{
    Deinitialize();
    format = fmt ? fmt : gDefaultFactoryFormat;
    pageSize = pages;
    if (format[0] == 0 || pageSize < format[0] || pageSize > 0xFFFF * format[0] || !mem)
    {
        OSReport("Factory: page size %u with smallest block %u cannot be laid out\n", pageSize, format[0]);
        return size > kReserve ? size - kReserve : 0;
    }

    // Records are native structures: align their start and size for the host.
    const uintptr_t begin = (Addr(mem) + alignof(FactoryPageInfo) - 1) & ~uintptr_t(alignof(FactoryPageInfo) - 1);
    const uintptr_t end = Addr(mem) + size;
    const unsigned usable = begin < end ? static_cast<unsigned>(end - begin) : 0;
    byPageSize_ = Divisor(pageSize);
    bool doubling = std::has_single_bit(format[0]);
    for (int k = 0; k < kFactoryFormatCount; ++k)
    {
        byBlockSize_[k] = Divisor(format[k]);
        doubling = doubling && format[k] == format[0] << k;
    }
    pageShift_ = std::has_single_bit(pageSize) ? std::countr_zero(pageSize) : -1;
    blockShift_ = doubling ? std::countr_zero(format[0]) : -1;
    const unsigned maxBlocks = pageSize / format[0];
    const unsigned words = (maxBlocks + 31) / 32;
    pageInfoSize = static_cast<unsigned>((sizeof(FactoryPageInfo) + 4 * words + alignof(FactoryPageInfo) - 1) &
                                         ~(alignof(FactoryPageInfo) - 1));

    // Pages sit at the top of the block on a 64-byte boundary, records at the
    // bottom; as many pages as fit with both.
    const unsigned perPage = pageInfoSize + pageSize;
    pagesNum = usable / perPage;
    while (pagesNum > 0)
    {
        const uintptr_t start = (end - static_cast<uintptr_t>(pagesNum) * pageSize) & ~uintptr_t(kPageAlign - 1);
        if (begin + static_cast<uintptr_t>(pagesNum) * pageInfoSize <= start)
        {
            pagesStart = reinterpret_cast<void*>(start);
            break;
        }
        --pagesNum;
    }
    pageInfosStart = reinterpret_cast<void*>(begin);

    for (unsigned i = 0; i < pagesNum; ++i)
    {
        FactoryPageInfo* page = PageInfo(i);
        page->factory = this;
        page->firstBlockAddress = static_cast<char*>(pagesStart) + static_cast<size_t>(i) * pageSize;
        page->blockInfos = nullptr;
        page->usageDataSize = static_cast<uint16_t>(words);
        std::memset(page->UsageWords(), 0xFF, 4u * words);
        FormatPage(page, -1);
        page->next = freePages;
        freePages = page;
    }
    const unsigned used = pagesNum * perPage + kReserve;
    return size > used ? size - used : 0;
}

// Only the counts change: a page is formatted or unformatted with no block in
// use, and then all its usage bits are 1 already (Initialize sets them, a block's
// bit is 0 only while the block is in use, and bits past the page's blocks are
// never cleared).
void Factory::FormatPage(FactoryPageInfo* page, int k)
{
    page->blockSize = static_cast<uint16_t>(k >= 0 ? format[k] : 0);
    page->numBlocks = static_cast<uint16_t>(k >= 0 ? byBlockSize_[k].Divide(pageSize) : 0);
    page->usedBlocks = 0;
}

void* Factory::TakeBlock(FactoryPageInfo* page)
{
    uint32_t* words = page->UsageWords();
    for (unsigned w = 0; w < page->usageDataSize; ++w)
    {
        if (!words[w])
            continue;
        const unsigned bit = static_cast<unsigned>(__builtin_ctz(words[w]));
        const unsigned index = 32 * w + bit;
        if (index >= page->numBlocks)
            break;
        words[w] &= ~(1u << bit);
        page->usedBlocks += 1;
        void* block = static_cast<char*>(page->firstBlockAddress) + static_cast<size_t>(index) * page->blockSize;
        std::memset(block, 0, page->blockSize);
        return block;
    }
    return nullptr;
}

void* Factory::AllocMem(unsigned size, eFactoryMemType)
{
    if (void* block = TryAllocMem(size))
        return block;
    // A size larger than every format is refused without a report.
    if (format && pagesNum && size <= format[kFactoryFormatCount - 1])
    {
        char stats[1024];
        FormatStatistics(stats, sizeof stats);
        OSReport("Factory: no room for %u bytes\n%s", size, stats);
    }
    return nullptr;
}

void* Factory::TryAllocMem(unsigned size)
{
    if (!format || !pagesNum)
        return nullptr;
    int k = 0;
    while (k < kFactoryFormatCount && format[k] < size)
        ++k;
    if (k == kFactoryFormatCount)
        return nullptr;

    // A page found with room moves to the front of its list, so that the next
    // allocations find it at once instead of walking the full pages again.
    for (FactoryPageInfo** link = &formattedPages[k]; *link; link = &(*link)->next)
    {
        FactoryPageInfo* page = *link;
        if (page->usedBlocks < page->numBlocks)
        {
            if (link != &formattedPages[k])
            {
                *link = page->next;
                page->next = formattedPages[k];
                formattedPages[k] = page;
            }
            return TakeBlock(page);
        }
    }
    if (FactoryPageInfo* page = freePages)
    {
        freePages = page->next;
        FormatPage(page, k);
        page->next = formattedPages[k];
        formattedPages[k] = page;
        return TakeBlock(page);
    }
    // No page left to format: a larger block in a page of a larger format.
    for (int larger = k + 1; larger < kFactoryFormatCount; ++larger)
    {
        for (FactoryPageInfo* page = formattedPages[larger]; page; page = page->next)
        {
            if (page->usedBlocks < page->numBlocks)
                return TakeBlock(page);
        }
    }
    return nullptr;
}

unsigned Factory::BlocksInUse() const
{
    unsigned used = 0;
    for (int k = 0; k < kFactoryFormatCount; ++k)
    {
        for (const FactoryPageInfo* page = formattedPages[k]; page; page = page->next)
            used += page->usedBlocks;
    }
    return used;
}

void Factory::DeallocMem(void* p)
{
    unsigned index = 0;
    FactoryPageInfo* page = Locate(p, &index);
    if (!page)
        return;
    if (page->blockSize == 0)
    {
        // Not formatted: a block freed twice after its page emptied, or a stray
        // address. Nothing of this page is handed out.
        OSReport("Factory: %p lies in an unformatted page; ignored\n", p);
        return;
    }
    if (index == kNoBlock)
        return;
    const int k = FormatOf(page);
    uint32_t& word = page->UsageWords()[index / 32];
    const uint32_t bit = 1u << (index % 32);
    if (word & bit)
        return; // already free
    word |= bit;
    page->usedBlocks -= 1;
    if (page->usedBlocks != 0)
        return;

    // The page is empty: back to the free pages, ready for any size.
    FactoryPageInfo** link = &formattedPages[k];
    while (*link && *link != page)
        link = &(*link)->next;
    if (*link)
        *link = page->next;
    FormatPage(page, -1);
    page->next = freePages;
    freePages = page;
}

void* Factory::AllocMemStatic(unsigned size)
{
    void* p = AllocGlobalHeap(size, GlobalHeap, 16, eMemMgrTag_Factory, false);
    if (p)
        std::memset(p, 0, size);
    return p;
}

void Factory::Deinitialize()
{
    for (FactoryPageInfo*& list : formattedPages)
        list = nullptr;
    freePages = nullptr;
    pagesStart = nullptr;
    pagesNum = 0;
    format = nullptr;
}

int Factory::FormatStatistics(char* out, size_t size) const
{
    unsigned freeCount = 0;
    for (const FactoryPageInfo* page = freePages; page; page = page->next)
        ++freeCount;
    const unsigned total = pagesNum * pageSize;
    unsigned usedBytes = 0;
    char perFormat[kFactoryFormatCount][96];
    for (int k = 0; k < kFactoryFormatCount && format; ++k)
    {
        unsigned blocks = 0;
        for (const FactoryPageInfo* page = formattedPages[k]; page; page = page->next)
            blocks += page->usedBlocks;
        usedBytes += blocks * format[k];
        snprintf(perFormat[k], sizeof perFormat[k], "\t%5u bytes: %5u blocks used, %8u bytes used\n", format[k], blocks,
                 blocks * format[k]);
    }
    int n = snprintf(out, size,
                     "Factory: %u bytes, %u used, %u free; %u pages, %u used, %u free\n", total, usedBytes,
                     total - usedBytes, pagesNum, pagesNum - freeCount, freeCount);
    for (int k = 0; k < kFactoryFormatCount && format && n >= 0 && static_cast<size_t>(n) < size; ++k)
        n += snprintf(out + n, size - static_cast<size_t>(n), "%s", perFormat[k]);
    return n;
}

FactoryMemTypeRegistry& FactoryMemTypeRegistry::Inst()
{
    static FactoryMemTypeRegistry registry;
    return registry;
}

} // namespace Memory
