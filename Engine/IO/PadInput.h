// The input record game code reads from a pad: buttons with their change bits,
// analog pressures, sticks, the remote's and the nunchuk's tilt and swing, the
// pointer, motion-plus values and the balance board. Device-independent: each
// pad device fills it in its own way.
#pragma once

#include "Engine/Math/Matrix.h"
#include "Engine/Math/Vector.h"

namespace IO {

enum PadLayout
{
    PL_INVALID = 0,
    PL_XBOX = 1,
    PL_PLAYSTATION = 2,
    PL_X360 = 3,
    PL_WII = 4,
    PL_WII_EXTENSION = 5,
};

// What is plugged into the remote.
enum PadSubLayout
{
    PSL_NONE = 0,
    PSL_WII_NUNCHUK = 1,
    PSL_WII_CLASSIC = 2,
    PSL_WII_BALANCE = 3,
    PSL_WII_UNKNOWN = 4,
};

// Bit n of PadInput::flags and ::changed, and index n of ::pressure.
enum PadButtonIndex
{
    PAD_BUTTON_INDEX_START = 0,
    PAD_BUTTON_INDEX_SELECT = 1,
    PAD_BUTTON_INDEX_LEFT = 2,
    PAD_BUTTON_INDEX_RIGHT = 3,
    PAD_BUTTON_INDEX_UP = 4,
    PAD_BUTTON_INDEX_DOWN = 5,
    PAD_BUTTON_INDEX_DPAD0 = PAD_BUTTON_INDEX_LEFT,
    PAD_BUTTON_INDEX_DPAD1 = PAD_BUTTON_INDEX_RIGHT,
    PAD_BUTTON_INDEX_DPAD2 = PAD_BUTTON_INDEX_UP,
    PAD_BUTTON_INDEX_DPAD3 = PAD_BUTTON_INDEX_DOWN,
    PAD_BUTTON_INDEX_L1 = 6,
    PAD_BUTTON_INDEX_L2 = 7,
    PAD_BUTTON_INDEX_R1 = 8,
    PAD_BUTTON_INDEX_R2 = 9,
    PAD_BUTTON_INDEX_LSTICK = 10,
    PAD_BUTTON_INDEX_RSTICK = 11,
    PAD_BUTTON_INDEX_A = 12,
    PAD_BUTTON_INDEX_B = 13,
    PAD_BUTTON_INDEX_C = 14,
    PAD_BUTTON_INDEX_D = 15,
    PAD_BUTTON_INDEX_UNUSED = 16,
    PAD_BUTTON_INDEX_HOME = 17,
    PAD_BUTTON_INDEX_MAX_PAD_BUTTON = 18,
};

// Set in PadInput::flags while the device delivers data.
constexpr int PAD_FLAG_CONNECTED = 0x40000;

enum PadTiltIndex
{
    PAD_TILT_MAIN = 0,     // the remote
    PAD_TILT_EXTENDED = 1, // the nunchuk
    PAD_TILT_COUNT = 2,
};

struct PadStick
{
    void Reset();

    Math::Vector2 off; // deflection, -1..1 per axis
    Math::Vector2 dir; // unit direction; (0, 0) when the deflection is tiny
    float mag;         // length of off
    float normMag;     // not written by the console device
    float ang;         // radians, atan2(off.y, off.x)
};

// The remote's (or the nunchuk's) motion: acceleration in g, angles in radians.
struct PadTilt
{
    void Reset();

    static constexpr int ACC_RECORD_SIZE = 16;

    Math::Vector acc;
    Math::Vector lastAcc;
    float pitchAngle;
    float rollAngle;
    Math::Vector2 swing2D; // unit direction of the last swing in the screen plane
    Math::Vector3 swing3D; // unit direction of the last swing in space
    int swing2Stability;   // samples since swing2D changed
    int swing3Stability;
    Math::Vector3 shakeSpeed; // change of acceleration over the last sample, g
    Math::Vector3 accRecord[ACC_RECORD_SIZE];
    unsigned accRecordLength;
    struct
    {
        Math::Vector3 lastAcc;  // the previous sample, limited
        Math::Vector3 deltaAcc; // its change over the last sample
        Math::Vector2 dirVec2;  // decaying sum of the motion, screen plane and space
        Math::Vector3 dirVec3;
        float dirSpeedMax2; // the largest direction speed of the swing under way
        float dirSpeedMax3;
    } swingRecognition;
    bool wmp_connected;
    float wmp_pitchVel; // turns per second
    float wmp_yawVel;
    float wmp_rollVel;
    float wmp_pitchAngle; // turns
    float wmp_yawAngle;
    float wmp_rollAngle;
    Math::Matrix33 wmp_orientation;
    float wmp_calibration; // calibration progress 0..1, -1 without motion-plus
};

enum IRStatus
{
    INVALID = 0,
    VALID_1 = 1, // one light of the sensor bar seen
    VALID_2 = 2, // both seen
};

struct PadIRData
{
    void Reset();

    float x; // screen pointer, -1..1 left to right and bottom to top
    float y;
    float distanceFromBar; // metres, -1 when unknown
    IRStatus status;
};

// State of the pointer extended by motion-plus while the camera loses the bar.
struct ExtendedDPDState
{
    void Reset();

    float lastPosInAngleSpace[2]; // radians
    float lastHorizon[2];
    float lastAngle[3]; // motion-plus pitch, yaw, roll in turns
    float lastDist;     // metres
};

struct PadInput
{
    // Layout PL_WII, no attachment, everything else at its reset value.
    PadInput();
    void Reset();

    // Bits of mask released in the last poll.
    int Released(int mask) const { return mask & changed & ~flags; }
    // Bits of mask pressed in the last poll.
    int Pressed(int mask) const { return mask & changed & flags; }

    PadLayout padLayout;
    PadSubLayout padSubLayout;
    bool gamecubeControllerConnected;
    int flags;   // bit PadButtonIndex n while the button is down; PAD_FLAG_CONNECTED
    int changed; // bits that differ from the previous poll
    PadStick stick[3]; // 0 left (nunchuk, classic left, GameCube main, balance), 1 right, 2 unused
    float pressure[PAD_BUTTON_INDEX_MAX_PAD_BUTTON]; // 0..1
    PadTilt tilt[PAD_TILT_COUNT];
    PadIRData irPointer;
    ExtendedDPDState extendedDPDState;
    Math::Vector WMPCorrectedAcc;
    PadIRData WMPExtendedIR;
    int wbc_err;       // balance board: below 1 means no valid reading
    float tgc_weight;  // balance board weight once the zero point is set, else 0
    bool zeroPointSet;
};

} // namespace IO
