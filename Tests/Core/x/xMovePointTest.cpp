// Move points: the records made live, the scene's set-up of their networks, the
// weighted draw, control-point runs, the walks, the shortest path and the sideways
// shift.
#include "Core/x/xEvent.h"
#include "Core/x/xMovePoint.h"
#include "Core/x/xRand.h"
#include "Core/x/xSpline.h"
#include "Game/Frame/zEntEvent.h"
#include "Tests/fixtures/MovePointWorld.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace xMovePointTest {

using Fixtures::MovePointDesc;
using Fixtures::MovePointWorld;

// Values for the fifth field of a MovePointDesc, after id, position, connections and weight. Left
// out, the point starts on; 0 makes it start off.
constexpr int kOn = xMovePoint::kFlagStartsOn;
constexpr int kControl = xMovePoint::kFlagStartsOn | xMovePoint::kFlagControlPoint;

// An empty slot is listed as 0, so the unused end of an array shows up in a comparison.
std::vector<uint64_t> Ids(xMovePoint* const* points, uint32_t count)
{
    std::vector<uint64_t> ids;
    for (uint32_t i = 0; i < count; ++i)
        ids.push_back(points[i] ? points[i]->id : 0);
    return ids;
}

TEST(xMovePoint, SetupLinksChildrenInConnectionOrderAndCountsParents)
{
    MovePointWorld world;
    // 0x1 names 0x3, a missing id, 0x2 and 0x3 again; 0x2 names 0x3.
    const auto p = world.Build({
        {0x1, {0, 0, 0}, {0x3, 0x99, 0x2, 0x3}, 1},
        {0x2, {1, 0, 0}, {0x3}, 4},
        {0x3, {2, 0, 0}, {}, 7, 0},
    });
    // The missing id is dropped and the repeated one kept, so the four connections give three
    // children.
    EXPECT_EQ(Ids(p[0]->children, p[0]->numChildren), (std::vector<uint64_t>{0x3, 0x2, 0x3}));
    // A child listed twice adds its weight twice: 7 + 4 + 7 = 18.
    EXPECT_EQ(p[0]->nodeWeightSum, 7u + 4u + 7u);
    EXPECT_EQ(p[1]->nodeWeightSum, 7u);
    // The repeated connection counts again but is listed once.
    EXPECT_EQ(p[2]->numParents, 3u);
    // Both counts are of connections, not of distinct parents. The array has a slot for each, but
    // the repeated parent fills only one, so the last stays null and has to be expected when
    // walking it.
    EXPECT_EQ(p[2]->oldParents, 3u);
    EXPECT_EQ(Ids(p[2]->parents, p[2]->oldParents), (std::vector<uint64_t>{0x1, 0x2, 0}));
    EXPECT_TRUE(p[2]->IsAlreadyParent(0x2));
    EXPECT_FALSE(p[2]->IsAlreadyParent(0x3));
    EXPECT_EQ(p[1]->numParents, 1u);
    EXPECT_EQ(p[0]->numParents, 0u);
    // Without parents there is no array at all, so the count must be looked at first.
    EXPECT_EQ(p[0]->parents, nullptr);
    EXPECT_EQ(p[2]->on, 0);
    EXPECT_EQ(*p[1]->pos, (xVec3{1, 0, 0}));
}

TEST(xMovePoint, EventsSwitchAndResetThePoint)
{
    MovePointWorld world;
    const auto p = world.Build({{0x1, {0, 0, 0}, {0x2}}, {0x2, {3, 0, 0}, {}}});
    xMovePoint* point = p[0];
    zEntEvent(nullptr, 0, point, eEventOff, nullptr, FE_NO);
    EXPECT_EQ(point->on, 0);
    zEntEvent(nullptr, 0, point, eEventOn, nullptr, FE_NO);
    EXPECT_EQ(point->on, 1);

    // Upsets the switch, the flags and the live position, so that the reset has to bring each of
    // them back from the record.
    point->on = 0;
    point->baseFlags = 0;
    point->pos->assign(9, 9, 9);
    zEntEvent(nullptr, 0, point, eEventReset, nullptr, FE_YES);
    EXPECT_EQ(point->on, 1);
    EXPECT_EQ(point->baseFlags, 1);
    EXPECT_EQ(*point->pos, (xVec3{0, 0, 0}));

    // The debug reset links the point again without counting it twice as a parent.
    point->on = 0;
    zEntEvent(nullptr, 0, point, eEventDebugReset, nullptr, FE_YES);
    EXPECT_EQ(point->on, 1);
    EXPECT_EQ(Ids(point->children, point->numChildren), (std::vector<uint64_t>{0x2}));
    // Linking again must not add to the child's count, which would reach 2 and make it look like a
    // point where two ways meet.
    EXPECT_EQ(p[1]->numParents, 1u);
    EXPECT_EQ(Ids(p[1]->parents, p[1]->oldParents), (std::vector<uint64_t>{0x1}));
}

struct DrawCase
{
    const char* what;
    std::vector<int> weights;
    std::vector<bool> on;
    int exclude; // index of the excluded child, -1: none
    std::vector<std::pair<uint32_t, int>> draws; // draw, index of the child taken (-1: none)
};

TEST(xMovePoint, ADrawTakesTheChildItsWeightsPointAt)
{
    // A draw takes the first acceptable child whose running weight total is above it. With weights
    // 1, 0, 3 the totals are 1, 1, 4: draw 0 passes over the first child, which is off, and takes
    // the second despite its weight of 0, while draws 1 to 3 reach the third. With all weights 0
    // the draw is an index among the acceptable children.
    const DrawCase cases[] = {
        // The first child's weight still counts although it is off.
        {"weights 1, 0, 3, the first off", {1, 0, 3}, {false, true, true}, -1, {{0, 1}, {1, 2}, {2, 2}, {3, 2}}},
        {"weights 2, 2, all on", {2, 2}, {true, true}, -1, {{0, 0}, {1, 0}, {2, 1}, {3, 1}}},
        // Past the acceptable ones: the last child when acceptable, else the last
        // acceptable one.
        {"excluded last child", {1, 1, 1}, {true, true, true}, 2, {{2, 1}}},
        {"last child off", {1, 1, 1}, {true, true, false}, -1, {{2, 1}}},
        {"none acceptable", {1, 1}, {false, false}, -1, {{0, -1}, {1, -1}}},
        // Every weight 0: uniform among the acceptable children.
        {"all weights 0", {0, 0, 0}, {true, false, true}, -1, {{0, 0}, {1, 2}}},
        {"all weights 0, none acceptable", {0, 0}, {false, false}, -1, {{0, -1}}},
    };
    for (const DrawCase& c : cases)
    {
        SCOPED_TRACE(c.what);
        MovePointWorld world;
        std::vector<MovePointDesc> descs = {{0x100, {0, 0, 0}, {}}};
        for (size_t i = 0; i < c.weights.size(); ++i)
        {
            // The children have the ids 1, 2 and so on, and the parent comes first in the list, so
            // child i is p[i + 1].
            descs[0].connections.push_back(i + 1);
            descs.push_back({i + 1, {float(i + 1), 0, 0}, {}, c.weights[i], c.on[i] ? kOn : 0});
        }
        const auto p = world.Build(descs);
        const xMovePoint* exclude = c.exclude >= 0 ? p[c.exclude + 1] : nullptr;
        for (const auto& [draw, taken] : c.draws)
        {
            const xMovePoint* child = p[0]->ChildForDraw(draw, exclude);
            EXPECT_EQ(child, taken >= 0 ? p[taken + 1] : nullptr) << "draw " << draw;
        }
    }
}

TEST(xMovePoint, RandomChildrenDrawsFromTheGeneratorAndGivesTheHeading)
{
    MovePointWorld world;
    const auto p = world.Build({
        {0x1, {1, 2, 3}, {0x2, 0x3, 0x4, 0x5}, 1},
        {0x2, {1, 2, 8}, {}, 1},
        {0x3, {1, 3, 3}, {}, 1},
        {0x4, {1, 2, 3}, {}, 1},
        {0x5, {4, 6, 3}, {}, 1, 0}, // off
    });
    struct
    {
        xMovePoint* child;
        float distance;
        // Without a distance there is no direction, and the heading falls back to straight up, as
        // for the child at the parent's own position.
        xVec3 heading;
    } expected[] = {{p[1], 5, {0, 0, 1}}, {p[2], 1, {0, 1, 0}}, {p[3], 0, {0, 1, 0}}};
    for (uint32_t seed = 1; seed < 40; ++seed)
    {
        init_genrand(seed);
        // Works out the expected child with the same seed and the weight sum of 4. The last child
        // is off but still has its share, so draws 2 and 3 both end at p[3] and p[4] needs no row
        // above.
        xMovePoint* drawn = p[0]->ChildForDraw(xrand_GenRandInt32() % p[0]->nodeWeightSum, nullptr);
        init_genrand(seed);
        xMovePoint* next = nullptr;
        xVec3 heading{};
        const float distance = p[0]->GetRandomChildren(&next, nullptr, &heading);
        ASSERT_EQ(next, drawn) << "seed " << seed;
        for (const auto& e : expected)
        {
            if (e.child != next)
                continue;
            EXPECT_FLOAT_EQ(distance, e.distance);
            EXPECT_EQ(heading, e.heading);
        }
        init_genrand(seed);
        // Without a heading to fill, the draw is the same but the distance returned is 0, so the
        // result cannot serve as a distance.
        EXPECT_EQ(p[0]->GetRandomChildren(&next, nullptr, nullptr), 0.0f);
        EXPECT_EQ(next, drawn);
    }
    // Starts out non-null to show that a point without children writes null.
    xMovePoint* next = p[0];
    EXPECT_EQ(p[1]->GetRandomChildren(&next, nullptr, nullptr), 0.0f);
    EXPECT_EQ(next, nullptr);
}

struct RunCase
{
    const char* what;
    std::vector<MovePointDesc> points;
    // 1 and 2 are places in a run. 0 stands for an ordinary point, for one that lost its flag and
    // also for the third of a run, so only the flag tells these apart.
    std::vector<int> bezIndex; // per point
    std::vector<bool> control; // the flag kept, per point
};

TEST(xMovePoint, ControlPointRunsAreNumberedAndBrokenRunsLoseTheFlag)
{
    // A control point needs one way in and one way out; two children, two parents or a closed
    // cycle leave the run without an end point and cost it the flag.
    const RunCase cases[] = {
        {"two control points between A and B",
         {{0xA, {0, 0, 0}, {0x1}}, {0x1, {1, 1, 0}, {0x2}, 1, kControl}, {0x2, {2, 1, 0}, {0xB}, 1, kControl},
          {0xB, {3, 0, 0}, {}}},
         {0, 1, 2, 0},
         {false, true, true, false}},
        {"three control points: the third starts over",
         {{0xA, {0, 0, 0}, {0x1}}, {0x1, {1, 0, 0}, {0x2}, 1, kControl}, {0x2, {2, 0, 0}, {0x3}, 1, kControl},
          {0x3, {3, 0, 0}, {0xB}, 1, kControl}, {0xB, {4, 0, 0}, {}}},
         {0, 1, 2, 0, 0},
         {false, true, true, true, false}},
        {"a control point with two children",
         {{0xA, {0, 0, 0}, {0x1}}, {0x1, {1, 0, 0}, {0xB, 0xA}, 1, kControl}, {0xB, {2, 0, 0}, {}}},
         {0, 0, 0},
         {false, false, false}},
        {"a control point with two parents",
         {{0xA, {0, 0, 0}, {0x1}}, {0xB, {2, 0, 0}, {0x1}}, {0x1, {1, 0, 0}, {0xA}, 1, kControl}},
         {0, 0, 0},
         {false, false, false}},
        // The walk back along first parents ends on the cycle.
        {"a cycle of control points",
         {{0x1, {0, 0, 0}, {0x2}, 1, kControl}, {0x2, {1, 0, 0}, {0x3}, 1, kControl},
          {0x3, {1, 1, 0}, {0x1}, 1, kControl}},
         {0, 0, 0},
         {false, false, false}},
        {"a control point behind a cycle of ordinary points",
         {{0x1, {0, 0, 0}, {0x2, 0x3}}, {0x2, {1, 0, 0}, {0x1}}, {0x3, {0, 1, 0}, {0x4}, 1, kControl},
          {0x4, {0, 2, 0}, {}}},
         {0, 0, 1, 0},
         {false, false, true, false}},
    };
    for (const RunCase& c : cases)
    {
        SCOPED_TRACE(c.what);
        MovePointWorld world;
        const auto p = world.Build(c.points);
        for (size_t i = 0; i < p.size(); ++i)
        {
            EXPECT_EQ(p[i]->bezIndex, c.bezIndex[i]) << "point " << i;
            // The flag is read from the record itself, so the set-up changes the loaded data and
            // not a copy.
            EXPECT_EQ((p[i]->asset->flags.get() & xMovePoint::kFlagControlPoint) != 0, c.control[i]) << "point " << i;
            // The walk back along the parents marks points to notice a cycle, and has to clear its
            // marks again.
            EXPECT_EQ(p[i]->visited, 0) << "point " << i;
        }
    }
}

void ExpectNear(const xVec3& got, const xVec3& want, float tolerance, const char* what)
{
    EXPECT_NEAR(got.x, want.x, tolerance) << what;
    EXPECT_NEAR(got.y, want.y, tolerance) << what;
    EXPECT_NEAR(got.z, want.z, tolerance) << what;
}

// The length of a curve by 10,000 chords.
float ChordLength(const xSpline3* spl)
{
    // Chords are never longer than the curve, so the sum nears the true length from below; the
    // steps are fine enough for the 1e-3 allowed where it is compared.
    float length = 0.0f;
    xVec3 last;
    xSpline3_EvalSeg(spl, 0.0f, 0, &last);
    for (int i = 1; i <= 10000; ++i)
    {
        xVec3 p;
        xSpline3_EvalSeg(spl, float(i) / 10000.0f, 0, &p);
        length += xVec3::Distance(p, last);
        last = p;
    }
    return length;
}

TEST(xMovePoint, ARunOfControlPointsBecomesOneCurveOnItsFirstPoint)
{
    xVec3 points[4];
    {
        // Two control points: the cubic A, C1, C2, B on the first control point.
        MovePointWorld world;
        const auto two = world.Build({{0xA, {0, 0, 0}, {0x1}},
                                      {0x1, {1, 2, 0}, {0x2}, 1, kControl},
                                      {0x2, {2, 2, 0}, {0xB}, 1, kControl},
                                      {0xB, {3, 0, 0}, {}}});
        ASSERT_TRUE(two[1]->BezierPoints(points));
        const xVec3 cubic[4] = {{0, 0, 0}, {1, 2, 0}, {2, 2, 0}, {3, 0, 0}};
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(points[i], cubic[i]) << i;
        // Only the first control point of the run can give the four points; the second and the
        // ordinary point before them refuse.
        EXPECT_FALSE(two[2]->BezierPoints(points));
        EXPECT_FALSE(two[0]->BezierPoints(points));

        const xSpline3* spl = two[1]->spl;
        ASSERT_NE(spl, nullptr);
        // The curve belongs to the first control point alone, so code that stands on any other
        // point of the run finds null.
        for (int i : {0, 2, 3})
            EXPECT_EQ(two[i]->spl, nullptr) << i;
        EXPECT_EQ(spl->N, 1u);
        EXPECT_EQ(spl->arcSample, xMovePoint::kCurveArcSamples);
        xVec3 at;
        xSpline3_EvalSeg(spl, 0.0f, 0, &at);
        ExpectNear(at, cubic[0], 1e-5f, "start");
        xSpline3_EvalSeg(spl, 1.0f, 0, &at);
        ExpectNear(at, cubic[3], 1e-5f, "end");
        // (A + 3 C1 + 3 C2 + B) / 8.
        xSpline3_EvalSeg(spl, 0.5f, 0, &at);
        // In x (0 + 3 + 6 + 3) / 8 = 1.5 and in y (0 + 6 + 6 + 0) / 8 = 1.5.
        ExpectNear(at, {1.5f, 1.5f, 0}, 1e-5f, "middle");
        // The samples are running sums, so the last one is the length of the whole curve.
        EXPECT_NEAR(spl->arcLength[spl->N * spl->arcSample - 1], ChordLength(spl), 1e-3f);
    }
    // One control point: the quadratic A, C, B raised to a cubic.
    MovePointWorld world;
    // The block above has ended the first world, so the two never exist together.
    const auto one = world.Build({{0xA, {0, 0, 0}, {0x1}}, {0x1, {3, 3, 0}, {0xB}, 1, kControl}, {0xB, {6, 0, 3}, {}}});
    ASSERT_TRUE(one[1]->BezierPoints(points));
    // The ends stay, and the inner points are (A + 2 C) / 3 = (2, 2, 0) and (2 C + B) / 3 = (4, 2,
    // 1).
    const xVec3 raised[4] = {{0, 0, 0}, {2, 2, 0}, {4, 2, 1}, {6, 0, 3}};
    for (int i = 0; i < 4; ++i)
        ExpectNear(points[i], raised[i], 1e-6f, "raised");
    ASSERT_NE(one[1]->spl, nullptr);
    // On the quadratic: A (1 - t)^2 + 2 C t (1 - t) + B t^2.
    for (float t : {0.25f, 0.5f, 0.75f})
    {
        // Evaluates the quadratic directly, independent of the raised points; at t = 0.5 it gives
        // C / 2 + B / 4 = (3, 1.5, 0.75).
        const xVec3 a{0, 0, 0}, c{3, 3, 0}, b{6, 0, 3};
        const xVec3 want = a * ((1 - t) * (1 - t)) + c * (2 * t * (1 - t)) + b * (t * t);
        xVec3 at;
        xSpline3_EvalSeg(one[1]->spl, t, 0, &at);
        ExpectNear(at, want, 1e-5f, "on the quadratic");
    }
}

// A network: 1 -> 2 -> 4, 1 -> 3 -> 4, 4 -> 1, and 5 (off) after 4, 6 after 5.
std::vector<MovePointDesc> Network()
{
    // Point 2 is the only one with a height, which sets distances in space apart from those in XZ.
    // Point 5 is the only way to 6, so switching it off cuts 6 off from the rest.
    return {
        {0x1, {0, 0, 0}, {0x2, 0x3}},       {0x2, {0, 5, 10}, {0x4}}, {0x3, {3, 0, 4}, {0x4}},
        {0x4, {6, 0, 8}, {0x1, 0x5}},       {0x5, {20, 0, 0}, {0x6}, 1, 0},
        {0x6, {30, 0, 0}, {}},
    };
}

TEST(xMovePoint, WalksVisitThePointsThatAreOnDepthFirst)
{
    MovePointWorld world;
    const auto p = world.Build(Network());
    EXPECT_EQ(p[0]->NetworkGetNumberOfMPs(), 4);
    // The cycle over 4 and 1 leads from 2 to the same four points; each is counted once although
    // it can be reached again.
    EXPECT_EQ(p[1]->NetworkGetNumberOfMPs(), 4);
    EXPECT_EQ(p[4]->NetworkGetNumberOfMPs(), 0); // off
    EXPECT_EQ(p[5]->NetworkGetNumberOfMPs(), 1);

    xMovePoint* filled[6] = {};
    EXPECT_EQ(p[0]->NetworkFillMovepoints(filled, 6), 4);
    // From 4 the walk finds 1 already visited and 5 off, so it returns to 1 and takes 3 last.
    EXPECT_EQ(Ids(filled, 4), (std::vector<uint64_t>{0x1, 0x2, 0x4, 0x3}));
    xMovePoint* two[2] = {};
    // The capacity ends the walk early, and the return value is what was written.
    EXPECT_EQ(p[0]->NetworkFillMovepoints(two, 2), 2);
    EXPECT_EQ(Ids(two, 2), (std::vector<uint64_t>{0x1, 0x2}));

    // XZ distances only: 2 is far in Z but its height does not count.
    EXPECT_EQ(p[0]->NetworkGetClosestXZ({3, 100, 5}), p[2]);
    EXPECT_EQ(p[0]->NetworkGetFarthestXZ({3, 0, 4}), p[1]);
    // Points 2 and 4 are both 10 away in XZ, and the one visited first is kept.
    EXPECT_EQ(p[0]->NetworkGetFarthestXZ({0, 0, 0}), p[1]);
    EXPECT_EQ(p[4]->NetworkGetClosestXZ({0, 0, 0}), nullptr);

    // Drawn over the visiting order; this point only when not excluded.
    std::vector<int> seen(6, 0);
    for (uint32_t seed = 1; seed < 200; ++seed)
    {
        init_genrand(seed);
        xMovePoint* any = p[0]->NetworkGetRandom(false);
        // The same seed for both calls, so that they differ only in whether this point may be
        // drawn.
        init_genrand(seed);
        xMovePoint* other = p[0]->NetworkGetRandom(true);
        ASSERT_NE(any, nullptr);
        ASSERT_NE(other, nullptr);
        EXPECT_NE(other, p[0]);
        for (size_t i = 0; i < p.size(); ++i)
            seen[i] += (any == p[i]) + (other == p[i]);
    }
    EXPECT_EQ(seen[4] + seen[5], 0);
    for (int i = 0; i < 4; ++i)
        EXPECT_GT(seen[i], 0) << i;
    // Point 6 is alone in its network, so excluding it leaves nothing to draw.
    EXPECT_EQ(p[5]->NetworkGetRandom(true), nullptr);

    for (xMovePoint* point : p)
    {
        // The walks keep their marks and links in the points themselves. A mark left behind would
        // hide a point from the next walk, so each call has to clear all three fields.
        EXPECT_EQ(point->visited, 0);
        EXPECT_EQ(point->traversalParent, nullptr);
        EXPECT_EQ(point->listNext, nullptr);
    }
}

TEST(xMovePoint, ShortestPathTakesTheShorterBranchAndLeavesNoTrace)
{
    MovePointWorld world;
    const auto p = world.Build(Network());
    struct
    {
        // Indices into p, one below the id. `next` is the first step and not the goal: from 2 to 1
        // the way goes over 4, so the answer is index 3.
        int from, to, next; // -1: null
    } cases[] = {
        {0, 3, 2},  // over 3 (5 + 5) rather than 2 (~11.2 + ~6.7)
        {0, 1, 1},  {1, 0, 3}, {3, 2, 0},
        {0, 0, 0},  // to itself: itself
        {0, 5, -1}, // behind a point that is off
        {4, 0, -1}, // from a point that is off
        {5, 0, -1}, // no way back
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "from " << c.from << " to " << c.to);
        EXPECT_EQ(p[c.from]->NetworkGetNextOnPath(p[c.to]), c.next >= 0 ? p[c.next] : nullptr);
        // Starts out non-null to show that the call writes null. The two forms differ only for a
        // path to itself: one gives the point, the other null.
        xMovePoint* next = p[5];
        p[c.from]->NetworkGetNextOnPath_Null(p[c.to], next);
        EXPECT_EQ(next, c.next >= 0 && c.from != c.to ? p[c.next] : nullptr);
        for (xMovePoint* point : p)
        {
            EXPECT_EQ(point->visited, 0);
            EXPECT_EQ(point->traversalParent, nullptr);
            EXPECT_EQ(point->listNext, nullptr);
        }
    }
    // Turning 3 off sends the path over 2.
    p[2]->on = 0;
    // The switch is read at each call, so the longer branch is used as soon as the shorter one is
    // blocked, with no new set-up.
    EXPECT_EQ(p[0]->NetworkGetNextOnPath(p[3]), p[1]);
}

TEST(xMovePoint, PosShiftedMovesToTheRightOfTheWayThrough)
{
    MovePointWorld world;
    // The 50 of the second point is its own shift distance, which the factor and 0.01 scale.
    const auto p = world.Build({{0x1, {0, 0, 0}, {}}, {0x2, {10, 0, 0}, {}, 1, kOn, 50}, {0x3, {10, 0, 10}, {}},
                                {0x4, {0, 0, 0.5f}, {}}});
    const xMovePoint* mp = p[1];
    const xVec3 straight{20, 0, 0};
    struct
    {
        const char* what;
        // Each neighbour can be given as a position or as a point, and with neither that side adds
        // no direction.
        const xVec3* prevPos;
        const xMovePoint* prevMP;
        const xVec3* nextPos;
        const xMovePoint* nextMP;
        float factor;
        xVec3 expected;
    } cases[] = {
        // Along +X the side is (v x +Y) = (0, 0, 1); 0.01 x 2 x 50 = 1.
        {"straight through", nullptr, p[0], &straight, nullptr, 2, {10, 0, 1}},
        {"factor 0", nullptr, p[0], &straight, nullptr, 0, {10, 0, 0}},
        // A right angle: the mean of +X and +Z.
        {"turning", nullptr, p[0], nullptr, p[2], 2, {10 - std::sqrt(0.5f), 0, std::sqrt(0.5f)}},
        // Back by more than 175 degrees: the incoming direction alone.
        {"turning back", nullptr, p[0], nullptr, p[3], 2, {10, 0, 1}},
        {"only the next point", nullptr, nullptr, nullptr, p[2], 2, {9, 0, 0}},
        {"neither", nullptr, nullptr, nullptr, nullptr, 2, {10, 0, 0}},
        {"at the previous point", nullptr, p[1], nullptr, nullptr, 2, {10, 0, 0}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        const xVec3 shifted = mp->GetPosShifted(c.prevPos, c.prevMP, c.nextPos, c.nextMP, c.factor);
        EXPECT_NEAR(shifted.x, c.expected.x, 1e-5f);
        EXPECT_NEAR(shifted.y, c.expected.y, 1e-5f);
        EXPECT_NEAR(shifted.z, c.expected.z, 1e-5f);
    }
}

} // namespace xMovePointTest
