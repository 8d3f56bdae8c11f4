// The console's fixed-function arithmetic that the CPU reference computes and
// the generated GLSL repeats: combiner operations on 8-bit inputs with 11-bit
// signed registers, constant selections, lighting and fog functions.
#pragma once

#include "Platform/GX/GXState.h"

#include <algorithm>
#include <cmath>

namespace GX {

// The generator an emboss generator `g` copies: an earlier one (the first
// generator keeps its own start value).
inline int BumpTexGenSource(const TexGenConfig& tg, int g)
{
    return std::clamp(tg.src - GX_TG_TEXCOORD0, 0, g > 0 ? g - 1 : 0);
}

// a, b and c are read as 8 bits (the low byte of a register); d as the whole
// signed 11-bit value. c = 255 counts as one whole (256) in the blend.
inline int TevLerp(int a, int b, int c)
{
    a &= 255;
    b &= 255;
    c &= 255;
    c += c >> 7;
    return (a * (256 - c) + b * c + 128) >> 8;
}

// One combiner operation on one component (ADD/SUB; compare ops are done by
// the caller). Result clamped to 0..255, or kept in -1024..1023 without clamp.
inline int TevCombine(int a, int b, int c, int d, int op, int bias, int scale, bool clamp)
{
    const int lerp = TevLerp(a, b, c);
    int v = op == GX_TEV_SUB ? d - lerp : d + lerp;
    v += bias == GX_TB_ADDHALF ? 128 : bias == GX_TB_SUBHALF ? -128 : 0;
    switch (scale)
    {
    case GX_CS_SCALE_2:
        v *= 2;
        break;
    case GX_CS_SCALE_4:
        v *= 4;
        break;
    case GX_CS_DIVIDE_2:
        v >>= 1;
        break;
    default:
        break;
    }
    return clamp ? std::clamp(v, 0, 255) : std::clamp(v, -1024, 1023);
}

// The value of a constant ratio selection (KCSEL_1 .. KCSEL_1_8): n/8 as n x 32.
inline int KonstRatio(int sel)
{
    return sel == 0 ? 255 : (8 - sel) * 32;
}

// Attenuation factor of a hardware light at a vertex (Part of the channel
// lighting): `cosang` is the spot or half-angle cosine, `dist` the distance or
// (for specular lights) the same cosine.
inline float LightAttenuation(const LightState& l, float cosang, float dist)
{
    const float angle = std::max(0.0f, l.a[0] + l.a[1] * cosang + l.a[2] * cosang * cosang);
    const float k = l.k[0] + l.k[1] * dist + l.k[2] * dist * dist;
    return angle / std::max(k, 1.0e-12f);
}

// The fog density for argument x ((distance - start) / (end - start)).
inline float FogDensity(int fogType, float x)
{
    switch (fogType & 7)
    {
    case GX_FOG_PERSP_EXP & 7:
        return x <= 0.0f ? 0.0f : 1.0f - std::exp2(-8.0f * x);
    case GX_FOG_PERSP_EXP2 & 7:
        return x <= 0.0f ? 0.0f : 1.0f - std::exp2(-8.0f * x * x);
    case GX_FOG_PERSP_REVEXP & 7:
        return x >= 1.0f ? 1.0f : std::exp2(-8.0f * (1.0f - x));
    case GX_FOG_PERSP_REVEXP2 & 7:
        return x >= 1.0f ? 1.0f : std::exp2(-8.0f * (1.0f - x) * (1.0f - x));
    default:
        return std::clamp(x, 0.0f, 1.0f);
    }
}

} // namespace GX
