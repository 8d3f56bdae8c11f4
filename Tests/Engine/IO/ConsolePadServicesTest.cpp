// What the console controller layer does for the console-requirement services:
// accessory prompts holding buttons back, the initial-accessory screen, the
// remote speaker callback, disconnecting and sleeping remotes.
#include "Engine/IO/PadAccessoryChecks.h"
#include "PadTestRig.h"

namespace {

using IO::PadNative;
using PadTest::Bit;
using PadTest::Rig;

// The pad manager's answers, set by the test.
class FakeChecks : public IO::PadAccessoryChecks
{
public:
    // The types argument is a mask, and one shared bit is enough for a yes. A port whose required
    // value joins several kinds therefore accepts each of them, and one left at 0 answers no to
    // everything.
    bool CheckAccessoryActivity(int port, int types) const override { return (required[port] & types) != 0; }
    bool CheckPreviousAccessoryActivity(int port, int types) const override { return (previous[port] & types) != 0; }
    bool CheckPadAccessoryChangeConfirm(int port) const override { return confirming[port]; }
    bool CheckInitialAccessory() const override { return initial; }
    bool CheckLockToHolding() const override { return lock; }
    // Equality here, not a mask test: one accessory is held at a time, and 0 stands for none
    // recorded yet.
    bool CheckHolding(int type) const override { return holding == type; }
    void SetHolding(int type) override { holding = type; }

    // These three arrays are indexed by port and start at zero, so a test fills in only the port
    // it is about.
    int required[4] = {};
    int previous[4] = {};
    bool confirming[4] = {};
    bool initial = false;
    bool lock = false;
    int holding = 0;
};

constexpr int kNunchuk = TRC::AccessoryType_Nunchuk;
constexpr int kClassic = TRC::AccessoryType_Classic;
constexpr int kGameCube = TRC::AccessoryType_GameCube;

TEST(PadServices, AnAccessoryPromptHoldsBackTheGameButtons)
{
    const int A = Bit(IO::PAD_BUTTON_INDEX_A);
    const int HOME = Bit(IO::PAD_BUTTON_INDEX_HOME);
    // HOME gets through in every row. A gets through when nothing is required, when the accessory
    // in use is the required one, or when a change is being confirmed and the accessory in use was
    // the previous one; the last row shows that the previous one alone does not suffice.
    struct Case
    {
        const char* name;
        int required, previous;
        bool confirming;
        int flags;
    } const cases[] = {
        {"no requirement", 0, 0, false, A | HOME},
        {"the remote is what is required", kNunchuk, 0, false, A | HOME},
        {"a classic controller is required", kClassic, 0, false, HOME},
        {"changing to classic, the remote was used before", kClassic, kNunchuk, true, A | HOME},
        {"the remote was used before, but no change is confirmed", kClassic, kNunchuk, false, HOME},
    };
    for (const Case& c : cases)
    {
        FakeChecks checks;
        checks.required[0] = c.required;
        checks.previous[0] = c.previous;
        checks.confirming[0] = c.confirming;
        Rig rig("0 0 connect remote nunchuk\n1 0 buttons remote A HOME\n");
        // Installed before the step, so the poll that reads the buttons already sees these
        // answers. The checks object is declared ahead of the rig and so outlives it.
        PadNative::accessoryChecks = &checks;
        rig.Step();
        EXPECT_EQ(rig.Input().flags, IO::PAD_FLAG_CONNECTED | c.flags) << c.name;
        // A button held back must lose its pressure as well as its flag, or analogue readers would
        // still see it pressed.
        EXPECT_EQ(rig.Input().pressure[IO::PAD_BUTTON_INDEX_A], (c.flags & A) ? 1.0f : 0.0f) << c.name;
    }
}

TEST(PadServices, TheManagerCanAskForTheGameCubePadAndRestrictItToB)
{
    FakeChecks checks;
    checks.required[1] = kGameCube;
    Rig rig("0 1 connect gamecube\n1 1 buttons gamecube A B\n");
    PadNative::accessoryChecks = &checks;
    rig.Step(2); // no remote: the GameCube pad alone attaches the pad
    EXPECT_EQ(rig.Input(1).flags,
              IO::PAD_FLAG_CONNECTED | Bit(IO::PAD_BUTTON_INDEX_A) | Bit(IO::PAD_BUTTON_INDEX_B));
    EXPECT_TRUE(rig.Input(1).gamecubeControllerConnected);

    // Allowed by the game, but the manager requires the classic controller there.
    checks.required[1] = kClassic;
    PadNative::SetGameCanUseGamecubeController(true, 1);
    rig.Step();
    // The script never releases A, so its absence here comes from the new requirement and not from
    // the pad.
    EXPECT_EQ(rig.Input(1).flags, IO::PAD_FLAG_CONNECTED | Bit(IO::PAD_BUTTON_INDEX_B));
}

TEST(PadServices, TheInitialAccessoryScreenRecordsAndThenReadsOnlyTheHeldAccessory)
{
    FakeChecks checks;
    checks.initial = true;
    // All three kinds are accepted, so no prompt holds buttons back and the test sees the effect
    // of the lock alone.
    checks.required[0] = kNunchuk | kClassic | kGameCube;
    Rig rig("0 0 connect remote\n"
            "0 0 connect gamecube\n"
            "2 0 buttons gamecube START\n"
            "3 0 buttons remote B\n");
    PadNative::accessoryChecks = &checks;
    PadNative::SetGameCanUseWiiClassicController(true, 0);
    rig.Step();
    // Frame 1 has connections but no START yet; being plugged in does not make an accessory the
    // held one.
    EXPECT_EQ(checks.holding, 0);
    rig.Step();
    EXPECT_EQ(checks.holding, kGameCube) << "the first accessory whose START is pressed";

    checks.lock = true;
    rig.Step(); // the remote's B is not read while locked to the GameCube pad
    EXPECT_EQ(rig.Input().flags, IO::PAD_FLAG_CONNECTED | Bit(IO::PAD_BUTTON_INDEX_START));
    checks.lock = false;
    // No script line falls on frame 4: B has been down since frame 3 and shows up as soon as the
    // lock is lifted.
    rig.Step();
    EXPECT_EQ(rig.Input().flags,
              IO::PAD_FLAG_CONNECTED | Bit(IO::PAD_BUTTON_INDEX_START) | Bit(IO::PAD_BUTTON_INDEX_B));
    EXPECT_EQ(checks.holding, kGameCube) << "the first one stays held";
}

// The callback captures nothing, so it needs a log with static storage. The log outlives a single
// test, hence the clear at the start.
std::vector<std::pair<int, bool>> s_speakerCalls;

TEST(PadServices, TheSpeakerCallbackIsCalledAtOnceAndOnEveryConnection)
{
    s_speakerCalls.clear();
    Rig rig("2 3 connect remote\n4 3 disconnect remote\n40 3 connect remote\n");
    PadNative::SetWiimoteSpeakerCB(nullptr); // ignored
    EXPECT_TRUE(s_speakerCalls.empty());
    PadNative::SetWiimoteSpeakerCB([](int count, bool on) { s_speakerCalls.emplace_back(count, on); });
    ASSERT_EQ(s_speakerCalls.size(), 1u);
    EXPECT_EQ(s_speakerCalls[0], std::make_pair(4, true));
    // Frame 2 connects the remote, which adds the second call; the first came from registering the
    // callback, before any frame had run.
    rig.Step(2);
    EXPECT_EQ(s_speakerCalls.size(), 2u);

    // While the home-button menu is up a connection leaves the speakers alone.
    PadNative::homeMenuActive = [] { return true; };
    // This runs to frame 42, past the loss at frame 4 and the new connection at frame 40, so the
    // unchanged count is due to the menu and not to a lack of connections.
    rig.Step(40);
    EXPECT_EQ(s_speakerCalls.size(), 2u);
}

TEST(PadServices, ADisconnectedRemoteComesBackWithAButtonPress)
{
    Rig rig("0 0 connect remote\n40 0 buttons remote 2\n");
    PadNative::DisconnectPad(0);
    rig.Step(32); // disconnected at frame 1; detached once the half second is over
    EXPECT_EQ(IO::GetPadFromPort(0), nullptr);
    rig.Step(8); // frame 40: a button wakes it
    ASSERT_NE(IO::GetPadFromPort(0), nullptr);
    // The press that wakes the remote is not lost: its button 2 appears as R2 in the same frame.
    EXPECT_EQ(rig.Input().flags, IO::PAD_FLAG_CONNECTED | Bit(IO::PAD_BUTTON_INDEX_R2));
}

TEST(PadServices, AnIdleRemoteFallsAsleep)
{
    // Port 1 is the control: its A goes down at frame 0 and is never released, so only port 0
    // counts as idle.
    Rig rig("0 0 connect remote\n0 1 connect remote\n0 1 buttons remote A\n");
    PadNative::SetAutoSleepTime(1);
    // At 60 frames a second the minute takes 3600 frames and the grace 30, which leaves 10 to
    // spare.
    rig.Step(60 * 60 + 40); // a minute without a button, and the half second of grace
    EXPECT_EQ(IO::GetPadFromPort(0), nullptr);
    EXPECT_NE(IO::GetPadFromPort(1), nullptr) << "a button held keeps it awake";
}

TEST(PadServices, MotionControlIsNeededWithoutAnotherControllerOnPortZero)
{
    // With an empty script no controller is present, so the answers below depend on the
    // permissions alone: one for port 1 changes nothing, one for port 0 does.
    Rig rig("");
    EXPECT_TRUE(PadNative::IsMotionControlNeeded());
    PadNative::SetGameCanUseGamecubeController(true, 1);
    EXPECT_TRUE(PadNative::IsMotionControlNeeded());
    PadNative::SetGameCanUseWiiClassicController(true, 0);
    EXPECT_FALSE(PadNative::IsMotionControlNeeded());
}

} // namespace
