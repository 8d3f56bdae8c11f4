/*
 * Checks the overlap tests for spheres, boxes, triangles and segments against tables of cases
 * worked out by hand, with pairs that just touch and just miss. The box test is also compared with
 * a slower second method, which clips random triangles by the planes of the box. In these tables
 * touching counts as a hit, while a segment that lies in the triangle's plane does not.
 */
#include "Engine/Math/Collision.h"

#include "Tests/Engine/Math/MathTesting.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using Math::Vector;
using Math::Vector4;

// No centre is passed, so the end points are relative to the centre of the ball. The "too short"
// segment lies inside the ball and still gives false: a length of 1e-8 is treated as no segment.
TEST(SphereEdgeTest, SegmentsAgainstTheUnitBall)
{
    struct Case
    {
        const char* name;
        Vector a, b;
        bool hit;
    } const cases[] = {
        {"through", Vector(-2, 0, 0), Vector(2, 0, 0), true},
        {"inside", Vector(-0.1f, 0, 0), Vector(0.1f, 0, 0), true},
        {"tangent", Vector(-2, 1, 0), Vector(2, 1, 0), true},
        {"passes by", Vector(-2, 1.01f, 0), Vector(2, 1.01f, 0), false},
        {"ends before", Vector(-3, 0, 0), Vector(-2, 0, 0), false},
        {"starts after", Vector(2, 0, 0), Vector(3, 0, 0), false},
        {"ends inside", Vector(-3, 0, 0), Vector(0, 0, 0), true},
        {"too short", Vector(0, 0, 0), Vector(0, 0, 1e-8f), false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Math::SphereEdgeTest(1.0f, c.a, c.b), c.hit) << c.name;
}

TEST(TriSphereOverlap, CornersEdgesAndFace)
{
    // A right triangle in the plane z = 0 whose long side is x + y = 4. The centre (3, 3, 0) lies
    // in that plane but (6 - 4) / sqrt(2), about 1.41, from the long side, so a radius of 0.5
    // misses.
    const Vector a(0, 0, 0), b(4, 0, 0), c(0, 4, 0);
    struct Case
    {
        const char* name;
        Vector4 sphere;
        bool hit;
    } const cases[] = {
        {"corner inside", Vector4(4.5f, 0, 0, 1), true},
        {"edge through", Vector4(2, -0.5f, 0, 1), true},
        {"over the face", Vector4(1, 1, 0.9f, 1), true},
        {"touching the face", Vector4(1, 1, 1, 1), true},
        {"above the face", Vector4(1, 1, 1.1f, 1), false},
        {"near the plane, outside", Vector4(3, 3, 0, 0.5f), false},
        {"far", Vector4(10, 10, 10, 1), false},
        {"containing all", Vector4(1, 1, 0, 100), true},
    };
    for (const Case& t : cases)
        EXPECT_EQ(Math::TriSphereOverlap(t.sphere, a, b, c), t.hit) << t.name;
    // A degenerate triangle is its edges.
    EXPECT_TRUE(Math::TriSphereOverlap(Vector4(2, 0.5f, 0, 0.6f), a, b, Vector(2, 0, 0)));
    // All three corners lie on the x axis and the centre is 0.5 away from it, so radius 0.6
    // reaches the edges and 0.4 does not.
    EXPECT_FALSE(Math::TriSphereOverlap(Vector4(2, 0.5f, 0, 0.4f), a, b, Vector(2, 0, 0)));
}

TEST(TriBoxOverlap, SeparatingAxes)
{
    // The box reaches from -1 to 1 on each axis. Its corner (1, 1, 0) has x + y = 2: the "edge
    // axis" triangle has its nearest edge on x + y = 2.1 and misses, while the touching one has it
    // on x + y = 2.
    const Vector centre(0, 0, 0), half(1, 1, 1);
    struct Case
    {
        const char* name;
        Vector a, b, c;
        bool hit;
    } const cases[] = {
        {"inside", Vector(-0.5f, 0, 0), Vector(0.5f, 0, 0), Vector(0, 0.5f, 0), true},
        {"around", Vector(-10, -10, 0), Vector(10, -10, 0), Vector(0, 10, 0), true},
        {"beyond x", Vector(2, 0, 0), Vector(3, 0, 0), Vector(2, 1, 0), false},
        {"touching a face", Vector(1, 0, 0), Vector(3, 0, 0), Vector(2, 1, 0), true},
        // Only the triangle's plane separates (x + y + z = 3 touches the corner).
        {"plane", Vector(3, 0, 0), Vector(0, 3, 0), Vector(0, 0, 3.1f), false},
        {"plane touching", Vector(3, 0, 0), Vector(0, 3, 0), Vector(0, 0, 3), true},
        // Beside the box's edge at x = y = 1: the box axes and the plane (z = 0)
        // overlap; the cross product of the edge ab with the z axis separates.
        {"edge axis", Vector(1.6f, 0.5f, 0), Vector(0.5f, 1.6f, 0), Vector(3, 3, 0), false},
        {"edge axis touching", Vector(1.5f, 0.5f, 0), Vector(0.5f, 1.5f, 0), Vector(3, 3, 0), true},
    };
    for (const Case& t : cases)
        EXPECT_EQ(Math::TriBoxOverlap(centre, half, t.a, t.b, t.c), t.hit) << t.name;
}

// Oracle: the triangle clipped by the box's six planes keeps some area or point.
bool ClipOverlap(const Vector& centre, const Vector& half, const Vector& a, const Vector& b, const Vector& c)
{
    // The polygon starts as the triangle and each of the six planes cuts off what lies outside it.
    // What remains after the last cut is the part shared with the box.
    std::vector<Vector> poly = {a, b, c};
    for (int axis = 0; axis < 3; ++axis)
        for (float side : {-1.0f, 1.0f})
        {
            const float limit = centre.data[axis] + side * half.data[axis];
            // `side` turns the comparison round for the lower plane. With side -1 and limit -1, a
            // point at -0.5 gives -1 * 0.5 = -0.5 and is inside. A point on the plane gives 0 and
            // is kept, so touching counts here as well.
            auto inside = [&](const Vector& p) { return side * (p.data[axis] - limit) <= 0.0f; };
            std::vector<Vector> next;
            for (size_t i = 0; i < poly.size(); ++i)
            {
                const Vector& p = poly[i];
                const Vector& q = poly[(i + 1) % poly.size()];
                if (inside(p))
                    next.push_back(p);
                if (inside(p) != inside(q))
                {
                    // One end is inside and the other is not, so their coordinates on this axis
                    // differ and the divisor is not zero.
                    const float s = (limit - p.data[axis]) / (q.data[axis] - p.data[axis]);
                    Vector r;
                    Math::Lerp(r, p, q, s);
                    next.push_back(r);
                }
            }
            poly = std::move(next);
            if (poly.empty())
                return false;
        }
    return true;
}

TEST(TriBoxOverlap, AgreesWithClippingOverRandomTriangles)
{
    // The fixed seed gives the same triangles on each run, so the sample number in a failure
    // message finds the same case again.
    MathTesting::Random rng(71);
    int hits = 0;
    for (int n = 0; n < 20000; ++n)
    {
        const Vector centre = rng.Vec(-1, 1), half = rng.Vec(0.2f, 1.5f);
        const Vector a = rng.Vec(-3, 3), b = rng.Vec(-3, 3), c = rng.Vec(-3, 3);
        const bool expected = ClipOverlap(centre, half, a, b, c);
        ASSERT_EQ(Math::TriBoxOverlap(centre, half, a, b, c), expected) << "sample " << n;
        hits += expected;
    }
    EXPECT_GT(hits, 2000); // both answers well represented
    EXPECT_LT(hits, 18000);
}

TEST(TriLineOverlap, SegmentsAgainstATriangle)
{
    // The expected t is the fraction of the way from p to q. "from below" goes from z = -1 to z =
    // 3 and crosses z = 0 after 1 of 4 units, so t is 0.25. tMax and not q ends the search: "ray
    // past q" goes from z = 2 to z = 1 and hits at t = 2, below its tMax of 3.
    const Vector a(0, 0, 0), b(2, 0, 0), c(0, 2, 0);
    struct Case
    {
        const char* name;
        Vector p, q;
        float tMax;
        bool hit;
        float t;
    } const cases[] = {
        {"through the face", Vector(0.5f, 0.5f, 1), Vector(0.5f, 0.5f, -1), 1.0f, true, 0.5f},
        {"from below", Vector(0.5f, 0.5f, -1), Vector(0.5f, 0.5f, 3), 1.0f, true, 0.25f},
        {"on an edge", Vector(1, 0, 1), Vector(1, 0, -1), 1.0f, true, 0.5f},
        {"on a corner", Vector(0, 2, 1), Vector(0, 2, -1), 1.0f, true, 0.5f},
        {"on the hypotenuse", Vector(1, 1, 1), Vector(1, 1, -1), 1.0f, true, 0.5f},
        {"outside", Vector(1.5f, 1.5f, 1), Vector(1.5f, 1.5f, -1), 1.0f, false, 0},
        {"beyond tMax", Vector(0.5f, 0.5f, 1), Vector(0.5f, 0.5f, -1), 0.4f, false, 0},
        {"ends before", Vector(0.5f, 0.5f, 3), Vector(0.5f, 0.5f, 1), 1.0f, false, 0},
        {"behind the start", Vector(0.5f, 0.5f, -1), Vector(0.5f, 0.5f, -3), 1.0f, false, 0},
        {"in the plane", Vector(-1, 0.5f, 0), Vector(3, 0.5f, 0), 1.0f, false, 0},
        {"ray past q", Vector(0.5f, 0.5f, 2), Vector(0.5f, 0.5f, 1), 3.0f, true, 2.0f},
    };
    for (const Case& t : cases)
    {
        // No case expects a negative t, so -7 still standing afterwards shows that the call did
        // not write a result.
        float hitT = -7.0f;
        EXPECT_EQ(Math::TriLineOverlap(hitT, t.p, t.q, a, b, c, t.tMax), t.hit) << t.name;
        EXPECT_FLOAT_EQ(hitT, t.hit ? t.t : -7.0f) << t.name; // written only on a hit
    }
}

} // namespace
