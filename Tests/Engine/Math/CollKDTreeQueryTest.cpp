// The collision k-d tree's walks and its check at load, on trees the tools
// build (Tools/Mesh/CollTreeWriter) and store as a static geometry's record
// does: box, line and capsule queries reach every triangle a brute-force test
// finds, and few others; a tree without branches is one leaf run; a client
// stops a walk; damaged trees are refused with a report; a tree deeper than
// the walk's stack is kept, reported, and walked without its deepest subtrees.
#include "Engine/Math/CollKDTree.h"
#include "Engine/Math/CollKDTreeQuery.h"
#include "Engine/Util/RTTID.h"
#include "Schema/World/GeometryAsset.h"
#include "Tests/fixtures/RecordBlob.h"
#include "Tests/fixtures/ReportCapture.h"
#include "Tests/fixtures/ToolTree.h"
#include "Tools/Mesh/CollTreeWriter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <functional>
#include <set>
#include <string>
#include <vector>

namespace {

using Math::CollKDTree;
using Fixtures::Floor;
using Fixtures::ToolTree;
using json = nlohmann::json;

// The display-list positions (triangle numbers) of the triangles a walk hands
// over, in order; stops the walk after `stopAfter`.
struct Collecting
{
    // Returning false stops the walk. The triangle is stored before the count is compared, so with
    // stopAfter 2 the second call stores its triangle and then returns false, leaving exactly two
    // in `seen`.
    bool Triangle(const CollKDTree::Triangle& triangle, int&)
    {
        seen.push_back(triangle.offset.get());
        return seen.size() < stopAfter;
    }
    std::vector<uint32_t> seen;
    size_t stopAfter = SIZE_MAX;
};

// The triangles whose bounding box, grown by `radius`, passes `hit`.
std::set<uint32_t> BruteForce(const ToolTree& tree, float radius,
                              const std::function<bool(const float lo[3], const float hi[3])>& hit)
{
    // The result holds indices into Corners(), while Collecting holds stored offsets. Comparing
    // the two works only as long as a triangle's offset equals its index there.
    std::set<uint32_t> found;
    for (size_t i = 0; i < tree.Corners().size(); ++i)
    {
        // The box starts inside out, so the first corner replaces both bounds whatever its
        // position.
        float lo[3] = {1e30f, 1e30f, 1e30f}, hi[3] = {-1e30f, -1e30f, -1e30f};
        for (const uint32_t v : tree.Corners()[i])
        {
            for (int k = 0; k < 3; ++k)
            {
                lo[k] = std::min(lo[k], tree.Positions()[v][k] - radius);
                hi[k] = std::max(hi[k], tree.Positions()[v][k] + radius);
            }
        }
        if (hit(lo, hi))
            found.insert(uint32_t(i));
    }
    return found;
}

// Whether the segment a-b meets the box [lo, hi] (slab test).
bool SegmentMeetsBox(const Math::Vector& a, const Math::Vector& b, const float lo[3], const float hi[3])
{
    // The segment is a + t (b - a) with t from 0 to 1. Each axis narrows this range to the part
    // between its two box planes, and the segment meets the box if something is left after all
    // three.
    float t0 = 0.0f, t1 = 1.0f;
    for (int k = 0; k < 3; ++k)
    {
        const float d = b.data[k] - a.data[k];
        // A segment parallel to this pair of planes never crosses them, and dividing by d would
        // fail. It is either between them for its whole length, which leaves the range as it is,
        // or outside for good.
        if (d == 0.0f)
        {
            if (a.data[k] < lo[k] || a.data[k] > hi[k])
                return false;
            continue;
        }
        // With a negative d the high plane is met first. From 4 to 0 against the box side 1 to 3,
        // d is -4, enter is 0.75 and leave is 0.25; the swap gives the range 0.25 to 0.75.
        float enter = (lo[k] - a.data[k]) / d, leave = (hi[k] - a.data[k]) / d;
        if (enter > leave)
            std::swap(enter, leave);
        t0 = std::max(t0, enter);
        t1 = std::min(t1, leave);
    }
    // Equality counts as a meeting, so a segment that only touches the box is expected from the
    // walk as well.
    return t0 <= t1;
}

// Checks one direction only: the walk may hand over triangles that are not expected, but it must
// miss none. Building a set drops repeats, so a smaller set than `seen` means a triangle was
// handed over twice.
void ExpectAllOf(const std::set<uint32_t>& expected, const std::vector<uint32_t>& seen, const char* what)
{
    const std::set<uint32_t> reached(seen.begin(), seen.end());
    EXPECT_EQ(reached.size(), seen.size()) << what << ": no triangle twice";
    for (const uint32_t t : expected)
        EXPECT_TRUE(reached.count(t)) << what << ": triangle " << t << " not reached";
}

TEST(CollKDTreeQuery, TheBoxQueryReachesEveryTriangleItOverlapsAndFewOthers)
{
    ToolTree floor = Floor(16);
    ASSERT_TRUE(floor.Load());
    // Without branches the walk hands over the whole list, and the bound of half the triangles
    // below could not hold.
    ASSERT_GT(floor.Tree().branchCount.get(), 0u);
    const struct
    {
        Math::Vector min, max;
    } boxes[] = {
        {{2.3f, -1.0f, 5.6f}, {3.7f, 1.0f, 6.2f}},
        {{-5.0f, -1.0f, -5.0f}, {0.4f, 0.5f, 20.0f}},
        {{7.5f, 0.0f, 7.5f}, {7.6f, 0.0f, 7.6f}},
    };
    for (const auto& box : boxes)
    {
        Collecting client;
        int renderable = 0;
        // The walk returns true when it ran to its end. This client has no limit set, so a false
        // here would mean the walk gave up by itself.
        EXPECT_TRUE(Math::CollKDTree_CollideBox(floor.Tree(), box.min, box.max, client, renderable));
        const std::set<uint32_t> expected = BruteForce(floor, 0.0f, [&](const float lo[3], const float hi[3]) {
            for (int k = 0; k < 3; ++k)
                if (hi[k] < box.min.data[k] || lo[k] > box.max.data[k])
                    return false;
            return true;
        });
        // An empty expectation would let ExpectAllOf pass without testing anything, so each box
        // must overlap at least one triangle.
        ASSERT_FALSE(expected.empty());
        ExpectAllOf(expected, client.seen, "box");
        EXPECT_LT(client.seen.size(), floor.Corners().size() / 2) << "the tree leaves most triangles out";
    }
}

TEST(CollKDTreeQuery, LineAndCapsuleQueriesReachEveryTriangleAlongTheSegment)
{
    ToolTree floor = Floor(16, 0.5f);
    ASSERT_TRUE(floor.Load());
    const struct
    {
        Math::Vector a, b;
        float radius;
    } segments[] = {
        {{4.25f, 3.0f, 9.6f}, {4.25f, -3.0f, 9.6f}, 0.0f},   // straight down
        {{0.5f, 1.0f, 0.5f}, {15.5f, 0.0f, 12.5f}, 0.0f},   // slanting across
        {{12.2f, 2.0f, 3.3f}, {12.2f, -1.0f, 3.3f}, 0.75f}, // a capsule
        {{-2.0f, 0.5f, 8.0f}, {3.0f, 0.5f, 8.0f}, 0.3f},    // along the floor from outside
    };
    for (const auto& s : segments)
    {
        Collecting client;
        int renderable = 0;
        // The gradient depends only on the two end points, so it is worked out once and passed to
        // whichever walk the radius selects. The capsule walk takes the radius as the fourth
        // component of its first end point.
        const CollKDTree::LineGradient gradient = CollKDTree::LineGradient::Of(s.a, s.b);
        const bool ended =
            s.radius == 0.0f
                ? Math::CollKDTree_CollideLine(floor.Tree(), s.a, s.b, gradient, client, renderable)
                : Math::CollKDTree_CollideCapsule(floor.Tree(), Math::Vector4(s.a.x(), s.a.y(), s.a.z(), s.radius),
                                                  s.b, gradient, client, renderable);
        EXPECT_TRUE(ended);
        // Growing a box by the radius keeps its corners square, so near a corner this can expect a
        // triangle whose box the round capsule just misses. The walk has to hand those over too.
        const std::set<uint32_t> expected = BruteForce(
            floor, s.radius, [&](const float lo[3], const float hi[3]) { return SegmentMeetsBox(s.a, s.b, lo, hi); });
        ASSERT_FALSE(expected.empty());
        ExpectAllOf(expected, client.seen, s.radius == 0.0f ? "line" : "capsule");
        EXPECT_LT(client.seen.size(), floor.Corners().size() / 2);
    }

    // The gradient: how each coordinate moves per unit of another.
    const CollKDTree::LineGradient g = CollKDTree::LineGradient::Of({0, 0, 0}, {2, 4, 0});
    // From (0, 0, 0) to (2, 4, 0), y moves 4 / 2 = 2 per unit of x and x moves 2 / 4 = 0.5 per
    // unit of y. An axis without extent gives 0 in place of a division by zero. Column(0, 1)
    // selects the movement of y per unit of x.
    EXPECT_EQ(g.dxdx, 1.0f);
    EXPECT_EQ(g.dydx, 2.0f);
    EXPECT_EQ(g.dxdy, 0.5f);
    EXPECT_EQ(g.dxdz, 0.0f) << "no extent along z";
    EXPECT_EQ(g.Column(0, 1), g.dydx);
}

TEST(CollKDTreeQuery, ATreeWithoutBranchesIsOneLeafRunAndAClientStopsTheWalk)
{
    ToolTree small({{0, 0, 0}, {1, 0, 0}, {0, 0, 1}, {1, 0, 1}, {2, 0, 2}},
                   {{0, 2, 1}, {1, 2, 3}, {3, 2, 4}});
    ASSERT_TRUE(small.Load());
    EXPECT_EQ(small.Tree().branchCount.get(), 0u);
    EXPECT_EQ(small.Tree().RootInfo(), CollKDTree::kLeaf);
    Collecting all;
    int renderable = 0;
    // The box is far from all three triangles, yet all are handed over: a walk compares the query
    // with the split values of branches, not with the triangles in a leaf, so the client must do
    // the exact test.
    EXPECT_TRUE(Math::CollKDTree_CollideBox(small.Tree(), {50, 50, 50}, {51, 51, 51}, all, renderable));
    EXPECT_EQ(all.seen, (std::vector<uint32_t>{0, 1, 2})) << "the whole run, in order";

    Math::Vector corners[3];
    // Record 1 is the triangle {1, 2, 3}, with corners (1, 0, 0), (0, 0, 1) and (1, 0, 1) in that
    // order.
    CollKDTree::Corners(small.Tree().triangleList.Get()[1], corners);
    EXPECT_EQ(corners[0].x(), 1.0f);
    EXPECT_EQ(corners[1].z(), 1.0f);
    EXPECT_EQ(corners[2].x(), 1.0f);
    EXPECT_EQ(corners[2].z(), 1.0f);

    ToolTree floor = Floor(8);
    ASSERT_TRUE(floor.Load());
    Collecting two;
    two.stopAfter = 2;
    EXPECT_FALSE(Math::CollKDTree_CollideBox(floor.Tree(), {-1, -1, -1}, {9, 1, 9}, two, renderable));
    EXPECT_EQ(two.seen.size(), 2u) << "nothing after the client stops";
}

// Tool-written trees damaged one field at a time: each is refused with a report.
TEST(CollKDTreeQuery, DamagedTreesAreRefusedWhenTheirGeometryLoads)
{
    // A child info is a byte offset shifted left by 4, with the kind of child in its low two bits.
    // So (8u << 4) | kLeaf points halfway into a 16-byte triangle record, and 2u is the branch at
    // offset 0, which is branch 0 itself. Bits 0xC of leftInfo hold the split axis: setting both
    // names no axis, and clearing them makes the left child's info usable as the right one.
    const struct
    {
        const char* what;
        std::function<void(CollKDTree&)> damage;
        const char* report;
    } cases[] = {
        {"a leaf past the triangles", [](CollKDTree& t) { t.branchList.Get()[1].rightInfo = 0x7FFFF01u; },
         "a leaf outside the triangles"},
        {"a leaf inside a triangle record",
         [](CollKDTree& t) { t.branchList.Get()[1].rightInfo = (8u << 4) | CollKDTree::kLeaf; },
         "a leaf outside the triangles"},
        {"a branch past the branches", [](CollKDTree& t) { t.branchList.Get()[0].rightInfo = 0x7FFFF02u; },
         "a branch outside the branches"},
        {"a branch naming itself", [](CollKDTree& t) { t.branchList.Get()[0].rightInfo = 2u; },
         "a branch before the branch naming it"},
        {"a branch named twice",
         [](CollKDTree& t) { t.branchList.Get()[0].rightInfo = t.branchList.Get()[0].leftInfo.get() & ~0xCu; },
         "a branch named twice"},
        {"no split axis",
         [](CollKDTree& t) { t.branchList.Get()[0].leftInfo = t.branchList.Get()[0].leftInfo.get() | 0xCu; },
         "splits on no axis"},
        {"the last run going on",
         [](CollKDTree& t) {
             // The flag says that the leaf's run goes on with the next record, and the last record
             // has none after it.
             auto& last = t.triangleList.Get()[t.triangleCount.get() - 1];
             last.v1flags = last.v1flags.get() | CollKDTree::kRunContinues;
         },
         "runs past"},
        {"a corner past the vertices",
         [](CollKDTree& t) { t.triangleList.Get()[3].v2flags = 300 * 4096; }, "a corner outside"},
        {"a corner before the vertices",
         [](CollKDTree& t) { t.triangleList.Get()[3].v1flags = -300 * 4096; }, "a corner outside"},
        {"indices past the display list", [](CollKDTree& t) { t.triangleList.Get()[5].offset = 0x7FFFFFF0u; },
         "past the"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        // The damage stays in the tree, so each case builds a new one. The edits reach branches 0
        // and 1, hence the check for two branches.
        ToolTree floor = Floor(4);
        ASSERT_GE(floor.Tree().branchCount.get(), 2u);
        c.damage(floor.Tree());
        Fixtures::ReportCapture reports;
        EXPECT_FALSE(floor.Load());
        EXPECT_NE(reports.text.find(c.report), std::string::npos) << reports.text;
        EXPECT_NE(reports.text.find("not used"), std::string::npos) << reports.text;
    }
    // The same floor without damage has to load, which shows that the refusals above come from the
    // edits alone.
    ToolTree sound = Floor(4);
    Fixtures::ReportCapture reports;
    EXPECT_TRUE(sound.Load());
    EXPECT_EQ(reports.text, "") << "an undamaged tree loads quietly";
}

// A chain of 34 branches, each with a one-triangle leaf on its right: a walk
// down the chain would leave 34 leaves pending.
TEST(CollKDTreeQuery, ATreeDeeperThanTheWalksStackIsReportedOnceAndWalkedWithoutItsDeepestLeaves)
{
    // Each branch has one leaf on its right, and the last branch has a second one on its left, so
    // there is one triangle more than there are branches.
    constexpr uint32_t kChain = 34, kTriangles = kChain + 1;
    std::vector<std::array<float, 3>> positions;
    json branches = json::array(), triangles = json::array();
    for (uint32_t i = 0; i < kTriangles; ++i)
    {
        positions.push_back({float(i), 0, 0});
        positions.push_back({float(i), 0, 1});
        positions.push_back({float(i) + 1, 0, 0});
        // v0 is a byte offset, three vertices of 12 bytes for each triangle. The other two corners
        // are distances from v0, counted in floats and multiplied by 4096: 3 floats reach the next
        // vertex and 6 the one after it. No flag bits are set, so every record ends its run.
        triangles.push_back({{"v0", i * 3 * 12}, {"v1flags", 3 * 4096}, {"v2flags", 6 * 4096}, {"offset", i}});
    }
    for (uint32_t i = 0; i < kChain; ++i)
    {
        // The left child of branch i is branch i + 1, at byte (i + 1) * 16 with kind 2; for i = 0
        // that is 16 << 4 | 2 = 258. The last branch has triangle 34 as a leaf there instead. The
        // axis bits stay 0.
        const uint32_t left = i + 1 < kChain ? ((i + 1) * 16) << 4 | 2 : (kChain * 16) << 4 | CollKDTree::kLeaf;
        // The split values 100 and -100 overlap widely, so the query box from x = -1 to 50 reaches
        // both children of every branch and each right leaf has to wait.
        branches.push_back({{"leftInfo", left},
                            {"rightInfo", (i * 16) << 4 | CollKDTree::kLeaf},
                            {"leftValue", 100.0f},
                            {"rightValue", -100.0f}});
    }
    ToolTree chain(std::move(positions), json{{"branches", branches}, {"triangles", triangles}},
                   ToolTree::StoredForm{});
    Fixtures::ReportCapture reports;
    // Too much depth is reported but not refused, so both steps must still succeed here, unlike
    // for the damaged trees above.
    ASSERT_TRUE(chain.Tree().Validate(chain.VertexCount(), 1024, 2));
    ASSERT_TRUE(chain.Tree().FixVerts(chain.Vertices(), chain.VertexCount()));
    EXPECT_NE(reports.text.find("may leave 34 subtrees pending"), std::string::npos) << reports.text;

    // This copy holds the load's reports, so the last check can tell whether the walk added one.
    const std::string loaded = reports.text;
    Collecting client;
    int renderable = 0;
    EXPECT_TRUE(Math::CollKDTree_CollideBox(chain.Tree(), {-1, -1, -1}, {50, 1, 2}, client, renderable));
    // Of the 34 right leaves 32 fit on the stack and two are left out, so 33 of the 35 triangles
    // are seen.
    EXPECT_EQ(client.seen.size(), size_t(1 + CollKDTree::kWalkStack)) << "the bottom leaf and 32 pending ones";
    EXPECT_EQ(client.seen.front(), kChain) << "the chain's bottom first";
    EXPECT_EQ(reports.text, loaded) << "the walk itself says nothing";
}

} // namespace
