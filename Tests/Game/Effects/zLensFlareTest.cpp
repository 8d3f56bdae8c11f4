// Lens flares over records written by the tools, seen through a fake sight (a
// camera at the origin looking along +z, a screen of x / z and y / z, and a set
// of blocked points): the sample ring, the falloff, the two alpha rules, the
// ray-cast budget and its rotation, and "Invisible".
#include "Game/Effects/zGradientCurve.h"
#include "Game/Effects/zLensFlare.h"
#include "Game/Entities/zEntCommonEvents.h"
#include "Tests/fixtures/LogicWorld.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <numbers>
#include <set>
#include <utility>
#include <vector>

namespace {

using json = nlohmann::json;

class FakeSight : public zLensFlareSight
{
public:
    FakeSight()
    {
        camera.left = {1, 0, 0};
        camera.up = {0, 1, 0};
        camera.at = {0, 0, 1};
        camera.pos = {0, 0, 0};
    }
    bool Active(int v) override { return v < activeCount; }
    const xMat4x3& Camera(int) override { return camera; }
    bool ToScreen(int, const xVec3& p, xVec2& screen) override
    {
        if (p.z <= 0.0f)
            return false;
        screen.assign(p.x / p.z, p.y / p.z);
        return std::fabs(screen.x) <= 1.0f && std::fabs(screen.y) <= 1.0f;
    }
    bool Unblocked(const xVec3&, const xVec3& to) override
    {
        casts.push_back(to);
        for (const xVec3& b : blocked)
            if (std::fabs(b.x - to.x) < 1e-4f && std::fabs(b.y - to.y) < 1e-4f && std::fabs(b.z - to.z) < 1e-4f)
                return false;
        return true;
    }

    xMat4x3 camera = {};
    int activeCount = 1;
    std::vector<xVec3> blocked;
    std::vector<xVec3> casts;
};

class LensFlares : public ::testing::Test
{
protected:
    void SetUp() override
    {
        zLensFlareSpawnPt::SetSight(&sight);
        zLensFlareSpawnPt::startIndex = 0;
    }
    void TearDown() override { zLensFlareSpawnPt::SetSight(nullptr); }

    zLensFlareSpawnPt* Make(float x, float y, float z, int ring, float radius, int alphaType = 0,
                            json extra = json::object())
    {
        json record = {{"alphaType", alphaType}, {"center", {{"x", x}, {"y", y}, {"z", z}}},
                       {"radius", radius},       {"numPts", ring}};
        record.update(extra);
        return world.Add<zLensFlareSpawnPt>(next_++, "LensFlareSpawnPt", record);
    }

    FakeSight sight;
    Fixtures::LogicWorld world;
    uint64_t next_ = 0x1170;
};

TEST_F(LensFlares, TheRingLiesAroundTheCentreTurnedAboutTheDirectionsForwardAxis)
{
    zLensFlareSpawnPt* flare = Make(1, 2, 10, 4, 2.0f);
    ASSERT_NE(flare, nullptr);
    ASSERT_EQ(flare->numPoints, 5u);
    // No rotation: the right axis is x and the forward axis z, so the ring
    // starts at (1 + 2, 2), goes a quarter turn about z to (1, 2 +- 2), then
    // (1 - 2, 2) and the other side.
    const float expected[5][3] = {{1, 2, 10}, {3, 2, 10}, {1, 2, 10}, {-1, 2, 10}, {1, 2, 10}};
    for (int k = 0; k < 5; ++k)
    {
        EXPECT_NEAR(flare->points[k].pos.x, expected[k][0], 1e-5f) << k;
        EXPECT_NEAR(flare->points[k].pos.z, expected[k][2], 1e-5f) << k;
        if (k % 2 == 0 || k == 0)
            EXPECT_NEAR(std::fabs(flare->points[k].pos.y - 2.0f), k == 0 ? 0.0f : 2.0f, 1e-5f) << k;
        else
            EXPECT_NEAR(flare->points[k].pos.y, 2.0f, 1e-5f) << k;
        EXPECT_FALSE(flare->points[k].lastRayCastValue[0]);
    }
    EXPECT_NEAR(flare->points[2].pos.y + flare->points[4].pos.y, 4.0f, 1e-5f) << "opposite each other";
    EXPECT_TRUE(flare->visible);

    // A count out of range samples only the centre, and says so.
    zLensFlareSpawnPt* refused = Make(0, 0, 10, -3, 1.0f);
    ASSERT_NE(refused, nullptr);
    EXPECT_EQ(refused->numPoints, 1u);
    EXPECT_NE(world.reports.find("ring points is out of range"), std::string::npos);
}

TEST_F(LensFlares, AFlareBehindTheCameraOrWithItsCentreOffTheScreenIsNotShown)
{
    zLensFlareSpawnPt* behind = Make(0, 0, -10, 0, 0.0f);
    EXPECT_FALSE(behind->ComputeLensFlare(0, true));
    EXPECT_TRUE(sight.casts.empty()) << "nothing is cast for a flare behind the camera";

    // The centre is just off the right edge; a ring point is on the screen.
    zLensFlareSpawnPt* edge = Make(10.5f, 0, 10, 2, 1.0f);
    EXPECT_FALSE(edge->ComputeLensFlare(0, true));
    EXPECT_GT(edge->alpha, 0.0f) << "the ring point counted";

    zLensFlareSpawnPt* inactive = Make(0, 0, 10, 0, 0.0f);
    EXPECT_FALSE(inactive->ComputeLensFlare(1, true)) << "viewport 1 is not active";
}

TEST_F(LensFlares, AlphaTypeOneWithOneUnblockedRingPointGivesTheFalloff)
{
    // A curve that rises from 0.2 to 1 over distances 5 to 25: at 10 it reads
    // 0.2 + 0.8 x 0.25 = 0.4.
    world.Add<GradientCurve::zGradientCurve>(
        0x1130, "GradientCurve", {{"startVal", 0.2f}, {"endVal", 1.0f}, {"endInterpType", 0}, {"points", json::array()}});
    zLensFlareSpawnPt* flare =
        Make(0, 0, 10, 4, 1.0f, 1, {{"falloffCurve", 0x1130}, {"falloffMin", 5.0f}, {"falloffMax", 25.0f}});
    ASSERT_NE(flare->alphaFalloffCurve, nullptr);
    for (int k = 0; k < 4; ++k)
        sight.blocked.push_back(flare->points[k].pos);
    ASSERT_TRUE(flare->ComputeLensFlare(0, true));
    EXPECT_NEAR(flare->alpha, flare->alphaFalloffCurve->Evaluate(0.25f), 1e-6f);
    EXPECT_NEAR(flare->alpha, 0.4f, 0.01f);
    EXPECT_EQ(sight.casts.size(), 5u) << "the last ring point was the unblocked one";

    // All blocked: not shown.
    sight.blocked.push_back(flare->points[4].pos);
    EXPECT_FALSE(flare->ComputeLensFlare(0, true));
}

TEST_F(LensFlares, AlphaTypeZeroWeighsEachUnblockedPointByItsDistanceFromTheScreenCentre)
{
    // Two ring points at x = +-5 (screen x +-0.5) and the centre at 0.
    zLensFlareSpawnPt* flare = Make(0, 0, 10, 2, 5.0f);
    sight.blocked = {{-5, 0, 10}};
    ASSERT_TRUE(flare->ComputeLensFlare(0, true));
    EXPECT_NEAR(flare->alpha, (1.0f + 0.5f) / 3.0f, 1e-5f);
    EXPECT_NEAR(flare->screenPt.x, 0.0f, 1e-6f);
    // Without rays the cached results count: unblocking changes nothing.
    sight.blocked.clear();
    sight.casts.clear();
    ASSERT_TRUE(flare->ComputeLensFlare(0, false));
    EXPECT_TRUE(sight.casts.empty());
    EXPECT_NEAR(flare->alpha, (1.0f + 0.5f) / 3.0f, 1e-5f);
}

TEST_F(LensFlares, EqualFalloffBoundsStepAtTheBoundInsteadOfDividingByNothing)
{
    const struct
    {
        float distance, lo, hi, u;
    } cases[] = {
        {5, 10, 10, 0}, {10, 10, 10, 1}, {12, 10, 10, 1}, {15, 10, 20, 0.5f}, {2, 10, 20, 0}, {30, 10, 20, 1},
    };
    for (const auto& c : cases)
        EXPECT_FLOAT_EQ(zLensFlareSpawnPt::FalloffParameter(c.distance, c.lo, c.hi), c.u)
            << c.distance << " in " << c.lo << " to " << c.hi;

    // A flare with such bounds and a curve that is 0 at its start is hidden
    // nearer than the bound and shown beyond it.
    world.Add<GradientCurve::zGradientCurve>(
        0x1131, "GradientCurve", {{"startVal", 0.0f}, {"endVal", 1.0f}, {"endInterpType", 0}, {"points", json::array()}});
    zLensFlareSpawnPt* near = Make(0, 0, 8, 0, 0.0f, 1, {{"falloffCurve", 0x1131}, {"falloffMin", 9.0f}, {"falloffMax", 9.0f}});
    zLensFlareSpawnPt* far = Make(0, 0, 9, 0, 0.0f, 1, {{"falloffCurve", 0x1131}, {"falloffMin", 9.0f}, {"falloffMax", 9.0f}});
    EXPECT_FALSE(near->ComputeLensFlare(0, true));
    ASSERT_TRUE(far->ComputeLensFlare(0, true));
    EXPECT_FLOAT_EQ(far->alpha, far->alphaFalloffCurve->Evaluate(1.0f)) << "the curve's end";
}

TEST_F(LensFlares, TheRayBudgetRotatesThroughTwelveFlares)
{
    // Twelve flares of one point each (one ray a frame each when cast).
    std::vector<zLensFlareSpawnPt*> flares;
    std::map<float, int> byX;
    for (int i = 0; i < 12; ++i)
    {
        flares.push_back(Make(float(i) * 0.5f, 0, 10, 0, 0.0f));
        byX[float(i) * 0.5f] = i;
    }
    std::set<int> refreshed;
    std::vector<std::vector<int>> castBy;
    for (int frame = 0; frame < 4; ++frame)
    {
        sight.casts.clear();
        zLensFlareSpawnPt::UpdateList(flares.data(), uint32_t(flares.size()), 1.0f / 60.0f);
        std::vector<int> cast;
        for (const xVec3& to : sight.casts)
            cast.push_back(byX.at(to.x));
        castBy.push_back(cast);
        refreshed.insert(cast.begin(), cast.end());
        EXPECT_EQ(zLensFlareSpawnPt::numLensFlareRayCasts, 5);
    }
    // Every flare has been cast once by now: all show, most from their cache.
    for (zLensFlareSpawnPt* flare : flares)
        EXPECT_TRUE(flare->shownIn[0].shown);
    EXPECT_EQ(castBy[0], (std::vector<int>{0, 1, 2, 3, 4}));
    EXPECT_EQ(castBy[1], (std::vector<int>{5, 6, 7, 8, 9}));
    EXPECT_EQ(castBy[2], (std::vector<int>{10, 11, 0, 1, 2}));
    EXPECT_EQ(castBy[3], (std::vector<int>{3, 4, 5, 6, 7}));
    EXPECT_EQ(refreshed.size(), 12u);
}

TEST_F(LensFlares, ThePointThatCrossesTheBudgetFinishesItsOwnCasts)
{
    // Three flares of three points each: 3, then 6 (crossing 5), then none.
    std::vector<zLensFlareSpawnPt*> flares = {Make(0, 0, 10, 2, 1.0f), Make(0, 0, 20, 2, 1.0f),
                                              Make(0, 0, 30, 2, 1.0f)};
    zLensFlareSpawnPt::UpdateList(flares.data(), 3, 1.0f / 60.0f);
    EXPECT_EQ(zLensFlareSpawnPt::numLensFlareRayCasts, 6);
    EXPECT_EQ(zLensFlareSpawnPt::startIndex, 2u) << "the next frame starts at the third";
    for (const xVec3& to : sight.casts)
        EXPECT_NE(to.z, 30.0f);
}

TEST_F(LensFlares, InvisibleStopsTheComputingAndKeepsTheCachedResults)
{
    zLensFlareSpawnPt* flare = Make(0, 0, 10, 0, 0.0f);
    zLensFlareSpawnPt* list[] = {flare};
    zLensFlareSpawnPt::UpdateList(list, 1, 1.0f / 60.0f);
    ASSERT_TRUE(flare->shownIn[0].shown);
    ASSERT_TRUE(flare->points[0].lastRayCastValue[0]);

    zEntEvent(nullptr, 0, flare, eEventInvisible, nullptr, FE_YES);
    EXPECT_FALSE(flare->visible);
    sight.casts.clear();
    sight.blocked = {{0, 0, 10}};
    zLensFlareSpawnPt::UpdateList(list, 1, 1.0f / 60.0f);
    EXPECT_TRUE(sight.casts.empty());
    EXPECT_FALSE(flare->shownIn[0].shown) << "an invisible flare is not drawn";
    EXPECT_TRUE(flare->points[0].lastRayCastValue[0]) << "its cached result stays";

    zEntEvent(nullptr, 0, flare, eEventVisible, nullptr, FE_YES);
    zLensFlareSpawnPt::UpdateList(list, 1, 1.0f / 60.0f);
    EXPECT_FALSE(flare->shownIn[0].shown) << "now blocked";
    EXPECT_FALSE(flare->points[0].lastRayCastValue[0]);
}

} // namespace
