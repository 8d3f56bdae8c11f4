// Texture files written by the tools read back image by image, and a damaged one
// is refused with a report that says what is wrong.
#include "Engine/Graphics/TextureFile.h"
#include "Platform/GX/TPL.h"
#include "Platform/GX/TexDecode.h"
#include "Tests/fixtures/ReportCapture.h"
#include "Tests/fixtures/TextureImageSettings.h"
#include "Tools/Texture/TextureFileWriter.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <new>

namespace {

using Tools::RgbaImage;

// Builds one four-image texture file with the tools' writer and takes it through the reading path:
// ReadTextureFile checks the whole file and fills a view into it, TPLGetImage picks an image out
// of the view's palette, and DecodeTexture turns each level back into RGBA. The pictures are
// computed from their coordinates, so the expected pixels are known. The refusal tests start from
// the same specification, changing either the written bytes before reading or the specification
// before writing.
RgbaImage TexFilePicture(int width, int height, int colours)
{
    RgbaImage image{width, height, Tools::Bytes(size_t(width) * height * 4)};
    for (int y = 0; y < height; ++y)
    {
        for (int x = 0; x < width; ++x)
        {
            uint8_t* p = image.pixels.data() + (size_t(y) * width + x) * 4;
            // Keeps c from 0 to colours - 1, so c x 255 / colours stays within a byte.
            const int c = (x * 7 + y * 3) % colours;
            p[0] = uint8_t(c * 255 / colours);
            // Goes negative from c = 7 and wraps modulo 256 in the cast: 255 - 280 is -25, stored
            // as 231. The picture only has to be repeatable, so the wrap does no harm.
            p[1] = uint8_t(255 - c * 40);
            p[2] = uint8_t(x * 255 / width);
            p[3] = uint8_t(c % 2 ? 255 : 0);
        }
    }
    return image;
}

// Four images: RGBA8 with every level, a colour-index one, CMPR with three
// levels, and a small I4 one.
Tools::TextureFileSpec TexFileSpec()
{
    Tools::TextureFileSpec spec;
    spec.textureType = 2;
    spec.maxAniso[1] = 2;
    Tools::TextureImageSpec rgba;
    rgba.levels = Tools::MakeMipmaps(TexFilePicture(13, 9, 1000), 0);
    rgba.wrapS = GX_CLAMP;
    rgba.wrapT = GX_MIRROR;
    rgba.minFilter = GX_LIN_MIP_LIN;
    rgba.lodBias = -0.5f;
    rgba.edgeLOD = true;
    Tools::TextureImageSpec indexed;
    // Blue follows x and the other channels follow c, so this picture has at most 16 x 6 = 96
    // colours and fits the 256 entries of an 8-bit palette.
    indexed.levels = {TexFilePicture(16, 16, 6)};
    indexed.format = GX_TF_C8;
    indexed.tlutFormat = GX_TL_RGB5A3;
    Tools::TextureImageSpec compressed;
    compressed.levels = Tools::MakeMipmaps(TexFilePicture(32, 32, 9), 3);
    compressed.format = GX_TF_CMPR;
    Tools::TextureImageSpec grey;
    grey.levels = {TexFilePicture(8, 8, 3)};
    grey.format = GX_TF_I4;
    grey.magFilter = GX_NEAR;
    spec.images = {rgba, indexed, compressed, grey};
    return spec;
}

// A copy of `file` in 32-byte aligned memory. The writer places texels on
// 32-byte offsets from the file's start and the file is read in place, so the
// texels are aligned when the file is, as in the memory volumes' blocks (whole
// 64-byte lines) that the loaders hold blobs in; a vector's buffer need not be.
struct AlignedFileDelete
{
    // Memory from the aligned operator new has to be released by the matching aligned delete with
    // the same alignment; the default deleter of unique_ptr would not do that.
    void operator()(uint8_t* bytes) const { ::operator delete[](bytes, std::align_val_t(32)); }
};
using AlignedFile = std::unique_ptr<uint8_t[], AlignedFileDelete>;

AlignedFile HeldAligned(const Tools::Bytes& file)
{
    AlignedFile held(static_cast<uint8_t*>(::operator new[](file.size(), std::align_val_t(32))));
    std::memcpy(held.get(), file.data(), file.size());
    return held;
}

TEST(TextureFile, ImagesReadBackWithTheirLevelsAndSettings)
{
    const Tools::TextureFileSpec spec = TexFileSpec();
    const Tools::Bytes written = Tools::WriteTextureFile(spec);
    const AlignedFile file = HeldAligned(written);
    Graphics::TextureFileView view;
    // The view points into the buffer instead of copying it, so `file` has to outlive the view and
    // the images taken from it.
    ASSERT_TRUE(Graphics::ReadTextureFile(file.get(), written.size(), "test.tex", &view));
    EXPECT_EQ(view.numTextures, 4);
    EXPECT_EQ(view.header->textureType.get(), 2);
    EXPECT_EQ(view.header->max_aniso[1].get(), 2);
    // The palette follows the 32-byte file header, and the offsets in its records count from here,
    // not from the start of the file.
    EXPECT_EQ(view.palette, file.get() + 32);

    for (int i = 0; i < 4; ++i)
    {
        const Tools::TextureImageSpec& want = spec.images[size_t(i)];
        GX::TPLImage image;
        ASSERT_TRUE(GX::TPLGetImage(view.palette, view.paletteSize, i, "test.tex", &image)) << i;
        EXPECT_EQ(Fixtures::SettingsOf(image), Fixtures::SettingsOf(want)) << i;
        EXPECT_EQ(reinterpret_cast<uintptr_t>(image.data) % 32, 0u) << "texels are 32-byte aligned";
        // A palette must be present exactly when the format needs one, so a stray one on a
        // direct-colour image fails as well.
        EXPECT_EQ(image.tlut != nullptr, GX::IsPaletteFormat(want.format)) << i;

        // Every level decodes; the formats that hold the pixels give them back.
        const uint8_t* level = image.data;
        for (int l = 0; l < image.levels; ++l)
        {
            const RgbaImage& source = want.levels[size_t(l)];
            // Encoded levels are made of whole tiles, so the size is not width x height x 4: 13 x
            // 9 in RGBA8 is padded to 4 x 3 tiles of 64 bytes, 768 instead of 468.
            const size_t bytes = GX::TextureLevelSize(image.format, source.width, source.height);
            Tools::Bytes rgba(source.pixels.size());
            ASSERT_TRUE(GX::DecodeTexture(level, bytes, source.width, source.height, image.format, image.tlut,
                                          image.tlutEntries, image.tlutFormat, rgba.data()));
            // Only RGBA8 keeps all four channels at 8 bits. The other formats used here lose
            // precision, so for them it is enough that decoding succeeds.
            if (image.format == GX_TF_RGBA8)
            {
                EXPECT_EQ(rgba, source.pixels) << "image " << i << " level " << l;
            }
            level += bytes;
        }
        // The levels lie back to back, so stepping over each must end exactly at the image's data
        // size.
        EXPECT_EQ(size_t(level - image.data), image.dataSize);
    }
}

// The palette's records of a written file, to damage.
struct TplParts
{
    // Keeps a raw pointer into the vector, so the file may shrink while this is in use but must
    // not grow and reallocate.
    explicit TplParts(Tools::Bytes& file) : tpl(file.data() + 32) {}

    TPLFileHeader& File() { return *reinterpret_cast<TPLFileHeader*>(tpl); }
    // Finds the record through the offset currently stored in the file, as do Header and Clut
    // below. A record therefore has to be reached before the offset leading to it is damaged.
    TPLDescriptorEntry& Entry(int i)
    {
        return reinterpret_cast<TPLDescriptorEntry*>(tpl + File().descriptorArray.get())[i];
    }
    TPLHeader& Header(int i) { return *reinterpret_cast<TPLHeader*>(tpl + Entry(i).textureHeader.get()); }
    TPLClutHeader& Clut(int i) { return *reinterpret_cast<TPLClutHeader*>(tpl + Entry(i).CLUTHeader.get()); }

    uint8_t* tpl;
};

TEST(TextureFile, ADamagedFileIsRefusedWithAReport)
{
    const struct
    {
        const char* what;
        std::function<void(Tools::Bytes&, TplParts&)> damage;
        // Part of the report to expect; image numbers and values in it show that the intended
        // check fired. Some values would slip through 32-bit sums: 4 descriptors of 8 bytes at
        // 0xFFFFFFF0 end at 16 after wrapping, and 0x20000000 x 8 wraps to 0. Others sit just past
        // a limit, such as 257 palette entries, or level 4 of an 8 x 8 image whose last level is
        // 3.
        const char* report;
    } cases[] = {
        {"a truncated image", [](Tools::Bytes& f, TplParts&) { f.pop_back(); }, "image 3: 32 bytes of texels"},
        {"texels past the end", [](Tools::Bytes&, TplParts& t) { t.Header(0).data = 0x7FFFFFF0u; }, "past the end"},
        {"an unknown format", [](Tools::Bytes&, TplParts& t) { t.Header(2).format = 7u; }, "image 2: unknown format 7"},
        {"an unknown palette format", [](Tools::Bytes&, TplParts& t) { t.Clut(1).format = 3u; }, "unknown palette format 3"},
        {"palette entries past the end", [](Tools::Bytes&, TplParts& t) { t.Clut(1).data = 0xFFFFFFFFu; }, "palette entries at"},
        {"no palette for a colour-index image", [](Tools::Bytes&, TplParts& t) { t.Entry(1).CLUTHeader = 0u; }, "without a palette"},
        {"too many palette entries", [](Tools::Bytes&, TplParts& t) { t.Clut(1).numEntries = uint16_t(257); }, "257 palette entries"},
        {"a misaligned header", [](Tools::Bytes&, TplParts& t) { t.Entry(3).textureHeader = t.Entry(3).textureHeader.get() + 2; }, "misaligned"},
        {"a header past the end", [](Tools::Bytes&, TplParts& t) { t.Entry(3).textureHeader = 0x10000000u; }, "image 3: header at"},
        {"descriptors past the end", [](Tools::Bytes&, TplParts& t) { t.File().descriptorArray = 0xFFFFFFF0u; }, "4 descriptors at 4294967280 past the end"},
        {"more images than descriptors", [](Tools::Bytes&, TplParts& t) { t.File().numDescriptors = 0x20000000u; }, "536870912 descriptors at 12 past the end"},
        {"an unknown version", [](Tools::Bytes&, TplParts& t) { t.File().versionNumber = 1u; }, "unknown version"},
        {"no image", [](Tools::Bytes&, TplParts& t) { t.File().numDescriptors = 0u; }, "holds no image"},
        {"levels below 1 x 1", [](Tools::Bytes&, TplParts& t) { t.Header(3).maxLOD = 4; }, "levels 0 to 4 of a 8 x 8"},
        {"a zero width", [](Tools::Bytes&, TplParts& t) { t.Header(0).width = uint16_t(0); }, "size 0 x 9"},
        {"an unknown wrap mode", [](Tools::Bytes&, TplParts& t) { t.Header(0).wrapT = 3u; }, "unknown wrap modes"},
        {"an unknown filter", [](Tools::Bytes&, TplParts& t) { t.Header(0).magFilter = 2u; }, "unknown filters"},
        {"a count the palette does not hold", [](Tools::Bytes& f, TplParts&) { f[9] = 5; }, "the header counts 5 images, the palette holds 4"},
        {"no header", [](Tools::Bytes& f, TplParts&) { f.resize(31); }, "31 bytes hold no header"},
        {"no palette header", [](Tools::Bytes& f, TplParts&) { f.resize(40); }, "8 bytes hold no palette header"},
    };
    const Tools::Bytes good = Tools::WriteTextureFile(TexFileSpec());
    for (const auto& c : cases)
    {
        Tools::Bytes file = good;
        // Made after the copy, so the damage goes to this case's file and `good` stays intact for
        // the next.
        TplParts parts(file);
        c.damage(file, parts);
        Fixtures::ReportCapture reports;
        Graphics::TextureFileView view;
        EXPECT_FALSE(Graphics::ReadTextureFile(file.data(), file.size(), "hero.tex", &view)) << c.what;
        EXPECT_NE(reports.text.find(std::string("hero.tex: texture ")), std::string::npos) << c.what;
        EXPECT_NE(reports.text.find(c.report), std::string::npos) << c.what << ": " << reports.text;
    }

    // The file read in place must lie on its words' alignment.
    Tools::Bytes shifted(good.size() + 4);
    // The bytes are intact and only their address is off by 2, so the refusal can come from
    // nothing but the alignment. The four extra bytes leave room for the shift.
    std::memcpy(shifted.data() + 2, good.data(), good.size());
    Fixtures::ReportCapture reports;
    Graphics::TextureFileView view;
    EXPECT_FALSE(Graphics::ReadTextureFile(shifted.data() + 2, good.size(), "hero.tex", &view));
    EXPECT_NE(reports.text.find("misaligned"), std::string::npos) << reports.text;
}

TEST(TextureFile, TheWriterRefusesWhatTheConsoleCannotHold)
{
    // The changes go just beyond what the format allows: 1025 is one past the largest side, and an
    // 8 x 8 image has to be followed by a 4 x 4 level, not 3 x 4.
    const struct
    {
        const char* what;
        std::function<void(Tools::TextureFileSpec&)> change;
    } cases[] = {
        {"a side past 1024", [](Tools::TextureFileSpec& s) { s.images[3].levels = {TexFilePicture(1025, 4, 2)}; }},
        {"a level that does not halve", [](Tools::TextureFileSpec& s) { s.images[3].levels.push_back(TexFilePicture(3, 4, 2)); }},
        {"an unknown format", [](Tools::TextureFileSpec& s) { s.images[3].format = 7; }},
        {"an unknown palette format", [](Tools::TextureFileSpec& s) { s.images[1].tlutFormat = 5; }},
        {"an unknown filter", [](Tools::TextureFileSpec& s) { s.images[0].minFilter = 6; }},
        {"a cube of two sizes", [](Tools::TextureFileSpec& s) {
             // Six images are treated as the faces of a cube, which must match in size. The list
             // copies the 8 x 8 image six times before the assignment replaces the vector, so
             // reading from it here is well defined.
             s.images = {s.images[3], s.images[3], s.images[3], s.images[3], s.images[3], s.images[3]};
             s.images[5].levels = {TexFilePicture(16, 16, 2)};
         }},
        {"no image", [](Tools::TextureFileSpec& s) { s.images.clear(); }},
    };
    for (const auto& c : cases)
    {
        Tools::TextureFileSpec spec = TexFileSpec();
        c.change(spec);
        EXPECT_THROW(Tools::WriteTextureFile(spec), std::runtime_error) << c.what;
    }
}

} // namespace
