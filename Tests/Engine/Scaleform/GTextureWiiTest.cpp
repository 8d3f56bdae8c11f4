// The Flash back end's textures: sizes, resampling, tiling, mipmaps, DXT1,
// empty and mappable textures, updates, wrapped engine textures, change
// handlers and fences, read back through the graphics library's decoder.
#include "Engine/Scaleform/GRendererWii.h"
#include "Engine/Scaleform/GTextureWii.h"
#include "Platform/GX/TexDecode.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// An image of the player over its own bytes.
struct TestImage
{
    std::vector<uint8_t> bytes;
    GImageBase image;

    TestImage(GImageBase::ImageFormat format, int w, int h, std::vector<uint8_t> data, int mipmaps = 1)
        : bytes(std::move(data))
    {
        image.Format = format;
        image.Width = uint32_t(w);
        image.Height = uint32_t(h);
        image.Pitch = GImageBase::GetLevelPitch(format, uint32_t(w));
        image.pData = bytes.data();
        image.DataSize = bytes.size();
        image.MipMapCount = uint32_t(mipmaps);
    }
};

// w x h pixels of `bpp` bytes, each from f(x, y, channel).
template <class F>
std::vector<uint8_t> Pixels(int w, int h, int bpp, F f)
{
    std::vector<uint8_t> out(size_t(w) * h * bpp);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            for (int c = 0; c < bpp; ++c)
                out[(size_t(y) * w + x) * bpp + c] = uint8_t(f(x, y, c));
    return out;
}

// Level 0 of a texture, decoded to R, G, B, A as the graphics library draws it.
std::vector<uint8_t> DecodeLevel0(const GTextureWiiImpl& t)
{
    const int w = GXGetTexObjWidth(&t.Tex), h = GXGetTexObjHeight(&t.Tex);
    std::vector<uint8_t> out(size_t(w) * h * 4);
    const size_t bytes = GX::TextureLevelSize(GXGetTexObjFmt(&t.Tex), w, h);
    EXPECT_TRUE(GX::DecodeTexture(t.Tex.image, bytes, w, h, GXGetTexObjFmt(&t.Tex), nullptr, 0, 0, out.data()));
    return out;
}

class FlashTexture : public ::testing::Test
{
protected:
    GTextureWiiImpl* NewTexture() { return static_cast<GTextureWiiImpl*>(renderer->CreateTexture()); }

    GPtr<GRendererWiiImpl> renderer{new GRendererWiiImpl()};
};

TEST_F(FlashTexture, ImagesBecomePowerOfTwoTexturesUpTo1024ShownAtTheirSize)
{
    struct Case
    {
        GImageBase::ImageFormat format;
        int w, h;
        int texW, texH;
        GXTexFmt gx;
    } cases[] = {
        {GImageBase::Image_ARGB_8888, 100, 60, 128, 64, GX_TF_RGBA8},
        {GImageBase::Image_ARGB_8888, 2000, 16, 1024, 16, GX_TF_RGBA8},
        {GImageBase::Image_ARGB_8888, 64, 32, 64, 32, GX_TF_RGBA8},
        {GImageBase::Image_RGB_888, 64, 64, 64, 64, GX_TF_RGBA8},
        {GImageBase::Image_A_8, 5, 5, 8, 8, GX_TF_I8},
        {GImageBase::Image_ARGB_8888, 1, 1, 1, 1, GX_TF_RGBA8},
    };
    for (const Case& c : cases)
    {
        const int bpp = int(GImageBase::GetBytesPerPixel(c.format));
        TestImage img(c.format, c.w, c.h, Pixels(c.w, c.h, bpp, [](int, int, int ch) { return 40 + 50 * ch; }));
        GPtr<GTextureWiiImpl> t(NewTexture());
        const std::string what = std::to_string(c.w) + "x" + std::to_string(c.h) + " format " + std::to_string(c.format);
        ASSERT_TRUE(t->InitTexture(&img.image)) << what;
        EXPECT_EQ(t->Width, c.w) << what;
        EXPECT_EQ(t->Height, c.h) << what;
        EXPECT_EQ(GXGetTexObjWidth(&t->Tex), c.texW) << what;
        EXPECT_EQ(GXGetTexObjHeight(&t->Tex), c.texH) << what;
        EXPECT_EQ(GXGetTexObjFmt(&t->Tex), c.gx) << what;
        EXPECT_EQ(t->IsAlpha, c.format == GImageBase::Image_A_8) << what;
        EXPECT_FALSE(t->Tex.mipmap) << what;
        // A uniform image stays uniform through resampling and tiling; an RGB
        // image becomes opaque.
        // (An alpha texture decodes its one byte into all four channels.)
        const bool alpha = c.format == GImageBase::Image_A_8;
        const uint8_t expected[4] = {40, uint8_t(alpha ? 40 : 90), uint8_t(alpha ? 40 : 140),
                                     uint8_t(alpha ? 40 : (c.format == GImageBase::Image_RGB_888 ? 255 : 190))};
        const std::vector<uint8_t> texels = DecodeLevel0(*t.Get());
        for (size_t i = 0; i < texels.size(); i += 4)
            ASSERT_EQ(0, std::memcmp(&texels[i], expected, 4)) << what << " texel " << i / 4;
    }

    // A shown size given by the player wins over the image's.
    TestImage img(GImageBase::Image_ARGB_8888, 4, 4, Pixels(4, 4, 4, [](int, int, int) { return 1; }));
    GPtr<GTextureWiiImpl> t(NewTexture());
    ASSERT_TRUE(t->InitTexture(&img.image, 30, 20));
    EXPECT_EQ(t->Width, 30);
    EXPECT_EQ(t->Height, 20);
}

TEST_F(FlashTexture, SameSizedImagesAreTiledAsTheyAreAndOthersResampled)
{
    // Every texel distinct: tiling must put each where the decoder finds it.
    auto texel = [](int x, int y, int c) { return (x * 7 + y * 29 + c * 61) & 0xFF; };
    TestImage rgba(GImageBase::Image_ARGB_8888, 16, 8, Pixels(16, 8, 4, texel));
    GPtr<GTextureWiiImpl> t(NewTexture());
    ASSERT_TRUE(t->InitTexture(&rgba.image));
    EXPECT_EQ(DecodeLevel0(*t.Get()), rgba.bytes);

    // An RGB image of a fitting size is still resampled (3 bytes never equal
    // 4): at the same size the resampler copies each pixel, alpha opaque.
    TestImage rgb(GImageBase::Image_RGB_888, 8, 8, Pixels(8, 8, 3, texel));
    ASSERT_TRUE(t->InitTexture(&rgb.image));
    const std::vector<uint8_t> texels = DecodeLevel0(*t.Get());
    for (int i = 0; i < 64; ++i)
    {
        for (int c = 0; c < 3; ++c)
            ASSERT_EQ(texels[size_t(i) * 4 + c], rgb.bytes[size_t(i) * 3 + c]) << "texel " << i;
        ASSERT_EQ(texels[size_t(i) * 4 + 3], 255) << "texel " << i;
    }

    // Enlarging 2 -> 4 keeps the ends and blends between; shrinking 8 -> 4
    // averages pairs.
    TestImage wide(GImageBase::Image_A_8, 8, 1, {0, 20, 40, 60, 80, 100, 120, 140});
    ASSERT_TRUE(t->InitTexture(&wide.image, 0, 0));
    EXPECT_EQ(GXGetTexObjWidth(&t->Tex), 8); // already a power of two: no resampling
    TestImage odd(GImageBase::Image_A_8, 6, 1, {0, 60, 120, 180, 240, 240});
    ASSERT_TRUE(t->InitTexture(&odd.image));
    ASSERT_EQ(GXGetTexObjWidth(&t->Tex), 8);
    const std::vector<uint8_t> stretched = DecodeLevel0(*t.Get());
    EXPECT_EQ(stretched[0], 0);
    EXPECT_EQ(stretched[7 * 4], 240);
    for (int x = 1; x < 8; ++x)
        EXPECT_GE(stretched[size_t(x) * 4], stretched[size_t(x - 1) * 4]) << "x " << x;
}

TEST_F(FlashTexture, MipmapsHalveByTruncatedMeans)
{
    struct Case
    {
        unsigned w, h;
        int bpp;
        std::vector<uint8_t> in;
        unsigned outW, outH;
        std::vector<uint8_t> out;
    } cases[] = {
        // 2 x 2 reds 0, 10, 20, 30 (green, blue, alpha 0): the mean 15.
        {2, 2, 4, {0, 0, 0, 0, 10, 0, 0, 0, 20, 0, 0, 0, 30, 0, 0, 0}, 1, 1, {15, 0, 0, 0}},
        // 4 x 1 halves by pairs.
        {4, 1, 1, {10, 21, 100, 200}, 2, 1, {15, 150}},
        // 1 x 4 likewise down the column.
        {1, 4, 1, {1, 2, 255, 254}, 1, 2, {1, 254}},
        // 4 x 2 of three channels: each 2 x 2 block per channel, truncated.
        {4, 2, 3, {1, 2, 3, 2, 3, 4, 9, 9, 9, 8, 8, 8, 2, 2, 2, 3, 3, 3, 9, 9, 9, 9, 9, 9}, 2, 1, {2, 2, 3, 8, 8, 8}},
        // 1 x 1 stays.
        {1, 1, 1, {77}, 1, 1, {77}},
    };
    for (Case& c : cases)
    {
        unsigned w = c.w, h = c.h;
        std::vector<uint8_t> data = c.in;
        GRendererWiiImpl::MakeNextMiplevel(&w, &h, data.data(), c.bpp);
        EXPECT_EQ(w, c.outW) << c.w << "x" << c.h;
        EXPECT_EQ(h, c.outH) << c.w << "x" << c.h;
        data.resize(c.out.size());
        EXPECT_EQ(data, c.out) << c.w << "x" << c.h;
    }

    // An image with levels of its own that needs resampling gets a full
    // chain made by halving, down to 1 x 1, with trilinear filtering.
    TestImage img(GImageBase::Image_ARGB_8888, 6, 3, Pixels(6, 3, 4, [](int, int, int) { return 90; }), 2);
    img.bytes.resize(img.bytes.size() + 3 * 1 * 4, 90);
    img.image.pData = img.bytes.data();
    img.image.DataSize = img.bytes.size();
    GPtr<GTextureWiiImpl> t(NewTexture());
    ASSERT_TRUE(t->InitTexture(&img.image));
    EXPECT_TRUE(t->Tex.mipmap);
    EXPECT_EQ(t->Tex.maxLod, 3.0f); // 8 x 4, 4 x 2, 2 x 1, 1 x 1
    EXPECT_EQ(t->Tex.minFilter, GX_LIN_MIP_LIN);
    EXPECT_EQ(t->Tex.lodBias, -0.5f);
    // The last level (1 x 1) is the same grey.
    const size_t last = GetTextureSize(4, 8, 4) + GetTextureSize(4, 4, 2) + GetTextureSize(4, 2, 1);
    EXPECT_EQ(t->pTexData[last], 90);     // alpha
    EXPECT_EQ(t->pTexData[last + 1], 90); // red
}

TEST_F(FlashTexture, TilingWritesWholeTilesAndLeavesTexelsBeyondTheImage)
{
    // A 5 x 5 I8 image: one 8 x 4 tile in each of two tile rows.
    const std::vector<uint8_t> img = Pixels(5, 5, 1, [](int x, int y, int) { return 1 + x + 10 * y; });
    std::vector<uint8_t> tiles(GetTextureSize(1, 5, 5) + 8, 0xAB);
    ASSERT_EQ(GetTextureSize(1, 5, 5), 64u);
    const uint8_t* end = LoadTextureTile(tiles.data(), img.data(), 5, 5, 1, 5);
    EXPECT_EQ(end - tiles.data(), 64);
    for (int tileRow = 0; tileRow < 2; ++tileRow)
    {
        for (int ty = 0; ty < 4; ++ty)
        {
            for (int tx = 0; tx < 8; ++tx)
            {
                const int x = tx, y = tileRow * 4 + ty;
                const uint8_t got = tiles[size_t(tileRow) * 32 + size_t(ty) * 8 + tx];
                const uint8_t expected = (x < 5 && y < 5) ? uint8_t(1 + x + 10 * y) : 0xAB;
                EXPECT_EQ(got, expected) << "texel " << x << "," << y;
            }
        }
    }
    EXPECT_EQ(tiles[64], 0xAB); // nothing past the tiles

    // RGBA8: (alpha, red) pairs, then (green, blue) pairs 32 bytes on.
    const uint8_t pixel[4] = {10, 20, 30, 40};
    std::vector<uint8_t> rgbaTile(64, 0);
    LoadTextureTile(rgbaTile.data(), pixel, 1, 1, 4, 4);
    EXPECT_EQ(rgbaTile[0], 40);
    EXPECT_EQ(rgbaTile[1], 10);
    EXPECT_EQ(rgbaTile[32], 20);
    EXPECT_EQ(rgbaTile[33], 30);

    // The level sizes of the three kinds.
    EXPECT_EQ(GetTextureSize(0, 9, 8), 2u * 32u);
    EXPECT_EQ(GetTextureSize(1, 9, 5), 16u * 8u);
    EXPECT_EQ(GetTextureSize(4, 5, 3), 4u * 8u * 4u);
}

// DXT1 blocks made from end colours and index patterns.
std::vector<uint8_t> Dxt1Level(int w, int h, uint16_t c0, uint16_t c1)
{
    std::vector<uint8_t> out;
    for (int by = 0; by < (h + 3) / 4; ++by)
    {
        for (int bx = 0; bx < (w + 3) / 4; ++bx)
        {
            out.push_back(uint8_t(c0));
            out.push_back(uint8_t(c0 >> 8));
            out.push_back(uint8_t(c1));
            out.push_back(uint8_t(c1 >> 8));
            // Row r of the block: indices 0, 1, 2, 3 shifted by the block's place.
            for (int r = 0; r < 4; ++r)
            {
                uint8_t row = 0;
                for (int x = 0; x < 4; ++x)
                    row = uint8_t(row | ((x + r + bx + by) & 3) << (2 * x));
                out.push_back(row);
            }
        }
    }
    return out;
}

TEST_F(FlashTexture, Dxt1KeepsItsOwnLevelsInTheTiledCompressedFormat)
{
    const uint16_t c0 = 0xF800, c1 = 0x001F; // red and blue, four opaque colours
    std::vector<uint8_t> data;
    for (int l = 0, s = 16; l < 3; ++l, s /= 2)
    {
        const std::vector<uint8_t> level = Dxt1Level(s, s, c0, c1);
        data.insert(data.end(), level.begin(), level.end());
    }
    TestImage img(GImageBase::Image_DXT1, 16, 16, data, 3);
    GPtr<GTextureWiiImpl> t(NewTexture());
    ASSERT_TRUE(t->InitTexture(&img.image));
    EXPECT_EQ(GXGetTexObjFmt(&t->Tex), GX_TF_CMPR);
    EXPECT_TRUE(t->Tex.mipmap);
    EXPECT_EQ(t->Tex.minLod, 0.0f);
    EXPECT_EQ(t->Tex.maxLod, 2.0f);

    // The converted blocks decode to the colours the DXT1 blocks stand for.
    std::vector<uint8_t> expected(16 * 16 * 4);
    DecodeDXT1(img.bytes.data(), 16, 16, int(img.image.Pitch), expected.data());
    EXPECT_EQ(DecodeLevel0(*t.Get()), expected);
    EXPECT_EQ(expected[0], 255); // index 0 at the first texel is the red end
    EXPECT_EQ(expected[2], 0);

    // A DXT1 image whose size is no power of two is decoded and resampled.
    TestImage odd(GImageBase::Image_DXT1, 12, 4, Dxt1Level(12, 4, c0, c0));
    ASSERT_TRUE(t->InitTexture(&odd.image));
    EXPECT_EQ(GXGetTexObjFmt(&t->Tex), GX_TF_RGBA8);
    EXPECT_EQ(GXGetTexObjWidth(&t->Tex), 16);
    const std::vector<uint8_t> texels = DecodeLevel0(*t.Get());
    EXPECT_EQ(texels[0], 255);
    EXPECT_EQ(texels[3], 255);
}

TEST_F(FlashTexture, ImagesThatCannotBeTexturesAreRefused)
{
    GPtr<GTextureWiiImpl> t(NewTexture());
    TestImage luminance(GImageBase::Image_L_8, 4, 4, std::vector<uint8_t>(16, 1));
    EXPECT_FALSE(t->InitTexture(&luminance.image));
    // Rows beyond the image's data.
    TestImage shortData(GImageBase::Image_ARGB_8888, 4, 4, std::vector<uint8_t>(60, 1));
    EXPECT_FALSE(t->InitTexture(&shortData.image));
    EXPECT_FALSE(t->IsDataValid());
    // No image: nothing, but success.
    EXPECT_TRUE(t->InitTexture(nullptr));
    EXPECT_FALSE(t->IsDataValid());
}

TEST_F(FlashTexture, EmptyTexturesUpTo1024)
{
    GPtr<GTextureWiiImpl> t(NewTexture());
    EXPECT_FALSE(t->InitTexture(1025, 16, GImageBase::Image_ARGB_8888, 0, 0, 0));
    EXPECT_FALSE(t->InitTexture(16, 1025, GImageBase::Image_A_8, 0, 0, 0));
    EXPECT_FALSE(t->InitTexture(16, 16, GImageBase::Image_DXT1, 0, 0, 0));

    ASSERT_TRUE(t->InitTexture(1024, 32, GImageBase::Image_A_8, 0, 0, 0));
    EXPECT_EQ(GXGetTexObjFmt(&t->Tex), GX_TF_I8);
    EXPECT_TRUE(t->IsAlpha);
    EXPECT_FALSE(t->Tex.mipmap);
    EXPECT_EQ(t->TexSize, int(GetTextureSize(1, 1024, 32)));
    EXPECT_EQ(t->Width, 1024);

    // Mipmaps: level 0 and as many halved levels; shown at the target size.
    ASSERT_TRUE(t->InitMappableTexture(16, 8, GImageBase::Image_RGB_888, 2, 100, 50));
    EXPECT_EQ(t->TexSize, int(GetTextureSize(4, 16, 8) + GetTextureSize(4, 8, 4) + GetTextureSize(4, 4, 2)));
    EXPECT_EQ(t->Tex.maxLod, 2.0f);
    EXPECT_EQ(t->Width, 100);
    EXPECT_EQ(t->Height, 50);
    // An RGB texture starts opaque white.
    for (uint8_t v : DecodeLevel0(*t.Get()))
        ASSERT_EQ(v, 255);
}

TEST_F(FlashTexture, UpdateWritesRectanglesIntoTheTiledLevel)
{
    GPtr<GTextureWiiImpl> t(NewTexture());
    ASSERT_TRUE(t->InitTexture(8, 8, GImageBase::Image_ARGB_8888, 0, 0, 0));
    TestImage src(GImageBase::Image_ARGB_8888, 4, 4, Pixels(4, 4, 4, [](int x, int y, int c) { return 10 * x + y + 50 * c; }));
    // Source rectangle (1, 1)-(3, 4) to (5, 2): 2 x 3 pixels, rows 2..4.
    GTexture::UpdateRect rect;
    rect.DestX = 5;
    rect.DestY = 2;
    rect.Src = {1, 1, 3, 4};
    t->Update(0, 1, &rect, &src.image);
    std::vector<uint8_t> texels = DecodeLevel0(*t.Get());
    for (int y = 0; y < 8; ++y)
    {
        for (int x = 0; x < 8; ++x)
        {
            const bool inside = x >= 5 && x < 7 && y >= 2 && y < 5;
            for (int c = 0; c < 4; ++c)
            {
                const int expected = inside ? 10 * (x - 4) + (y - 1) + 50 * c : 0;
                ASSERT_EQ(texels[(size_t(y) * 8 + x) * 4 + c], expected) << x << "," << y << " channel " << c;
            }
        }
    }

    // An RGB source keeps the texel's alpha; a rectangle off the level is cut.
    TestImage rgb(GImageBase::Image_RGB_888, 2, 2, Pixels(2, 2, 3, [](int, int, int) { return 7; }));
    rect.DestX = 7;
    rect.DestY = 7;
    rect.Src = {0, 0, 2, 2};
    t->Update(0, 1, &rect, &rgb.image);
    texels = DecodeLevel0(*t.Get());
    const uint8_t corner[4] = {7, 7, 7, 0};
    EXPECT_EQ(0, std::memcmp(&texels[(7 * 8 + 7) * 4], corner, 4));

    // Alpha textures take A_8 rectangles.
    ASSERT_TRUE(t->InitTexture(16, 8, GImageBase::Image_A_8, 1, 0, 0));
    std::memset(t->pTexData, 0, size_t(t->TexSize));
    TestImage glyph(GImageBase::Image_A_8, 3, 2, {1, 2, 3, 4, 5, 6});
    rect.DestX = 9;
    rect.DestY = 3;
    rect.Src = {0, 0, 3, 2};
    t->Update(0, 1, &rect, &glyph.image);
    texels = DecodeLevel0(*t.Get());
    EXPECT_EQ(texels[(3 * 16 + 9) * 4 + 3], 1);
    EXPECT_EQ(texels[(4 * 16 + 11) * 4 + 3], 6);
    EXPECT_EQ(texels[(4 * 16 + 12) * 4 + 3], 0);

    // Map gives each level's size, pitch and data.
    GTexture::MapRect map;
    ASSERT_TRUE(t->Map(1, 1, &map));
    EXPECT_EQ(map.Width, 8);
    EXPECT_EQ(map.Height, 4);
    EXPECT_EQ(map.Pitch, 8);
    EXPECT_EQ(map.pData, t->pTexData + GetTextureSize(1, 16, 8));
    EXPECT_TRUE(t->Unmap(1, 1, &map));
    EXPECT_FALSE(t->Map(2, 1, &map)); // beyond the levels made
}

// Records the change events a handler hears.
struct RecordingHandler : GTexture::ChangeHandler, GRenderer::EventHandler
{
    void OnChange(GRenderer* r, GTexture::EventType e) override { log += name + ":" + std::to_string(e) + (r ? "r " : "- "); }
    void OnEvent(GRenderer*, GRenderer::EventType e) override { log += name + ":" + std::to_string(e) + " "; }
    std::string name;
    std::string& log;
    RecordingHandler(std::string n, std::string& l) : name(std::move(n)), log(l) {}
};

TEST_F(FlashTexture, HandlerListsHoldOneDirectlyAndMoreInAnArray)
{
    std::string log;
    RecordingHandler a("a", log), b("b", log), c("c", log);
    GHandlerList<GTexture::ChangeHandler> list;
    EXPECT_EQ(list.Count(), 0);
    list.Add(&a);
    EXPECT_FALSE(list.IsArray());
    list.Add(&b);
    list.Add(&c);
    EXPECT_TRUE(list.IsArray());
    EXPECT_EQ(list.Count(), 3);
    list.Remove(&a);
    EXPECT_TRUE(list.IsArray());
    list.Remove(&c);
    EXPECT_FALSE(list.IsArray());
    EXPECT_EQ(list.Count(), 1);
    EXPECT_EQ(list.Get(0), &b);
    list.Remove(&a); // not there: nothing
    EXPECT_EQ(list.Count(), 1);
    list.Remove(&b);
    EXPECT_EQ(list.Count(), 0);

    // Textures tell their handlers in order; the renderer's clear tells a
    // texture the player still holds that its data is gone.
    GPtr<GTextureWiiImpl> t(NewTexture());
    t->AddChangeHandler(&a);
    t->AddChangeHandler(&b);
    ASSERT_TRUE(t->InitTexture(4, 4, GImageBase::Image_A_8, 0, 0, 0));
    EXPECT_EQ(log, "a:0r b:0r ");
    log.clear();
    renderer->AddEventHandler(&c);
    renderer->EndFrame();
    EXPECT_EQ(log, "c:0 ");
    log.clear();
    renderer->ReleaseResources();
    EXPECT_EQ(log, "a:2- b:2- c:1 ");
    EXPECT_EQ(t->GetRenderer(), nullptr);
    EXPECT_FALSE(t->IsDataValid());
    EXPECT_EQ(t->pTexData, nullptr);
    EXPECT_EQ(renderer->TexturesHead(), nullptr);
    renderer->RemoveEventHandler(&c);
}

TEST_F(FlashTexture, TexturesLeaveTheRenderersListWhenReleased)
{
    GTextureWiiImpl* first = NewTexture();
    GTextureWiiImpl* second = NewTexture();
    GTextureWiiImpl* third = NewTexture();
    EXPECT_EQ(renderer->TexturesHead(), third);
    second->Release();
    EXPECT_EQ(third->pNext, first);
    EXPECT_EQ(first->pPrev, third);
    third->Release();
    EXPECT_EQ(renderer->TexturesHead(), first);
    first->Release();
    EXPECT_EQ(renderer->TexturesHead(), nullptr);
}

TEST_F(FlashTexture, EngineTexturesAreWrappedWithTheirAlphaTexture)
{
    GXTexObj colour{}, alpha{};
    static uint8_t texels[64];
    GXInitTexObj(&colour, texels, 4, 4, GX_TF_RGBA8, GX_CLAMP, GX_CLAMP, false);
    GXInitTexObj(&alpha, texels, 8, 4, GX_TF_I8, GX_CLAMP, GX_CLAMP, false);
    GPtr<GTextureWiiImpl> t(NewTexture());
    ASSERT_TRUE(t->InitTextureFromTexObj(&colour, 40, 30, false, &alpha));
    EXPECT_EQ(t->Width, 40);
    EXPECT_EQ(t->Height, 30);
    EXPECT_TRUE(t->IsTransparent);
    EXPECT_EQ(t->pTexData, nullptr); // the engine texture keeps its texels
    EXPECT_EQ(t->Tex.image, texels);
    t->SetWrapMode(GX_REPEAT);
    EXPECT_EQ(t->Tex.wrapS, GX_REPEAT);
    EXPECT_EQ(t->AlphaTex.wrapT, GX_REPEAT);

    ASSERT_TRUE(t->InitTextureFromTexObj(&colour, 4, 4, true, nullptr));
    EXPECT_FALSE(t->IsTransparent);
    EXPECT_TRUE(t->IsAlpha);
}

TEST_F(FlashTexture, DrawSyncFencesPassOnceTheirTokenIsSeenAcrossWraps)
{
    GRenderSyncWii_DrawSync sync;
    sync.BeginFrame();
    const uint32_t first = sync.SetFence();
    sync.WaitFence(first); // the graphics library reports the token at once
    // Past 16 bits the token wraps and the fence keeps counting.
    uint32_t last = first;
    for (int i = 0; i < 0x10002; ++i)
        last = sync.SetFence();
    EXPECT_EQ(last, first + 0x10002);
    sync.WaitFence(last);
    sync.WaitFence(0x10000);
    // A new frame after a wrap starts the fences again.
    sync.BeginFrame();
    EXPECT_EQ(sync.fence, 0u);
}

} // namespace
