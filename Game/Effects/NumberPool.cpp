// The number dispenser of the effect pools.
#include "Game/Effects/NumberPool.h"

#include "Engine/Memory/GlobalHeap.h"

void NumberPool::SetSize(uint32_t n)
{
    if (mAvailableNums)
        Memory::FreeGlobalHeap(mAvailableNums, Memory::GlobalHeap);
    mAvailableNums = n ? static_cast<uint32_t*>(Memory::AllocGlobalHeap(
                             static_cast<unsigned long>(n) * sizeof(uint32_t), Memory::GlobalHeap, eMemMgrTag_Particle))
                       : nullptr;
    mSize = n;
}

uint32_t NumberPool::Get()
{
    if (mNextKey < mSize)
        return ++mNextKey;
    if (mBottom == mTop || !mAvailableNums)
        return 0;
    const uint32_t n = mAvailableNums[mBottom];
    mBottom = (mBottom + 1) % mSize;
    return n;
}

void NumberPool::Release(uint32_t n)
{
    if (n == 0 || n > mSize || !mAvailableNums)
        return;
    mAvailableNums[mTop] = n;
    mTop = (mTop + 1) % mSize;
    // The ring holds fewer than mSize numbers while any is out: meeting the
    // read position again means every number is back.
    if (mTop == mBottom)
        mNextKey = mBottom = mTop = 0;
}

void NumberPool::Clear()
{
    if (mAvailableNums)
        Memory::FreeGlobalHeap(mAvailableNums, Memory::GlobalHeap);
    mAvailableNums = nullptr;
    mTop = mBottom = mNextKey = mSize = 0;
}

uint32_t NumberPool::FreeCount() const
{
    const uint32_t released = mSize ? (mTop + mSize - mBottom) % mSize : 0;
    return mSize - mNextKey + released;
}
