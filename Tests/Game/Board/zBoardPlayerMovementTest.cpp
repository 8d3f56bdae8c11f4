// The board hero driven by the board's centre of balance in the physics
// world: the acceleration from rest up to the run limit, the walk start as no
// input, the turn of a lean straight back, a fast hero keeping its speed, the
// input adding nothing on quicksand, the friction boost holding a slow hero
// on a floor of friction 0.9 until another floor releases it, and the slope
// pull down the fall line.
#include "Core/x/xTRCPad.h"
#include "Game/Players/zPlayerInputHuman.h"
#include "Game/Players/zPlayerInputPadMgr.h"
#include "Tests/Engine/IO/PadTestRig.h"
#include "Tests/Game/Board/BoardWorld.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <iterator>

namespace BoardMovementTests {
namespace {

using BoardTests::BoardWorld;

constexpr float kPi = 3.14159265f;

class zBoardPlayerMovementTest : public BoardWorld
{
};

TEST_F(zBoardPlayerMovementTest, FromRestALeanForwardReachesTheRunLimitInSevenFrames)
{
    Floor(1.0f);
    zBoardPlayer* board = MakeBoard();
    Step(board); // settles on the floor
    board->frame->vel = {};
    input.lean = {0.0f, 1.0f};
    const float want[] = {0.75f, 1.5f, 2.25f, 3.0f, 3.75f, 4.5f, 5.0f, 5.0f, 5.0f, 5.0f};
    for (size_t i = 0; i < std::size(want); ++i)
    {
        Step(board);
        EXPECT_NEAR(HorizontalSpeed(board), want[i], 0.001f) << "frame " << i + 1;
    }
    EXPECT_GT(board->frame->vel.z, 4.99f) << "along the facing";
    // (0.75 + 1.5 + ... + 4.5 + 4 x 5) / 60 m.
    EXPECT_NEAR(board->Model()->Mat.pos.z, 35.75f / 60.0f, 0.01f) << "the proxy carried the hero";
    EXPECT_FLOAT_EQ(board->maxSpeed, 5.0f);
}

TEST_F(zBoardPlayerMovementTest, ALeanAtTheWalkStartIsNoInput)
{
    Floor(1.0f);
    zBoardPlayer* board = MakeBoard();
    Step(board);
    input.lean = {0.0f, 0.05f};
    for (int i = 0; i < 5; ++i)
        Step(board);
    EXPECT_EQ(board->speed, 0);
    EXPECT_NEAR(HorizontalSpeed(board), 0.0f, 1e-4f);
    input.lean = {0.0f, 0.06f};
    Step(board);
    EXPECT_EQ(board->speed, 1) << "just past the walk start walks";
    EXPECT_GT(HorizontalSpeed(board), 0.0f);
}

TEST_F(zBoardPlayerMovementTest, ALeanStraightBackTurnsAtTheFullRate)
{
    Floor(1.0f);
    zBoardPlayer* board = MakeBoard();
    Step(board);
    const float before = board->frame->rot.angle;
    input.lean = {0.0f, -1.0f};
    board->RelativeControl(0.0f, -1.0f, kFrame);
    // 720 degrees a second at full input.
    EXPECT_NEAR(board->frame->rot.angle - before, 4.0f * kPi * kFrame, 1e-5f);
    EXPECT_EQ(board->speed, 2);
    EXPECT_LT(board->leanLerp[0], 1.0f) << "leans into the turn";
}

TEST_F(zBoardPlayerMovementTest, AHeroFasterThanTheLimitKeepsItsSpeedWhenLeaningAlongItsMotion)
{
    Floor(1.0f);
    zBoardPlayer* board = MakeBoard();
    Step(board);
    board->zPlayerFlags |= PLAYER_FLAG_FLOOR_CONTACT | PLAYER_FLAG_GROUND_SUPPORT;
    board->floor_normal = {0, 1, 0};
    board->frame->vel = {0, 0, 8};
    input.lean = {0.0f, 1.0f};
    board->RelativeControl(0.0f, 1.0f, kFrame);
    EXPECT_NEAR(board->frame->vel.z, 8.0f, 1e-4f) << "the input neither speeds it up nor slows it";
    EXPECT_FLOAT_EQ(board->maxSpeed, 5.0f);
}

TEST_F(zBoardPlayerMovementTest, OnQuicksandOrDuringTheFluidBurstTheInputAddsNothing)
{
    Floor(1.0f);
    zBoardPlayer* board = MakeBoard();
    Step(board);
    board->zPlayerFlags |= PLAYER_FLAG_FLOOR_CONTACT | PLAYER_FLAG_GROUND_SUPPORT;
    board->floor_normal = {0, 1, 0};
    Sext::SurfaceGamePlay* quicksand = Surface(1.0f, QX_SURFACE_QUICKSAND);
    board->pSurface = quicksand;
    board->frame->vel = {};
    board->RelativeControl(0.0f, 1.0f, kFrame);
    input.lean = {0.0f, 1.0f};
    board->RelativeControl(0.0f, 1.0f, kFrame);
    EXPECT_EQ(board->maxSpeed, 0.0f);
    EXPECT_NEAR(HorizontalSpeed(board), 0.0f, 1e-6f) << "on quicksand";

    board->pSurface = nullptr;
    board->actionManager.SetCurrentAction(board->actionManager.GetAction(BOARD_ACTION_FLUID_BURST));
    board->RelativeControl(0.0f, 1.0f, kFrame);
    EXPECT_EQ(board->maxSpeed, 0.0f);
    EXPECT_NEAR(HorizontalSpeed(board), 0.0f, 1e-6f) << "during the fluid burst";
}

TEST_F(zBoardPlayerMovementTest, AFloorOfFrictionNinetyHoldsASlowHeroUntilAnotherFloorReleasesIt)
{
    int slot = 0; // each hero in a slot and on a place of its own
    for (float friction : {0.9f, 0.89f})
    {
        zEnt* floor = Floor(friction);
        zBoardPlayer* board = MakeBoard(slot, {10.0f * slot, 0, 0});
        ++slot;
        Step(board);
        ASSERT_EQ(board->floor_object.pointer, floor) << "the box under the hero is its floor";
        ASSERT_EQ(board->pSurface, floor->pSurface);
        board->frame->vel = {0, 0, 0.005f}; // slower than 0.01
        Step(board);
        EXPECT_EQ(board->frictionBoostActive, friction >= 0.9f) << friction;
        // A push of 5 m/s loses 30 x friction x dt to friction alone.
        xVec3 v{0, 0, 5.0f};
        board->ApplyDynamicFriction(&v, 0.0f, friction, kFrame);
        if (friction >= 0.9f)
            EXPECT_NEAR(std::hypot(v.x, v.z), 0.0f, 1e-4f) << "held still on the same floor";
        else
            EXPECT_NEAR(std::hypot(v.x, v.z), 5.0f - 30.0f * friction * kFrame, 1e-4f) << "0.89 never holds";
        // Another floor entity releases the hold.
        board->frictionBoostActive = friction >= 0.9f;
        board->frictionBoostLastFloor = MakeEnt(QX_RTTID_SIMPLE_OBJECT);
        v = {0, 0, 5.0f};
        board->ApplyDynamicFriction(&v, 0.0f, friction, kFrame);
        EXPECT_NEAR(std::hypot(v.x, v.z), 5.0f - 30.0f * friction * kFrame, 1e-4f) << friction;
        for (hkpRigidBody* body : bodies)
        {
            xHavok_RemoveFromSimWorld(body);
            body->removeReference();
        }
        bodies.clear();
    }
}

TEST_F(zBoardPlayerMovementTest, OnAThirtyDegreeSlopeThePullRunsDownTheFallLine)
{
    // A slope rising toward +z: its fall line points to -z and down.
    zEnt* slope = MakeEnt(QX_RTTID_SIMPLE_OBJECT);
    slope->pSurface = Surface(1.0f);
    Box(slope, hkVector4(0, -0.5f, 0), hkVector4(20, 0.5f, 20), -kPi / 6.0f);
    zBoardPlayer* board = MakeBoard(0, {0, 0.1f, 0});
    for (int i = 0; i < 3; ++i)
        Step(board);
    ASSERT_TRUE(board->zPlayerFlags & PLAYER_FLAG_FLOOR_CONTACT);
    EXPECT_NEAR(board->floor_normal.y, std::cos(kPi / 6.0f), 0.01f);
    EXPECT_LT(board->floor_normal.z, 0.0f);

    const xVec3 n = board->floor_normal;
    xVec3 v{};
    board->ApplyGravity(&v, n, 1.0f, kFrame);
    EXPECT_LT(v.z, 0.0f) << "down the slope, never up";
    EXPECT_LT(v.y, 0.0f);
    // down.y = -sin 30: the pull is g sin 30 along the fall line.
    EXPECT_NEAR(std::sqrt(v.length2()), 30.0f * 0.5f * kFrame, 1e-3f);

    board->actionManager.SetCurrentAction(board->actionManager.GetAction(BOARD_ACTION_FALL));
    v = {};
    board->ApplyGravity(&v, n, 1.0f, kFrame);
    EXPECT_LT(v.z, 0.0f);
    EXPECT_NEAR(std::sqrt(v.length2()), 30.0f * kFrame, 1e-3f) << "the full g during the fall action";
}

} // namespace
} // namespace BoardMovementTests

// The board's input as the game reads it: an input script's balance board on
// port 0, through the console pad layer and the human input, leans the hero.
namespace BoardScriptTests {
namespace {

class zBoardPlayerScriptedBoardTest : public BoardTests::BoardWorld
{
};

TEST_F(zBoardPlayerScriptedBoardTest, LeaningForwardOnTheScriptedBoardDrivesTheHeroForwardAtTheLeansShare)
{
    _tagTRCPadInfo saved[kTRCPadCount];
    std::copy(std::begin(gTrcPad), std::end(gTrcPad), saved);
    // The empty board carries 1 kg a sensor; the board hero asks for that as
    // the zero point. Then someone steps on: 40 kg at the front, 20 at the
    // back, a lean forward of 20 / 60 / 0.99.
    PadTest::Rig rig("0 0 connect remote board\n0 0 board 1 1 1 1\n5 0 board 21 11 21 11\n");
    zPlayerInputNS::padManager.ShutDown();
    zPlayerInputNS::padManager.StartUp();
    Floor(1.0f);
    zBoardPlayer* board = MakeBoard();
    const auto frame = [&] {
        rig.Step();
        zPlayerInputNS::padManager.zPlayerInputUpdate();
        zPlayerInputHuman* human = zPlayerInputNS::padManager.HumanInput(0);
        human->SetPadType(zPlayerInputNS::PADTYPE_GAME); // in play
        board->playerInput = human;
        Step(board);
    };
    for (int i = 0; i < 4; ++i)
        frame();
    EXPECT_NEAR(HorizontalSpeed(board), 0.0f, 1e-3f) << "standing still on the board";
    for (int i = 0; i < 60; ++i)
        frame();
    const float lean = 20.0f / 60.0f / 0.99f;
    EXPECT_NEAR(board->lastStickInput.y, lean, 1e-4f);
    EXPECT_NEAR(board->frame->vel.z, 5.0f * lean, 0.01f) << "the run limit times the lean";
    EXPECT_NEAR(board->frame->vel.x, 0.0f, 0.01f);
    EXPECT_EQ(board->speed, 1) << "a walk: below the run start";
    EXPECT_TRUE(board->playerInput->GetZeroPointSet()) << "the hero asked for the zero point";
    EXPECT_NEAR(board->playerInput->GetPadWeight(), 60.0f, 1e-3f);
    zPlayerInputNS::padManager.ShutDown();
    std::copy(std::begin(saved), std::end(saved), gTrcPad);
}

} // namespace
} // namespace BoardScriptTests
