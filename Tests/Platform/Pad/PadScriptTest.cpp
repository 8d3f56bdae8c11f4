// The input script: its errors, and the frame-by-frame state it gives.
#include "Platform/Pad/PadScript.h"

#include "Tests/fixtures/TempDir.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace {

TEST(PadScript, BadLinesAreRefusedWithTheLineAndTheReason)
{
    struct Case
    {
        const char* text;
        const char* error;
    } const cases[] = {
        {"0 0", "line 1: expected 'FRAME PORT COMMAND ...'"},
        {"x 0 connect remote", "line 1: expected a whole number"},
        {"0 4 connect remote", "from 0 to 3, found '4'"},
        {"0 0 connect wheel", "expected remote or gamecube after 'connect'"},
        {"0 0 connect remote board motionplus", "a balance board takes no motion-plus"},
        {"0 0 connect remote nunchuk motionplus extra", "unexpected 'extra'"},
        {"0 0 connect remote wheel", "expected none, nunchuk, classic or board, found 'wheel'"},
        {"0 0 disconnect remote now", "unexpected 'now'"},
        {"0 0 attach motionplus", "expected none, nunchuk, classic or board"},
        {"0 0 buttons remote X", "unknown button 'X' for remote"},
        {"0 0 buttons wheel A", "expected remote, classic or gamecube after 'buttons'"},
        {"0 0 stick nunchuk 1.5 0", "from -1 to 1, found '1.5'"},
        {"0 0 stick gamecube 200 0", "from -128 to 127, found '200'"},
        {"0 0 stick gamecube 1.5 0", "found '1.5'"},
        {"0 0 trigger classic 0.5", "expected 2 values after 'classic'"},
        {"0 0 trigger gamecube 256 0", "from 0 to 255"},
        {"0 0 pointer 0", "expected 'pointer X Y [DISTANCE [HX HY [LIGHTS]]]'"},
        {"0 0 pointer 0 0 2 0 0", "the horizon must be a direction"},
        {"0 0 pointer 0 0 2 1 0 3", "from 1 to 2, found '3'"},
        {"0 0 pointer 0 0 0", "found '0'"},
        {"0 0 acc remote nan 0 0", "found 'nan'"},
        {"0 0 acc remote 1 0", "expected 3 values after 'remote'"},
        {"0 0 gyro 1 2", "expected 3 values after 'gyro'"},
        {"0 0 board 1 2 3", "expected 4 values after 'board'"},
        {"0 0 error", "expected one value after 'error'"},
        {"0 0 fly", "unknown command 'fly'"},
        {"# fine\n\n5 0 connect remote\n3 0 disconnect remote", "line 4: frame 3 comes after frame 5"},
    };
    for (const Case& c : cases)
    {
        PadScript script;
        std::string error;
        EXPECT_FALSE(script.Parse(c.text, error)) << c.text;
        EXPECT_NE(error.find(c.error), std::string::npos) << c.text << "\n  gave: " << error;
    }
}

TEST(PadScript, AFailedParseKeepsThePreviousScript)
{
    PadScript script;
    std::string error;
    ASSERT_TRUE(script.Parse("0 1 connect remote", error));
    EXPECT_FALSE(script.Parse("0 1 connect remote\n0 1 fly", error));
    PadHostFrame frame;
    script.Step(frame);
    EXPECT_TRUE(frame.remote[1].present);
}

TEST(PadScript, AByteOrderMarkBeforeTheFirstLineIsSkipped)
{
    PadScript script;
    std::string error;
    // The literal is split after \xBF because a hex escape takes in every hex digit that follows
    // it: joined up, the 0 of the frame number would become part of the escape.
    ASSERT_TRUE(script.Parse("\xEF\xBB\xBF" "0 1 connect remote\n", error)) << error;
    PadHostFrame frame;
    script.Step(frame);
    EXPECT_TRUE(frame.remote[1].present);
    // Only at the start: elsewhere the bytes are not a word the script knows.
    EXPECT_FALSE(script.Parse("0 1 connect remote\n\xEF\xBB\xBF" "0 1 connect remote\n", error));
}

// The text sets values at frames 0, 2, 3, 4 and 5 only, and the table has one row per frame. Row 1
// therefore repeats row 0 although no line names frame 1.
TEST(PadScript, StatesHoldFromTheirFrameUntilChanged)
{
    PadScript script;
    std::string error;
    // At frame 4, "buttons remote" with no names releases all the buttons, and "attach" replaces
    // the nunchuk and plugs in the motion-plus in one line. Button names work in lower case too.
    ASSERT_TRUE(script.Parse("# a remote with a nunchuk on port 2\n"
                             "0 2 connect remote nunchuk   # from the start\n"
                             "\n"
                             "2 2 buttons remote a home\n"
                             "2 2 stick nunchuk 0.5 -0.25\n"
                             "2 0 connect gamecube\n"
                             "2 0 stick gamecube-c -128 127\n"
                             "2 0 trigger gamecube 0 255\n"
                             "3 2 pointer 0.1 0.2 1.5 0 1 1\n"
                             "4 2 buttons remote\n"
                             "4 2 attach classic motionplus\n"
                             "4 2 pointer off\n"
                             "5 2 disconnect remote\n",
                             error))
        << error;
    // One frame object goes through all six steps. After the loop it holds frame 5, which is what
    // the checks at the end read.
    PadHostFrame frame;
    // The expected state after each step. The first five columns are for the remote on port 2, the
    // last for the GameCube pad on port 0.
    struct Expect
    {
        bool present;
        uint32_t buttons;
        uint8_t attachment;
        bool motionPlus;
        bool pointer;
        bool gamecube;
    } const frames[] = {
        {true, 0, WPAD_ATTACH_NUNCHUK, false, false, false},
        {true, 0, WPAD_ATTACH_NUNCHUK, false, false, false},
        {true, REMOTE_A | REMOTE_HOME, WPAD_ATTACH_NUNCHUK, false, false, true},
        {true, REMOTE_A | REMOTE_HOME, WPAD_ATTACH_NUNCHUK, false, true, true},
        {true, 0, WPAD_ATTACH_CLASSIC, true, false, true},
        {false, 0, WPAD_ATTACH_CLASSIC, true, false, true},
    };
    for (int i = 0; i < 6; ++i)
    {
        // NextFrame names the frame the coming Step will play, so it equals i only when read
        // before Step.
        EXPECT_EQ(script.NextFrame(), i);
        script.Step(frame);
        const PadHostRemote& r = frame.remote[2];
        EXPECT_EQ(r.present, frames[i].present) << "frame " << i;
        EXPECT_EQ(r.buttons, frames[i].buttons) << "frame " << i;
        EXPECT_EQ(r.attachment, frames[i].attachment) << "frame " << i;
        EXPECT_EQ(r.motionPlus, frames[i].motionPlus) << "frame " << i;
        EXPECT_EQ(r.pointerSeen, frames[i].pointer) << "frame " << i;
        EXPECT_EQ(frame.gamecube[0].present, frames[i].gamecube) << "frame " << i;
        // Each Step gives a fixed frame time of 1/60 s, independent of the real clock.
        EXPECT_FLOAT_EQ(frame.dt, 1.0f / 60.0f);
    }
    // The stick was set at frame 2. Its values outlive both the change to a classic controller at
    // frame 4 and the disconnect at frame 5.
    EXPECT_FLOAT_EQ(frame.remote[2].nunchukStick.x, 0.5f);
    EXPECT_FLOAT_EQ(frame.remote[2].nunchukStick.y, -0.25f);
    // "pointer 0.1 0.2 1.5 0 1 1" gives the position, the distance 1.5, the horizon (0, 1) and one
    // light. "pointer off" at frame 4 clears pointerSeen but leaves the horizon and the light
    // count as they were.
    EXPECT_FLOAT_EQ(frame.remote[2].horizon.y, 1.0f);
    EXPECT_EQ(frame.remote[2].lights, 1);
    // -128, 127 and 255 are the ends of the accepted ranges, so this also shows that the limits
    // themselves are allowed and arrive unchanged.
    EXPECT_EQ(frame.gamecube[0].cStickX, -128);
    EXPECT_EQ(frame.gamecube[0].cStickY, 127);
    EXPECT_EQ(frame.gamecube[0].triggerR, 255);
}

// Here the whole message is compared, not a fragment. The device and the FIFO must be refused for
// their kind before any reading: /dev/zero has no end, and a plain open of a FIFO for reading
// waits until a writer comes, which would hang the test.
TEST(PadScript, FilesThatCannotBeReadAsAScriptAreReported)
{
    Fixtures::TempDir temp;
    const std::string fifo = (temp.path / "fifo").string();
    // Mode 0600 lets the owner read it, so the refusal comes from what the file is and not from
    // its permissions.
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    // A sparse file just past the limit costs no disk.
    const std::string huge = (temp.path / "huge.txt").string();
    // resize_file needs a file that exists, so an empty one is created and closed first.
    std::ofstream(huge).close();
    std::filesystem::resize_file(huge, PadScript::kMaxFileBytes + 1);
    const struct
    {
        std::string path;
        std::string error;
    } cases[] = {
        {"/nonexistent/input.txt", "cannot read the file: file not found"},
        {"/dev/zero", "cannot read the file: not a regular file (a character device)"},
        {fifo, "cannot read the file: not a regular file (a FIFO)"},
        {temp.path.string(), "cannot read the file: not a regular file (a directory)"},
        {huge, "the file is larger than " + std::to_string(PadScript::kMaxFileBytes) + " bytes"},
    };
    for (const auto& c : cases)
    {
        PadScript script;
        std::string error;
        EXPECT_FALSE(script.LoadFile(c.path, error)) << c.path;
        EXPECT_EQ(error, c.error) << c.path;
    }
}

} // namespace

namespace {

// A line at frame 0 that connects or disconnects a device on port 0 turns the default remote off.
// A line for another port, a later line for port 0, or a frame 0 line that only sets buttons
// leaves it in place, with its nunchuk.
TEST(PadScript, TheFirstRemoteIsHeldUnlessFrameZeroSaysWhatPortZeroHolds)
{
    const struct
    {
        const char* text;
        // The first three expectations are checked after the first Step, the last one twenty steps
        // later. "10 0 disconnect remote" shows why both are needed: the default remote is there
        // at frame 0 and gone by frame 20.
        bool remote;        // port 0's remote at frame 0
        uint8_t attachment; // and what is plugged into it
        bool gamecube;      // port 0's GameCube pad
        bool remoteLater;   // port 0's remote at frame 20
    } cases[] = {
        {"", true, WPAD_ATTACH_NUNCHUK, false, true},
        {"0 1 connect remote\n", true, WPAD_ATTACH_NUNCHUK, false, true},
        {"10 0 disconnect remote\n", true, WPAD_ATTACH_NUNCHUK, false, false},
        {"0 0 connect remote classic\n", true, WPAD_ATTACH_CLASSIC, false, true},
        {"0 0 disconnect remote\n", false, WPAD_ATTACH_NONE, false, false},
        {"0 0 connect gamecube\n", false, WPAD_ATTACH_NONE, true, false},
        {"0 0 buttons remote A\n", true, WPAD_ATTACH_NUNCHUK, false, true},
    };
    for (const auto& c : cases)
    {
        PadScript script;
        std::string error;
        ASSERT_TRUE(script.Parse(c.text, error)) << error;
        // Called after Parse, since the choice depends on the parsed lines, and before the first
        // Step, so that the remote is already there in frame 0.
        script.ConnectFirstRemote();
        PadHostFrame frame;
        script.Step(frame);
        EXPECT_EQ(frame.remote[0].present, c.remote) << c.text;
        EXPECT_EQ(frame.remote[0].attachment, c.attachment) << c.text;
        EXPECT_EQ(frame.gamecube[0].present, c.gamecube) << c.text;
        // Frame 0 has been played above, so these twenty steps play frames 1 to 20 and leave frame
        // 20 in the reused object.
        for (int i = 1; i <= 20; ++i)
            script.Step(frame);
        EXPECT_EQ(frame.remote[0].present, c.remoteLater) << c.text;
    }
}

} // namespace
