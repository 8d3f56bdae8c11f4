// Writers of texture palettes (TPL) and of texture files (the 32-byte header and
// a palette), from RGBA8 images, in every texture format.
#pragma once

#include "Platform/GX/GXTexFormat.h"
#include "Tools/Texture/TexEncode.h"

#include <string>
#include <vector>

namespace Tools {

// One image of a palette and its sampling settings.
struct TextureImageSpec
{
    std::vector<RgbaImage> levels; // level 0 first; each level half the one before (MakeMipmaps)
    int format = GX_TF_RGBA8;      // GXTexFmt
    int tlutFormat = GX_TL_RGB5A3; // GXTlutFmt of the palette formats
    int wrapS = GX_REPEAT;
    int wrapT = GX_REPEAT;
    int minFilter = GX_LINEAR; // GXTexFilter; with mipmaps usually GX_LIN_MIP_LIN
    int magFilter = GX_LINEAR;
    float lodBias = 0.0f;
    bool edgeLOD = false;
};

// `levels` levels of `image` (0: down to 1 x 1), each made from the one before.
std::vector<RgbaImage> MakeMipmaps(const RgbaImage& image, int levels);

// A texture palette of the images, as Platform/GX/TPL reads it: the headers first,
// then each image's palette and texels, every one 32-byte aligned. Palette formats
// get a palette quantised over all the image's levels. Throws std::runtime_error
// for an image the console cannot hold (size past 1024, levels that do not halve,
// an unknown format or setting).
Bytes WriteTpl(const std::vector<TextureImageSpec>& images);

// A texture file: the header, then the palette at byte 32.
struct TextureFileSpec
{
    int textureType = 0;                  // kind of texture, carried for the renderer
    float alphaScale = 1.0f;              // carried; the resource record's value is the one used
    int8_t maxAniso[6] = {};              // maximum anisotropy of images 0 to 5 (GXAnisotropy)
    std::vector<TextureImageSpec> images; // six: a cube, faces of one square size and format
};

Bytes WriteTextureFile(const TextureFileSpec& spec);

// Names of the formats and settings as descriptions give them ("CMPR", "RGB5A3",
// "repeat", "lin_mip_lin"); -1 for an unknown name.
int TextureFormatByName(const std::string& name);
int TlutFormatByName(const std::string& name);
int WrapModeByName(const std::string& name);
int FilterByName(const std::string& name);

} // namespace Tools
