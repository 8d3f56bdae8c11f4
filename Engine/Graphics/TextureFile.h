// The texture file that a texture resource's image blob holds: the 32-byte
// header (World::WiiTextureFileHeader) and, from byte 32, a texture palette whose
// images are the texture's (six: the faces of a cube environment map).
#pragma once

#include "Schema/World/TextureAsset.h"

#include <cstddef>
#include <cstdint>

namespace Graphics {

struct TextureFileView
{
    const World::WiiTextureFileHeader* header = nullptr;
    const uint8_t* palette = nullptr; // the texture palette, at byte 32
    size_t paletteSize = 0;
    int numTextures = 0; // images of the palette, as the header counts them
};

// Checks a texture file of `size` bytes in place: the header is whole, the
// palette and every image in it pass GX::TPLBind, and the header's image count is
// the palette's (the texture makes one object per counted image and fills them
// from the palette's images, so the two must agree). Reports a fault, naming
// `name`, and returns false.
bool ReadTextureFile(const void* file, size_t size, const char* name, TextureFileView* view);

} // namespace Graphics
