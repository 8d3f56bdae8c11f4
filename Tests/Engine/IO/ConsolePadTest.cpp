// Console controllers read through the pad module from input scripts: buttons,
// change bits, triggers, sticks, the balance board, connection and loss, data
// formats and rumble.
#include "PadTestRig.h"

#include <cmath>

namespace {

using IO::PadInput;
using IO::PadNative;
using PadTest::Bit;
using PadTest::Rig;

TEST(ConsolePad, EachRemoteButtonSetsItsFlag)
{
    struct Case
    {
        const char* name;
        IO::PadButtonIndex index;
    } const cases[] = {
        {"A", IO::PAD_BUTTON_INDEX_A},          {"B", IO::PAD_BUTTON_INDEX_B},
        {"C", IO::PAD_BUTTON_INDEX_L1},         {"Z", IO::PAD_BUTTON_INDEX_L2},
        {"HOME", IO::PAD_BUTTON_INDEX_HOME},    {"1", IO::PAD_BUTTON_INDEX_R1},
        {"2", IO::PAD_BUTTON_INDEX_R2},         {"MINUS", IO::PAD_BUTTON_INDEX_SELECT},
        {"PLUS", IO::PAD_BUTTON_INDEX_START},   {"UP", IO::PAD_BUTTON_INDEX_UP},
        {"RIGHT", IO::PAD_BUTTON_INDEX_RIGHT},  {"DOWN", IO::PAD_BUTTON_INDEX_DOWN},
        {"LEFT", IO::PAD_BUTTON_INDEX_LEFT},
    };
    for (const Case& c : cases)
    {
        // Every button gets a fresh rig, so no press or change bit carries over from the row
        // before.
        Rig rig(std::string("0 0 connect remote nunchuk\n1 0 buttons remote ") + c.name + "\n");
        rig.Step();
        const PadInput& in = rig.Input();
        // Comparing the whole word also proves that the button sets no flag besides its own.
        EXPECT_EQ(in.flags, IO::PAD_FLAG_CONNECTED | Bit(c.index)) << c.name;
        EXPECT_EQ(in.pressure[c.index], 1.0f) << c.name;
    }
    // The two the bindings are best known by: remote bit 11 is A, bit 15 HOME.
    EXPECT_EQ(Bit(IO::PAD_BUTTON_INDEX_A), 1 << 12);
    // The record numbers its buttons differently from the remote: A moves from bit 11 to bit 12,
    // and HOME from bit 15 to bit 17 (0x20000).
    EXPECT_EQ(Bit(IO::PAD_BUTTON_INDEX_HOME), 0x20000);
    EXPECT_EQ(REMOTE_A, 1u << 11);
    EXPECT_EQ(REMOTE_HOME, 1u << 15);
}

TEST(ConsolePad, ChangeBitsFollowPressHoldAndRelease)
{
    // A buttons line replaces the whole held state and lasts until the next one, so the line
    // without names at frame 4 releases A.
    Rig rig("0 0 connect remote\n"
            "2 0 buttons remote A\n"
            "4 0 buttons remote\n");
    const int A = Bit(IO::PAD_BUTTON_INDEX_A);
    struct Frame
    {
        // A changed bit marks a difference from the frame before. Pressed and released split it by
        // the present state, so a held button shows in flags alone.
        int flags, changed, pressed, released;
    } const frames[] = {
        {IO::PAD_FLAG_CONNECTED, 0, 0, 0},          // 1: idle
        {IO::PAD_FLAG_CONNECTED | A, A, A, 0},      // 2: A down
        {IO::PAD_FLAG_CONNECTED | A, 0, 0, 0},      // 3: held through two polls
        {IO::PAD_FLAG_CONNECTED, A, 0, A},          // 4: A up
        {IO::PAD_FLAG_CONNECTED, 0, 0, 0},          // 5
    };
    for (size_t i = 0; i < std::size(frames); ++i)
    {
        rig.Step();
        const PadInput& in = rig.Input();
        EXPECT_EQ(in.flags, frames[i].flags) << "frame " << i + 1;
        EXPECT_EQ(in.changed, frames[i].changed) << "frame " << i + 1;
        // Pressed and Released return the matching bits and not a bool, so the expected value is A
        // itself.
        EXPECT_EQ(in.Pressed(A), frames[i].pressed) << "frame " << i + 1;
        EXPECT_EQ(in.Released(A), frames[i].released) << "frame " << i + 1;
    }
}

TEST(ConsolePad, ClassicTriggersReadAboveTheirThreshold)
{
    // Travel up to 0.6 reads as nothing, and the rest is stretched over 0 to 1: travel 0.8 gives
    // (0.8 - 0.6) / (1 - 0.6) = 0.5. Without the stretch the pressure would jump at the threshold.
    struct Case
    {
        float travel;
        bool down;
        float pressure;
    } const cases[] = {{0.0f, false, 0.0f}, {0.6f, false, 0.0f}, {0.8f, true, 0.5f}, {1.0f, true, 1.0f}};
    for (const Case& c : cases)
    {
        Rig rig("0 0 connect remote classic\n1 0 trigger classic " + std::to_string(c.travel) + " 0\n");
        // Without this permission the port would be read as a bare remote and the trigger ignored.
        PadNative::SetGameCanUseWiiClassicController(true, 0);
        rig.Step();
        const PadInput& in = rig.Input();
        EXPECT_EQ((in.flags & Bit(IO::PAD_BUTTON_INDEX_L1)) != 0, c.down) << c.travel;
        EXPECT_NEAR(in.pressure[IO::PAD_BUTTON_INDEX_L1], c.pressure, 1e-5f) << c.travel;
        EXPECT_EQ(in.padSubLayout, IO::PSL_WII_CLASSIC);
    }
}

TEST(ConsolePad, TheClassicControllerIsReadOnlyWhereTheGameAllowsIt)
{
    Rig rig("0 0 connect remote classic\n"
            "0 0 buttons classic A\n"
            "0 0 buttons remote HOME B 1\n"
            "0 0 stick classic-left 0.5 0\n");
    rig.Step();
    // Not allowed: the remote's own buttons through the remote's bindings.
    EXPECT_EQ(rig.Input().flags, IO::PAD_FLAG_CONNECTED | Bit(IO::PAD_BUTTON_INDEX_HOME) |
                                     Bit(IO::PAD_BUTTON_INDEX_B) | Bit(IO::PAD_BUTTON_INDEX_R1));
    // The script pushes the classic controller's left stick to 0.5 from frame 0, so a zero here
    // shows that its sticks are ignored together with its buttons.
    EXPECT_EQ(rig.Input().stick[0].mag, 0.0f);

    // Allowed: the classic controller's buttons, and of the remote only HOME and B.
    PadNative::SetGameCanUseWiiClassicController(true, 0);
    // Nothing in the script changes between the two frames. The permission alone brings in the
    // classic controller's A and drops the remote's button 1, which was R1 a frame ago.
    rig.Step();
    EXPECT_EQ(rig.Input().flags, IO::PAD_FLAG_CONNECTED | Bit(IO::PAD_BUTTON_INDEX_HOME) |
                                     Bit(IO::PAD_BUTTON_INDEX_B) | Bit(IO::PAD_BUTTON_INDEX_A));
    // Full deflection counts as 0.99, so the stick's 0.5 is divided by it and reads about 0.505.
    EXPECT_NEAR(rig.Input().stick[0].off.data[0], 0.5f / 0.99f, 1e-5f);
}

TEST(ConsolePad, GameCubePadReadsTriggersSticksAndButtons)
{
    Rig rig("0 0 connect gamecube\n"
            "1 0 trigger gamecube 100 255\n"
            "1 0 stick gamecube 50 -100\n"
            "1 0 stick gamecube-c 3 4\n"
            "1 0 buttons gamecube A START\n"
            "3 0 disconnect gamecube\n");
    PadNative::SetGameCanUseGamecubeController(true, 0);
    rig.Step();
    const PadInput& in = rig.Input();
    EXPECT_TRUE(in.gamecubeControllerConnected);
    EXPECT_NEAR(in.pressure[IO::PAD_BUTTON_INDEX_L1], 0.5f, 1e-5f); // (100 - 30) / (170 - 30)
    // 255 lies above the upper end of 170, so the pressure is capped at 1 instead of reaching (255
    // - 30) / 140, about 1.6.
    EXPECT_EQ(in.pressure[IO::PAD_BUTTON_INDEX_R1], 1.0f);
    // The triggers appear as L1 and R1 flags too, although the script's buttons line names only A
    // and START.
    EXPECT_EQ(in.flags, IO::PAD_FLAG_CONNECTED | Bit(IO::PAD_BUTTON_INDEX_L1) | Bit(IO::PAD_BUTTON_INDEX_R1) |
                            Bit(IO::PAD_BUTTON_INDEX_A) | Bit(IO::PAD_BUTTON_INDEX_START));
    // The stick's 50 and -100 become 0.5 and -1. A vector longer than 0.99 is divided by its own
    // length, so this one ends on the unit circle at about (0.447, -0.894).
    EXPECT_NEAR(in.stick[0].off.data[0], 0.5f / 1.118034f, 1e-4f); // (0.5, -1) is longer than 0.99
    EXPECT_NEAR(in.stick[0].off.data[1], -1.0f / 1.118034f, 1e-4f);
    EXPECT_EQ(in.stick[1].mag, 0.0f); // (0.03, 0.04) lies in the dead zone

    // Unplugged: the port still counts as connected (the game asks for a
    // GameCube pad there), but no longer reports one.
    rig.Step(2);
    EXPECT_FALSE(rig.Input().gamecubeControllerConnected);
    // The script never releases the buttons or triggers; unplugging alone must clear them, or they
    // would stay stuck in the record.
    EXPECT_EQ(rig.Input().flags, IO::PAD_FLAG_CONNECTED);
}

TEST(ConsolePad, NunchukStickHasADeadZoneAndFullDeflectionAt099)
{
    // Below full deflection the offset is the reading over 0.99. Beyond it the vector is
    // normalised: (-0.8, 0.8) has the length 1.13 and becomes (-0.707, 0.707) with magnitude 1.
    struct Case
    {
        float x, y;
        float offX, offY, mag;
        bool zeroDir;
    } const cases[] = {
        {0.03f, -0.04f, 0.0f, 0.0f, 0.0f, true},
        {0.5f, 0.0f, 0.5f / 0.99f, 0.0f, 0.5f / 0.99f, false},
        {0.0f, 0.05f, 0.0f, 0.05f / 0.99f, 0.05f / 0.99f, false}, // on the bound: outside
        {1.0f, 0.0f, 1.0f, 0.0f, 1.0f, false},
        {-0.8f, 0.8f, -0.70710677f, 0.70710677f, 1.0f, false},
    };
    for (const Case& c : cases)
    {
        Rig rig("0 0 connect remote nunchuk\n1 0 stick nunchuk " + std::to_string(c.x) + " " + std::to_string(c.y) +
                "\n");
        rig.Step();
        const IO::PadStick& s = rig.Input().stick[0];
        EXPECT_NEAR(s.off.data[0], c.offX, 1e-5f) << c.x << "," << c.y;
        EXPECT_NEAR(s.off.data[1], c.offY, 1e-5f) << c.x << "," << c.y;
        EXPECT_NEAR(s.mag, c.mag, 1e-5f) << c.x << "," << c.y;
        // A centred stick has no direction, so dir is the zero vector there and has unit length
        // everywhere else.
        if (c.zeroDir)
        {
            EXPECT_EQ(s.dir.data[0], 0.0f);
            EXPECT_EQ(s.dir.data[1], 0.0f);
        }
        else
            EXPECT_NEAR(std::hypot(s.dir.data[0], s.dir.data[1]), 1.0f, 1e-5f);
        // For a centred stick atan2(0, 0) gives 0, so the angle stays defined in the dead zone.
        EXPECT_NEAR(s.ang, std::atan2(c.offY, c.offX), 1e-5f);
        EXPECT_EQ(rig.Input().padSubLayout, IO::PSL_WII_NUNCHUK);
    }
}

TEST(ConsolePad, BalanceBoardGivesCentreOfBalanceAndWeight)
{
    // The first two loads are the right side and the first and third the front. The balance is the
    // difference of the sides over the total, then over 0.99 as for a stick: (40 - 20) / 60 / 0.99
    // is about 0.337.
    struct Case
    {
        const char* loads;
        float x, y;
    } const cases[] = {
        {"15 15 15 15", 0.0f, 0.0f},
        {"20 20 10 10", 20.0f / 60.0f / 0.99f, 0.0f},  // leaning right
        {"20 10 20 10", 0.0f, 20.0f / 60.0f / 0.99f},  // leaning forward
        {"0 0 0 0", 0.0f, 0.0f},                       // nobody on the board
        {"0.2 -0.1 0.1 -0.2", 0.0f, 0.0f},             // an empty board's noise
    };
    for (const Case& c : cases)
    {
        Rig rig(std::string("0 0 connect remote board\n1 0 board ") + c.loads + "\n");
        rig.Step();
        const PadInput& in = rig.Input();
        EXPECT_EQ(in.padSubLayout, IO::PSL_WII_BALANCE);
        EXPECT_EQ(in.wbc_err, 1);
        // With no load the quotient would be 0 / 0. The noise row is as bad: its sides differ by
        // 0.2 while its total is about 0, so dividing would throw the balance far off.
        EXPECT_FALSE(std::isnan(in.stick[0].off.data[0])) << c.loads;
        EXPECT_NEAR(in.stick[0].off.data[0], c.x, 1e-5f) << c.loads;
        EXPECT_NEAR(in.stick[0].off.data[1], c.y, 1e-5f) << c.loads;
        EXPECT_EQ(in.tgc_weight, 0.0f) << "no zero point yet";
    }
}

TEST(ConsolePad, BoardWeightCountsFromTheZeroPoint)
{
    Rig rig("0 0 connect remote board\n"
            "0 0 board 1 1 1 1\n"     // the empty board's own load
            "2 0 board 16 16 16 16\n" // someone steps on
            "4 0 board-error 0\n");   // no valid reading
    rig.Step();
    IO::Pad* pad = IO::GetPadFromPort(0);
    ASSERT_NE(pad, nullptr);
    // The zero point is taken from the reading already in the record, so a frame must have run
    // first. Here it is 4 x 1 = 4.
    pad->ResetZeroPoint();
    EXPECT_TRUE(pad->istate.zeroPointSet);
    rig.Step();
    // The four loads of 16 add up to 64, less the zero point of 4.
    EXPECT_NEAR(rig.Input().tgc_weight, 60.0f, 1e-4f);

    rig.Step(2);
    // For wbc_err 1 means a good reading and 0 none. The weight then drops to 0, although the last
    // loads in the script are still 16 each.
    EXPECT_EQ(rig.Input().wbc_err, 0);
    EXPECT_EQ(rig.Input().tgc_weight, 0.0f);
    // Reset sticks point along x, unlike a stick read inside the dead zone, whose direction is (0,
    // 0).
    EXPECT_EQ(rig.Input().stick[0].dir.data[0], 1.0f); // reset sticks
}

TEST(ConsolePad, ALostRemoteStaysConnectedForHalfASecond)
{
    Rig rig("0 0 connect remote nunchuk\n"
            "0 0 buttons remote A\n"
            "1 0 disconnect remote\n");
    // Frame 1 (t = 1/60 s) loses the remote; the grace lasts while less than
    // 500 ms have passed since then, i.e. through frame 30.
    for (int frame = 1; frame <= 30; ++frame)
    {
        rig.Step();
        // The pad is looked up again each frame, because the lookup returns null once the pad is
        // detached.
        IO::Pad* pad = IO::GetPadFromPort(0);
        ASSERT_NE(pad, nullptr) << "frame " << frame;
        EXPECT_EQ(pad->istate.flags, IO::PAD_FLAG_CONNECTED) << "frame " << frame;
        // Losing the remote releases its buttons, so A shows as changed once, in frame 1, and must
        // not be reported again during the grace.
        EXPECT_EQ(pad->istate.changed, frame == 1 ? Bit(IO::PAD_BUTTON_INDEX_A) : 0) << "frame " << frame;
    }
    // Frame 30 is 29/60 s, about 483 ms, after the loss; frame 31 is exactly 500 ms after it,
    // which is no longer less than the limit.
    rig.Step();
    EXPECT_EQ(IO::GetPadFromPort(0), nullptr) << "detached once the grace is over";
}

TEST(ConsolePad, APortThatNeverHadARemoteHasNoPadAtStartUp)
{
    // No step is run: building the rig is enough to attach a pad for a remote that is there at
    // frame 0.
    Rig rig("0 1 connect remote\n");
    EXPECT_EQ(IO::GetPadFromPort(0), nullptr);
    EXPECT_NE(IO::GetPadFromPort(1), nullptr);
    // Port 4 is one past the last port, and the lookup answers null for it.
    EXPECT_EQ(IO::GetPadFromPort(4), nullptr);
}

TEST(ConsolePad, ARemoteConnectedLaterGetsAPadAndItsAttachmentsFormat)
{
    struct Case
    {
        const char* attachment;
        unsigned kind;
        uint32_t format; // with the pointer on (data mode 2)
        IO::PadSubLayout subLayout;
    } const cases[] = {
        {"none", 0, 2, IO::PSL_NONE},
        {"nunchuk", 1, 5, IO::PSL_WII_NUNCHUK},
        {"classic", 2, 5, IO::PSL_WII_CLASSIC},
        {"board", 3, 12, IO::PSL_WII_BALANCE},
    };
    for (const Case& c : cases)
    {
        Rig rig(std::string("3 2 connect remote ") + c.attachment + "\n");
        // The remote arrives at frame 3, so after two steps port 2 must still be without a pad.
        rig.Step(2);
        EXPECT_EQ(IO::GetPadFromPort(2), nullptr) << c.attachment;
        rig.Step();
        ASSERT_NE(IO::GetPadFromPort(2), nullptr) << c.attachment;
        EXPECT_EQ(rig.Input(2).padSubLayout, c.subLayout) << c.attachment;
        // The format has to suit both the attachment and the pointer: a nunchuk gets 5 here with
        // the pointer on and 4 in the next test with it off.
        EXPECT_EQ(WPADGetDataFormat(2), c.format) << c.attachment;
        EXPECT_EQ(PadNative::wiiExtensionStatus[2].extensionStatus, c.kind) << c.attachment;
        EXPECT_EQ(PadNative::wiiExtensionStatus[2].dataMode, static_cast<int>(c.format)) << c.attachment;
    }
}

TEST(ConsolePad, ChangingTheAttachmentSetsItsFormat)
{
    Rig rig("0 0 connect remote\n"
            "0 0 acc remote 0 0 -1\n"
            "2 0 attach nunchuk\n");
    PadNative::DPDOn(0); // the last user switching the pointer off leaves data mode 1
    PadNative::DPDOff(0);
    EXPECT_EQ(PadNative::wiimoteDataMode[0], 1);
    rig.Step();
    // Data mode 1 still delivers acceleration: gravity along -z means the remote points straight
    // up, a pitch of a quarter turn.
    EXPECT_NEAR(rig.Input().tilt[IO::PAD_TILT_MAIN].pitchAngle, 1.5707964f, 1e-5f);
    rig.Step();
    // The new format is in place in the same frame as the attachment, with no further step needed.
    EXPECT_EQ(WPADGetDataFormat(0), 4u); // nunchuk, acceleration only
    EXPECT_EQ(PadNative::wiiExtensionStatus[0].extensionStatus, 1u);
    EXPECT_EQ(rig.Input().padSubLayout, IO::PSL_WII_NUNCHUK);
}

TEST(ConsolePad, PointerIsReferenceCounted)
{
    Rig rig("0 1 connect remote\n0 1 pointer 0.25 -0.5 1.5\n");
    PadNative::DPDOn(1);
    PadNative::DPDOn(1);
    PadNative::DPDOff(1);
    // Two switches on and one off leave one user, so the pointer stays on; the second DPDOff below
    // takes the count to 0 and switches it off.
    EXPECT_TRUE(KPADIsDPDEnabled(1));
    EXPECT_EQ(PadNative::wiimoteDataMode[1], 2);
    rig.Step();
    EXPECT_EQ(rig.Input(1).irPointer.status, IO::VALID_2);
    EXPECT_FLOAT_EQ(rig.Input(1).irPointer.x, 0.25f);
    EXPECT_FLOAT_EQ(rig.Input(1).irPointer.y, 0.5f); // the screen's y grows upwards in the record
    EXPECT_FLOAT_EQ(rig.Input(1).irPointer.distanceFromBar, 1.5f);

    PadNative::DPDOff(1);
    EXPECT_FALSE(KPADIsDPDEnabled(1));
    EXPECT_EQ(PadNative::wiimoteDataMode[1], 1);
    rig.Step();
    EXPECT_EQ(rig.Input(1).irPointer.status, IO::INVALID);
    // A distance of -1 marks that none is known, which keeps it apart from a real distance.
    EXPECT_EQ(rig.Input(1).irPointer.distanceFromBar, -1.0f);

    PadNative::DPDOff(1); // never below zero: one DPDOn switches it on again
    PadNative::DPDOn(1);
    EXPECT_TRUE(KPADIsDPDEnabled(1));
    PadNative::DPDForceOff();
    EXPECT_FALSE(KPADIsDPDEnabled(1));
    // A forced switch-off also clears the count. Were it left at 1, a later DPDOff and DPDOn would
    // no longer match the pointer's real state.
    EXPECT_EQ(PadNative::dpdRefCount[1], 0);
}

TEST(ConsolePad, RollComesFromTheBarOrFromGravity)
{
    const float kRoll = 0.5f;
    // The horizon is given as a direction, (cos 0.5, sin 0.5) or about (0.878, 0.479), so the roll
    // is the angle of that vector.
    const std::string horizon = std::to_string(std::cos(kRoll)) + " " + std::to_string(std::sin(kRoll));
    // Rolled by 0.3 rad as gravity shows it: x = -sin(0.3), y = -cos(0.3).
    Rig rig("0 0 connect remote\n"
            "0 0 acc remote -0.29552 -0.95534 0\n"
            "1 0 pointer 0 0 2 " + horizon + " 2\n"
            "2 0 pointer 0 0 2 " + horizon + " 1\n"
            "3 0 pointer off\n");
    // The bar and gravity disagree on purpose, 0.5 against 0.3, so each row shows which one was
    // used. At status 1 the bar still gives the roll but no distance; with the pointer lost,
    // gravity takes over.
    const struct
    {
        float roll, distance;
        IO::IRStatus status;
    } frames[] = {{kRoll, 2.0f, IO::VALID_2}, {kRoll, -1.0f, IO::VALID_1}, {0.3f, -1.0f, IO::INVALID}};
    for (const auto& f : frames)
    {
        rig.Step();
        // The script's gravity has only five decimals, hence the wider tolerance.
        EXPECT_NEAR(rig.Input().tilt[IO::PAD_TILT_MAIN].rollAngle, f.roll, 1e-4f);
        EXPECT_EQ(rig.Input().irPointer.distanceFromBar, f.distance);
        EXPECT_EQ(rig.Input().irPointer.status, f.status);
    }
    // With the pointer switched off the roll still follows gravity.
    PadNative::DPDForceOff();
    rig.Step();
    EXPECT_NEAR(rig.Input().tilt[IO::PAD_TILT_MAIN].rollAngle, 0.3f, 1e-4f);
}

TEST(ConsolePad, SamplesWithARemoteErrorAreSkipped)
{
    Rig rig("0 0 connect remote\n"
            "1 0 buttons remote A\n"
            "2 0 error -3\n"
            "2 0 buttons remote B\n"
            "4 0 error 0\n");
    const int A = Bit(IO::PAD_BUTTON_INDEX_A);
    rig.Step();
    EXPECT_EQ(rig.Input().flags & A, A);
    // Only bad samples: nothing of them is read and the remote delivers nothing,
    // so its pad goes; it comes back with the first good sample.
    rig.Step();
    // Unlike a disconnected remote, one that delivers only bad samples gets no half second of
    // grace.
    EXPECT_EQ(IO::GetPadFromPort(0), nullptr);
    rig.Step();
    EXPECT_EQ(IO::GetPadFromPort(0), nullptr);
    rig.Step();
    // B went down at frame 2 among the bad samples and is still held at frame 4, so the first good
    // one reports it. A is gone because the same line replaced it.
    EXPECT_EQ(rig.Input().flags, IO::PAD_FLAG_CONNECTED | Bit(IO::PAD_BUTTON_INDEX_B));
}

TEST(ConsolePad, RumbleSwitchesTheRemotesMotor)
{
    // The second remote on port 0 is there to show that rumble on port 2 does not reach another
    // motor.
    Rig rig("0 0 connect remote\n0 2 connect remote\n");
    IO::Pad* pad = IO::GetPadFromPort(2);
    ASSERT_NE(pad, nullptr);
    EXPECT_EQ(pad->GetDevicePort(), 2);
    // No step follows: the motor reacts to the call itself and not to the next poll.
    pad->device->StartRumble(pad->GetDevicePort(), 0.25f);
    EXPECT_TRUE(rig.script.IsMotorOn(2));
    EXPECT_FALSE(rig.script.IsMotorOn(0));
    // The console's motor is on or off; the strength asked for is recorded.
    EXPECT_FLOAT_EQ(IO::ConsolePadDevice::MotorStrength(2), 0.25f);
    EXPECT_EQ(IO::ConsolePadDevice::MotorStrength(0), 0.0f);
    // A port past the last one reads as strength 0, like a port that is not rumbling.
    EXPECT_EQ(IO::ConsolePadDevice::MotorStrength(4), 0.0f);
    IO::ConsolePadDevice::StopAllRumble();
    EXPECT_FALSE(rig.script.IsMotorOn(2));
    // Stopping must clear the recorded strength as well, or it would claim rumble on a motor that
    // stands still.
    EXPECT_EQ(IO::ConsolePadDevice::MotorStrength(2), 0.0f);
}

TEST(ConsolePad, ASameScriptGivesTheSameRecordsEveryTime)
{
    // The script mixes motion-plus, board, pointer, swings and a loss, so that state kept from
    // frame to frame in any of these paths gets a chance to differ.
    const std::string text = "0 0 connect remote nunchuk motionplus\n"
                             "0 1 connect remote board\n"
                             "3 0 buttons remote A C\n"
                             "3 0 stick nunchuk 0.4 -0.7\n"
                             "4 0 acc remote 0.5 -2.5 0.1\n"
                             "5 0 acc remote -0.2 1.5 0\n"
                             "5 0 gyro 0.1 -0.2 0.05\n"
                             "6 0 pointer 0.3 0.2 1.2\n"
                             "6 1 board 10 20 30 5\n"
                             "8 0 pointer off\n"
                             "9 0 disconnect remote\n";
    auto run = [&] {
        std::vector<std::vector<float>> records;
        // The rig lives inside the lambda and is gone before the second run starts. Pad state left
        // over from the first run would show up as a difference.
        Rig rig(text);
        PadNative::SetGameCanUseWiiMotionPlus(true, 0, true);
        // The last script line is at frame 9; the frames after it cover the grace period of the
        // lost remote.
        for (int frame = 1; frame <= 14; ++frame)
        {
            rig.Step();
            std::vector<float> r;
            for (unsigned port = 0; port < 2; ++port)
            {
                const IO::Pad* pad = IO::GetPadFromPort(port);
                // A missing pad adds no values, so its frame's record is shorter. Comparing
                // vectors checks the length too, and a pad present in only one run is noticed.
                if (!pad)
                    continue;
                const PadInput& in = pad->istate;
                r.insert(r.end(), {float(in.flags), float(in.changed), float(in.padSubLayout), in.stick[0].off.data[0],
                                   in.stick[0].off.data[1], in.irPointer.x, in.irPointer.y, in.WMPExtendedIR.x,
                                   in.WMPExtendedIR.y, in.tgc_weight, float(in.wbc_err)});
                for (const IO::PadTilt& t : in.tilt)
                    r.insert(r.end(), {t.acc.data[0], t.acc.data[1], t.pitchAngle, t.rollAngle, t.swing2D.data[0],
                                       t.swing2D.data[1], float(t.swing2Stability), t.wmp_yawVel, t.wmp_yawAngle,
                                       t.wmp_calibration});
            }
            records.push_back(r);
        }
        return records;
    };
    const auto first = run();
    const auto second = run();
    // An assertion that stops the test, because the loop below indexes both lists by the length of
    // the first.
    ASSERT_EQ(first.size(), second.size());
    // The comparison is exact, without a tolerance: the same input must give equal floats. A NaN
    // would count as a difference too, as it never equals itself.
    for (size_t i = 0; i < first.size(); ++i)
        EXPECT_EQ(first[i], second[i]) << "frame " << i + 1;
}

} // namespace
