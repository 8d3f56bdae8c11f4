// A doubly linked list of at most N elements whose nodes come from a free stack
// held inside the list itself, so it never allocates. It is a pool list
// (Engine/Util/PoolList.h) over its own N nodes.
#pragma once

#include "Engine/Util/PoolList.h"

template <class T, int N>
class fixed_stack_list
{
    static_assert(N > 0, "a list has at least one node");

public:
    using iterator = typename Util::PoolList<T>::Iterator;

    fixed_stack_list() { reset(); }

    // Empties the list; all N nodes go back on the free stack in buffer order.
    void reset() { list.SetPool(buffer, N); }

    // Stores v in the top free node, linked at the back; false when all N nodes
    // are in use (nothing changes).
    bool push_back(const T& v)
    {
        T* slot = list.PushBack();
        if (!slot)
            return false;
        *slot = v;
        return true;
    }

    // Unlinks the node at it and puts it back on the free stack; returns the node
    // that followed it.
    iterator free(iterator it) { return list.Erase(it); }

    unsigned size() const { return static_cast<unsigned>(list.Size()); }
    iterator begin() { return list.begin(); }
    iterator end() { return list.end(); }

private:
    // Declared before the list, so the list (which destroys its elements) goes first.
    typename Util::PoolList<T>::Node buffer[N];
    Util::PoolList<T> list;
};
