// The pointer's markers: viewport masks by viewport, the ranges Reset gives
// for the display's shape, hiding and moving every marker there is.
#include "Game/Players/zTarget.h"

#include "Game/Frame/zGame.h"
#include "Game/Frame/zMain.h"
#include "Tests/fixtures/FakeUIImage.h"

#include <gtest/gtest.h>

namespace zTargetTest {

using Fixtures::FakeUIImage;

// The aspect ratio and the game time are globals that the tests overwrite. googletest builds a new
// fixture for each test, so the member initialisers save both values and TearDown puts them back.
class Target : public ::testing::Test
{
protected:
    void TearDown() override
    {
        EngineOG::MonitorAspectRatio = savedAspect;
        sGameTime = savedTime;
    }

    // Targets made here share the fixture's images, so masks, positions and hide counts left by
    // one are still there for the next.
    zTarget Make(int viewport) { return zTarget(viewport, nullptr, &green, &red, &warning, &error, &health, &view); }
    // Stores the addresses of images declared further down, which is allowed as long as nothing is
    // read through them before they are built. The view is left out because the tests expect it to
    // stay untouched.
    FakeUIImage* markers[zTarget::kMarkers] = {&green, &red, &warning, &error, &health};

    FakeUIImage green{1}, red{2}, warning{3}, error{4}, health{5}, view{6};
    float savedAspect = EngineOG::MonitorAspectRatio;
    float savedTime = sGameTime;
};

TEST_F(Target, ViewportsZeroToThreeGetTheirOwnBitAndAnyOtherTheWholeScreen)
{
    // Viewports 0 to 3 give 16 shifted left by the number, so 2 gives 64. The numbers on either
    // side of that range, -1 and 4, must give 2 and not a shifted bit.
    const struct
    {
        int viewport;
        uint32_t mask;
    } cases[] = {{0, 16}, {1, 32}, {2, 64}, {3, 128}, {5, 2}, {-1, 2}, {4, 2}};
    zTarget target = Make(0);
    EXPECT_TRUE(target.markersEnabled);
    EXPECT_FALSE(target.enableAutoReturn);
    for (const auto& c : cases)
    {
        target.SetViewport(c.viewport);
        EXPECT_EQ(target.viewportIndex, c.viewport);
        for (const FakeUIImage* marker : markers)
            EXPECT_EQ(marker->mask, c.mask) << "viewport " << c.viewport << " marker " << marker->id;
        EXPECT_EQ(view.mask, 0u) << "the view is not a marker";
    }
}

TEST_F(Target, ResetCentresAndHidesTheMarkersWithRangesForTheDisplaysShape)
{
    // The border is 1.5, which itself counts as wide. There are just two half-widths, with no
    // scaling between them: 1.5 gives 640 and 1.49 gives 480.
    const struct
    {
        float aspect, xMax;
    } cases[] = {{16.0f / 9.0f, 640.0f}, {4.0f / 3.0f, 480.0f}, {1.5f, 640.0f}, {1.49f, 480.0f}};
    sGameTime = 12.5f;
    for (const auto& c : cases)
    {
        EngineOG::MonitorAspectRatio = c.aspect;
        zTarget target = Make(1);
        // Moves the markers and spoils several fields first, so that the values read afterwards
        // must come from Reset and not from the constructor.
        target.SetMarkersXY(100.0f, -50.0f);
        target.hitDetected = target.autoReturning = target.secondPlayer = target.enableAutoReturn = true;
        target.markersEnabled = false;
        target.marker = &red;
        // Cleared just before Reset, since the rows share the images; the count of exactly 1 below
        // then belongs to this Reset.
        for (FakeUIImage* marker : markers)
            marker->hides = 0;
        target.Reset();
        EXPECT_EQ(target.xMax, c.xMax) << "aspect " << c.aspect;
        EXPECT_EQ(target.xMin, -c.xMax);
        EXPECT_EQ(target.yMin, -360.0f);
        EXPECT_EQ(target.yMax, 360.0f);
        for (const float locked : {target.xMaxLocked, target.yMaxLocked})
            EXPECT_EQ(locked, 80.0f);
        for (const float locked : {target.xMinLocked, target.yMinLocked})
            EXPECT_EQ(locked, -80.0f);
        EXPECT_EQ(target.marker, nullptr);
        EXPECT_TRUE(target.markersEnabled);
        for (const bool cleared : {target.hitDetected, target.autoReturning, target.secondPlayer,
                                   target.enableAutoReturn, target.overThresholdX, target.aimAtCameraCenter})
            EXPECT_FALSE(cleared);
        // The time is taken from sGameTime, set to 12.5 above, and not put back to zero.
        EXPECT_EQ(target.elapsed, 12.5f);
        EXPECT_EQ(target.cMarkerX, 0.0f);
        EXPECT_EQ(target.cMarkerY, 0.0f);
        for (const FakeUIImage* marker : markers)
        {
            EXPECT_EQ(marker->x, 0.0f);
            EXPECT_EQ(marker->y, 0.0f);
            EXPECT_EQ(marker->hides, 1) << "marker " << marker->id;
        }
        EXPECT_EQ(view.hides, 0);
    }
}

TEST_F(Target, MissingMarkersAreSkippedAndTogglingOffHidesTheRest)
{
    // The gaps lie between the two markers as well as after them, so a loop that stopped at the
    // first null would miss the error marker.
    zTarget target(2, nullptr, &green, nullptr, nullptr, &error, nullptr, nullptr);
    EXPECT_EQ(green.mask, 64u);
    EXPECT_EQ(error.mask, 64u);
    target.SetMarkersXY(-300.0f, 200.0f);
    EXPECT_EQ(green.x, -300.0f);
    EXPECT_EQ(error.y, 200.0f);
    target.ToggleMarkers(true);
    EXPECT_EQ(green.hides, 0);
    target.ToggleMarkers(false);
    EXPECT_FALSE(target.markersEnabled);
    EXPECT_EQ(green.hides, 1);
    EXPECT_EQ(error.hides, 1);
    EXPECT_EQ(red.hides, 0);
    // Reset goes over the same markers, so it has to step over the gaps too.
    target.Reset();
    EXPECT_EQ(target.cMarkerX, 0.0f);
    target.SetHitDetected(true);
    EXPECT_TRUE(target.hitDetected);
}

} // namespace zTargetTest
