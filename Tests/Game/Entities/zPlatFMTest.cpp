// A platform's free-motion channels, driven by their events on platforms made
// by the create function: the speed profile covers exactly the amount and ends
// with the channel's finish event, zero and negative durations, restarts,
// local against world axes, turning to an angle the shorter way, the
// orientation and scale channels, riders carried, the pause, and the clean-up
// of the matrix when a channel finishes.
#include "Core/x/xEvent.h"
#include "Core/x/xGameServices.h"
#include "Core/x/xMath.h"
#include "Core/x/xOGModel.h"
#include "Game/Entities/zNeoDrivenLink.h"
#include "Game/Entities/zPlatFM.h"
#include "Game/Entities/zPlatform.h"
#include "Schema/Sext/Events.h"
#include "Tests/fixtures/PlatformWorld.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <vector>

namespace zPlatFMTest {

constexpr float kDt = 1.0f / 64.0f; // exact in binary: a time of whole frames adds up exactly
constexpr float kDeg = PI / 180.0f;
// A finished channel snaps the X row to a 0.01 grid, which may turn the
// platform by up to about half a degree.
constexpr float kSnapDegrees = 0.5f;

constexpr uint32_t kMoveLocalX = 0xF0BBDAE5; // FMMoveLocalX
constexpr uint32_t kMoveLocalY = 0xF0BBDAE6; // FMMoveLocalY
constexpr uint32_t kMoveWorldX = 0xC1708236; // FMMoveWorldX
constexpr uint32_t kMoveWorldY = 0xC1708237; // FMMoveWorldY
constexpr uint32_t kMoveToY = 0x39F245EF; // FMMoveToY
constexpr uint32_t kRotateLocalX = 0x4996D964; // FMRotateLocalX
constexpr uint32_t kRotateLocalZ = 0x4996D966; // FMRotateLocalZ
constexpr uint32_t kRotateWorldX = 0x1A4B80B5; // FMRotateWorldX
constexpr uint32_t kRotateWorldZ = 0x1A4B80B7; // FMRotateWorldZ
constexpr uint32_t kTurnToZ = 0x3AB37901; // FMTurnToZ
constexpr uint32_t kRotateToOrientation = 0x7DC5D926; // FMRotateToOrientation
constexpr uint32_t kSetTargetOrientation = 0x196CB995; // FMSetTargetOrientation
constexpr uint32_t kScaleUniform = 0xB9FD9846; // FMScaleUniform
constexpr uint32_t kScaleY = 0x2CC4EC2B; // FMScaleY
constexpr uint32_t kDone[] = {0x87618597, 0x98EF3BE8, 0xAA7CF239, 0x881B0C38, 0x99A8C289, 0xAB3678DA,
                               0xF08D55C6, 0x021B0C17, 0x13A8C268, 0xF146DC67, 0x02D492B8, 0x14624909,
                               0x9D1A2E28, 0xB13E6748, 0x10880A6C, 0x2215C0BD, 0x33A3770E};
constexpr uint32_t kDone0 = kDone[0], kDone3 = kDone[3], kDone4 = kDone[4], kDone5 = kDone[5];
constexpr uint32_t kDone8 = kDone[8], kDone11 = kDone[11], kDone12 = kDone[12];

class FreeMotion : public Fixtures::PlatformWorld
{
protected:
    // A channel event with (amount, duration, acceleration, deceleration).
    void Send(zPlatform* p, uint32_t event, float amount, float duration, float accel = 0, float decel = 0)
    {
        Sext::EventActionPlatformMotion record;
        record.param0 = amount;
        record.param1 = duration;
        record.param2 = accel;
        record.param3 = decel;
        zEntEvent(nullptr, 0, p, event, &record, sizeof(record), FE_NO);
    }
    // FMRotateToOrientation: (pitch, yaw, roll) in degrees, then the times.
    void SendOrientation(zPlatform* p, float pitch, float yaw, float roll, float duration)
    {
        Sext::EventActionRotGotoOrientation record;
        record.pitch = pitch;
        record.yaw = yaw;
        record.roll = roll;
        record.param0 = duration;
        record.param1 = 0.0f;
        record.param2 = 0.0f;
        zEntEvent(nullptr, 0, p, kRotateToOrientation, &record, sizeof(record), FE_NO);
    }
    void Run(zPlatform* p, int frames)
    {
        for (int i = 0; i < frames; ++i)
            zPlatFM_Update(p, kDt);
    }
    static xMat4x3& Mat(zPlatform* p) { return p->Model()->Mat; }
    static bool Running(const zPlatform* p, int channel) { return p->fmrt->animChannelFlags & (1u << channel); }
    static float AngleZ(const xMat3x3& m) { return std::atan2(m.left.y, m.left.x); }
    // The finish events the platform sent itself, in order.
    static std::vector<uint32_t> Finished(const zPlatform* p)
    {
        std::vector<uint32_t> done;
        for (uint32_t event : EventsTo(p))
            if (std::find(std::begin(kDone), std::end(kDone), event) != std::end(kDone))
                done.push_back(event);
        return done;
    }
};

TEST_F(FreeMotion, AChannelCoversItsAmountWithItsRampsAndAnnouncesItsEndOnce)
{
    zPlatform* p = MakeFreeMotion();
    ASSERT_NE(p, nullptr);
    ASSERT_NE(p->fmrt, nullptr);
    const xVec3 start = Mat(p).pos;
    // 6 units in 2 s with 0.5 s ramps: cruise speed 6 / 1.5 = 4 units a second.
    Send(p, kMoveWorldX, 6.0f, 2.0f, 0.5f, 0.5f);
    std::vector<float> steps;
    for (int frame = 0; frame < 128; ++frame)
    {
        const float before = Mat(p).pos.x;
        zPlatFM_Update(p, kDt);
        steps.push_back(Mat(p).pos.x - before);
        if (frame < 127)
        {
            EXPECT_TRUE(Finished(p).empty()) << "frame " << frame;
        }
    }
    EXPECT_EQ(Finished(p), (std::vector<uint32_t>{kDone3}));
    EXPECT_FALSE(Running(p, 3));
    EXPECT_FLOAT_EQ(Mat(p).pos.x, start.x + 6.0f);
    EXPECT_FLOAT_EQ(Mat(p).pos.y, start.y) << "the world X channel moves along X only";
    EXPECT_NEAR(steps[64], 4.0f * kDt, 1e-5f) << "cruising at the profile's top speed";
    EXPECT_LT(steps[0], steps[16]) << "accelerating";
    EXPECT_GT(steps[112], steps[127]) << "braking";
    EXPECT_LT(steps[127], steps[64] / 32) << "almost stopped at the end";

    received().clear();
    Run(p, 64);
    EXPECT_TRUE(Finished(p).empty()) << "a finished channel is silent";
    EXPECT_FLOAT_EQ(Mat(p).pos.x, start.x + 6.0f);
}

TEST_F(FreeMotion, ZeroDurationNeverFinishesAndNegativeDurationJumpsInTheNextUpdate)
{
    zPlatform* p = MakeFreeMotion();
    ASSERT_NE(p, nullptr);
    const xVec3 start = Mat(p).pos;

    Send(p, kMoveWorldY, 5.0f, 0.0f);
    Run(p, 64 * 60);
    EXPECT_TRUE(Running(p, 4)) << "a duration of 0 lasts 1e38 s";
    EXPECT_TRUE(Finished(p).empty());
    EXPECT_NEAR(Mat(p).pos.y, start.y, 1e-6f) << "at a negligible speed";

    Send(p, kMoveWorldY, 5.0f, -1.0f);
    EXPECT_FLOAT_EQ(Mat(p).pos.y, start.y) << "nothing before the update";
    zPlatFM_Update(p, kDt);
    EXPECT_FLOAT_EQ(Mat(p).pos.y, start.y + 5.0f) << "the whole amount at once";
    EXPECT_FALSE(Running(p, 4));
    EXPECT_EQ(Finished(p), (std::vector<uint32_t>{kDone4}));
}

TEST_F(FreeMotion, RestartingARunningChannelReplacesItsScheduleAndItsEnd)
{
    zPlatform* p = MakeFreeMotion();
    ASSERT_NE(p, nullptr);
    const float x0 = Mat(p).pos.x;
    Send(p, kMoveWorldX, 2.0f, 1.0f); // 2 units a second, ending at 1 s
    Run(p, 32);
    const float halfway = Mat(p).pos.x;
    EXPECT_FLOAT_EQ(halfway, x0 + 1.0f);
    Send(p, kMoveWorldX, 3.0f, 1.0f);
    Run(p, 48); // past the first start's end
    EXPECT_TRUE(Finished(p).empty()) << "the first start's finish event is never sent";
    EXPECT_TRUE(Running(p, 3));
    Run(p, 16);
    EXPECT_EQ(Finished(p), (std::vector<uint32_t>{kDone3}));
    EXPECT_FLOAT_EQ(Mat(p).pos.x, halfway + 3.0f) << "the second schedule from where the first left off";
}

TEST_F(FreeMotion, LocalChannelsFollowTheTurnedAxesAndWorldChannelsDoNot)
{
    const struct
    {
        const char* what;
        uint32_t rotate, move;
        xVec3 direction; // of the move after the quarter turn about Z
    } cases[] = {
        {"local", kRotateLocalZ, kMoveLocalX, {0, 1, 0}},
        {"world", kRotateWorldZ, kMoveWorldX, {1, 0, 0}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        zPlatform* p = MakeFreeMotion();
        ASSERT_NE(p, nullptr);
        Send(p, c.rotate, 90.0f, 0.5f);
        Run(p, 32);
        EXPECT_NEAR(AngleZ(Mat(p)), 90.0f * kDeg, 1e-5f);
        const xVec3 before = Mat(p).pos;
        Send(p, c.move, 2.0f, 0.5f);
        Run(p, 32);
        const xVec3 moved = Mat(p).pos - before;
        EXPECT_NEAR(moved.x, 2.0f * c.direction.x, 1e-4f);
        EXPECT_NEAR(moved.y, 2.0f * c.direction.y, 1e-4f);
        EXPECT_NEAR(moved.z, 0.0f, 1e-4f);
    }
}

TEST_F(FreeMotion, LocalAndWorldTurnsDifferOnATurnedPlatform)
{
    // A quarter turn about Z first: local X is then world Y, so a local X turn
    // tips the Z row about world Y and a world X turn tips it about world X.
    const struct
    {
        uint32_t event;
        xVec3 at; // the Z row after a quarter turn about X
    } cases[] = {{kRotateLocalX, {1, 0, 0}}, {kRotateWorldX, {0, -1, 0}}};
    for (const auto& c : cases)
    {
        zPlatform* p = MakeFreeMotion();
        ASSERT_NE(p, nullptr);
        Send(p, kRotateWorldZ, 90.0f, -1.0f);
        zPlatFM_Update(p, kDt);
        Send(p, c.event, 90.0f, -1.0f);
        zPlatFM_Update(p, kDt);
        const xVec3 at = Mat(p).at;
        EXPECT_NEAR(at.x, c.at.x, 1e-5f) << std::hex << c.event;
        EXPECT_NEAR(at.y, c.at.y, 1e-5f) << std::hex << c.event;
        EXPECT_NEAR(at.z, c.at.z, 1e-5f) << std::hex << c.event;
    }
}

TEST_F(FreeMotion, TurnToZTakesTheShorterWayRound)
{
    const struct
    {
        float from, to;
        float halfway; // the angle halfway through (degrees)
    } cases[] = {
        {170, -170, 180}, // +20, not -340
        {-170, 170, 180}, // -20
        {10, 50, 30},
        {0, 540, 90}, // more than a turn is taken modulo whole turns
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.from << " to " << c.to);
        zPlatform* p = MakeFreeMotion();
        ASSERT_NE(p, nullptr);
        Send(p, kRotateWorldZ, c.from, -1.0f);
        zPlatFM_Update(p, kDt);
        received().clear();
        Send(p, kTurnToZ, c.to, 1.0f);
        Run(p, 32);
        const float halfway = AngleZ(Mat(p)) / kDeg;
        EXPECT_NEAR(std::remainder(halfway - c.halfway, 360.0f), 0.0f, kSnapDegrees);
        Run(p, 32);
        EXPECT_NEAR(std::remainder(AngleZ(Mat(p)) / kDeg - c.to, 360.0f), 0.0f, kSnapDegrees);
        EXPECT_EQ(Finished(p), (std::vector<uint32_t>{kDone11}));
    }
}

TEST_F(FreeMotion, MoveToTakesTheCoordinateFromWhereThePlatformIs)
{
    zPlatform* p = MakeFreeMotion();
    ASSERT_NE(p, nullptr);
    Send(p, kMoveWorldY, 1.5f, -1.0f);
    zPlatFM_Update(p, kDt);
    Send(p, kMoveToY, -2.0f, 0.25f);
    Run(p, 16);
    EXPECT_FLOAT_EQ(Mat(p).pos.y, -2.0f);
}

TEST_F(FreeMotion, MoveToEntityGoesToTheObjectsPositionOnAllThreeAxes)
{
    zPlatform* p = MakeFreeMotion();
    zPlatform* target = MakeFreeMotion();
    ASSERT_TRUE(p && target);
    Mat(target).pos = {3, -1, 2};
    Sext::EventActionLegacy record{};
    record.param0 = 0.5f; // duration
    record.paramWidgetAssetID.Set(target->id);
    zEntEvent(nullptr, 0, p, kEventFMMoveToEntity, &record, sizeof(record), FE_NO);
    Run(p, 32);
    EXPECT_EQ(Mat(p).pos, (xVec3{3, -1, 2}));
    EXPECT_EQ(Finished(p), (std::vector<uint32_t>{kDone3, kDone4, kDone5}));

    // A uid of no live object starts nothing.
    record.paramWidgetAssetID.Set(0x7777);
    zEntEvent(nullptr, 0, p, kEventFMMoveToEntity, &record, sizeof(record), FE_NO);
    EXPECT_EQ(p->fmrt->animChannelFlags, 0u);
}

TEST_F(FreeMotion, TheOrientationChannelTurnsFromWhereItStartsToTheTarget)
{
    zPlatform* p = MakeFreeMotion();
    ASSERT_NE(p, nullptr);
    Send(p, kRotateWorldZ, 30.0f, -1.0f);
    zPlatFM_Update(p, kDt);
    received().clear();
    SendOrientation(p, 0.0f, 90.0f, 0.0f, 0.5f); // yaw 90: X goes to -Z
    Run(p, 16);
    xMat3x3 target;
    xMat3x3Euler(&target, 90.0f * kDeg, 0.0f, 0.0f);
    EXPECT_GT(std::fabs(Mat(p).left.z - target.left.z), 0.1f) << "halfway, not there yet";
    Run(p, 16);
    for (const auto& [row, expected] : {std::pair{Mat(p).left, target.left}, std::pair{Mat(p).at, target.at}})
    {
        EXPECT_NEAR(row.x, expected.x, 1e-4f);
        EXPECT_NEAR(row.y, expected.y, 1e-4f);
        EXPECT_NEAR(row.z, expected.z, 1e-4f);
    }
    EXPECT_EQ(Finished(p), (std::vector<uint32_t>{kDone12}));

    // The target alone starts nothing.
    Sext::EventActionRotSetOrientation only;
    only.param0 = 0.0f;
    only.param1 = 0.0f;
    only.param2 = 0.0f;
    zEntEvent(nullptr, 0, p, kSetTargetOrientation, &only, sizeof(only), FE_NO);
    EXPECT_EQ(p->fmrt->animChannelFlags, 0u);
    EXPECT_NEAR(p->fmrt->destQuat.s, 1.0f, 1e-6f);
}

TEST_F(FreeMotion, ScaleChannelsReachTheFactorOnTheirRows)
{
    const struct
    {
        uint32_t event;
        xVec3 lengths;
    } cases[] = {{kScaleUniform, {2.5f, 2.5f, 2.5f}}, {kScaleY, {1, 2.5f, 1}}};
    for (const auto& c : cases)
    {
        zPlatform* p = MakeFreeMotion();
        ASSERT_NE(p, nullptr);
        Send(p, kRotateWorldZ, 30.0f, -1.0f); // scaling keeps a turned platform's rotation
        Send(p, c.event, 2.5f, 0.5f, 0.125f, 0.125f);
        Run(p, 32);
        xVec3 lengths;
        xMat3x3GetScale(&Mat(p), &lengths);
        EXPECT_NEAR(lengths.x, c.lengths.x, 1e-4f) << std::hex << c.event;
        EXPECT_NEAR(lengths.y, c.lengths.y, 1e-4f) << std::hex << c.event;
        EXPECT_NEAR(lengths.z, c.lengths.z, 1e-4f) << std::hex << c.event;
        EXPECT_NEAR(AngleZ(Mat(p)) / kDeg, 30.0f, kSnapDegrees);
    }
}

TEST_F(FreeMotion, AFinishedChannelSnapsTheMatrixToTheGridAndSquaresIt)
{
    zPlatform* p = MakeFreeMotion();
    ASSERT_NE(p, nullptr);
    Send(p, kMoveWorldX, 0.123456f, 0.25f);
    Send(p, kRotateLocalZ, 0.5f, 5.0f); // still turning when the move ends
    Run(p, 16);
    EXPECT_EQ(Finished(p), (std::vector<uint32_t>{kDone3}));
    const xMat4x3& m = Mat(p);
    EXPECT_FLOAT_EQ(m.pos.x, 0.12f);
    EXPECT_NEAR(m.left.dot(m.up), 0.0f, 1e-6f);
    EXPECT_NEAR(m.left.length(), 1.0f, 1e-4f);
    EXPECT_NEAR(m.left.y, 0.0f, 1e-6f) << "a turn of under 0.01 snapped back";
    EXPECT_TRUE(Running(p, 8));
}

TEST_F(FreeMotion, ChannelsRunInOrderInOneUpdateAndAFinishEventMayStartTheNextMove)
{
    zPlatform* p = MakeFreeMotion();
    ASSERT_NE(p, nullptr);
    // A local move and a local turn ending together: both finish in one update
    // and announce themselves in channel order.
    Send(p, kRotateLocalZ, 90.0f, 0.25f);
    Send(p, kMoveLocalX, 1.0f, 0.25f);
    Run(p, 16);
    EXPECT_EQ(Finished(p), (std::vector<uint32_t>{kDone0, kDone8}));

    // A move that the end of another starts (as a level's link would) begins
    // with the next update and loses none of its time.
    zPlatform* q = MakeFreeMotion();
    ASSERT_NE(q, nullptr);
    reaction() = [this, q](xBase* to, uint32_t event) {
        if (to == q && event == kDone0)
            Send(q, kMoveWorldY, 1.0f, 0.25f); // a later channel than the one ending
    };
    const float y = Mat(q).pos.y;
    Send(q, kMoveLocalX, 1.0f, 0.25f);
    Run(q, 16);
    ASSERT_TRUE(Running(q, 4));
    Run(q, 15);
    EXPECT_TRUE(Running(q, 4)) << "a whole duration of updates";
    Run(q, 1);
    EXPECT_FALSE(Running(q, 4));
    EXPECT_FLOAT_EQ(Mat(q).pos.y, y + 1.0f);
}

// With the driven-link tree installed.
class FreeMotionRiders : public FreeMotion
{
protected:
    void SetUp() override
    {
        FreeMotion::SetUp();
        zNeoDrivenLinkInstallSceneServices();
        zNeoDrivenLink::Init();
    }
    void TearDown() override
    {
        zNeoDrivenLink::Reset();
        zNeoDrivenLinkRemoveSceneServices();
        FreeMotion::TearDown();
    }
};

TEST_F(FreeMotionRiders, ARiderFollowsTheRunningChannelsThroughTheTree)
{
    zPlatform* carrier = MakeFreeMotion();
    zPlatform* rider = MakeFreeMotion();
    ASSERT_TRUE(carrier && rider);
    Mat(rider).pos = {0, 1, 0};
    zEntEvent(rider, 0, carrier, eEventDrivenBy, nullptr, FE_NO); // the sender rides
    EXPECT_TRUE(carrier->isDriving);
    // A quarter turn about Z takes the rider's offset (0, 1) to (-1, 0); the
    // move adds 2 along X.
    Send(carrier, kRotateWorldZ, 90.0f, 0.5f);
    Send(carrier, kMoveWorldX, 2.0f, 0.5f);
    for (int i = 0; i < 32; ++i)
    {
        zPlatFM_Update(carrier, kDt);
        zNeoDrivenLink::ProcessMoves(kDt);
    }
    EXPECT_NEAR(Mat(rider).pos.x, 1.0f, 1e-3f);
    EXPECT_NEAR(Mat(rider).pos.y, 0.0f, 1e-3f);
    EXPECT_NEAR(Mat(rider).pos.z, 0.0f, 1e-3f);
}

TEST_F(FreeMotion, StopPausesTheChannelsAndRunResumesThem)
{
    zPlatform* p = MakeFreeMotion();
    ASSERT_NE(p, nullptr);
    const float x0 = Mat(p).pos.x;
    Send(p, kMoveWorldX, 1.0f, 0.5f);
    for (int i = 0; i < 16; ++i)
        zPlatform_Update(p, &scene, kDt);
    zEntEvent(nullptr, 0, p, eEventStop, nullptr, FE_NO);
    EXPECT_TRUE(p->plat_flags & PLATFORM_FM_PAUSED);
    for (int i = 0; i < 64; ++i)
        zPlatform_Update(p, &scene, kDt);
    EXPECT_FLOAT_EQ(Mat(p).pos.x, x0 + 0.5f) << "paused halfway";
    zEntEvent(nullptr, 0, p, eEventRun, nullptr, FE_NO);
    for (int i = 0; i < 16; ++i)
        zPlatform_Update(p, &scene, kDt);
    EXPECT_FLOAT_EQ(Mat(p).pos.x, x0 + 1.0f);
}

TEST_F(FreeMotion, ChannelEventsAreIgnoredByOtherMotionKinds)
{
    zPlatform* p = Make({{"type", "ConvBelt"}, {"ConvBelt", {{"BeltSpeed", 1.0f}}}});
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->fmrt, nullptr) << "only free-motion platforms get the channels";
    const xVec3 before = Mat(p).pos;
    Send(p, kMoveWorldX, 1.0f, -1.0f);
    zPlatFM_Update(p, kDt);
    EXPECT_FLOAT_EQ(Mat(p).pos.x, before.x);
}

} // namespace zPlatFMTest
