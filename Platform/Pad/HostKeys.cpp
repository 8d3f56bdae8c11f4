// Keys and mouse buttons from the window's events, and the keys of each port.
#include "Platform/Pad/HostKeys.h"

#include <iterator>
#include <string>

// Keeps two records of each key and button: whether it is down now, and whether it went down since
// the last FrameRead. The second keeps a tap that starts and ends between two reads from being
// lost.
void HostKeys::OnEvent(const SDL_Event& event)
{
    switch (event.type)
    {
    case SDL_KEYDOWN:
    case SDL_KEYUP:
    {
        const SDL_Scancode key = event.key.keysym.scancode;
        // The scancode indexes the key records below, so anything outside their range is dropped
        // here.
        if (key <= SDL_SCANCODE_UNKNOWN || key >= SDL_NUM_SCANCODES)
            return;
        const bool down = event.type == SDL_KEYDOWN;
        // Auto-repeat events do not count as presses. If they did, a repeat followed by the
        // release before the next read would make a key that is already up look held for one read
        // more.
        down_[key] = down;
        if (down && !event.key.repeat)
            pressed_[key] = true;
        return;
    }
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
    {
        // SDL_BUTTON(n) is the bit n - 1 of a 32-bit mask, so button 1 gives 0x1 and button 32 the
        // top bit; 0 or 33 would shift out of range.
        if (event.button.button == 0 || event.button.button > 32)
            return;
        const uint32_t bit = SDL_BUTTON(event.button.button);
        if (event.type == SDL_MOUSEBUTTONDOWN)
        {
            mouseDown_ |= bit;
            // Not cleared by the release below; only FrameRead clears it.
            mousePressed_ |= bit;
        }
        else
            mouseDown_ &= ~bit;
        return;
    }
    default: return;
    }
}

// True for a key that is down or was pressed since the last FrameRead. SDL_SCANCODE_UNKNOWN is
// refused, so a control without a key in its set never reads as held.
bool HostKeys::Held(SDL_Scancode key) const
{
    return key > SDL_SCANCODE_UNKNOWN && key < SDL_NUM_SCANCODES && (down_[key] || pressed_[key]);
}

// The same rule as Held, with the range check keeping the shift inside the mask.
bool HostKeys::MouseHeld(int button) const
{
    return button > 0 && button <= 32 && ((mouseDown_ | mousePressed_) & SDL_BUTTON(button)) != 0;
}

// To be called once all of a frame's Held and MouseHeld questions are answered: earlier, and short
// taps vanish; not at all, and every key once pressed stays held. Keys still down go on reading as
// held, since their down state is kept.
void HostKeys::FrameRead()
{
    pressed_.reset();
    mousePressed_ = 0;
}

// --- The ports' keys --------------------------------------------------------------------

namespace {

// Marks a control that has no key in a set. Held answers false for it and the naming functions
// below leave it out.
constexpr SDL_Scancode kNone = SDL_SCANCODE_UNKNOWN;

// The first player: the left hand on W A S D and the keys round them, the
// right on the arrow keys and the mouse.
const HostKeySet kFirstPlayer = {
    SDL_SCANCODE_SPACE,
    SDL_SCANCODE_LSHIFT,
    SDL_SCANCODE_1,
    SDL_SCANCODE_2,
    SDL_SCANCODE_RETURN,
    SDL_SCANCODE_BACKSPACE,
    SDL_SCANCODE_ESCAPE,
    SDL_SCANCODE_C,
    SDL_SCANCODE_Z,
    {SDL_SCANCODE_LEFT, SDL_SCANCODE_RIGHT, SDL_SCANCODE_DOWN, SDL_SCANCODE_UP},
    {SDL_SCANCODE_A, SDL_SCANCODE_D, SDL_SCANCODE_S, SDL_SCANCODE_W},
    SDL_SCANCODE_LCTRL,
    {SDL_SCANCODE_J, SDL_SCANCODE_L, SDL_SCANCODE_K, SDL_SCANCODE_I},
    {SDL_SCANCODE_U, SDL_SCANCODE_O},
    SDL_SCANCODE_R,
    SDL_SCANCODE_T,
    SDL_SCANCODE_F,
    {SDL_SCANCODE_Q, SDL_SCANCODE_E},
    {kNone, kNone, kNone, kNone},
    true,
};

// The second player: a remote alone, on the numeric keypad, whose arrows move
// the pointer (the mouse is the first player's).
const HostKeySet kSecondPlayer = {
    SDL_SCANCODE_KP_0,
    SDL_SCANCODE_KP_PERIOD,
    SDL_SCANCODE_KP_DIVIDE,
    SDL_SCANCODE_KP_MULTIPLY,
    SDL_SCANCODE_KP_ENTER,
    SDL_SCANCODE_KP_MINUS,
    kNone,
    kNone,
    kNone,
    {kNone, kNone, kNone, kNone},
    {kNone, kNone, kNone, kNone},
    kNone,
    {kNone, kNone, kNone, kNone},
    {kNone, kNone},
    SDL_SCANCODE_KP_9,
    SDL_SCANCODE_KP_7,
    kNone,
    {kNone, kNone},
    {SDL_SCANCODE_KP_4, SDL_SCANCODE_KP_6, SDL_SCANCODE_KP_2, SDL_SCANCODE_KP_8},
    false,
};

// For every port but 0 and 1: no keys and no mouse, so the key text of each control comes out
// empty.
const HostKeySet kNoKeySet = {kNone, kNone, kNone, kNone, kNone, kNone, kNone, kNone, kNone,
                            {kNone, kNone, kNone, kNone}, {kNone, kNone, kNone, kNone}, kNone,
                            {kNone, kNone, kNone, kNone}, {kNone, kNone}, kNone, kNone, kNone, {kNone, kNone},
                            {kNone, kNone, kNone, kNone}, false};

// The names the help gives the keys of the two sets.
struct KeyName
{
    SDL_Scancode key;
    const char* name;
};
// Letters and the digits 1 to 9 are missing on purpose, since NameOf works them out. Any other key
// put into a set needs an entry here, or the help shows it as a bare number.
const KeyName kKeyNames[] = {
    {SDL_SCANCODE_SPACE, "Space"},        {SDL_SCANCODE_LSHIFT, "Left Shift"},   {SDL_SCANCODE_LCTRL, "Left Ctrl"},
    {SDL_SCANCODE_RETURN, "Return"},      {SDL_SCANCODE_BACKSPACE, "Backspace"}, {SDL_SCANCODE_ESCAPE, "Escape"},
    {SDL_SCANCODE_LEFT, "Left"},          {SDL_SCANCODE_RIGHT, "Right"},         {SDL_SCANCODE_DOWN, "Down"},
    {SDL_SCANCODE_UP, "Up"},              {SDL_SCANCODE_KP_0, "keypad 0"},       {SDL_SCANCODE_KP_PERIOD, "keypad ."},
    {SDL_SCANCODE_KP_DIVIDE, "keypad /"}, {SDL_SCANCODE_KP_MULTIPLY, "keypad *"}, {SDL_SCANCODE_KP_ENTER, "keypad Enter"},
    {SDL_SCANCODE_KP_MINUS, "keypad -"},  {SDL_SCANCODE_KP_2, "keypad 2"},       {SDL_SCANCODE_KP_4, "keypad 4"},
    {SDL_SCANCODE_KP_6, "keypad 6"},      {SDL_SCANCODE_KP_7, "keypad 7"},       {SDL_SCANCODE_KP_8, "keypad 8"},
    {SDL_SCANCODE_KP_9, "keypad 9"},
};

// SDL numbers A to Z in one run and 1 to 9 in another, so the distance from the start of the run
// gives the character: SDL_SCANCODE_D is 3 past A, hence 'D'. The digit 0 comes after 9 in SDL's
// order and is not covered by the second run.
std::string NameOf(SDL_Scancode key)
{
    if (key >= SDL_SCANCODE_A && key <= SDL_SCANCODE_Z)
        return std::string(1, static_cast<char>('A' + (key - SDL_SCANCODE_A)));
    if (key >= SDL_SCANCODE_1 && key <= SDL_SCANCODE_9)
        return std::string(1, static_cast<char>('1' + (key - SDL_SCANCODE_1)));
    for (const KeyName& k : kKeyNames)
    {
        if (k.key == key)
            return k.name;
    }
    // The fallback keeps an unlisted key visible: SDL_SCANCODE_0, which is 39, becomes "key 39".
    return "key " + std::to_string(static_cast<int>(key));
}

// Keys named one after another ("W A S D", "keypad 8 4 2 6"), the ones the set
// lacks left out.
template <size_t N>
std::string NamesOf(const SDL_Scancode (&keys)[N], const char* separator)
{
    // The trailing space is part of the prefix, so erasing it from "keypad 4" leaves just "4".
    static const std::string keypad = "keypad ";
    std::string names;
    for (SDL_Scancode key : keys)
    {
        if (key == kNone)
            continue;
        std::string name = NameOf(key);
        // The keypad is named once, before its first key.
        if (!names.empty() && name.rfind(keypad, 0) == 0 && names.rfind(keypad, 0) == 0)
            name.erase(0, keypad.size());
        // The separator goes only between names already found, so skipped keys leave no stray one
        // behind: Q and E with " / " give "Q / E", and a set without any of the keys gives an
        // empty string.
        names += (names.empty() ? "" : separator) + name;
    }
    return names;
}

// Without this check a missing key would be shown as "key 0".
std::string NameOrNothing(SDL_Scancode key)
{
    return key == kNone ? std::string() : NameOf(key);
}

} // namespace

// The sets are constants that last as long as the program, so the reference can be kept. Negative
// ports get the empty set too.
const HostKeySet& HostKeySet::ForPort(int port)
{
    return port == 0 ? kFirstPlayer : port == 1 ? kSecondPlayer : kNoKeySet;
}

// Builds the help text for one control from the port's key set, so the text follows when a set
// changes. An empty result means the port has no key for the control.
std::string PadHostKeysOf(int port, PadHostControl control)
{
    const HostKeySet& keys = HostKeySet::ForPort(port);
    // Adds the mouse button only for a set that owns the mouse: A is "Space, left mouse button" on
    // port 0 and "keypad 0" on port 1. A set with the mouse but no key gets the button alone,
    // without the comma.
    const auto withMouse = [&](SDL_Scancode key, const char* mouse) {
        std::string names = NameOrNothing(key);
        if (keys.mouse)
            names += (names.empty() ? "" : ", ") + std::string(mouse);
        return names;
    };
    // The stick's keys in the order a player reads them: up, left, down, right.
    const SDL_Scancode stick[] = {keys.stick[3], keys.stick[0], keys.stick[2], keys.stick[1]};
    const SDL_Scancode tilt[] = {keys.tilt[3], keys.tilt[0], keys.tilt[2], keys.tilt[1]};
    // The same reordering gives port 1 the keys 8, 4, 2, 6, which NamesOf joins as "keypad 8 4 2
    // 6".
    const SDL_Scancode pointer[] = {keys.pointer[3], keys.pointer[0], keys.pointer[2], keys.pointer[1]};
    switch (control)
    {
    case PadHostControl::A: return withMouse(keys.a, "left mouse button");
    case PadHostControl::B: return withMouse(keys.b, "right mouse button");
    case PadHostControl::ONE: return NameOrNothing(keys.one);
    case PadHostControl::TWO: return NameOrNothing(keys.two);
    case PadHostControl::PLUS: return NameOrNothing(keys.plus);
    case PadHostControl::MINUS: return NameOrNothing(keys.minus);
    case PadHostControl::HOME: return NameOrNothing(keys.home);
    // Only the left direction is tested, so a set that puts the Left arrow there must use the
    // other three arrows as well. Other keys are named in stored order: left, right, down, up.
    case PadHostControl::DPAD: return keys.dpad[0] == SDL_SCANCODE_LEFT ? "arrow keys" : NamesOf(keys.dpad, " ");
    case PadHostControl::C: return NameOrNothing(keys.c);
    case PadHostControl::Z: return NameOrNothing(keys.z);
    case PadHostControl::STICK: return NamesOf(stick, " ");
    case PadHostControl::WALK: return NameOrNothing(keys.walk);
    case PadHostControl::TILT: return NamesOf(tilt, " ");
    case PadHostControl::TURN: return NamesOf(keys.turn, " ");
    case PadHostControl::SWING: return NameOrNothing(keys.swing);
    case PadHostControl::SWING_SIDEWAYS: return NameOrNothing(keys.swingSideways);
    case PadHostControl::NUNCHUK_SWING: return NameOrNothing(keys.nunchukSwing);
    case PadHostControl::TRIGGERS: return NamesOf(keys.triggers, " / ");
    // The mouse goes before the pointer keys: a set with both would show only the mouse.
    case PadHostControl::POINTER: return keys.mouse ? "the mouse" : NamesOf(pointer, " ");
    }
    // Reached only by a value outside the listed controls. The switch has no default, which lets a
    // compiler warn when a new control is left out; the two switches below work the same way.
    return {};
}

// The same for every port, as no key set is consulted. The names give the position of a face
// button as well as its letter, because controllers label them differently.
const char* PadHostControllerOf(PadHostControl control)
{
    switch (control)
    {
    case PadHostControl::A: return "A (bottom)";
    case PadHostControl::B: return "B (right)";
    case PadHostControl::ONE: return "X (left)";
    case PadHostControl::TWO: return "Y (top)";
    case PadHostControl::PLUS: return "Start";
    case PadHostControl::MINUS: return "Back";
    case PadHostControl::HOME: return "Guide";
    case PadHostControl::DPAD: return "d-pad";
    case PadHostControl::C: return "left shoulder";
    case PadHostControl::Z: return "left trigger";
    case PadHostControl::STICK: return "left stick";
    case PadHostControl::WALK: return "the left stick half way";
    case PadHostControl::TILT: return "right stick";
    case PadHostControl::TURN: return "gyro";
    case PadHostControl::SWING: return "right shoulder";
    case PadHostControl::SWING_SIDEWAYS: return "right stick click";
    case PadHostControl::NUNCHUK_SWING: return "left stick click";
    case PadHostControl::TRIGGERS: return "left / right trigger";
    // A dash says that no part of the controller does this, as opposed to the empty string
    // returned for an unknown value.
    case PadHostControl::POINTER: return "-";
    }
    return "";
}

// Names the control on the console's own remote and Nunchuk, the counterpart of the two functions
// above for the same value. A new control needs a case in all three.
const char* PadHostControlName(PadHostControl control)
{
    switch (control)
    {
    case PadHostControl::A: return "remote A";
    case PadHostControl::B: return "remote B";
    case PadHostControl::ONE: return "remote 1";
    case PadHostControl::TWO: return "remote 2";
    case PadHostControl::PLUS: return "remote +";
    case PadHostControl::MINUS: return "remote -";
    case PadHostControl::HOME: return "remote HOME";
    case PadHostControl::DPAD: return "remote d-pad";
    case PadHostControl::C: return "Nunchuk C";
    case PadHostControl::Z: return "Nunchuk Z";
    case PadHostControl::STICK: return "Nunchuk stick";
    case PadHostControl::WALK: return "Nunchuk stick half way";
    case PadHostControl::TILT: return "remote tilt";
    case PadHostControl::TURN: return "remote turn";
    case PadHostControl::SWING: return "remote swing";
    case PadHostControl::SWING_SIDEWAYS: return "remote swing sideways";
    case PadHostControl::NUNCHUK_SWING: return "Nunchuk swing";
    case PadHostControl::TRIGGERS: return "L / R";
    case PadHostControl::POINTER: return "pointer";
    }
    return "";
}
