// The two button maps, the row look-up and direction helpers, and the answers
// of the input interface that are more than a constant.
#include "Game/Players/zPlayerInput.h"

#include "Game/Players/zPlayerInputPadMgr.h"

#include <numbers>

namespace zPlayerInputNS {

namespace {

// Pad buttons by their IO::PadButtonIndex.
constexpr uint32_t START = 1u << IO::PAD_BUTTON_INDEX_START;
constexpr uint32_t SELECT = 1u << IO::PAD_BUTTON_INDEX_SELECT;
constexpr uint32_t LEFT = 1u << IO::PAD_BUTTON_INDEX_LEFT;
constexpr uint32_t RIGHT = 1u << IO::PAD_BUTTON_INDEX_RIGHT;
constexpr uint32_t UP = 1u << IO::PAD_BUTTON_INDEX_UP;
constexpr uint32_t DOWN = 1u << IO::PAD_BUTTON_INDEX_DOWN;
constexpr uint32_t L1 = 1u << IO::PAD_BUTTON_INDEX_L1;
constexpr uint32_t L2 = 1u << IO::PAD_BUTTON_INDEX_L2;
constexpr uint32_t R1 = 1u << IO::PAD_BUTTON_INDEX_R1;
constexpr uint32_t R2 = 1u << IO::PAD_BUTTON_INDEX_R2;
constexpr uint32_t LSTICK = 1u << IO::PAD_BUTTON_INDEX_LSTICK;
constexpr uint32_t RSTICK = 1u << IO::PAD_BUTTON_INDEX_RSTICK;
constexpr uint32_t A = 1u << IO::PAD_BUTTON_INDEX_A;
constexpr uint32_t B = 1u << IO::PAD_BUTTON_INDEX_B;
constexpr uint32_t C = 1u << IO::PAD_BUTTON_INDEX_C;
constexpr uint32_t D = 1u << IO::PAD_BUTTON_INDEX_D;
// Fills the button column of rows such as 0, 1, 6 and 7 of the Wii map. Those rows must stay in
// place, because a row is found by its position and removing one would shift every action after
// it.
constexpr uint32_t UNUSED = 1u << IO::PAD_BUTTON_INDEX_UNUSED;
constexpr uint32_t HOME = 1u << IO::PAD_BUTTON_INDEX_HOME;
// Every button bit 0-15 and HOME.
constexpr uint32_t ALL = 0xFFFFu | HOME;
// Pins HOME to bit 17: 0xFFFF | 0x20000 = 0x2FFFF. If the pad's button indices are renumbered so
// that HOME moves, the build stops here instead of the mask changing unnoticed.
static_assert(ALL == 0x2FFFF);

constexpr PadType DBG = PADTYPE_DEBUG;
constexpr PadType MENU = PADTYPE_MENU;
constexpr PadType GAME = PADTYPE_GAME;
constexpr PadType MISC = PADTYPE_MISC;
// Only action 10 uses this type, in both maps, so pausing can be switched apart from the GAME
// actions.
constexpr PadType PAUSE = PADTYPE_PAUSE;

} // namespace

// Sections: the default map (rows 0-102), then the Wii map (rows 103-215, by action).
const ButtonMapRow buttonMaps[kButtonMapRows] = {
    // --- The default map ---------------------------------------------------------
    // 0-10
    {MENU, A}, {MENU, B}, {MENU, UP}, {MENU, DOWN}, {MENU, LEFT}, {MENU, RIGHT},
    {GAME, A}, {GAME, B}, {GAME, A}, {GAME, B}, {PAUSE, START},
    // 11-21
    {GAME, LEFT}, {GAME, RIGHT}, {GAME, A}, {GAME, C}, {GAME, R1}, {GAME, L1},
    {GAME, LEFT}, {GAME, UP}, {GAME, DOWN}, {GAME, RIGHT}, {GAME, START},
    // 22-31
    {GAME, L2 | C}, {GAME, L1 | B}, {GAME, DOWN | R1}, {GAME, D}, {GAME, A}, {GAME, R2}, {GAME, D}, {GAME, D},
    {GAME, B}, {GAME, UP},
    // 32-43
    {GAME, R2}, {GAME, L2}, {GAME, B}, {GAME, R1}, {GAME, L1}, {GAME, A}, {GAME, A}, {GAME, C}, {GAME, D},
    {GAME, C}, {GAME, RSTICK}, {GAME, SELECT},
    // 44-54
    {GAME, A}, {GAME, A}, {GAME, R2 | C}, {GAME, LEFT | RIGHT | UP | DOWN | D}, {GAME, L1}, {GAME, L2},
    {GAME, SELECT}, {GAME, L1 | L2}, {GAME, C}, {GAME, D}, {GAME, L1 | L2 | R1 | R2},
    // 55-80
    {DBG, L1}, {DBG, R1}, {DBG, B}, {DBG, A}, {DBG, B}, {DBG, C}, {DBG, D}, {DBG, L1}, {DBG, R1}, {DBG, L2},
    {DBG, R2}, {DBG, SELECT}, {DBG, START}, {DBG, D}, {DBG, SELECT}, {DBG, C}, {DBG, START}, {DBG, L2},
    {DBG, L2}, {DBG, LSTICK}, {DBG, RSTICK}, {DBG, UP}, {DBG, DOWN}, {DBG, LEFT}, {DBG, RIGHT}, {DBG, LSTICK},
    // 81-102
    {MISC, LSTICK | RSTICK}, {MISC, SELECT}, {MISC, SELECT}, {MISC, A}, {MISC, B}, {MISC, C}, {MISC, D},
    {MISC, L1}, {MISC, R1}, {MISC, L2}, {MISC, R2}, {MISC, LSTICK}, {MISC, RSTICK}, {MISC, SELECT},
    {MISC, START}, {MISC, UP}, {MISC, DOWN}, {MISC, LEFT}, {MISC, RIGHT}, {MISC, HOME}, {MISC, UNUSED},
    {MISC, ALL},

    // --- The Wii map ---------------------------------------------------------------
    // 0-5: menu
    {MENU, UNUSED}, {MENU, UNUSED}, {MENU, UP}, {MENU, DOWN}, {MENU, LEFT}, {MENU, RIGHT},
    // 6-21: game (pause's own type)
    {GAME, UNUSED}, {GAME, UNUSED}, {GAME, A}, {GAME, L1}, {PAUSE, START}, {GAME, LEFT}, {GAME, RIGHT},
    {GAME, A}, {GAME, B}, {GAME, L2}, {GAME, R2}, {GAME, LEFT}, {GAME, UP}, {GAME, DOWN}, {GAME, RIGHT},
    {GAME, START},
    // 22-31: the biplane, the slingshot, the HUD
    {GAME, L2}, {GAME, L1}, {GAME, DOWN}, {GAME, A}, {GAME, B}, {GAME, B}, {GAME, A}, {GAME, A}, {GAME, B},
    {GAME, UP},
    // 32-43: the other game's actions
    {GAME, B}, {GAME, R2}, {GAME, L1}, {GAME, UP}, {GAME, L2}, {GAME, L1}, {GAME, A}, {GAME, L1}, {GAME, L2},
    {GAME, DOWN}, {GAME, SELECT}, {GAME, R1},
    // 44-51
    {GAME, A}, {GAME, A}, {GAME, B}, {GAME, UP}, {GAME, L2}, {GAME, L2}, {GAME, L1}, {DBG, START},
    // 52-64: the fly cheat
    {GAME, L1}, {GAME, SELECT}, {GAME, L1 | L2}, {GAME, C}, {GAME, D}, {GAME, L1}, {GAME, R2}, {GAME, A},
    {GAME, B}, {GAME, R2}, {GAME, DOWN}, {GAME, UP}, {GAME, B},
    // 65-90: debug
    {DBG, L1}, {DBG, B}, {DBG, R1}, {DBG, A}, {DBG, B}, {DBG, C}, {DBG, D}, {DBG, L1}, {DBG, R1}, {DBG, L2},
    {DBG, R2}, {DBG, SELECT}, {DBG, START}, {DBG, B}, {DBG, SELECT}, {DBG, D}, {DBG, START}, {DBG, L2},
    {DBG, L2}, {DBG, LSTICK}, {DBG, RSTICK}, {DBG, UP}, {DBG, DOWN}, {DBG, LEFT}, {DBG, RIGHT}, {DBG, L2},
    // 91-112: misc
    {MISC, HOME}, {MISC, SELECT}, {MISC, R2}, {MISC, A}, {MISC, B}, {MISC, C}, {MISC, D}, {MISC, L1},
    {MISC, R1}, {MISC, L2}, {MISC, R2}, {MISC, LSTICK}, {MISC, RSTICK}, {MISC, SELECT}, {MISC, START},
    {MISC, UP}, {MISC, DOWN}, {MISC, LEFT}, {MISC, RIGHT}, {MISC, HOME}, {MISC, UNUSED}, {MISC, ALL},
};

const ButtonMapRow* const defaultButtonMap = buttonMaps;
// Points into the same array, so action 0 of the Wii map is row 103 of the whole table. Adding a
// row to the default map needs kDefaultMapRows changed with it, or every Wii look-up is off by
// one.
const ButtonMapRow* const wiiButtonMap = buttonMaps + kDefaultMapRows;

// The result points into the constant table, so the caller neither frees nor changes it. It can be
// null and has to be tested before use.
const ButtonMapRow* FindButtonMapRow(uint32_t action, IO::PadLayout layout)
{
    // The default map's look-up of action 112 is the last row of all; any
    // larger action would read past the table.
    if (action >= ACTION_COUNT)
        return nullptr;
    // The action is the row's offset within the chosen map. Action 9 gives row 9 (GAME, B) in the
    // default map and row 103 + 9 = 112 (GAME, L1) in the Wii map. The largest action, 112,
    // reaches row 215 there, the last of the 216.
    return (layout == IO::PL_WII ? wiiButtonMap : defaultButtonMap) + action;
}

// Splits the circle into four quarter turns centred on the axes. The ranges do not overlap, so the
// order of the tests does not matter, and a shared edge goes to one side only: exactly pi/4 is up,
// exactly -pi/4 is right.
InputDirection AngleToDirection(float angle)
{
    constexpr float pi = std::numbers::pi_v<float>;
    if (angle >= pi / 4 && angle < 3 * pi / 4)
        return INPUT_DIR_UP;
    if (angle >= -3 * pi / 4 && angle < -pi / 4)
        return INPUT_DIR_DOWN;
    // Left straddles the jump from pi to -pi, so it takes two ranges. Both ends are included,
    // since pi and -pi are the same direction.
    if ((angle >= 3 * pi / 4 && angle <= pi) || (angle >= -pi && angle < -3 * pi / 4))
        return INPUT_DIR_LEFT;
    if (angle >= -pi / 4 && angle < pi / 4)
        return INPUT_DIR_RIGHT;
    // Angles are not wrapped: 3.5 lies past pi and ends here, as does a NaN, for which every
    // comparison fails. Bring an angle into -pi to pi before the call.
    return INPUT_DIR_NONE;
}

} // namespace zPlayerInputNS

// Collects the values through the virtual single getters, so an input that overrides those gets
// this call right without overriding it too. The getter of a null output is not called.
void zPlayerInput::GetWMPAngularSpeeds(float* yaw, float* pitch, float* roll)
{
    if (yaw)
        *yaw = GetWMPYawSpeed();
    if (pitch)
        *pitch = GetWMPPitchSpeed();
    if (roll)
        *roll = GetWMPRollSpeed();
}

// Works like GetWMPAngularSpeeds but on the global getters, which cover yaw and pitch only.
void zPlayerInput::GetWMPGlobalAngularSpeeds(float* yaw, float* pitch)
{
    if (yaw)
        *yaw = GetWMPGlobalYawSpeed();
    if (pitch)
        *pitch = GetWMPGlobalPitchSpeed();
}

// The angle counterpart of GetWMPAngularSpeeds, with the same rule for null outputs.
void zPlayerInput::GetWMPAngles(float* yaw, float* pitch, float* roll)
{
    if (yaw)
        *yaw = GetWMPYawAngle();
    if (pitch)
        *pitch = GetWMPPitchAngle();
    if (roll)
        *roll = GetWMPRollAngle();
}

xMat3x3 zPlayerInput::GetWMPOrientation()
{
    xMat3x3 m{};
    // The three rows are the unit x, y and z axes, so a vector turned by this matrix keeps its
    // direction.
    m.left.assign(1.0f, 0.0f, 0.0f);
    m.up.assign(0.0f, 1.0f, 0.0f);
    m.at.assign(0.0f, 0.0f, 1.0f);
    return m;
}

int zPlayerInput::GetViewportIndex() const
{
    // The input keeps no pointer to its player; the pad manager finds the owner from the input's
    // address.
    const zPlayer* owner = zPlayerInputNS::padManager.GetPlayerFromPlayerInput(this);
    // padPlayers is used only once an owner has been found.
    return owner ? zPlayerInputNS::padPlayers->ViewportIndex(owner) : 0;
}
