// The bridge from texts to fonts: the default "DebugFont", fonts by id and
// their cache, measuring characters, and what happens without any font.
#include "Core/x/xFont.h"

#include "Engine/UI/Font.h"
#include "Tests/fixtures/TextWorld.h"

#include <gtest/gtest.h>

namespace xFontTest {

using Fixtures::TextWorld;

constexpr uint64_t kFontB = 0x7104, kFontC = 0x7204;

UI::Font* FontOf(uint64_t uid)
{
    World::EntityHandleBase* handle = World::GetEntityManager()->FindHandle(uid);
    return handle ? static_cast<UI::Font*>(handle->entity) : nullptr;
}

TEST(xFont, FontsByIdAreCachedOnceAndAnUnknownIdGivesTheDefault)
{
    TextWorld world;
    world.AddFont(0x7101, 0x7102, kFontB, "FontB");
    world.AddFont(0x7201, 0x7202, kFontC, "FontC");
    xGameFontCache::ResetCache();

    UI::Font* debug = CNGTGetFont(0);
    ASSERT_NE(debug, nullptr) << world.reports;
    EXPECT_EQ(debug, FontOf(TextWorld::kFont));
    EXPECT_EQ(CNGTGetFont(0), debug) << "asked twice";
    EXPECT_EQ(xGameFontCache::Total(), 0) << "the default is not cached";

    // A, B, A: each font once in the cache; the third look-up finds it there.
    for (uint64_t uid : {kFontB, kFontC, kFontB})
    {
        UI::Font* font = CNGTGetFont(uid);
        EXPECT_EQ(font, FontOf(uid)) << std::hex << uid;
        EXPECT_NE(font, nullptr);
    }
    ASSERT_EQ(xGameFontCache::Total(), 2);
    EXPECT_EQ(xGameFontCache::UidAt(0), kFontB);
    EXPECT_EQ(xGameFontCache::UidAt(1), kFontC);

    // Only the font in use holds the bridge's activation.
    EXPECT_EQ(World::GetEntityManager()->FindHandle(kFontC)->entity, nullptr) << "B switched away from C";
    EXPECT_EQ(CNGTGetFont(0x9999), debug) << "a uid that names no font";
    EXPECT_EQ(World::GetEntityManager()->FindHandle(kFontB)->entity, nullptr);
    EXPECT_EQ(CNGTGetFont(TextWorld::kGlyphs), debug) << "a uid of something that is no font";

    // Measures: the glyph's whole advance x width / cell height.
    const xfont font = xfont::create(0, 0.1f, 0.05f, 0, {255, 255, 255, 255}, {0, 0, 1, 1}, {0, 0, 0, 255}, 0, 0);
    const struct
    {
        unsigned code;
        float width;
    } measures[] = {{'A', 0.1f}, {' ', 0.1f}, {'@', 0}, {0x20AC, 0}};
    for (const auto& m : measures)
    {
        const basic_rect<float> box = CNGTGetBound(font, m.code);
        EXPECT_NEAR(box.w, m.width, 1e-6f) << m.code;
        EXPECT_EQ(box.h, 0.05f);
    }
}

TEST(xFont, WithoutAnyFontNothingIsMeasured)
{
    TextWorld world({}, false);
    EXPECT_EQ(CNGTGetFont(0), nullptr);
    EXPECT_EQ(CNGTGetFont(0x1234), nullptr);
    const xfont font = xfont::create(0, 0.1f, 0.05f, 0, {255, 255, 255, 255}, {0, 0, 1, 1}, {0, 0, 0, 255}, 0, 0);
    EXPECT_EQ(CNGTGetBound(font, 'A').w, 0.0f);
}

TEST(xFont, AFontWithoutItsGlyphDataOrTextureIsRefused)
{
    TextWorld world({}, false);
    world.Plain(0x7304, "Font", {{"assetWidget", 0x7301}, {"assetTexture", 0x7302}});
    World::EntityHandleBase* handle = World::GetEntityManager()->FindHandle(0x7304);
    handle->Activate();
    EXPECT_EQ(handle->entity, nullptr);
    EXPECT_NE(world.reports.find("needs its glyph data and its texture"), std::string::npos) << world.reports;
}

} // namespace xFontTest
