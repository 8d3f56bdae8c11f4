// A set of granule indices with a fast "next member at or after i": one bit per
// granule, and above it levels in which a bit says that a word of the level below
// is not empty, so a search skips 64, 4,096, 262,144 ... granules at a step. The
// heaps use it to find the free block nearest above an address.
#pragma once

#include <cstddef>
#include <cstdint>

namespace Memory {

class GranuleMap
{
public:
    static constexpr size_t npos = ~size_t(0);

    GranuleMap() = default;
    GranuleMap(const GranuleMap&) = delete;
    GranuleMap& operator=(const GranuleMap&) = delete;
    ~GranuleMap() { Destroy(); }

    // An empty set of `count` granules; the bits are zero pages of host memory
    // until first written. False when the memory cannot be reserved.
    bool Create(size_t count);
    void Destroy();

    void Set(size_t i);
    void Clear(size_t i);
    bool Test(size_t i) const { return (levels_[0][i >> 6] >> (i & 63)) & 1; }
    // The smallest member >= i, or npos.
    size_t FindNext(size_t i) const;

private:
    static constexpr int kMaxLevels = 8; // 64^8 granules: more than any address space

    uint64_t* levels_[kMaxLevels] = {};
    size_t words_[kMaxLevels] = {};
    int levelCount_ = 0;
    void* storage_ = nullptr;
    size_t storageBytes_ = 0;
};

} // namespace Memory
