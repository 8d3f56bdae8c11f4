// A ring buffer over owner storage whose capacity is a power of two (slot
// indices wrap with mask = capacity - 1). No operation checks the capacity:
// the owner keeps size <= capacity and pops only from a non-empty queue.
#pragma once

namespace Util {

template <class T>
class CircularQueue
{
public:
    class Iterator
    {
    public:
        Iterator(T* p, unsigned index, unsigned m) : pool(p), it(index), mask(m) {}
        T& operator*() const { return pool[it & mask]; }
        T* operator->() const { return &pool[it & mask]; }
        Iterator& operator++()
        {
            ++it;
            return *this;
        }
        bool operator==(const Iterator& o) const { return it == o.it; }

        T* pool;
        unsigned it; // unwrapped position; slot it & mask
        unsigned mask;
    };

    // An empty queue over capacity (a power of two) slots at storage.
    void SetPool(T* storage, unsigned capacity)
    {
        start = 0;
        size = 0;
        mask = capacity - 1;
        pool = storage;
    }

    unsigned Size() const { return size; }
    bool Empty() const { return size == 0; }

    void PushBack(const T& x)
    {
        ++size;
        pool[(start + size - 1) & mask] = x;
    }
    // PushBack that returns the slot the element went to.
    unsigned PushBackSlot(const T& x)
    {
        const unsigned slot = (start + size) & mask;
        pool[slot] = x;
        ++size;
        return slot;
    }
    void PushFront(const T& x)
    {
        ++size;
        start = (start - 1) & mask;
        pool[start] = x;
    }
    void PopFront()
    {
        --size;
        start = (start + 1) & mask;
    }

    T& Front() { return pool[start]; }
    T& Back() { return pool[(start + size - 1) & mask]; }

    Iterator Begin() const { return Iterator(pool, start, mask); }
    Iterator End() const { return Iterator(pool, start + size, mask); }
    Iterator begin() const { return Begin(); }
    Iterator end() const { return End(); }

    unsigned start = 0;
    unsigned size = 0;
    unsigned mask = 0;
    T* pool = nullptr;
};

} // namespace Util
