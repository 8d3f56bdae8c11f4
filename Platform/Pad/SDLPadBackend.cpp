// Host devices as console controllers: keyboard and mouse (port 0) and SDL game
// controllers, mapped per mode to a remote and its attachments, a GameCube pad
// or a balance board.
#include "Platform/Pad/SDLPadBackend.h"

#include "Platform/OS/OS.h"
#include "Platform/Pad/PadVec.h"
#include "Platform/Window/Window.h"

#include <SDL.h>

#include <algorithm>
#include <cmath>

namespace {

constexpr float kGravity = 9.80665f; // m/s^2 per g
constexpr float kDegrees = kPadTwoPi / 360.0f;
constexpr float kMaxTilt = 60.0f * kDegrees;   // pitch and roll of the held remote at full deflection
constexpr float kMaxYaw = 45.0f * kDegrees;
constexpr float kTurnRate = 240.0f * kDegrees; // radians per second towards the deflection
constexpr float kSwingSeconds = 0.15f;         // one swing: speeding up, then slowing down
constexpr float kSwingG = 3.0f;                // acceleration of a swing, g
constexpr float kBoardWeight = 60.0f;          // kg on the keyboard's balance board
constexpr float kBoardLean = 0.9f;             // centre of balance at full lean
constexpr float kTriggerClick = 0.95f;         // trigger travel that clicks its end stop
constexpr Uint16 kRumbleStrength = 0xC000;
constexpr Uint32 kRumbleMs = 1000;             // renewed every frame while the motor runs

struct KeyBit
{
    SDL_Scancode key;
    uint32_t bit;
};
struct PadBit
{
    SDL_GameControllerButton button;
    uint32_t bit;
};

// --- Keyboard (port 0) ------------------------------------------------------------

const KeyBit kRemoteKeys[] = {
    {SDL_SCANCODE_SPACE, REMOTE_A},      {SDL_SCANCODE_LSHIFT, REMOTE_B},   {SDL_SCANCODE_1, REMOTE_ONE},
    {SDL_SCANCODE_2, REMOTE_TWO},        {SDL_SCANCODE_RETURN, REMOTE_PLUS}, {SDL_SCANCODE_BACKSPACE, REMOTE_MINUS},
    {SDL_SCANCODE_ESCAPE, REMOTE_HOME},  {SDL_SCANCODE_UP, REMOTE_UP},      {SDL_SCANCODE_DOWN, REMOTE_DOWN},
    {SDL_SCANCODE_LEFT, REMOTE_LEFT},    {SDL_SCANCODE_RIGHT, REMOTE_RIGHT}, {SDL_SCANCODE_C, REMOTE_C},
    {SDL_SCANCODE_Z, REMOTE_Z},
};
const KeyBit kClassicKeys[] = {
    {SDL_SCANCODE_SPACE, CLASSIC_A},     {SDL_SCANCODE_LSHIFT, CLASSIC_B},   {SDL_SCANCODE_1, CLASSIC_X},
    {SDL_SCANCODE_2, CLASSIC_Y},         {SDL_SCANCODE_Z, CLASSIC_ZL},       {SDL_SCANCODE_C, CLASSIC_ZR},
    {SDL_SCANCODE_RETURN, CLASSIC_PLUS}, {SDL_SCANCODE_BACKSPACE, CLASSIC_MINUS}, {SDL_SCANCODE_ESCAPE, CLASSIC_HOME},
    {SDL_SCANCODE_UP, CLASSIC_UP},       {SDL_SCANCODE_DOWN, CLASSIC_DOWN},  {SDL_SCANCODE_LEFT, CLASSIC_LEFT},
    {SDL_SCANCODE_RIGHT, CLASSIC_RIGHT},
};
const KeyBit kGameCubeKeys[] = {
    {SDL_SCANCODE_SPACE, GAMECUBE_A},     {SDL_SCANCODE_LSHIFT, GAMECUBE_B}, {SDL_SCANCODE_1, GAMECUBE_X},
    {SDL_SCANCODE_2, GAMECUBE_Y},         {SDL_SCANCODE_Z, GAMECUBE_Z},      {SDL_SCANCODE_RETURN, GAMECUBE_START},
    {SDL_SCANCODE_UP, GAMECUBE_UP},       {SDL_SCANCODE_DOWN, GAMECUBE_DOWN}, {SDL_SCANCODE_LEFT, GAMECUBE_LEFT},
    {SDL_SCANCODE_RIGHT, GAMECUBE_RIGHT},
};

// --- Game controllers (positions of the face buttons: south, east, west, north) ---

const PadBit kRemotePad[] = {
    {SDL_CONTROLLER_BUTTON_A, REMOTE_A},          {SDL_CONTROLLER_BUTTON_B, REMOTE_B},
    {SDL_CONTROLLER_BUTTON_X, REMOTE_ONE},        {SDL_CONTROLLER_BUTTON_Y, REMOTE_TWO},
    {SDL_CONTROLLER_BUTTON_START, REMOTE_PLUS},   {SDL_CONTROLLER_BUTTON_BACK, REMOTE_MINUS},
    {SDL_CONTROLLER_BUTTON_GUIDE, REMOTE_HOME},   {SDL_CONTROLLER_BUTTON_DPAD_UP, REMOTE_UP},
    {SDL_CONTROLLER_BUTTON_DPAD_DOWN, REMOTE_DOWN}, {SDL_CONTROLLER_BUTTON_DPAD_LEFT, REMOTE_LEFT},
    {SDL_CONTROLLER_BUTTON_DPAD_RIGHT, REMOTE_RIGHT}, {SDL_CONTROLLER_BUTTON_LEFTSHOULDER, REMOTE_C},
};
const PadBit kClassicPad[] = {
    {SDL_CONTROLLER_BUTTON_B, CLASSIC_A},          {SDL_CONTROLLER_BUTTON_A, CLASSIC_B},
    {SDL_CONTROLLER_BUTTON_Y, CLASSIC_X},          {SDL_CONTROLLER_BUTTON_X, CLASSIC_Y},
    {SDL_CONTROLLER_BUTTON_LEFTSHOULDER, CLASSIC_ZL}, {SDL_CONTROLLER_BUTTON_RIGHTSHOULDER, CLASSIC_ZR},
    {SDL_CONTROLLER_BUTTON_START, CLASSIC_PLUS},   {SDL_CONTROLLER_BUTTON_BACK, CLASSIC_MINUS},
    {SDL_CONTROLLER_BUTTON_GUIDE, CLASSIC_HOME},   {SDL_CONTROLLER_BUTTON_DPAD_UP, CLASSIC_UP},
    {SDL_CONTROLLER_BUTTON_DPAD_DOWN, CLASSIC_DOWN}, {SDL_CONTROLLER_BUTTON_DPAD_LEFT, CLASSIC_LEFT},
    {SDL_CONTROLLER_BUTTON_DPAD_RIGHT, CLASSIC_RIGHT},
};
const PadBit kGameCubePad[] = {
    {SDL_CONTROLLER_BUTTON_A, GAMECUBE_A},          {SDL_CONTROLLER_BUTTON_X, GAMECUBE_B},
    {SDL_CONTROLLER_BUTTON_B, GAMECUBE_X},          {SDL_CONTROLLER_BUTTON_Y, GAMECUBE_Y},
    {SDL_CONTROLLER_BUTTON_RIGHTSHOULDER, GAMECUBE_Z}, {SDL_CONTROLLER_BUTTON_START, GAMECUBE_START},
    {SDL_CONTROLLER_BUTTON_DPAD_UP, GAMECUBE_UP},   {SDL_CONTROLLER_BUTTON_DPAD_DOWN, GAMECUBE_DOWN},
    {SDL_CONTROLLER_BUTTON_DPAD_LEFT, GAMECUBE_LEFT}, {SDL_CONTROLLER_BUTTON_DPAD_RIGHT, GAMECUBE_RIGHT},
};

// The host's input for one port this frame: keys (port 0 only) and the controller.
struct HostInput
{
    const Uint8* keys = nullptr;
    SDL_GameController* pad = nullptr;

    bool Key(SDL_Scancode key) const { return keys && keys[key]; }
    bool Button(SDL_GameControllerButton button) const { return pad && SDL_GameControllerGetButton(pad, button); }

    template <size_t K, size_t P>
    uint32_t Bits(const KeyBit (&keyTable)[K], const PadBit (&padTable)[P]) const
    {
        uint32_t bits = 0;
        for (const KeyBit& k : keyTable)
            bits |= Key(k.key) ? k.bit : 0;
        for (const PadBit& p : padTable)
            bits |= Button(p.button) ? p.bit : 0;
        return bits;
    }

    float Axis(SDL_GameControllerAxis axis) const
    {
        return pad ? std::clamp(SDL_GameControllerGetAxis(pad, axis) / 32767.0f, -1.0f, 1.0f) : 0.0f;
    }
    // Keys (negative, positive) and a controller stick, y up.
    PadVec2 Stick(SDL_Scancode left, SDL_Scancode right, SDL_Scancode down, SDL_Scancode up,
                  SDL_GameControllerAxis x, SDL_GameControllerAxis y) const
    {
        const float kx = static_cast<float>(Key(right) - Key(left));
        const float ky = static_cast<float>(Key(up) - Key(down));
        return {std::clamp(kx + Axis(x), -1.0f, 1.0f), std::clamp(ky - Axis(y), -1.0f, 1.0f)};
    }
    PadVec2 LeftStick() const
    {
        return Stick(SDL_SCANCODE_A, SDL_SCANCODE_D, SDL_SCANCODE_S, SDL_SCANCODE_W, SDL_CONTROLLER_AXIS_LEFTX,
                     SDL_CONTROLLER_AXIS_LEFTY);
    }
    PadVec2 RightStick() const
    {
        return Stick(SDL_SCANCODE_J, SDL_SCANCODE_L, SDL_SCANCODE_K, SDL_SCANCODE_I, SDL_CONTROLLER_AXIS_RIGHTX,
                     SDL_CONTROLLER_AXIS_RIGHTY);
    }
    // A trigger's travel 0..1: its key pressed all the way, or the controller's.
    float Trigger(SDL_Scancode key, SDL_GameControllerAxis axis) const
    {
        return Key(key) ? 1.0f : std::max(Axis(axis), 0.0f);
    }
};

// Moves an angle towards its target at the turning rate.
float Approach(float angle, float target, float dt)
{
    const float step = kTurnRate * dt;
    return angle + std::clamp(target - angle, -step, step);
}

// What a remote at rest with this pitch and roll reads: the direction of gravity
// in its own frame (x left, y up, z forward).
PadVec3 GravityAt(float pitch, float roll)
{
    return {-std::sin(roll) * std::cos(pitch), -std::cos(roll) * std::cos(pitch), -std::sin(pitch)};
}

// The change a swing adds to the reading while it lasts: speeding up along dir,
// then slowing down. The reading moves against the acceleration.
PadVec3 SwingReading(float left, PadVec3 dir)
{
    if (left <= 0.0f)
        return {0.0f, 0.0f, 0.0f};
    const float a = left > kSwingSeconds * 0.5f ? kSwingG : -kSwingG;
    return dir * -a;
}

int8_t GameCubeAxis(float v)
{
    return static_cast<int8_t>(std::lround(std::clamp(v, -1.0f, 1.0f) * 100.0f));
}

uint8_t GameCubeTrigger(float v)
{
    return static_cast<uint8_t>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f));
}

} // namespace

std::unique_ptr<SDLPadBackend> SDLPadBackend::Open()
{
    if (SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER | SDL_INIT_SENSOR) != 0)
    {
        OSReport("qx: no game controllers: %s\n", SDL_GetError());
        return nullptr;
    }
    return std::unique_ptr<SDLPadBackend>(new SDLPadBackend());
}

SDLPadBackend::~SDLPadBackend()
{
    for (Slot& slot : slots_)
    {
        if (slot.controller)
            SDL_GameControllerClose(slot.controller);
    }
    SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER | SDL_INIT_SENSOR);
}

void SDLPadBackend::UpdateControllers()
{
    for (Slot& slot : slots_)
    {
        if (slot.controller && !SDL_GameControllerGetAttached(slot.controller))
        {
            SDL_GameControllerClose(slot.controller);
            slot = Slot();
        }
    }
    const int count = SDL_NumJoysticks();
    for (int i = 0; i < count; ++i)
    {
        if (!SDL_IsGameController(i))
            continue;
        const int instance = SDL_JoystickGetDeviceInstanceID(i);
        const auto open = [&](const Slot& s) { return s.controller && s.instance == instance; };
        if (std::any_of(std::begin(slots_), std::end(slots_), open))
            continue;
        Slot* free = std::find_if(std::begin(slots_), std::end(slots_), [](const Slot& s) { return !s.controller; });
        if (free == std::end(slots_))
            return;
        SDL_GameController* controller = SDL_GameControllerOpen(i);
        if (!controller)
            continue;
        *free = Slot();
        free->controller = controller;
        free->instance = instance;
        free->hasAccel = SDL_GameControllerHasSensor(controller, SDL_SENSOR_ACCEL) &&
                         SDL_GameControllerSetSensorEnabled(controller, SDL_SENSOR_ACCEL, SDL_TRUE) == 0;
        free->hasGyro = SDL_GameControllerHasSensor(controller, SDL_SENSOR_GYRO) &&
                        SDL_GameControllerSetSensorEnabled(controller, SDL_SENSOR_GYRO, SDL_TRUE) == 0;
        OSReport("qx: game controller '%s' is port %d\n", SDL_GameControllerName(controller),
                 static_cast<int>(free - slots_));
    }
}

void SDLPadBackend::Step(PadHostFrame& frame)
{
    const Uint64 now = SDL_GetPerformanceCounter();
    frame.dt = lastCounter_ ? static_cast<float>(now - lastCounter_) / static_cast<float>(SDL_GetPerformanceFrequency())
                            : 1.0f / 60.0f;
    lastCounter_ = now;
    if (!Platform::WindowGet())
        SDL_GameControllerUpdate(); // no window pumps events for the controllers
    UpdateControllers();

    // F1-F5 choose the mode of every port, F6 plugs motion-plus in or out, 0
    // steps onto or off the keyboard's balance board.
    const Uint8* keys = SDL_GetKeyboardState(nullptr);
    const SDL_Scancode toggles[] = {SDL_SCANCODE_F1, SDL_SCANCODE_F2, SDL_SCANCODE_F3, SDL_SCANCODE_F4,
                                    SDL_SCANCODE_F5, SDL_SCANCODE_F6, SDL_SCANCODE_0};
    static_assert(std::size(toggles) == kToggleKeys);
    for (int i = 0; i < kToggleKeys; ++i)
    {
        const bool down = keys[toggles[i]] != 0;
        if (down && !toggleKeysDown_[i])
        {
            if (i < 5)
                mode_ = static_cast<Mode>(i);
            else if (i == 5)
                motionPlus_ = !motionPlus_;
            else
                standing_ = !standing_;
        }
        toggleKeysDown_[i] = down;
    }

    for (int port = 0; port < WPAD_MAX_PORTS; ++port)
        ReadSlot(port, frame, frame.dt);
}

void SDLPadBackend::ReadSlot(int port, PadHostFrame& frame, float dt)
{
    Slot& slot = slots_[port];
    PadHostRemote& r = frame.remote[port] = PadHostRemote();
    PadHostGameCube& g = frame.gamecube[port] = PadHostGameCube();

    HostInput in;
    in.keys = port == 0 ? SDL_GetKeyboardState(nullptr) : nullptr;
    in.pad = slot.controller;
    if (!in.keys && !in.pad)
        return;
    if (slot.motor && slot.controller)
        SDL_GameControllerRumble(slot.controller, kRumbleStrength, kRumbleStrength, kRumbleMs);

    if (mode_ == Mode::GAMECUBE)
    {
        g.present = true;
        g.buttons = static_cast<uint16_t>(in.Bits(kGameCubeKeys, kGameCubePad));
        const PadVec2 main = in.LeftStick(), c = in.RightStick();
        g.stickX = GameCubeAxis(main.x);
        g.stickY = GameCubeAxis(main.y);
        g.cStickX = GameCubeAxis(c.x);
        g.cStickY = GameCubeAxis(c.y);
        const float l = in.Trigger(SDL_SCANCODE_Q, SDL_CONTROLLER_AXIS_TRIGGERLEFT);
        const float rt = in.Trigger(SDL_SCANCODE_E, SDL_CONTROLLER_AXIS_TRIGGERRIGHT);
        g.triggerL = GameCubeTrigger(l);
        g.triggerR = GameCubeTrigger(rt);
        g.buttons |= (l >= kTriggerClick ? GAMECUBE_L : 0) | (rt >= kTriggerClick ? GAMECUBE_R : 0);
        return;
    }

    r.present = true;
    r.motionPlus = motionPlus_ && mode_ != Mode::BALANCE_BOARD;

    if (mode_ == Mode::REMOTE_CLASSIC)
    {
        r.attachment = WPAD_ATTACH_CLASSIC;
        r.classicButtons = in.Bits(kClassicKeys, kClassicPad);
        r.classicLeft = in.LeftStick();
        r.classicRight = in.RightStick();
        r.classicTriggerL = in.Trigger(SDL_SCANCODE_Q, SDL_CONTROLLER_AXIS_TRIGGERLEFT);
        r.classicTriggerR = in.Trigger(SDL_SCANCODE_E, SDL_CONTROLLER_AXIS_TRIGGERRIGHT);
        r.classicButtons |= (r.classicTriggerL >= kTriggerClick ? CLASSIC_L : 0) |
                            (r.classicTriggerR >= kTriggerClick ? CLASSIC_R : 0);
        return;
    }

    // A remote, alone or with a nunchuk or standing for a balance board.
    r.buttons = in.Bits(kRemoteKeys, kRemotePad);
    if (in.Axis(SDL_CONTROLLER_AXIS_TRIGGERLEFT) >= 0.5f)
        r.buttons |= REMOTE_Z;
    if (in.keys)
    {
        const Uint32 mouse = SDL_GetMouseState(nullptr, nullptr);
        r.buttons |= (mouse & SDL_BUTTON_LMASK ? REMOTE_A : 0) | (mouse & SDL_BUTTON_RMASK ? REMOTE_B : 0);
    }

    // The held remote: turned by the right stick (or I J K L) and U / O, unless
    // the controller measures its own motion.
    HeldRemote& h = slot.held;
    const PadVec2 tilt = mode_ == Mode::BALANCE_BOARD ? PadVec2{0.0f, 0.0f} : in.RightStick();
    const float turn = static_cast<float>(in.Key(SDL_SCANCODE_O) - in.Key(SDL_SCANCODE_U));
    const float pitch = h.pitch, yaw = h.yaw, roll = h.roll;
    h.pitch = Approach(h.pitch, tilt.y * kMaxTilt, dt);
    h.roll = Approach(h.roll, tilt.x * kMaxTilt, dt);
    h.yaw = Approach(h.yaw, turn * kMaxYaw, dt);

    const bool swing = in.Key(SDL_SCANCODE_R) || in.Key(SDL_SCANCODE_T) ||
                       in.Button(SDL_CONTROLLER_BUTTON_RIGHTSHOULDER) || in.Button(SDL_CONTROLLER_BUTTON_RIGHTSTICK);
    if (h.swing <= 0.0f && swing)
    {
        h.swing = kSwingSeconds;
        h.sideways = in.Key(SDL_SCANCODE_T) || in.Button(SDL_CONTROLLER_BUTTON_RIGHTSTICK);
    }
    else
        h.swing = std::max(h.swing - dt, 0.0f);
    const bool shake = in.Key(SDL_SCANCODE_F) || in.Button(SDL_CONTROLLER_BUTTON_LEFTSTICK);
    h.shake = h.shake <= 0.0f && shake ? kSwingSeconds : std::max(h.shake - dt, 0.0f);

    const PadVec3 swingDir = h.sideways ? PadVec3{-1.0f, 0.0f, 0.0f} : PadVec3{0.0f, -1.0f, 0.0f};
    float sensor[3];
    if (slot.hasAccel && SDL_GameControllerGetSensorData(slot.controller, SDL_SENSOR_ACCEL, sensor, 3) == 0)
        r.acc = {sensor[0] / kGravity, -sensor[1] / kGravity, sensor[2] / kGravity};
    else
        r.acc = GravityAt(h.pitch, h.roll);
    r.acc = r.acc + SwingReading(h.swing, swingDir);

    if (slot.hasGyro && SDL_GameControllerGetSensorData(slot.controller, SDL_SENSOR_GYRO, sensor, 3) == 0)
        r.gyro = {sensor[0] / kPadTwoPi, -sensor[1] / kPadTwoPi, -sensor[2] / kPadTwoPi};
    else if (dt > 0.0f)
        r.gyro = {(h.pitch - pitch) / (dt * kPadTwoPi), (h.yaw - yaw) / (dt * kPadTwoPi), (h.roll - roll) / (dt * kPadTwoPi)};

    // The mouse is port 0's pointer while it is over the window.
    SDL_Window* window = Platform::WindowGet();
    if (in.keys && window && SDL_GetMouseFocus() == window)
    {
        int x = 0, y = 0, w = 1, hgt = 1;
        SDL_GetMouseState(&x, &y);
        SDL_GetWindowSize(window, &w, &hgt);
        r.pointerSeen = true;
        r.pointer = {2.0f * x / std::max(w, 1) - 1.0f, 2.0f * y / std::max(hgt, 1) - 1.0f};
        const float seenRoll = std::atan2(-r.acc.x, -r.acc.y);
        r.horizon = {std::cos(seenRoll), std::sin(seenRoll)};
    }

    if (mode_ == Mode::REMOTE_NUNCHUK)
    {
        r.attachment = WPAD_ATTACH_NUNCHUK;
        r.nunchukStick = in.LeftStick();
        r.nunchukAcc = PadVec3{0.0f, -1.0f, 0.0f} + SwingReading(h.shake, {-1.0f, 0.0f, 0.0f});
    }
    else if (mode_ == Mode::BALANCE_BOARD)
    {
        // Four loads whose centre of balance is the lean: each sensor carries a
        // quarter of the weight, more on the side leaned towards.
        r.attachment = WPAD_ATTACH_BALANCE_BOARD;
        const bool offBoard = !standing_ || in.Button(SDL_CONTROLLER_BUTTON_LEFTSHOULDER);
        const float weight = offBoard ? 0.0f : kBoardWeight;
        const PadVec2 first = in.LeftStick(), second = in.RightStick();
        const float cx = std::clamp(first.x + second.x, -1.0f, 1.0f) * kBoardLean;
        const float cy = std::clamp(first.y + second.y, -1.0f, 1.0f) * kBoardLean;
        const float side[4][2] = {{1, 1}, {1, -1}, {-1, 1}, {-1, -1}}; // right/left, front/back
        for (int i = 0; i < 4; ++i)
            r.boardLoad[i] = std::max(weight * 0.25f * (1.0f + side[i][0] * cx + side[i][1] * cy), 0.0f);
    }
}

void SDLPadBackend::SetMotor(int port, bool on)
{
    if (port < 0 || port >= WPAD_MAX_PORTS)
        return;
    Slot& slot = slots_[port];
    slot.motor = on;
    if (slot.controller)
        SDL_GameControllerRumble(slot.controller, on ? kRumbleStrength : 0, on ? kRumbleStrength : 0,
                                 on ? kRumbleMs : 0);
}
