// The remote's motion in the input record: tilt, swing, motion-plus and the
// pointer extended by motion-plus.
#include "PadTestRig.h"

#include <cmath>

namespace {

using IO::PadInput;
using IO::PadNative;
using PadTest::Rig;

constexpr float kHalfTurn = 3.14159265f; // radians

std::string Acc(int frame, const char* which, float x, float y, float z)
{
    return std::to_string(frame) + " 0 acc " + which + " " + std::to_string(x) + " " + std::to_string(y) + " " +
           std::to_string(z) + "\n";
}

TEST(PadMotion, PitchAndRollFromGravity)
{
    struct Case
    {
        float x, y, z;
        float pitch, nunchukRoll;
    } const cases[] = {
        {0.0f, -1.0f, 0.0f, 0.0f, 0.0f},                                  // lying flat
        {0.0f, 0.0f, -1.0f, kHalfTurn / 2, kHalfTurn},                    // pointing up
        {0.0f, 0.0f, 1.0f, -kHalfTurn / 2, kHalfTurn},                    // pointing down
        {0.70710677f, -0.70710677f, 0.0f, kHalfTurn / 4, -kHalfTurn / 4}, // on its left side by 45 degrees
    };
    for (const Case& c : cases)
    {
        Rig rig("0 0 connect remote nunchuk\n" + Acc(1, "remote", c.x, c.y, c.z) + Acc(1, "nunchuk", c.x, c.y, c.z));
        rig.Step();
        const PadInput& in = rig.Input();
        for (const IO::PadTilt& tilt : in.tilt)
        {
            EXPECT_NEAR(tilt.pitchAngle, c.pitch, 1e-5f) << c.x << "," << c.y << "," << c.z;
            EXPECT_FLOAT_EQ(tilt.acc.data[1], c.y);
            EXPECT_EQ(tilt.accRecordLength, 1u);
        }
        EXPECT_NEAR(std::fabs(in.tilt[IO::PAD_TILT_EXTENDED].rollAngle), std::fabs(c.nunchukRoll), 1e-5f);
    }
}

TEST(PadMotion, TheLastAccelerationIsKept)
{
    Rig rig("0 0 connect remote\n" + Acc(1, "remote", 0.0f, -1.0f, 0.0f) + Acc(2, "remote", 0.5f, -0.5f, 0.0f));
    rig.Step(2);
    const IO::PadTilt& tilt = rig.Input().tilt[IO::PAD_TILT_MAIN];
    EXPECT_FLOAT_EQ(tilt.lastAcc.data[1], -1.0f);
    EXPECT_FLOAT_EQ(tilt.acc.data[0], 0.5f);
}

TEST(PadMotion, ASwingGivesItsDirectionAndRestartsItsStability)
{
    struct Case
    {
        const char* name;
        float dx, dy; // change of the reading at the swing's start (the reading moves against the motion)
        float swing2x, swing2y;
    } const cases[] = {
        {"down", 0.0f, 3.0f, 0.0f, -1.0f},
        {"up", 0.0f, -2.4f, 0.0f, 1.0f}, // -3.4 g: just within the range
        {"right", 3.0f, 0.0f, 1.0f, 0.0f}, // the remote's x points left
    };
    for (const Case& c : cases)
    {
        // At rest long enough for the motion sum of connecting to have died away.
        Rig rig("0 0 connect remote\n" + Acc(0, "remote", 0.0f, -1.0f, 0.0f) +
                Acc(30, "remote", c.dx, -1.0f + c.dy, 0.0f) + Acc(31, "remote", 0.0f, -1.0f, 0.0f));
        rig.Step(30);
        const IO::PadTilt& t = rig.Input().tilt[IO::PAD_TILT_MAIN];
        EXPECT_NEAR(t.swing2D.data[0], c.swing2x, 1e-5f) << c.name;
        EXPECT_NEAR(t.swing2D.data[1], c.swing2y, 1e-5f) << c.name;
        EXPECT_EQ(t.swing2Stability, 0) << c.name;
        EXPECT_EQ(t.swing3Stability, 0) << c.name;
        EXPECT_NEAR(t.shakeSpeed.data[0], c.dx, 1e-5f) << c.name;
        EXPECT_NEAR(t.shakeSpeed.data[1], c.dy, 1e-5f) << c.name;
        // The remote comes to rest: the swing stays, its stability grows.
        rig.Step(3);
        EXPECT_NEAR(t.swing2D.data[0], c.swing2x, 1e-5f) << c.name;
        EXPECT_EQ(t.swing2Stability, 3) << c.name;
    }
}

TEST(PadMotion, ReadingsBeyondTheSensorsRangeLeanOnThePreviousOne)
{
    // The remote's limit is 3.4 g, the nunchuk's 2.1 g; beyond it the reading
    // is 0.6 previous + 0.4 new.
    Rig rig("0 0 connect remote nunchuk\n" + Acc(0, "remote", 0.0f, -1.0f, 0.0f) +
            Acc(0, "nunchuk", 0.0f, -1.0f, 0.0f) + Acc(2, "remote", 0.0f, 5.0f, 0.0f) +
            Acc(2, "nunchuk", 0.0f, 3.0f, 0.0f));
    rig.Step(2);
    const PadInput& in = rig.Input();
    EXPECT_NEAR(in.tilt[IO::PAD_TILT_MAIN].swingRecognition.lastAcc.data[1], 0.6f * -1.0f + 0.4f * 5.0f, 1e-5f);
    EXPECT_NEAR(in.tilt[IO::PAD_TILT_EXTENDED].swingRecognition.lastAcc.data[1], 0.6f * -1.0f + 0.4f * 3.0f, 1e-5f);
    // The record keeps the raw reading.
    EXPECT_FLOAT_EQ(in.tilt[IO::PAD_TILT_MAIN].acc.data[1], 5.0f);
}

TEST(PadMotion, MotionPlusConnectsCalibratesAndDeliversRates)
{
    Rig rig("0 0 connect remote nunchuk motionplus\n"
            "0 0 gyro 0 0.25 0\n"
            "100 0 gyro 0.1 0.75 0\n");
    PadNative::SetGameCanUseWiiMotionPlus(true, 0, true);
    EXPECT_EQ(PadNative::wiiMotionPlusStatus[0], IO::WMPLS_NOTCONNECTED);
    rig.Step();
    EXPECT_EQ(PadNative::wiiMotionPlusStatus[0], IO::WMPLS_CONNECTING);
    EXPECT_FALSE(rig.Input().tilt[IO::PAD_TILT_MAIN].wmp_connected);
    rig.Step();
    EXPECT_EQ(PadNative::wiiMotionPlusStatus[0], IO::WMPLS_ON);
    EXPECT_EQ(WPADGetDataFormat(0), 16u); // motion-plus with the nunchuk passed through
    EXPECT_EQ(PadNative::wiiExtensionStatus[0].extensionStatus, static_cast<unsigned>(WPAD_ATTACH_MOTIONPLUS_NUNCHUK));

    rig.Step();
    const IO::PadTilt& t = rig.Input().tilt[IO::PAD_TILT_MAIN];
    EXPECT_TRUE(t.wmp_connected);
    EXPECT_EQ(rig.Input().padSubLayout, IO::PSL_WII_NUNCHUK);
    EXPECT_GT(t.wmp_calibration, 0.0f);
    EXPECT_LT(t.wmp_calibration, 1.0f);

    // Calibration takes one second of readings at rest: the rate it measured
    // is taken off every reading after.
    rig.Step(65);
    EXPECT_EQ(rig.Input().tilt[IO::PAD_TILT_MAIN].wmp_calibration, 1.0f);
    EXPECT_NEAR(rig.Input().tilt[IO::PAD_TILT_MAIN].wmp_yawVel, 0.0f, 1e-4f);
    rig.Step(100 - rig.frame);
    EXPECT_NEAR(t.wmp_pitchVel, 0.1f, 1e-4f);
    EXPECT_NEAR(t.wmp_yawVel, 0.5f, 1e-4f);
    const float yaw = t.wmp_yawAngle;
    rig.Step(6); // a tenth of a second at half a turn per second
    EXPECT_NEAR(t.wmp_yawAngle - yaw, 0.05f, 1e-3f);
    EXPECT_NE(t.wmp_orientation.GetInternal(2, 0), 0.0f); // the nose has turned

    zScaleformNS::QX09Hack_disableMotionPlus = false;
    PadNative::SetGameCanUseWiiMotionPlus(false, 0, false);
    EXPECT_TRUE(zScaleformNS::QX09Hack_disableMotionPlus);
    rig.Step();
    EXPECT_FALSE(t.wmp_connected);
    EXPECT_EQ(t.wmp_calibration, -1.0f);
    EXPECT_EQ(t.wmp_yawVel, 0.0f);
}

TEST(PadMotion, LosingTheAccessoryDropsTheStatusAndItIsAskedForAgain)
{
    Rig rig("0 0 connect remote motionplus\n"
            "5 0 attach none\n"
            "8 0 attach none motionplus\n");
    PadNative::SetGameCanUseWiiMotionPlus(true, 0, false);
    rig.Step(3);
    EXPECT_EQ(PadNative::wiiMotionPlusStatus[0], IO::WMPLS_ON);
    EXPECT_EQ(PadNative::wiiExtensionStatus[0].extensionStatus, static_cast<unsigned>(WPAD_ATTACH_MOTIONPLUS));
    EXPECT_EQ(rig.Input().padSubLayout, IO::PSL_NONE);
    rig.Step(2);
    EXPECT_EQ(PadNative::wiiMotionPlusStatus[0], IO::WMPLS_NOTCONNECTED);
    EXPECT_FALSE(rig.Input().tilt[IO::PAD_TILT_MAIN].wmp_connected);
    rig.Step(5); // plugged back in: asked for again, it connects
    EXPECT_EQ(PadNative::wiiMotionPlusStatus[0], IO::WMPLS_ON);
}

TEST(PadMotion, MotionPlusCallbackFailuresSwitchItOff)
{
    Rig rig("0 0 connect remote nunchuk motionplus\n");
    zScaleformNS::QX09Hack_disableMotionPlus = false;
    PadNative::SetGameCanUseWiiMotionPlus(true, 0, true);
    PadNative::WiiMotionPlusConnectCallback(0, KPAD_MOTIONPLUS_FAILED);
    EXPECT_EQ(PadNative::wiiMotionPlusStatus[0], IO::WMPLS_OFF);
    EXPECT_EQ(PadNative::wiiMotionPlusDesiredMode[0], 0);
    EXPECT_TRUE(zScaleformNS::QX09Hack_disableMotionPlus);

    // Blocked while a nunchuk is plugged in: the library is told to stop, so
    // the accessory never comes on.
    PadNative::SetGameCanUseWiiMotionPlus(true, 0, false);
    PadNative::WiiMotionPlusConnectCallback(0, KPAD_MOTIONPLUS_BLOCKED);
    rig.Step(3);
    EXPECT_EQ(KPADGetMotionPlusMode(0), KPAD_MOTIONPLUS_OFF);
    EXPECT_EQ(PadNative::wiiMotionPlusStatus[0], IO::WMPLS_NOTCONNECTED);
}

TEST(PadMotion, ExtendedPointerFollowsTheCameraThenMotionPlus)
{
    PadInput in;
    const float still[3] = {0.0f, 0.0f, 0.0f};
    // Seen within the window: the position itself.
    Math::Vector2 p = PadNative::KPADGetExtendedDPD(in, {0.5f, -0.25f}, {1.0f, 0.0f}, 1.0f, still, 1.6f, 0.8f, true);
    EXPECT_FLOAT_EQ(p.data[0], 0.5f);
    EXPECT_FLOAT_EQ(p.data[1], -0.25f);
    EXPECT_EQ(in.extendedDPDState.lastDist, 1.0f);

    // Lost, without motion: the last position again (through angle space).
    p = PadNative::KPADGetExtendedDPD(in, {0.0f, 0.0f}, {1.0f, 0.0f}, 3.0f, still, 1.6f, 0.8f, false);
    EXPECT_NEAR(p.data[0], 0.5f, 1e-5f);
    EXPECT_NEAR(p.data[1], -0.25f, 1e-5f);
    EXPECT_EQ(in.extendedDPDState.lastDist, 1.0f) << "an invalid sample keeps the distance";

    // Turned right: the point moves right; past the window's edge it goes on
    // at the slope d.
    const float right[3] = {0.0f, 0.02f, 0.0f};
    p = PadNative::KPADGetExtendedDPD(in, {0.0f, 0.0f}, {1.0f, 0.0f}, 1.0f, right, 1.6f, 0.8f, false);
    EXPECT_GT(p.data[0], 0.5f);
    EXPECT_NEAR(p.data[1], -0.25f, 1e-5f);

    // Rolled a quarter turn clockwise, a further turn to the right moves the
    // point down the screen.
    const float rolled[3] = {0.0f, 0.04f, 0.25f};
    const float x = p.data[0], y = p.data[1];
    p = PadNative::KPADGetExtendedDPD(in, {0.0f, 0.0f}, {1.0f, 0.0f}, 1.0f, rolled, 1.6f, 0.8f, false);
    EXPECT_NEAR(p.data[0], x, 1e-3f);
    EXPECT_GT(p.data[1], y);
}

TEST(PadMotion, TanWindowIsContinuousWithSlopeDOutside)
{
    const float d = 6.5f, w = 1.6f;
    const float a = std::atan(w / d);
    EXPECT_NEAR(PadNative::tanWindow(a, d, w), w, 1e-5f);
    EXPECT_NEAR(PadNative::tanWindow(-a, d, w), -w, 1e-5f);
    EXPECT_NEAR(PadNative::tanWindow(a + 0.1f, d, w), w + d * 0.1f, 1e-5f);
    EXPECT_NEAR(PadNative::tanWindow(-a - 0.1f, d, w), -w - d * 0.1f, 1e-5f);
    for (float x : {-1.5f, -0.3f, 0.0f, 0.7f, 1.6f})
        EXPECT_NEAR(PadNative::tanWindow(PadNative::atanWindow(x, d, w), d, w), x, 1e-5f) << x;
}

} // namespace
