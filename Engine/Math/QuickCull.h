// Fixed-point conversion constants of the quantised culling tests: coordinates
// are clamped to the range, then scaled and offset into 20-bit (or 15-bit)
// integers; the unscale constants map them back.
#pragma once

#include "Engine/Math/Vector.h"

namespace Math {

struct QuickCull20
{
    static constexpr Vector4 s_clamp{-32767.9375f, 32767.9375f, 0.0f, 0.0f};
    static constexpr Vector4 s_scaleOffs{3.125f, 0x1p-18f, 3.375f, 0x1p-18f};
    static constexpr Vector4 s_unscaleOffs{-819200.0f, 262144.0f, -884736.0f, 262144.0f};
};

struct QuickCull15
{
    static constexpr Vector4 s_clamp{-2047.875f, 2047.875f, 0.0f, 0.0f};
    static constexpr Vector4 s_scaleOffs{3.00390625f, 0x1p-19f, 3.01171875f, 0x1p-19f};
    static constexpr Vector4 s_unscaleOffs{-1574912.0f, 524288.0f, -1579008.0f, 524288.0f};
};

} // namespace Math
