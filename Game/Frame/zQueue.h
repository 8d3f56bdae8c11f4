// A ring of N elements: element k (0 <= k < size) is at (first + k) mod N.
// Appending to a full ring overwrites the oldest element; removing element k
// moves the last element into its place (order is not kept). A ring of
// pointers to storage of its own swaps instead, so that every element stays
// in the ring for its next append.
#pragma once

template <class T, int N>
struct zQueue
{
    int first = 0;
    int size = 0;
    T data[N];

    T& At(int k) { return data[(first + k) % N]; }
    bool Full() const { return size == N; }
    // The slot of a new last element (the oldest one's when full).
    T& Append()
    {
        if (Full())
        {
            first = (first + 1) % N;
            --size;
        }
        return At(size++);
    }
    void Remove(int k)
    {
        At(k) = At(size - 1);
        --size;
    }
    // Element k and the last change places and the window shrinks by one; an
    // emptied ring starts again at 0.
    void SwapOut(int k)
    {
        T held = At(k);
        At(k) = At(size - 1);
        At(size - 1) = held;
        if (--size == 0)
            first = 0;
    }
    void Clear() { first = size = 0; }
};
