// The curve baker: the cubic runs through every point with matching tangents at
// the joints (and round a loop), the lengths and parameters measure it, the
// bounds hold it tightly; the refusals.
#include "Engine/Math/CubicSpline.h"
#include "Tools/Records/CurveWriter.h"
#include "Tools/Root/Description.h"

#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>
#include <string>
#include <vector>

namespace CurveWriterTest {

using nlohmann::json;

// The baked record read as a Math::CubicSpline over arrays of its own.
struct Baked
{
    // The coefficients of all segments go into one flat array in segment order. The spline only
    // points into the three vectors, so it is set up after they are filled; growing them later, or
    // copying a Baked, would leave it pointing at the wrong memory.
    explicit Baked(const json& r) : record(r)
    {
        for (const json& segment : record["Coefficients"])
            for (const json& c : segment["c"])
                coefficients.push_back({{c["x"].get<float>(), c["y"].get<float>(), c["z"].get<float>()}});
        lengths = record["SegmentLengths"].get<std::vector<float>>();
        params = record["ParamValues"].get<std::vector<float>>();
        spline = {coefficients.data(), lengths.data(), params.data(), static_cast<int>(lengths.size()), -1.0f, -1,
                  -1.0f};
    }

    // The point of segment seg at local parameter u.
    Math::Vector At(size_t seg, float u, bool velocity = false)
    {
        // The segment's share of the parameter runs from params[seg] to params[seg + 1].
        const float t = params[seg] + (params[seg + 1] - params[seg]) * u;
        // GetPoint and GetVelocity take the parameter of the whole curve, so a velocity is
        // measured against t and not against the local u. That makes velocities of neighbouring
        // segments comparable even when their shares differ.
        return velocity ? spline.GetVelocity(t) : spline.GetPoint(t);
    }

    json record;
    std::vector<Math::Vector3> coefficients;
    std::vector<float> lengths, params;
    Math::CubicSpline spline;
};

float Distance(const Math::Vector& a, const Math::Vector& b)
{
    Math::Vector d;
    Math::Sub(d, a, b);
    return std::sqrt(Math::Dot3(d, d));
}

TEST(CurveWriter, TheCurveRunsThroughItsPointsAndIsMeasured)
{
    // The cases are an open curve of four segments, a loop of four points whose fourth segment
    // leads back to the first, and the shortest open curve, a single segment of length 2.
    const Tools::CurveDesc cases[] = {
        {{{0, 0, 0}, {4, 0, 2}, {8, 1, 0}, {12, 2, 3}, {14, 4, 8}}, false},
        {{{5, 0, 0}, {0, 0, 5}, {-5, 0, 0}, {0, 0, -5}}, true},
        {{{1, 1, 1}, {3, 1, 1}}, false},
    };
    for (const Tools::CurveDesc& desc : cases)
    {
        Baked b(Tools::CurveRecord(desc, "curve"));
        const size_t n = desc.points.size();
        // A loop has as many segments as points, since the last point also joins the first; an
        // open curve has one fewer. The parameters hold one value more than the lengths because
        // they include the 0 at the start.
        const size_t segments = desc.closed ? n : n - 1;
        ASSERT_EQ(b.lengths.size(), segments);
        ASSERT_EQ(b.params.size(), segments + 1);
        EXPECT_EQ(b.record["ClosedCurve"], desc.closed ? 1 : 0);
        EXPECT_EQ(b.params.front(), 0.0f);
        EXPECT_EQ(b.params.back(), 1.0f);
        float lo[3] = {INFINITY, INFINITY, INFINITY}, hi[3] = {-INFINITY, -INFINITY, -INFINITY};
        // The lengths add up along the curve, so a segment's own length is its entry less the
        // previous one, which start carries from turn to turn.
        float start = 0.0f;
        for (size_t seg = 0; seg < segments; ++seg)
        {
            const auto& p = desc.points[seg];
            // The modulo matters only for a loop: its segment 3 ends at point 0.
            const auto& q = desc.points[(seg + 1) % n];
            EXPECT_LT(Distance(b.At(seg, 0.0f), Math::Vector(p[0], p[1], p[2])), 1e-4f) << seg;
            EXPECT_LT(Distance(b.At(seg, 1.0f), Math::Vector(q[0], q[1], q[2])), 1e-4f) << seg;
            // The tangent leaving a joint is the one arriving there.
            if (seg + 1 < segments || desc.closed)
            {
                // For the last segment of a loop this compares the velocity at parameter 1 with
                // that at 0. The end of an open curve has no partner and is left out.
                EXPECT_LT(Distance(b.At(seg, 1.0f, true), b.At((seg + 1) % segments, 0.0f, true)), 1e-4f) << seg;
            }
            // Each length measures its segment; each joint's parameter is its
            // share of the whole length.
            float polyline = 0.0f;
            Math::Vector previous = b.At(seg, 0.0f);
            // The segment is measured by 1000 short chords; the first turn adds nothing because it
            // starts at the previous point. The same samples feed the lowest and highest values,
            // which are gathered over all segments before the bounds are compared.
            for (int i = 0; i <= 1000; ++i)
            {
                const Math::Vector point = b.At(seg, i / 1000.0f);
                polyline += Distance(point, previous);
                previous = point;
                for (int axis = 0; axis < 3; ++axis)
                {
                    lo[axis] = std::fmin(lo[axis], point.data[axis]);
                    hi[axis] = std::fmax(hi[axis], point.data[axis]);
                }
            }
            // The tolerance is relative, a thousandth of the segment's length, because chords fall
            // slightly short of a curve and more so on a longer one.
            EXPECT_NEAR(b.lengths[seg] - start, polyline, 1e-3f * polyline) << seg;
            // The last entry of the lengths is the length of the whole curve, so the last
            // parameter comes out as 1.
            EXPECT_NEAR(b.params[seg + 1], b.lengths[seg] / b.lengths.back(), 1e-6f) << seg;
            start = b.lengths[seg];
        }
        // The bounds hold the curve and no more (its extremes lie between points).
        const char* names[] = {"x", "y", "z"};
        for (int axis = 0; axis < 3; ++axis)
        {
            EXPECT_NEAR(b.record["LowBounds"][names[axis]].get<float>(), lo[axis], 1e-3f) << names[axis];
            EXPECT_NEAR(b.record["HighBounds"][names[axis]].get<float>(), hi[axis], 1e-3f) << names[axis];
        }
    }
}

TEST(CurveWriter, CurvesWithoutLengthOrPointsAreRefused)
{
    // Of two equal neighbours the later one is named, so the points 0, 1, 1 give points[2]. A loop
    // that repeats its start has distinct neighbours in the list and fails only at the closing
    // segment, which would have no length; it gets a message of its own.
    const struct
    {
        const char* what;
        Tools::CurveDesc desc;
        const char* error;
    } cases[] = {
        {"one point", {{{1, 2, 3}}, false}, "at least 2 points, 1 given"},
        {"a loop of two", {{{0, 0, 0}, {1, 0, 0}}, true}, "at least 3 points, 2 given"},
        {"a point twice", {{{0, 0, 0}, {1, 0, 0}, {1, 0, 0}}, false}, "curve.points[2]: at the same place"},
        {"a loop back to its start", {{{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 0, 0}}, true},
         "first point is not repeated"},
        {"no number", {{{0, 0, 0}, {NAN, 0, 0}}, false}, "curve.points[1]: a coordinate is not a finite number"},
        {"far away", {{{0, 0, 0}, {INFINITY, 0, 0}}, false}, "not a finite number"},
    };
    for (const auto& c : cases)
    {
        try
        {
            Tools::CurveRecord(c.desc, "curve");
            ADD_FAILURE() << c.what << ": not refused";
        }
        catch (const std::runtime_error& error)
        {
            EXPECT_NE(std::string(error.what()).find(c.error), std::string::npos) << c.what << ": " << error.what();
        }
    }
}

// qxpack's blob form and its mistakes, named by their place.
TEST(CurveWriter, TheDescriptionsMistakesAreNamed)
{
    // The curves are kept as JSON text, and each error begins with blobs[0] because the
    // description built below holds a single blob. An index after the point, as in points[1][1],
    // names the coordinate.
    const struct
    {
        const char* curve;
        const char* error;
    } cases[] = {
        {R"({"closed": true})", "blobs[0].curve: a curve needs its \"points\""},
        {R"({"points": [[0, 0, 0], [1, 0]]})", "blobs[0].curve.points[1]: a point is [x, y, z]"},
        {R"({"points": [[0, 0, 0], [1, "a", 0]]})", "blobs[0].curve.points[1][1]: expected a number"},
        {R"({"points": [[0, 0, 0], [1, 0, 0]], "closed": 1})", "blobs[0].curve.closed: expected true or false"},
        {R"({"points": [[0, 0, 0], [1, 0, 0]], "open": true})", "blobs[0].curve: unknown key \"open\""},
        {R"({"points": [[0, 0, 0], [0, 0, 0]]})", "blobs[0].curve.points[1]: at the same place"},
        {R"({"points": [[0, 0, 0]]})", "blobs[0].curve: an open curve needs at least 2 points"},
    };
    for (const auto& c : cases)
    {
        // The text is parsed here, ahead of the try block, so an error caught below comes from
        // building the root and not from a malformed test case.
        const Tools::Json description = {
            {"packs",
             {{{"path", "c.pak"},
               {"domains",
                {{{"name", "c"}, {"parcels", {{{"blobs", {{{"uid", 1}, {"curve", Tools::Json::parse(c.curve)}}}}}}}}}}}}}};
        try
        {
            // The curves name no files, so the folder given here has no influence on the result.
            Tools::BuildGameRoot(description, {"."});
            ADD_FAILURE() << c.curve << ": not refused";
        }
        catch (const std::runtime_error& error)
        {
            EXPECT_NE(std::string(error.what()).find(c.error), std::string::npos) << c.curve << ": " << error.what();
        }
    }
}

} // namespace CurveWriterTest
