// Back ends of the host controller library: where the state of the remotes,
// their attachments and the GameCube pads comes from, one frame at a time. The
// real one reads SDL's keyboard, mouse and game controllers
// (Platform/Pad/SDLPadBackend.h); the scripted one replays an input script
// (Platform/Pad/PadScript.h). Units and axes are those of Platform/Pad/Pad.h.
#pragma once

#include "Platform/Pad/Pad.h"

#include <memory>

// A remote and what is plugged into it, as the host sees them this frame.
struct PadHostRemote
{
    bool present = false;
    uint8_t attachment = WPAD_ATTACH_NONE; // NONE, NUNCHUK, CLASSIC or BALANCE_BOARD
    bool motionPlus = false;               // a motion-plus sits between remote and attachment
    int32_t error = WPAD_RESULT_OK;        // this frame's sample is bad when not OK
    uint32_t buttons = 0;                  // REMOTE_* bits
    PadVec3 acc{0.0f, -1.0f, 0.0f};
    bool pointerSeen = false;
    PadVec2 pointer{0.0f, 0.0f};
    float distance = 2.0f;
    PadVec2 horizon{1.0f, 0.0f};
    int8_t lights = 2; // sensor-bar lights seen while the pointer is on the screen
    PadVec3 gyro{0.0f, 0.0f, 0.0f}; // motion-plus rates, turns per second
    PadVec2 nunchukStick{0.0f, 0.0f};
    PadVec3 nunchukAcc{0.0f, -1.0f, 0.0f};
    uint32_t classicButtons = 0; // CLASSIC_* bits
    PadVec2 classicLeft{0.0f, 0.0f};
    PadVec2 classicRight{0.0f, 0.0f};
    float classicTriggerL = 0.0f;
    float classicTriggerR = 0.0f;
    float boardLoad[4] = {};
    int32_t boardError = 1;
};

struct PadHostGameCube
{
    bool present = false;
    uint16_t buttons = 0; // GAMECUBE_* bits
    int8_t stickX = 0, stickY = 0;
    int8_t cStickX = 0, cStickY = 0;
    uint8_t triggerL = 0, triggerR = 0;
};

struct PadHostFrame
{
    float dt = 1.0f / 60.0f; // seconds this frame covers (motion-plus integration)
    PadHostRemote remote[WPAD_MAX_PORTS];
    PadHostGameCube gamecube[PAD_MAX_PORTS];
};

class PadBackend
{
public:
    virtual ~PadBackend() = default;
    // Brings `frame` (which holds the previous frame) up to the next frame.
    virtual void Step(PadHostFrame& frame) = 0;
    // Switches the rumble motor of the remote on a port on or off.
    virtual void SetMotor(int port, bool on) = 0;
    // The frame of a replay that the next Step applies; -1 for live devices.
    virtual int ReplayFrame() const { return -1; }
};

// Installs the back end the next KPADInit opens (the caller keeps ownership);
// null returns to the host's choice: the script of --input when one is given,
// SDL devices when a window is open (not --headless), else none.
void PadHostSetBackend(PadBackend* backend);
// The back end of the host's choice (Platform/Pad/PadHost.cpp); KPADInit opens
// it when none is installed.
std::unique_ptr<PadBackend> PadHostOpenDefaultBackend();
