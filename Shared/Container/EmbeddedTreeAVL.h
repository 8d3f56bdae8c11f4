// Intrusive AVL tree: each element keeps an EmbeddedTreeNode at a fixed byte
// offset (offsetof(T, member)), so an element can sit in several trees through
// several nodes and is linked without any allocation.
//
// Node layout on the host: two words. `left` is the left child's element
// address; `right_color_bal` is the right child's element address with the
// node's balance in its two low bits (elements are at least 4-byte aligned):
// 0 = left subtree one higher, 1 = balanced, 2 = right subtree one higher.
//
// The comparator is an object whose cmp(a, b) (two const T&) returns < 0, 0 or
// > 0. Lookups by a key of another type need cmp(key, elem) for that type. An
// element whose key equals an element in the tree replaces it.
#pragma once

#include <cstddef>
#include <cstdint>

struct EmbeddedTreeNode
{
    void* left;
    uintptr_t right_color_bal;
};

template <class T, class Cmp, size_t offset>
class EmbeddedTreeAVL
{
    static_assert(alignof(T) >= 4, "the balance lives in the two low bits of an element address");

public:
    enum Balance : uintptr_t
    {
        LEFT_HIGHER = 0,
        BALANCED = 1,
        RIGHT_HIGHER = 2,
    };

    // 56 levels bound any AVL tree whose size fits 32 bits (its height is
    // below 1.45 log2(n + 2)).
    static constexpr int kMaxDepth = 56;

    struct CmpHolder : Cmp
    {
        unsigned long size = 0;
    };

    // In-order walk keeping the path from the root to the current element.
    class Iterator
    {
    public:
        explicit Iterator(const EmbeddedTreeAVL* tree)
        {
            itpath.count = 0;
            PushLeftSpine(tree->m_root);
        }

        bool AtEnd() const { return itpath.count == 0; }
        T* Get() const { return AtEnd() ? nullptr : itpath.data[itpath.count - 1]; }
        T& operator*() const { return *Get(); }
        T* operator->() const { return Get(); }

        Iterator& operator++()
        {
            T* current = itpath.data[itpath.count - 1];
            if (T* right = Right(current))
            {
                PushLeftSpine(right);
                return *this;
            }
            // Climb until leaving a left child: that parent comes next.
            T* child;
            do
                child = itpath.data[--itpath.count];
            while (itpath.count > 0 && Right(itpath.data[itpath.count - 1]) == child);
            return *this;
        }

        struct FixedKeyArray
        {
            int count;
            T* data[kMaxDepth];
        } itpath;

    private:
        void PushLeftSpine(T* e)
        {
            for (; e; e = Left(e))
                itpath.data[itpath.count++] = e;
        }
    };

    EmbeddedTreeAVL() = default;
    explicit EmbeddedTreeAVL(const Cmp& comparator) { static_cast<Cmp&>(cmp) = comparator; }

    unsigned long Size() const { return cmp.size; }
    bool Empty() const { return m_root == nullptr; }
    T* Root() const { return m_root; }
    Iterator Begin() const { return Iterator(this); }

    // Forgets every element (their nodes are left as they were).
    void Clear()
    {
        m_root = nullptr;
        cmp.size = 0;
    }

    // Links elem. An element in the tree with an equal key is replaced and
    // returned (it is no longer in the tree); otherwise null.
    T* Insert(T* elem)
    {
        int grew = 0;
        T* replaced = nullptr;
        m_root = Insert(m_root, elem, grew, replaced);
        return replaced;
    }

    // Unlinks the element whose key equals key and returns it; null when none.
    template <class K>
    T* Delete(const K& key)
    {
        int shrunk = 0;
        T* removed = nullptr;
        m_root = Delete(m_root, key, shrunk, removed);
        return removed;
    }

    // The element whose key equals key; when there is none, the element that
    // make() returns is linked where the search ended (one descent either way)
    // and `inserted` is set. make() may return null: then nothing is linked
    // and the result is null. make()'s element must have the key `key`.
    template <class K, class Make>
    T* FindOrInsert(const K& key, Make&& make, bool& inserted)
    {
        int grew = 0;
        T* found = nullptr;
        inserted = false;
        m_root = FindOrInsert(m_root, key, make, grew, found, inserted);
        return found;
    }

    template <class K>
    T* Find(const K& key) const
    {
        T* e = m_root;
        while (e)
        {
            const int c = cmp(key, *e);
            if (c == 0)
                return e;
            e = c < 0 ? Left(e) : Right(e);
        }
        return nullptr;
    }

    static EmbeddedTreeNode* NodeOf(T* e)
    {
        return reinterpret_cast<EmbeddedTreeNode*>(reinterpret_cast<char*>(e) + offset);
    }
    static T* Left(T* e) { return static_cast<T*>(NodeOf(e)->left); }
    static T* Right(T* e) { return reinterpret_cast<T*>(NodeOf(e)->right_color_bal & ~uintptr_t(3)); }
    static Balance BalanceOf(T* e) { return static_cast<Balance>(NodeOf(e)->right_color_bal & 3); }

    CmpHolder cmp;
    T* m_root = nullptr;

private:
    static void SetLeft(T* e, T* l) { NodeOf(e)->left = l; }
    static void SetRight(T* e, T* r)
    {
        NodeOf(e)->right_color_bal = reinterpret_cast<uintptr_t>(r) | (NodeOf(e)->right_color_bal & 3);
    }
    static void SetBalance(T* e, Balance b)
    {
        NodeOf(e)->right_color_bal = (NodeOf(e)->right_color_bal & ~uintptr_t(3)) | b;
    }

    // Both repairs return the new subtree root. `changed` says on entry that
    // one side's height changed by one and on return whether the whole
    // subtree's height changed (grew while inserting, shrank while deleting).

    // The left side got one higher than the balance records: the left subtree
    // grew, or the right one shrank.
    static T* BalanceRight(T* n, int& changed, bool deleting)
    {
        switch (BalanceOf(n))
        {
        case RIGHT_HIGHER:
            SetBalance(n, BALANCED);
            changed = deleting;
            return n;
        case BALANCED:
            SetBalance(n, LEFT_HIGHER);
            changed = !deleting;
            return n;
        case LEFT_HIGHER:
            break;
        }
        T* l = Left(n);
        switch (BalanceOf(l))
        {
        case LEFT_HIGHER: // single right rotation
            SetLeft(n, Right(l));
            SetRight(l, n);
            SetBalance(n, BALANCED);
            SetBalance(l, BALANCED);
            changed = deleting;
            return l;
        case RIGHT_HIGHER: // double rotation through l's right child g
        {
            T* g = Right(l);
            const Balance gb = BalanceOf(g);
            SetRight(l, Left(g));
            SetLeft(n, Right(g));
            SetLeft(g, l);
            SetRight(g, n);
            SetBalance(n, gb == LEFT_HIGHER ? RIGHT_HIGHER : BALANCED);
            SetBalance(l, gb == RIGHT_HIGHER ? LEFT_HIGHER : BALANCED);
            SetBalance(g, BALANCED);
            changed = deleting;
            return g;
        }
        case BALANCED: // only while deleting: the height stays
            SetLeft(n, Right(l));
            SetRight(l, n);
            SetBalance(n, LEFT_HIGHER);
            SetBalance(l, RIGHT_HIGHER);
            changed = 0;
            return l;
        }
        return n;
    }

    // Mirror image: the right side got one higher than the balance records.
    static T* BalanceLeft(T* n, int& changed, bool deleting)
    {
        switch (BalanceOf(n))
        {
        case LEFT_HIGHER:
            SetBalance(n, BALANCED);
            changed = deleting;
            return n;
        case BALANCED:
            SetBalance(n, RIGHT_HIGHER);
            changed = !deleting;
            return n;
        case RIGHT_HIGHER:
            break;
        }
        T* r = Right(n);
        switch (BalanceOf(r))
        {
        case RIGHT_HIGHER: // single left rotation
            SetRight(n, Left(r));
            SetLeft(r, n);
            SetBalance(n, BALANCED);
            SetBalance(r, BALANCED);
            changed = deleting;
            return r;
        case LEFT_HIGHER: // double rotation through r's left child g
        {
            T* g = Left(r);
            const Balance gb = BalanceOf(g);
            SetLeft(r, Right(g));
            SetRight(n, Left(g));
            SetRight(g, r);
            SetLeft(g, n);
            SetBalance(n, gb == RIGHT_HIGHER ? LEFT_HIGHER : BALANCED);
            SetBalance(r, gb == LEFT_HIGHER ? RIGHT_HIGHER : BALANCED);
            SetBalance(g, BALANCED);
            changed = deleting;
            return g;
        }
        case BALANCED: // only while deleting: the height stays
            SetRight(n, Left(r));
            SetLeft(r, n);
            SetBalance(n, RIGHT_HIGHER);
            SetBalance(r, LEFT_HIGHER);
            changed = 0;
            return r;
        }
        return n;
    }

    // e takes over the place (links and balance) of `old` in the tree.
    static void TakeOver(T* e, T* old)
    {
        *NodeOf(e) = *NodeOf(old);
    }

    T* Insert(T* subtree, T* elem, int& grew, T*& replaced)
    {
        if (!subtree)
        {
            NodeOf(elem)->left = nullptr;
            NodeOf(elem)->right_color_bal = BALANCED;
            grew = 1;
            ++cmp.size;
            return elem;
        }
        const int c = cmp(*elem, *subtree);
        if (c < 0)
        {
            SetLeft(subtree, Insert(Left(subtree), elem, grew, replaced));
            return grew ? BalanceRight(subtree, grew, false) : subtree;
        }
        if (c > 0)
        {
            SetRight(subtree, Insert(Right(subtree), elem, grew, replaced));
            return grew ? BalanceLeft(subtree, grew, false) : subtree;
        }
        TakeOver(elem, subtree);
        replaced = subtree;
        grew = 0;
        return elem;
    }

    template <class K, class Make>
    T* FindOrInsert(T* subtree, const K& key, Make& make, int& grew, T*& found, bool& inserted)
    {
        if (!subtree)
        {
            T* elem = make();
            found = elem;
            if (!elem)
                return nullptr;
            NodeOf(elem)->left = nullptr;
            NodeOf(elem)->right_color_bal = BALANCED;
            grew = 1;
            ++cmp.size;
            inserted = true;
            return elem;
        }
        const int c = cmp(key, *subtree);
        if (c < 0)
        {
            SetLeft(subtree, FindOrInsert(Left(subtree), key, make, grew, found, inserted));
            return grew ? BalanceRight(subtree, grew, false) : subtree;
        }
        if (c > 0)
        {
            SetRight(subtree, FindOrInsert(Right(subtree), key, make, grew, found, inserted));
            return grew ? BalanceLeft(subtree, grew, false) : subtree;
        }
        found = subtree;
        return subtree;
    }

    template <class K>
    T* Delete(T* subtree, const K& key, int& shrunk, T*& removed)
    {
        if (!subtree)
        {
            shrunk = 0;
            return nullptr;
        }
        const int c = cmp(key, *subtree);
        if (c < 0)
        {
            SetLeft(subtree, Delete(Left(subtree), key, shrunk, removed));
            return shrunk ? BalanceLeft(subtree, shrunk, true) : subtree;
        }
        if (c > 0)
        {
            SetRight(subtree, Delete(Right(subtree), key, shrunk, removed));
            return shrunk ? BalanceRight(subtree, shrunk, true) : subtree;
        }

        removed = subtree;
        --cmp.size;
        T* const left = Left(subtree);
        T* const right = Right(subtree);
        if (!right || !left)
        {
            shrunk = 1;
            return right ? right : left;
        }
        // Two children: the largest element of the left subtree takes the
        // removed node's place.
        T* predecessor = nullptr;
        T* const newLeft = AuxiliaryDelete(left, shrunk, predecessor);
        TakeOver(predecessor, subtree);
        SetLeft(predecessor, newLeft);
        return shrunk ? BalanceLeft(predecessor, shrunk, true) : predecessor;
    }

    // Unlinks the largest element of subtree into `largest`, repairing the
    // balances on the way back.
    static T* AuxiliaryDelete(T* subtree, int& shrunk, T*& largest)
    {
        if (T* right = Right(subtree))
        {
            SetRight(subtree, AuxiliaryDelete(right, shrunk, largest));
            return shrunk ? BalanceRight(subtree, shrunk, true) : subtree;
        }
        largest = subtree;
        shrunk = 1;
        return Left(subtree);
    }
};
