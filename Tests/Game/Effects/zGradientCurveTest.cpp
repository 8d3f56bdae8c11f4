// Gradient curves: the exact curve through sorted points, its table, and mini
// curves, over records written by the tools.
#include "Game/Effects/zGradientCurve.h"

#include "Tests/fixtures/LogicWorld.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using GradientCurve::MiniCurve;
using GradientCurve::zGradientCurve;
using json = nlohmann::json;

json Point(float time, float val, const char* type)
{
    return {{"time", time}, {"val", val}, {"type", type}};
}

// The start and end values are not part of the points array; they become the points at times 0 and
// 1. A record with an empty array therefore gives a curve of two points.
json Curve(float start, float end, int endType, json points = json::array())
{
    return {{"startVal", start}, {"endVal", end}, {"endInterpType", endType}, {"points", std::move(points)}};
}

class GradientCurveTest : public ::testing::Test
{
protected:
    zGradientCurve* Make(const json& record)
    {
        const uint64_t uid = next_++;
        return world.Add<zGradientCurve>(uid, "GradientCurve", record);
    }

    Fixtures::LogicWorld world;
    uint64_t next_ = 0x1130;
};

TEST_F(GradientCurveTest, ACurveWithoutInnerPointsRunsFromStartToEndByItsEndType)
{
    // Half-way, type 0 is linear and gives 0.5, type 1 squares u and gives 0.25, and type 2 gives
    // 0.5 ((2 x 0.5 - 1)^3 + 1) = 0.5. Types 0 and 2 agree here, so the smooth curve is also read
    // at the quarters below.
    const struct
    {
        int endType;
        float atHalf;
    } cases[] = {{0, 0.5f}, {1, 0.25f}, {2, 0.5f}};
    for (const auto& c : cases)
    {
        zGradientCurve* curve = Make(Curve(0, 1, c.endType));
        ASSERT_NE(curve, nullptr);
        EXPECT_EQ(curve->numPoints, 2u);
        EXPECT_FLOAT_EQ(curve->EvaluateFull(0.5f), c.atHalf) << "end type " << c.endType;
        EXPECT_FLOAT_EQ(curve->EvaluateFull(0.0f), 0.0f);
        EXPECT_FLOAT_EQ(curve->EvaluateFull(1.0f), 1.0f);
    }
    // A smooth end: half the rise times ((2u - 1)^3 + 1), steep at its ends and
    // flat half-way.
    zGradientCurve* smooth = Make(Curve(0, 1, 2));
    // At u = 0.25 the cube is (-0.5)^3 = -0.125, so the value is 0.5 x 0.875 = 0.4375; at 0.75 it
    // is 0.5 x 1.125 = 0.5625.
    EXPECT_FLOAT_EQ(smooth->EvaluateFull(0.25f), 0.4375f);
    EXPECT_FLOAT_EQ(smooth->EvaluateFull(0.75f), 0.5625f);
}

TEST_F(GradientCurveTest, InnerPointsAreSortedByTimeAndEachSegmentTakesItsEndsType)
{
    // The inner points are given in the wrong order on purpose. A segment is shaped by the point
    // it runs to: the one ending at 0.25 is exponential, though its start point has no type of its
    // own.
    zGradientCurve* curve = Make(Curve(0, 0, 0, {Point(0.75f, 2, "LINEAR"), Point(0.25f, 4, "EXPONENTIAL")}));
    ASSERT_NE(curve, nullptr);
    ASSERT_EQ(curve->numPoints, 4u);
    const float times[] = {0, 0.25f, 0.75f, 1};
    for (uint32_t i = 0; i < 4; ++i)
        EXPECT_FLOAT_EQ(curve->points[i].time, times[i]) << "point " << i;
    const struct
    {
        float t, value;
    } cases[] = {
        {0.125f, 1.0f},  // 0 to 4 exponentially: u = 0.5, 4 x 0.25
        {0.25f, 4.0f},   // the inner point
        {0.5f, 3.0f},    // 4 to 2 linearly, half-way
        {0.875f, 1.0f},  // 2 to 0 linearly (the end's type), half-way
        {-1.0f, 0.0f},   // held at 0
        {2.0f, 0.0f},    // held at 1
    };
    for (const auto& c : cases)
        EXPECT_FLOAT_EQ(curve->EvaluateFull(c.t), c.value) << "t " << c.t;
}

TEST_F(GradientCurveTest, TheTableHoldsTheValueAtEachFiveHundredTwelfthAndItsIndexStaysInside)
{
    zGradientCurve* curve = Make(Curve(0, 1, 0));
    ASSERT_NE(curve, nullptr);
    // On a straight curve from 0 to 1 the value equals the time, so each entry shows directly
    // which time it was sampled at.
    for (int j : {0, 1, 256, 511})
        EXPECT_FLOAT_EQ(curve->lookupTable[j], j / 512.0f) << "entry " << j;
    // Evaluate reads entry int(t x 511) with no interpolation, so even t = 1 gives 511/512 and not
    // the end value. Times outside 0 to 1 are held at the first or last entry, and NaN reads the
    // first, since converting it to an index would be undefined.
    const struct
    {
        float t, value;
    } cases[] = {
        {1.0f, 0.998046875f}, // the last entry: the value at 511/512
        {0.5f, 255.0f / 512}, // int(255.5)
        {0.0f, 0.0f},
        {1.75f, 0.998046875f}, // an age pushed past its end reads the last entry
        {-0.5f, 0.0f},
        {NAN, 0.0f},
    };
    for (const auto& c : cases)
        EXPECT_FLOAT_EQ(curve->Evaluate(c.t), c.value) << "t " << c.t;
    // The two extra arguments are the output range: the table value scales the span of 10 and is
    // added to 10, giving about 19.98.
    EXPECT_FLOAT_EQ(curve->Evaluate(1.0f, 10, 20), 10 + 10 * 0.998046875f);
}

TEST_F(GradientCurveTest, TwoPointsAtOneTimeGiveTheLaterPointsValue)
{
    // An inner point at time 0 ends a segment of no length from the start.
    zGradientCurve* curve = Make(Curve(1, 3, 0, {Point(0, 5, "SMOOTH"), Point(0.5f, 5, "LINEAR")}));
    ASSERT_NE(curve, nullptr);
    // Both the start (1) and the inner point (5) lie at time 0. The later one wins, and the empty
    // segment between them must not be divided by its length, which would put NaN or infinity into
    // the table.
    EXPECT_FLOAT_EQ(curve->EvaluateFull(0), 5);
    EXPECT_FLOAT_EQ(curve->lookupTable[0], 5);
    for (int j = 0; j < zGradientCurve::kTableSize; ++j)
        ASSERT_TRUE(std::isfinite(curve->lookupTable[j])) << "entry " << j;
}

TEST_F(GradientCurveTest, FindAnswersOnlyForLiveGradientCurves)
{
    zGradientCurve* curve = Make(Curve(0, 1, 0));
    ASSERT_NE(curve, nullptr);
    // A live object of another class: its uid is registered, so Find has to check the type as well
    // as the uid.
    world.Add(0x900, "Counter");
    EXPECT_EQ(zGradientCurve::Find(curve->id), curve);
    EXPECT_EQ(zGradientCurve::Find(0), nullptr);
    EXPECT_EQ(zGradientCurve::Find(0x900), nullptr) << "a counter is no curve";
    EXPECT_EQ(zGradientCurve::Find(0x12345), nullptr) << "nothing is registered there";
}

// Entry i of n holds the value at i/n, so the last is (n - 1)/n: 127/128 for a count of 200 cut to
// 128, and 0.75 for 4. Counts of zero or less become one entry, which serves as both first and
// last.
TEST(MiniCurveTest, SetUpHoldsOneToOneHundredTwentyEightEntriesAndReadsWithinThem)
{
    const struct
    {
        int n;
        int entries;
        float first, last;
    } cases[] = {
        {200, 128, 0, 127.0f / 128},
        {0, 1, 0, 0},
        {-3, 1, 0, 0},
        {4, 4, 0, 0.75f},
    };
    for (const auto& c : cases)
    {
        MiniCurve mini;
        mini.Setup(0, 1, c.n);
        EXPECT_EQ(mini.Entries(), c.entries) << "n " << c.n;
        EXPECT_FLOAT_EQ(mini.Evaluate(0), c.first) << "n " << c.n;
        EXPECT_FLOAT_EQ(mini.Evaluate(1), c.last) << "n " << c.n;
        EXPECT_FLOAT_EQ(mini.Evaluate(3), c.last) << "past the end, n " << c.n;
        EXPECT_FLOAT_EQ(mini.Evaluate(-1), c.first) << "before the start, n " << c.n;
    }
    MiniCurve straight;
    straight.Setup(2, 4, 4);
    // The entries are 2, 2.5, 3 and 3.5; the end value 4 is never stored. Time 1 reads entry 3.
    EXPECT_FLOAT_EQ(straight.Evaluate(1), 3.5f);
    EXPECT_FLOAT_EQ(straight.Evaluate(0.5f), 2.5f); // int(1.5)
}

TEST_F(GradientCurveTest, AMiniCurveSamplesTheExactCurveIntoItsRangeAndIsMadeAgainOnANewSetUp)
{
    zGradientCurve* curve = Make(Curve(0, 1, 1));
    ASSERT_NE(curve, nullptr);
    MiniCurve mini;
    mini.Setup(*curve, 10, 20, 4);
    const float expected[] = {10, 10.625f, 12.5f, 15.625f}; // 10 + 10 (i/4)^2
    for (int i = 0; i < 4; ++i)
        EXPECT_FLOAT_EQ(mini.mLookupTable[i], expected[i]) << "entry " << i;
    // The second set-up replaces count, range and samples together: two entries at times 0 and
    // 0.5, the last being 0.5^2 = 0.25.
    mini.Setup(*curve, 0, 1, 2);
    EXPECT_EQ(mini.Entries(), 2);
    EXPECT_FLOAT_EQ(mini.Evaluate(1), 0.25f);
}

} // namespace
