// A fixed ring of N elements held in the object: element k from the head lives in
// slot (first + k) mod N. Appending to a full ring overwrites the oldest element;
// removing an element moves the last one into its place, so order is not kept.
#pragma once

#include <cstdint>

template <class T, int N>
struct zQueue
{
    static_assert(N > 0, "a queue holds at least one element");

    // The slot of element k from the head. k is not checked against size (the
    // slots past the back keep their contents and owners use them), but the slot
    // is always one of the N, also for a negative k.
    int slot(int k) const
    {
        const int64_t s = (static_cast<int64_t>(first) + k) % N;
        return static_cast<int>(s < 0 ? s + N : s);
    }

    // The address of element k from the head; null when the queue is empty.
    T* fetch_queue_ptr_offset(int k) { return size <= 0 ? nullptr : &data[slot(k)]; }

    // Copies element k from the head into out and returns its slot; -1 when empty.
    int fetch_queue_copy_offset(T& out, int k) const
    {
        if (size <= 0)
            return -1;
        const int s = slot(k);
        out = data[s];
        return s;
    }

    // Removes element k (0 <= k < size) and copies it into out: the last element
    // takes its slot. Any other k removes nothing and returns false.
    bool get_queue(T& out, int k)
    {
        if (k < 0 || k >= size)
            return false;
        if (size == 1)
        {
            out = data[first];
            size = 0;
            first = 0;
            return true;
        }
        const int s = slot(k);
        const int back = slot(size - 1);
        const T removed = data[s];
        data[s] = data[back];
        data[back] = removed;
        out = removed;
        --size;
        return true;
    }

    // Makes room for one element at the back and returns its slot, which keeps its
    // old contents: the ring grows by one, or, when full, the oldest element is
    // given up (the head moves on).
    T& put_queue()
    {
        T& back = data[slot(size)];
        if (size < N)
            ++size;
        else
            first = slot(1);
        return back;
    }
    void put_queue(const T& v) { put_queue() = v; }

    void clear()
    {
        first = 0;
        size = 0;
    }

    // The same ring as the game frame's pools use it: element k (0 <= k <
    // size), full, append (put_queue) and remove (get_queue) without a copy.
    T& At(int k) { return data[slot(k)]; }
    bool Full() const { return size == N; }
    T& Append() { return put_queue(); }
    void Remove(int k)
    {
        T removed{};
        get_queue(removed, k);
    }
    // The same removal, for a ring of pointers to storage of its own: element k
    // and the last change places (get_queue swaps), so every element stays in
    // the ring for its next append.
    void SwapOut(int k) { Remove(k); }
    void Clear() { clear(); }

    int first = 0; // slot of the head
    int size = 0;  // elements in use
    T data[N] = {};
};
