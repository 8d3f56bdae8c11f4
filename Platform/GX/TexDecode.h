// Decoding of the console's texture formats into RGBA8 on the host.
#pragma once

#include "Platform/GX/GXTexFormat.h"

#include <cstddef>
#include <cstdint>

namespace GX {

// Decodes one image level of `fmt` (GXTexFmt values as the console numbers them) of
// width x height texels from `src` (srcSize bytes, the console's tiled layout) into
// tightly packed RGBA8 rows at `dst` (width*height*4 bytes). Palette formats read
// `tlut` (tlutEntries entries of `tlutFmt`, big-endian 16-bit each); an index past
// the palette's end gives transparent black. Returns false when `src` is too small,
// the size is not 1..kMaxTextureSize a side, or the format or palette is unknown.
bool DecodeTexture(const void* src, size_t srcSize, int width, int height, int fmt, const void* tlut, int tlutEntries,
                   int tlutFmt, uint8_t* dst);

// Bytes of one level in the console's layout (whole blocks), 0 for an unknown
// format or a side that is not positive.
size_t TextureLevelSize(int fmt, int width, int height);

// Side of mipmap level `level` of an image whose level 0 is `size` texels long.
constexpr int MipLevelSide(int size, int level)
{
    const int side = size >> level;
    return side > 0 ? side : 1;
}

// Levels of a full chain of a width x height image, down to 1 x 1.
constexpr int MipLevelCount(int width, int height)
{
    int levels = 1;
    for (int side = width > height ? width : height; side > 1; side >>= 1)
        ++levels;
    return levels;
}

// Bytes of levels 0 .. levels-1 stored one after another.
size_t TextureMipChainSize(int fmt, int width, int height, int levels);

// The RGBA8 colour (R, G, B, A bytes) of a 16-bit palette entry of `tlutFmt`.
void DecodePaletteEntry(int tlutFmt, uint16_t entry, uint8_t rgba[4]);

// The four RGBA8 colours of a compressed (CMPR) sub-block with end colours v0 and
// v1 (RGB565): v0 > v1 gives four opaque colours, otherwise three and a
// transparent fourth.
void CmprColours(uint16_t v0, uint16_t v1, uint8_t colours[4][4]);

} // namespace GX
