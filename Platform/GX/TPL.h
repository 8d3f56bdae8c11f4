// The console's texture palette files (TPL): a set of images, each with its
// sampling settings and, for the palette formats, a colour look-up table. A
// palette is read in place; every offset and size in it is checked against the
// file before anything is read through it.
//
// Layout (big-endian; offsets from the start of the palette):
//   TPLFileHeader, then at descriptorArray one TPLDescriptorEntry per image,
//   each naming a TPLHeader (the image) and, or 0, a TPLClutHeader (its palette).
//   An image's data holds levels 0 .. maxLOD one after another, each in the
//   format's tiled layout (Platform/GX/TexDecode.h).
#pragma once

#include "Platform/GX/GXTexFormat.h"
#include "Shared/Assets/BigEndian.h"

#include <cstddef>
#include <cstdint>

// The version word that opens every palette.
constexpr uint32_t TPL_VERSION = 2142000; // 0x0020AF30

struct TPLFileHeader
{
    be<uint32_t> versionNumber;
    be<uint32_t> numDescriptors;
    be<uint32_t> descriptorArray; // offset of the descriptor table
};
static_assert(sizeof(TPLFileHeader) == 12);

struct TPLDescriptorEntry
{
    be<uint32_t> textureHeader; // offset of the image's TPLHeader
    be<uint32_t> CLUTHeader;    // offset of its TPLClutHeader, 0 for none
};
static_assert(sizeof(TPLDescriptorEntry) == 8);

struct TPLHeader
{
    be<uint16_t> height;
    be<uint16_t> width;
    be<uint32_t> format; // GXTexFmt
    be<uint32_t> data;   // offset of level 0
    be<uint32_t> wrapS;  // GXTexWrapMode
    be<uint32_t> wrapT;
    be<uint32_t> minFilter; // GXTexFilter
    be<uint32_t> magFilter; // GX_NEAR or GX_LINEAR
    be<float> LODBias;
    uint8_t edgeLODEnable;
    uint8_t minLOD;
    uint8_t maxLOD; // the data holds levels 0 .. maxLOD
    uint8_t unpacked;
};
static_assert(sizeof(TPLHeader) == 36);

struct TPLClutHeader
{
    be<uint16_t> numEntries;
    uint8_t unpacked;
    uint8_t pad;
    be<uint32_t> format; // GXTlutFmt
    be<uint32_t> data;   // offset of the entries, 16 bits each
};
static_assert(sizeof(TPLClutHeader) == 12);

namespace GX {

// One image of a palette as the graphics layer needs it, its pointers into the
// palette's memory.
struct TPLImage
{
    int width = 0;
    int height = 0;
    int format = 0;                // GXTexFmt
    int levels = 1;                // mipmap levels in `data`: maxLOD + 1
    const uint8_t* data = nullptr; // levels 0 .. levels-1
    size_t dataSize = 0;           // bytes of all levels
    int wrapS = GX_CLAMP;
    int wrapT = GX_CLAMP;
    int minFilter = GX_LINEAR;
    int magFilter = GX_LINEAR;
    float lodBias = 0.0f;
    bool edgeLOD = false;
    int minLOD = 0;
    int maxLOD = 0;
    const uint8_t* tlut = nullptr; // palette formats: tlutEntries big-endian 16-bit entries
    int tlutEntries = 0;
    int tlutFormat = 0; // GXTlutFmt
};

// Checks the whole palette of `size` bytes at `tpl`: its version, its descriptor
// table and every image (TPLGetImage). Reports the first fault, naming `name`, and
// returns false; else stores the number of images (at least 1) in `count`.
bool TPLBind(const void* tpl, size_t size, const char* name, int* count);

// Image `index` of the palette, checked: the headers lie inside the palette; the
// format is known; the size is 1..1024 a side; the levels (at most down to 1 x 1)
// lie inside the palette; wrap modes and filters are known; a palette format has
// a palette of a known format with 1 to as many entries as its indices reach,
// inside the palette. Reports a fault, naming `name`, and returns false.
bool TPLGetImage(const void* tpl, size_t size, int index, const char* name, TPLImage* image);

} // namespace GX
