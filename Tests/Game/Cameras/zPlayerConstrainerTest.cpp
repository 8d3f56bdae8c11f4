// The player constrainer: the players' centre, the bounds test with its walls
// and side planes, the camera pulled back and turned to keep players in view,
// and the planes it gives a player's character proxy.
#include "Core/x/xMath.h"
#include "Game/Cameras/zPlayerConstrainer.h"
#include "Platform/Physics/hkpSimplexSolver.h"
#include "Tests/Game/Cameras/CameraFixtures.h"

#include <gtest/gtest.h>

#include <cmath>

namespace zPlayerConstrainerTest {

using CameraFixtures::TestCamera;
using CameraFixtures::TestPlayers;

const xMat4x3 kLookingAlongZ = {{{1, 0, 0}, 0, {0, 1, 0}, 0, {0, 0, 1}, 0}, {0, 0, 0}, 0};

class zPlayerConstrainerFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        saved = Group();
        Group().mat = kLookingAlongZ;
        Group().fov = 1.0f;
        Group().primary = nullptr;
        zPlayerConstrainer::SetConstraints(5.0f, 30.0f);
        zPlayerConstrainer::SetTether(0.6f);
        zPlayerConstrainer::lastGoodPlayerCenter = {0, 0, 0};
    }
    void TearDown() override { Group() = saved; }

    static xCamGroup& Group() { return zViewportGetCamera(0).camGroup; }

    TestPlayers players;
    xCamGroup saved;
};

void ExpectNear(const xVec3& a, const xVec3& b, float tolerance, const char* what)
{
    EXPECT_NEAR(a.x, b.x, tolerance) << what;
    EXPECT_NEAR(a.y, b.y, tolerance) << what;
    EXPECT_NEAR(a.z, b.z, tolerance) << what;
}

TEST_F(zPlayerConstrainerFixture, TheCentreOfOneTwoOrNoPlayers)
{
    // One player: its position at its last good height.
    players.Place(0, {4, 2, 9}).lastGoodY = 1.5f;
    ExpectNear(zPlayerConstrainer::GetPlayerCenter(), {4, 1.5f, 9}, 0, "one player");
    ExpectNear(zPlayerConstrainer::lastGoodPlayerCenter, {0, 0, 0}, 0, "one player leaves the last centre");
    // Two: on the bisector seen from the camera, at the mean height.
    players.Place(0, {-5, 0, 10});
    players.Place(1, {5, 2, 10});
    ExpectNear(zPlayerConstrainer::GetPlayerCenter(), {0, 1, 10}, 1e-5f, "two players");
    // Three, one nearer: a quarter of the way from the nearest projection.
    players.Place(2, {0, 0, 2});
    ExpectNear(zPlayerConstrainer::GetPlayerCenter(), {0, 1, 2 + 0.25f * 8}, 1e-5f, "three players");
    // Ignored and hidden players do not count; with none, the last centre.
    players.players[2].cameraIgnored = true;
    players.players[1].hidden = true;
    ExpectNear(zPlayerConstrainer::GetPlayerCenter(), {-5, 0, 10}, 0, "one left");
    players.players[0].hidden = true;
    ExpectNear(zPlayerConstrainer::GetPlayerCenter(), {0, 1, 4}, 1e-5f, "none: the last of several");
}

TEST_F(zPlayerConstrainerFixture, TheBoundsTestFindsNearFarAndSidePlayers)
{
    // A 90-degree view: the side planes' normals lie 45 degrees off forward.
    const float fov = PI / 2;
    const float s = std::sqrt(0.5f);
    const struct
    {
        xVec3 position;
        uint32_t flags;
        float nearFarDist;
    } cases[] = {
        {{0, 0, 10}, 0, 0},
        {{0, 0, 3}, zPlayerConstrainer::kNear, 5 - (3 - 0.65f)},
        {{0, 0, 40}, zPlayerConstrainer::kFar, 40 - 29.35f},
        {{20, 0, 2}, zPlayerConstrainer::kNear | zPlayerConstrainer::kLeft, 5 - (2 - 0.65f)},
        {{-20, 5, 10}, zPlayerConstrainer::kRight, 0},
        // 0.65 inside the first side plane (the player's radius) is just in.
        {xVec3{-s, 0, s} * 0.6501f + xVec3{s, 0, s} * 10, 0, 0},
        {xVec3{-s, 0, s} * 0.6499f + xVec3{s, 0, s} * 10, zPlayerConstrainer::kLeft, 0},
    };
    for (const auto& c : cases)
    {
        zPlayerConstrainer::OOBExtent ext;
        const uint32_t flags = zPlayerConstrainer::PositionOOB(ext, kLookingAlongZ, fov, {}, c.position, 0);
        EXPECT_EQ(flags, c.flags) << c.position.x << ", " << c.position.z;
        EXPECT_EQ(ext.flags, c.flags);
        if (c.flags & (zPlayerConstrainer::kNear | zPlayerConstrainer::kFar))
        {
            EXPECT_NEAR(ext.nearFarDist, c.nearFarDist, 1e-4f) << c.position.z;
        }
        if (c.flags)
        {
            EXPECT_EQ(ext.position, c.position);
        }
        EXPECT_EQ(ext.magDepen, 0.0f);
        EXPECT_EQ(ext.sideDist, 0.0f) << "no depenetration is computed";
    }
}

TEST_F(zPlayerConstrainerFixture, PlayersOutOfBoundsAreTestedInAViewFourDegreesNarrower)
{
    TestCamera camera;
    camera.coll_mat = kLookingAlongZ;
    camera.fov = PI / 2 + 0.06981317f;
    const float s = std::sqrt(0.5f);
    // 0.65 inside the side plane of the narrower view: in bounds; with margins
    // measured along the camera's right axis.
    players.Place(0, xVec3{-s, 0, s} * 0.6501f + xVec3{s, 0, s} * 10);
    zPlayerConstrainer::OOBExtent ext;
    EXPECT_EQ(zPlayerConstrainer::PlayersOOB(ext, camera, {}, zPlayerConstrainer::kFar), 0u);
    EXPECT_NEAR(ext.leftXMargin, 0.0f, 1e-3f);
    EXPECT_GT(ext.rightXMargin, 1.0f);
    // Two out, near and to the side: the union, the last one's distances.
    players.Place(1, {0, 0, 2});
    players.Place(2, {-20, 0, 10});
    EXPECT_EQ(zPlayerConstrainer::PlayersOOB(ext, camera, {}, 0), zPlayerConstrainer::kNear | zPlayerConstrainer::kRight);
    EXPECT_EQ(ext.flags, zPlayerConstrainer::kNear | zPlayerConstrainer::kRight);
    EXPECT_EQ(ext.rightXMargin, 0.0f);
    // Players outside the camera's focus are not tested.
    players.players[1].flags = 0;
    players.players[2].flags = 0x10000 | 0x80000;
    EXPECT_EQ(zPlayerConstrainer::PlayersOOB(ext, camera, {}, 0), 0u);
}

TEST_F(zPlayerConstrainerFixture, ThePositionIsPulledBackToTheNearWallAndUpToTheFarWall)
{
    // A player 3 in front with the near wall at 5: back along the horizontal
    // forward axis until the player is 5 away.
    players.Place(0, {0, 0, 3});
    xMat4x3 m = kLookingAlongZ;
    zPlayerConstrainer::AdjustCameraPosition(m);
    ExpectNear(m.pos, {0, 0, -2}, 1e-5f, "near wall");
    EXPECT_NEAR((xVec3{0, 0, 3} - m.pos).length(), 5.0f, 1e-5f);
    // A tilted camera moves along its horizontal forward axis only.
    m = kLookingAlongZ;
    xMat3x3Euler(&m, 0.0f, 0.5f, 0.0f);
    zPlayerConstrainer::AdjustCameraPosition(m);
    EXPECT_EQ(m.pos.y, 0.0f);
    EXPECT_NEAR((xVec3{0, 0, 3} - m.pos).length(), 5.0f, 1e-5f);
    // A player beyond the far point brings the camera forward.
    players.Place(0, {0, 0, 40});
    m = kLookingAlongZ;
    zPlayerConstrainer::AdjustCameraPosition(m);
    ExpectNear(m.pos, {0, 0, 1.01f * 10}, 1e-4f, "far wall");
    // Without players nothing moves.
    players.players[0].present = false;
    m = kLookingAlongZ;
    zPlayerConstrainer::AdjustCameraPosition(m);
    EXPECT_EQ(m.pos, (xVec3{0, 0, 0}));
}

TEST_F(zPlayerConstrainerFixture, TheCameraTurnsUntilEveryPlayerIsInView)
{
    // In view: nothing turns.
    players.Place(0, {0, 0, 10});
    xMat4x3 m = kLookingAlongZ;
    zPlayerConstrainer::AdjustCameraMatrix(m);
    ExpectNear(m.at, {0, 0, 1}, 1e-6f, "in view");
    // Far to the left at the camera's height: a yaw towards the player that puts
    // it on the edge of the view, and the correction of that finds nothing to
    // do. Above ahead (less than a quarter turn less half the view's height,
    // where the angles the correction measures fold back): a pitch up that does
    // the same.
    const struct
    {
        xVec3 player;
        xVec3 turned; // the sign of each component of the new at axis
    } cases[] = {{{10, 0, 1}, {1, 0, 1}}, {{0, 8.391f, 10}, {0, 1, 1}}}; // 84 degrees aside, 40 above
    for (const auto& c : cases)
    {
        players.Place(0, c.player);
        m = kLookingAlongZ;
        zPlayerConstrainer::AdjustCameraMatrix(m);
        EXPECT_EQ(m.at.x > 1e-3f, c.turned.x > 0) << c.player.x << ", " << c.player.y;
        EXPECT_EQ(m.at.y > 1e-3f, c.turned.y > 0) << c.player.x << ", " << c.player.y;
        EXPECT_GT(m.at.z, 0.0f);
        EXPECT_NEAR(m.left.dot(m.at), 0.0f, 1e-5f) << "still a rotation";
        EXPECT_NEAR(m.up.dot(m.at), 0.0f, 1e-5f);
        const xMat4x3 once = m;
        zPlayerConstrainer::AdjustCameraMatrix(m);
        ExpectNear(m.at, once.at, 1e-4f, "on the edge: no second correction");
        ExpectNear(m.up, once.up, 1e-4f, "on the edge: no second correction");
    }
}

TEST_F(zPlayerConstrainerFixture, TheProxyGetsHorizontalWallsOfPriorityTwo)
{
    hkpSimplexSolverInput input;
    hkpSurfaceConstraintInfo floor;
    floor.m_plane = hkVector4(0, 1, 0);
    input.m_constraints.push_back(floor);
    // Two players far apart: player 0 strays from their centre (0, 0, 10) by
    // more than the tether allows and out of the left side of the view.
    players.Place(0, {-8, 0, 10});
    players.Place(1, {8, 0, 10});
    zPlayerConstrainer::AddCharacterProxyConstrains(0, input);
    ASSERT_GE(input.m_constraints.size(), 3u);
    EXPECT_EQ(input.m_constraints[0].m_plane.y(), 1.0f) << "the planes already there stay first";
    const hkVector4& tether = input.m_constraints[1].m_plane;
    EXPECT_NEAR(tether.x(), 1.0f, 1e-5f) << "towards the centre";
    EXPECT_NEAR(tether.z(), 0.0f, 1e-5f);
    for (size_t i = 1; i < input.m_constraints.size(); ++i)
    {
        const hkpSurfaceConstraintInfo& plane = input.m_constraints[i];
        EXPECT_EQ(plane.m_priority, 2) << i;
        EXPECT_EQ(plane.m_plane.w(), -1.0f) << i;
        EXPECT_EQ(plane.m_plane.y(), 0.0f) << i;
        EXPECT_NEAR(plane.m_plane.length(), 1.0f, 1e-5f) << i;
        EXPECT_EQ(plane.m_staticFriction, 0.0f);
        EXPECT_EQ(plane.m_extraUpStaticFriction, 0.0f);
        EXPECT_EQ(plane.m_dynamicFriction, 1.0f);
        EXPECT_EQ(plane.m_velocity.length(), 0.0f);
    }
    // Behind the camera and near it: the tests that can hold at once (both
    // sides, top and bottom, the near wall) all add theirs, never more than
    // seven in a call.
    players.players[1].present = false;
    players.Place(0, {0, 0, -1});
    input.m_constraints.clear();
    zPlayerConstrainer::AddCharacterProxyConstrains(0, input);
    EXPECT_EQ(input.m_constraints.size(), 5u);
    EXPECT_LE(input.m_constraints.size(), size_t(zPlayerConstrainer::kMaxPlanes));
    const hkVector4& nearWall = input.m_constraints.back().m_plane;
    EXPECT_NEAR(nearWall.z(), -1.0f, 1e-5f) << "the near wall pushes away from the camera";
}

TEST_F(zPlayerConstrainerFixture, NoPlanesForPlayersTheCamerasLeaveAloneOrUnderADrivingCamera)
{
    players.Place(0, {0, 0, 1});
    const struct
    {
        const char* why;
        bool hidden, ignored, autoMoving, driving;
    } cases[] = {
        {"hidden", true, false, false, false},
        {"ignored", false, true, false, false},
        {"moving by itself", false, false, true, false},
        {"a driving camera", false, false, false, true},
        {"none of these", false, false, false, false},
    };
    TestCamera camera;
    for (const auto& c : cases)
    {
        players.players[0].hidden = c.hidden;
        players.players[0].cameraIgnored = c.ignored;
        players.players[0].autoMoving = c.autoMoving;
        camera.flags = c.driving ? XCAM_DRIVING : 0;
        Group().primary = &camera;
        hkpSimplexSolverInput input;
        zPlayerConstrainer::AddCharacterProxyConstrains(0, input);
        const bool none = c.hidden || c.ignored || c.autoMoving || c.driving;
        EXPECT_EQ(input.m_constraints.empty(), none) << c.why;
    }
    Group().primary = nullptr;
}

} // namespace zPlayerConstrainerTest
