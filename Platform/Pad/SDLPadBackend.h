// The real back end: the keyboard, the mouse and SDL game controllers stand in
// for the console's controllers. Port 0 is the keyboard's first player and the
// mouse together with the first game controller; port 1 the keyboard's second
// player (the numeric keypad) with the second controller; further controllers
// take ports 2 and 3. Keys and mouse buttons come from the window's events
// (HostKeys), so a press shorter than a frame is not lost. F1 to F5
// choose what every port is (remote with nunchuk, remote alone, remote with
// classic controller, GameCube pad, balance board) and F6 plugs a motion-plus
// in or out. Platform/Pad/README.md has the whole mapping.
#pragma once

#include "Platform/Pad/HostKeys.h"
#include "Platform/Pad/PadBackend.h"

#include <memory>

typedef struct _SDL_GameController SDL_GameController;

class SDLPadBackend : public PadBackend
{
public:
    // Starts SDL's game-controller and sensor support and takes the window's
    // key and mouse events; null (after a report) when SDL cannot.
    static std::unique_ptr<SDLPadBackend> Open();
    ~SDLPadBackend() override;
    SDLPadBackend(const SDLPadBackend&) = delete;
    SDLPadBackend& operator=(const SDLPadBackend&) = delete;

    void Step(PadHostFrame& frame) override;
    void SetMotor(int port, bool on) override;

    enum class Mode
    {
        REMOTE_NUNCHUK,
        REMOTE,
        REMOTE_CLASSIC,
        GAMECUBE,
        BALANCE_BOARD,
    };

    // A remote held in the hand, steered by keys or a stick where the controller
    // has no motion sensors: radians, springing back to rest when let go.
    struct HeldRemote
    {
        float pitch = 0.0f; // nose up
        float yaw = 0.0f;   // nose right
        float roll = 0.0f;  // clockwise seen from behind
        float swing = 0.0f; // seconds left of the remote's swing
        float shake = 0.0f; // seconds left of the nunchuk's shake
        bool sideways = false;
        PadVec2 pointer{0.0f, 0.0f}; // where the pointer keys left the pointer, -1 to 1
    };

private:
    SDLPadBackend() = default;

    struct Slot
    {
        SDL_GameController* controller = nullptr;
        int instance = -1; // SDL joystick instance id
        bool hasAccel = false;
        bool hasGyro = false;
        bool motor = false;
        HeldRemote held;
    };

    // The window's events (Platform::WindowSetEventListener).
    static void OnEvent(const SDL_Event& event, void* backend);
    void UpdateControllers();
    void ReadSlot(int port, PadHostFrame& frame, float dt);

    Slot slots_[WPAD_MAX_PORTS];
    HostKeys keys_;
    Mode mode_ = Mode::REMOTE_NUNCHUK;
    bool motionPlus_ = false;
    bool standing_ = true; // someone stands on the keyboard's balance board
    static constexpr int kToggleKeys = 7; // F1-F6 and 0
    bool toggleKeysDown_[kToggleKeys] = {};
    unsigned long long lastCounter_ = 0;
};
