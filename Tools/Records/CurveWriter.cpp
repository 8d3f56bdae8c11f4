// The curve baker.
#include "Tools/Records/CurveWriter.h"

#include "Core/x/xMath.h"
#include "Engine/Math/CubicSpline.h"
#include "Tools/Pack/ByteWriter.h"

#include <algorithm>
#include <cmath>

namespace Tools {

namespace {

using ControlPoint = std::array<float, 3>;

// One segment's cubic per axis in power form, a[0] u^3 + a[1] u^2 + a[2] u + a[3],
// from the Catmull-Rom points p0 (before), p1, p2 (the segment's ends) and p3
// (after), together with the stored coefficients c0..c3 (twice those).
struct Segment
{
    float c[4][3];  // stored: c[k][axis]
    float a[3][4];  // power form: a[axis][k]
};

// The curve passes through p1 at u = 0 and p2 at u = 1: the four stored coefficients add up to 2
// p2, which the factor 0.5 halves. p0 and p3 shape the tangents.
Segment CatmullRom(const ControlPoint& p0, const ControlPoint& p1, const ControlPoint& p2, const ControlPoint& p3)
{
    Segment s{};
    for (int i = 0; i < 3; ++i)
    {
        s.c[0][i] = 2.0f * p1[i];
        s.c[1][i] = p2[i] - p0[i];
        s.c[2][i] = 2.0f * p0[i] - 5.0f * p1[i] + 4.0f * p2[i] - p3[i];
        s.c[3][i] = -p0[i] + 3.0f * p1[i] - 3.0f * p2[i] + p3[i];
        // The stored form runs from the constant term up and the power form from u^3 down, hence 3
        // - k: a[i][0] is half of c[3][i].
        for (int k = 0; k < 4; ++k)
            s.a[i][k] = 0.5f * s.c[3 - k][i];
    }
    return s;
}

// Horner's scheme, with the highest power first as Segment::a holds it.
float Eval(const float* a, float u)
{
    return ((a[0] * u + a[1]) * u + a[2]) * u + a[3];
}

nlohmann::json Vec(const float* v)
{
    return {{"x", v[0]}, {"y", v[1]}, {"z", v[2]}};
}

} // namespace

// Checks the points first, then makes one pass over the segments that gathers coefficients,
// running length and bounds together. The parameters follow in a second pass, since they need the
// whole length.
nlohmann::json CurveRecord(const CurveDesc& desc, const std::string& where)
{
    const std::vector<ControlPoint>& p = desc.points;
    const size_t n = p.size();
    const size_t needed = desc.closed ? 3 : 2;
    if (n < needed)
        Fail(where, std::string(desc.closed ? "a closed" : "an open") + " curve needs at least " +
                        std::to_string(needed) + " points, " + std::to_string(n) + " given");
    // Comes before the search for equal neighbours, because a NaN compares unequal even to itself
    // and would slip through there.
    for (size_t i = 0; i < n; ++i)
        for (float v : p[i])
            if (!std::isfinite(v))
                Fail(where + ".points[" + std::to_string(i) + "]", "a coordinate is not a finite number");
    // Four points make three segments when open and four when closed, the last one leading back to
    // point 0.
    const size_t segments = desc.closed ? n : n - 1;
    // The comparison is exact. The remainder wraps just for a loop's last segment, so a first
    // point repeated at the end is reported as points[0].
    for (size_t i = 0; i < segments; ++i)
        if (p[i] == p[(i + 1) % n])
            Fail(where + ".points[" + std::to_string((i + 1) % n) + "]",
                 "at the same place as the point before it (a segment without length" +
                     std::string(desc.closed ? "; a closed curve's first point is not repeated at its end)" : ")"));

    // The neighbours of point i: round the loop, or mirrored about the ends.
    const auto at = [&](ptrdiff_t i) -> ControlPoint {
        // Adding n first keeps the remainder from going negative: with n = 4, index -1 gives 3 and
        // index 5 gives 1.
        if (desc.closed)
            return p[size_t((i + ptrdiff_t(n)) % ptrdiff_t(n))];
        // Ends at 1 and 3 on an axis put the mirrored point at -1. This needs a second point,
        // which the minimum count ensures.
        if (i < 0)
            return {2 * p[0][0] - p[1][0], 2 * p[0][1] - p[1][1], 2 * p[0][2] - p[1][2]};
        if (i >= ptrdiff_t(n))
            return {2 * p[n - 1][0] - p[n - 2][0], 2 * p[n - 1][1] - p[n - 2][1], 2 * p[n - 1][2] - p[n - 2][2]};
        return p[size_t(i)];
    };

    nlohmann::json coefficients = nlohmann::json::array(), lengths = nlohmann::json::array();
    std::vector<float> cumulative;
    // Starting at the first point, which lies on the curve, keeps the origin from widening the
    // bounds.
    float lo[3] = {p[0][0], p[0][1], p[0][2]}, hi[3] = {p[0][0], p[0][1], p[0][2]};
    float total = 0.0f;
    for (size_t i = 0; i < segments; ++i)
    {
        const auto k = ptrdiff_t(i);
        const Segment s = CatmullRom(at(k - 1), at(k), at(k + 1), at(k + 2));
        coefficients.push_back({{"c", {Vec(s.c[0]), Vec(s.c[1]), Vec(s.c[2]), Vec(s.c[3])}}});
        // The constant term is left out, as it moves the segment without changing its length. The
        // sum runs on, so SegmentLengths holds the length up to each segment's end.
        total += Math::CubicArcLength(s.a[0], s.a[1], s.a[2], 0.0, 1.0);
        cumulative.push_back(total);
        lengths.push_back(total);
        // The bounds hold the segment's ends and the extremes between them,
        // where an axis's derivative 3 a0 u^2 + 2 a1 u + a2 is 0.
        for (int axis = 0; axis < 3; ++axis)
        {
            const float* a = s.a[axis];
            float roots[2];
            const int count = xMathSolveQuadratic(3.0f * a[0], 2.0f * a[1], a[2], &roots[0], &roots[1]);
            // Room for both ends and at most two roots. Roots outside 0 to 1 belong to parts of
            // the cubic beyond this segment.
            float candidates[4] = {0.0f, 1.0f};
            int m = 2;
            for (int r = 0; r < count; ++r)
                if (roots[r] > 0.0f && roots[r] < 1.0f)
                    candidates[m++] = roots[r];
            for (int c = 0; c < m; ++c)
            {
                const float v = Eval(a, candidates[c]);
                lo[axis] = std::min(lo[axis], v);
                hi[axis] = std::max(hi[axis], v);
            }
        }
    }
    // One more entry than there are segments. Segments of length 2 and 6 accumulate to 2 and 8 and
    // give 0, 0.25, 1; the final 1 is written directly, free of rounding.
    nlohmann::json params = nlohmann::json::array({0.0f});
    for (size_t i = 0; i + 1 < segments; ++i)
        params.push_back(cumulative[i] / total);
    params.push_back(1.0f);

    return {{"ClosedCurve", desc.closed ? 1 : 0},
            {"LowBounds", Vec(lo)},
            {"HighBounds", Vec(hi)},
            {"Coefficients", coefficients},
            {"SegmentLengths", lengths},
            {"ParamValues", params}};
}

} // namespace Tools
