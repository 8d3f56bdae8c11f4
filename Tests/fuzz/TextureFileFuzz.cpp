// Fuzzes the reading of texture files: the header and palette checks, then the
// decoding of every level of every image that passed them. A passed image whose
// levels do not lie inside the file, or that does not decode, is a fault.
#include "Engine/Graphics/TextureFile.h"
#include "Platform/GX/TPL.h"
#include "Platform/GX/TexDecode.h"
#include "Platform/OS/OS.h"

#include <cstdint>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool quiet = (OSSetReportSink([](const char*, void*) {}, nullptr), true);
    (void)quiet;
    // A copy of exactly the input, so that any read past it is caught.
    const std::vector<uint8_t> file(data, data + size);
    Graphics::TextureFileView view;
    if (!Graphics::ReadTextureFile(file.data(), file.size(), "fuzz", &view))
        return 0;
    std::vector<uint8_t> rgba;
    for (int i = 0; i < view.numTextures; ++i)
    {
        GX::TPLImage image;
        if (!GX::TPLGetImage(view.palette, view.paletteSize, i, "fuzz", &image))
            __builtin_trap();
        const uint8_t* level = image.data;
        const uint8_t* end = image.data + image.dataSize;
        for (int l = 0; l < image.levels; ++l)
        {
            const int width = GX::MipLevelSide(image.width, l);
            const int height = GX::MipLevelSide(image.height, l);
            const size_t bytes = GX::TextureLevelSize(image.format, width, height);
            if (bytes > size_t(end - level))
                __builtin_trap();
            rgba.resize(size_t(width) * height * 4);
            if (!GX::DecodeTexture(level, bytes, width, height, image.format, image.tlut, image.tlutEntries,
                                   image.tlutFormat, rgba.data()))
                __builtin_trap();
            level += bytes;
        }
    }
    return 0;
}
