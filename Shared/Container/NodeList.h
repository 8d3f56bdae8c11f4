// Intrusive circular lists whose elements start with a NodeHeader. The list's
// own `tail` header closes the circle: an empty list's links point at it.
// Linking and unlinking never allocate; a list is used by one thread.
#pragma once

#include <type_traits>

namespace Util {

struct NodeHeader
{
    NodeHeader* prev;
    NodeHeader* next;
};

class NodeListBase
{
public:
    NodeListBase() { tail.prev = tail.next = &tail; }
    // The circle runs through `tail`: a list cannot be copied or moved.
    NodeListBase(const NodeListBase&) = delete;
    NodeListBase& operator=(const NodeListBase&) = delete;

    bool Empty() const { return tail.next == &tail; }

    // Links node at the back.
    void PushBack(NodeHeader* node)
    {
        node->prev = tail.prev;
        node->next = &tail;
        tail.prev->next = node;
        tail.prev = node;
    }

    // Links the node's neighbours to each other; the node's own links are left
    // as they were.
    static void Unlink(NodeHeader* node)
    {
        node->prev->next = node->next;
        node->next->prev = node->prev;
    }

    // Empties the list; the former elements' links are left as they were.
    void Clear() { tail.prev = tail.next = &tail; }

    NodeHeader tail;
};

// A list of T, where T derives from NodeHeader.
template <class T>
class NodeList : public NodeListBase
{
    static_assert(std::is_base_of_v<NodeHeader, T>, "list elements start with a NodeHeader");

public:
    class Iterator
    {
    public:
        explicit Iterator(NodeHeader* n) : node(n) {}
        T& operator*() const { return *static_cast<T*>(node); }
        T* operator->() const { return static_cast<T*>(node); }
        Iterator& operator++()
        {
            node = node->next;
            return *this;
        }
        bool operator==(const Iterator&) const = default;

        NodeHeader* node;
    };

    void PushBack(T* elem) { NodeListBase::PushBack(elem); }
    static void Unlink(T* elem) { NodeListBase::Unlink(elem); }

    T* Front() const { return Empty() ? nullptr : static_cast<T*>(tail.next); }

    Iterator Begin() { return Iterator(tail.next); }
    Iterator End() { return Iterator(&tail); }
    Iterator begin() { return Begin(); }
    Iterator end() { return End(); }

    // Unlinks the element at it and returns the iterator of the next one.
    Iterator Erase(Iterator it)
    {
        NodeHeader* next = it.node->next;
        NodeListBase::Unlink(it.node);
        return Iterator(next);
    }
};

// A list of bare headers (the elements' types are their owner's business).
using VoidList = NodeList<NodeHeader>;

} // namespace Util
