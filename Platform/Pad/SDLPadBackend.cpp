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
constexpr float kWalkTilt = 0.5f;              // the stick's tilt from its keys with the walk key held
constexpr float kPointerSpeed = 1.0f;          // pointer keys: screen half-widths per second
const SDL_Scancode kNoDirectionKeys[4] = {SDL_SCANCODE_UNKNOWN, SDL_SCANCODE_UNKNOWN, SDL_SCANCODE_UNKNOWN,
                                 SDL_SCANCODE_UNKNOWN};

// A key of the port's set (HostKeySet) and the bit it sets.
struct KeyBit
{
    SDL_Scancode HostKeySet::*key;
    uint32_t bit;
};
struct PadBit
{
    SDL_GameControllerButton button;
    uint32_t bit;
};

// --- Keyboard -----------------------------------------------------------------------

const KeyBit kRemoteKeys[] = {
    {&HostKeySet::a, REMOTE_A},         {&HostKeySet::b, REMOTE_B},         {&HostKeySet::one, REMOTE_ONE},
    {&HostKeySet::two, REMOTE_TWO},     {&HostKeySet::plus, REMOTE_PLUS},   {&HostKeySet::minus, REMOTE_MINUS},
    {&HostKeySet::home, REMOTE_HOME},   {&HostKeySet::c, REMOTE_C},         {&HostKeySet::z, REMOTE_Z},
};
const KeyBit kClassicKeys[] = {
    {&HostKeySet::a, CLASSIC_A},        {&HostKeySet::b, CLASSIC_B},        {&HostKeySet::one, CLASSIC_X},
    {&HostKeySet::two, CLASSIC_Y},      {&HostKeySet::z, CLASSIC_ZL},       {&HostKeySet::c, CLASSIC_ZR},
    {&HostKeySet::plus, CLASSIC_PLUS},  {&HostKeySet::minus, CLASSIC_MINUS}, {&HostKeySet::home, CLASSIC_HOME},
};
const KeyBit kGameCubeKeys[] = {
    {&HostKeySet::a, GAMECUBE_A},       {&HostKeySet::b, GAMECUBE_B},       {&HostKeySet::one, GAMECUBE_X},
    {&HostKeySet::two, GAMECUBE_Y},     {&HostKeySet::z, GAMECUBE_Z},       {&HostKeySet::plus, GAMECUBE_START},
};
// The d-pad's bits in the order of HostKeySet::dpad: left, right, down, up.
const uint32_t kRemoteDpad[4] = {REMOTE_LEFT, REMOTE_RIGHT, REMOTE_DOWN, REMOTE_UP};
const uint32_t kClassicDpad[4] = {CLASSIC_LEFT, CLASSIC_RIGHT, CLASSIC_DOWN, CLASSIC_UP};
const uint32_t kGameCubeDpad[4] = {GAMECUBE_LEFT, GAMECUBE_RIGHT, GAMECUBE_DOWN, GAMECUBE_UP};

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
    const HostKeys* keys = nullptr;
    const HostKeySet* set = nullptr; // the port's keys; null: the port has none
    SDL_GameController* pad = nullptr;

    bool Key(SDL_Scancode key) const { return set && keys->Held(key); }
    bool Button(SDL_GameControllerButton button) const { return pad && SDL_GameControllerGetButton(pad, button); }

    template <size_t K, size_t P>
    uint32_t Bits(const KeyBit (&keyTable)[K], const uint32_t (&dpad)[4], const PadBit (&padTable)[P]) const
    {
        uint32_t bits = 0;
        if (set)
        {
            for (const KeyBit& k : keyTable)
                bits |= Key(set->*k.key) ? k.bit : 0;
            for (int i = 0; i < 4; ++i)
                bits |= Key(set->dpad[i]) ? dpad[i] : 0;
        }
        for (const PadBit& p : padTable)
            bits |= Button(p.button) ? p.bit : 0;
        return bits;
    }

    float Axis(SDL_GameControllerAxis axis) const
    {
        return pad ? std::clamp(SDL_GameControllerGetAxis(pad, axis) / 32767.0f, -1.0f, 1.0f) : 0.0f;
    }
    // Four keys (left, right, down, up) as a stick, y up: full tilt in their
    // direction (a diagonal too), half with `walk` held.
    PadVec2 KeyStick(const SDL_Scancode (&keys)[4], SDL_Scancode walk) const
    {
        const float x = static_cast<float>(Key(keys[1]) - Key(keys[0]));
        const float y = static_cast<float>(Key(keys[3]) - Key(keys[2]));
        const float length = std::sqrt(x * x + y * y);
        if (length == 0.0f)
            return {0.0f, 0.0f};
        const float tilt = Key(walk) ? kWalkTilt : 1.0f;
        return {x * tilt / length, y * tilt / length};
    }
    // The keys and a controller's stick together.
    PadVec2 Stick(const SDL_Scancode (&keys)[4], SDL_Scancode walk, SDL_GameControllerAxis x,
                  SDL_GameControllerAxis y) const
    {
        const PadVec2 k = set ? KeyStick(keys, walk) : PadVec2{0.0f, 0.0f};
        return {std::clamp(k.x + Axis(x), -1.0f, 1.0f), std::clamp(k.y - Axis(y), -1.0f, 1.0f)};
    }
    PadVec2 LeftStick() const
    {
        return Stick(set ? set->stick : kNoDirectionKeys, set ? set->walk : SDL_SCANCODE_UNKNOWN, SDL_CONTROLLER_AXIS_LEFTX,
                     SDL_CONTROLLER_AXIS_LEFTY);
    }
    PadVec2 RightStick() const
    {
        return Stick(set ? set->tilt : kNoDirectionKeys, SDL_SCANCODE_UNKNOWN, SDL_CONTROLLER_AXIS_RIGHTX,
                     SDL_CONTROLLER_AXIS_RIGHTY);
    }
    // A trigger's travel 0..1: its key pressed all the way, or the controller's.
    float Trigger(int side, SDL_GameControllerAxis axis) const
    {
        return set && Key(set->triggers[side]) ? 1.0f : std::max(Axis(axis), 0.0f);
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
    std::unique_ptr<SDLPadBackend> backend(new SDLPadBackend());
    Platform::WindowSetEventListener(&SDLPadBackend::OnEvent, backend.get());
    return backend;
}

SDLPadBackend::~SDLPadBackend()
{
    Platform::WindowSetEventListener(nullptr, nullptr);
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

void SDLPadBackend::OnEvent(const SDL_Event& event, void* backend)
{
    static_cast<SDLPadBackend*>(backend)->keys_.OnEvent(event);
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
    const SDL_Scancode toggles[] = {SDL_SCANCODE_F1, SDL_SCANCODE_F2, SDL_SCANCODE_F3, SDL_SCANCODE_F4,
                                    SDL_SCANCODE_F5, SDL_SCANCODE_F6, SDL_SCANCODE_0};
    static_assert(std::size(toggles) == kToggleKeys);
    for (int i = 0; i < kToggleKeys; ++i)
    {
        const bool down = keys_.Held(toggles[i]);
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
    keys_.FrameRead();
}

void SDLPadBackend::ReadSlot(int port, PadHostFrame& frame, float dt)
{
    Slot& slot = slots_[port];
    PadHostRemote& r = frame.remote[port] = PadHostRemote();
    PadHostGameCube& g = frame.gamecube[port] = PadHostGameCube();

    HostInput in;
    in.keys = &keys_;
    in.set = port < kHostKeyboardPorts ? &HostKeySet::ForPort(port) : nullptr;
    in.pad = slot.controller;
    if (!in.set && !in.pad)
        return;
    if (slot.motor && slot.controller)
        SDL_GameControllerRumble(slot.controller, kRumbleStrength, kRumbleStrength, kRumbleMs);

    if (mode_ == Mode::GAMECUBE)
    {
        g.present = true;
        g.buttons = static_cast<uint16_t>(in.Bits(kGameCubeKeys, kGameCubeDpad, kGameCubePad));
        const PadVec2 main = in.LeftStick(), c = in.RightStick();
        g.stickX = GameCubeAxis(main.x);
        g.stickY = GameCubeAxis(main.y);
        g.cStickX = GameCubeAxis(c.x);
        g.cStickY = GameCubeAxis(c.y);
        const float l = in.Trigger(0, SDL_CONTROLLER_AXIS_TRIGGERLEFT);
        const float rt = in.Trigger(1, SDL_CONTROLLER_AXIS_TRIGGERRIGHT);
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
        r.classicButtons = in.Bits(kClassicKeys, kClassicDpad, kClassicPad);
        r.classicLeft = in.LeftStick();
        r.classicRight = in.RightStick();
        r.classicTriggerL = in.Trigger(0, SDL_CONTROLLER_AXIS_TRIGGERLEFT);
        r.classicTriggerR = in.Trigger(1, SDL_CONTROLLER_AXIS_TRIGGERRIGHT);
        r.classicButtons |= (r.classicTriggerL >= kTriggerClick ? CLASSIC_L : 0) |
                            (r.classicTriggerR >= kTriggerClick ? CLASSIC_R : 0);
        return;
    }

    // A remote, alone or with a nunchuk or standing for a balance board.
    r.buttons = in.Bits(kRemoteKeys, kRemoteDpad, kRemotePad);
    if (in.Axis(SDL_CONTROLLER_AXIS_TRIGGERLEFT) >= 0.5f)
        r.buttons |= REMOTE_Z;
    const bool mouse = in.set && in.set->mouse;
    if (mouse)
        r.buttons |= (keys_.MouseHeld(SDL_BUTTON_LEFT) ? REMOTE_A : 0) | (keys_.MouseHeld(SDL_BUTTON_RIGHT) ? REMOTE_B : 0);

    // The held remote: turned by the right stick (or its keys), unless the
    // controller measures its own motion.
    HeldRemote& h = slot.held;
    const PadVec2 tilt = mode_ == Mode::BALANCE_BOARD ? PadVec2{0.0f, 0.0f} : in.RightStick();
    const float turn = in.set ? static_cast<float>(in.Key(in.set->turn[1]) - in.Key(in.set->turn[0])) : 0.0f;
    const float pitch = h.pitch, yaw = h.yaw, roll = h.roll;
    h.pitch = Approach(h.pitch, tilt.y * kMaxTilt, dt);
    h.roll = Approach(h.roll, tilt.x * kMaxTilt, dt);
    h.yaw = Approach(h.yaw, turn * kMaxYaw, dt);

    const bool sideways = (in.set && in.Key(in.set->swingSideways)) || in.Button(SDL_CONTROLLER_BUTTON_RIGHTSTICK);
    const bool swing =
        sideways || (in.set && in.Key(in.set->swing)) || in.Button(SDL_CONTROLLER_BUTTON_RIGHTSHOULDER);
    if (h.swing <= 0.0f && swing)
    {
        h.swing = kSwingSeconds;
        h.sideways = sideways;
    }
    else
        h.swing = std::max(h.swing - dt, 0.0f);
    const bool shake = (in.set && in.Key(in.set->nunchukSwing)) || in.Button(SDL_CONTROLLER_BUTTON_LEFTSTICK);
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

    // The pointer: the mouse while it is over the window, or the port's
    // pointer keys, which move it over the screen and leave it where it is.
    const float seenRoll = std::atan2(-r.acc.x, -r.acc.y);
    SDL_Window* window = Platform::WindowGet();
    if (mouse && window && SDL_GetMouseFocus() == window)
    {
        int x = 0, y = 0, w = 1, hgt = 1;
        SDL_GetMouseState(&x, &y);
        SDL_GetWindowSize(window, &w, &hgt);
        r.pointerSeen = true;
        r.pointer = {2.0f * x / std::max(w, 1) - 1.0f, 2.0f * y / std::max(hgt, 1) - 1.0f};
        r.horizon = {std::cos(seenRoll), std::sin(seenRoll)};
    }
    else if (in.set && in.set->pointer[0] != SDL_SCANCODE_UNKNOWN)
    {
        // Screen y grows downward; the keys' stick has y up.
        const PadVec2 move = in.KeyStick(in.set->pointer, SDL_SCANCODE_UNKNOWN);
        h.pointer = {std::clamp(h.pointer.x + move.x * kPointerSpeed * dt, -1.0f, 1.0f),
                     std::clamp(h.pointer.y - move.y * kPointerSpeed * dt, -1.0f, 1.0f)};
        r.pointerSeen = true;
        r.pointer = h.pointer;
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
