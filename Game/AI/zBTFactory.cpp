// The behaviour-tree pool over the scene's memory level.
#include "Game/AI/zBTFactory.h"

#include "Core/x/xMemMgr.h"
#include "Platform/OS/OS.h"

Memory::Factory zBTFactory::factory;

bool zBTFactory::SceneInit()
{
    factory.Deinitialize();
    void* block = xMemAlloc(Memory::GlobalHeap, kBlockSize, 0, eMemMgrTag_Enemy);
    if (!block)
    {
        OSReport("zBTFactory: the scene's memory level has no room for the %u-byte behaviour-tree pool; "
                 "no behaviour tree runs in this scene\n",
                 kBlockSize);
        return false;
    }
    factory.Initialize(block, kBlockSize, kPageSize, nullptr);
    return true;
}

void zBTFactory::SceneExit()
{
    factory.Deinitialize();
}

void* zBTFactory::Allocate(unsigned size)
{
    return factory.AllocMem(size, Memory::eFactoryMemType_BTFactory);
}

void zBTFactory::Destroy(void* block)
{
    if (block)
        factory.DeallocMem(block);
}
