// Arrays of fixed capacity over storage the owner provides (PoolArray) or that
// is taken from the calling thread's stack allocator for the array's life
// (StackPoolArray). Appending past the capacity is refused.
#pragma once

#include "Engine/Memory/Allocators.h"

namespace Util {

template <class T>
class PoolArray
{
public:
    PoolArray() = default;
    PoolArray(T* storage, int capacity) { SetPool(storage, capacity); }

    // An empty array over capacity elements at storage.
    void SetPool(T* storage, int capacity)
    {
        size = 0;
        pool = storage;
        poolSize = capacity;
    }

    int Size() const { return size; }
    int Capacity() const { return poolSize; }
    bool Empty() const { return size == 0; }
    bool Full() const { return size >= poolSize; }

    T& operator[](int i) { return pool[i]; }
    const T& operator[](int i) const { return pool[i]; }
    T* Begin() { return pool; }
    T* End() { return pool + size; }
    const T* Begin() const { return pool; }
    const T* End() const { return pool + size; }
    T* begin() { return Begin(); }
    T* end() { return End(); }
    const T* begin() const { return Begin(); }
    const T* end() const { return End(); }

    // Appends x; null when the array is full.
    T* PushBack(const T& x)
    {
        if (Full())
            return nullptr;
        pool[size] = x;
        return &pool[size++];
    }

    void Clear() { size = 0; }
    // Drops the elements from n on.
    void Truncate(int n)
    {
        if (n >= 0 && n < size)
            size = n;
    }

    int size = 0;
    T* pool = nullptr;
    int poolSize = 0;
};

// A PoolArray whose capacity elements lie on the calling thread's stack from
// construction to destruction; like every thread-stack allocation, arrays are
// destroyed in the reverse order of their construction. Without room on the
// stack the capacity is 0.
template <class T>
class StackPoolArray : public PoolArray<T>
{
public:
    StackPoolArray(int capacity, eMemMgrTag tag)
    {
        T* storage = capacity > 0 ? Memory::NewArray<T>(Memory::ThreadStack, tag, static_cast<unsigned long>(capacity))
                                  : nullptr;
        this->SetPool(storage, storage ? capacity : 0);
    }
    ~StackPoolArray()
    {
        Memory::DeleteArray(Memory::ThreadStack, this->pool, static_cast<unsigned long>(this->poolSize));
    }
    StackPoolArray(const StackPoolArray&) = delete;
    StackPoolArray& operator=(const StackPoolArray&) = delete;
};

} // namespace Util
