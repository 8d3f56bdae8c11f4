// Texture palettes and texture files from images.
#include "Tools/Texture/TextureFileWriter.h"

#include "Platform/GX/TPL.h"
#include "Platform/GX/TexDecode.h"
#include "Schema/World/TextureAsset.h"
#include "Tools/Texture/PaletteQuantiser.h"

#include <initializer_list>
#include <stdexcept>
#include <utility>

namespace Tools {

namespace {

// Puts the image's index, counted from 0, in front of the message.
[[noreturn]] void TextureFail(size_t image, const std::string& what)
{
    throw std::runtime_error("image " + std::to_string(image) + ": " + what);
}

// Checks what the console could not hold.
void TextureCheckImage(const TextureImageSpec& spec, size_t index)
{
    // Must come first, because the checks after it read level 0.
    if (spec.levels.empty())
        TextureFail(index, "no image");
    const RgbaImage& base = spec.levels[0];
    if (base.width < 1 || base.height < 1 || base.width > GX::kMaxTextureSize || base.height > GX::kMaxTextureSize)
        TextureFail(index, "size " + std::to_string(base.width) + " x " + std::to_string(base.height) +
                               " is not 1 to 1024 a side");
    // Eleven levels take the largest side, 1024, down to 1.
    if (spec.levels.size() > 11)
        TextureFail(index, "more than 11 levels");
    // Each level is measured against level 0 rather than its neighbour, so rounding of odd sides
    // follows MipLevelSide throughout.
    for (size_t level = 1; level < spec.levels.size(); ++level)
    {
        if (spec.levels[level].width != GX::MipLevelSide(base.width, int(level)) ||
            spec.levels[level].height != GX::MipLevelSide(base.height, int(level)))
            TextureFail(index, "level " + std::to_string(level) + " is not half the level before");
    }
    if (GX::TextureBlockShape(spec.format).bytes == 0)
        TextureFail(index, "unknown format " + std::to_string(spec.format));
    // The palette format is checked only when the texel format uses one; otherwise its value
    // doesn't matter.
    if (GX::IsPaletteFormat(spec.format) && !GX::IsTlutFormat(spec.tlutFormat))
        TextureFail(index, "unknown palette format " + std::to_string(spec.tlutFormat));
    if (spec.wrapS < GX_CLAMP || spec.wrapS > GX_MIRROR || spec.wrapT < GX_CLAMP || spec.wrapT > GX_MIRROR)
        TextureFail(index, "unknown wrap mode");
    // Magnification accepts just near and linear, as the mipmap filters apply only to
    // minification.
    if (spec.minFilter < GX_NEAR || spec.minFilter > GX_LIN_MIP_LIN || spec.magFilter < GX_NEAR ||
        spec.magFilter > GX_LINEAR)
        TextureFail(index, "unknown filter");
}

uint32_t TextureOffset32(size_t offset)
{
    return static_cast<uint32_t>(ToStored32(int64_t(offset), "texture palette offset"));
}

// Compares whole names, case included. The -1 for an unknown wrap mode or filter lies below the
// accepted ranges, so TextureCheckImage refuses it later.
int TextureByName(const std::string& name, std::initializer_list<std::pair<const char*, int>> names)
{
    for (const auto& [text, value] : names)
    {
        if (name == text)
            return value;
    }
    return -1;
}

} // namespace

std::vector<RgbaImage> MakeMipmaps(const RgbaImage& image, int levels)
{
    std::vector<RgbaImage> chain{image};
    // Zero or a negative count asks for the full chain. A larger count than that isn't cut down:
    // the chain then goes on with more 1 x 1 levels.
    const int wanted = levels > 0 ? levels : GX::MipLevelCount(image.width, image.height);
    while (int(chain.size()) < wanted)
        chain.push_back(HalveImage(chain.back()));
    return chain;
}

Bytes WriteTpl(const std::vector<TextureImageSpec>& images)
{
    if (images.empty())
        throw std::runtime_error("a texture palette needs an image");
    // All images are checked before any output is built, so the code below can rely on level 0,
    // the formats and the sizes.
    for (size_t i = 0; i < images.size(); ++i)
        TextureCheckImage(images[i], i);

    ByteWriter out;
    TPLFileHeader file{};
    file.versionNumber = TPL_VERSION;
    file.numDescriptors = uint32_t(images.size());
    file.descriptorArray = uint32_t(sizeof(TPLFileHeader));
    out.Append(file);
    // Descriptors and headers are reserved as zeros and their positions kept. They are filled in
    // with Put once the offsets of the data behind them are known.
    const size_t descriptors = out.AppendZeros(images.size() * sizeof(TPLDescriptorEntry));
    std::vector<size_t> headers, cluts;
    for (const TextureImageSpec& image : images)
    {
        headers.push_back(out.AppendZeros(sizeof(TPLHeader)));
        // Zero stands for no palette header. It can't be mistaken for a real position, since the
        // file header occupies offset 0.
        cluts.push_back(GX::IsPaletteFormat(image.format) ? out.AppendZeros(sizeof(TPLClutHeader)) : 0);
    }

    for (size_t i = 0; i < images.size(); ++i)
    {
        const TextureImageSpec& image = images[i];
        TexPalette palette;
        if (GX::IsPaletteFormat(image.format))
        {
            // All levels go into one quantisation because they share a single palette header.
            std::vector<const RgbaImage*> levels;
            for (const RgbaImage& level : image.levels)
                levels.push_back(&level);
            palette = QuantisePalette(levels, image.tlutFormat, GX::PaletteIndexCount(image.format));
            // The order matters: align first, then record the offset, then append the entries, so
            // the offset points at the first entry and not at padding.
            out.Align(32);
            TPLClutHeader clut{};
            clut.numEntries = uint16_t(palette.entries.size());
            clut.format = uint32_t(image.tlutFormat);
            clut.data = TextureOffset32(out.Size());
            for (uint16_t entry : palette.entries)
            {
                // The big-endian wrapper gives each entry the console's byte order.
                be<uint16_t> stored;
                stored = entry;
                out.Append(stored);
            }
            out.Put(cluts[i], clut);
        }
        // Aligned again, as a palette can end anywhere: three entries take only 6 bytes.
        out.Align(32);
        TPLHeader header{};
        header.width = uint16_t(image.levels[0].width);
        header.height = uint16_t(image.levels[0].height);
        header.format = uint32_t(image.format);
        header.data = TextureOffset32(out.Size());
        header.wrapS = uint32_t(image.wrapS);
        header.wrapT = uint32_t(image.wrapT);
        header.minFilter = uint32_t(image.minFilter);
        header.magFilter = uint32_t(image.magFilter);
        header.LODBias = image.lodBias;
        header.edgeLODEnable = image.edgeLOD;
        header.minLOD = 0;
        // The index of the last level, not the count: one level gives 0, eleven give 10.
        header.maxLOD = uint8_t(image.levels.size() - 1);
        // Levels follow each other directly, and only level 0 has a stored offset. Each level
        // fills whole blocks of 32 or 64 bytes, so the alignment holds without padding.
        for (const RgbaImage& level : image.levels)
        {
            const Bytes texels =
                EncodeTexture(level, image.format, GX::IsPaletteFormat(image.format) ? &palette : nullptr);
            out.Append(texels.data(), texels.size());
        }
        out.Put(headers[i], header);
        TPLDescriptorEntry entry{};
        entry.textureHeader = TextureOffset32(headers[i]);
        // Stays zero for an image without a palette.
        entry.CLUTHeader = TextureOffset32(cluts[i]);
        out.Put(descriptors + i * sizeof(TPLDescriptorEntry), entry);
    }
    out.Align(32);
    // The member is moved explicitly, as returning it by name would copy the whole buffer.
    return std::move(out.bytes);
}

Bytes WriteTextureFile(const TextureFileSpec& spec)
{
    // The image count is stored as a signed 16-bit number, whose maximum is 32767.
    if (spec.images.size() > 0x7FFF)
        throw std::runtime_error("too many images for one texture file");
    // Six images are held to the rules of a cube whatever `textureType` says; other counts skip
    // this comparison.
    if (spec.images.size() == 6)
    {
        const TextureImageSpec& first = spec.images[0];
        for (size_t i = 0; i < 6; ++i)
        {
            const TextureImageSpec& face = spec.images[i];
            // The test for no levels comes first, so level 0 is read only when present. Face 0 is
            // checked in the first pass, which makes `first` usable for the others. Square faces
            // of equal width also have equal height.
            if (face.levels.empty() || face.levels[0].width != face.levels[0].height ||
                face.levels[0].width != first.levels[0].width || face.format != first.format ||
                face.levels.size() != first.levels.size())
                TextureFail(i, "the six faces of a cube share one square size, format and level count");
        }
    }
    World::WiiTextureFileHeader header{};
    header.textureType = spec.textureType;
    header.alphaScale = spec.alphaScale;
    header.numTextures = int16_t(spec.images.size());
    // All six values are copied, even when there are fewer images.
    for (int i = 0; i < 6; ++i)
        header.max_aniso[i] = spec.maxAniso[i];
    ByteWriter out;
    out.Append(header);
    // Built in its own buffer, so the offsets inside count from the start of the palette and not
    // of the file. A reader has to add them to the position after the header.
    const Bytes tpl = WriteTpl(spec.images);
    out.Append(tpl.data(), tpl.size());
    return std::move(out.bytes);
}

int TextureFormatByName(const std::string& name)
{
    return TextureByName(name, {{"I4", GX_TF_I4}, {"I8", GX_TF_I8}, {"IA4", GX_TF_IA4}, {"IA8", GX_TF_IA8},
                         {"RGB565", GX_TF_RGB565}, {"RGB5A3", GX_TF_RGB5A3}, {"RGBA8", GX_TF_RGBA8}, {"C4", GX_TF_C4},
                         {"C8", GX_TF_C8}, {"C14X2", GX_TF_C14X2}, {"CMPR", GX_TF_CMPR}});
}

// These names also exist among the texel formats but stand for values of another enumeration, so
// the two lookups can't replace each other.
int TlutFormatByName(const std::string& name)
{
    return TextureByName(name, {{"IA8", GX_TL_IA8}, {"RGB565", GX_TL_RGB565}, {"RGB5A3", GX_TL_RGB5A3}});
}

int WrapModeByName(const std::string& name)
{
    return TextureByName(name, {{"clamp", GX_CLAMP}, {"repeat", GX_REPEAT}, {"mirror", GX_MIRROR}});
}

// One table serves both filters. A mipmap name is found here for magnification too, but
// TextureCheckImage then refuses it.
int FilterByName(const std::string& name)
{
    return TextureByName(name, {{"near", GX_NEAR}, {"linear", GX_LINEAR}, {"near_mip_near", GX_NEAR_MIP_NEAR},
                         {"lin_mip_near", GX_LIN_MIP_NEAR}, {"near_mip_lin", GX_NEAR_MIP_LIN},
                         {"lin_mip_lin", GX_LIN_MIP_LIN}});
}

} // namespace Tools
