// What a player reads of its controller: logical actions (pressed, held,
// released, analog, tap or hold), sticks, the remote's tilt, swings and shakes,
// motion-plus turns, the pointer, the balance board, accessories and rumble.
// zPlayerInput is the interface; the human input answers from a console pad
// (zPlayerInputHuman.h), the AI input from buttons and sticks set by code
// (zPlayerInputAI.h), so that both kinds of player run through the same calls.
// This file also holds the action and pad-type enumerations and the two button
// maps that turn an action into a pad type and a mask of pad buttons.
#pragma once

#include "Core/x/xMath2.h"
#include "Core/x/xMath3.h"
#include "Core/x/xVec3.h"
#include "Engine/IO/PadInput.h"
#include "Schema/Sext/Control.h"

#include <cstdint>

namespace zPlayerInputNS {

// The logical actions. A mapped query looks the action's row up in a button map;
// an unmapped query takes the value as a mask of pad buttons instead.
enum Action : uint32_t
{
    MENUACTION_ACTIVATE = 0,
    MENUACTION_CANCEL,
    MENUACTION_UP,
    MENUACTION_DOWN,
    MENUACTION_LEFT,
    MENUACTION_RIGHT,
    GAMEACTION_ACCEPT = 6,
    GAMEACTION_CANCEL,
    GAMEACTION_JUMP,
    GAMEACTION_CONTEXT,
    GAMEACTION_PAUSE = 10,
    GAMEACTION_LEFT,
    GAMEACTION_RIGHT,
    GAMEACTION_NAVIGATION,
    GAMEACTION_ACTIVITY,
    GAMEACTION_SWITCH_CHARACTER = 15,
    GAMEACTION_HINT,
    GAMEACTION_SPECIAL_SOUND,
    GAMEACTION_SPECIAL_SUMMON,
    GAMEACTION_SPECIAL_TAUNT,
    GAMEACTION_SPECIAL_MISC = 20,
    GAMEACTION_JOIN_DROP,
    GAMEACTION_BIPLANE_BOOST,
    GAMEACTION_BIPLANE_BRAKE,
    GAMEACTION_BIPLANE_VIEW_REAR,
    GAMEACTION_BIPLANE_VIEW_COCKPIT = 25,
    GAMEACTION_BIPLANE_SHOOT_PRIMARY,
    GAMEACTION_BIPLANE_SHOOT_SECONDARY,
    GAMEACTION_BIPLANE_SPECIAL_WEAPON,
    GAMEACTION_BIPLANE_SPECIAL_MANEUVER,
    GAMEACTION_SLINGSHOT = 30,
    GAMEACTION_HUD,
    // Twelve actions the maps keep for another game's controls (32-43).
    GAMEACTION_ALT_FIRE = 32,
    GAMEACTION_ALT_COMMAND,
    GAMEACTION_ALT_ACTION,
    GAMEACTION_ALT_CHANGE_WEAPON,
    GAMEACTION_ALT_LOCK_TARGET,
    GAMEACTION_ALT_BOOST,
    GAMEACTION_ALT_JUMP,
    GAMEACTION_ALT_SPEED_BOOST,
    GAMEACTION_ALT_BRAKE,
    GAMEACTION_ALT_VIEW_REAR,
    GAMEACTION_ALT_ZOOM,
    GAMEACTION_ALT_MAP,
    GAMEACTION_QX_GRUMWICK_GRAB = 44,
    GAMEACTION_QX_GRUMWICK_A,
    GAMEACTION_QX_GRUMWICK_B,
    GAMEACTION_QX_GRUMWICK_CHANGE_WEAPON,
    GAMEACTION_QX_CENTERCAMERA = 48,
    GAMEACTION_QX_STRAFECAMERA,
    GAMEACTION_CAMERA_SHIFT = 50,
    GAMEACTION_DEBUG_CAMERA_SHIFT,
    GAMEACTION_FLYCHEAT_SHIFT,
    GAMEACTION_FLYCHEAT_CLASSIC,
    GAMEACTION_FLYCHEATAI_CLASSIC,
    GAMEACTION_FLYCHEAT_DOWN_CLASSIC = 55,
    GAMEACTION_FLYCHEAT_UP_CLASSIC,
    GAMEACTION_FLYCHEAT_TURBO_CLASSIC,
    GAMEACTION_FLYCHEAT_SHIFT_GAMECUBE,
    GAMEACTION_FLYCHEATAI_GAMECUBE,
    GAMEACTION_FLYCHEAT = 60,
    GAMEACTION_FLYCHEATAI,
    GAMEACTION_FLYCHEAT_DOWN,
    GAMEACTION_FLYCHEAT_UP,
    GAMEACTION_FLYCHEAT_TURBO,
    DEBUGACTION_PAGELEFT = 65,
    DEBUGACTION_PAGERIGHT,
    DEBUGACTION_CANCEL,
    DEBUGACTION_A,
    DEBUGACTION_B,
    DEBUGACTION_C = 70,
    DEBUGACTION_D,
    DEBUGACTION_L1,
    DEBUGACTION_R1,
    DEBUGACTION_L2,
    DEBUGACTION_R2 = 75,
    DEBUGACTION_SELECT,
    DEBUGACTION_START,
    DEBUGACTION_RESET_VALUE,
    DEBUGACTION_RESET_SCENE,
    DEBUGACTION_HELP = 80,
    DEBUGACTION_HIDE,
    DEBUGACTION_SUPER_SPEED,
    DEBUGACTION_EXPAND_ALL,
    DEBUGACTION_LSTICK,
    DEBUGACTION_RSTICK = 85,
    DEBUGACTION_UP,
    DEBUGACTION_DOWN,
    DEBUGACTION_LEFT,
    DEBUGACTION_RIGHT,
    DEBUGACTION_TOGGLEDEBUGCAM = 90,
    MISCACTION_DEBUGPADMODE,
    MISCACTION_SKIPASSERT,
    MISCACTION_SKIPASSERTEXTRA,
    MISCACTION_A,
    MISCACTION_B = 95,
    MISCACTION_C,
    MISCACTION_D,
    MISCACTION_L1,
    MISCACTION_R1,
    MISCACTION_L2 = 100,
    MISCACTION_R2,
    MISCACTION_LSTICK,
    MISCACTION_RSTICK,
    MISCACTION_SELECT,
    MISCACTION_START = 105,
    MISCACTION_UP,
    MISCACTION_DOWN,
    MISCACTION_LEFT,
    MISCACTION_RIGHT,
    MISCACTION_HOME = 110,
    MISCACTION_CRASHDUMP,
    MISCACTION_ALL = 112,
    ACTION_COUNT = 113,
};

// The group of actions a map row belongs to; an input answers the rows of its
// current type (and always those of PADTYPE_MISC).
enum PadType : int32_t
{
    PADTYPE_DEBUG = 0,
    PADTYPE_MENU = 1,
    PADTYPE_GAME = 2,
    PADTYPE_MISC = 3,
    PADTYPE_PAUSE = 4,
    PADTYPE_LAST = 5,
};

enum TapHoldStatus
{
    TapHold_Undetermined = 0,
    TapHold_Tap = 1,
    TapHold_Hold = 2,
};

// The pointer's answer.
enum IRStatus
{
    IR_VALID = 0,
    IR_WARNING = 1, // lost recently: the last position is kept
    IR_ERROR = 2,
};

enum InputDirection
{
    INPUT_DIR_UP = 0,
    INPUT_DIR_DOWN = 1,
    INPUT_DIR_LEFT = 2,
    INPUT_DIR_RIGHT = 3,
    INPUT_DIR_NONE = 4,
};

// An accessory request made while no pad was bound, carried out once one is.
enum pendingConnectStatus
{
    Connect_None = 0,
    Connect_Enable = 1,
    Connect_Disable = 2,
};

// One row of a button map: the action's pad type and its pad buttons (bit i is
// the button whose IO::PadButtonIndex is i).
struct ButtonMapRow
{
    PadType type;
    uint32_t buttons;
};
static_assert(sizeof(ButtonMapRow) == 8);

constexpr int kDefaultMapRows = 103;
constexpr int kWiiMapRows = ACTION_COUNT;
constexpr int kButtonMapRows = kDefaultMapRows + kWiiMapRows;

// The two maps as one array: the default map's 103 rows (every pad layout but
// PL_WII) and then the Wii map's 113 rows (PL_WII). An action of 103 to 112
// looked up in the default map reads the first rows of the Wii map.
extern const ButtonMapRow buttonMaps[kButtonMapRows];
extern const ButtonMapRow* const defaultButtonMap;
extern const ButtonMapRow* const wiiButtonMap;

// The action's row in the map of the pad layout (the Wii map for PL_WII, the
// default map otherwise); null for an action of 113 or more, which lies past
// both maps.
const ButtonMapRow* FindButtonMapRow(uint32_t action, IO::PadLayout layout);

// A game port that is no port (an input without a pad, an AI input).
constexpr unsigned int kNoPort = 0x7FC00000;

// The direction of an angle (radians): [pi/4, 3pi/4) up, [-3pi/4, -pi/4) down,
// [3pi/4, pi] and [-pi, -3pi/4) left, [-pi/4, pi/4) right; none outside [-pi, pi].
InputDirection AngleToDirection(float angle);

} // namespace zPlayerInputNS

// The interface a player reads. Every answer of this base is 0, false, nothing,
// a zero vector or INPUT_DIR_NONE, except where a comment says otherwise.
class zPlayerInput
{
public:
    using PadType = zPlayerInputNS::PadType;
    using InputDirection = zPlayerInputNS::InputDirection;

    virtual ~zPlayerInput() = default;

    // The bound pad's layout and attachment; the balance board's reading.
    virtual IO::PadLayout GetPadLayout() const { return IO::PL_INVALID; }
    virtual IO::PadSubLayout GetPadSubLayout() const { return IO::PSL_NONE; }
    virtual int GetPadWbcErr() const { return 0; }
    virtual float GetPadWeight() const { return 0.0f; }
    virtual void ResetZeroPoint() {}
    virtual bool GetZeroPointSet() const { return false; }
    // 1 for an AI input, 0 for a human one.
    virtual int IsAI() const { return 0; }
    virtual PadType GetPadType() const { return zPlayerInputNS::PADTYPE_DEBUG; }
    virtual void SetPadType(PadType) {}
    // Once a frame, from the pad manager: the game port (human) or slot (AI).
    virtual void Update(unsigned int) {}
    virtual void Reset() {}
    virtual void DisablePad() {}
    virtual void EnablePad() {}
    virtual bool IsPadDisabled() const { return false; }
    virtual void DisablePadType(PadType) {}
    virtual void EnablePadType(PadType) {}
    virtual bool IsPadTypeDisabled(PadType) const { return false; }

    // Buttons. `action` is an Action (mapped) or a mask of pad buttons
    // (unmapped); with `anyBit` one button of a row's mask is enough.
    virtual void ClearPressed(uint32_t) {}
    virtual bool Pressed(uint32_t, bool, bool) { return false; }
    virtual bool On(uint32_t, bool, bool) { return false; }
    virtual bool Released(uint32_t, bool, bool) { return false; }
    // The pressure of the action's button, 0 to 1.
    virtual float Analog(uint32_t) { return 0.0f; }
    // True with a tap or a hold of the action in `status`.
    virtual bool TapHold(zPlayerInputNS::TapHoldStatus& status, uint32_t)
    {
        status = zPlayerInputNS::TapHold_Undetermined;
        return false;
    }

    // Sticks 0 to 2, for a pad type.
    virtual bool ValidateStick(int, PadType) { return false; }
    virtual xVec2 GetStickOffset(int, PadType) { return {0.0f, 0.0f}; }
    virtual xVec2 GetStickDir(int, PadType) { return {0.0f, 0.0f}; }
    virtual float GetStickMag(int, PadType) { return 0.0f; }
    virtual float GetStickNormMag(int, PadType) { return 0.0f; }
    // Radians.
    virtual float GetStickAng(int, PadType) { return 0.0f; }
    virtual InputDirection StickOn(int, PadType) { return zPlayerInputNS::INPUT_DIR_NONE; }

    // The remote's (ePad_Primary) or the nunchuk's (ePad_Secondary) motion:
    // acceleration in g, angles in radians.
    virtual xVec3 GetTiltAxisAccel(Sext::ePad, PadType) { return {0.0f, 0.0f, 0.0f}; }
    // (pitch, roll).
    virtual xVec2 GetTiltAngles(Sext::ePad, PadType) { return {0.0f, 0.0f}; }
    virtual bool GetTiltAsDigital(Sext::ePad, Sext::ePadTilt, float) { return false; }
    virtual float GetTiltAsAnalog(Sext::ePad, Sext::ePadTilt) { return 0.0f; }
    virtual bool GetSwing(Sext::ePad, Sext::ePadSwing, float) { return false; }
    // The swing vector with its stability count (samples since it changed).
    virtual xVec2 GetSwing2D(Sext::ePad, int& count)
    {
        count = 0;
        return {0.0f, 0.0f};
    }
    virtual xVec3 GetSwing3D(Sext::ePad, int& count)
    {
        count = 0;
        return {0.0f, 0.0f, 0.0f};
    }
    virtual InputDirection SwingOn(Sext::ePad, PadType) { return zPlayerInputNS::INPUT_DIR_NONE; }
    // Full back-and-forth shakes a second.
    virtual float GetShakeSpeed(Sext::ePad, Sext::ePadShake) { return 0.0f; }
    virtual unsigned int GetShakeCount(Sext::ePad) { return 0; }
    virtual unsigned int GetAccRecordCount(Sext::ePad) { return 0; }
    virtual void GetAccRecord(Sext::ePad, unsigned int, xVec3& out) { out.assign(0.0f); }

    // Accessories.
    virtual bool IsWiiClassicControllerConnected() { return false; }
    virtual bool IsWiiClassicControllerEnabled() { return false; }
    virtual bool IsWiiClassicControllerPrevious() { return false; }
    virtual void EnableWiiClassicController() {}
    virtual void DisableWiiClassicController() {}
    virtual void EnableWiiNunchuk() {}
    virtual void DisableWiiNunchuk() {}
    virtual bool IsGamecubeControllerConnected() { return false; }
    virtual bool IsGamecubeControllerEnabled() { return false; }
    virtual bool IsGamecubeControllerPrevious() { return false; }
    virtual void EnableGamecubeController() {}
    virtual void DisableGamecubeController() {}
    virtual void EnableWiiMotionPlus(bool) {}
    virtual void DisableWiiMotionPlus() {}

    // Motion-plus: speeds in turns a second, angles in turns.
    virtual bool IsWiiMotionPlusConnected() { return false; }
    // Calibration progress 0 to 1; -1 when there is none.
    virtual float GetWMPCalibration() { return 0.0f; }
    virtual void ForceWMPCalibration() {}
    virtual float GetWMPYawSpeed() { return 0.0f; }
    virtual float GetWMPPitchSpeed() { return 0.0f; }
    virtual float GetWMPRollSpeed() { return 0.0f; }
    // Each non-null output takes its value.
    virtual void GetWMPAngularSpeeds(float* yaw, float* pitch, float* roll);
    virtual float GetWMPGlobalYawSpeed() { return 0.0f; }
    virtual float GetWMPGlobalPitchSpeed() { return 0.0f; }
    virtual void GetWMPGlobalAngularSpeeds(float* yaw, float* pitch);
    virtual float GetWMPYawAngle() { return 0.0f; }
    virtual float GetWMPPitchAngle() { return 0.0f; }
    virtual float GetWMPRollAngle() { return 0.0f; }
    virtual void GetWMPAngles(float* yaw, float* pitch, float* roll);
    // The remote's orientation (rows: its x, y and z axes); identity here.
    virtual xMat3x3 GetWMPOrientation();
    virtual xVec2 GetWMPLocalSwing2D() { return {0.0f, 0.0f}; }
    virtual xVec2 GetWMPGlobalSwing2D() { return {0.0f, 0.0f}; }
    virtual xVec3 GetWMPCorrectedAcc() { return {0.0f, 0.0f, 0.0f}; }

    // The pointer, -1 to 1 across the screen (y up); IR_ERROR here.
    virtual xVec2 GetIR(zPlayerInputNS::IRStatus& status, PadType)
    {
        status = zPlayerInputNS::IR_ERROR;
        return {0.0f, 0.0f};
    }
    // The pointer in the owner's user-interface viewport's units.
    virtual xVec2 GetIRToScreen(zPlayerInputNS::IRStatus& status, PadType)
    {
        status = zPlayerInputNS::IR_ERROR;
        return {0.0f, 0.0f};
    }

    virtual void StartRumble(float) {}
    virtual void StopRumble() {}
    // Whether the player asked for a scene reset from the pad: no input asks.
    virtual bool UserSceneReset() { return false; }
    virtual unsigned int GetPlayerInputPort() { return zPlayerInputNS::kNoPort; }
    virtual bool NunchukConnected() { return false; }
    virtual bool NunchukPrevious() { return false; }
    virtual bool WiiClassicControllerConnected() { return false; }
    virtual bool WiiRemoteConnected() { return false; }
    // The D-pad as a stick: each axis -1, 0 or 1.
    virtual xVec2 GetDpadAsStick() { return {0.0f, 0.0f}; }
    virtual bool IsControllerConnected() { return false; }

    // The fly cheat's and the debug statistics' buttons.
    virtual bool FlyCheat() { return false; }
    virtual bool FlyCheatAI() { return false; }
    virtual bool FlyCheatUp() { return false; }
    virtual bool FlyCheatDown() { return false; }
    virtual bool FlyCheatBoost() { return false; }
    virtual bool DebugStatsToggle() { return false; }

    // The viewport of the player that owns this input; 0 when none does.
    int GetViewportIndex() const;
};
