// The console's controller libraries on the host, as the engine's pad layer
// calls them: the remote library (KPAD and WPAD calls: remotes and their
// attachments, the pointer, motion-plus, the balance board, the motor) and the
// GameCube pad library (PAD calls).
//
// The libraries read a back end (Platform/Pad/PadBackend.h): host devices
// through SDL, a scripted input file, or none. On the console the remote
// library samples by itself; on the host it samples once per frame, when the
// engine calls KPADHostStep, and runs the connect, attachment and motion-plus
// callbacks from inside that call on the calling thread.
//
// Units and axes of the samples:
// - acceleration in g in the remote's frame: x towards the remote's left side,
//   y out of its top face, z along its pointing direction; what it reads is the
//   direction of gravity, so a remote lying flat reads (0, -1, 0);
// - pointer position -1..1 from the screen's left to right edge and from top to
//   bottom; the horizon is the remote's x axis as seen on the screen ((1, 0)
//   when upright, (cos r, sin r) when rolled clockwise by r); distance in metres;
// - motion-plus rates in turns per second and angles in turns, in the order
//   pitch (nose up), yaw (nose right), roll (clockwise seen from behind);
// - sticks -1..1 with y up; classic triggers 0..1; GameCube sticks as the pad
//   reports them (about -100..100) and triggers 0..255;
// - balance-board loads in kg: 0 front right, 1 back right, 2 front left,
//   3 back left (front is away from the player).
#pragma once

#include "Platform/Pad/PadVec.h"

#include <cstdint>

constexpr int WPAD_MAX_PORTS = 4;
constexpr int PAD_MAX_PORTS = 4;
constexpr int KPAD_MAX_SAMPLES = 16;

// Results of a probe, of a sample and of the connect callback.
enum WPADResult : int32_t
{
    WPAD_RESULT_OK = 0,
    WPAD_RESULT_NO_CONTROLLER = -1, // no remote on the port (connect callback: it went away)
    WPAD_RESULT_BUSY = -2,
    WPAD_RESULT_TRANSFER = -3,
};

// What is plugged into a remote, as the library reports it.
enum WPADAttachment : uint8_t
{
    WPAD_ATTACH_NONE = 0,
    WPAD_ATTACH_NUNCHUK = 1,
    WPAD_ATTACH_CLASSIC = 2,
    WPAD_ATTACH_BALANCE_BOARD = 3,
    WPAD_ATTACH_MOTIONPLUS = 5,         // motion-plus, nothing passed through
    WPAD_ATTACH_MOTIONPLUS_NUNCHUK = 6, // motion-plus with the nunchuk passed through
    WPAD_ATTACH_MOTIONPLUS_CLASSIC = 7,
    WPAD_ATTACH_UNKNOWN = 255,
};

// Motion-plus modes of KPADEnableMotionPlus and KPADGetMotionPlusMode.
enum KPADMotionPlusMode : uint8_t
{
    KPAD_MOTIONPLUS_OFF = 0,     // also: enabled but not delivering yet
    KPAD_MOTIONPLUS_ALONE = 4,   // motion-plus data only
    KPAD_MOTIONPLUS_NUNCHUK = 5, // with a nunchuk passed through
};

// Results of the motion-plus callback.
enum KPADMotionPlusResult : int32_t
{
    KPAD_MOTIONPLUS_CONNECTING = 0,
    KPAD_MOTIONPLUS_ON = 1,
    KPAD_MOTIONPLUS_FAILED = -1,
    KPAD_MOTIONPLUS_BLOCKED = -2, // an attachment stands in the way
};

// Bits of the remote's button word; the nunchuk's C and Z are part of it.
constexpr uint32_t REMOTE_LEFT = 1u << 0;
constexpr uint32_t REMOTE_RIGHT = 1u << 1;
constexpr uint32_t REMOTE_DOWN = 1u << 2;
constexpr uint32_t REMOTE_UP = 1u << 3;
constexpr uint32_t REMOTE_PLUS = 1u << 4;
constexpr uint32_t REMOTE_TWO = 1u << 8;
constexpr uint32_t REMOTE_ONE = 1u << 9;
constexpr uint32_t REMOTE_B = 1u << 10;
constexpr uint32_t REMOTE_A = 1u << 11;
constexpr uint32_t REMOTE_MINUS = 1u << 12;
constexpr uint32_t REMOTE_Z = 1u << 13;
constexpr uint32_t REMOTE_C = 1u << 14;
constexpr uint32_t REMOTE_HOME = 1u << 15;

// Bits of the classic controller's button word; L and R are the triggers'
// end-stop clicks.
constexpr uint32_t CLASSIC_UP = 1u << 0;
constexpr uint32_t CLASSIC_LEFT = 1u << 1;
constexpr uint32_t CLASSIC_ZR = 1u << 2;
constexpr uint32_t CLASSIC_X = 1u << 3;
constexpr uint32_t CLASSIC_A = 1u << 4;
constexpr uint32_t CLASSIC_Y = 1u << 5;
constexpr uint32_t CLASSIC_B = 1u << 6;
constexpr uint32_t CLASSIC_ZL = 1u << 7;
constexpr uint32_t CLASSIC_R = 1u << 9;
constexpr uint32_t CLASSIC_PLUS = 1u << 10;
constexpr uint32_t CLASSIC_HOME = 1u << 11;
constexpr uint32_t CLASSIC_MINUS = 1u << 12;
constexpr uint32_t CLASSIC_L = 1u << 13;
constexpr uint32_t CLASSIC_DOWN = 1u << 14;
constexpr uint32_t CLASSIC_RIGHT = 1u << 15;

// Bits of a GameCube pad's button word; L and R are the triggers' end-stop clicks.
constexpr uint16_t GAMECUBE_LEFT = 1u << 0;
constexpr uint16_t GAMECUBE_RIGHT = 1u << 1;
constexpr uint16_t GAMECUBE_DOWN = 1u << 2;
constexpr uint16_t GAMECUBE_UP = 1u << 3;
constexpr uint16_t GAMECUBE_Z = 1u << 4;
constexpr uint16_t GAMECUBE_R = 1u << 5;
constexpr uint16_t GAMECUBE_L = 1u << 6;
constexpr uint16_t GAMECUBE_A = 1u << 8;
constexpr uint16_t GAMECUBE_B = 1u << 9;
constexpr uint16_t GAMECUBE_X = 1u << 10;
constexpr uint16_t GAMECUBE_Y = 1u << 11;
constexpr uint16_t GAMECUBE_START = 1u << 12;

// One sample of a remote and what is plugged into it.
struct KPADSample
{
    uint32_t hold;    // REMOTE_* bits held
    uint32_t trigger; // bits that went down since the previous sample
    uint32_t release; // bits that went up
    PadVec3 acc;
    PadVec2 pos;
    PadVec2 horizon;
    float dist;
    int8_t dpdValid;    // lights of the sensor bar seen: 0 (no pointer), 1 or 2
    int32_t error;      // WPADResult: anything but OK marks a sample to skip
    uint8_t dataFormat; // the data format in force
    uint8_t attachment; // WPADAttachment
    struct
    {
        PadVec2 stick;
        PadVec3 acc;
    } nunchuk;
    struct
    {
        uint32_t hold; // CLASSIC_* bits
        PadVec2 leftStick;
        PadVec2 rightStick;
        float leftTrigger;
        float rightTrigger;
    } classic;
    struct
    {
        float load[4]; // kg above the zero point
        float weight;  // their sum
        int32_t error; // below 1: no valid reading
    } board;
    struct
    {
        PadVec3 rate;   // turns per second
        PadVec3 angle;  // turns since the motion-plus came on
        PadVec3 dir[3]; // the remote's x, y and z axes in the frame it started in
    } motionPlus;
};

// One GameCube port as PADRead reports it.
struct PADPortStatus
{
    uint16_t buttons; // GAMECUBE_* bits
    int8_t stickX, stickY;
    int8_t cStickX, cStickY;
    uint8_t triggerL, triggerR;
    int32_t error; // WPADResult codes: OK, NO_CONTROLLER, or TRANSFER while a read is under way
};

using WPADAllocFunc = void* (*)(uint32_t size);
using WPADFreeFunc = int (*)(void* block);
using WPADConnectCallback = void (*)(int32_t port, int32_t result);
using WPADExtensionCallback = void (*)(int32_t port, int32_t attachment);
using KPADMotionPlusCallback = void (*)(int32_t port, int32_t result);

// --- Library life ---------------------------------------------------------------

// The allocator the library takes its per-port state from; set before KPADInit.
void WPADSetAllocator(WPADAllocFunc alloc, WPADFreeFunc free);
// Opens the back end (the one installed with PadHostSetBackend, else the host's
// choice: see PadHost.h) and resets every port. Without an allocator, or when
// it fails, the library reports it and every port stays empty.
void KPADInit();
// Closes the back end and frees the per-port state.
void KPADShutdown();
// One frame of the host library: reads the back end, runs the callbacks for what
// changed, and queues one sample per connected remote.
void KPADHostStep();
// The frame of the input script that the next KPADHostStep applies; -1 when
// the controllers are not replayed from a script.
int KPADHostReplayFrame();

// --- Remotes --------------------------------------------------------------------

void WPADSetConnectCallback(int32_t port, WPADConnectCallback callback);
void WPADSetExtensionCallback(int32_t port, WPADExtensionCallback callback);
// OK with the attachment kind when a remote is on the port, else NO_CONTROLLER.
int32_t WPADProbe(int32_t port, uint8_t* attachment);
void WPADSetDataFormat(int32_t port, uint32_t format);
uint32_t WPADGetDataFormat(int32_t port);
void WPADControlMotor(int32_t port, bool on);
bool WPADIsMotorOn(int32_t port);
// A remote that has had no button down for this many minutes disconnects
// (0: never); pressing a button connects it again.
void WPADSetAutoSleepTime(uint8_t minutes);
// Disconnects the remote; it connects again when one of its buttons is pressed.
void WPADDisconnect(int32_t port);

// Play radius and sensitivity of the pointer position and of the acceleration:
// a change within the radius is held back, a larger one moves the value by
// sensitivity times the change.
void KPADSetPosParam(int32_t port, float playRadius, float sensitivity);
void KPADSetAccParam(int32_t port, float playRadius, float sensitivity);
// Copies up to `max` samples queued since the previous read, newest first, and
// returns their count. With none new the newest is returned again; 0 when no
// remote is on the port.
int32_t KPADRead(int32_t port, KPADSample* samples, uint32_t max);
// The pointer camera; on after KPADInit.
void KPADEnableDPD(int32_t port);
void KPADDisableDPD(int32_t port);
bool KPADIsDPDEnabled(int32_t port);
// Makes the balance boards' present loads their zero point.
void KPADResetWbcZeroPoint();

// --- Motion-plus ----------------------------------------------------------------

// Bytes of the work area the motion-plus state lives in.
uint32_t KPADGetMotionPlusWorkSize();
// Hands over the work area (KPADGetMotionPlusWorkSize bytes, the caller's);
// motion-plus stays off without one.
void KPADSetMotionPlusWorkArea(void* work);
void KPADSetMotionPlusCallback(int32_t port, KPADMotionPlusCallback callback);
// Switches motion-plus on in a mode: when the accessory is present the callback
// reports CONNECTING at the next step and ON at the one after.
void KPADEnableMotionPlus(int32_t port, uint8_t mode);
void KPADDisableMotionPlus(int32_t port);
// The mode in which motion-plus data arrives, or OFF.
uint8_t KPADGetMotionPlusMode(int32_t port);
// Calibration measures the rate the gyro reads at rest over one second and
// subtracts it from then on.
void KPADStartMotionPlusCalibration(int32_t port);
// Calibration progress 0..1 (1 when done), -1 while motion-plus is off.
float KPADGetMotionPlusCalibration(int32_t port);
// Zero-drift modes 0 (loose) to 2 (tight): rates below 0.002, 0.004 or 0.008
// turns per second count as rest.
void KPADInitMotionPlusZeroDriftMode(int32_t port);
void KPADSetMotionPlusZeroDriftMode(int32_t port, uint32_t mode);
// Revisions of the integrated direction: with acceleration revision the
// direction's up axis is pulled towards gravity while the remote is at rest.
// Direction and pointer revision are accepted and have nothing to correct on
// the host: the pointer comes from the mouse, not from the remote's camera.
void KPADSetMotionPlusDirRevise(int32_t port, bool on);
void KPADSetMotionPlusAccRevise(int32_t port, bool on);
void KPADSetMotionPlusDpdRevise(int32_t port, bool on);

// --- GameCube pads ----------------------------------------------------------------

// Port bits of the masks of PADReset and PADRecalibrate, as the console
// numbers them: port n is PAD_CHAN0_BIT >> n.
constexpr uint32_t PAD_CHAN0_BIT = 0x80000000u;
constexpr uint32_t PAD_CHAN1_BIT = PAD_CHAN0_BIT >> 1;
constexpr uint32_t PAD_CHAN2_BIT = PAD_CHAN0_BIT >> 2;
constexpr uint32_t PAD_CHAN3_BIT = PAD_CHAN0_BIT >> 3;

// Reads all four GameCube ports. Sticks and triggers read relative to their
// rest (see PADRecalibrate), within their ranges.
void PADRead(PADPortStatus status[PAD_MAX_PORTS]);
// Resets the ports of the mask, so that a pad plugged in later answers.
void PADReset(uint32_t portMask);
// Resets the ports of the mask as PADReset does and recalibrates their pads:
// the present positions of a pad's sticks and triggers become their rest, read
// as 0 from then on (on the console, what holding X, Y and START does).
void PADRecalibrate(uint32_t portMask);
