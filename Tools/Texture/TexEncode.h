// Encoding of RGBA8 images into the console's tiled texture formats (the inverse
// of Platform/GX/TexDecode): each format's texels, its blocks, mipmap levels.
#pragma once

#include "Platform/PNG/PNG.h"
#include "Tools/Pack/ByteWriter.h"

#include <cstdint>
#include <vector>

namespace Tools {

using Platform::RgbaImage;

// The next mipmap level: each side halved (at least 1), each pixel the mean of
// the 2x2 pixels it covers (of the pixels that exist at an odd edge).
RgbaImage HalveImage(const RgbaImage& image);

// A palette: 16-bit entries of one GXTlutFmt.
struct TexPalette
{
    int tlutFmt = 0;
    std::vector<uint16_t> entries;
};

// One level of `image` in `fmt`, whole blocks; texels of the blocks past the
// image's right and bottom edges repeat the edge pixels. Palette formats map each
// pixel to its nearest palette entry. Throws std::runtime_error for an unknown
// format, a palette format without a palette, or an empty image.
Bytes EncodeTexture(const RgbaImage& image, int fmt, const TexPalette* palette = nullptr);

// The 16-bit palette entry of `tlutFmt` nearest to an RGBA8 pixel.
uint16_t EncodePaletteEntry(int tlutFmt, const uint8_t rgba[4]);

} // namespace Tools
