// The cameras installed into the game frame: the paused refresh of viewport 0's
// camera, the constrainer's tether and walls from the level's dispatcher, and
// the scene duty that starts every scene with the constrainer's defaults.
#include "Game/Cameras/iCamera.h"
#include "Game/Cameras/zCameras.h"
#include "Game/Cameras/zPlayerConstrainer.h"
#include "Game/Frame/zSceneSteps.h"
#include "Game/Frame/zViewport.h"
#include "Game/Services/zGameServices.h"
#include "Tests/Core/x/xMemLevelFixture.h"
#include "Tests/Game/Cameras/CameraFixtures.h"

#include <gtest/gtest.h>

#include <optional>

namespace zCamerasTest {

// Tests the camera services through the pointer the game calls them by and through the scene
// steps. SetUp installs them once the memory level is ready, and TearDown takes them out before
// that level goes. The constrainer's walls and tether are statics that outlive a test, so TearDown
// puts 5, 30 and 0.6 back. Two tests remove the cameras themselves, so the removal has to bear a
// second call.
class zCamerasInstalled : public xMemLevelTest
{
protected:
    void SetUp() override
    {
        xMemLevelTest::SetUp();
        zCamerasInstall();
    }
    void TearDown() override
    {
        zCamerasRemove();
        zPlayerConstrainer::SetConstraints(5.0f, 30.0f);
        zPlayerConstrainer::SetTether(0.6f);
        xMemLevelTest::TearDown();
    }
};

TEST_F(zCamerasInstalled, ThePausedFrameHandsViewportZerosCameraOver)
{
    EXPECT_NE(g_game.cameras, g_gameStandIns.cameras);
    CameraFixtures::GroupOnViewport cameras(0);
    cameras.group.mat.pos = {7, 8, 9};
    cameras.group.fov = 0.5f;
    // The group's matrix and field of view are set by hand and no frame is run, so this call alone
    // must carry them to the engine camera and the viewport.
    g_game.cameras->RefreshPausedCamera();
    EXPECT_EQ(cameras.group.iCam->frame.pos, (xVec3{7, 8, 9}));
    EXPECT_EQ(cameras.group.iCam->fov, 0.5f);
    EXPECT_EQ(cameras.viewport.cameraMat.GetPos().data[1], 8.0f);
}

TEST_F(zCamerasInstalled, TheDispatcherSetsTheConstrainerAndEachSceneStartsFromItsDefaults)
{
    // All three values differ from the defaults, so the scene step below cannot pass by leaving
    // them alone.
    g_game.cameras->SetConstrainerTether(0.25f);
    g_game.cameras->SetConstrainerNear(2.0f);
    g_game.cameras->SetConstrainerFar(12.0f);
    EXPECT_EQ(zPlayerConstrainer::sTetherRatio, 0.25f);
    EXPECT_EQ(zPlayerConstrainer::sNearWall, 2.0f);
    EXPECT_EQ(zPlayerConstrainer::sFarWall, 12.0f);
    ASSERT_TRUE(zSceneDutyInstalled(SCENE_DUTY_INIT_PLAYER_CONSTRAINER));
    zSceneRunStep(SCENE_STEP_INIT_EFFECTS, nullptr);
    EXPECT_EQ(zPlayerConstrainer::sTetherRatio, 0.6f);
    EXPECT_EQ(zPlayerConstrainer::sNearWall, 5.0f);
    EXPECT_EQ(zPlayerConstrainer::sFarWall, 30.0f);
    zCamerasRemove();
    EXPECT_EQ(g_game.cameras, g_gameStandIns.cameras);
    EXPECT_FALSE(zSceneDutyInstalled(SCENE_DUTY_INIT_PLAYER_CONSTRAINER));
}

TEST_F(zCamerasInstalled, TheGamesEndLeavesNoViewportGroupPointingIntoTheEnginesMemory)
{
    xCamGroup& group = zViewportGetCamera(1).camGroup;
    group.create(nullptr);
    ASSERT_TRUE(group.isCreated && group.iCam && group.blend_cam[0]);
    // Kept because the removal clears the group's pointer without freeing the camera.
    iCamera* camera = group.iCam;
    zCamerasRemove();
    EXPECT_FALSE(group.isCreated);
    EXPECT_EQ(group.iCam, nullptr);
    for (const xCamBlend* blend : group.blend_cam)
        EXPECT_EQ(blend, nullptr);
    EXPECT_EQ(group.primary, nullptr);
    // The engine's end frees what the group held; the test frees it here.
    group.iCam = camera;
    // With the pointer put back, destroy finds the camera and can free it.
    group.destroy();
}

} // namespace zCamerasTest
