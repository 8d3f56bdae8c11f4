// The behaviour-tree pool over the scene's memory level, with its lists of
// blocks given back.
#include "Game/AI/zBTFactory.h"

#include "Core/x/xMemMgr.h"
#include "Platform/OS/OS.h"

// Serves behaviour-tree memory in two layers: lists of given-back blocks, one per size class, in
// front of a paged factory. A request comes here only when its class list is empty. Destroy puts a
// block on a list, and the factory goes on counting it as in use. All state is static, and Forget
// resets it together.
Memory::Factory zBTFactory::factory;
zBTFactory::Listed* zBTFactory::listed_[Memory::kFactoryFormatCount] = {};
unsigned zBTFactory::listedCount_ = 0;
uint64_t zBTFactory::factoryTakes_ = 0;
unsigned zBTFactory::sceneBlockSize_ = zBTFactory::kBlockSize;

bool zBTFactory::SceneInit()
{
    Forget();
    void* block = xMemAlloc(Memory::GlobalHeap, sceneBlockSize_, 0, eMemMgrTag_Enemy);
    if (!block)
    {
        OSReport("zBTFactory: the scene's memory level has no room for the %u-byte behaviour-tree pool; "
                 "no behaviour tree runs in this scene\n",
                 sceneBlockSize_);
        return false;
    }
    Initialize(block, sceneBlockSize_);
    return true;
}

void zBTFactory::SceneExit()
{
    Forget();
}

void zBTFactory::Initialize(void* block, unsigned size)
{
    Forget();
    factory.Initialize(block, size, kPageSize, nullptr);
}

void zBTFactory::Forget()
{
    // The lists link through the blocks' own memory, so a head left behind would hand out memory
    // of the old pool.
    factory.Deinitialize();
    for (Listed*& list : listed_)
        list = nullptr;
    listedCount_ = 0;
    factoryTakes_ = 0;
}

void* zBTFactory::TakeFromFactory(unsigned size, int sizeClass)
{
    void* block = factory.TryAllocMem(size);
    // A class of -1 is larger than any listed block, so emptying the lists could not help it.
    if (!block && sizeClass >= 0 && listedCount_)
    {
        ReleaseListed();
        block = factory.TryAllocMem(size);
    }
    if (!block)
        return factory.AllocMem(size, Memory::eFactoryMemType_BTFactory); // reports the shortage
    ++factoryTakes_;
    return block;
}

void zBTFactory::Destroy(void* block)
{
    const int k = factory.FormatOfBlockInUse(block);
    if (k < 0)
        return;
    auto* listed = static_cast<Listed*>(block);
    if (listed->stamp == StampOf(listed))
    {
        // Most likely listed already; a live object that happens to hold the
        // stamp is told apart by a look through its list.
        for (const Listed* l = listed_[k]; l; l = l->next)
        {
            if (l == listed)
                return;
        }
    }
    List(listed, k);
}

void zBTFactory::ReleaseListed()
{
    for (Listed*& list : listed_)
    {
        while (Listed* block = list)
        {
            // The link is read before the block goes back, since its memory is the factory's
            // afterwards.
            list = block->next;
            factory.DeallocMem(block);
        }
    }
    listedCount_ = 0;
}

unsigned zBTFactory::BlocksInUse()
{
    // With 10 blocks in use at the factory and 3 of them listed, 7 are really out.
    return factory.BlocksInUse() - listedCount_;
}
