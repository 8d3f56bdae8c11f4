// Screen warps at world positions: the projection through viewport 0 into the
// warp's screen position and radius, the cull distance of the placed and the
// effect kind, hiding off the screen, and starting again.
#include "Core/x/xEvent.h"
#include "Engine/Graphics/ScreenWarp.h"
#include "Engine/Graphics/View.h"
#include "Game/Cameras/zCam.h"
#include "Game/Effects/zScreenWarpEntity.h"
#include "Game/Frame/zViewport.h"
#include "Schema/Sext/Effects.h"
#include "Schema/Sext/Scene.h"
#include "Tests/fixtures/RenderScene.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace zScreenWarpEntityTest {

namespace SW = Graphics::ScreenWarp;

constexpr uint32_t kStart = 0xEB5E65AA;
constexpr uint32_t kStop = 0x51EB409A;

// The viewports and the warp manager are global, so SetUp resets the cameras and starts the
// manager for each test, and TearDown shuts it down. The two records are defaults that a test
// changes before it builds its object from them.
class ScreenWarpEntities : public ::testing::Test
{
protected:
    void SetUp() override
    {
        for (zViewport& viewport : zViewportNS::viewports)
            viewport.zcam.camGroup = xCamGroup();
        zViewportInit(view);
        // The camera at (1, 2, 3) looking along +z: (1, 2, 13) is the screen's
        // centre, ten units in front (a projection scale of 0.1).
        Fixtures::RecordingTarget target;
        zViewportGet3DViewport(0)->Refresh(&target);
        zViewportGetCamera(0).camGroup.mat.pos = {1, 2, 3};
        Graphics::gScreenWarpManager->InitializeScreenWarp(nullptr);

        // Clearing the whole record first leaves the fields not set below at zero, among them the
        // infinite flag, so the default warp is finite.
        std::memset(&placed, 0, sizeof placed);
        placed.type = uint16_t(Graphics::SCREEN_WARP_TYPE_RIPPLE);
        placed.location.x = 1.0f;
        placed.location.y = 2.0f;
        placed.location.z = 13.0f;
        placed.radius = 0.5f;
        placed.cullDistance = 100.0f;
        placed.intensity = 1.0f;
        placed.frequency = 1.0f;
        placed.duration = 2.0f;

        std::memset(&effect, 0, sizeof effect);
        effect.type = uint16_t(Graphics::SCREEN_WARP_TYPE_LENS);
        effect.radius = 0.4f;
        // A negative distance means no culling for the effect kind, whereas it hides the placed
        // kind, which is why the placed record uses 100.
        effect.cullDistance = -1.0f;
        effect.duration = 2.0f;
    }
    void TearDown() override { Graphics::gScreenWarpManager->Shutdown(); }

    Graphics::ScreenView view;
    Sext::ScreenWarp placed;
    Sext::FXScreenWarp effect;
};

TEST_F(ScreenWarpEntities, AStartedPlacedWarpFollowsItsProjectionWithARadiusScaledByIt)
{
    ScreenWarp warp(nullptr);
    warp.Init(&placed);
    EXPECT_EQ(warp.mScreenWarpFlags, 17) << "follow, hidden until projected";
    warp.HandleEvent(nullptr, kStart, nullptr);
    ASSERT_NE(warp.mWarp, nullptr);
    EXPECT_EQ(warp.mWarp->type, Graphics::SCREEN_WARP_TYPE_RIPPLE);
    EXPECT_EQ(warp.mWarp->trackLoc2, &warp.mLocation) << "the manager follows the object's screen position";
    // The start event itself projects the warp and clears the hidden flag; no Emit call was needed
    // in between.
    EXPECT_EQ(warp.mWarp->flags & SW::kHidden, 0);
    EXPECT_NEAR(warp.mWarp->radius, 0.5f * 0.1f, 1e-6f) << "radius x the projection scale";
    EXPECT_NEAR(warp.mLocation.x(), 0.5f, 1e-6f);
    EXPECT_NEAR(warp.mLocation.y(), 0.5f, 1e-6f);

    // The camera comes nearer: the scale and the radius grow; off the screen
    // the warp is hidden and keeps its last screen position.
    zViewportGetCamera(0).camGroup.mat.pos = {1, 2, 8};
    // From z = 8 the point is 5 units away, so the scale is 1/5 = 0.2 and the radius goes from
    // 0.05 to 0.1.
    warp.Emit(true);
    EXPECT_NEAR(warp.mWarp->radius, 0.5f * 0.2f, 1e-6f);
    // At z = 20 the camera has passed the point at z = 13. The warp stays live but hidden, so it
    // can show again without a new start.
    zViewportGetCamera(0).camGroup.mat.pos = {1, 2, 20};
    warp.Emit(true);
    EXPECT_NE(warp.mWarp->flags & SW::kHidden, 0) << "behind the camera";
    EXPECT_NEAR(warp.mLocation.x(), 0.5f, 1e-6f);

    warp.HandleEvent(nullptr, kStop, nullptr);
    EXPECT_EQ(warp.mWarp, nullptr);
    EXPECT_EQ(warp.mScreenWarpFlags, 0);
    EXPECT_EQ(Graphics::gScreenWarpManager->LiveCount(), 0);
}

TEST_F(ScreenWarpEntities, StartingTwiceFreesTheFirstWarpBeforeStoringTheSecond)
{
    // Set before Init, because Init derives the object's flags from the record: 17 becomes 21.
    placed.infinite.bytes[0] = 1;
    ScreenWarp warp(nullptr);
    warp.Init(&placed);
    EXPECT_EQ(warp.mScreenWarpFlags, 21) << "infinite adds the wrap";
    warp.HandleEvent(nullptr, kStart, nullptr);
    SW::Warp* first = warp.mWarp;
    ASSERT_NE(first, nullptr);
    EXPECT_NE(first->flags & SW::kInfinite, 0);
    // Freeing the first warp calls back into the object and clears mWarp. If the new warp were
    // stored before that, the callback would wipe the new pointer and the object would lose a warp
    // that is still live. The count of 1 shows that the first was really given back.
    warp.HandleEvent(nullptr, kStart, nullptr);
    ASSERT_NE(warp.mWarp, nullptr) << "the callback cleared the old warp before the new one was stored";
    EXPECT_EQ(Graphics::gScreenWarpManager->LiveCount(), 1);
}

TEST_F(ScreenWarpEntities, AFiniteWarpEndsWithItsDurationAndItsOwnerForgetsIt)
{
    ScreenWarp warp(nullptr);
    warp.Init(&placed);
    warp.HandleEvent(nullptr, kStart, nullptr);
    Graphics::gScreenWarpManager->Animate(1.0f);
    EXPECT_NE(warp.mWarp, nullptr);
    // The two steps add up to exactly the duration of 2 s, so a warp ends on reaching its
    // duration, not only on passing it. The end callback then clears the owner's pointer.
    Graphics::gScreenWarpManager->Animate(1.0f);
    EXPECT_EQ(warp.mWarp, nullptr);
    // Emit only places a warp that exists; without one it must not start another, or a finished
    // warp would come back on the next frame.
    warp.Emit(true);
    EXPECT_EQ(Graphics::gScreenWarpManager->LiveCount(), 0) << "the frame's placement starts nothing";
}

TEST_F(ScreenWarpEntities, TheCullDistanceOfEachKind)
{
    // The point lies 10 units from the camera and a warp shows only when that distance is strictly
    // below the cull distance, so 10 still hides and 10.5 shows. The two kinds differ only on the
    // negative row.
    const struct
    {
        float cullDistance;
        bool placedHidden, effectHidden;
    } cases[] = {
        {-1.0f, true, false}, // negative: the placed kind always hidden, the effect's never
        {5.0f, true, true},   // the point is 10 away
        {10.0f, true, true},  // not below
        {10.5f, false, false},
    };
    for (const auto& c : cases)
    {
        placed.cullDistance = c.cullDistance;
        effect.cullDistance = c.cullDistance;
        ScreenWarp warp(nullptr);
        warp.Init(&placed);
        warp.HandleEvent(nullptr, kStart, nullptr);
        FXScreenWarp fx(&effect);
        // The effect kind takes no start event: its first Update emits the warp, so both kinds are
        // live when their hidden flags are compared.
        fx.Update(xVec3{1, 2, 13}, false);
        ASSERT_NE(warp.mWarp, nullptr);
        ASSERT_NE(fx.mWarp, nullptr);
        EXPECT_EQ((warp.mWarp->flags & SW::kHidden) != 0, c.placedHidden) << c.cullDistance;
        EXPECT_EQ((fx.mWarp->flags & SW::kHidden) != 0, c.effectHidden) << c.cullDistance;
        warp.Kill();
    }
}

TEST_F(ScreenWarpEntities, AnEffectWarpStartsOnItsFirstUpdateAndIsPlacedByTheNext)
{
    FXScreenWarp fx(&effect);
    fx.Update(xVec3{1, 2, 13}, false);
    SW::Warp* warp = fx.mWarp;
    ASSERT_NE(warp, nullptr);
    EXPECT_EQ(warp->type, Graphics::SCREEN_WARP_TYPE_LENS);
    EXPECT_EQ(fx.mScreenWarpFlags, 17);
    EXPECT_NEAR(warp->radius, 0.4f * 0.1f, 1e-6f);
    // Up and to the camera's left: the screen position moves up and left.
    fx.Update(xVec3{2, 3, 13}, false);
    EXPECT_EQ(fx.mWarp, warp) << "the same warp, placed again";
    // The camera's left is +x, so moving the point from x = 1 to 2 lowers the screen x; screen y
    // grows downwards, so moving it up lowers y as well.
    EXPECT_LT(fx.mLocation.x(), 0.5f);
    EXPECT_LT(fx.mLocation.y(), 0.5f);
    EXPECT_EQ(Graphics::gScreenWarpManager->LiveCount(), 1);
    fx.Kill();
    EXPECT_EQ(Graphics::gScreenWarpManager->LiveCount(), 0);
}

TEST_F(ScreenWarpEntities, AFullManagerLeavesTheObjectWithItsScreenPositionOnly)
{
    // Takes every slot the manager has, so the start event below finds none free.
    std::vector<Math::Vector2> spots(SW::kMaxWarps);
    for (Math::Vector2& spot : spots)
        ASSERT_NE(Graphics::gScreenWarpManager->Emit(spot, 0.1f, 1.0f, Graphics::SCREEN_WARP_TYPE_LENS, 1, 1, 0,
                                                     nullptr, nullptr),
                  nullptr);
    ScreenWarp warp(nullptr);
    warp.Init(&placed);
    warp.HandleEvent(nullptr, kStart, nullptr);
    EXPECT_EQ(warp.mWarp, nullptr);
    // The screen position is worked out even though no warp was handed out, so code that uses
    // mWarp after a start must allow for null.
    EXPECT_NEAR(warp.mLocation.x(), 0.5f, 1e-6f);
}

TEST_F(ScreenWarpEntities, AfterTheScenesExitTookTheWarpsBackAKillLeavesAnotherOwnersWarpAlone)
{
    ScreenWarp warp(nullptr);
    warp.Init(&placed);
    warp.HandleEvent(nullptr, kStart, nullptr);
    Graphics::gScreenWarpManager->ClearAll(); // no callbacks: the object still holds its warp
    FXScreenWarp fx(&effect);
    fx.Update(xVec3{1, 2, 13}, false);
    ASSERT_NE(fx.mWarp, nullptr);
    // The case depends on both objects holding the same pointer: the first one's is stale, the
    // second one's is live.
    ASSERT_EQ(fx.mWarp, warp.mWarp) << "the store hands out the same slot again";
    // Comparing pointers cannot tell the two owners apart here, so Kill has to find out whether
    // the slot still belongs to this object. It drops its own stale pointer either way, and the
    // effect's warp stays live.
    warp.Kill();
    EXPECT_EQ(warp.mWarp, nullptr);
    EXPECT_NE(fx.mWarp, nullptr);
    EXPECT_EQ(Graphics::gScreenWarpManager->LiveCount(), 1);
}

} // namespace zScreenWarpEntityTest
