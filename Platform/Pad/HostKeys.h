// The keyboard and the mouse buttons as the host's controllers read them: the
// keys held, taken from the window's events, and the keys of each port (the
// first player's on the left of the keyboard, the second player's on the
// numeric keypad); the names the help gives them (Platform/Pad/PadHostControls.h)
// come from the same tables.
#pragma once

#include "Platform/Pad/PadHostControls.h"

#include <SDL_events.h>
#include <SDL_scancode.h>

#include <bitset>
#include <cstdint>

// Keys and mouse buttons from the window's events. A key or button counts as
// held from its press until the frame after its release has been read, so a
// press shorter than a frame is seen, for one frame, and once.
class HostKeys
{
public:
    void OnEvent(const SDL_Event& event);
    // Held now, or pressed since the last frame read (FrameRead).
    bool Held(SDL_Scancode key) const;
    bool MouseHeld(int button) const; // SDL_BUTTON_LEFT, SDL_BUTTON_RIGHT, ...
    // The frame has read the keys: the presses already let go are forgotten.
    void FrameRead();

private:
    std::bitset<SDL_NUM_SCANCODES> down_, pressed_;
    uint32_t mouseDown_ = 0, mousePressed_ = 0; // SDL_BUTTON(button) bits
};

// One port's keys. Directions are ordered left, right, down, up; a key the
// port does not have is SDL_SCANCODE_UNKNOWN.
struct HostKeySet
{
    SDL_Scancode a, b, one, two, plus, minus, home, c, z;
    SDL_Scancode dpad[4];
    SDL_Scancode stick[4];
    SDL_Scancode walk;
    SDL_Scancode tilt[4];
    SDL_Scancode turn[2]; // left, right
    SDL_Scancode swing, swingSideways, nunchukSwing;
    SDL_Scancode triggers[2]; // L, R
    SDL_Scancode pointer[4];  // moves the pointer over the screen
    bool mouse;               // the mouse's buttons and its place over the window

    // The keys of a port; ports past the second have none.
    static const HostKeySet& ForPort(int port);
};

