// Paged factories: a fixed budget of memory cut into equal pages, each page
// formatted on demand for one block size out of a table of eight, with one usage
// bit per block. Allocation and release take constant time in the number of live
// objects and never touch the global heap. Creator constructs typed objects in
// factory memory.
#pragma once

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
    // A zero-filled block of at least size bytes, or null.
    void* AllocMem(unsigned size, eFactoryMemType type);
    // Returns a block. Addresses outside the pages, not at a block's start, in an
    // unformatted page or already free are ignored.
    void DeallocMem(void* p);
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

    FactoryPageInfo* PageInfo(unsigned index) const;
    // The format index of a formatted page's block size.
    int FormatOf(const FactoryPageInfo* page) const;
    // Formats a page for format k, or unformats it when k is -1.
    void FormatPage(FactoryPageInfo* page, int k);
    void* TakeBlock(FactoryPageInfo* page);

    Divisor byPageSize_;
    Divisor byBlockSize_[kFactoryFormatCount];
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
