// The hierarchical bit set of the heaps.
#include "Engine/Memory/GranuleMap.h"

#include <sys/mman.h>

namespace Memory {

bool GranuleMap::Create(size_t count)
{
    Destroy();
    size_t words = (count + 63) / 64;
    size_t total = 0;
    levelCount_ = 0;
    do
    {
        words_[levelCount_++] = words;
        total += words;
        words = (words + 63) / 64;
    } while (words_[levelCount_ - 1] > 1 && levelCount_ < kMaxLevels);

    storageBytes_ = total * sizeof(uint64_t);
    storage_ = mmap(nullptr, storageBytes_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (storage_ == MAP_FAILED)
    {
        storage_ = nullptr;
        levelCount_ = 0;
        return false;
    }
    uint64_t* next = static_cast<uint64_t*>(storage_);
    for (int l = 0; l < levelCount_; ++l)
    {
        levels_[l] = next;
        next += words_[l];
    }
    return true;
}

void GranuleMap::Destroy()
{
    if (storage_)
        munmap(storage_, storageBytes_);
    storage_ = nullptr;
    levelCount_ = 0;
}

void GranuleMap::Set(size_t i)
{
    for (int l = 0; l < levelCount_; ++l)
    {
        uint64_t& word = levels_[l][i >> 6];
        const bool wasEmpty = word == 0;
        word |= uint64_t(1) << (i & 63);
        if (!wasEmpty)
            return; // the levels above already say this word holds members
        i >>= 6;
    }
}

void GranuleMap::Clear(size_t i)
{
    for (int l = 0; l < levelCount_; ++l)
    {
        uint64_t& word = levels_[l][i >> 6];
        word &= ~(uint64_t(1) << (i & 63));
        if (word != 0)
            return; // the word still holds members: the levels above stay set
        i >>= 6;
    }
}

size_t GranuleMap::FindNext(size_t i) const
{
    // Climb: while the rest of i's word is empty, look for the next non-empty
    // word, which is the next set bit (from bit word + 1) of the level above.
    int l = 0;
    for (;; ++l)
    {
        if (l >= levelCount_)
            return npos;
        const size_t w = i >> 6;
        if (w >= words_[l])
            return npos;
        const uint64_t rest = levels_[l][w] & (~uint64_t(0) << (i & 63));
        if (rest)
        {
            i = (w << 6) | static_cast<size_t>(__builtin_ctzll(rest));
            break;
        }
        i = w + 1;
    }
    // Descend: a set bit at level l names a non-empty word of level l - 1.
    while (l > 0)
    {
        --l;
        i = (i << 6) | static_cast<size_t>(__builtin_ctzll(levels_[l][i]));
    }
    return i;
}

} // namespace Memory
