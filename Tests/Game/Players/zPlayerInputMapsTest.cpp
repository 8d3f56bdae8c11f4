// The button maps as one table (the default map's rows, then the Wii map's by
// action), the row look-up of each layout with its bound, and the directions
// of angles.
#include "Game/Players/zPlayerInput.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace zPlayerInputMapsTest {

using namespace zPlayerInputNS;

// Gives the mask bit of a button index, so that a row's combination can be written as an OR of
// calls: index 3 gives 1u << 3 = 8. The index must stay below 32 for the shift to be defined.
uint32_t B(IO::PadButtonIndex index)
{
    return 1u << index;
}

// Samples rows on both sides of the places where the action type changes, such as 54 to 55 and 80
// to 81. The Wii rows are reached as 103 plus the action, so adding or removing a default row
// shifts them all and breaks both this test and the look-up test.
TEST(PlayerInputMaps, RowsOfBothMapsAsListed)
{
    struct Case
    {
        // Indexes buttonMaps with no bound check, so it must lie inside the table. The highest one
        // used is 103 + MISCACTION_ALL = 103 + 112 = 215.
        int row; // of the combined table
        PadType type;
        uint32_t buttons;
    } const cases[] = {
        {0, PADTYPE_MENU, B(IO::PAD_BUTTON_INDEX_A)},
        {10, PADTYPE_PAUSE, B(IO::PAD_BUTTON_INDEX_START)},
        {22, PADTYPE_GAME, B(IO::PAD_BUTTON_INDEX_L2) | B(IO::PAD_BUTTON_INDEX_C)},
        {47, PADTYPE_GAME,
         B(IO::PAD_BUTTON_INDEX_LEFT) | B(IO::PAD_BUTTON_INDEX_RIGHT) | B(IO::PAD_BUTTON_INDEX_UP) |
             B(IO::PAD_BUTTON_INDEX_DOWN) | B(IO::PAD_BUTTON_INDEX_D)},
        {54, PADTYPE_GAME,
         B(IO::PAD_BUTTON_INDEX_L1) | B(IO::PAD_BUTTON_INDEX_L2) | B(IO::PAD_BUTTON_INDEX_R1) |
             B(IO::PAD_BUTTON_INDEX_R2)},
        {55, PADTYPE_DEBUG, B(IO::PAD_BUTTON_INDEX_L1)},
        {80, PADTYPE_DEBUG, B(IO::PAD_BUTTON_INDEX_LSTICK)},
        {81, PADTYPE_MISC, B(IO::PAD_BUTTON_INDEX_LSTICK) | B(IO::PAD_BUTTON_INDEX_RSTICK)},
        {101, PADTYPE_MISC, B(IO::PAD_BUTTON_INDEX_UNUSED)},
        {102, PADTYPE_MISC, 0x2FFFF},
        // The Wii map from row 103: action i at 103 + i.
        {103 + MENUACTION_ACTIVATE, PADTYPE_MENU, B(IO::PAD_BUTTON_INDEX_UNUSED)},
        {103 + GAMEACTION_JUMP, PADTYPE_GAME, B(IO::PAD_BUTTON_INDEX_A)},
        {103 + GAMEACTION_PAUSE, PADTYPE_PAUSE, B(IO::PAD_BUTTON_INDEX_START)},
        {103 + GAMEACTION_JOIN_DROP, PADTYPE_GAME, B(IO::PAD_BUTTON_INDEX_START)},
        {103 + GAMEACTION_ALT_MAP, PADTYPE_GAME, B(IO::PAD_BUTTON_INDEX_R1)},
        {103 + GAMEACTION_DEBUG_CAMERA_SHIFT, PADTYPE_DEBUG, B(IO::PAD_BUTTON_INDEX_START)},
        {103 + GAMEACTION_FLYCHEATAI_CLASSIC, PADTYPE_GAME, B(IO::PAD_BUTTON_INDEX_L1) | B(IO::PAD_BUTTON_INDEX_L2)},
        {103 + GAMEACTION_FLYCHEAT_TURBO, PADTYPE_GAME, B(IO::PAD_BUTTON_INDEX_B)},
        {103 + DEBUGACTION_TOGGLEDEBUGCAM, PADTYPE_DEBUG, B(IO::PAD_BUTTON_INDEX_L2)},
        {103 + MISCACTION_DEBUGPADMODE, PADTYPE_MISC, B(IO::PAD_BUTTON_INDEX_HOME)},
        {103 + MISCACTION_CRASHDUMP, PADTYPE_MISC, B(IO::PAD_BUTTON_INDEX_UNUSED)},
        {103 + MISCACTION_ALL, PADTYPE_MISC, 0x2FFFF},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(buttonMaps[c.row].type, c.type) << "row " << c.row;
        EXPECT_EQ(buttonMaps[c.row].buttons, c.buttons) << "row " << c.row;
    }
}

// PL_WII adds 103 to the action, while the other layouts listed use the action itself as the row:
// MISCACTION_ALL, 112, gives row 215 on PL_WII and row 112 on PL_PLAYSTATION.
TEST(PlayerInputMaps, EachLayoutLooksUpItsMapAndNothingPastTheTable)
{
    struct Case
    {
        // The bound has to hold for the action itself and not for the sum: in 32 bits 0xFFFFFFFF +
        // 103 wraps round to 102, which is a valid row, yet the look-up must refuse it.
        uint32_t action;
        IO::PadLayout layout;
        int row; // -1: refused
    } const cases[] = {
        {GAMEACTION_JUMP, IO::PL_WII, 103 + GAMEACTION_JUMP},
        {GAMEACTION_JUMP, IO::PL_XBOX, GAMEACTION_JUMP},
        {GAMEACTION_JUMP, IO::PL_WII_EXTENSION, GAMEACTION_JUMP},
        // The default map's look-up of actions 103-112 reads the Wii map's first rows.
        {MISCACTION_RSTICK, IO::PL_XBOX, 103},
        {MISCACTION_ALL, IO::PL_PLAYSTATION, 112},
        {MISCACTION_ALL, IO::PL_WII, 215},
        {ACTION_COUNT, IO::PL_WII, -1},
        {ACTION_COUNT, IO::PL_XBOX, -1},
        {0xFFFFFFFF, IO::PL_WII, -1},
    };
    for (const Case& c : cases)
    {
        // The address is compared, not the contents, because different rows can hold the same type
        // and buttons.
        const ButtonMapRow* row = FindButtonMapRow(c.action, c.layout);
        if (c.row < 0)
            EXPECT_EQ(row, nullptr) << "action " << c.action;
        else
            EXPECT_EQ(row, &buttonMaps[c.row]) << "action " << c.action << " layout " << c.layout;
    }
}

// The cases give each quarter its lower boundary and leave the upper one to the next: pi / 4 is
// already up, while one float step below it is still right. Left spans the seam, so both pi and
// -pi belong to it. Angles beyond pi in size, such as 4.0, and NaN have no direction.
TEST(PlayerInputMaps, AnglesTurnIntoDirectionsAtTheQuarterBoundaries)
{
    // Kept as float so that the boundaries and the std::nextafter steps have the precision of the
    // angle under test; a single step of a double would normally vanish on conversion to float.
    constexpr float pi = std::numbers::pi_v<float>;
    struct Case
    {
        float angle;
        InputDirection direction;
    } const cases[] = {
        {0.0f, INPUT_DIR_RIGHT},
        {pi / 4, INPUT_DIR_UP},
        {pi / 2, INPUT_DIR_UP},
        {std::nextafter(3 * pi / 4, 0.0f), INPUT_DIR_UP},
        {3 * pi / 4, INPUT_DIR_LEFT},
        {pi, INPUT_DIR_LEFT},
        {-pi, INPUT_DIR_LEFT},
        {-3 * pi / 4, INPUT_DIR_DOWN},
        {std::nextafter(-pi / 4, 0.0f), INPUT_DIR_RIGHT},
        {-pi / 4, INPUT_DIR_RIGHT},
        {std::nextafter(-pi / 4, -pi), INPUT_DIR_DOWN},
        {std::nextafter(pi / 4, 0.0f), INPUT_DIR_RIGHT},
        {4.0f, INPUT_DIR_NONE},
        {-4.0f, INPUT_DIR_NONE},
        {std::nanf(""), INPUT_DIR_NONE},
    };
    for (const Case& c : cases)
        EXPECT_EQ(AngleToDirection(c.angle), c.direction) << "angle " << c.angle;
}

} // namespace zPlayerInputMapsTest
