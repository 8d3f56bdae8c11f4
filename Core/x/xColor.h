// An 8-bit colour: red, green, blue, alpha; packed as one word with red in
// the top byte.
#pragma once

#include <cstdint>

struct xColor
{
    uint8_t r, g, b, a;

    bool operator==(const xColor&) const = default;
    uint32_t RGBA() const { return uint32_t{r} << 24 | uint32_t{g} << 16 | uint32_t{b} << 8 | a; }
    static xColor FromRGBA(uint32_t rgba)
    {
        return {uint8_t(rgba >> 24), uint8_t(rgba >> 16), uint8_t(rgba >> 8), uint8_t(rgba)};
    }
};

// Packs r, g, b, a into one word, r in the top byte.
constexpr uint32_t xColorU32FromRGBA(uint8_t r, uint8_t g, uint8_t b, uint8_t a)
{
    return uint32_t{r} << 24 | uint32_t{g} << 16 | uint32_t{b} << 8 | a;
}
