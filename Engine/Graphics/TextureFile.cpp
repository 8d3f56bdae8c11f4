// Checking of texture files before a texture is made from one.
#include "Engine/Graphics/TextureFile.h"

#include "Platform/GX/TPL.h"
#include "Platform/OS/OS.h"

namespace Graphics {

// Accepts a texture file only when its size, alignment, palette and image count all hold, and
// fills the view only then. The order matters: the size test comes first, so that the header can
// be read and the palette size cannot wrap below zero. The view points into the caller's memory
// and copies no image data, so it is valid only as long as the file is.
bool ReadTextureFile(const void* file, size_t size, const char* name, TextureFileView* view)
{
    if (!file || size < sizeof(World::WiiTextureFileHeader))
    {
        OSReport("%s: texture file refused: %zu bytes hold no header\n", name, file ? size : 0);
        return false;
    }
    // Read in place: its big-endian words need their natural alignment.
    if (reinterpret_cast<uintptr_t>(file) % alignof(World::WiiTextureFileHeader) != 0)
    {
        OSReport("%s: texture file refused: misaligned in memory\n", name);
        return false;
    }
    const auto* header = static_cast<const World::WiiTextureFileHeader*>(file);
    const uint8_t* palette = static_cast<const uint8_t*>(file) + sizeof(World::WiiTextureFileHeader);
    // With the 32-byte header, a file of 4128 bytes leaves 4096 for the palette.
    const size_t paletteSize = size - sizeof(World::WiiTextureFileHeader);
    int images = 0;
    if (!GX::TPLBind(palette, paletteSize, name, &images))
        return false;
    if (header->numTextures.get() != images)
    {
        OSReport("%s: texture file refused: the header counts %d images, the palette holds %d\n", name,
                 header->numTextures.get(), images);
        return false;
    }
    *view = {header, palette, paletteSize, images};
    return true;
}

} // namespace Graphics
