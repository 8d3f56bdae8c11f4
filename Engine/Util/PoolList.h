// Lists over a fixed pool of nodes that the owner provides: linking takes a node
// from the pool's free list and unlinking gives it back, so the list never
// allocates. The owner sizes the pool for its maximum (peakSize records the
// high-water mark); when the pool is used up, adding gives null.
#pragma once

#include "Shared/Container/NodeList.h"

#include <cstddef>
#include <new>
#include <type_traits>

namespace Util {

// The list of node headers; the free list is linked through `next` and ends
// with null.
class PoolListBase
{
public:
    PoolListBase() { tail.prev = tail.next = &tail; }
    // The circle runs through `tail`: a list cannot be copied or moved.
    PoolListBase(const PoolListBase&) = delete;
    PoolListBase& operator=(const PoolListBase&) = delete;

    // An empty list over nodes that the caller has already linked into a free
    // list (through `next`, ending with null).
    void SetPool(NodeHeader* nodes, int count)
    {
        tail.prev = tail.next = &tail;
        size = 0;
        peakSize = 0;
        freeList = poolHead = nodes;
        poolSize = count;
    }

    bool Empty() const { return size == 0; }
    int Size() const { return size; }

    // Takes the first free node and links it at the back; null when none is free.
    NodeHeader* PushBackNode() { return InsertNode(&tail); }

    // The same, linked before `before` (a node of this list, or &tail).
    NodeHeader* InsertNode(NodeHeader* before)
    {
        NodeHeader* node = freeList;
        if (!node)
            return nullptr;
        freeList = node->next;
        node->prev = before->prev;
        node->next = before;
        before->prev->next = node;
        before->prev = node;
        if (++size > peakSize)
            peakSize = size;
        return node;
    }

    // Moves the first node to the front of the free list.
    void PopFrontNode()
    {
        if (size > 0)
            EraseNode(tail.next);
    }

    // Moves node to the free list; returns the node that followed it.
    NodeHeader* EraseNode(NodeHeader* node)
    {
        NodeHeader* next = node->next;
        NodeListBase::Unlink(node);
        node->next = freeList;
        freeList = node;
        --size;
        return next;
    }

    // Splices every node onto the front of the free list in one step.
    void ClearNodes()
    {
        if (size == 0)
            return;
        tail.prev->next = freeList;
        freeList = tail.next;
        tail.prev = tail.next = &tail;
        size = 0;
    }

    int size = 0;
    NodeHeader tail;
    NodeHeader* freeList = nullptr;
    NodeHeader* poolHead = nullptr;
    int poolSize = 0;
    int peakSize = 0;
};

template <class T>
class PoolList : public PoolListBase
{
public:
    // A pool node: the list header, then the element.
    struct Node
    {
        NodeHeader header;
        alignas(T) unsigned char storage[sizeof(T)];
    };

    static T* ValueOf(NodeHeader* h) { return std::launder(reinterpret_cast<T*>(reinterpret_cast<Node*>(h)->storage)); }
    static NodeHeader* HeaderOf(T* value)
    {
        return reinterpret_cast<NodeHeader*>(reinterpret_cast<unsigned char*>(value) - offsetof(Node, storage));
    }

    class Iterator
    {
    public:
        explicit Iterator(NodeHeader* n) : node(n) {}
        T& operator*() const { return *ValueOf(node); }
        T* operator->() const { return ValueOf(node); }
        Iterator& operator++()
        {
            node = node->next;
            return *this;
        }
        Iterator operator++(int)
        {
            Iterator old = *this;
            node = node->next;
            return old;
        }
        bool operator==(const Iterator&) const = default;

        NodeHeader* node;
    };

    PoolList() = default;
    ~PoolList() { Clear(); }

    // An empty list over count nodes, linked node i to node i + 1.
    void SetPool(Node* nodes, int count)
    {
        Clear();
        for (int i = 0; i < count; ++i)
            nodes[i].header.next = i + 1 < count ? &nodes[i + 1].header : nullptr;
        PoolListBase::SetPool(count > 0 ? &nodes[0].header : nullptr, count);
    }

    // A default-constructed element at the back; null when the pool is used up.
    T* PushBack() { return Construct(PushBackNode()); }
    // The same before the element at `before` (End() for the back).
    T* Insert(Iterator before) { return Construct(InsertNode(before.node)); }

    void PopFront()
    {
        if (size > 0)
            Erase(Begin());
    }

    Iterator Erase(Iterator it)
    {
        ValueOf(it.node)->~T();
        return Iterator(EraseNode(it.node));
    }
    void Erase(T* value) { Erase(Iterator(HeaderOf(value))); }

    void Clear()
    {
        if constexpr (!std::is_trivially_destructible_v<T>)
        {
            for (T& value : *this)
                value.~T();
        }
        ClearNodes();
    }

    T* Front() { return size ? ValueOf(tail.next) : nullptr; }
    T* Back() { return size ? ValueOf(tail.prev) : nullptr; }

    Iterator Begin() { return Iterator(tail.next); }
    Iterator End() { return Iterator(&tail); }
    Iterator begin() { return Begin(); }
    Iterator end() { return End(); }

private:
    static T* Construct(NodeHeader* node) { return node ? new (reinterpret_cast<Node*>(node)->storage) T() : nullptr; }
};

} // namespace Util
