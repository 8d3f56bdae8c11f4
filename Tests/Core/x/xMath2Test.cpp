/*
 * Checks the 2D helpers with worked numbers: the nearest point on a segment, vector arithmetic and
 * rectangle scaling.
 */
#include "Core/x/xMath2.h"

#include <gtest/gtest.h>

namespace {

TEST(xMath2, NearestPointOnASegment)
{
    struct Case
    {
        float px, py;
        float ox, oy, t;
    } const cases[] = {
        {-1, 5, 0, 0, 0},     // before a
        {12, -3, 10, 0, 1},   // past b
        {2.5f, 4, 2.5f, 0, 0.25f},
        {10, 1, 10, 0, 1},
    };
    for (const Case& c : cases)
    {
        float ox = -1, oy = -1;
        // The segment runs from (0, 0) to (10, 0); x = 2.5 gives t = 0.25, and beyond the ends t
        // stays at 0 or 1.
        EXPECT_FLOAT_EQ(xMath2NearestPointOnLine(ox, oy, c.px, c.py, 0, 0, 10, 0), c.t);
        EXPECT_FLOAT_EQ(ox, c.ox);
        EXPECT_FLOAT_EQ(oy, c.oy);
    }
    float ox, oy; // a point segment
    // With both ends equal there is no length to divide by, so the answer is t = 0 and the point
    // itself.
    EXPECT_EQ(xMath2NearestPointOnLine(ox, oy, 5, 5, 1, 2, 1, 2), 0.0f);
    EXPECT_EQ(ox, 1.0f);
    EXPECT_EQ(oy, 2.0f);
}

TEST(xMath2, VectorsAndRects)
{
    xVec2 v{1, 2};
    v += {1, 1};
    v *= 2.0f;
    v -= {1, 0};
    v.AddScale({1, 1}, 0.5f);
    // Step by step: (2, 3), (4, 6), (3, 6), (3.5, 6.5).
    EXPECT_EQ(v.x, 3.5f);
    EXPECT_EQ(v.y, 6.5f);
    const xVec2 p = xVec2{2, 3} * xVec2{4, 5};
    EXPECT_EQ(p.x, 8.0f);
    EXPECT_EQ(p.dot({1, 1}), 23.0f);
    EXPECT_EQ((xVec2{3, 4}.length2()), 25.0f);

    basic_rect<float> r{1, 2, 3, 4};
    // Scaling moves the corner too: x, y, w, h become 2, 1, 6, 2, so the right edge is 2 + 6 = 8.
    r.scale(2, 0.5f);
    float l, t, rr, b;
    r.get_bounds(l, t, rr, b);
    EXPECT_EQ(l, 2.0f);
    EXPECT_EQ(t, 1.0f);
    EXPECT_EQ(rr, 8.0f);
    EXPECT_EQ(b, 3.0f);
}

} // namespace
