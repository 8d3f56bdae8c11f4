// Textures from texture files (objects per image, a cube's seventh object and
// its environment-map registration, a damaged file refused) and samplers.
#include "Engine/Graphics/LightingServices.h"
#include "Engine/Graphics/Sampler.h"
#include "Engine/Graphics/Texture.h"
#include "Tests/fixtures/ReportCapture.h"
#include "Tests/fixtures/ShadingObjects.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

using Graphics::Texture;
using Graphics::WiiDynamicEnvMap;

// Loads small generated texture files into Texture objects, wraps an existing GXTexObj in one, and
// packs sampler settings into a word. WiiDynamicEnvMap::texList is static and shared by all
// textures, so loading a cube changes state outside the object, and the tests look for the
// texture's address there after loading and again after it is freed. A test that scans the whole
// list relies on earlier ones having left no texture registered.
bool Registered(const Texture* t)
{
    return std::find(std::begin(WiiDynamicEnvMap::texList), std::end(WiiDynamicEnvMap::texList), t) !=
           std::end(WiiDynamicEnvMap::texList);
}

TEST(Texture, SixImagesMakeACubeWithASeventhObjectForTheEnvironmentMap)
{
    const struct
    {
        // One object an image, except that six images get a seventh and are registered; five
        // images show that the rule asks for a whole cube.
        int images, objects;
        bool registered;
    } cases[] = {{6, 7, true}, {5, 5, false}, {1, 1, false}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.images);
        const std::vector<uint8_t> file = Fixtures::TextureFileOf(
            8, 8, [](int x, int y) { return GXColor{uint8_t(x * 30), uint8_t(y * 30), 0, 255}; }, 3, c.images);
        Texture texture;
        ASSERT_TRUE(texture.SetImageFromFileInMemory(file.data(), file.size(), "test.tex"));
        EXPECT_EQ(texture.numTextures, c.objects);
        EXPECT_EQ(texture.width, 8);
        EXPECT_EQ(texture.height, 8);
        EXPECT_EQ(texture.FileType(), 3);
        EXPECT_TRUE(texture.ownTex);
        for (int i = 0; i < c.images; ++i)
        {
            EXPECT_EQ(GXGetTexObjWidth(&texture.tex[i]), 8) << i;
            EXPECT_EQ(GXGetTexObjFmt(&texture.tex[i]), GX_TF_RGBA8) << i;
            EXPECT_TRUE(texture.tex[i].edgeLod && texture.tex[i].biasClamp) << i;
        }
        EXPECT_EQ(Registered(&texture), c.registered);
        // Called explicitly, before the destructor would run, so that the list can be searched
        // while the object still exists.
        texture.Destroy();
        EXPECT_FALSE(Registered(&texture)) << "destroyed, it leaves the environment map";
    }
}

TEST(Texture, FreeingACubesObjectsTakesItOutOfTheEnvironmentMap)
{
    const std::vector<uint8_t> file =
        Fixtures::TextureFileOf(4, 4, [](int, int) { return GXColor{1, 2, 3, 255}; }, 0, 6);
    {
        Texture texture;
        ASSERT_TRUE(texture.SetImageFromFileInMemory(file.data(), file.size()));
        ASSERT_TRUE(Registered(&texture));
        // Releases the objects but leaves the texture usable: the load that follows fills it
        // again, and leaving the scope then tests the destructor on a registered cube.
        texture.RenderDetach();
        EXPECT_FALSE(Registered(&texture));
        EXPECT_EQ(texture.numTextures, 0);
        ASSERT_TRUE(texture.SetImageFromFileInMemory(file.data(), file.size()));
    }
    for (const Texture* slot : WiiDynamicEnvMap::texList)
        EXPECT_EQ(slot, nullptr) << "a destroyed texture is not left registered";
}

TEST(Texture, ADamagedFileLeavesTheTextureEmpty)
{
    std::vector<uint8_t> file = Fixtures::TextureFileOf(4, 4, [](int, int) { return GXColor{1, 2, 3, 255}; });
    file[9] = 2; // the header counts two images; the palette holds one
    Fixtures::ReportCapture reports;
    Texture texture;
    EXPECT_FALSE(texture.SetImageFromFileInMemory(file.data(), file.size(), "bad.tex"));
    // A failed load must leave no half-built state: no objects, a null array and a file type of 0.
    EXPECT_EQ(texture.numTextures, 0);
    EXPECT_EQ(texture.tex, nullptr);
    EXPECT_EQ(texture.FileType(), 0) << "the empty header";
    EXPECT_NE(reports.text.find("bad.tex"), std::string::npos) << reports.text;
}

TEST(Texture, AnisotropyIsTakenFromTheHeaderWithinTheHardwaresSteps)
{
    Tools::TextureFileSpec spec;
    for (int i = 0; i < 3; ++i)
    {
        Tools::TextureImageSpec image;
        Tools::RgbaImage level;
        level.width = level.height = 4;
        level.pixels.assign(4 * 4 * 4, 200);
        image.levels.push_back(level);
        spec.images.push_back(image);
    }
    spec.maxAniso[0] = GX_ANISO_2;
    spec.maxAniso[1] = 7; // no such step: the largest
    spec.maxAniso[2] = -3; // the smallest
    const std::vector<uint8_t> file = Tools::WriteTextureFile(spec);
    Texture texture;
    ASSERT_TRUE(texture.SetImageFromFileInMemory(file.data(), file.size()));
    // The steps are the values 0 to 2, so 7 is clamped down to GX_ANISO_4 and -3 up to GX_ANISO_1,
    // while a valid step passes unchanged.
    const int expected[] = {GX_ANISO_2, GX_ANISO_4, GX_ANISO_1};
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(texture.tex[i].maxAniso, expected[i]) << i;
}

TEST(Texture, WrappingAnObjectTakesItsSizeAndDoesNotOwnIt)
{
    GXTexObj obj;
    // The texture object only refers to its texels, so they need storage that outlasts the call;
    // static also keeps 2048 bytes off the stack.
    static uint8_t texels[32 * 16 * 4];
    GXInitTexObj(&obj, texels, 32, 16, GX_TF_RGBA8, GX_CLAMP, GX_CLAMP, false);
    Texture texture;
    texture.Create(&obj);
    EXPECT_EQ(texture.width, 32);
    EXPECT_EQ(texture.height, 16);
    EXPECT_FALSE(texture.ownTex);
    EXPECT_EQ(texture.tex, &obj);
    // Wrapping null empties the texture. The object wrapped before is a local variable, which is
    // why ownTex has to be false: letting go of it must not free it.
    texture.Create(nullptr);
    EXPECT_EQ(texture.width, 0);
    EXPECT_EQ(texture.numTextures, 0);
}

TEST(Sampler, ContextBitsAndTheTexturesWrapModes)
{
    const Graphics::SamplerContext context(1, 2, 3, 1, 1, 2, 3, 0.5f, 9, 10, 200);
    // The settings are packed from bit 0 up, with the three wrap modes in the lowest nine bits at
    // three bits each. The bias is a float and is kept beside the word.
    EXPECT_EQ(context.wad, 1u | 2u << 3 | 3u << 6 | 1u << 9 | 2u << 11 | 3u << 13 | 9u << 15 | 10u << 19 |
                               200u << 23 | 1u << 31);
    EXPECT_FLOAT_EQ(context.mipmaplodbias, 0.5f);

    Graphics::Sampler sampler;
    sampler.Assign(nullptr, context);
    EXPECT_EQ(sampler.context.wad, context.wad) << "no texture: the addressing stays";
    Texture texture;
    texture.tileX = 2;
    texture.tileY = 0;
    texture.tileZ = 1;
    sampler.SetTexture(&texture);
    EXPECT_EQ(sampler.texture, &texture);
    // The wrap modes now come from the texture: 2, 0 and 1 give 2 + 0 + 64 = 0x42 in place of the
    // context's 0xD1. The mask 0x1FF covers those nine bits, and its complement shows the rest
    // unchanged.
    EXPECT_EQ(sampler.context.wad & 0x1FF, 2u | 0u << 3 | 1u << 6);
    EXPECT_EQ(sampler.context.wad & ~0x1FFu, context.wad & ~0x1FFu) << "the other settings stay";
    sampler.SetTexture(nullptr);
    EXPECT_EQ(sampler.texture, nullptr);
    // Taking the texture away does not bring back the context's own wrap modes; those of the last
    // texture remain.
    EXPECT_EQ(sampler.context.wad & 0x1FF, 2u | 1u << 6);
}

} // namespace
