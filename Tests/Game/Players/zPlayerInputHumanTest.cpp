// The human input over pads whose records the test fills: mapped and unmapped
// buttons with their gates, tap or hold, sticks, motion and shakes, the
// pointer, rumble, accessories, binding and the cheat queries.
#include "Engine/Graphics/Viewport.h"
#include "Game/Frame/zViewport.h"
#include "PlayerInputFixture.h"

#include <cmath>
#include <numbers>

namespace zPlayerInputHumanTest {

using namespace zPlayerInputNS;
using PlayerInputTest::Bit;

// Each mask has the bit at its button's index. The same masks fill a device's `held` and serve as
// the action of unmapped queries.
constexpr uint32_t L1 = 1u << IO::PAD_BUTTON_INDEX_L1;
constexpr uint32_t L2 = 1u << IO::PAD_BUTTON_INDEX_L2;
constexpr uint32_t C = 1u << IO::PAD_BUTTON_INDEX_C;
constexpr uint32_t A = 1u << IO::PAD_BUTTON_INDEX_A;
constexpr uint32_t B = 1u << IO::PAD_BUTTON_INDEX_B;
constexpr uint32_t START = 1u << IO::PAD_BUTTON_INDEX_START;
constexpr uint32_t SELECT = 1u << IO::PAD_BUTTON_INDEX_SELECT;
constexpr uint32_t R2 = 1u << IO::PAD_BUTTON_INDEX_R2;
constexpr uint32_t RIGHT = 1u << IO::PAD_BUTTON_INDEX_RIGHT;
constexpr uint32_t UP = 1u << IO::PAD_BUTTON_INDEX_UP;

// Fixture for the human input in slot 0. SetUp runs one Step after the rig's own setup, so the
// slots have their pads bound before a test body starts; tests then change the device's record and
// Step again before they ask the input.
class HumanInput : public PlayerInputTest::Rig
{
protected:
    void SetUp() override
    {
        Rig::SetUp();
        Step();
    }

    // Slot 0's pad holds `before` for a frame, then `now`.
    void Hold(uint32_t before, uint32_t now)
    {
        // Two Steps are needed because press and release compare two frames. Hold(L2, L2 | C)
        // leaves C as the only new button, and Hold(L2 | C, L2) leaves C as the only one let go.
        // Neither Step moves the clock; tests that measure time call AdvanceMilliseconds.
        Device(0).held = before;
        Step();
        Device(0).held = now;
        Step();
    }

    zPlayerInputHuman& Input() { return Human(0); }
};

TEST_F(HumanInput, TheUpdateBindsThePadOfTheSlotsPort)
{
    // There is no Step here: the one in SetUp has already bound all four slots.
    for (int slot = 0; slot < 4; ++slot)
    {
        EXPECT_FALSE(Human(slot).IsPadDisabled()) << slot;
        EXPECT_EQ(Human(slot).GetPlayerInputPort(), static_cast<unsigned>(slot));
        EXPECT_EQ(Human(slot).BoundPad(), IO::GetPadFromPort(static_cast<unsigned>(slot)));
        EXPECT_TRUE(Human(slot).BoundPad()->isActive) << slot;
    }
}

TEST_F(HumanInput, ATwoButtonRowIsPressedWithBothHeldAndOneNew)
{
    Device(0).record.padLayout = IO::PL_XBOX; // the default map: row 22 is L2+C
    struct Case
    {
        // Without `anyBit`, both buttons must be down and at least one of them new, in either
        // order. With it, one new button is enough, but a button that is merely still held, as in
        // {L2, L2}, is not.
        uint32_t before, now;
        bool anyBit, pressed;
    } const cases[] = {
        {0, L2 | C, false, true},  {L2, L2 | C, false, true}, {L2 | C, L2 | C, false, false},
        {0, L2, false, false},     {0, L2, true, true},       {L2, L2, true, false},
        {C, L2 | C, true, true},   {0, 0, true, false},
    };
    for (const Case& c : cases)
    {
        // Each row sets its own previous frame, so the buttons left by the row before don't affect
        // the result.
        Hold(c.before, c.now);
        EXPECT_EQ(Input().Pressed(GAMEACTION_BIPLANE_BOOST, c.anyBit, true), c.pressed)
            << c.before << " then " << c.now << (c.anyBit ? " any bit" : "");
    }
}

TEST_F(HumanInput, ATwoButtonRowIsReleasedWhenEachButtonIsHeldOrLetGoAndOneJustNow)
{
    Device(0).record.padLayout = IO::PL_XBOX;
    struct Case
    {
        // For a release without `anyBit`, each button of the row must be either still held or let
        // go in this very frame. From C alone to nothing fails because L2 was in neither state;
        // with `anyBit`, letting go of C is enough.
        uint32_t before, now;
        bool anyBit, released;
    } const cases[] = {
        {L2 | C, L2, false, true}, {L2 | C, 0, false, true}, {C, 0, false, false},
        {C, 0, true, true},        {L2 | C, L2 | C, false, false},
    };
    for (const Case& c : cases)
    {
        Hold(c.before, c.now);
        EXPECT_EQ(Input().Released(GAMEACTION_BIPLANE_BOOST, c.anyBit, true), c.released)
            << c.before << " then " << c.now << (c.anyBit ? " any bit" : "");
    }
}

TEST_F(HumanInput, UnmappedMasksAreAnyNewButtonAllHeldAndAnyLetGo)
{
    struct Case
    {
        // Unlike a mapped two-button row, a mask is pressed as soon as one of its buttons is new,
        // even without `anyBit`: going from nothing to A answers for A | B.
        uint32_t before, now;
        bool pressed, on, released;
    } const cases[] = {
        {0, A, true, false, false},      // one of A+B new
        {A, A | B, true, true, false},   // B new, both held
        {A | B, A | B, false, true, false},
        {A | B, A, false, false, true},  // B let go
        {0, L1, false, false, false},    // neither button
    };
    for (const Case& c : cases)
    {
        Hold(c.before, c.now);
        EXPECT_EQ(Input().Pressed(A | B, false, false), c.pressed) << c.before << " then " << c.now;
        // On is asked with `anyBit` true and still wants the whole mask: with only A held, A | B
        // is not on.
        EXPECT_EQ(Input().On(A | B, true, false), c.on) << c.before << " then " << c.now;
        EXPECT_EQ(Input().Released(A | B, false, false), c.released) << c.before << " then " << c.now;
    }
}

TEST_F(HumanInput, APauseRowIsPressedInTheMenuButNotOnOrReleased)
{
    // The current type decides which rows answer. In the menu type a pause row gets through
    // Pressed only, while On and Released refuse it.
    Input().SetPadType(PADTYPE_MENU);
    Hold(0, START);
    EXPECT_TRUE(Input().Pressed(GAMEACTION_PAUSE, false, true));
    EXPECT_TRUE(Input().On(MISCACTION_START, false, true)) << "misc rows answer in every type";
    EXPECT_FALSE(Input().On(GAMEACTION_PAUSE, false, true));
    EXPECT_FALSE(Input().Pressed(GAMEACTION_JOIN_DROP, false, true)) << "a game row in the menu";
    // Lets START go, so that the refusal below comes from the type and not from the lack of a
    // release.
    Hold(START, 0);
    EXPECT_FALSE(Input().Released(GAMEACTION_PAUSE, false, true));

    // No Step follows, so the release is still the one of the frame above.
    Input().SetPadType(PADTYPE_GAME);
    EXPECT_TRUE(Input().Released(MISCACTION_START, false, true));
}

TEST_F(HumanInput, ADisabledTypeRefusesEveryRowOfIt)
{
    struct Case
    {
        PadType disabled;
        uint32_t action;
    } const cases[] = {
        {PADTYPE_PAUSE, GAMEACTION_PAUSE},
        {PADTYPE_GAME, GAMEACTION_JUMP},
        {PADTYPE_MISC, MISCACTION_START},
    };
    for (const Case& c : cases)
    {
        // START and A together press all three rows of the table, so one Hold serves each case.
        Hold(0, START | A);
        // Shows that the row answers before its type is disabled; otherwise the refusals below
        // would prove nothing.
        ASSERT_TRUE(Input().Pressed(c.action, false, true)) << c.action;
        Input().DisablePadType(c.disabled);
        EXPECT_TRUE(Input().IsPadTypeDisabled(c.disabled));
        EXPECT_FALSE(Input().Pressed(c.action, false, true)) << c.action;
        EXPECT_FALSE(Input().On(c.action, true, true)) << c.action;
        // Enabled again so that the next case starts with its own type as the only one disabled.
        Input().EnablePadType(c.disabled);
    }
}

TEST_F(HumanInput, ADisabledInputOrAnUnboundOneAnswersNothing)
{
    Hold(0, A);
    // The gate acts when a query is made. Disabling and enabling happen within one frame, and
    // after EnablePad the same held A answers again without another Step.
    Input().DisablePad();
    EXPECT_FALSE(Input().Pressed(A, false, false));
    EXPECT_FALSE(Input().On(GAMEACTION_JUMP, false, true));
    Input().EnablePad();
    EXPECT_TRUE(Input().On(GAMEACTION_JUMP, false, true));

    // This input is not one of the manager's, so no update ever binds a pad to it.
    zPlayerInputHuman unbound;
    unbound.EnablePad();
    EXPECT_TRUE(unbound.IsPadDisabled()) << "enabling needs a pad";
    EXPECT_TRUE(unbound.IsPadTypeDisabled(PADTYPE_GAME)) << "every type is disabled without a pad";
    EXPECT_FALSE(unbound.On(A, false, false));
}

TEST_F(HumanInput, AnActionPastTheMapsIsRefused)
{
    // Every button from bit 0 to bit 17 is held and new, so On has no lack of buttons to blame for
    // a refusal.
    Hold(0, 0x3FFFF);
    // The first index past the maps, one well past them, and one with the top bit set, which would
    // turn negative in a signed comparison and slip under an upper limit.
    for (uint32_t action : {uint32_t{ACTION_COUNT}, 200u, 0x80000000u})
    {
        EXPECT_FALSE(Input().On(action, true, true)) << action;
        EXPECT_FALSE(Input().Released(action, true, true)) << action;
        EXPECT_EQ(Input().Analog(action), 0.0f) << action;
    }
    // START is the only new button. The row for START answers in this frame, which shows that a
    // press is there to be found while ACTION_COUNT is refused.
    Hold(0x3FFFF & ~START, 0x3FFFF);
    EXPECT_FALSE(Input().Pressed(ACTION_COUNT, true, true));
    EXPECT_TRUE(Input().Pressed(MISCACTION_START, true, true));
}

TEST_F(HumanInput, SticksMotionAndThePointerOfTheGameAnswerNothingInTheDebugType)
{
    IO::PadInput& record = Device(0).record;
    record.stick[0].off = {{0.5f, 0.25f}};
    record.tilt[IO::PAD_TILT_MAIN].acc = Math::Vector(0.0f, -1.0f, 0.5f);
    record.tilt[IO::PAD_TILT_MAIN].swing2D = {{1.0f, 0.0f}};
    record.tilt[IO::PAD_TILT_MAIN].swing2Stability = 21;
    record.irPointer = {0.25f, -0.5f, 1.0f, IO::VALID_2};
    Step();

    // The record stays the same and no Step runs between the two passes, so the current type alone
    // makes the difference.
    for (PadType current : {PADTYPE_GAME, PADTYPE_DEBUG})
    {
        Input().SetPadType(current);
        const bool answers = current == PADTYPE_GAME;
        // Starts at -1 so that the 0 expected in the debug type has to be written by GetSwing2D.
        // In the game type the count is the record's swing2Stability, 21.
        int count = -1;
        IRStatus status = IR_VALID;
        EXPECT_EQ(Input().GetStickOffset(0, PADTYPE_GAME).x, answers ? 0.5f : 0.0f) << current;
        EXPECT_EQ(Input().GetTiltAxisAccel(Sext::ePad::ePad_Primary, PADTYPE_GAME).z, answers ? 0.5f : 0.0f);
        EXPECT_EQ(Input().GetSwing2D(Sext::ePad::ePad_Primary, count).x, answers ? 1.0f : 0.0f);
        EXPECT_EQ(count, answers ? 21 : 0);
        EXPECT_EQ(Input().GetSwing(Sext::ePad::ePad_Primary, Sext::ePadSwing::ePadSwing_Right, 0.5f), answers);
        EXPECT_EQ(Input().GetIR(status, PADTYPE_GAME).x, answers ? 0.25f : 0.0f);
        EXPECT_EQ(status, answers ? IR_VALID : IR_ERROR);
    }
    // The debug type's own queries go on answering.
    EXPECT_EQ(Input().GetStickOffset(0, PADTYPE_DEBUG).y, 0.25f);
}

TEST_F(HumanInput, TapHoldSplitsAtHalfASecond)
{
    struct Case
    {
        // The limit belongs to the hold: a release after 499 ms is a tap, one after exactly 500 ms
        // is not. A release never answers hold, since that needs the button still down.
        double heldMs;              // from the press to the release
        TapHoldStatus atRelease;    // the answer in the release's frame
        bool holdBeforeRelease;     // a frame at heldMs - 1 answers hold
    } const cases[] = {
        {499.0, TapHold_Tap, false},
        {100.0, TapHold_Tap, false},
        {500.0, TapHold_Undetermined, false},
        {800.0, TapHold_Undetermined, true},
    };
    for (const Case& c : cases)
    {
        // Starts as Hold so that the Undetermined expected in the press's frame must come from the
        // call.
        TapHoldStatus status = TapHold_Hold;
        Hold(0, A);
        EXPECT_FALSE(Input().TapHold(status, GAMEACTION_JUMP));
        EXPECT_EQ(status, TapHold_Undetermined);
        if (c.holdBeforeRelease)
        {
            // In the 800 ms case the button is still down at 799 ms, well past the limit, and
            // answers hold. The remaining millisecond then brings the release to exactly 800 ms.
            AdvanceMilliseconds(c.heldMs - 1.0);
            Step();
            EXPECT_TRUE(Input().TapHold(status, GAMEACTION_JUMP)) << c.heldMs;
            EXPECT_EQ(status, TapHold_Hold) << c.heldMs;
            AdvanceMilliseconds(1.0);
        }
        else
        {
            AdvanceMilliseconds(c.heldMs);
        }
        Device(0).held = 0;
        Step();
        // The return value and the status go together: true comes with Tap or Hold, false with
        // Undetermined.
        EXPECT_EQ(Input().TapHold(status, GAMEACTION_JUMP), c.atRelease != TapHold_Undetermined) << c.heldMs;
        EXPECT_EQ(status, c.atRelease) << c.heldMs;
        // A tap is answered in the release's frame only; one frame later there is nothing left to
        // report.
        Step();
        EXPECT_FALSE(Input().TapHold(status, GAMEACTION_JUMP)) << "the measurement is over";
    }
}

TEST_F(HumanInput, AHoldAnswersEveryFrameFromHalfASecondWhileHeld)
{
    TapHoldStatus status = TapHold_Undetermined;
    Hold(0, A);
    Input().TapHold(status, GAMEACTION_JUMP);
    // One millisecond short of the limit. The three passes below then ask at 500, 501 and 502 ms,
    // and each must answer hold again, not just the first.
    AdvanceMilliseconds(499.0);
    Step();
    EXPECT_FALSE(Input().TapHold(status, GAMEACTION_JUMP));
    for (int frame = 0; frame < 3; ++frame)
    {
        AdvanceMilliseconds(1.0);
        Step();
        EXPECT_TRUE(Input().TapHold(status, GAMEACTION_JUMP)) << frame;
        EXPECT_EQ(status, TapHold_Hold);
    }
}

TEST_F(HumanInput, SticksAnswerTheirRecordsAndABareRemotesSecondStickIsTheDpad)
{
    IO::PadStick& left = Device(0).record.stick[0];
    // StickOn needs the magnitude and angle as well as the offset, so the record is filled to
    // agree: 0.8 straight up is an angle of pi/2.
    left.off = {{0.0f, 0.8f}};
    left.mag = 0.8f;
    left.ang = std::numbers::pi_v<float> / 2;
    // A decoy: a bare remote must ignore this second stick and use the d-pad. It is read only once
    // the Classic controller is attached below.
    Device(0).record.stick[1].off = {{0.3f, 0.3f}};
    Device(0).held = RIGHT | UP;
    Step();

    EXPECT_EQ(Input().StickOn(0, PADTYPE_GAME), INPUT_DIR_UP);
    EXPECT_EQ(Input().GetStickMag(0, PADTYPE_GAME), 0.8f);
    // There are sticks 0 and 1 only; an index past them or below zero is refused rather than used
    // on the record.
    EXPECT_EQ(Input().StickOn(3, PADTYPE_GAME), INPUT_DIR_NONE);
    EXPECT_FALSE(Input().ValidateStick(-1, PADTYPE_GAME));
    const xVec2 dpad = Input().GetDpadAsStick();
    EXPECT_EQ(dpad.x, 1.0f);
    EXPECT_EQ(dpad.y, 1.0f);
    // Right and up together give (1, 1) as the raw d-pad, but as a stick the vector is scaled to
    // length 1, so each component is the square root of 0.5, about 0.707.
    const xVec2 second = Input().GetStickOffset(1, PADTYPE_GAME);
    EXPECT_NEAR(second.x, std::sqrt(0.5f), 1e-6f);
    EXPECT_NEAR(second.y, std::sqrt(0.5f), 1e-6f);

    // A Classic controller has a second stick of its own.
    Device(0).record.padSubLayout = IO::PSL_WII_CLASSIC;
    Step();
    EXPECT_EQ(Input().GetStickOffset(1, PADTYPE_GAME).x, 0.3f);

    // Only the magnitude drops; offset and angle still point up. StickOn therefore goes by the
    // magnitude, and 0.49 is too little to name a direction.
    left.mag = 0.49f;
    Step();
    EXPECT_EQ(Input().StickOn(0, PADTYPE_GAME), INPUT_DIR_NONE);
}

TEST_F(HumanInput, AnalogReadsTheHighestButtonsPressureRoundedUpForSeveral)
{
    IO::PadInput& record = Device(0).record;
    // Gives each button a different pressure, 0.01 for index 0, 0.02 for index 1 and so on, so the
    // value returned tells which entry was read.
    for (int i = 0; i < IO::PAD_BUTTON_INDEX_MAX_PAD_BUTTON; ++i)
        record.pressure[i] = 0.01f * static_cast<float>(i + 1);
    Step();
    EXPECT_EQ(Input().Analog(GAMEACTION_JUMP), 0.0f) << "a bare remote has no pressures";

    record.padSubLayout = IO::PSL_WII_CLASSIC;
    Step();
    struct Case
    {
        uint32_t action;
        float pressure;
    } const cases[] = {
        {GAMEACTION_JUMP, record.pressure[IO::PAD_BUTTON_INDEX_A]},
        // L1+L2: L2 is the highest, one further is R1.
        {GAMEACTION_FLYCHEATAI_CLASSIC, record.pressure[IO::PAD_BUTTON_INDEX_R1]},
        // Every button: HOME is the highest and one further lies past the pressures.
        {MISCACTION_ALL, 0.0f},
        {MISCACTION_HOME, record.pressure[IO::PAD_BUTTON_INDEX_HOME]},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Input().Analog(c.action), c.pressure) << c.action;
}

TEST_F(HumanInput, RumbleReachesTheDeviceOnceAnIntensity)
{
    // Only changes reach the device. The second 0.5 is dropped, and so is 0.500001, which counts
    // as equal; it would show up in the log, as that prints six decimals. The second stop is
    // dropped too, and the start after DisablePad never arrives.
    Input().StartRumble(0.5f);
    Input().StartRumble(0.5f);
    Input().StartRumble(0.500001f);
    Input().StopRumble();
    Input().StopRumble();
    Input().StartRumble(0.75f);
    Input().DisablePad();
    Input().StartRumble(0.25f);
    // Three entries for seven rumble calls and one DisablePad, which sends no stop of its own.
    EXPECT_EQ(Device(0).rumble,
              (std::vector<std::string>{"start 0 0.500000", "stop 0", "start 0 0.750000"}));
}

TEST_F(HumanInput, APadThatLeavesIsReleasedAndTheInputDisabled)
{
    // Taken before the pad leaves, because the input has no pad afterwards and the manager's list
    // must be searched for this one.
    IO::Pad* pad = Input().curPad;
    Device(0).plugged = false;
    Step();
    EXPECT_TRUE(Input().IsPadDisabled());
    EXPECT_EQ(Input().BoundPad(), nullptr);
    EXPECT_EQ(Input().GetPlayerInputPort(), kNoPort);
    for (IO::Pad* held : padManager.acquiredPads)
        EXPECT_NE(held, pad);

    Device(0).plugged = true;
    Step(); // the pad module attaches it again
    // The first Step only attaches the pad; it takes this second one for the update to bind it to
    // the slot.
    Step();
    EXPECT_FALSE(Input().IsPadDisabled());
    EXPECT_EQ(Input().GetPlayerInputPort(), 0u);
}

TEST_F(HumanInput, ConnectionFlagsFollowTheAttachment)
{
    struct Case
    {
        IO::PadSubLayout attached;
        bool nunchuk, classic;
    } const cases[] = {
        {IO::PSL_WII_NUNCHUK, true, false},
        {IO::PSL_WII_CLASSIC, false, true},
        {IO::PSL_WII_BALANCE, false, true}, // unchanged from the Classic controller
        {IO::PSL_NONE, false, false},
    };
    // The order of the rows matters: the flags carry over from one to the next, and the balance
    // board expects what the Classic controller before it left behind.
    for (const Case& c : cases)
    {
        Device(0).record.padSubLayout = c.attached;
        Step();
        EXPECT_EQ(Input().NunchukConnected(), c.nunchuk) << c.attached;
        EXPECT_EQ(Input().WiiClassicControllerConnected(), c.classic) << c.attached;
    }
    EXPECT_FALSE(Input().WiiRemoteConnected());
}

TEST_F(HumanInput, AccessoryRequestsWhileUnboundAreCarriedOutOnBinding)
{
    Device(0).plugged = false;
    Step();
    // The requests below are stored only while no pad is bound, so the test stops here if the
    // unplugging did not release it.
    ASSERT_EQ(Input().BoundPad(), nullptr);
    Input().EnableGamecubeController();
    Input().EnableWiiClassicController();
    // The later request replaces the earlier one, so what waits for the pad is a disable and not
    // both.
    Input().DisableWiiClassicController();
    EXPECT_EQ(Input().shouldEnableGamecubeController, Connect_Enable);
    EXPECT_EQ(Input().shouldEnableWiiClassicController, Connect_Disable);
    // A waiting request does not count as enabled yet.
    EXPECT_FALSE(Input().IsGamecubeControllerEnabled());

    Device(0).plugged = true;
    Step();
    Step();
    EXPECT_TRUE(Input().IsGamecubeControllerEnabled());
    EXPECT_TRUE(Input().gamecubeControllerEnabled);
    EXPECT_TRUE(IO::PadNative::gamecubeControllerStatus[0]) << "the pad layer lets the game use it";
    EXPECT_FALSE(Input().wiiClassicControllerEnabled);
    // Both requests are cleared once carried out, so a later binding does not repeat them.
    EXPECT_EQ(Input().shouldEnableGamecubeController, Connect_None);
    EXPECT_EQ(Input().shouldEnableWiiClassicController, Connect_None);
    EXPECT_TRUE(Input().IsControllerConnected()) << "the dominant port with the GameCube controller";

    // With a pad bound the request takes effect at once, without a Step.
    Input().DisableGamecubeController();
    EXPECT_FALSE(Input().IsGamecubeControllerEnabled());
    EXPECT_TRUE(Input().IsControllerConnected()) << "the pad of the port is connected";
    // The queries for the previous accessory read the controller layer's entry for the port, so
    // the test writes it directly instead of switching accessories.
    TRC::trcModule.trcPadManager.lastAccessoryEnabled[0] = TRC::AccessoryType_GameCube;
    EXPECT_TRUE(Input().IsGamecubeControllerPrevious());
    EXPECT_FALSE(Input().IsWiiClassicControllerPrevious());
}

TEST_F(HumanInput, ThePointerKeepsItsLastGoodPositionForFiveSeconds)
{
    IO::PadIRData& ir = Device(0).record.irPointer;
    ir = {0.5f, 0.25f, 1.0f, IO::VALID_2};
    Step();
    IRStatus status = IR_ERROR;
    EXPECT_EQ(Input().GetIR(status, PADTYPE_GAME).x, 0.5f);
    EXPECT_EQ(status, IR_VALID);

    // Status and x both go bad, so an answer of 0.5 can only be the remembered position and not
    // the record's.
    ir.status = IO::INVALID;
    ir.x = -1.0f;
    struct Case
    {
        // Up to 4999 ms the old position is returned with a warning; at exactly 5000 ms it is
        // dropped for zero and an error.
        double afterMs; // since the last good position
        IRStatus status;
        float x;
    } const cases[] = {{0.0, IR_WARNING, 0.5f}, {4999.0, IR_WARNING, 0.5f}, {5000.0, IR_ERROR, 0.0f}};
    double elapsed = 0.0;
    for (const Case& c : cases)
    {
        // The times in the table count from the last good position, while the clock moves by
        // steps, so the difference is added: 0, then 4999, then 1 ms.
        AdvanceMilliseconds(c.afterMs - elapsed);
        elapsed = c.afterMs;
        Step();
        const xVec2 position = Input().GetIR(status, PADTYPE_GAME);
        EXPECT_EQ(status, c.status) << c.afterMs;
        EXPECT_EQ(position.x, c.x) << c.afterMs;
        EXPECT_EQ(position.y, c.x == 0.0f ? 0.0f : 0.25f) << c.afterMs;
    }
}

TEST_F(HumanInput, ThePointerOnScreenIsInTheOwnersViewportsUnits)
{
    PlayerInputTest::FakePlayer owner;
    // The owner sits in slot 0 but looks through viewport 1, so a result scaled by the viewport of
    // the slot's number would be told apart.
    owner.viewportIndex = 1;
    ASSERT_EQ(padManager.SetNewPlayer(owner.Self(), false), &Input());
    Graphics::Viewport& viewport = *zViewportGetUIViewport(1);
    // The UI viewport is shared beyond this test. Its size is saved here and put back before the
    // expectations are checked.
    const float width = viewport.width, height = viewport.height;
    viewport.width = 640.0f;
    viewport.height = 480.0f;
    Device(0).record.irPointer = {0.5f, -0.5f, 1.0f, IO::VALID_1};
    Step();
    IRStatus status = IR_ERROR;
    const xVec2 screen = Input().GetIRToScreen(status, PADTYPE_GAME);
    viewport.width = width;
    viewport.height = height;
    EXPECT_EQ(status, IR_VALID);
    // The pointer runs from -1 to 1 across the screen, so it is scaled by half the size: 0.5 * 640
    // / 2 = 160 and -0.5 * 480 / 2 = -120, measured from the centre.
    EXPECT_EQ(screen.x, 160.0f);
    EXPECT_EQ(screen.y, -120.0f);
}

TEST_F(HumanInput, ShakeSpeedIsFullShakesASecond)
{
    IO::PadTilt& tilt = Device(0).record.tilt[IO::PAD_TILT_MAIN];
    tilt.swing3Stability = 0;
    struct Frame
    {
        // The speed is half the number of swings divided by the seconds since the shake began.
        // Three swings after 0.3 s give 1.5 / 0.3 = 5, and with no further swing the same 1.5 over
        // 0.799 s gives about 1.88. A reversal of the direction makes a new swing.
        double afterMs; // since the previous frame
        float y;        // the 3D swing's up component
        float speed;
    } const frames[] = {
        {0.0, 0.8f, 0.0f},    // the shake starts: one swing
        {100.0, -0.8f, 10.0f}, // two swings in 0.1 s: one shake in 0.1 s
        {100.0, -0.8f, 5.0f},  // no reversal: still two swings, now in 0.2 s
        {100.0, 0.8f, 5.0f},   // three swings in 0.3 s
        {499.0, 0.1f, 1.5f / 0.799f}, // quiet, but not half a second since the last swing
        {1.0, 0.1f, 0.0f},     // half a second: the shake is over
        {100.0, 0.1f, 0.0f},
    };
    for (const Frame& f : frames)
    {
        AdvanceMilliseconds(f.afterMs);
        tilt.swing3D = {{0.0f, f.y, 0.0f}};
        Step();
        EXPECT_NEAR(Input().GetShakeSpeed(Sext::ePad::ePad_Primary, Sext::ePadShake::ePadShake_UpDown), f.speed,
                    1e-3f)
            << f.afterMs << " " << f.y;
    }
    // Nothing moved along this axis, and the up and down shake must not leak into it.
    EXPECT_EQ(Input().GetShakeSpeed(Sext::ePad::ePad_Primary, Sext::ePadShake::ePadShake_LeftRight), 0.0f);
}

TEST_F(HumanInput, TwoSwingsAtOneTickHaveNoShakeSpeed)
{
    IO::PadTilt& tilt = Device(0).record.tilt[IO::PAD_TILT_MAIN];
    tilt.swing3Stability = 0;
    tilt.swing3D = {{0.0f, 0.0f, 0.9f}};
    Step();
    const auto kind = Sext::ePadShake::ePadShake_ForwardBack;
    // The first swing only starts the shake; there is no time span to measure yet.
    EXPECT_EQ(Input().GetShakeSpeed(Sext::ePad::ePad_Primary, kind), 0.0f);
    tilt.swing3D = {{0.0f, 0.0f, -0.9f}};
    Step(); // the clock has not moved
    // Two swings make one full shake, but no time has passed since the start. The answer must be 0
    // and not the infinity a division by zero would give.
    const float speed = Input().GetShakeSpeed(Sext::ePad::ePad_Primary, kind);
    EXPECT_EQ(speed, 0.0f);
    // Proves that the reversal was counted, so the speed of 0 comes from the missing time and not
    // from a missed swing.
    EXPECT_EQ(Input().shakeRecognition[2 * static_cast<int>(kind)].shakeCounter, 2u);
}

TEST_F(HumanInput, ShakeCountCountsSwingsUntilHalfASecondPasses)
{
    // The extended tilt is the one that answers for the secondary pad.
    IO::PadTilt& tilt = Device(0).record.tilt[IO::PAD_TILT_EXTENDED];
    struct Frame
    {
        // Measured from the previous frame. The second swing ends 40 ms in, so the count of 2
        // still stands at 539 ms and is gone at 540 ms, exactly 500 ms after it last grew.
        double afterMs;
        float forward; // the forward acceleration, g
        unsigned count;
    } const frames[] = {
        {0.0, 0.0f, 0},  {10.0, 1.5f, 0}, // a swing starts the shake
        {10.0, 0.5f, 1},                  // and counts as it ends
        {10.0, 1.5f, 1}, {10.0, 0.5f, 2}, {499.0, 0.5f, 2},
        {1.0, 0.5f, 0}, // half a second after the last count
    };
    for (const Frame& f : frames)
    {
        AdvanceMilliseconds(f.afterMs);
        tilt.acc = Math::Vector(0.0f, 0.0f, f.forward);
        Step();
        EXPECT_EQ(Input().GetShakeCount(Sext::ePad::ePad_Secondary), f.count) << f.afterMs << " " << f.forward;
    }
}

TEST_F(HumanInput, AccelerationRecordsPastTheirLengthAreZero)
{
    IO::PadTilt& tilt = Device(0).record.tilt[IO::PAD_TILT_MAIN];
    // Puts the index into z, so a value read back shows which record it came from.
    for (int i = 0; i < IO::PadTilt::ACC_RECORD_SIZE; ++i)
        tilt.accRecord[i] = {{1.0f, 2.0f, static_cast<float>(i)}};
    struct Case
    {
        unsigned length, index;
        // The records' own z values start at 0, which leaves -1 free as the mark for an expected
        // zero vector.
        float z; // -1: the zero vector
    } const cases[] = {{3, 2, 2.0f}, {3, 3, -1.0f}, {3, 16, -1.0f}, {40, 15, 15.0f}, {40, 16, -1.0f}};
    for (const Case& c : cases)
    {
        tilt.accRecordLength = c.length;
        Step();
        // The count is passed on as it stands, even 40, more than the array holds. GetAccRecord
        // must therefore check the index against the array's size as well as the length: with 40,
        // index 15 answers and 16 gives zero.
        EXPECT_EQ(Input().GetAccRecordCount(Sext::ePad::ePad_Primary), c.length);
        // Filled with sevens so that the zero vector has to be written, not just left alone.
        xVec3 out = {7.0f, 7.0f, 7.0f};
        Input().GetAccRecord(Sext::ePad::ePad_Primary, c.index, out);
        if (c.z < 0.0f)
            EXPECT_TRUE(out.x == 0.0f && out.y == 0.0f && out.z == 0.0f) << c.length << " " << c.index;
        else
            EXPECT_TRUE(out.x == 1.0f && out.y == 2.0f && out.z == c.z) << c.length << " " << c.index;
    }
}

TEST_F(HumanInput, MotionPlusSpeedsTurnIntoTheScreensAxes)
{
    IO::PadTilt& tilt = Device(0).record.tilt[IO::PAD_TILT_MAIN];
    tilt.wmp_connected = true;
    // Three different powers of two: the results are exact in floating point, and a mixed-up axis
    // shows at once.
    tilt.wmp_yawVel = 0.5f;
    tilt.wmp_pitchVel = 0.25f;
    tilt.wmp_rollVel = 0.125f;
    tilt.wmp_yawAngle = 0.2f;
    tilt.wmp_calibration = 0.75f;
    // The remote turned a quarter turn: its x axis is the screen's y.
    tilt.wmp_orientation.SetRowInternal(0, 0.0f, 1.0f, 0.0f);
    tilt.wmp_orientation.SetRowInternal(1, -1.0f, 0.0f, 0.0f);
    tilt.wmp_orientation.SetRowInternal(2, 0.0f, 0.0f, 1.0f);
    Device(0).record.WMPExtendedIR = {-0.5f, 0.5f, 1.0f, IO::VALID_1};
    Step();

    EXPECT_TRUE(Input().IsWiiMotionPlusConnected());
    // Yaw and pitch change sign on their way out, and so does the yaw angle below; roll keeps its
    // sign.
    EXPECT_EQ(Input().GetWMPYawSpeed(), -0.5f);
    EXPECT_EQ(Input().GetWMPPitchSpeed(), -0.25f);
    EXPECT_EQ(Input().GetWMPRollSpeed(), 0.125f);
    EXPECT_EQ(Input().GetWMPYawAngle(), -0.2f);
    EXPECT_EQ(Input().GetWMPCalibration(), 0.75f);
    // yaw O[0].x - pitch O[1].x and pitch O[1].y - yaw O[0].y.
    EXPECT_EQ(Input().GetWMPGlobalYawSpeed(), -0.25f);
    // Both formulas use the speeds after the change of sign, yaw -0.5 and pitch -0.25. Global yaw
    // is -0.5 * 0 - (-0.25 * -1) = -0.25, and global pitch is -0.25 * 0 - (-0.5 * 1) = 0.5.
    EXPECT_EQ(Input().GetWMPGlobalPitchSpeed(), 0.5f);
    float yaw = 0.0f, pitch = 0.0f, roll = 0.0f;
    // A null pointer skips that output. In the next call the second output is the global pitch
    // speed, although it lands in `roll`.
    Input().GetWMPAngularSpeeds(&yaw, &pitch, nullptr);
    Input().GetWMPGlobalAngularSpeeds(nullptr, &roll);
    EXPECT_EQ(yaw, -0.5f);
    EXPECT_EQ(pitch, -0.25f);
    EXPECT_EQ(roll, 0.5f);
    EXPECT_EQ(Input().GetWMPGlobalSwing2D().x, -0.25f);
    IRStatus status = IR_ERROR;
    // With motion plus connected, GetIR reads WMPExtendedIR in place of irPointer, which this test
    // never fills.
    EXPECT_EQ(Input().GetIR(status, PADTYPE_GAME).x, -0.5f) << "the motion-plus pointer";
    EXPECT_EQ(status, IR_VALID);

    // Without a pad the answers are neutral: -1 for the calibration, the identity for the
    // orientation and 0 for the speeds.
    zPlayerInputHuman unbound;
    EXPECT_EQ(unbound.GetWMPCalibration(), -1.0f);
    EXPECT_EQ(unbound.GetWMPOrientation().up.y, 1.0f);
    EXPECT_EQ(unbound.GetWMPYawSpeed(), 0.0f);
}

TEST_F(HumanInput, TheFlyCheatTakesTheShiftOfTheControllerInHand)
{
    struct Case
    {
        const char* name;
        bool friendlyFly;
        IO::PadSubLayout attached;
        bool gamecube;
        // The shift must be down in both frames and the other button new in the second, as in L1
        // then L1 | B. The last row presses SELECT, which is enough on a bare remote, to show that
        // the GameCube controller wants its own combination instead.
        uint32_t before, now;
        bool fly;
    } const cases[] = {
        {"without friendly fly", false, IO::PSL_NONE, false, 0, SELECT, false},
        {"a remote presses select", true, IO::PSL_NONE, false, 0, SELECT, true},
        {"a Classic controller: L1 held, B pressed", true, IO::PSL_WII_CLASSIC, false, L1, L1 | B, true},
        {"a Classic controller without its shift", true, IO::PSL_WII_CLASSIC, false, 0, B, false},
        {"the GameCube controller: R2 held, B pressed", true, IO::PSL_NONE, true, R2, R2 | B, true},
        {"the GameCube controller without its shift", true, IO::PSL_NONE, true, 0, SELECT, false},
    };
    for (const Case& c : cases)
    {
        globals.enableFriendlyFly = c.friendlyFly;
        Device(0).record.padSubLayout = c.attached;
        // Written for every row, so the GameCube controller of one row does not stay enabled for
        // the next. It is set before Hold, like the attachment, so both frames run with the
        // controller in question.
        TRC::trcModule.trcPadManager.accessoryEnabled[0] = c.gamecube ? TRC::AccessoryType_GameCube : 0;
        Hold(c.before, c.now);
        EXPECT_EQ(Input().FlyCheat(), c.fly) << c.name;
    }
}

TEST_F(HumanInput, DebugStatisticsToggleWithL1HeldAndSelectPressed)
{
    // L1 is held across both frames and only SELECT is new. Without L1 the same press of SELECT
    // must do nothing.
    Hold(L1, L1 | SELECT);
    EXPECT_TRUE(Input().DebugStatsToggle());
    Hold(0, SELECT);
    EXPECT_FALSE(Input().DebugStatsToggle());
}

} // namespace zPlayerInputHumanTest
