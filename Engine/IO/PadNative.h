// The layer between the console's controller libraries (Platform/Pad) and the
// input record: for one port it reads the remote and whatever is plugged into
// it (nunchuk, classic controller, balance board, motion-plus) and a GameCube
// pad, and turns their samples into an IO::PadInput through fixed button
// bindings and one stick transform. It also keeps the remote's data format per
// attachment, the pointer's reference counts, motion-plus enabling and
// calibration, and the connect and disconnect callbacks.
#pragma once

#include "Engine/IO/PadInput.h"
#include "Engine/System/Time.h"
#include "Platform/Pad/Pad.h"

#include <cstdint>

namespace zScaleformNS {
// Raised whenever motion-plus is switched off on a port; the Flash layer reads
// and clears it.
extern bool QX09Hack_disableMotionPlus;
} // namespace zScaleformNS

namespace IO {

class PadAccessoryChecks;

enum WiiMotionPlusStatus
{
    WMPLS_OFF = 0,
    WMPLS_NOTCONNECTED = 1,
    WMPLS_CONNECTING = 2,
    WMPLS_ON = 3,
};

struct WiiExtensionStatus
{
    // Kind unknown, no data format, tilt and pointer to be reset.
    void Reset();

    unsigned extensionStatus; // the probed attachment kind, 255 unknown
    int dataMode;             // the data format set
    bool dirty;               // tilt and pointer must be reset at the next sample
};

enum ButtonSourceType
{
    BUTTON_NONE = 0,
    BUTTON_DIGITAL = 1,
    BUTTON_ANALOG = 2,
    BUTTON_BOTH = 3,              // analog, read only while its bit is set
    BUTTON_ANALOG_BOTTOMHALF = 4, // the half of the travel below srcFlagShift
    BUTTON_ANALOG_TOPHALF = 5,    // the half above it
};

// One binding: a destination button from a bit of a source button word, or from
// an analog value.
struct ConsoleButtonBinding
{
    ButtonSourceType type;
    PadButtonIndex dstIndex;
    int srcIndex;     // index into the analog values, -1 for digital
    int srcFlagShift; // bit number in the source words (the middle of the travel for the half types)
};

class PadNative
{
public:
    using SpeakerCallback = void (*)(int count, bool on);

    // Installs the remote library's allocator, starts the library and sets up
    // each port: callbacks, play parameters, motion-plus work area and modes.
    static void Create();
    // Closes the library and frees the motion-plus work area (program end).
    static void Destroy();
    // Reads port into input; true when the controller delivered data.
    static bool Poll(PadInput& input, int port);

    // Reference-counted pointer: the first DPDOn of a port enables it, the last
    // DPDOff disables it. Without a port: all four.
    static void DPDOn(int port);
    static void DPDOff(int port);
    static void DPDOn();
    static void DPDOff();
    static void DPDForceOff();

    static void SetGameCanUseWiiClassicController(bool can, int port);
    static void SetGameCanUseGamecubeController(bool can, int port);
    // Neither the classic controller nor the GameCube pad is allowed on port 0.
    static bool IsMotionControlNeeded();
    static void SetGameCanUseWiiMotionPlus(bool on, int port, bool withExtension);
    static void ForceWiiMotionPlusCalibration(int port);
    static void SetAutoSleepTime(int minutes);
    static void DisconnectPad(int port);
    // Stores a non-null callback and calls it at once with (4, true).
    static void SetWiimoteSpeakerCB(SpeakerCallback callback);

    // The remote library's callbacks.
    static void WiimoteConnectCallback(int32_t port, int32_t result);
    static void WiimoteExtensionConnectCallback(int32_t port, int32_t kind);
    static void WiiMotionPlusConnectCallback(int32_t port, int32_t result);
    static void UpdateWiimoteDataFormat(int port, unsigned kind);

    // Screen position from angle space and back, continuous with slope d outside
    // the window (see PadNativeMotion.cpp).
    static float tanWindow(float y, float d, float w);
    static float atanWindow(float x, float d, float w);

    // --- Transforms (PadNativeTransform.cpp) --------------------------------------

    // Sets the bits and pressures of the bindings' destinations; bits are only
    // ever set, so several tables can feed one record. `words` is the source's
    // button word (16 or 32 bits); thresholds lo and hi apply to analog values.
    static void TransformButtons(PadInput& input, const uint32_t* words, const float* analog,
                                 const ConsoleButtonBinding* bindings, int count, float lo, float hi);
    static void TransformButtons(PadInput& input, const uint16_t* words, const float* analog,
                                 const ConsoleButtonBinding* bindings, int count, float lo, float hi);
    // Sticks from (x, y) sources with a dead zone: each axis strictly inside
    // (deadLo, deadHi) gives no deflection; beyond `max` the deflection is a unit.
    static void TransformSticks(PadStick* sticks, const Math::Vector2* sources, int count, float centre, float min,
                                float max, float deadLo, float deadHi);

    static const ConsoleButtonBinding baseButtonMap[13];
    static const ConsoleButtonBinding classicButtonMap[15];
    static const ConsoleButtonBinding baseForJustHomeButtonMap[2];
    static const ConsoleButtonBinding classicJustForHomeButtonMap[2];
    static const ConsoleButtonBinding gamecubeButtonMap[13];
    static const ConsoleButtonBinding gamecubeButtonMapForJustB[1];

    // --- Motion (PadNativeMotion.cpp) ----------------------------------------------

    static void SetPadTiltData(PadInput& input, const KPADSample& sample);
    static void CalculateTiltAngles(PadInput& input, const KPADSample& sample, int index);
    static void SetPadIRPointerData(PadInput& input, const KPADSample& sample);
    // The remote's roll as gravity shows it (radians, clockwise positive).
    static float GravityRoll(const KPADSample& sample);
    static void SetWiiMotionPlusData(int port, PadInput& input, const KPADSample& sample);
    static void CalculateSwingVector(PadInput& input, const KPADSample& sample, int index);
    // The pointer with motion-plus help: the camera's position while it sees the
    // bar within the half-widths, else the last one moved by the turn since.
    static Math::Vector2 KPADGetExtendedDPD(PadInput& input, PadVec2 position, PadVec2 horizon, float distance,
                                            const float angles[3], float halfWidth, float halfHeight, bool valid);

    struct swing
    {
        static constexpr float ACC_MAX[PAD_TILT_COUNT] = {3.4f, 2.1f};       // g, per tilt
        static constexpr float DIR_SPEED_MIN[PAD_TILT_COUNT] = {1.9f, 1.1f}; // g
    };
    static constexpr int powerCallbackWaitTime = 500;     // ms a lost remote still counts as connected
    static constexpr int extensionConnectWaitTime = 1000; // ms to wait for the attachment kind

    // Data formats by attachment group (rows) and remote data mode (columns).
    static const int wiimoteControllerDataMode[5][4];

    static WiiExtensionStatus wiiExtensionStatus[WPAD_MAX_PORTS];
    static int wiimoteDataMode[WPAD_MAX_PORTS]; // 1 acceleration only, 2 with pointer
    static WiiMotionPlusStatus wiiMotionPlusStatus[WPAD_MAX_PORTS];
    static int wiiMotionPlusDesiredMode[WPAD_MAX_PORTS];
    static int dpdRefCount[WPAD_MAX_PORTS];
    static System::Time wiiRemoteDisconnectTime[WPAD_MAX_PORTS];
    static System::Time wiiRemoteConnectTime; // last remote connection on any port
    static unsigned char wiiClassicControllerStatus[WPAD_MAX_PORTS]; // the game allows it there
    static unsigned char gamecubeControllerStatus[WPAD_MAX_PORTS];
    static SpeakerCallback WiimoteSpeakerCB;

    // Set by the console-requirement services: the pad manager's accessory
    // checks, and whether the home-button menu is up. Null: none.
    static PadAccessoryChecks* accessoryChecks;
    static bool (*homeMenuActive)();

private:
    static void* motionPlusWorkArea;
};

} // namespace IO
