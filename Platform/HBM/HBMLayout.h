// The home-button menu's layout: its title and its three buttons, where they
// stand and what they say. A game may bring one per console language in a
// layout file of our own text format (Platform/HBM/README.md); the tools write
// it from this same declaration, and without one the menu uses its default.
#pragma once

#include <cstddef>
#include <string>

namespace HBM {

// The buttons, by the number the menu reports when one is chosen.
enum LayoutButton
{
    LAYOUT_CLOSE = 0, // back to the game
    LAYOUT_MENU = 1,  // return to the console's menu
    LAYOUT_RESET = 2, // restart the game
    LAYOUT_BUTTONS = 3,
};

// The menu's space: x from -304 to 304 and y from -228 (bottom) to 228 (top)
// on a 4:3 picture; on a wide one positions spread by the horizontal
// adjustment, sizes stay.
constexpr int kLayoutHalfWidth = 304;
constexpr int kLayoutHalfHeight = 228;
// Texts are at most this many bytes, in the console font's encoding.
constexpr size_t kLayoutTextMax = 40;

struct LayoutBox
{
    std::string label;
    int x = 0, y = 0; // centre
    int w = 0, h = 0;
};

struct Layout
{
    std::string title;
    LayoutBox buttons[LAYOUT_BUTTONS];
};

// The keywords of the buttons in a layout file, by LayoutButton.
extern const char* const kLayoutButtonNames[LAYOUT_BUTTONS];

// The layout without a file: English texts.
Layout DefaultLayout();

// The button the focus moves to from `from` when the d-pad points along
// (dx, dy) (x right, y up, one of them 1 or -1): the nearest button lying that
// way, a button straight that way before one off to the side; `from` itself
// when none lies that way.
int FocusToward(const Layout& layout, int from, int dx, int dy);

// Reads a layout file of `size` bytes. False, with `error` saying what is wrong
// and where (line numbers from 1), for anything but a whole, valid layout.
bool ParseLayout(const void* data, size_t size, Layout* layout, std::string* error);

} // namespace HBM
