// The AI input: presses are buttons set in this frame and not the previous
// one, releases answer the same, sticks are what code set.
#include "Game/Players/zPlayerInputAI.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace zPlayerInputAITest {

using namespace zPlayerInputNS;

constexpr uint32_t A = 1u << IO::PAD_BUTTON_INDEX_A;
constexpr uint32_t B = 1u << IO::PAD_BUTTON_INDEX_B;
constexpr uint32_t START = 1u << IO::PAD_BUTTON_INDEX_START;

TEST(PlayerInputAI, PressedAndReleasedAnswerTheSameFromThisFramesNewButtons)
{
    struct Case
    {
        // `before` is what the previous frame held and `now` what this one holds, so a button is
        // new only if it is in `now` and not in `before`.
        uint32_t before, now;
        uint32_t action;
        bool mapped;
        // `pressed` is the expected answer of both Pressed and Released.
        bool pressed, on;
    } const cases[] = {
        // The default map: row 6 (GAMEACTION_ACCEPT) is A, row 10 (pause) START.
        {0, A, GAMEACTION_ACCEPT, true, true, true},
        {A, A, GAMEACTION_ACCEPT, true, false, true},
        {B, A | B, GAMEACTION_ACCEPT, true, true, true},
        {0, B, GAMEACTION_ACCEPT, true, false, false},
        {0, START, GAMEACTION_PAUSE, true, true, true},
        {0, A, A | B, false, true, true},
        {B, A | B, A | B, false, false, true},
        {0, 0x3FFFF, ACTION_COUNT, true, false, false}, // past the maps
    };
    for (const Case& c : cases)
    {
        zPlayerInputAI ai;
        ai.buttons = c.before;
        // Ends the first frame, so that `before` becomes the previous frame's buttons. Without it,
        // the row {A, A} would look like a fresh press.
        ai.ClearButtons();
        ai.buttons = c.now;
        // Each row has one expected answer for both values: `anyBit` must make no difference here,
        // even for the two-button mask A | B.
        for (bool anyBit : {false, true})
        {
            EXPECT_EQ(ai.Pressed(c.action, anyBit, c.mapped), c.pressed) << c.before << " then " << c.now;
            EXPECT_EQ(ai.Released(c.action, anyBit, c.mapped), c.pressed) << c.before << " then " << c.now;
            EXPECT_EQ(ai.On(c.action, anyBit, c.mapped), c.on) << c.before << " then " << c.now;
        }
    }
}

TEST(PlayerInputAI, AButtonSetTwoFramesRunningIsPressedOnlyInTheFirst)
{
    zPlayerInputAI ai;
    bool pressed[3] = {};
    for (bool& frame : pressed)
    {
        // Set again in each pass because ClearButtons empties the current buttons. From the second
        // pass on, A is also in the previous frame and no longer counts as new.
        ai.buttons = A;
        frame = ai.Pressed(GAMEACTION_ACCEPT, false, true);
        ai.ClearButtons();
    }
    EXPECT_TRUE(pressed[0]);
    EXPECT_FALSE(pressed[1]);
    EXPECT_FALSE(pressed[2]);

    ai.Reset(); // forgets the previous frame too
    ai.buttons = A;
    EXPECT_TRUE(ai.Pressed(GAMEACTION_ACCEPT, false, true));
}

TEST(PlayerInputAI, SticksAreWhatCodeSet)
{
    zPlayerInputAI ai;
    // Straight down by half: the magnitude is 0.5 and the angle -pi/2. StickOn still names no
    // direction for it.
    ai.analog[1] = {0.0f, -0.5f};
    EXPECT_TRUE(ai.ValidateStick(1, PADTYPE_DEBUG));
    EXPECT_EQ(ai.GetStickOffset(1, PADTYPE_GAME).y, -0.5f);
    EXPECT_EQ(ai.GetStickDir(1, PADTYPE_GAME).y, -0.5f);
    EXPECT_EQ(ai.GetStickMag(1, PADTYPE_GAME), 0.5f);
    EXPECT_EQ(ai.GetStickNormMag(1, PADTYPE_GAME), 0.5f);
    EXPECT_FLOAT_EQ(ai.GetStickAng(1, PADTYPE_GAME), -std::numbers::pi_v<float> / 2);
    EXPECT_EQ(ai.StickOn(1, PADTYPE_GAME), INPUT_DIR_NONE);
    EXPECT_EQ(ai.GetStickMag(2, PADTYPE_GAME), 0.0f);

    // Clears the sticks along with the buttons, so code driving the input must set a stick again
    // in every frame.
    ai.ClearButtons();
    EXPECT_EQ(ai.GetStickMag(1, PADTYPE_GAME), 0.0f);
}

TEST(PlayerInputAI, AnswersAsAnAIInputWithoutAPad)
{
    zPlayerInputAI ai;
    const zPlayerInput& input = ai;
    EXPECT_EQ(input.IsAI(), 1);
    EXPECT_EQ(ai.GetPadType(), PADTYPE_GAME);
    EXPECT_EQ(ai.GetPlayerInputPort(), kNoPort);
    EXPECT_EQ(ai.GetWMPCalibration(), -1.0f);
    const xMat3x3 o = ai.GetWMPOrientation();
    // The identity matrix: ones on the diagonal, with one other element checked for zero.
    EXPECT_TRUE(o.left.x == 1.0f && o.up.y == 1.0f && o.at.z == 1.0f && o.left.y == 0.0f);
    // Starts as the opposite of the expected answer, so the test passes only if GetIR writes the
    // status itself.
    IRStatus status = IR_VALID;
    ai.GetIR(status, PADTYPE_GAME);
    EXPECT_EQ(status, IR_ERROR);
    EXPECT_EQ(ai.SwingOn(Sext::ePad::ePad_Primary, PADTYPE_GAME), INPUT_DIR_NONE);
    EXPECT_FALSE(ai.IsControllerConnected());
    EXPECT_EQ(ai.GetPadWeight(), 0.0f);
}

} // namespace zPlayerInputAITest
