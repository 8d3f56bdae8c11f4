// Intrusive circular list whose element keeps its node at a fixed byte offset
// (offsetof(T, member)); an element can be on several lists through several
// nodes. The list's `head` node closes the circle.
#pragma once

#include <cstddef>

struct EmbeddedListNode
{
    EmbeddedListNode* next;
    EmbeddedListNode* prev;
};

template <class T, size_t offset>
class EmbeddedList
{
public:
    EmbeddedList() { head.next = head.prev = &head; }
    // The circle runs through `head`: a list cannot be copied or moved.
    EmbeddedList(const EmbeddedList&) = delete;
    EmbeddedList& operator=(const EmbeddedList&) = delete;

    static EmbeddedListNode* NodeOf(T* elem)
    {
        return reinterpret_cast<EmbeddedListNode*>(reinterpret_cast<char*>(elem) + offset);
    }
    static T* ElementOf(EmbeddedListNode* node)
    {
        return reinterpret_cast<T*>(reinterpret_cast<char*>(node) - offset);
    }

    unsigned long Size() const { return size; }
    bool Empty() const { return size == 0; }
    T* Front() { return Empty() ? nullptr : ElementOf(head.next); }
    T* Back() { return Empty() ? nullptr : ElementOf(head.prev); }

    // Links elem at the back.
    void PushBack(T* elem)
    {
        EmbeddedListNode* node = NodeOf(elem);
        node->next = &head;
        node->prev = head.prev;
        head.prev->next = node;
        head.prev = node;
        ++size;
    }

    // Unlinks elem, which must be on this list.
    void Remove(T* elem)
    {
        EmbeddedListNode* node = NodeOf(elem);
        node->prev->next = node->next;
        node->next->prev = node->prev;
        --size;
    }

    class Iterator
    {
    public:
        explicit Iterator(EmbeddedListNode* n) : node(n) {}
        T& operator*() const { return *ElementOf(node); }
        T* operator->() const { return ElementOf(node); }
        Iterator& operator++()
        {
            node = node->next;
            return *this;
        }
        bool operator==(const Iterator&) const = default;

        EmbeddedListNode* node;
    };

    Iterator begin() { return Iterator(head.next); }
    Iterator end() { return Iterator(&head); }

    EmbeddedListNode head;
    unsigned long size = 0;
};
