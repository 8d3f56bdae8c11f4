/*
 * Checks a list of fixed capacity through its public calls: pushing until it refuses, walking,
 * freeing during a walk, and resetting. Values copies a list into a vector, so that order and
 * contents can be compared in one step.
 */
#include "Core/x/xFixedStackList.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using List = fixed_stack_list<int, 32>;

std::vector<int> Values(List& list)
{
    std::vector<int> values;
    for (int v : list)
        values.push_back(v);
    return values;
}

TEST(fixed_stack_list, HoldsThirtyTwoInOrderAndRefusesTheThirtyThird)
{
    List list;
    EXPECT_EQ(list.size(), 0u);
    EXPECT_EQ(list.begin(), list.end());
    std::vector<int> expected;
    for (int i = 0; i < 32; ++i)
    {
        EXPECT_TRUE(list.push_back(i * 3));
        expected.push_back(i * 3);
    }
    // A refused push must leave the list as it was, which the size and contents below confirm.
    EXPECT_FALSE(list.push_back(99));
    EXPECT_EQ(list.size(), 32u);
    EXPECT_EQ(Values(list), expected);
}

TEST(fixed_stack_list, PostIncrementReturnsTheNodeItLeaves)
{
    List list;
    for (int v : {10, 20, 30})
        list.push_back(v);
    List::iterator it = list.begin();
    List::iterator old = it++;
    EXPECT_EQ(*old, 10);
    EXPECT_EQ(*it, 20);
    // From 20 these two steps pass 30 and reach the end.
    it++;
    it++;
    EXPECT_EQ(it, list.end());
}

TEST(fixed_stack_list, FreedNodesAreReusedAndTheRestKeepTheirOrder)
{
    List list;
    for (int i = 0; i < 32; ++i)
        list.push_back(i);
    // Free every third node while walking.
    for (List::iterator it = list.begin(); it != list.end();)
        it = *it % 3 == 0 ? list.free(it) : ++it;
    // The multiples of three from 0 to 30 are 11 values, so 32 - 11 = 21 remain, from 1 to 31.
    EXPECT_EQ(list.size(), 21u);
    std::vector<int> values = Values(list);
    EXPECT_EQ(values.front(), 1);
    EXPECT_EQ(values.back(), 31);
    for (int v : values)
        EXPECT_NE(v % 3, 0);

    // Eleven pushes fill the freed places exactly, and 110 comes last because reused nodes still
    // join at the tail.
    for (int i = 0; i < 11; ++i)
        EXPECT_TRUE(list.push_back(100 + i)) << "freed node " << i;
    EXPECT_FALSE(list.push_back(200));
    EXPECT_EQ(Values(list).back(), 110);
}

TEST(fixed_stack_list, ResetEmptiesAFullList)
{
    List list;
    for (int i = 0; i < 32; ++i)
        list.push_back(i);
    list.reset();
    EXPECT_EQ(list.size(), 0u);
    EXPECT_EQ(list.begin(), list.end());
    // Filling all 32 places again shows that reset made every node available.
    for (int i = 0; i < 32; ++i)
        EXPECT_TRUE(list.push_back(-i));
    EXPECT_EQ(Values(list)[31], -31);
}

} // namespace
