// Paged factories: a fixed budget of memory cut into equal pages, each page
// formatted on demand for one block size out of a table of eight, with one usage
// bit per block. Allocation and release take constant time in the number of live
// objects and never touch the global heap. Creator constructs typed objects in
// factory memory.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <new>

namespace Memory {

// What a factory block is for (bookkeeping only; placement ignores it).
enum eFactoryMemType
{
    eFactoryMemType_Unknown,
    eFactoryMemType_NPCLogic,
    eFactoryMemType_NPCEntity,
    eFactoryMemType_NPCFX,
    eFactoryMemType_NPCFXNode,
    eFactoryMemType_NPCPerception,
    eFactoryMemType_NPCCombat,
    eFactoryMemType_NPCSteering,
    eFactoryMemType_NPCSteeringFlocking,
    eFactoryMemType_NPCSteeringGeneric,
    eFactoryMemType_NPCExtraModel,
    eFactoryMemType_NPCInfoNode,
    eFactoryMemType_NPCBTAction,
    eFactoryMemType_NPCBTCondition,
    eFactoryMemType_BTFactory,
    eFactoryMemType_NPCTemplate,
    eFactoryMemType_NPCQuickTimeCombat,
    eFactoryMemType_HitSpot,
    eFactoryMemType_DamageMultiplier,
    eFactoryMemType_Projectile,
    eFactoryMemType_ProjectileEntity,
    eFactoryMemType_ProjectileTrajectory,
    eFactoryMemType_ProjectileHavok,
    eFactoryMemType_ProjectileCollDetect,
    eFactoryMemType_PhysicsObject,
    eFactoryMemType_PhysicsObjectEntity,
    eFactoryMemType_RuntimeEntity,
    eFactoryMemType_RuntimeEntityModel,
    eFactoryMemType_RuntimeEntityFX,
    eFactoryMemType_VehicleConfig,
    eFactoryMemType_Hud,
    eFactoryMemType_TargetList,
    eFactoryMemType_Networking,
    eFactoryMemTypeCount
};

class Factory;

// One page's record; its usage words follow it. Bit b of word w stands for block
// 32w + b: 1 free, 0 in use.
struct FactoryPageInfo
{
    Factory* factory;
    FactoryPageInfo* next; // next page of the list it is in
    void* firstBlockAddress;
    void* blockInfos; // always null
    uint16_t numBlocks; // 0 when unformatted
    uint16_t usedBlocks;
    uint16_t blockSize; // 0 when unformatted
    uint16_t usageDataSize; // usage words

    uint32_t* UsageWords() { return reinterpret_cast<uint32_t*>(this + 1); }
    const uint32_t* UsageWords() const { return reinterpret_cast<const uint32_t*>(this + 1); }
};

constexpr int kFactoryFormatCount = 8;
extern const unsigned int gDefaultFactoryFormat[kFactoryFormatCount];

class Factory
{
public:
    Factory() = default;

    // Lays the factory over [mem, mem + size) with pages of pageSize bytes and the
    // given eight ascending block sizes (null: the default table). Returns the
    // bytes left unused beyond a reserve of 124.
    unsigned Initialize(void* mem, unsigned size, unsigned pageSize, const unsigned* format);
    // A zero-filled block of at least size bytes, or null (reported with the
    // factory's statistics).
    void* AllocMem(unsigned size, eFactoryMemType type);
    // The same without the report, for callers that can make room and ask again.
    void* TryAllocMem(unsigned size);
    // Returns a block. Addresses outside the pages, not at a block's start, in an
    // unformatted page or already free are ignored.
    void DeallocMem(void* p);
    // The format index of the block in use that starts at p; -1 for any other
    // address (outside the pages, inside a block, in an unformatted page, free).
    int FormatOfBlockInUse(const void* p) const
    {
        unsigned index = 0;
        const FactoryPageInfo* page = Locate(p, &index);
        if (!page || index == kNoBlock || (page->UsageWords()[index / 32] >> (index % 32) & 1))
            return -1;
        return FormatOf(page);
    }
    // Blocks handed out and not given back.
    unsigned BlocksInUse() const;
    // Zeroed memory from the global heap for data that lives as long as its user.
    static void* AllocMemStatic(unsigned size);
    // Forgets the pages; the memory stays with its owner.
    void Deinitialize();

    // Totals for diagnostics: bytes and pages in use and free, and per format
    // the block size, blocks used and bytes used, as text.
    int FormatStatistics(char* out, size_t size) const;

    FactoryPageInfo* formattedPages[kFactoryFormatCount] = {};
    FactoryPageInfo* freePages = nullptr;
    void* pagesStart = nullptr;
    void* pageInfosStart = nullptr;
    unsigned int pagesNum = 0;
    unsigned int pageSize = 0;
    const unsigned int* format = nullptr;
    unsigned int pageInfoSize = 0;

private:
    // Division of 32-bit numbers by a divisor fixed at Initialize, as one
    // multiplication: a release divides twice, and a hardware division costs
    // as much as the rest of the release.
    class Divisor
    {
    public:
        Divisor() = default;
        explicit Divisor(uint32_t d) : reciprocal_(d > 1 ? ~uint64_t(0) / d + 1 : 0) {}
        // n / d, exact for every 32-bit n (the reciprocal's 64 bits suffice).
        uint32_t Divide(uint32_t n) const
        {
            return reciprocal_ ? static_cast<uint32_t>((static_cast<unsigned __int128>(reciprocal_) * n) >> 64) : n;
        }

    private:
        uint64_t reciprocal_ = 0; // 0 for the divisor 1
    };

    FactoryPageInfo* PageInfo(unsigned index) const
    {
        return reinterpret_cast<FactoryPageInfo*>(static_cast<char*>(pageInfosStart) +
                                                  static_cast<size_t>(index) * pageInfoSize);
    }
    // The page that holds p (null outside the pages) and in *index the block
    // that starts at p, kNoBlock when none does (or the page is unformatted).
    static constexpr unsigned kNoBlock = ~0u;
    FactoryPageInfo* Locate(const void* p, unsigned* index) const
    {
        *index = kNoBlock;
        const uintptr_t offset = reinterpret_cast<uintptr_t>(p) - reinterpret_cast<uintptr_t>(pagesStart);
        // Wraps for p below the pages (and for null); no pages, no offset inside.
        if (offset >= static_cast<uintptr_t>(pagesNum) * pageSize)
            return nullptr;
        // The pages lie within the owner's block, whose size is 32-bit.
        const auto pageOffset = static_cast<uint32_t>(offset);
        FactoryPageInfo* page =
            PageInfo(pageShift_ >= 0 ? pageOffset >> pageShift_ : byPageSize_.Divide(pageOffset));
        if (page->blockSize == 0)
            return page;
        const auto inPage = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(p) -
                                                  reinterpret_cast<uintptr_t>(page->firstBlockAddress));
        const uint32_t block = blockShift_ >= 0 ? inPage >> std::countr_zero(page->blockSize)
                                                : byBlockSize_[FormatOf(page)].Divide(inPage);
        if (block < page->numBlocks && block * page->blockSize == inPage)
            *index = block;
        return page;
    }
    // The format index of a formatted page's block size.
    int FormatOf(const FactoryPageInfo* page) const
    {
        if (blockShift_ >= 0)
            return std::countr_zero(page->blockSize) - blockShift_;
        int k = 0;
        while (k < kFactoryFormatCount - 1 && format[k] != page->blockSize)
            ++k;
        return k;
    }
    // Formats a page for format k, or unformats it when k is -1.
    void FormatPage(FactoryPageInfo* page, int k);
    void* TakeBlock(FactoryPageInfo* page);

    Divisor byPageSize_;
    Divisor byBlockSize_[kFactoryFormatCount];
    // Where the page size is a power of two, and the block sizes double from a
    // power of two (as the default table does), shifts take the place of the
    // divisions: log2 of the page size and of the smallest block; -1 otherwise.
    int pageShift_ = -1;
    int blockShift_ = -1;
};

// Leak callbacks per memory type (kept for diagnostics; nothing calls them).
using FactoryLeakCallback = void (*)(void* block, int size);

struct FactoryMemTypeRegistry
{
    static FactoryMemTypeRegistry& Inst();
    FactoryLeakCallback leakCBTable[eFactoryMemTypeCount] = {};
};

struct FactoryMemTypeLeakCBRegisterer
{
    FactoryMemTypeLeakCBRegisterer(eFactoryMemType type, FactoryLeakCallback callback)
    {
        FactoryMemTypeRegistry::Inst().leakCBTable[type] = callback;
    }
};

// Makes objects of some class derived from Base in a factory; type tables keep
// CreatorI pointers.
template <typename Base>
class CreatorI
{
public:
    virtual Base* CreateV(Factory* factory) = 0;

protected:
    ~CreatorI() = default;
};

template <int N, typename T, typename Base>
class Creator final : public CreatorI<Base>
{
public:
    Base* CreateV(Factory* factory) override { return Create(factory); }

    // A T constructed in a zeroed block of memory type N; null when the factory
    // has no room.
    static T* Create(Factory* factory)
    {
        static_assert(alignof(T) <= 16, "factory blocks are 16-byte aligned at best");
        void* p = factory->AllocMem(sizeof(T), static_cast<eFactoryMemType>(N));
        return p ? new (p) T() : nullptr;
    }

    static Creator& Get()
    {
        static Creator creator;
        return creator;
    }
};

} // namespace Memory
