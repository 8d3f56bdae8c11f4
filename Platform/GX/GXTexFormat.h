// The graphics library's texture enumerations, numbered as the console numbers
// them (texture files store these values), and the tiled layout of each format.
#pragma once

#include <cstddef>

enum GXTexFmt
{
    GX_TF_I4 = 0x0,
    GX_TF_I8 = 0x1,
    GX_TF_IA4 = 0x2,
    GX_TF_IA8 = 0x3,
    GX_TF_RGB565 = 0x4,
    GX_TF_RGB5A3 = 0x5,
    GX_TF_RGBA8 = 0x6,
    GX_TF_C4 = 0x8,
    GX_TF_C8 = 0x9,
    GX_TF_C14X2 = 0xA,
    GX_TF_CMPR = 0xE,
};

// Formats of a palette's (texture look-up table's) 16-bit entries.
enum GXTlutFmt
{
    GX_TL_IA8 = 0x0,
    GX_TL_RGB565 = 0x1,
    GX_TL_RGB5A3 = 0x2,
};

enum GXTexWrapMode
{
    GX_CLAMP = 0,
    GX_REPEAT = 1,
    GX_MIRROR = 2,
};

enum GXTexFilter
{
    GX_NEAR = 0,
    GX_LINEAR = 1,
    GX_NEAR_MIP_NEAR = 2,
    GX_LIN_MIP_NEAR = 3,
    GX_NEAR_MIP_LIN = 4,
    GX_LIN_MIP_LIN = 5,
};

namespace GX {

// The largest texture side the graphics processor takes, in texels.
constexpr int kMaxTextureSize = 1024;

// A format's tiles: images are stored as rows of blocks of width x height texels,
// each block `bytes` long (32, or 64 for RGBA8, which keeps its alpha-red and
// green-blue halves in two 32-byte lines), blocks left to right, then top to bottom.
struct TexBlockShape
{
    int width = 0;
    int height = 0;
    int bytes = 0;
};

// The block shape of `fmt`; all zero for an unknown format.
constexpr TexBlockShape TextureBlockShape(int fmt)
{
    switch (fmt)
    {
    case GX_TF_I4:
    case GX_TF_C4:
    case GX_TF_CMPR:
        return {8, 8, 32};
    case GX_TF_I8:
    case GX_TF_IA4:
    case GX_TF_C8:
        return {8, 4, 32};
    case GX_TF_IA8:
    case GX_TF_RGB565:
    case GX_TF_RGB5A3:
    case GX_TF_C14X2:
        return {4, 4, 32};
    case GX_TF_RGBA8:
        return {4, 4, 64};
    default:
        return {};
    }
}

// True for the formats whose texels are indices into a palette.
constexpr bool IsPaletteFormat(int fmt)
{
    return fmt == GX_TF_C4 || fmt == GX_TF_C8 || fmt == GX_TF_C14X2;
}

// Entries a palette of a palette format can index (16, 256 or 16,384); 0 otherwise.
constexpr int PaletteIndexCount(int fmt)
{
    return fmt == GX_TF_C4 ? 16 : fmt == GX_TF_C8 ? 256 : fmt == GX_TF_C14X2 ? 16384 : 0;
}

constexpr bool IsTlutFormat(int tlutFmt)
{
    return tlutFmt == GX_TL_IA8 || tlutFmt == GX_TL_RGB565 || tlutFmt == GX_TL_RGB5A3;
}

} // namespace GX
