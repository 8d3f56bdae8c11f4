// References inside a stored blob.
//
// Stored, a Pointer32 holds the big-endian offset of its target from the blob's
// fix-up base. The blob's fix turns it into a native self-relative offset (target
// address minus the field's own address), so that Get() yields the address with
// no 64-bit field and the blob may lie anywhere in the address space. A fixed
// value of 0 is null: a reference that a record's fix leaves alone because it was
// stored as 0 reads as null, and a field may never point at itself.
#pragma once

#include "Shared/Assets/BigEndian.h"

#include <cstddef>
#include <cstdint>

class Pointer32Base
{
public:
    // Before fix-up: the stored offset from the fix-up base.
    uint32_t StoredOffset() const { return Endian::ByteSwap(raw_); }
    void SetStoredOffset(uint32_t offset) { raw_ = Endian::ByteSwap(offset); }

    // After fix-up: the target, or null.
    void* GetRaw() const
    {
        return raw_ ? const_cast<char*>(reinterpret_cast<const char*>(this)) + static_cast<int32_t>(raw_) : nullptr;
    }

    // Points the field at `target`, which lies in the same blob as the field (the
    // blob's checks keep the distance within 32 bits and the target off the field).
    void RelocateTo(const void* target)
    {
        raw_ = static_cast<uint32_t>(static_cast<int32_t>(reinterpret_cast<const char*>(target) -
                                                          reinterpret_cast<const char*>(this)));
    }

private:
    uint32_t raw_;
};

template <class T>
class Pointer32 : public Pointer32Base
{
public:
    using element_type = T;
    T* Get() const { return static_cast<T*>(GetRaw()); }
    T* operator->() const { return Get(); }
    T& operator*() const { return *Get(); }
};

// A stored array: `count` elements at `data`.
template <class T>
struct Array32
{
    using element_type = T;

    be<uint32_t> count;
    Pointer32<T> data;

    uint32_t size() const { return count.get(); }
    T* begin() const { return data.Get(); }
    T* end() const { return data.Get() + count.get(); }
    T& operator[](uint32_t i) const { return data.Get()[i]; }
};

static_assert(sizeof(Pointer32<int>) == 4 && alignof(Pointer32<int>) == 4);
static_assert(sizeof(Array32<int>) == 8);
