// The host controller library over a scripted back end: samples, callbacks,
// the GameCube ports, the motor and motion-plus integration.
#include "Platform/Pad/Pad.h"
#include "Platform/Pad/PadScript.h"
#include "Tests/fixtures/ScriptedPads.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace {

// Drives the library from a text script: each line gives a frame, a port and what happens there,
// and each KPADHostStep plays the next frame, starting with 0. The callbacks write what they are
// told into one list of strings, so a test can compare events and their order in one go.
class PadLibraryTest : public ::testing::Test
{
protected:
    // A failed assertion in here returns from Open only; the test body goes on, with the failure
    // recorded.
    void Open(const std::string& text)
    {
        std::string error;
        ASSERT_TRUE(pads.Open(text, error)) << error;
        // The list is shared by all tests of the class, so events of the previous one are dropped.
        s_events.clear();
        for (int port = 0; port < WPAD_MAX_PORTS; ++port)
        {
            // Probing inside the callback records what the library answers at that moment: on a
            // disconnection the port must already read as empty.
            WPADSetConnectCallback(port, [](int32_t port, int32_t result) {
                uint8_t kind = 0;
                const int32_t probe = WPADProbe(port, &kind);
                s_events.push_back("connect " + std::to_string(port) + " " + std::to_string(result) + " probe " +
                                   std::to_string(probe) + " kind " + std::to_string(kind));
            });
            WPADSetExtensionCallback(port, [](int32_t port, int32_t kind) {
                s_events.push_back("attach " + std::to_string(port) + " " + std::to_string(kind));
            });
            KPADSetMotionPlusCallback(port, [](int32_t port, int32_t result) {
                s_events.push_back("motionplus " + std::to_string(port) + " " + std::to_string(result));
            });
        }
    }

    // work stays null in tests that never enable motion plus, and free accepts null.
    void TearDown() override { std::free(work); }

    // Gives the library its work area before switching the mode on. The fixture keeps one block,
    // so call this once in a test.
    void EnableMotionPlus(int port, uint8_t mode)
    {
        work = std::malloc(KPADGetMotionPlusWorkSize());
        KPADSetMotionPlusWorkArea(work);
        KPADEnableMotionPlus(port, mode);
    }

    Fixtures::ScriptedPads pads;
    // Refers into pads and must be declared after it, since members are initialised in the order
    // of their declaration.
    PadScript& script = pads.script;
    void* work = nullptr;
    // Static because the callbacks capture nothing and so have no fixture object to write to.
    static std::vector<std::string> s_events;
};

std::vector<std::string> PadLibraryTest::s_events;

TEST_F(PadLibraryTest, ConnectionsAndAttachmentsRunTheCallbacks)
{
    Open("0 1 connect remote nunchuk\n"
         "2 1 attach classic\n"
         "3 1 disconnect remote\n");
    // Four steps play frames 0 to 3. The nunchuk that comes with the remote shows up as kind 1 in
    // the connection's probe and not as an attachment event; only the later change to classic
    // makes one.
    for (int i = 0; i < 4; ++i)
        KPADHostStep();
    EXPECT_EQ(s_events, (std::vector<std::string>{"connect 1 0 probe 0 kind 1", "attach 1 2",
                                                  "connect 1 -1 probe -1 kind 0"}));
    uint8_t kind = 0;
    EXPECT_EQ(WPADProbe(1, &kind), WPAD_RESULT_NO_CONTROLLER);
    EXPECT_EQ(WPADProbe(7, &kind), WPAD_RESULT_NO_CONTROLLER);
}

TEST_F(PadLibraryTest, ReadGivesNewSamplesNewestFirstOrTheNewestAgain)
{
    Open("0 0 connect remote\n"
         "1 0 buttons remote A\n"
         "2 0 buttons remote A B\n"
         "3 0 buttons remote B\n");
    KPADSample samples[KPAD_MAX_SAMPLES];
    EXPECT_EQ(KPADRead(0, samples, KPAD_MAX_SAMPLES), 0) << "nothing sampled yet";
    for (int i = 0; i < 4; ++i)
        KPADHostStep();
    ASSERT_EQ(KPADRead(0, samples, KPAD_MAX_SAMPLES), 4);
    // Newest first, so the array runs from frame 3 back to frame 0, where no button was down.
    const uint32_t hold[] = {REMOTE_B, REMOTE_A | REMOTE_B, REMOTE_A, 0};
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(samples[i].hold, hold[i]) << i;
    // trigger and release compare a sample with the one before it. From A and B to B alone nothing
    // is newly pressed and A is released; the sample before that added B.
    EXPECT_EQ(samples[0].trigger, 0u);
    EXPECT_EQ(samples[0].release, REMOTE_A);
    EXPECT_EQ(samples[1].trigger, REMOTE_B);

    // No step was made since the last read, so the newest sample comes back alone.
    ASSERT_EQ(KPADRead(0, samples, KPAD_MAX_SAMPLES), 1);
    EXPECT_EQ(samples[0].hold, REMOTE_B);
    EXPECT_EQ(KPADRead(1, samples, KPAD_MAX_SAMPLES), 0) << "no remote";

    for (int i = 0; i < 20; ++i)
        KPADHostStep();
    // Twenty samples were taken, but the caller's count limits what is written to the array.
    EXPECT_EQ(KPADRead(0, samples, 2), 2) << "no more than asked for";
}

TEST_F(PadLibraryTest, PlayRadiusHoldsBackSmallChanges)
{
    Open("0 0 connect remote\n"
         "1 0 acc remote 0.03 -1 0\n"
         "2 0 acc remote 0.2 -1 0\n");
    // A change within 0.05 is held back: frame 1 moves x by 0.03 and it stays 0. Frame 2 is 0.2
    // away from that held value, and with the second parameter at 1 the reading goes all the way
    // there.
    KPADSetAccParam(0, 0.05f, 1.0f);
    KPADSample s[KPAD_MAX_SAMPLES];
    const float expected[] = {0.0f, 0.0f, 0.2f};
    for (float x : expected)
    {
        KPADHostStep();
        ASSERT_GE(KPADRead(0, s, KPAD_MAX_SAMPLES), 1);
        EXPECT_FLOAT_EQ(s[0].acc.x, x);
    }
}

TEST_F(PadLibraryTest, TheBoardReadsLoadsAboveItsZeroPoint)
{
    Open("0 3 connect remote board\n"
         "0 3 board 1 2 3 4\n"
         "1 3 board 11 12 13 14\n");
    KPADHostStep();
    // Takes the loads of frame 0, which are 1, 2, 3 and 4, as the zero point. Frame 1 then reads
    // 11-1, 12-2, 13-3 and 14-4, so 10 on each corner and 40 in all.
    KPADResetWbcZeroPoint();
    KPADHostStep();
    KPADSample s[KPAD_MAX_SAMPLES];
    ASSERT_EQ(KPADRead(3, s, KPAD_MAX_SAMPLES), 2);
    for (float load : s[0].board.load)
        EXPECT_FLOAT_EQ(load, 10.0f);
    EXPECT_FLOAT_EQ(s[0].board.weight, 40.0f);
    // Samples already taken are not corrected afterwards: 1+2+3+4 stays 10.
    EXPECT_FLOAT_EQ(s[1].board.weight, 10.0f) << "sampled before the zero point was set";
    EXPECT_EQ(s[0].board.error, 1);
}

TEST_F(PadLibraryTest, AGameCubePortAnswersAgainOnlyAfterAReset)
{
    Open("2 1 connect gamecube\n2 1 buttons gamecube A\n");
    PADPortStatus status[PAD_MAX_PORTS];
    KPADHostStep();
    PADRead(status);
    EXPECT_EQ(status[1].error, WPAD_RESULT_NO_CONTROLLER);
    // Frames 1 and 2; the pad is plugged in on the second of them.
    KPADHostStep();
    KPADHostStep();
    PADRead(status);
    EXPECT_EQ(status[1].error, WPAD_RESULT_NO_CONTROLLER) << "plugged in, not reset yet";
    PADReset(PAD_CHAN1_BIT);
    // The port answers straight after the reset, with no step in between.
    PADRead(status);
    EXPECT_EQ(status[1].error, WPAD_RESULT_OK);
    EXPECT_EQ(status[1].buttons, GAMECUBE_A);
}

// A recalibrated pad reads its sticks and triggers from where they were at the
// recalibration, within their ranges; it answers at once, as after a reset; a
// port left out of the mask keeps its rest; a port without a pad rests at 0.
TEST_F(PadLibraryTest, ARecalibratedGameCubePadReadsFromItsRest)
{
    Open("0 1 connect gamecube\n0 2 connect gamecube\n"
         "0 1 stick gamecube 20 -10\n0 1 stick gamecube-c -5 7\n0 1 trigger gamecube 30 0\n"
         "0 2 stick gamecube 20 -10\n"
         "2 1 stick gamecube 127 -128\n2 1 trigger gamecube 10 255\n");
    PADPortStatus status[PAD_MAX_PORTS];
    PADRead(status); // before the first step no pad answers: every port waits for a reset
    KPADHostStep();
    // Port 1 has a pad and port 3 has none, so the mask also covers a recalibration with nothing
    // to measure. Port 2 is left out.
    PADRecalibrate(PAD_CHAN1_BIT | PAD_CHAN3_BIT);
    PADRead(status);
    ASSERT_EQ(status[1].error, WPAD_RESULT_OK) << "recalibrated, so reset";
    EXPECT_EQ(status[2].error, WPAD_RESULT_NO_CONTROLLER) << "not in the mask: still waiting for a reset";
    struct Read
    {
        int stickX, stickY, cStickX, cStickY, triggerL, triggerR;
    };
    // Compares all six axes at once, with the label telling which of the calls failed.
    const auto expect = [&](const PADPortStatus& s, const Read& r, const char* what) {
        EXPECT_EQ(s.stickX, r.stickX) << what;
        EXPECT_EQ(s.stickY, r.stickY) << what;
        EXPECT_EQ(s.cStickX, r.cStickX) << what;
        EXPECT_EQ(s.cStickY, r.cStickY) << what;
        EXPECT_EQ(s.triggerL, r.triggerL) << what;
        EXPECT_EQ(s.triggerR, r.triggerR) << what;
    };
    expect(status[1], {0, 0, 0, 0, 0, 0}, "at rest");
    // Port 2 is only reset and not recalibrated, so it answers from here on with its raw stick
    // values.
    PADReset(PAD_CHAN2_BIT);
    KPADHostStep();
    KPADHostStep();
    PADRead(status);
    // The rest was stick 20, -10, C stick -5, 7 and triggers 30, 0. The stick gives 127-20=107 and
    // -128+10=-118, the unmoved C stick gives 0, the left trigger's 10-30 stops at 0 and the right
    // one stays 255.
    expect(status[1], {107, -118, 0, 0, 0, 255}, "moved: from the rest, within the ranges");
    expect(status[2], {20, -10, 0, 0, 0, 0}, "never recalibrated");
}

TEST_F(PadLibraryTest, TheMotorRunsOnlyOnAConnectedRemote)
{
    Open("0 0 connect remote\n2 0 disconnect remote\n");
    // A remote is known to the library only once a step has sampled it, so this request has no
    // effect.
    WPADControlMotor(0, true);
    EXPECT_FALSE(WPADIsMotorOn(0)) << "not sampled yet, so not connected";
    KPADHostStep();
    WPADControlMotor(0, true);
    EXPECT_TRUE(WPADIsMotorOn(0));
    // Asks the back end as well, to see that the request reached the device and not just the
    // library's own record.
    EXPECT_TRUE(script.IsMotorOn(0));
    // Frames 1 and 2; the remote leaves on the second.
    KPADHostStep();
    KPADHostStep();
    EXPECT_FALSE(WPADIsMotorOn(0));
    EXPECT_FALSE(script.IsMotorOn(0)) << "a remote that goes away stops its motor";
}

TEST_F(PadLibraryTest, MotionPlusIntegratesCalibratedRates)
{
    Open("0 0 connect remote nunchuk motionplus\n"
         "0 0 gyro 0.01 0.003 0\n"
         "70 0 gyro 0.01 0.253 0\n");
    // Enabled before the first step, so the events below show the connection first, then motion
    // plus starting, then the new attachment.
    EnableMotionPlus(0, KPAD_MOTIONPLUS_NUNCHUK);
    KPADSetMotionPlusZeroDriftMode(0, 2);
    KPADHostStep();
    KPADHostStep();
    KPADHostStep();
    EXPECT_EQ(s_events, (std::vector<std::string>{"connect 0 0 probe 0 kind 1", "motionplus 0 0", "motionplus 0 1",
                                                  "attach 0 6"}));
    EXPECT_EQ(KPADGetMotionPlusMode(0), KPAD_MOTIONPLUS_NUNCHUK);
    EXPECT_EQ(KPADGetMotionPlusCalibration(0), 0.0f);

    // Before calibration: 0.003 turns per second is drift (tight mode), 0.01 is not.
    KPADSample s[KPAD_MAX_SAMPLES];
    ASSERT_GE(KPADRead(0, s, KPAD_MAX_SAMPLES), 1);
    // Drift is judged for each axis: in the same sample x keeps its 0.01 while y is set to 0.
    EXPECT_FLOAT_EQ(s[0].motionPlus.rate.x, 0.01f);
    EXPECT_EQ(s[0].motionPlus.rate.y, 0.0f);
    EXPECT_EQ(s[0].attachment, WPAD_ATTACH_MOTIONPLUS_NUNCHUK);

    KPADStartMotionPlusCalibration(0);
    // Frames 3 to 69 are at rest and give the calibration its samples. Frame 70 is the last one
    // stepped and already carries the new rate.
    for (int frame = 3; frame <= 70; ++frame) // a second at rest, then the turn starts
        KPADHostStep();
    EXPECT_EQ(KPADGetMotionPlusCalibration(0), 1.0f);
    ASSERT_GE(KPADRead(0, s, KPAD_MAX_SAMPLES), 1);
    EXPECT_NEAR(s[0].motionPlus.rate.x, 0.0f, 1e-6f) << "the rest rate is taken off";
    // The rest rate of 0.003 is taken from 0.253, which leaves a quarter turn per second.
    EXPECT_NEAR(s[0].motionPlus.rate.y, 0.25f, 1e-5f);
    // Yawing right at a quarter turn a second turns the nose (z) towards -x.
    for (int i = 0; i < 60; ++i)
        KPADHostStep();
    // Sixty more steps are one second, so the pad has turned by about a quarter. The tolerance
    // allows for frame 70, which also counted.
    ASSERT_GE(KPADRead(0, s, KPAD_MAX_SAMPLES), 1);
    EXPECT_NEAR(s[0].motionPlus.dir[2].x, -1.0f, 0.05f);

    KPADDisableMotionPlus(0);
    // Switching off shows after the next step, when the nunchuk is announced again as a plain
    // attachment.
    KPADHostStep();
    EXPECT_EQ(KPADGetMotionPlusMode(0), KPAD_MOTIONPLUS_OFF);
    EXPECT_EQ(KPADGetMotionPlusCalibration(0), -1.0f);
    EXPECT_EQ(s_events.back(), "attach 0 1");
}

TEST_F(PadLibraryTest, RemotesSleepAfterIdleMinutesOnlyWhileConnected)
{
    // Port 0 waits two minutes unplugged, then stays idle; port 1 is idle from
    // the start and wakes with a press.
    Open("0 1 connect remote\n"
         "3700 1 buttons remote A\n"
         "7200 0 connect remote\n");
    // One minute is 3600 frames at 60 a second, so port 1 is due to sleep before the first loop
    // ends at 3640.
    WPADSetAutoSleepTime(1);
    uint8_t kind = 0;
    for (int frame = 0; frame <= 3640; ++frame)
        KPADHostStep();
    EXPECT_EQ(WPADProbe(1, &kind), WPAD_RESULT_NO_CONTROLLER) << "asleep after a minute";
    for (int frame = 3641; frame <= 7260; ++frame)
        KPADHostStep();
    // Port 1 wakes at frame 3700 and the loop ends at 7260, which is 3560 frames later and still
    // short of another minute.
    EXPECT_EQ(WPADProbe(1, &kind), WPAD_RESULT_OK) << "woken by A";
    // Plugged in at frame 7200, port 0 has been idle for 60 frames only; counting from frame 0
    // would have put it to sleep.
    EXPECT_EQ(WPADProbe(0, &kind), WPAD_RESULT_OK) << "the time unplugged is not idle time";
}

TEST_F(PadLibraryTest, ADisconnectedRemoteStaysDisconnectedUntilAPress)
{
    Open("0 0 connect remote\n0 1 connect remote\n30 0 buttons remote A\n");
    uint8_t kind = 0;
    KPADHostStep();
    WPADDisconnect(0);
    // The port is empty, and the call must leave the other ports as they are.
    WPADDisconnect(2); // no remote there: nothing to put to sleep
    for (int frame = 1; frame < 30; ++frame)
    {
        KPADHostStep();
        EXPECT_EQ(WPADProbe(0, &kind), WPAD_RESULT_NO_CONTROLLER) << frame;
        // Repeating the request while the remote is away must not stop the press at frame 30 from
        // waking it.
        WPADDisconnect(0); // asked every frame, as for a port the game does not allow
    }
    EXPECT_EQ(WPADProbe(1, &kind), WPAD_RESULT_OK);
    KPADHostStep(); // frame 30: A
    EXPECT_EQ(WPADProbe(0, &kind), WPAD_RESULT_OK) << "woken by A";
}

TEST_F(PadLibraryTest, WithoutAnAllocatorTheLibraryStaysClosed)
{
    std::string error;
    // Parsed directly and not through Open, because this test sets up the allocator and the back
    // end itself.
    ASSERT_TRUE(script.Parse("0 0 connect remote\n", error));
    // Has to come before KPADInit, which then finds no allocator. The script does hold a remote on
    // port 0, so a library that opened would report it.
    WPADSetAllocator(nullptr, nullptr);
    PadHostSetBackend(&script);
    KPADInit();
    KPADHostStep();
    uint8_t kind = 0;
    EXPECT_EQ(WPADProbe(0, &kind), WPAD_RESULT_NO_CONTROLLER);
}

} // namespace
