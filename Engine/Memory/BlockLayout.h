// Memory::BlockLayout: the pieces of one block, measured and carved by the same
// code. A layout without a base only counts (each Take returns null and the
// size grows); a layout over a block hands out the same pieces at the same
// offsets. Objects that live in one block run their carve once to size the
// block and once to fill it, so the two can never disagree.
#pragma once

#include <cstddef>
#include <cstdint>

namespace Memory {

class BlockLayout
{
public:
    // Measures (base null), or carves `capacity` bytes from `base`.
    explicit BlockLayout(void* base = nullptr, size_t capacity = 0)
        : base_(static_cast<uint8_t*>(base)), capacity_(capacity)
    {
    }

    // `bytes` at the next multiple of `align` (a power of two). Null while
    // measuring, and null (the layout then failed) when the block is too small.
    void* Take(size_t bytes, size_t align)
    {
        used_ = (used_ + align - 1) & ~(align - 1);
        const size_t at = used_;
        used_ += bytes;
        if (!base_)
            return nullptr;
        if (used_ > capacity_)
        {
            failed_ = true;
            return nullptr;
        }
        return base_ + at;
    }

    template <class T>
    T* Take(size_t count = 1, size_t align = alignof(T))
    {
        return static_cast<T*>(Take(sizeof(T) * count, align));
    }

    // Skips to the next multiple of `align`.
    void Align(size_t align) { Take(0, align); }

    bool Measuring() const { return base_ == nullptr; }
    // Bytes taken so far, alignment gaps included.
    size_t Size() const { return used_; }
    // Carving ran past the block's end.
    bool Failed() const { return failed_; }

private:
    uint8_t* base_;
    size_t capacity_;
    size_t used_ = 0;
    bool failed_ = false;
};

} // namespace Memory
