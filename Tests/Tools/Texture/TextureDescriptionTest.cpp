// Textures in a game root's description: PNG images become texture files in the
// pack, in the formats and with the settings the description gives.
#include "Engine/Graphics/TextureFile.h"
#include "Platform/GX/TPL.h"
#include "Platform/GX/TexDecode.h"
#include "Platform/PNG/PNG.h"
#include "Tests/fixtures/PackReader.h"
#include "Tests/fixtures/TempDir.h"
#include "Tests/fixtures/TextureImageSettings.h"
#include "Tools/Root/Description.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

namespace {

using Tools::Json;

// Writes a PNG of a small picture under the directory.
void WriteTexturePng(const Fixtures::TempDir& dir, const std::string& name, int width, int height, uint8_t seed)
{
    // The width is widened before the product is taken, so the size is not computed in int.
    Platform::RgbaImage image{width, height, std::vector<uint8_t>(size_t(width) * height * 4)};
    // The cast keeps the sum modulo 256. With seed 1, byte 0 is 0 + 11 + 255 = 266, stored as 10,
    // and byte 4, in the next pixel, is 148 + 11 = 159. Every third pixel gets the extra 255, and
    // alpha varies like the colours.
    for (size_t i = 0; i < image.pixels.size(); ++i)
        image.pixels[i] = uint8_t(i * 37 + seed * 11 + (i / 4 % 3 == 0 ? 255 : 0));
    std::string error;
    // An assertion that fails here leaves only this function; the calling test goes on and then
    // meets the missing file.
    ASSERT_TRUE(Platform::WritePng((dir.path / name).c_str(), image, &error)) << error;
}

// The pack, domain and parcel named here are the ones BuiltTexture looks up, so the two must
// change together.
Json TextureRootDescription(const Json& texture)
{
    return Json{{"packs",
                 {{{"path", "t.pak"},
                   {"domains",
                    {{{"name", "textures"},
                      {"parcels", {{{"kind", "PTEX"}, {"blobs", {{{"uid", 7}, {"texture", texture}}}}}}}}}}}}}};
}

// The texture file the pack holds for the description's one texture.
Tools::Bytes BuiltTexture(const Fixtures::TempDir& dir, const Json& texture)
{
    // The root is held in a local so that the pack's bytes outlive the reader made from them.
    const Tools::GameRoot root = Tools::BuildGameRoot(TextureRootDescription(texture), {dir.path});
    Fixtures::PackReader pack(*root.Find("t.pak"));
    EXPECT_TRUE(pack.Open());
    // The parcel is found by its section type, which must match the kind "PTEX" of the
    // description.
    const auto blobs = pack.Parcel("textures", Fixtures::ParcelKey(Loader::SECTION_TYPE_TEXTURE));
    EXPECT_TRUE(blobs && blobs->size() == 1);
    // The expectations above do not stop the function, so the result is checked again; on failure
    // the caller gets empty bytes, which its own assertions then meet.
    return blobs && !blobs->empty() ? blobs->front().data : Tools::Bytes();
}

// Three images show three things: settings all given, a palette format with a few settings, and an
// image with nothing but its file, which shows the defaults.
TEST(TextureDescription, ImagesBecomeATextureFileInTheirFormats)
{
    Fixtures::TempDir dir;
    WriteTexturePng(dir, "a.png", 32, 16, 1);
    WriteTexturePng(dir, "b.png", 8, 8, 2);
    const Tools::Bytes file = BuiltTexture(dir, Json::parse(R"({
        "textureType": 3, "maxAniso": [2, 1],
        "images": [
            { "file": "a.png", "format": "CMPR", "mipmaps": "all", "wrapS": "clamp", "wrapT": "mirror" },
            { "file": "b.png", "format": "C4", "palette": "IA8", "magFilter": "near", "lodBias": 0.5, "edgeLOD": true },
            { "file": "b.png" } ] })"));
    Graphics::TextureFileView view;
    ASSERT_TRUE(Graphics::ReadTextureFile(file.data(), file.size(), "t", &view));
    // One texture for each entry, although two entries name the same PNG.
    EXPECT_EQ(view.numTextures, 3);
    EXPECT_EQ(view.header->textureType.get(), 3);
    EXPECT_EQ(view.header->max_aniso[0].get(), 2);
    EXPECT_EQ(view.header->max_aniso[1].get(), 1);

    // In "all", 32 x 16 halves down to 1 x 1 through 32, 16, 8, 4, 2 and 1, six levels. An image
    // with more than one level gets the filter that blends between levels, though the description
    // names none; with one level it is plain linear. What is left out becomes repeat, linear, no
    // bias and RGBA8.
    const Fixtures::TextureImageSettings images[] = {
        {32, 16, GX_TF_CMPR, 6, GX_CLAMP, GX_MIRROR, GX_LIN_MIP_LIN, GX_LINEAR, 0.0f, false},
        {8, 8, GX_TF_C4, 1, GX_REPEAT, GX_REPEAT, GX_LINEAR, GX_NEAR, 0.5f, true},
        {8, 8, GX_TF_RGBA8, 1, GX_REPEAT, GX_REPEAT, GX_LINEAR, GX_LINEAR, 0.0f, false},
    };
    for (int i = 0; i < 3; ++i)
    {
        GX::TPLImage image;
        ASSERT_TRUE(GX::TPLGetImage(view.palette, view.paletteSize, i, "t", &image));
        EXPECT_EQ(Fixtures::SettingsOf(image), images[i]) << i;
    }

    // The RGBA8 image holds the PNG's pixels.
    GX::TPLImage rgba;
    // Only the third image is compared by its pixels: RGBA8 keeps every channel at eight bits,
    // while CMPR and C4 lose some of the picture.
    ASSERT_TRUE(GX::TPLGetImage(view.palette, view.paletteSize, 2, "t", &rgba));
    Platform::RgbaImage png;
    std::string error;
    ASSERT_TRUE(Platform::ReadPng((dir.path / "b.png").c_str(), &png, &error)) << error;
    // The PNG is 8 x 8 at four bytes a pixel, so both buffers hold 256 bytes.
    std::vector<uint8_t> decoded(png.pixels.size());
    // RGBA8 has no palette, hence the null and the two zeros.
    ASSERT_TRUE(GX::DecodeTexture(rgba.data, rgba.dataSize, 8, 8, rgba.format, nullptr, 0, 0, decoded.data()));
    EXPECT_EQ(decoded, png.pixels);
}

// The description gives the settings once, and every face must carry them.
TEST(TextureDescription, ACubeIsSixFacesWithOneSetOfSettings)
{
    Fixtures::TempDir dir;
    // The face number is the seed, so no two faces have the same picture.
    for (int face = 0; face < 6; ++face)
        WriteTexturePng(dir, "face" + std::to_string(face) + ".png", 16, 16, uint8_t(face));
    const Tools::Bytes file = BuiltTexture(dir, Json::parse(R"({ "textureType": 4,
        "cube": { "files": ["face0.png", "face1.png", "face2.png", "face3.png", "face4.png", "face5.png"],
                  "format": "RGB565", "mipmaps": 2, "wrapS": "clamp", "wrapT": "clamp" } })"));
    Graphics::TextureFileView view;
    ASSERT_TRUE(Graphics::ReadTextureFile(file.data(), file.size(), "cube", &view));
    EXPECT_EQ(view.numTextures, 6);
    for (int face = 0; face < 6; ++face)
    {
        GX::TPLImage image;
        ASSERT_TRUE(GX::TPLGetImage(view.palette, view.paletteSize, face, "cube", &image));
        // Here "mipmaps" is a number and counts the full-size level: 2 means 16 x 16 and 8 x 8,
        // where "all" would give five levels.
        const Fixtures::TextureImageSettings want{16, 16, GX_TF_RGB565, 2, GX_CLAMP, GX_CLAMP, GX_LIN_MIP_LIN,
                                                  GX_LINEAR, 0.0f, false};
        EXPECT_EQ(Fixtures::SettingsOf(image), want) << "face " << face;
    }
}

// All the cases share the pictures made here, so a case with a sound file name fails for its other
// members alone.
TEST(TextureDescription, MistakesAreReportedWithTheirPlace)
{
    Fixtures::TempDir dir;
    WriteTexturePng(dir, "a.png", 8, 8, 1);
    // GX textures are at most 1024 texels on a side, so this PNG is readable but too wide to
    // become one.
    WriteTexturePng(dir, "wide.png", 2048, 1, 1);
    // This file exists but holds no PNG; it must be refused in the same words as a file that is
    // missing.
    dir.Write("text.png", {'n', 'o', 't', ' ', 'a', ' ', 'p', 'n', 'g'});
    const struct
    {
        const char* texture;
        // A part of the error, mostly from the image's index on. Twelve mipmaps are too many for 8
        // x 8, which has four levels: 8, 4, 2 and 1.
        const char* message;
    } cases[] = {
        {R"({"images": [{"file": "a.png", "format": "DXT1"}]})", "texture.images[0].format: unknown value \"DXT1\""},
        {R"({"images": [{"file": "a.png", "palette": "RGBA8"}]})", "images[0].palette: unknown value"},
        {R"({"images": [{"file": "a.png", "wrapS": "wrap"}]})", "images[0].wrapS: unknown value"},
        {R"({"images": [{"file": "a.png", "mipmaps": 12}]})", "images[0].mipmaps"},
        {R"({"images": [{"file": "missing.png"}]})", "images[0].file: cannot read the PNG"},
        {R"({"images": [{"file": "text.png"}]})", "images[0].file: cannot read the PNG"},
        {R"({"images": [{"file": "wide.png"}]})", "image 0: size 2048 x 1"},
        {R"({"images": [{"format": "I8"}]})", "an image needs its \"file\""},
        {R"({"images": [{"file": "a.png", "colour": 1}]})", "unknown key \"colour\""},
        {R"({"cube": {"files": ["a.png", "a.png"]}})", "a cube has six faces"},
        {R"({"images": [], "cube": {}})", "either \"images\", a \"cube\" or a \"lightKitLookup\""},
        {R"({"lightKitLookup": {"ambient": [1, 1, 1], "color0": [1, 1], "color1": [0, 0, 0]}})", "a colour is [r, g, b]"},
        {R"({"lightKitLookup": {"ambient": [1, 1, 1], "color0": [1, 1, 1]}})", "needs its \"color1\""},
        {R"({"images": [{"file": "../a.png"}]})", "\"..\" part"},
    };
    for (const auto& c : cases)
    {
        try
        {
            // The build has to throw, so the failure after it is reached only when a faulty
            // description was accepted.
            Tools::BuildGameRoot(TextureRootDescription(Json::parse(c.texture)), {dir.path});
            ADD_FAILURE() << "accepted: " << c.texture;
        }
        catch (const std::runtime_error& error)
        {
            // Only runtime errors are caught. The JSON library's own exceptions are of another
            // type, so a misspelt case escapes and fails the test and is not taken for a refusal.
            EXPECT_NE(std::string(error.what()).find(c.message), std::string::npos)
                << "message \"" << error.what() << "\" lacks \"" << c.message << "\"";
        }
    }
}

} // namespace
