// The controls of the console's controllers that the host's keyboard and game
// controllers play, and the names the help gives them and their keys (the keys
// themselves: Platform/Pad/HostKeys.h). Free of SDL, for the game's help.
#pragma once

#include <string>

// What a key of the keyboard plays on a port's controller. The remote's buttons
// also stand for the Classic controller's and the GameCube pad's (SDLPadBackend).
enum class PadHostControl
{
    A,
    B,
    ONE,
    TWO,
    PLUS,
    MINUS,
    HOME,
    DPAD,          // the remote's d-pad (Classic and GameCube d-pads)
    C,             // the Nunchuk's C (the Classic controller's ZR)
    Z,             // the Nunchuk's Z (ZL, the GameCube pad's Z)
    STICK,         // the Nunchuk stick (the left and main sticks)
    WALK,          // held with the stick's keys: half tilt
    TILT,          // the held remote's pitch and roll (the right and C sticks)
    TURN,          // the held remote's yaw
    SWING,         // a swing of the remote, downward
    SWING_SIDEWAYS,
    NUNCHUK_SWING, // a swing of the Nunchuk
    TRIGGERS,      // the Classic controller's and GameCube pad's L and R
    POINTER,
};

// Ports the keyboard plays: the first player's remote and Nunchuk, and the
// second player's remote.
constexpr int kHostKeyboardPorts = 2;

// The keys that play a control on a port, as the help names them ("Space, left
// mouse button"); empty when the port's keys have none for it.
std::string PadHostKeysOf(int port, PadHostControl control);
// The button or stick of a game controller that plays a control ("A (bottom)").
const char* PadHostControllerOf(PadHostControl control);
// The console's control, as a remote with its Nunchuk names it ("remote A",
// "Nunchuk stick", "remote swing").
const char* PadHostControlName(PadHostControl control);
