/*
 * Checks the map's search for the next set index against std::set, whose lower_bound answers the
 * same question, and then at the edges of a nearly empty map.
 */
#include "Engine/Memory/GranuleMap.h"

#include <gtest/gtest.h>

#include <random>
#include <set>

namespace {

TEST(GranuleMap, NextMemberMatchesAnOrderedSet)
{
    // Sizes that end inside a word, on a word, and span three levels.
    for (size_t count : {1ul, 63ul, 64ul, 65ul, 4096ul, 300000ul})
    {
        Memory::GranuleMap map;
        ASSERT_TRUE(map.Create(count));
        std::set<size_t> members;
        std::mt19937 rng(static_cast<unsigned>(count));
        for (int step = 0; step < 4000; ++step)
        {
            const size_t i = rng() % count;
            // About one step in three removes. A random index would seldom be a member of a large
            // map, so the next member from i is taken, wrapping to the first.
            if (rng() % 3 == 0 && !members.empty())
            {
                auto it = members.lower_bound(i);
                if (it == members.end())
                    it = members.begin();
                map.Clear(*it);
                members.erase(it);
            }
            else
            {
                // The index may already be a member; setting it again must change nothing, as with
                // the set's insert.
                map.Set(i);
                members.insert(i);
            }
            // The probe may equal count, one past the last index, where the only right answer is
            // npos.
            const size_t probe = rng() % (count + 1);
            auto expected = members.lower_bound(probe);
            ASSERT_EQ(map.FindNext(probe), expected == members.end() ? Memory::GranuleMap::npos : *expected)
                << "count " << count << " step " << step << " probe " << probe;
        }
        for (size_t i : members)
            EXPECT_TRUE(map.Test(i));
    }
}

TEST(GranuleMap, EmptyAndEdges)
{
    Memory::GranuleMap map;
    ASSERT_TRUE(map.Create(200000));
    EXPECT_EQ(map.FindNext(0), Memory::GranuleMap::npos);
    map.Set(199999);
    EXPECT_EQ(map.FindNext(0), 199999u);
    EXPECT_EQ(map.FindNext(199999), 199999u);
    EXPECT_EQ(map.FindNext(200000), Memory::GranuleMap::npos);
    map.Clear(199999);
    EXPECT_EQ(map.FindNext(0), Memory::GranuleMap::npos);
}

} // namespace
