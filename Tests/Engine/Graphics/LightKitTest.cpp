// Light kits without a GPU: the default look-up image's texels read back
// through the texture decoder, the default texture's life from start-up to
// render shutdown, and the kit list's links when kits leave it.
#include "Engine/Graphics/LightKit.h"
#include "Platform/GX/TexDecode.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using Graphics::LightKitData;

// The image as RGBA rows, decoded from the console's layout the way the
// graphics layer samples it.
std::vector<uint8_t> DecodeLookup(const uint8_t* pixels)
{
    // Size of both the source block and the result: 16 x 16 texels of 4 bytes, 1024 bytes. A
    // failed decode is reported but does not stop the test, so the zeroed buffer still goes back
    // to the caller.
    constexpr int n = LightKitData::kLookupSize;
    std::vector<uint8_t> rgba(n * n * 4);
    EXPECT_TRUE(GX::DecodeTexture(pixels, n * n * 4, n, n, GX_TF_RGBA8, nullptr, 0, 0, rgba.data()));
    return rgba;
}

// Startup builds the record and its pixels, RenderStartup attaches the texture, and RenderShutdown
// clears both global pointers, so everything read through them has to come before that last call.
TEST(LightKitDefault, TheLookupImageBakesAmbientAndTheFrontHalfOfLightZero)
{
    LightKitData::Startup();
    ASSERT_NE(LightKitData::g_defaultData, nullptr);
    ASSERT_EQ(LightKitData::g_defaultTex, &LightKitData::g_defaultData->tex);
    const std::vector<uint8_t> rgba = DecodeLookup(LightKitData::g_defaultData->pixels);
    // The column stands for light 0 as (x - 8) / 7, held at 0 below column 8. Column 12 gives 4/7,
    // and 57.375 x 4/7 is about 33 over the ambient, hence 90; column 15 gives the full 57.375,
    // hence 115.
    const struct
    {
        int x, y; // column, row
        uint8_t value;
        const char* what;
    } cases[] = {
        {15, 15, 115, "light 0 full on (light 1 is black)"},
        {8, 8, 57, "n . dir 0: the ambient alone"},
        {0, 0, 57, "the border column: the ambient alone"},
        {15, 0, 115, "the column decides; the row's light is black"},
        {3, 15, 57, "the back half is dark"},
        {12, 4, 90, "four sevenths along: ambient + 0.45 x 127.5 x 4/7"},
    };
    for (const auto& c : cases)
    {
        // Rows come one after another, 4 bytes a texel: (12, 4) starts at byte (4 x 16 + 12) x 4 =
        // 304.
        const uint8_t* texel = &rgba[(c.y * LightKitData::kLookupSize + c.x) * 4];
        for (int ch = 0; ch < 3; ++ch)
            EXPECT_EQ(texel[ch], c.value) << c.what << " at (" << c.x << ", " << c.y << ") channel " << ch;
        EXPECT_EQ(texel[3], 0) << "alpha at (" << c.x << ", " << c.y << ")";
    }

    const GXTexObj& obj = LightKitData::g_defaultData->wiitex;
    EXPECT_EQ(GXGetTexObjWidth(&obj), 16);
    EXPECT_EQ(GXGetTexObjFmt(&obj), GX_TF_RGBA8);
    // With linear filtering, a repeating wrap would blend the fully lit last column with the dark
    // first one at the edge.
    EXPECT_EQ(obj.wrapS, GX_CLAMP);
    EXPECT_EQ(obj.wrapT, GX_CLAMP);
    EXPECT_EQ(obj.mipmap, 0);
    EXPECT_EQ(obj.minFilter, GX_LINEAR);
    EXPECT_EQ(obj.magFilter, GX_LINEAR);
    // The object points into the record's own pixels, so the record has to outlive every use of
    // the texture.
    EXPECT_EQ(obj.image, LightKitData::g_defaultData->pixels);

    LightKitData::RenderStartup();
    EXPECT_TRUE(LightKitData::g_defaultTex->Attached());
    EXPECT_EQ(LightKitData::g_defaultTex->tex, &obj) << "the texture wraps the record's object";
    // obj refers into the record, so it must not be read after this call.
    LightKitData::RenderShutdown();
    EXPECT_EQ(LightKitData::g_defaultData, nullptr);
    EXPECT_EQ(LightKitData::g_defaultTex, nullptr);
}

TEST(LightKitDefault, TheImageFollowsBothLightsAndSaturates)
{
    alignas(32) uint8_t pixels[16 * 16 * 4];
    // Each channel isolates one case: red has light 0 only, green light 1 only, blue the ambient
    // and both lights.
    const float ambient[3] = {0.0f, 0.0f, 1.0f};
    const float color0[3] = {1.0f, 0.0f, 1.0f};
    const float color1[3] = {0.0f, 1.0f, 1.0f};
    LightKitData::BuildLookupImage(pixels, ambient, color0, color1);
    const std::vector<uint8_t> rgba = DecodeLookup(pixels);
    const uint8_t* corner = &rgba[(15 * 16 + 15) * 4];
    EXPECT_EQ(corner[0], 128) << "red: light 0 only, 127.5 rounded";
    EXPECT_EQ(corner[1], 128) << "green: light 1 only";
    EXPECT_EQ(corner[2], 255) << "blue: 3 x 127.5 saturates";
    // Column 4 lies in light 0's back half, while row 15 faces light 1 fully.
    const uint8_t* row = &rgba[(15 * 16 + 4) * 4];
    EXPECT_EQ(row[0], 0) << "red is dark where light 0 faces away";
    EXPECT_EQ(row[1], 128) << "green follows the row";
}

TEST(LightKitList, KitsLeaveTheListWithTheirNeighboursRelinked)
{
    Graphics::LightKitManager manager;
    LightKitData a, b, c;
    manager.AddLightKit(&a);
    manager.AddLightKit(&b);
    manager.AddLightKit(&c);
    // The refresh returns the number of kits and numbers them in list order, so c, added last,
    // gets 2.
    EXPECT_EQ(manager.RefreshLightKitList(), 3);
    EXPECT_EQ(c.index, 2);

    manager.RemoveLightKit(&a);
    EXPECT_EQ(manager.head, &b) << "the head's successor becomes the head";
    EXPECT_EQ(b.prev, nullptr);
    EXPECT_EQ(a.next, nullptr);
    // Indices close up after a removal: b goes from 1 to 0 and c from 2 to 1.
    EXPECT_EQ(manager.RefreshLightKitList(), 2);
    EXPECT_EQ(b.index, 0);
    EXPECT_EQ(c.index, 1);

    manager.RemoveLightKit(&c);
    EXPECT_EQ(manager.tail, &b);
    EXPECT_EQ(b.next, nullptr);
    manager.RemoveLightKit(&b);
    EXPECT_EQ(manager.head, nullptr) << "removing the only kit empties the list";
    EXPECT_EQ(manager.tail, nullptr);
    EXPECT_EQ(manager.count, 0);

    // A slot refilled while listed keeps its place and index.
    manager.AddLightKit(&a);
    manager.AddLightKit(&b);
    manager.RefreshLightKitList();
    c.specColor.Assign(1, 0, 0, 0);
    // Assignment takes the contents but not the list links: c is in no list, and its links would
    // cut b off from a.
    b = c;
    EXPECT_EQ(b.prev, &a);
    EXPECT_EQ(b.index, 1);
    EXPECT_EQ(b.specColor.x(), 1.0f);
}

} // namespace
