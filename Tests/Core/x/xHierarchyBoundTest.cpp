// Hierarchy bounds: room from a table and extra nodes (or a count), in the
// caller's memory or the memory level; nodes from the table scaled, the rest
// zeroed; -1 is a bone and -2 ends a table; entries past the nodes set up are
// refused with a report and nothing is written past them.
#include "Core/x/xHierarchyBound.h"
#include "Tests/Core/x/xMemLevelFixture.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace xHierarchyBoundTests {

class xHierarchyBoundTest : public xMemLevelTest
{
};

constexpr int8_t kEnd = -2;

TEST_F(xHierarchyBoundTest, NodesTakeTheTablesBonesScaledRadiiAndUserDataAndTheRestAreZero)
{
    const struct
    {
        std::vector<xHierarchyBoundInitData> table; // ends with kEnd
        uint32_t extra;
        uint8_t count;
    } cases[] = {
        {{{3, 0.5f, 7}, {-1, 1.0f, 8}, {kEnd, 0.0f, 0}}, 1, 2},
        {{{kEnd, 9.0f, 9}, {4, 1.0f, 1}}, 2, 0},
        {{{0, 2.0f, 1}, {1, 3.0f, 2}, {2, 4.0f, 3}, {-3, 0.0f, 0}}, 0, 3},
    };
    for (const auto& c : cases)
    {
        xHierarchyBound bound{};
        const uint32_t bytes = xHierarchyBoundSetup(&bound, c.table.data(), c.extra, nullptr);
        EXPECT_EQ(bound.maxCount, c.count + c.extra);
        EXPECT_EQ(bytes, bound.maxCount * sizeof(xHierarchyNode));
        for (uint32_t i = 0; i < bound.maxCount; ++i)
            bound.nodes[i].sphere.center = xVec3{5.0f, 5.0f, 5.0f}; // moved by the owner since
        xHierarchyBoundInit(&bound, c.table.data(), 1.5f, 4, 2.0f);
        EXPECT_EQ(bound.count, c.count);
        for (uint32_t i = 0; i < bound.maxCount; ++i)
        {
            const xHierarchyNode& node = bound.nodes[i];
            const bool used = i < c.count;
            EXPECT_EQ(node.bone, used ? c.table[i].bone : 0) << "node " << i;
            EXPECT_EQ(node.sphere.r, used ? 2.0f * c.table[i].radius : 0.0f) << "node " << i;
            EXPECT_EQ(node.userData, used ? c.table[i].userData : 0) << "node " << i;
            EXPECT_TRUE(node.sphere.center == xVec3{}) << "node " << i;
        }
        EXPECT_EQ(bound.master.r, 3.0f);
        EXPECT_TRUE(bound.master.center == xVec3{});
        EXPECT_EQ(bound.masterBone, 4);
    }
}

TEST_F(xHierarchyBoundTest, TheCallersMemoryHoldsTheNodesAndEntriesPastThemAreRefused)
{
    const xHierarchyBoundInitData table[] = {{1, 1.0f, 1}, {2, 1.0f, 2}, {3, 1.0f, 3}, {kEnd, 0.0f, 0}};
    // Exactly two nodes of the caller's, so a write past them meets the sanitizer.
    auto memory = std::make_unique<xHierarchyNode[]>(2);
    xHierarchyBound bound{};
    EXPECT_EQ(xHierarchyBoundSetup(&bound, 2, memory.get()), 2 * sizeof(xHierarchyNode));
    EXPECT_EQ(bound.nodes, memory.get());
    xHierarchyBoundInit(&bound, table, 1.0f, 0, 1.0f);
    EXPECT_EQ(bound.count, 2);
    EXPECT_EQ(bound.nodes[1].bone, 2);
    EXPECT_NE(report.find("3 entries for a bound set up with 2 nodes"), std::string::npos) << report;
}

} // namespace xHierarchyBoundTests
