// Intrusive double list whose elements start with {next, prev} (derive from
// DLNode). Two sentinels close the ends: the first element's prev is the head
// sentinel (whose prev is null), the last element's next the tail sentinel
// (whose next is null), so linking and unlinking need no end tests.
#pragma once

#include <type_traits>

namespace Util {

struct DLNode
{
    DLNode* next;
    DLNode* prev;
};

template <class T>
class DLList
{
    static_assert(std::is_base_of_v<DLNode, T>, "list elements start with a DLNode");

public:
    DLList() : head{&tail, nullptr}, tail{nullptr, &head} {}
    // The sentinels point at each other: a list cannot be copied or moved.
    DLList(const DLList&) = delete;
    DLList& operator=(const DLList&) = delete;

    bool Empty() const { return head.next == &tail; }
    T* First() const { return Empty() ? nullptr : static_cast<T*>(head.next); }
    T* Last() const { return Empty() ? nullptr : static_cast<T*>(tail.prev); }
    static T* Next(const T* elem) { return elem->next->next ? static_cast<T*>(elem->next) : nullptr; }
    static T* Prev(const T* elem) { return elem->prev->prev ? static_cast<T*>(elem->prev) : nullptr; }

    // Links node after `after`, or at the front when after is null.
    void Insert(T* node, T* after)
    {
        DLNode* prev = after ? static_cast<DLNode*>(after) : &head;
        node->prev = prev;
        node->next = prev->next;
        prev->next->prev = node;
        prev->next = node;
    }

    // Links the node's neighbours to each other; the node must be on a list.
    static void Remove(T* node)
    {
        node->prev->next = node->next;
        node->next->prev = node->prev;
    }

    // Links node in order: cmp(a, b) < 0 means a goes before b. Elements that
    // compare equal keep their arrival order.
    template <class Cmp>
    void InsertSorted(T* node, Cmp cmp)
    {
        T* last = Last();
        if (!last)
        {
            Insert(node, nullptr);
            return;
        }
        if (cmp(node, last) > 0)
        {
            Insert(node, last);
            return;
        }
        for (T* e = First(); e; e = Next(e))
        {
            if (cmp(node, e) < 0)
            {
                Insert(node, Prev(e));
                return;
            }
        }
        Insert(node, last);
    }

    DLNode head; // {first element or &tail, null}
    DLNode tail; // {null, last element or &head}
};

} // namespace Util
