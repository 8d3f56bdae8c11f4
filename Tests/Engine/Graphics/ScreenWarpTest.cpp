// The screen-warp manager as data: the grid points a warp visits and moves,
// which warps are animated, the warps' lives, the store's limit and the grid's
// triangle strip.
#include "Engine/Graphics/ScreenWarp.h"

#include <gtest/gtest.h>

#include <cmath>
#include <list>
#include <map>
#include <set>
#include <string>
#include <utility>

namespace {

using Graphics::ScreenWarpManager;
namespace SW = Graphics::ScreenWarp;

// Each test gets a manager of its own, but the warps act on namespace state: Animate leaves its
// results in `UVMap` and `RenderThisFrame`, and the tests read them there. A test that runs
// several cases has to clear the warps in between.
class ScreenWarps : public ::testing::Test
{
protected:
    void SetUp() override
    {
        manager.InitializeScreenWarp(nullptr);
        // The counter is static, so that the plain function CountFree can reach it, and would
        // otherwise carry over from the test before.
        freed = 0;
    }
    void TearDown() override { manager.Shutdown(); }

    // The grid points that moved from their rest position.
    static std::set<std::pair<int, int>> Moved()
    {
        std::set<std::pair<int, int>> moved;
        // Point i rests at i / 15, so the 16 points of an axis span 0 to 1. A NaN coordinate
        // compares false here and does not count as moved.
        for (int i = 0; i < SW::kGrid; ++i)
            for (int j = 0; j < SW::kGrid; ++j)
                if (std::abs(SW::UVMap[i][j].x() - i / 15.0f) > 1e-6f || std::abs(SW::UVMap[i][j].y() - j / 15.0f) > 1e-6f)
                    moved.insert({i, j});
        return moved;
    }

    static void CountFree(SW::Warp&) { ++freed; }

    SW::Warp* Emit(Math::Vector2 at, float radius, float duration, Graphics::eScreenWarpTypes type, int flags = 0)
    {
        // The manager gets the list's element, not the parameter, which ends with this call. A
        // list keeps its elements in place as it grows, so earlier warps' positions stay valid; a
        // vector could move them.
        locations.push_back(at);
        return manager.Emit(locations.back(), radius, duration, type, 1.0f, 1.0f, flags, CountFree, nullptr);
    }

    ScreenWarpManager manager;
    std::list<Math::Vector2> locations; // tracked positions outlive their warps
    static inline int freed = 0;
};

TEST_F(ScreenWarps, ARippleOfRadius005VisitsSixToNineAndMovesOnlySevenAndEight)
{
    int iMin, iMax, jMin, jMax;
    // The warp covers 0.45 to 0.55, which is 6.75 to 8.25 in grid steps, so the visited points 6
    // to 9 take in a margin on both sides.
    SW::GetUVMapRange(iMin, iMax, jMin, jMax, 0.5f, 0.5f, 0.05f);
    EXPECT_EQ(iMin, 6);
    EXPECT_EQ(iMax, 10) << "up to but not including";
    EXPECT_EQ(jMin, 6);
    EXPECT_EQ(jMax, 10);

    ASSERT_NE(Emit({0.5f, 0.5f}, 0.05f, 2.0f, Graphics::SCREEN_WARP_TYPE_RIPPLE), nullptr);
    manager.Animate(0.5f);
    EXPECT_TRUE(SW::RenderThisFrame);
    // Points 7 and 8 lie 0.033 from the centre on each axis, 0.047 on the diagonal, just inside
    // the radius of 0.05. Points 6 and 9 are 0.1 away and must stay at rest although they are
    // visited.
    const std::set<std::pair<int, int>> expected = {{7, 7}, {7, 8}, {8, 7}, {8, 8}};
    EXPECT_EQ(Moved(), expected);
}

TEST_F(ScreenWarps, WhichWarpsAreAnimated)
{
    // At x = 1.2 a radius of 0.3 reaches back to 0.9, while 0.1 stops at 1.1. The tracked warp at
    // (-0.1, -0.1) would reach 0.4 but is still skipped, since both its coordinates are negative;
    // one negative coordinate is not enough.
    const struct
    {
        const char* what;
        float x, y, radius;
        int flags;
        bool animated;
    } cases[] = {
        {"right of the screen, reaching onto it", 1.2f, 0.5f, 0.3f, 0, true},
        {"right of the screen, out of reach", 1.2f, 0.5f, 0.1f, 0, false},
        {"tracked, both coordinates negative", -0.1f, -0.1f, 0.5f, SW::kFollow, false},
        {"tracked, left of the screen, reaching onto it", -0.1f, 0.5f, 0.3f, SW::kFollow, true},
        {"hidden", 0.5f, 0.5f, 0.3f, SW::kHidden, false},
    };
    for (const auto& c : cases)
    {
        for (int type = 0; type < Graphics::SCREEN_WARP_MAX_TYPE; ++type)
        {
            SCOPED_TRACE(std::string(c.what) + ", type " + std::to_string(type));
            manager.ClearAll();
            ASSERT_NE(Emit({c.x, c.y}, c.radius, 2.0f, Graphics::eScreenWarpTypes(type), c.flags), nullptr);
            manager.Animate(0.5f);
            EXPECT_EQ(SW::RenderThisFrame, c.animated);
            if (!c.animated)
            {
                // An earlier case may have bent the grid, so this also shows that no displacement
                // is left over from it.
                EXPECT_TRUE(Moved().empty());
            }
        }
    }
}

TEST_F(ScreenWarps, AFiniteWarpIsFreedWhenItsLifeEndsAnInfiniteOneCycles)
{
    SW::Warp* finite = Emit({0.5f, 0.5f}, 0.2f, 2.0f, Graphics::SCREEN_WARP_TYPE_LENS);
    SW::Warp* infinite = Emit({0.5f, 0.5f}, 0.2f, 2.0f, Graphics::SCREEN_WARP_TYPE_RIPPLE, SW::kInfinite);
    ASSERT_NE(finite, nullptr);
    ASSERT_NE(infinite, nullptr);
    // Steps of 0.5 are exact in binary, so a life of 2 passes 1.5, 1 and 0.5 here and meets 0
    // exactly on the fourth update.
    for (int step = 1; step <= 3; ++step)
    {
        manager.Animate(0.5f);
        EXPECT_EQ(freed, 0) << "step " << step;
    }
    EXPECT_EQ(manager.ListHead(Graphics::SCREEN_WARP_TYPE_LENS), finite);
    manager.Animate(0.5f); // life 0
    EXPECT_EQ(freed, 1) << "freed with its callback when its life reaches 0";
    EXPECT_EQ(manager.ListHead(Graphics::SCREEN_WARP_TYPE_LENS), nullptr);

    // The infinite warp: t = life / duration runs down to 0 and, once its
    // life is below 0, wraps back into (0, 1].
    EXPECT_NEAR(infinite->life / 2.0f, 0.0f, 1e-5f);
    // The fifth update takes the life from 0 to -0.5, which wraps by the duration of 2 to 1.5, or
    // t = 0.75. A life of exactly 0 does not wrap yet, so 0 shows for one update in each cycle.
    const float expected[] = {0.75f, 0.5f, 0.25f, 0.0f, 0.75f};
    for (float t : expected)
    {
        manager.Animate(0.5f);
        EXPECT_NEAR(infinite->life * infinite->iduration, t, 1e-5f);
    }
    EXPECT_EQ(freed, 1);
    EXPECT_EQ(manager.LiveCount(), 1);
}

TEST_F(ScreenWarps, AWarpOfNoDurationIsRefusedWhenInfiniteAndLivesOneUpdateOtherwise)
{
    EXPECT_EQ(Emit({0.5f, 0.5f}, 0.2f, 0.0f, Graphics::SCREEN_WARP_TYPE_RIPPLE, SW::kInfinite), nullptr);
    EXPECT_EQ(Emit({0.5f, 0.5f}, 0.2f, -1.0f, Graphics::SCREEN_WARP_TYPE_LENS, SW::kInfinite), nullptr);
    // The same duration is accepted without kInfinite, because such a warp never has to wrap; the
    // next update frees it with its callback.
    ASSERT_NE(Emit({0.5f, 0.5f}, 0.2f, 0.0f, Graphics::SCREEN_WARP_TYPE_RIPPLE), nullptr);
    manager.Animate(1.0f / 60.0f);
    EXPECT_EQ(freed, 1);
    EXPECT_EQ(manager.LiveCount(), 0);
    // Asked for separately, because Moved() does not notice a NaN.
    for (int i = 0; i < SW::kGrid; ++i)
        for (int j = 0; j < SW::kGrid; ++j)
            ASSERT_TRUE(std::isfinite(SW::UVMap[i][j].x()) && std::isfinite(SW::UVMap[i][j].y()));
}

// Durations read from records: each of these has no period.
TEST_F(ScreenWarps, ADurationWithoutAFinitePeriodIsRefusedWhenInfiniteAndLivesOneUpdateOtherwise)
{
    // 1e-40 is above 0, yet its reciprocal of 1e40 overflows a float, so a test for a positive
    // duration alone would let it through.
    const float durations[] = {1e-40f, NAN, INFINITY, -INFINITY};
    for (float duration : durations)
    {
        SCOPED_TRACE(duration);
        freed = 0;
        EXPECT_EQ(Emit({0.5f, 0.5f}, 0.2f, duration, Graphics::SCREEN_WARP_TYPE_RIPPLE, SW::kInfinite), nullptr);
        ASSERT_NE(Emit({0.5f, 0.5f}, 0.2f, duration, Graphics::SCREEN_WARP_TYPE_SHOCKWAVE), nullptr);
        // No time passes, so the warp must go because of its duration and not because its life ran
        // down; an infinite life never would.
        manager.Animate(0.0f);
        EXPECT_EQ(freed, 1);
        EXPECT_EQ(manager.LiveCount(), 0);
        EXPECT_TRUE(Moved().empty());
    }
}

// A position or radius far off the grid, or no number, keeps the range within
// the grid (or empty) instead of converting out of an int's range.
TEST_F(ScreenWarps, TheRangeOfAWarpFarOffTheGridOrOfNoNumberStaysInsideTheGrid)
{
    const struct
    {
        float x, y, r;
        bool empty;
    } cases[] = {
        {1e30f, 0.5f, 0.1f, true}, {-1e30f, 0.5f, 0.1f, true}, {0.5f, 0.5f, 1e30f, false},
        {NAN, 0.5f, 0.1f, true},   {0.5f, 0.5f, NAN, true},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.x << ", " << c.y << ", " << c.r);
        int iMin, iMax, jMin, jMax;
        SW::GetUVMapRange(iMin, iMax, jMin, jMax, c.x, c.y, c.r);
        EXPECT_GE(iMin, 0);
        // The upper bound is exclusive, so with 15 as its limit the last point visited is 14.
        EXPECT_LE(iMax, 15);
        EXPECT_GE(jMin, 0);
        EXPECT_LE(jMax, 15);
        // One empty axis is enough, since a loop over both then visits nothing.
        EXPECT_EQ(iMin >= iMax || jMin >= jMax, c.empty);
    }
}

TEST_F(ScreenWarps, The129thWarpIsRefusedAndAFreedOneMakesRoom)
{
    SW::Warp* first = nullptr;
    for (int i = 0; i < SW::kMaxWarps; ++i)
    {
        // Cycling through six types shows that the limit counts all warps together and not each
        // type's list.
        SW::Warp* warp = Emit({0.5f, 0.5f}, 0.1f, 1.0f, Graphics::eScreenWarpTypes(i % 6));
        ASSERT_NE(warp, nullptr) << i;
        first = first ? first : warp;
    }
    EXPECT_EQ(Emit({0.5f, 0.5f}, 0.1f, 1.0f, Graphics::SCREEN_WARP_TYPE_LENS), nullptr);
    manager.FreeWarp(first);
    EXPECT_EQ(freed, 1);
    EXPECT_NE(Emit({0.5f, 0.5f}, 0.1f, 1.0f, Graphics::SCREEN_WARP_TYPE_LENS), nullptr);
    manager.ClearAll();
    EXPECT_EQ(freed, 1) << "clearing calls no callback";
    EXPECT_EQ(manager.LiveCount(), 0);
    // Freeing null must be harmless, even with no warp left.
    manager.FreeWarp(nullptr);
}

TEST_F(ScreenWarps, WithNoWarpTheGridRestsAndNothingIsAnimated)
{
    manager.Animate(0.5f);
    EXPECT_FALSE(SW::RenderThisFrame) << "the copy is drawn as one quad";
    EXPECT_TRUE(Moved().empty());
}

TEST(ScreenWarpGrid, TheStripOf480IndicesCoversEveryCellOfTheGrid)
{
    uint16_t indices[SW::kStripIndices];
    SW::GridStripIndices(indices);
    // Band 0 runs forwards, its last pair closing on (14, 1); band 1 backwards.
    const struct
    {
        // Vertex (x, y) has the index y * 16 + x. Positions 30 to 32 hold 15, 30 and 31, the
        // triangle that completes cell (14, 0); position 33 then steps down to 47 in the next row.
        int at, index;
    } marks[] = {{0, 0}, {1, 16}, {2, 1}, {30, 15}, {31, 30}, {32, 31}, {33, 47}, {62, 16}, {63, 33}, {479, 255}};
    for (const auto& m : marks)
        EXPECT_EQ(indices[m.at], m.index) << "index " << m.at;
    std::map<std::pair<int, int>, int> cells;
    for (int t = 0; t + 2 < SW::kStripIndices; ++t)
    {
        // In a strip each index from the third on forms a triangle with the two before it. One
        // that repeats an index has no area and only serves to turn the strip.
        const int a = indices[t], b = indices[t + 1], c = indices[t + 2];
        if (a == b || b == c || a == c)
            continue;
        const int x0 = std::min({a % 16, b % 16, c % 16}), x1 = std::max({a % 16, b % 16, c % 16});
        const int y0 = std::min({a / 16, b / 16, c / 16}), y1 = std::max({a / 16, b / 16, c / 16});
        ASSERT_LE(x1 - x0, 1) << "triangle " << t << " spans more than one cell";
        ASSERT_LE(y1 - y0, 1) << "triangle " << t;
        // The lowest x and y of a triangle name its cell, as it spans no more than one.
        ++cells[{x0, y0}];
    }
    EXPECT_EQ(cells.size(), 225u);
    // Two triangles fill a cell; the turns between bands may add another, so the count is a lower
    // bound.
    for (const auto& [cell, triangles] : cells)
        EXPECT_GE(triangles, 2) << cell.first << ", " << cell.second;
}

} // namespace
