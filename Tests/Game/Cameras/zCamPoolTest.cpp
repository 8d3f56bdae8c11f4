// Camera pools: round-robin hand-out with the oldest use reclaimed, the
// six-camera limit, look-up by owner, stopping, scene exit and the registry.
#include "Game/Cameras/zCamPool.h"
#include "Tests/Core/x/xMemLevelFixture.h"
#include "Tests/Game/Cameras/CameraFixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

namespace zCamPoolTest {

using CameraFixtures::TestCamera;

// The pool keeps a cursor, mNextCamera, and searches from it for a camera that is not running. The
// test relies on the caller to start what it gets; a camera handed out but not started still
// counts as free.
TEST(zCamPool, HandsOutFreeCamerasRoundRobinAndReclaimsTheFirstWhenAllRun)
{
    zCamPoolBase pool;
    std::vector<TestCamera> cams(3);
    for (TestCamera& cam : cams)
        ASSERT_TRUE(pool.AddCamera(&cam, "camera"));
    // Camera 1 runs before the first request, so the search passes over it: 0 comes first, then 2.
    cams[1].start();
    // Each camera handed out is started by the activation that asked for it.
    const int expected[] = {0, 2};
    for (int want : expected)
    {
        xCam* cam = pool.GetNextCamera();
        ASSERT_EQ(cam, &cams[want]);
        cam->start();
    }
    // All run: every camera stops and the first is handed out again.
    EXPECT_EQ(pool.GetNextCamera(), &cams[0]);
    for (const TestCamera& cam : cams)
        EXPECT_FALSE(cam.Started());
    // The cursor now stands one past the camera just given out, and the reclaim stopped camera 1
    // as well, so the next request finds it free at once.
    EXPECT_EQ(pool.mNextCamera, 1);
    EXPECT_EQ(pool.GetNextCamera(), &cams[1]);
}

TEST(zCamPool, AnEmptyPoolHasNothingAndAOneCameraPoolKeepsToItsCamera)
{
    zCamPoolBase empty;
    EXPECT_EQ(empty.GetNextCamera(), nullptr);
    EXPECT_EQ(empty.GetCamera(0), nullptr);

    zCamPoolBase one;
    TestCamera cam;
    ASSERT_TRUE(one.AddCamera(&cam, "camera"));
    // Rounds two and three ask while the only camera is running and must get it back rather than
    // null.
    for (int i = 0; i < 3; ++i)
    {
        xCam* next = one.GetNextCamera();
        ASSERT_EQ(next, &cam) << i;
        next->start();
    }
}

TEST(zCamPool, SixCamerasAtMostEachCreatedAsItJoins)
{
    zCamPoolBase pool;
    std::vector<TestCamera> cams(7);
    // The started flag serves as a marker: create clears it, so flags of 0 prove that AddCamera
    // called create, and a flag left standing proves that the refused seventh camera was not
    // touched.
    for (TestCamera& cam : cams)
        cam.flags = XCAM_STARTED;
    for (int i = 0; i < 6; ++i)
    {
        EXPECT_TRUE(pool.AddCamera(&cams[i], "camera")) << i;
        EXPECT_EQ(cams[i].flags, 0) << "created";
    }
    EXPECT_FALSE(pool.AddCamera(&cams[6], "camera"));
    EXPECT_EQ(cams[6].flags, XCAM_STARTED) << "not taken";
    EXPECT_EQ(pool.mNumCameras, 6);
    EXPECT_FALSE(pool.AddCamera(nullptr, "camera"));
}

TEST(zCamPool, FindsTheRunningCameraOfAnOwnerAndStopsThemAll)
{
    zCamPoolBase pool;
    std::vector<TestCamera> cams(2);
    for (TestCamera& cam : cams)
        pool.AddCamera(&cam, "camera");
    // Both cameras share one owner, so only their running state can decide which one GetCamera
    // returns.
    cams[0].owner = 0x10;
    cams[1].owner = 0x10;
    EXPECT_EQ(pool.GetCamera(0x10), nullptr) << "none runs";
    cams[1].start();
    EXPECT_EQ(pool.GetCamera(0x10), &cams[1]);
    EXPECT_EQ(pool.GetCamera(0x11), nullptr);
    cams[0].start();
    // The call names no pool; it finds this one because a pool enters the registry when it is
    // constructed.
    zCamPoolBase::StopAllPools();
    EXPECT_FALSE(cams[0].Started());
    EXPECT_FALSE(cams[1].Started());
    pool.SceneExit();
    EXPECT_EQ(pool.mNumCameras, 0);
    EXPECT_EQ(pool.GetNextCamera(), nullptr);
}

TEST(zCamPool, EightPoolsAtMostAreRegistered)
{
    auto registered = [](const zCamPoolBase* pool) {
        zCamPoolBase* const* registry = zCamPoolBase::Registry();
        return std::find(registry, registry + zCamPoolBase::kMaxPools, pool) != registry + zCamPoolBase::kMaxPools;
    };
    EXPECT_TRUE(registered(&zCamPools::sCamCurveRailPool));
    EXPECT_TRUE(registered(&zCamPools::mg2pCamPool));
    std::vector<std::unique_ptr<zCamPoolBase>> pools;
    // The pools that exist already hold entries, so the loop meets a full registry early. If two
    // are held, six more fit and the seventh is turned away, leaving a size of 7, below the limit
    // of 8.
    while (pools.size() < zCamPoolBase::kMaxPools)
    {
        pools.push_back(std::make_unique<zCamPoolBase>());
        if (!registered(pools.back().get()))
            break;
    }
    ASSERT_LT(pools.size(), size_t(zCamPoolBase::kMaxPools)) << "the registry filled up";
    zCamPoolBase* unregistered = pools.back().get();
    EXPECT_FALSE(registered(unregistered));
    // A pool that goes frees its entry for the next.
    pools.erase(pools.begin());
    // The pool turned away earlier must not have moved into the freed entry, or this one would
    // find no room.
    zCamPoolBase next;
    EXPECT_TRUE(registered(&next));
}

class zCamPoolOfType : public xMemLevelTest
{
};

TEST_F(zCamPoolOfType, MakesItsCamerasInTheScenesMemory)
{
    zCamPool<TestCamera> pool;
    for (int i = 0; i < 6; ++i)
        EXPECT_TRUE(pool.AddCamera("camera")) << i;
    EXPECT_FALSE(pool.AddCamera("camera"));
    EXPECT_EQ(pool.mNumCameras, 6);
    xCam* cam = pool.GetNextCamera();
    ASSERT_NE(cam, nullptr);
    EXPECT_EQ(cam->coord_type, XCAM_COORD_INVALID) << "created";
    // Empties the pool while the memory level that its cameras came from still stands.
    pool.SceneExit();
}

} // namespace zCamPoolTest
