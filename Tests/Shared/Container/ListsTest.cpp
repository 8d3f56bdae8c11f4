/*
 * Tests of linked lists whose links sit inside the elements, so a test owns its elements as locals
 * and the lists merely chain them together. Each test builds a list in a known order, changes it,
 * and compares a walk of what remains with literal values. Comparing whole vectors catches a lost,
 * repeated or misplaced element in one step, and the checks on both ends catch a stale first or
 * last pointer.
 */
#include "Shared/Container/DLList.h"
#include "Shared/Container/EmbeddedList.h"
#include "Shared/Container/NodeList.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <vector>

namespace {

struct Hook : Util::NodeHeader
{
    int id;
};

std::vector<int> IdsOf(Util::NodeList<Hook>& list)
{
    std::vector<int> ids;
    for (Hook& h : list)
        ids.push_back(h.id);
    return ids;
}

TEST(NodeList, PushUnlinkAndEraseWhileWalking)
{
    // The nodes are declared before the list, so the list is destroyed first, while they still
    // exist.
    Hook hooks[5];
    Util::NodeList<Hook> list;
    EXPECT_TRUE(list.Empty());
    EXPECT_EQ(list.Front(), nullptr);
    for (int i = 0; i < 5; ++i)
    {
        hooks[i].id = i;
        list.PushBack(&hooks[i]);
    }
    // Unlink is given no list: it has to find the neighbours through the node's own links.
    Util::NodeList<Hook>::Unlink(&hooks[2]);
    EXPECT_EQ(IdsOf(list), (std::vector<int>{0, 1, 3, 4}));
    EXPECT_EQ(hooks[2].next, &hooks[3]) << "an unlinked node keeps its own links";

    // Erase returns the position to go on from, so the iterator advances in one branch only.
    // Stepping after an erase as well would skip the following element: ids 1 and 3 go, 0 and 4
    // stay.
    for (auto it = list.Begin(); it != list.End();)
        it = (it->id % 2 == 1) ? list.Erase(it) : ++it;
    EXPECT_EQ(IdsOf(list), (std::vector<int>{0, 4}));
    EXPECT_EQ(list.Front(), &hooks[0]);
}

struct Task
{
    int id;
    EmbeddedListNode running; // at a non-zero offset
    EmbeddedListNode all;
};

TEST(EmbeddedList, ElementOnTwoListsThroughTwoNodes)
{
    Task tasks[4];
    // The offset tells the list which node inside a Task to link, so one Task can sit on both
    // lists at once.
    EmbeddedList<Task, offsetof(Task, running)> running;
    EmbeddedList<Task, offsetof(Task, all)> all;
    for (int i = 0; i < 4; ++i)
    {
        tasks[i].id = i;
        all.PushBack(&tasks[i]);
        // Task 1 is left out, so the lists differ from the start: 0, 2, 3 here against 0, 1, 2, 3.
        if (i != 1)
            running.PushBack(&tasks[i]);
    }
    running.Remove(&tasks[0]);
    std::vector<int> runningIds, allIds;
    for (Task& t : running)
        runningIds.push_back(t.id);
    for (Task& t : all)
        allIds.push_back(t.id);
    EXPECT_EQ(runningIds, (std::vector<int>{2, 3}));
    EXPECT_EQ(allIds, (std::vector<int>{0, 1, 2, 3}));
    EXPECT_EQ(running.Size(), 2u);
    EXPECT_EQ(running.Front(), &tasks[2]);
    EXPECT_EQ(all.Back(), &tasks[3]);
    running.Remove(&tasks[2]);
    running.Remove(&tasks[3]);
    EXPECT_TRUE(running.Empty());
    EXPECT_EQ(running.Front(), nullptr);
}

struct Entry : Util::DLNode
{
    int key;
    int arrival;
};

struct ByKey
{
    // Negative, zero or positive as a sorts before, with or after b. The keys here are 1 to 8, so
    // the difference cannot overflow.
    int operator()(const Entry* a, const Entry* b) const { return a->key - b->key; }
};

std::vector<std::pair<int, int>> Walk(const Util::DLList<Entry>& list)
{
    std::vector<std::pair<int, int>> out;
    // The loop ends on the null that Next gives after the last element; an empty list starts with
    // null.
    for (Entry* e = list.First(); e; e = Util::DLList<Entry>::Next(e))
        out.push_back({e->key, e->arrival});
    return out;
}

TEST(DLList, InsertSortedKeepsArrivalOrderOfEqualKeys)
{
    const int keys[] = {5, 3, 5, 8, 1, 3, 8, 5};
    Entry entries[8];
    Util::DLList<Entry> list;
    for (int i = 0; i < 8; ++i)
    {
        entries[i].key = keys[i];
        entries[i].arrival = i;
        // Equal keys go behind those already present: arrival 2 with key 5 lands after arrival 0,
        // and arrival 7 after both.
        list.InsertSorted(&entries[i], ByKey{});
    }
    EXPECT_EQ(Walk(list), (std::vector<std::pair<int, int>>{
                              {1, 4}, {3, 1}, {3, 5}, {5, 0}, {5, 2}, {5, 7}, {8, 3}, {8, 6}}));
    // Walking backwards meets the same elements.
    std::vector<int> back;
    for (Entry* e = list.Last(); e; e = Util::DLList<Entry>::Prev(e))
        back.push_back(e->arrival);
    // The exact reverse of the arrivals above, so the backward links agree with the forward ones.
    EXPECT_EQ(back, (std::vector<int>{6, 3, 7, 2, 0, 5, 1, 4}));
}

TEST(DLList, InsertAfterRemoveAndTheEnds)
{
    Entry a{}, b{}, c{};
    a.key = 1;
    b.key = 2;
    c.key = 3;
    Util::DLList<Entry> list;
    EXPECT_TRUE(list.Empty());
    EXPECT_EQ(list.First(), nullptr);
    EXPECT_EQ(list.Last(), nullptr);
    // A null second argument means the front, so the list grows as b, then a b, then a b c.
    list.Insert(&b, nullptr);
    list.Insert(&a, nullptr); // at the front
    list.Insert(&c, &b);      // after b, at the back
    EXPECT_EQ(Walk(list).size(), 3u);
    EXPECT_EQ(list.First(), &a);
    EXPECT_EQ(list.Last(), &c);
    // Taking off both ends makes b first and last at once, though Remove is not told which list it
    // changes.
    Util::DLList<Entry>::Remove(&a);
    Util::DLList<Entry>::Remove(&c);
    EXPECT_EQ(list.First(), &b);
    EXPECT_EQ(list.Last(), &b);
    Util::DLList<Entry>::Remove(&b);
    EXPECT_TRUE(list.Empty());
}

} // namespace
