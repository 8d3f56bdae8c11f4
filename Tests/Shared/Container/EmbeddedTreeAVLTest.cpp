/*
 * Exercises an AVL tree that links elements through nodes embedded in them, while the tests own
 * the elements and pass pointers. Small fixed cases pin down rotation, replacement, deletion and
 * clearing. The randomized cases repeat each change on a std::set, then compare an in-order walk
 * with it and recompute heights to check the stored balance codes. Elements must keep their
 * addresses while linked, so the arrays and vectors get their full size before the first insert.
 */
#include "Shared/Container/EmbeddedTreeAVL.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <random>
#include <set>
#include <vector>

namespace {

// An element in two trees at once: by key and by weight.
struct Item
{
    int key;
    // KeyTree finds this node by its offset in Item and WeightTree uses the offset of byWeight, so
    // changing one tree's links leaves the other's alone.
    EmbeddedTreeNode byKey;
    unsigned weight;
    EmbeddedTreeNode byWeight;
};

struct KeyCmp
{
    int operator()(const Item& a, const Item& b) const { return (*this)(a.key, b); }
    // Takes a bare key so that lookups and deletions need no dummy Item. Comparing instead of
    // subtracting avoids signed overflow for keys far apart.
    int operator()(int key, const Item& b) const { return key < b.key ? -1 : (key > b.key ? 1 : 0); }
};

// Has no overload for a bare weight, because the weight tree is only filled and walked here.
struct WeightCmp
{
    int operator()(const Item& a, const Item& b) const
    {
        return a.weight < b.weight ? -1 : (a.weight > b.weight ? 1 : 0);
    }
};

using KeyTree = EmbeddedTreeAVL<Item, KeyCmp, offsetof(Item, byKey)>;
using WeightTree = EmbeddedTreeAVL<Item, WeightCmp, offsetof(Item, byWeight)>;

template <class Tree>
std::vector<Item*> InOrder(const Tree& tree)
{
    std::vector<Item*> items;
    for (auto it = tree.Begin(); !it.AtEnd(); ++it)
        items.push_back(it.Get());
    return items;
}

std::vector<int> KeysOf(const KeyTree& tree)
{
    std::vector<int> keys;
    for (Item* item : InOrder(tree))
        keys.push_back(item->key);
    return keys;
}

// Height of a subtree, or -1 when an order, a balance code or the AVL bound
// does not hold; count receives the number of elements.
int CheckedHeight(Item* e, const Item* low, const Item* high, size_t& count)
{
    if (!e)
        return 0;
    ++count;
    // The bounds come from all ancestors, not just the parent. With 25 as right child of 10 under
    // root 20, the parent test passes but high is 20, so the check fails. Equal keys fail too, and
    // a null bound means no limit on that side.
    if ((low && low->key >= e->key) || (high && high->key <= e->key))
        return -1;
    const int hl = CheckedHeight(KeyTree::Left(e), low, e, count);
    const int hr = CheckedHeight(KeyTree::Right(e), e, high, count);
    // The negative results need their own test: -1 beside an empty subtree's 0 differs by just 1
    // and would pass as balanced.
    if (hl < 0 || hr < 0 || std::abs(hl - hr) > 1)
        return -1;
    // The code is derived from measured heights. For a node with only a right leaf, hl is 0 and hr
    // is 1, so RIGHT_HIGHER is expected and the height returned is 2.
    const KeyTree::Balance expected = hl > hr ? KeyTree::LEFT_HIGHER : (hl == hr ? KeyTree::BALANCED : KeyTree::RIGHT_HIGHER);
    if (KeyTree::BalanceOf(e) != expected)
        return -1;
    return 1 + (hl > hr ? hl : hr);
}

void ExpectValid(const KeyTree& tree)
{
    size_t count = 0;
    EXPECT_GE(CheckedHeight(tree.Root(), nullptr, nullptr, count), 0) << "order, balance codes and heights";
    // A failed check can end the descent early, so this count is complete only when the height
    // check above passes.
    EXPECT_EQ(count, tree.Size());
}

TEST(EmbeddedTreeAVL, NodeIsTwoWordsWithTheBalanceInTheRightLink)
{
    static_assert(sizeof(EmbeddedTreeNode) == 2 * sizeof(void*));
    Item items[2] = {{1, {}, 0, {}}, {2, {}, 0, {}}};
    KeyTree tree;
    tree.Insert(&items[0]);
    tree.Insert(&items[1]);
    // The balance code sits in the low bits of the right link, which pointer alignment leaves
    // zero. The second item has no right child, so its link holds the code alone.
    EXPECT_EQ(items[0].byKey.right_color_bal, reinterpret_cast<uintptr_t>(&items[1]) | KeyTree::RIGHT_HIGHER);
    EXPECT_EQ(items[1].byKey.right_color_bal, uintptr_t(KeyTree::BALANCED));
}

TEST(EmbeddedTreeAVL, ThreeAscendingInsertsRotateToAMiddleRoot)
{
    Item items[3] = {{1, {}, 0, {}}, {2, {}, 0, {}}, {3, {}, 0, {}}};
    KeyTree tree;
    for (Item& item : items)
        EXPECT_EQ(tree.Insert(&item), nullptr);
    // After 1 and 2, adding 3 makes the right side of 1 two levels higher than the left, so a
    // rotation must lift 2 to the root.
    ASSERT_EQ(tree.Root(), &items[1]);
    EXPECT_EQ(KeyTree::BalanceOf(tree.Root()), KeyTree::BALANCED);
    EXPECT_EQ(tree.Size(), 3u);

    // An equal key replaces the element in place.
    Item twin{2, {}, 0, {}};
    // The twin takes over the old element's position and links, and the displaced element is
    // handed back to the caller.
    EXPECT_EQ(tree.Insert(&twin), &items[1]);
    EXPECT_EQ(tree.Root(), &twin);
    EXPECT_EQ(tree.Size(), 3u);
    EXPECT_EQ(tree.Find(2), &twin);
    EXPECT_EQ(KeysOf(tree), (std::vector<int>{1, 2, 3}));
    ExpectValid(tree);
}

TEST(EmbeddedTreeAVL, DeletingANodeWithTwoChildrenMovesItsPredecessorUp)
{
    Item items[5];
    const int keys[5] = {20, 10, 30, 5, 15};
    KeyTree tree;
    for (int i = 0; i < 5; ++i)
    {
        // This assignment also resets the links, so it must come before the insert. The key order
        // fills the tree level by level without rotations.
        items[i] = {keys[i], {}, 0, {}};
        tree.Insert(&items[i]);
    }
    ASSERT_EQ(tree.Root()->key, 20);
    EXPECT_EQ(tree.Delete(20), &items[0]);
    // Promoting the successor instead would put 30 at the root, so this pins down which neighbour
    // moves up.
    EXPECT_EQ(tree.Root()->key, 15) << "the largest key of the left subtree";
    EXPECT_EQ(tree.Delete(99), nullptr) << "a missing key changes nothing";
    EXPECT_EQ(tree.Size(), 4u);
    EXPECT_EQ(KeysOf(tree), (std::vector<int>{5, 10, 15, 30}));
    ExpectValid(tree);
}

TEST(EmbeddedTreeAVL, RandomInsertsAndDeletesMirrorAStdSet)
{
    constexpr int kKeys = 600;
    std::vector<Item> items(kKeys);
    for (int i = 0; i < kKeys; ++i)
        items[i] = {i, {}, 0, {}};
    std::vector<bool> inTree(kKeys);

    KeyTree tree;
    std::set<int> mirror;
    // A fixed seed repeats the same sequence, so a reported step can be reproduced.
    std::mt19937 rng(20240611);
    for (int step = 0; step < 10000; ++step)
    {
        const int key = static_cast<int>(rng() % kKeys);
        // Insert more often than delete early on so that the tree grows deep.
        const bool insert = (rng() % 100) < (step < 5000 ? 65u : 40u);
        if (insert)
        {
            Item* replaced = tree.Insert(&items[key]);
            // Inserting an element that is already linked replaces it with itself, so its own
            // address comes back.
            EXPECT_EQ(replaced, inTree[key] ? &items[key] : nullptr);
            inTree[key] = true;
            mirror.insert(key);
        }
        else
        {
            EXPECT_EQ(tree.Delete(key), inTree[key] ? &items[key] : nullptr);
            inTree[key] = false;
            mirror.erase(key);
        }
        ASSERT_EQ(KeysOf(tree), std::vector<int>(mirror.begin(), mirror.end())) << "step " << step;
        ExpectValid(tree);
        // ExpectValid records failures without stopping the test, so this ends the run at the
        // first bad step and names the operation.
        if (testing::Test::HasFailure())
            FAIL() << "invalid tree after step " << step << (insert ? " (insert " : " (delete ") << key << ")";
    }
    EXPECT_GT(mirror.size(), 50u) << "the walk kept a sizeable tree";
}

// Find-or-insert against Find and Insert: a present key gives its element and
// makes nothing; an absent one links the made element (or nothing when none is
// made), and the tree stays a valid AVL tree mirroring a std::set.
TEST(EmbeddedTreeAVL, FindOrInsertFindsOrLinksInOneCall)
{
    constexpr int kKeys = 400;
    std::vector<Item> items(kKeys);
    for (int i = 0; i < kKeys; ++i)
        items[i] = {i, {}, 0, {}};
    KeyTree tree;
    std::set<int> mirror;
    std::mt19937 rng(99);
    for (int step = 0; step < 3000; ++step)
    {
        const int key = static_cast<int>(rng() % kKeys);
        const bool refuse = rng() % 10 == 0; // nothing to link this time
        int made = 0;
        // Starts as true so that the call has to write false when the key is present or nothing is
        // made.
        bool inserted = true;
        Item* got = tree.FindOrInsert(
            key,
            [&]() -> Item* {
                ++made;
                return refuse ? nullptr : &items[key];
            },
            inserted);
        // Must be read before the mirror is updated below, or a newly inserted key would look as
        // if it had been present.
        const bool present = mirror.count(key) != 0;
        EXPECT_EQ(made, present ? 0 : 1) << "step " << step;
        EXPECT_EQ(inserted, !present && !refuse) << "step " << step;
        EXPECT_EQ(got, present || !refuse ? &items[key] : nullptr) << "step " << step;
        if (inserted)
            mirror.insert(key);
        if (rng() % 3 == 0 && !mirror.empty())
        {
            // Removing the smallest key repeatedly drains the left edge, which pushes the
            // rebalancing towards right-heavy nodes.
            const int gone = *mirror.begin();
            EXPECT_EQ(tree.Delete(gone), &items[gone]);
            mirror.erase(gone);
        }
        ASSERT_EQ(KeysOf(tree), std::vector<int>(mirror.begin(), mirror.end())) << "step " << step;
        ExpectValid(tree);
        if (testing::Test::HasFailure())
            FAIL() << "after step " << step;
    }
}

TEST(EmbeddedTreeAVL, OneElementInTwoTrees)
{
    std::vector<Item> items(50);
    KeyTree byKey;
    WeightTree byWeight;
    for (int i = 0; i < 50; ++i)
    {
        // Since 37 and 50 share no factor, the weights are 0 to 49 in scrambled order, each once:
        // 0, 37, 24 and so on. A repeated weight would replace an earlier element in the weight
        // tree.
        items[i] = {i, {}, static_cast<unsigned>((i * 37) % 50), {}};
        byKey.Insert(&items[i]);
        byWeight.Insert(&items[i]);
    }
    // Item 10 has weight 370 % 50 = 20, so it must still turn up at position 20 of the weight
    // walk.
    byKey.Delete(10);
    const std::vector<Item*> weights = InOrder(byWeight);
    ASSERT_EQ(weights.size(), 50u) << "deleting from one tree leaves the other";
    for (size_t i = 0; i < weights.size(); ++i)
        EXPECT_EQ(weights[i]->weight, i);
    EXPECT_EQ(byKey.Find(10), nullptr);
    EXPECT_EQ(byKey.Size(), 49u);
}

TEST(EmbeddedTreeAVL, EmptyTreeAndClear)
{
    KeyTree tree;
    EXPECT_TRUE(tree.Begin().AtEnd());
    EXPECT_EQ(tree.Find(1), nullptr);
    EXPECT_EQ(tree.Delete(1), nullptr);
    Item item{1, {}, 0, {}};
    tree.Insert(&item);
    tree.Clear();
    EXPECT_TRUE(tree.Empty());
    EXPECT_EQ(tree.Size(), 0u);
    EXPECT_TRUE(tree.Begin().AtEnd());
}

} // namespace
