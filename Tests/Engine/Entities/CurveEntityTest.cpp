// Curve entities over curves baked by the tools: creation and refusal, bounds,
// projection of points, advancing along open and closed curves.
#include "Engine/Entities/CurveEntity.h"

#include "Core/x/xStrHash.h"
#include "Tests/fixtures/PackReader.h"
#include "Tests/fixtures/RenderAssetWorld.h"
#include "Tools/Records/CurveWriter.h"
#include "Tools/Root/Description.h"

#include <gtest/gtest.h>

#include <cmath>

namespace CurveEntityTest {

using Fixtures::RenderAssetWorld;
using nlohmann::json;

// Checks curve entities against the data they were made from. Each test bakes, writes or packs a
// curve record, registers it in a world under a uid, activates it and compares the live entity's
// answers with the record, the source points or a dense scan of the spline. The entity pointers
// belong to the world, so tests keep the world alive while they use them. The world's reports
// serve as failure text, and in the refusal cases they are themselves checked. Curve parameters
// run from 0 to 1, and -1 stands for no guess or no range.
constexpr uint64_t kOpen = 0x100, kClosed = 0x200;

// A bent path over the ground rising towards its end.
const Tools::CurveDesc kBent{{{0, 0, 0}, {4, 0, 2}, {8, 1, 0}, {12, 2, 3}, {14, 4, 8}}, false};
// A rough circle of radius 5 in the x-z plane.
const Tools::CurveDesc kLoop{{{5, 0, 0}, {0, 0, 5}, {-5, 0, 0}, {0, 0, -5}}, true};

// Copies the first three components only, since ProjectPoint takes its target as a Vector3 while
// the spline answers in Math::Vector.
Math::Vector3 V3(const Math::Vector& v)
{
    return {{v.data[0], v.data[1], v.data[2]}};
}

// The root of the difference's dot product with itself, so the order of a and b does not matter:
// (0, 0, 0) and (3, 4, 0) give sqrt(9 + 16) = 5.
float Distance(const Math::Vector& a, const Math::Vector& b)
{
    Math::Vector d;
    Math::Sub(d, a, b);
    return std::sqrt(Math::Dot3(d, d));
}

struct CurveWorld : RenderAssetWorld
{
    // Bakes, registers and activates in that order, because activation looks the record up by its
    // uid. The result is null when the entity is refused, so callers assert on it before use.
    World::CurveEntity* Curve(uint64_t uid, const Tools::CurveDesc& desc)
    {
        Record(uid, "Curve", Tools::CurveRecord(desc, "curve"));
        return Activate<World::CurveEntity>(uid);
    }
};

// Runs activation and deactivation twice over one registered record, which shows both that the
// record can be used again and that the second pass leaves the heap as the first did.
TEST(CurveEntity, ComesAliveOnItsRecordAndGoesWithoutATrace)
{
    CurveWorld world;
    const json record = Tools::CurveRecord(kBent, "curve");
    world.Record(kOpen, "Curve", record);
    size_t freeAfterFirst = 0;
    // The first round only sets the baseline, as it may leave lasting allocations behind. The
    // second is the one that can show a leak.
    for (int round = 0; round < 2; ++round)
    {
        auto* curve = world.Activate<World::CurveEntity>(kOpen);
        ASSERT_NE(curve, nullptr) << world.reports;
        EXPECT_EQ(curve->typeID, world.Handle(kOpen)->typeID);
        EXPECT_FALSE(curve->IsClosed());
        // An open curve has one segment between each pair of neighbouring points, so five points
        // give 4. A closed curve gets one more to return to its start.
        EXPECT_EQ(curve->spline->numSegments, 4);
        // Segment indices run from 0 to 3 here, so -1 cannot be taken for a cached segment.
        EXPECT_EQ(curve->spline->savedSegment, -1) << "the evaluation cache starts empty";
        // The last of the four entries is expected to be the length of the whole curve, so the
        // array holds running totals and not one length per segment.
        EXPECT_FLOAT_EQ(curve->spline->ApproximateLength(), record["SegmentLengths"][3].get<float>());

        Math::Vector3 lo, hi;
        curve->GetOBB(lo, hi);
        // Compared exactly, without a tolerance: the bounds must be the record's own floats, not
        // values computed anew.
        for (int axis = 0; axis < 3; ++axis)
        {
            const char* name[] = {"x", "y", "z"};
            EXPECT_EQ(lo.data[axis], record["LowBounds"][name[axis]].get<float>());
            EXPECT_EQ(hi.data[axis], record["HighBounds"][name[axis]].get<float>());
        }
        // The path runs through its points at the joints' parameters.
        for (size_t i = 0; i < kBent.points.size(); ++i)
        {
            // The open curve's record holds a parameter for each point, five for four segments, so
            // the point's index also finds its parameter.
            const Math::Vector p = curve->spline->GetPoint(record["ParamValues"][i].get<float>());
            const auto& q = kBent.points[i];
            EXPECT_LT(Distance(p, Math::Vector(q[0], q[1], q[2])), 1e-4f) << "point " << i;
        }
        // The entity is gone after this, so curve must not be used below. The heap is measured
        // only now, with the handle already empty.
        world.Deactivate(kOpen);
        EXPECT_EQ(world.Handle(kOpen)->entity, nullptr);
        if (round == 0)
            freeAfterFirst = RenderAssetWorld::HeapFree();
        else
            EXPECT_EQ(RenderAssetWorld::HeapFree(), freeAfterFirst);
    }
    EXPECT_EQ(world.reports, "");
}

// Each case spoils one array of a good record. Activation must then give null, and the report must
// name the count that was found.
TEST(CurveEntity, RecordsShortOfSegmentsLengthsOrParametersAreRefused)
{
    const json baked = Tools::CurveRecord(kBent, "curve");
    const struct
    {
        const char* what;
        const char* array; // emptied or shortened
        // How many leading entries stay; the rest are erased.
        size_t keep;
        const char* report;
    } cases[] = {
        {"no segments", "Coefficients", 0, "0 segments"},
        {"fewer lengths", "SegmentLengths", 3, "3 lengths"},
        {"no lengths", "SegmentLengths", 0, "0 lengths"},
        {"fewer parameters", "ParamValues", 3, "3 parameters"},
    };
    // Runs on through the four cases, so the accepted record after the loop gets 0x504.
    uint64_t uid = 0x500;
    for (const auto& c : cases)
    {
        // A fresh world for each case, since the word "refused" left in the reports by an earlier
        // case would satisfy the checks of a later one.
        CurveWorld world;
        // A copy, so that the damage of one case does not carry over to the next.
        json record = baked;
        record[c.array].erase(record[c.array].begin() + static_cast<ptrdiff_t>(c.keep), record[c.array].end());
        world.Record(uid, "Curve", record);
        EXPECT_EQ(world.Activate<World::CurveEntity>(uid), nullptr) << c.what;
        EXPECT_NE(world.reports.find("refused"), std::string::npos) << c.what << ": " << world.reports;
        EXPECT_NE(world.reports.find(c.report), std::string::npos) << c.what << ": " << world.reports;
        ++uid;
    }
    // As many parameters as segments is enough.
    CurveWorld world;
    json record = baked;
    // Leaves 4 of the 5 parameters for 4 segments. Together with the refused case of 3, this fixes
    // the limit at the number of segments, not the number of points.
    record["ParamValues"].erase(record["ParamValues"].end() - 1);
    world.Record(uid, "Curve", record);
    EXPECT_NE(world.Activate<World::CurveEntity>(uid), nullptr) << world.reports;
}

TEST(CurveEntity, ProjectsPointsOntoTheCurve)
{
    CurveWorld world;
    World::CurveEntity* curve = world.Curve(kOpen, kBent);
    ASSERT_NE(curve, nullptr) << world.reports;

    // A point on the curve at 0.4 with no guess.
    const Math::Vector on = curve->spline->GetPoint(0.4f);
    // Values that no projection can answer, so an output left unwritten fails the checks below.
    float u = -9.0f, dist = -9.0f;
    const Math::Vector found = curve->ProjectPoint(V3(on), &u, &dist, -1.0f, -1.0f, -1.0f);
    EXPECT_NEAR(u, 0.4f, 0.001f);
    EXPECT_NEAR(dist, 0.0f, 0.01f);
    EXPECT_LT(Distance(found, on), 0.01f);

    // Points on and off the curve, with and without a guess: no farther than the
    // nearest of a fine scan, within what the refinement leaves.
    const struct
    {
        Math::Vector3 p;
        // Besides usable guesses the table has -1, 2 and NaN, which are not parameters of the
        // curve. They must still lead to a result as good as the scan's.
        float guess;
    } cases[] = {
        {{{2, 3, 1}}, -1.0f}, {{{9, -2, 0}}, -1.0f}, {{{13, 5, 9}}, 2.0f},   {{{-3, 0, -2}}, -1.0f},
        {{{7, 1, 1}}, 0.5f},  {{{12, 2, 3}}, 0.9f},  {{{4, 0.5f, 2}}, 0.2f}, {{{6, 0, 1}}, NAN},
    };
    for (const auto& c : cases)
    {
        const Math::Vector target(c.p.data[0], c.p.data[1], c.p.data[2]);
        // The scan takes 2001 samples, 0.0005 apart. Its minimum cannot be below the true one, so
        // a projection that does better than the scan passes too.
        float nearest = INFINITY;
        for (int i = 0; i <= 2000; ++i)
            nearest = std::fmin(nearest, Distance(curve->spline->GetPoint(i / 2000.0f), target));
        float cu = -9.0f, cd = -9.0f;
        const Math::Vector point = curve->ProjectPoint(c.p, &cu, &cd, c.guess, -1.0f, -1.0f);
        // Also rejects NaN, for which both comparisons are false.
        EXPECT_TRUE(cu >= 0.0f && cu <= 1.0f) << cu;
        // The distance must belong to the returned point and be a plain length, not a squared one.
        EXPECT_NEAR(cd, Distance(point, target), 1e-4f);
        EXPECT_LT(cd, nearest + 0.05f) << "guess " << c.guess << " at " << cu;
    }
    // Null outputs are allowed.
    curve->ProjectPoint(V3(on), nullptr, nullptr, -1.0f, -1.0f, -1.0f);
}

// Feeds the parabola step samples that coincide. With s0 = s1 = 0.3 and s2 = 0.8 the first two
// heights are the same y, so the three-point denominator (0.3 - 0.8) y + (0.8 - 0.3) y + 0 is 0
// and the vertex is undefined.
TEST(CurveEntity, ParabolaStepsOfCollinearSamplesKeepTheBestSample)
{
    CurveWorld world;
    World::CurveEntity* curve = world.Curve(kOpen, kBent);
    ASSERT_NE(curve, nullptr) << world.reports;
    const Math::Vector3 p{{4, 0, 2}}; // on the curve at its second point
    const Math::Vector near = curve->spline->GetPoint(0.3f);
    const Math::Vector far = curve->spline->GetPoint(0.8f);
    const Math::Vector target(4, 0, 2);
    // Worked out from the curve instead of written down, so the test does not depend on where the
    // joints' parameters fall.
    const float best = Distance(near, target) < Distance(far, target) ? 0.3f : 0.8f;
    // Two samples at one parameter, or all three: the parabola through them has
    // no vertex (its denominator is 0).
    const struct
    {
        float s0, s1, s2, answer;
    } cases[] = {
        {0.3f, 0.3f, 0.8f, best},
        {0.8f, 0.3f, 0.3f, best},
        {0.6f, 0.6f, 0.6f, 0.6f},
    };
    for (const auto& c : cases)
    {
        // Zeroed, so that entries the call does not fill are still defined numbers when the loop
        // below reads them.
        World::CurveEntity::QuadMinCache cache[4] = {};
        const float u = curve->QuadraticMinimzation(c.s0, c.s1, c.s2, p, 4, cache);
        // Exact equality, because the answer must be one of the given samples and not a value
        // refined near it.
        EXPECT_EQ(u, c.answer) << c.s0 << " " << c.s1 << " " << c.s2;
        for (const auto& entry : cache)
            EXPECT_FALSE(std::isnan(entry.s) || std::isnan(entry.disSqr)) << "no sample at a vertex that is no number";
    }
}

// AdvanceU returns true when the step ends within the range, and false when it stops at a limit,
// wraps or cannot be taken. The table covers the first three, and the end of the test covers a
// distance of NaN.
TEST(CurveEntity, AdvancesAlongOpenAndClosedCurves)
{
    CurveWorld world;
    World::CurveEntity* open = world.Curve(kOpen, kBent);
    World::CurveEntity* closed = world.Curve(kClosed, kLoop);
    ASSERT_NE(open, nullptr) << world.reports;
    ASSERT_NE(closed, nullptr) << world.reports;
    EXPECT_TRUE(closed->IsClosed());
    // The length the curve covers per unit of u at u, measured over a short
    // stretch about it: a step of d moves u by d over it.
    auto speedAt = [](World::CurveEntity* c, float u) {
        // Half the stretch of the central difference. The starts in the table lie at least 0.05
        // from either end, so u - h and u + h stay on the curve.
        const float h = 1e-3f;
        return Distance(c->spline->GetPoint(u + h), c->spline->GetPoint(u - h)) / (2 * h);
    };

    const struct
    {
        const char* what;
        World::CurveEntity* curve;
        float u, distance;
        bool forward;
        // The range the parameter is held to. With both at -1 the whole curve is open to it, and
        // only then does a closed curve wrap.
        float lo, hi;
        // The expected return value, which also chooses the rule by which a NaN expectation is
        // checked.
        bool inside;
        float expected; // NAN: checked by the rule below
    } cases[] = {
        {"open, past the end, stops at 1", open, 0.9f, 100.0f, true, -1, -1, false, 1.0f},
        {"open, before the start, stops at 0", open, 0.1f, 100.0f, false, -1, -1, false, 0.0f},
        {"closed with a range stops at hi", closed, 0.5f, 100.0f, true, 0.2f, 0.6f, false, 0.6f},
        {"closed with a range stops at lo", closed, 0.5f, 100.0f, false, 0.2f, 0.6f, false, 0.2f},
        {"a start outside the range is clamped first", open, 0.9f, 0.0f, true, 0.2f, 0.6f, true, 0.6f},
        {"closed, forward past the end, wraps", closed, 0.9f, 6.0f, true, -1, -1, false, NAN},
        {"closed, backward past the start, wraps", closed, 0.05f, 3.0f, false, -1, -1, false, NAN},
        {"closed, a very long way, wraps at once", closed, 0.5f, 1e30f, true, -1, -1, false, NAN},
        {"inside, forward", open, 0.3f, 0.5f, true, -1, -1, true, NAN},
        {"inside, backward", closed, 0.6f, 0.5f, false, -1, -1, true, NAN},
    };
    for (const auto& c : cases)
    {
        float out = -9.0f;
        EXPECT_EQ(c.curve->AdvanceU(c.u, c.distance, c.forward, out, c.lo, c.hi), c.inside) << c.what;
        EXPECT_TRUE(out >= 0.0f && out <= 1.0f) << c.what << ": " << out;
        if (!std::isnan(c.expected))
            EXPECT_FLOAT_EQ(out, c.expected) << c.what;
        else if (c.inside)
        {
            // Distance over speed at the start gives the expected change of u, so the result is
            // held to the speed at the starting point even for a step of 0.5.
            const float step = c.distance / speedAt(c.curve, c.u);
            EXPECT_NEAR(out, c.forward ? c.u + step : c.u - step, 1e-4f) << c.what;
        }
        else if (c.distance < 1e6f)
        {
            // Wrapped by whole turns of the parameter.
            const float step = c.distance / speedAt(c.curve, c.u);
            // The step of 1e30 is kept out of this branch: a float that large has no fraction left
            // to compare, so only the range check above applies to it.
            const float unwrapped = c.forward ? c.u + step : c.u - step;
            // std::remainder rounds to the nearest whole turn, so 1.1 against 0.1 gives 0, and a
            // tiny error of either sign stays near 0 instead of jumping to almost 1.
            EXPECT_NEAR(std::remainder(unwrapped - out, 1.0f), 0.0f, 1e-5f) << c.what;
            // A loop of radius 5 is about 31 around, so 6 forward from 0.9 is roughly a fifth of a
            // turn and must come out below the start.
            EXPECT_TRUE(c.forward ? out < c.u : out > c.u) << c.what << ": " << out;
        }
    }

    // Short steps cover their distance along the curve, on every segment of
    // curves whose segments differ in length.
    for (World::CurveEntity* curve : {open, closed})
    {
        // The open path's chords add up to about 19.9, so a step of 0.05 moves u by only some
        // 0.0025 on average and stays clear of the end.
        for (float u = 0.05f; u < 0.95f; u += 0.1f)
        {
            float next = -1.0f;
            ASSERT_TRUE(curve->AdvanceU(u, 0.05f, true, next, -1, -1)) << u;
            float covered = 0.0f;
            // Adds up 20 short chords between u and next, which follows the bend more closely than
            // one straight distance would.
            for (int i = 0; i < 20; ++i)
                covered += Distance(curve->spline->GetPoint(u + (next - u) * i / 20),
                                    curve->spline->GetPoint(u + (next - u) * (i + 1) / 20));
            EXPECT_NEAR(covered, 0.05f, 0.001f) << "from " << u << " on the " << (curve == open ? "open" : "closed")
                                                << " curve";
        }
    }

    // A distance that is no number does not move u.
    float out = 0.25f;
    EXPECT_FALSE(closed->AdvanceU(0.5f, NAN, true, out, -1, -1));
    // Still the value set before the call: neither the start 0.5 nor NaN was written.
    EXPECT_EQ(out, 0.25f);
}

TEST(CurveEntity, ACurveThatDoesNotMoveKeepsItsParameter)
{
    // One segment standing still at (1, 2, 3): c0 = 2 (1, 2, 3), the rest 0.
    const json still = {{"x", 0}, {"y", 0}, {"z", 0}};
    // The bounds are left out, and the record must come alive without them. Halving c0 gives the
    // point: 2, 4, 6 become 1, 2, 3.
    const json record = {{"ClosedCurve", 0},
                         {"Coefficients", {{{"c", {{{"x", 2}, {"y", 4}, {"z", 6}}, still, still, still}}}}},
                         {"SegmentLengths", {0.0}},
                         {"ParamValues", {0.0, 1.0}}};
    CurveWorld world;
    world.Record(kOpen, "Curve", record);
    auto* curve = world.Activate<World::CurveEntity>(kOpen);
    ASSERT_NE(curve, nullptr) << world.reports;
    float out = 0.7f;
    // The speed is 0, so no change of u covers the distance. The call must return false and leave
    // out at 0.7.
    EXPECT_FALSE(curve->AdvanceU(0.4f, 1.0f, true, out, -1, -1));
    EXPECT_EQ(out, 0.7f);
    // Every parameter is as near as any other: the projection answers one of them.
    float u = -1.0f, dist = -1.0f;
    // The target lies 1 above the point in z, which is the distance expected below.
    curve->ProjectPoint({{1, 2, 4}}, &u, &dist, -1.0f, -1.0f, -1.0f);
    EXPECT_TRUE(u >= 0.0f && u <= 1.0f) << u;
    EXPECT_FLOAT_EQ(dist, 1.0f);
}

// A curve packed by qxpack's description from its points comes alive on them.
TEST(CurveEntity, ACurvePackedFromPointsIsReadBackOnThem)
{
    // One blob in one parcel of one domain, so the reader below can expect exactly one result.
    const Tools::Json description = {
        {"packs",
         {{{"path", "c.pak"},
           {"domains",
            {{{"name", "curves"},
              {"parcels",
               {{{"blobs",
                  {{{"uid", 0x99},
                    {"curve", {{"points", {{0, 1, 0}, {6, 1, 0}, {6, 3, 6}, {0, 1, 6}}}, {"closed", true}}}}}}}}}}}}}}}};
    CurveWorld world;
    const Tools::GameRoot root = Tools::BuildGameRoot(description, {world.dir.path});
    Fixtures::PackReader pack(*root.Find("c.pak"));
    ASSERT_TRUE(pack.Open());
    const auto blobs = pack.Parcel("curves", Fixtures::ParcelKey(Loader::SECTION_TYPE_PARCEL));
    ASSERT_TRUE(blobs && blobs->size() == 1);
    const Fixtures::ReadBlob& blob = blobs->front();
    // The packed type id is the hash of the kind's name, which ties the packer's output to the
    // name the curve is registered under.
    EXPECT_EQ(blob.typeId, int32_t(xStrHash("Curve")));
    // The packed bytes go in as they are, without baking a record in the test, so the engine reads
    // exactly what the packer wrote.
    world.Register(blob.uid, "Curve", std::vector<uint8_t>(blob.data.begin(), blob.data.end()));
    auto* curve = world.Activate<World::CurveEntity>(0x99);
    ASSERT_NE(curve, nullptr) << world.reports;
    EXPECT_TRUE(curve->IsClosed());
    // Four points, four segments: the last one leads back to the first point.
    ASSERT_EQ(curve->spline->numSegments, 4);

    const float points[4][3] = {{0, 1, 0}, {6, 1, 0}, {6, 3, 6}, {0, 1, 6}};
    Math::Vector3 lo, hi;
    curve->GetOBB(lo, hi);
    for (int i = 0; i < 4; ++i)
    {
        const Math::Vector p(points[i][0], points[i][1], points[i][2]);
        // At its joint's parameter, and found there by projection.
        const float joint = curve->spline->paramValues[i];
        EXPECT_LT(Distance(curve->spline->GetPoint(joint), p), 1e-4f) << i;
        float u = -1.0f, dist = -1.0f;
        curve->ProjectPoint(V3(p), &u, &dist, -1.0f, -1.0f, -1.0f);
        EXPECT_LT(dist, 0.01f) << i << " at " << u;
        // The curve passes through its points, so its bounds must hold them all. Limits are
        // included, as a point may lie on a face of the box.
        for (int axis = 0; axis < 3; ++axis)
            EXPECT_TRUE(lo.data[axis] <= points[i][axis] && points[i][axis] <= hi.data[axis]) << i;
    }
    // The loop closes: its end is its start.
    EXPECT_LT(Distance(curve->spline->GetPoint(1.0f), Math::Vector(0, 1, 0)), 1e-4f);
}

} // namespace CurveEntityTest
