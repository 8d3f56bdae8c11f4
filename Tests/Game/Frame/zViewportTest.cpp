// Split-screen viewports: the render viewports made at start-up, the layouts
// for one, two and four players, the cameras driven per viewport, the players
// of a viewport, and projecting between the world and a viewport's screen.
#include "Core/x/xGameServices.h"
#include "Core/x/xMemMgr.h"
#include "Engine/Graphics/LightingServices.h"
#include "Engine/Graphics/View.h"
#include "Game/Cameras/iCamera.h"
#include "Game/Cameras/zCamFollow.h"
#include "Game/Frame/zGlobals.h"
#include "Game/Frame/zScene.h"
#include "Game/Frame/zSceneSteps.h"
#include "Game/Frame/zViewport.h"
#include "Platform/SC/SC.h"
#include "Tests/fixtures/RenderScene.h"
#include "Tests/fixtures/ReportCapture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace zViewportTest {

// The viewports are globals in zViewportNS and outlive a test. SetUp therefore brings them to a
// known state before each one and registers them with a fresh `view`; the helpers below then read
// the globals directly.
class zViewportFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Written straight into the globals instead of through zViewportSetSplitScreenMode, so the
        // tests do not rely on the function they check to reach their starting point.
        zViewportNS::splitscreenCount = 0;
        zViewportNS::splitscreenOrientation = HORIZONTAL;
        zViewportNS::splitscreenDisabled = false;
        for (zViewport& viewport : zViewportNS::viewports)
        {
            viewport.isActive = false;
            viewport.invertCameraControlVertical = viewport.invertCameraControlHorizontal = false;
            // A new camera group drops the poses and camera pointers an earlier test left. Some
            // tests count on its zero position and unturned axes.
            viewport.zcam.camGroup = xCamGroup();
        }
        zViewportInit(view);
    }

    // Runs after each test, so the ratio the aspect test forces does not carry over even when one
    // of its checks fails.
    void TearDown() override { SCHostSetAspectRatio(-1); }

    // Rendering and activity of each viewport, as a string of 0 and 1.
    static std::string Active()
    {
        // Character i stands for viewport i, so "1100" means that the first two are on. Reading
        // the string also checks that both render viewports agree with isActive.
        std::string out;
        for (const zViewport& viewport : zViewportNS::viewports)
        {
            EXPECT_EQ(viewport.viewport3D.GetRendering(), viewport.isActive);
            EXPECT_EQ(viewport.viewportUI.GetRendering(), viewport.isActive);
            out += viewport.isActive ? '1' : '0';
        }
        return out;
    }

    // Viewport i's relative corners (the same on both of its render viewports).
    static std::vector<float> Corners(int i)
    {
        const Graphics::Viewport& v = zViewportNS::viewports[i].viewport3D;
        const Graphics::Viewport& u = zViewportNS::viewports[i].viewportUI;
        for (int c = 0; c < 2; ++c)
            for (int k = 0; k < 2; ++k)
                EXPECT_EQ(v.relativeCorner[c][k], u.relativeCorner[c][k]) << "viewport " << i;
        // The first corner's x and y, then the second's: {0.5, 0, 1, 1} covers x from 0.5 to 1
        // over the full height.
        return {v.relativeCorner[0][0], v.relativeCorner[0][1], v.relativeCorner[1][0], v.relativeCorner[1][1]};
    }

    Graphics::ScreenView view;
};

TEST_F(zViewportFixture, StartUpPutsTheViewportsIntoTheScreenViewInOrder)
{
    // The order has three runs: the four 3D viewports, their four user-interface viewports, then
    // the full-screen one, nine in all. Addresses are compared, so an equal copy in the list would
    // not pass.
    std::vector<const Graphics::Viewport*> expected;
    for (const zViewport& viewport : zViewportNS::viewports)
        expected.push_back(&viewport.viewport3D);
    for (const zViewport& viewport : zViewportNS::viewports)
        expected.push_back(&viewport.viewportUI);
    expected.push_back(&zViewportNS::ViewportFullUI);
    std::vector<const Graphics::Viewport*> listed;
    for (Graphics::Viewport& viewport : view.viewports)
    {
        listed.push_back(&viewport);
        EXPECT_EQ(viewport.parent, &view);
    }
    EXPECT_EQ(listed, expected);

    const Graphics::Viewport& full = zViewportNS::ViewportFullUI;
    EXPECT_EQ(full.visibleMask, Graphics::Viewport::VISIBILITY_MASK_UI);
    EXPECT_TRUE(full.GetRendering());
    for (int i = 0; i < zViewportNS::kViewportCount; ++i)
    {
        const Graphics::Viewport& ui = zViewportNS::viewports[i].viewportUI;
        const Graphics::Viewport& v3d = zViewportNS::viewports[i].viewport3D;
        SCOPED_TRACE(i);
        // Each viewport has a bit of its own: 4 to 7 for the user interface, 8 to 11 for 3D. Bit 0
        // is shared by the 3D viewports. Viewport 2 thus has the masks 64 and 1025.
        EXPECT_EQ(ui.visibleMask, 1 << (4 + i));
        EXPECT_EQ(v3d.visibleMask, (1 << (8 + i)) | 1);
        // Nothing but the full-screen user interface renders after start-up; these wait for a
        // layout to switch them on.
        EXPECT_FALSE(ui.GetRendering());
        EXPECT_FALSE(v3d.GetRendering());
        for (const Graphics::Viewport* u : {&ui, &full})
        {
            EXPECT_EQ(u->projMode, Graphics::Viewport::PROJ_ORTHO);
            // The user interface ends at depth 0.0625, exactly where the 3D range begins, so the
            // two share the depth buffer without overlapping.
            EXPECT_FLOAT_EQ(u->zmax, 0.0625f);
            EXPECT_FLOAT_EQ(u->width, 720.0f);
            EXPECT_FLOAT_EQ(u->zfar, 2000.002f);
            EXPECT_FLOAT_EQ(u->cameraMat.GetPos().z(), 2000.001f);
        }
        // 3D: behind the user interface in depth, a 45-degree 4:3 perspective
        // looking from (-4, 0, -4) at the origin.
        EXPECT_FLOAT_EQ(v3d.zmin, 0.0625f);
        EXPECT_TRUE(v3d.wiiRGBA6);
        EXPECT_EQ(v3d.projMode, Graphics::Viewport::PROJ_PERSP);
        // 0.785398 is a quarter of pi, or 45 degrees. The height is measured at distance 1: 2 *
        // tan(22.5 degrees) is about 0.828, and 4:3 makes the width about 1.105.
        EXPECT_NEAR(v3d.height, 2.0f * std::tan(0.785398f / 2.0f), 1e-6f);
        EXPECT_NEAR(v3d.width, v3d.height * 4.0f / 3.0f, 1e-6f);
        EXPECT_FLOAT_EQ(v3d.znear, 0.01f);
        EXPECT_FLOAT_EQ(v3d.zfar, 300.0f);
        // Row 2 is the direction the camera looks in. From (-4, 0, -4) to the origin that is (4,
        // 0, 4), which normalises to about 0.707 in x and z.
        const Math::Vector at = v3d.cameraMat.GetRowInternal(2);
        const Math::Vector pos = v3d.cameraMat.GetPos();
        EXPECT_NEAR(at.x(), std::sqrt(0.5f), 1e-6f);
        EXPECT_NEAR(at.y(), 0.0f, 1e-6f);
        EXPECT_NEAR(at.z(), std::sqrt(0.5f), 1e-6f);
        EXPECT_FLOAT_EQ(pos.x(), -4.0f);
        EXPECT_FLOAT_EQ(pos.z(), -4.0f);
    }
}

TEST_F(zViewportFixture, PixelAspectAndWidescreenFollowTheConsolesAspectSetting)
{
    const struct
    {
        int aspect;
        // The wide value is the narrow one times 4/3: 0.95 * 4/3 = 1.2666667. Pixels are stretched
        // because the same picture fills a wider screen.
        float pixelAspect;
        bool wide;
    } cases[] = {{SC_ASPECT_RATIO_16x9, 1.2666667f, true}, {SC_ASPECT_RATIO_4x3, 0.95f, false}};
    for (const auto& c : cases)
    {
        // Set before zViewportInit, as the pixel aspects checked below are those found after that
        // call.
        SCHostSetAspectRatio(c.aspect);
        Graphics::ScreenView other;
        zViewportInit(other);
        EXPECT_EQ(zViewportIsWidescreen(), c.wide) << c.aspect;
        EXPECT_FLOAT_EQ(zViewportNS::ViewportFullUI.pixel_aspect, c.pixelAspect);
        for (const zViewport& viewport : zViewportNS::viewports)
        {
            EXPECT_FLOAT_EQ(viewport.viewport3D.pixel_aspect, c.pixelAspect);
            EXPECT_FLOAT_EQ(viewport.viewportUI.pixel_aspect, c.pixelAspect);
        }
    }
}

TEST_F(zViewportFixture, LayoutsSwitchViewportsAndSetTheirCorners)
{
    using Corners4 = std::vector<float>;
    const Corners4 full = {0, 0, 1, 1};
    // The steps run in order on the same viewports, so each starts from what the one before left.
    // The row for three depends on this: placed after the row for four, its third viewport would
    // keep a quarter of the screen instead of the whole.
    const struct
    {
        int count;
        eSplitScreenOrientation orientation;
        const char* active;
        std::vector<Corners4> corners; // of the viewports in use
    } steps[] = {
        {1, HORIZONTAL, "1000", {full}},
        {2, HORIZONTAL, "1100", {{0, 0, 1, 0.5f}, {0, 0.5f, 1, 1}}},
        {2, VERTICAL, "1100", {{0, 0, 0.5f, 1}, {0.5f, 0, 1, 1}}},
        // Three has no layout: the third viewport comes on where it was.
        {3, VERTICAL, "1110", {{0, 0, 0.5f, 1}, {0.5f, 0, 1, 1}, full}},
        {4, VERTICAL, "1111", {{0, 0, 0.5f, 0.5f}, {0.5f, 0, 1, 0.5f}, {0, 0.5f, 0.5f, 1}, {0.5f, 0.5f, 1, 1}}},
        {2, HORIZONTAL, "1100", {{0, 0, 1, 0.5f}, {0, 0.5f, 1, 1}}},
        {0, HORIZONTAL, "0000", {}},
    };
    for (const auto& step : steps)
    {
        SCOPED_TRACE(step.count);
        zViewportSetSplitScreenMode(step.count, step.orientation);
        // The count is kept even for three, which has no layout of its own.
        EXPECT_EQ(zViewportGetActiveCount(), step.count);
        EXPECT_EQ(zViewportNS::splitscreenOrientation, step.orientation);
        EXPECT_EQ(Active(), step.active);
        // Covers just the viewports listed in the step; corners of viewports that are off are not
        // compared here.
        for (size_t i = 0; i < step.corners.size(); ++i)
            EXPECT_EQ(Corners(static_cast<int>(i)), step.corners[i]) << "viewport " << i;
    }
}

TEST_F(zViewportFixture, GoingFromFourToTwoSwitchesTheLowerPairOffAndKeepsTheirCorners)
{
    zViewportSetSplitScreenMode(4, HORIZONTAL);
    zViewportSetSplitScreenMode(2, VERTICAL);
    EXPECT_EQ(Active(), "1100");
    // The layout for two writes the corners of viewports 0 and 1. The other pair still has its
    // quarters from the layout for four, ready but not rendering.
    EXPECT_EQ(Corners(2), (std::vector<float>{0, 0.5f, 0.5f, 1}));
    EXPECT_EQ(Corners(3), (std::vector<float>{0.5f, 0.5f, 1, 1}));
}

TEST_F(zViewportFixture, DisabledSplitScreensStayOffUntilEnabled)
{
    zViewportSetSplitScreenMode(1, HORIZONTAL);
    zViewportDisableSplitScreens();
    EXPECT_EQ(Active(), "0000");
    // A mode set while split screens are disabled is stored, not applied. Enabling then brings up
    // this one, "1100", and not the "1000" that was showing before.
    zViewportSetSplitScreenMode(2, VERTICAL);
    EXPECT_EQ(Active(), "0000");
    zViewportEnableSplitScreens();
    EXPECT_EQ(Active(), "1100");
    EXPECT_FALSE(zViewportNS::splitscreenDisabled);
}

TEST_F(zViewportFixture, AnImpossibleCountIsReportedAndChangesNothing)
{
    // The rejected calls below ask for VERTICAL. Starting from HORIZONTAL shows up an orientation
    // that was stored before the count was checked.
    zViewportSetSplitScreenMode(2, HORIZONTAL);
    // One above the four viewports, one below zero, and one far out of range.
    for (int count : {5, -1, 1000})
    {
        // A new capture for each count, so each bad call has to produce its own report.
        Fixtures::ReportCapture report;
        zViewportSetSplitScreenMode(count, VERTICAL);
        EXPECT_NE(report.text.find("not possible"), std::string::npos) << count;
        EXPECT_EQ(zViewportGetActiveCount(), 2);
        EXPECT_EQ(zViewportNS::splitscreenOrientation, HORIZONTAL);
        EXPECT_EQ(Active(), "1100");
    }
}

TEST_F(zViewportFixture, CamerasRunPerViewport)
{
    // The heap is set up here just when nothing has done so yet; other tests may have initialised
    // it already.
    if (gxMemWatermark.numWatermarks == 0)
        xMemInit();
    // Remembers the heap level. The matching pop at the end returns to it, after the scene exit
    // has let go of the cameras.
    const int level = xMemPushBase();
    zScene scene;
    // The scene is a local variable, so the global pointer must be put back before this function
    // returns.
    zScene* const savedScene = globals.sceneCur;
    globals.sceneCur = &scene;
    zViewportAttach();
    for (int i = 0; i < zViewportNS::kViewportCount; ++i)
    {
        // Attaching ties each camera group to its index and its 3D viewport, which the hand-over
        // checked after scene entry relies on.
        EXPECT_EQ(zViewportGetCamera(i).camGroup.viewportIndex, i);
        EXPECT_EQ(zViewportGetCamera(i).camGroup.viewport, zViewportGet3DViewport(i));
        EXPECT_TRUE(zViewportGet3DViewport(i)->Attached());
        EXPECT_TRUE(zViewportGetUIViewport(i)->Attached());
    }
    EXPECT_TRUE(zViewportNS::ViewportFullUI.Attached());

    // Scene entry: each group is made with its own hand-over to its own 3D
    // viewport, its phantom and its default camera, not yet started.
    zViewportSceneEnter(scene);
    for (int i = 0; i < zViewportNS::kViewportCount; ++i)
    {
        const zCam& manager = zViewportGetCamera(i);
        EXPECT_TRUE(manager.camGroup.isCreated) << i;
        // Has to stop the test when null, because the next line reads through the pointer.
        ASSERT_NE(manager.camGroup.iCam, nullptr) << i;
        EXPECT_EQ(manager.camGroup.iCam->camViewport, zViewportGet3DViewport(i));
        EXPECT_NE(manager.camGroup.phantomCamera, nullptr) << i;
        EXPECT_EQ(manager.follow_cam, &zCamNS::defaultCam[i]);
        EXPECT_EQ(manager.follow_cam->owner, kCamOwnerDefault);
        // The follow camera is already known to the manager, but the group has no primary camera
        // until the reset below.
        EXPECT_EQ(manager.camGroup.primary, nullptr) << i;
    }
    // Set-up and reset start each viewport's default camera.
    zViewportSceneSetup();
    zViewportReset();
    for (int i = 0; i < zViewportNS::kViewportCount; ++i)
    {
        const xCam* primary = zViewportGetCamera(i).camGroup.primary;
        EXPECT_EQ(primary, &zCamNS::defaultCam[i]);
        // The check above does not stop the test on a null pointer, so it is guarded here before
        // the flags are read.
        EXPECT_TRUE(primary && (primary->flags & XCAM_STARTED)) << i;
    }
    // Only the active viewports in use update: their groups take the still
    // default camera's pose and hand it to their 3D viewports.
    zViewportSetSplitScreenMode(4, HORIZONTAL);
    // Switched off by hand, so the count stays at 4 while one viewport in the middle is inactive.
    // An update that went by the count alone would still move viewport 1.
    zViewportNS::viewports[1].isActive = false;
    zViewportUpdate(0.016f);
    const Math::Matrix43 startup = zViewportStartupCamera();
    for (int i = 0; i < zViewportNS::kViewportCount; ++i)
    {
        const bool updated = i != 1;
        const xMat4x3& mat = zViewportGetCamera(i).camGroup.mat;
        // Viewport 1's group was not updated, so it still has the zero position from SetUp; the
        // others have taken the default camera's place.
        EXPECT_EQ(mat.pos, (updated ? xVec3{-4, 0, -4} : xVec3{0, 0, 0})) << i;
        // Compares the matrices byte for byte: the pose must arrive unchanged, not merely close.
        const bool handedOver =
            std::memcmp(&zViewportGet3DViewport(i)->cameraMat, &startup, sizeof startup) == 0;
        EXPECT_EQ(handedOver, updated) << i;
    }
    // Leaving the scene has to clear the group's pointers to its cameras, or they would outlast
    // the heap level released at the end.
    zViewportSceneExit();
    for (int i = 0; i < zViewportNS::kViewportCount; ++i)
    {
        const xCamGroup& group = zViewportGetCamera(i).camGroup;
        EXPECT_FALSE(group.isCreated) << i;
        EXPECT_EQ(group.primary, nullptr) << i;
        EXPECT_EQ(group.iCam, nullptr) << i;
        EXPECT_EQ(group.phantomCamera, nullptr) << i;
    }
    globals.sceneCur = savedScene;
    xMemPopBase(level);
}

TEST_F(zViewportFixture, CameraInversionIsSetPerViewportOrForAll)
{
    // -1 addresses all viewports, any index from 0 to 3 just that one.
    zViewportSetInvertCameraControlVertical(-1, true);
    zViewportSetInvertCameraControlHorizontal(2, true);
    for (int i = 0; i < zViewportNS::kViewportCount; ++i)
    {
        EXPECT_TRUE(zViewportGetInvertCameraControlVertical(i)) << i;
        EXPECT_EQ(zViewportGetInvertCameraControlHorizontal(i), i == 2) << i;
    }
    // The two forms now swap roles: one viewport is taken out of the vertical setting, and the
    // horizontal setting is cleared for all. Both axes must stay independent of each other.
    zViewportSetInvertCameraControlVertical(1, false);
    zViewportSetInvertCameraControlHorizontal(-1, false);
    for (int i = 0; i < zViewportNS::kViewportCount; ++i)
    {
        EXPECT_EQ(zViewportGetInvertCameraControlVertical(i), i != 1) << i;
        EXPECT_FALSE(zViewportGetInvertCameraControlHorizontal(i)) << i;
    }
}

TEST_F(zViewportFixture, SceneColliderTakesEachViewportOnce)
{
    Graphics::RenderSceneCollider collider;
    // The repeat is viewport 1, not the last one added, so comparing with the newest entry alone
    // would not catch it.
    for (int i : {0, 1, 2, 3, 1})
        zViewportAdd3DSceneCollider(collider, i);
    // Checked first because the loop reads four entries of the list. The order of adding is kept,
    // with the repeat leaving no trace.
    ASSERT_EQ(collider.viewportCount, 4u);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(collider.viewportList[i], zViewportGet3DViewport(i));
}

TEST_F(zViewportFixture, UpdateCullingMeasuresFromTheCamerasOfTheViewportsInUse)
{
    // The calls are a global table, copied whole so that the last line can put it back.
    const zSceneCalls saved = g_sceneCalls;
    // Every object has a model at (10, 0, 0).
    g_sceneCalls.cullModel = [](xBase*, xVec3* position, float*) {
        *position = {10, 0, 0};
        return true;
    };
    // The range is 4 units, passed as its square so that squared distances can be compared without
    // a root.
    const float range2 = 4.0f * 4.0f;
    uint32_t bits = 0;
    // The callback's data argument holds the float's bits, not an address: 16.0 is 0x41800000.
    // Such a pointer must not be dereferenced. memcpy reads the bits without breaking the aliasing
    // rules.
    std::memcpy(&bits, &range2, sizeof bits);
    void* data = reinterpret_cast<void*>(static_cast<uintptr_t>(bits));
    xBase object{nullptr};
    zViewportGetCamera(0).camGroup.mat.pos = {0, 0, 0};
    // The object at x 10 is 10 units from camera 0 (100 squared, above 16) and 2 units from camera
    // 1 (4 squared, below 16). It comes into range once the second viewport is in use.
    zViewportGetCamera(1).camGroup.mat.pos = {12, 0, 0};
    const struct
    {
        int count;
        // With no viewport in use there is no camera to measure from, and the object counts as out
        // of range.
        uint32_t inRange;
    } cases[] = {{0, 0}, {1, 0}, {2, 1}};
    for (const auto& c : cases)
    {
        zViewportSetSplitScreenMode(c.count, HORIZONTAL);
        EXPECT_EQ(xUpdateCull_DistanceSquaredCB(&object, data), c.inRange) << c.count;
    }
    // Objects that always update need no camera.
    zViewportSetSplitScreenMode(0, HORIZONTAL);
    // The flag alone must decide here: the count is 0, which gave 0 for this same object in the
    // loop.
    object.baseFlags = XBASE_ALWAYS_UPDATE;
    EXPECT_EQ(xUpdateCull_DistanceSquaredCB(&object, data), 1u);
    g_sceneCalls = saved;
}

// Players 0 to 3: whether each exists, is hidden, its viewport and cheat mode.
class FakeViewportPlayers : public zPlayerQueriesNone
{
public:
    struct Entry
    {
        bool exists, hidden;
        int viewport;
        bool cheat;
    };

    explicit FakeViewportPlayers(std::vector<Entry> table) : players(std::move(table)) { zSetPlayerQueries(this); }
    ~FakeViewportPlayers() override { zSetPlayerQueries(nullptr); }

    // The index is not checked, so the table needs an entry for each player asked about; the test
    // supplies four. Players that exist share one object, since whether the pointer is null is
    // what matters here.
    xBase* Player(int index) const override { return players[index].exists ? &object : nullptr; }
    bool IsHidden(int index) const override { return players[index].hidden; }
    int ViewportIndex(int index) const override { return players[index].viewport; }
    bool CheatMode(int index) const override { return players[index].cheat; }

    std::vector<Entry> players;
    // Mutable because Player is a const method that hands out a pointer through which the object
    // can be changed.
    mutable xBase object{nullptr};
};

TEST_F(zViewportFixture, TheNextPlayerOfAViewportExistsIsShownAndPlaysThere)
{
    FakeViewportPlayers players({
        {true, false, 0, false},  // 0
        {true, true, 0, true},    // 1: hidden
        {false, false, 0, true},  // 2: absent
        {true, false, 1, true},   // 3: in viewport 1
    });
    const struct
    {
        // The search starts behind `after`, so -1 and -5 both begin with player 0. After player 0,
        // viewport 0 has none left: 1 is hidden, 2 is absent and 3 plays elsewhere, which gives
        // -1.
        int viewport, after, next;
    } cases[] = {{0, -1, 0}, {0, -5, 0}, {0, 0, -1}, {1, -1, 3}, {1, 3, -1}, {2, -1, -1}};
    for (const auto& c : cases)
        EXPECT_EQ(zViewportGetNextPlayer(c.viewport, c.after), c.next) << c.viewport << " after " << c.after;
    // Cheating counts only for the viewport's own shown players.
    EXPECT_FALSE(zViewportIsAnyCheating(0));
    EXPECT_TRUE(zViewportIsAnyCheating(1));
    // Until now the cheats in viewport 0 belonged to the hidden player 1 and the absent player 2,
    // and neither counted. Player 0 is shown and plays there, so this one does. The queries read
    // the table at each call, so the change takes effect at once.
    players.players[0].cheat = true;
    EXPECT_TRUE(zViewportIsAnyCheating(0));
}

class zViewportProjection : public zViewportFixture
{
protected:
    void SetUp() override
    {
        // The base goes first: zViewportInit gives the 3D viewport the planes and angles from
        // which the refresh below makes its projection.
        zViewportFixture::SetUp();
        // The projection as the render loop makes it for a 640 x 456 screen;
        // the camera at (1, 2, 3) looking along +z.
        Fixtures::RecordingTarget target;
        zViewportGet3DViewport(0)->Refresh(&target);
        zViewportGetCamera(0).camGroup.mat.pos = {1, 2, 3};
    }

    // Projects through viewport 0 and leaves the position and inverse depth in the members below,
    // which the next call overwrites. A test that compares two points has to copy the first
    // result.
    bool Project(const xVec3& p)
    {
        return zViewportWorldToScreen(0, p, screen, inverse, false);
    }

    xVec2 screen = {0, 0};
    float inverse = 0.0f;
};

TEST_F(zViewportProjection, PointsInFrontBetweenThePlanesAndOnTheScreenAreVisible)
{
    // Ten units straight ahead of the camera: the middle of the screen is (0, 0), and the inverse
    // is 1/10.
    EXPECT_TRUE(Project({1, 2, 13}));
    EXPECT_NEAR(screen.x, 0.0f, 1e-6f);
    EXPECT_NEAR(screen.y, 0.0f, 1e-6f);
    EXPECT_NEAR(inverse, 0.1f, 1e-6f); // the distance in front of the camera
    // Up and to the camera's left (+x is its left axis) go up and left.
    EXPECT_TRUE(Project({2, 3, 13}));
    EXPECT_LT(screen.x, 0.0f);
    EXPECT_GT(screen.y, 0.0f);
    // Off the side, nearer than the near plane, beyond the far plane.
    EXPECT_FALSE(Project({100, 2, 13}));
    // This point lies 0.005 ahead, short of the near plane at 0.01. The next one lies 301 ahead,
    // past the far plane at 300.
    EXPECT_FALSE(Project({1, 2, 3.005f}));
    EXPECT_FALSE(Project({1, 2, 304}));
}

TEST_F(zViewportProjection, OnTheCameraPlaneTheInverseIsHugeAndBehindItTheScreenIsMirrored)
{
    // The point shares the camera's z of 3, so its depth is 0 and a plain reciprocal would be
    // infinite. The result is a huge finite number instead, and the point is not visible.
    EXPECT_FALSE(Project({4, 7, 3}));
    EXPECT_EQ(inverse, 1e38f);

    xVec2 front;
    ASSERT_TRUE(Project({1.5f, 2.5f, 13}));
    // Copied because the next projection writes to the same member.
    front = screen;
    // The same offset behind the camera: the division alone would give the
    // opposite position; the result mirrors it back.
    EXPECT_FALSE(Project({1.5f, 2.5f, -7}));
    // The depth is -10, so the inverse keeps its sign and tells a caller that the point is behind,
    // even though the screen position matches the one in front.
    EXPECT_NEAR(inverse, -0.1f, 1e-6f);
    EXPECT_NEAR(screen.x, front.x, 1e-6f);
    EXPECT_NEAR(screen.y, front.y, 1e-6f);
}

TEST_F(zViewportProjection, ScreenToWorldDirPointsBackAtTheProjectedPoint)
{
    xMat4x3& mat = zViewportGetCamera(0).camGroup.mat;
    // Turned about all three axes, so a swapped axis or a transposed matrix cannot go unnoticed as
    // it would with an unturned camera.
    xMat3x3Euler(&mat, 0.4f, -0.2f, 0.1f);
    // Points given in the camera's frame (left, up, at), placed in the world.
    for (const xVec3& local : {xVec3{0, 0, 20}, xVec3{4, -1, 30}, xVec3{-3, 2, 12}})
    {
        xVec3 p;
        // Turns the local offset into world axes; adding the camera's position next makes it a
        // world point.
        xMat3x3RMulVec(&p, &mat, &local);
        p += mat.pos;
        // Stops on a point that is not visible, because the direction below is built from the
        // screen position this call writes.
        ASSERT_TRUE(Project(p)) << local.x;
        xVec3 dir;
        zViewportScreenToWorldDir(0, screen, dir);
        // A screen position carries no depth, so the point itself cannot be recovered. What can be
        // compared is the unit direction from the camera to it, which is the same for any distance
        // along the ray.
        xVec3 expected = p - mat.pos;
        xVec3Normalize(&expected, &expected);
        EXPECT_NEAR(dir.x, expected.x, 1e-4f);
        EXPECT_NEAR(dir.y, expected.y, 1e-4f);
        EXPECT_NEAR(dir.z, expected.z, 1e-4f);
    }
}

} // namespace zViewportTest
