// Fuzzes the home-button menu's layout reader (files under "hbm/HomeButton2" of
// the game root). A file is read whole or refused with a message; an accepted
// layout has every text and box inside the menu's limits.
#include "Platform/HBM/HBMLayout.h"

#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    HBM::Layout layout;
    std::string error;
    if (!HBM::ParseLayout(data, size, &layout, &error))
    {
        if (error.empty())
            __builtin_trap();
        return 0;
    }
    if (layout.title.size() > HBM::kLayoutTextMax)
        __builtin_trap();
    for (const HBM::LayoutBox& box : layout.buttons)
    {
        if (box.label.size() > HBM::kLayoutTextMax || std::abs(box.x) > HBM::kLayoutHalfWidth ||
            std::abs(box.y) > HBM::kLayoutHalfHeight || box.w < 1 || box.w > 2 * HBM::kLayoutHalfWidth ||
            box.h < 1 || box.h > 2 * HBM::kLayoutHalfHeight)
            __builtin_trap();
    }
    return 0;
}
