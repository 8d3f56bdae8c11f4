// Bitmap fonts for the text the game draws itself: the live glyph data of a
// glyph-data blob, the texture font that pairs it with a texture, the batch of
// text lines it turns into textured quads, and the font module that owns the
// quads' immediate prototype. Text is UTF-8; a character's code point indexes
// the font's glyph map.
#pragma once

#include "Engine/Graphics/RenderTarget.h"
#include "Engine/Graphics/Viewport.h"
#include "Engine/Math/Vector.h"
#include "Engine/System/Module.h"
#include "Engine/World/Entity.h"
#include "Schema/World/FontAsset.h"

#include <cstdint>

namespace Graphics {
class Scene;
}

namespace UI {

// Decodes the UTF-8 character at p and moves p past it. A lead byte below 0x80
// is the character, below 0xE0 takes one continuation byte, below 0xF0 two,
// else three; continuation bytes are not validated. A sequence that would read
// past `end` (null: no bound) or through a NUL is cut: p stops there and the
// answer is false.
bool DecodeUtf8(const char*& p, const char* end, uint32_t& code);

// The live glyph data of a glyph-data blob.
class FontAssetBlobEntity : public World::BlobEntity
{
public:
    FontAssetBlobEntity(World::EntityHandleBase* handle, const FontAssetAssetHeader* data);

    // Refused (null, reported) when the blob is no whole glyph-data blob.
    static World::Entity* Create(World::EntityHandleBase* handle, FontAssetAssetHeader* data);
    void Deactivate() override;
    // Points the members at new data (hot replacement of the blob).
    void ReplaceAsset(const World::Asset* oldAsset, const World::Asset* newAsset) override;
    bool IsReplaceable() const override { return false; }

    void ResetMembers(const FontAssetAssetHeader* data);
    // A code point with a glyph that draws something.
    bool IsVisible(unsigned code) const;
    // Visible characters of [first, last); a character cut by `last` is not counted.
    int CountVisible(const char* first, const char* last) const;

    const Glyph* glyph = nullptr;
    const GlyphUV* glyphUV = nullptr;
    uint32_t glyphSize = 0; // glyph count
    const be<uint16_t>* glyphMap = nullptr;
    int glyphMapSize = 0; // map entries
    float fontHeight = 0; // texels
    float maxAscent = 0;  // texels
};

struct Rect
{
    float x = 0, y = 0, w = 0, h = 0;
};

enum WrapMode
{
    WRAP_NONE = 0,
    WRAP_CHAR = 1,
    WRAP_WORD = 2,
};
enum XJustifyMode
{
    XJUSTIFY_LEFT = 0,
    XJUSTIFY_CENTER = 1,
    XJUSTIFY_RIGHT = 2,
};
enum YJustifyMode
{
    YJUSTIFY_TOP = 0,
    YJUSTIFY_CENTER = 1,
    YJUSTIFY_BOTTOM = 2,
};

struct TextState;
struct TextBackground;

class Font : public World::Entity
{
public:
    // One line of a batch: its bytes [first, last), the top-left in device
    // coordinates (-1..1, y up), device units per texel, and the top edge's
    // shift in texels.
    struct Line
    {
        const char* first = nullptr;
        const char* last = nullptr;
        float x = 0, y = 0;
        float xScale = 0, yScale = 0;
        float xSpace = 0; // not used by the texture font
        float slant = 0;
    };
    // Lines drawn with one texture and one colour.
    struct Batch
    {
        Rect clipRect; // not used by the texture font
        Graphics::ColorF color{1, 1, 1, 1};
        uint8_t brightness = 0; // not used by the texture font
        float z = 0;
        int charTotal = 0; // glyphs that draw something
        const Line* lines = nullptr;
        int linesSize = 0;
    };

    explicit Font(World::EntityHandleBase* handle) : Entity(handle) {}

    virtual bool CanDraw() = 0;
    virtual void Draw(Graphics::Scene* scene, const Batch& batch, Graphics::Viewport::VisibilityMask mask) = 0;

    // The glyph data (null when its handle has no entity).
    const FontAssetBlobEntity* GlyphData() const;
    // The map entry of a code point; 0xFFFF beyond the map.
    unsigned GetGlyphIndex(unsigned code) const;
    const Glyph* GetGlyph(unsigned index) const;
    float GetGlyphHeight() const;

    // Fills four corners (x, y, u, v) per drawn glyph of the batch's lines and
    // answers how many of those quads show on the screen square. `out` holds
    // 4 x charTotal corners; glyphs past that room are not written.
    static int BuildTextureFontVertices(Math::Vector4* out, const Batch* batch, float fontHeight, const Glyph* glyphs,
                                        const GlyphUV* uvs, const be<uint16_t>* glyphMap, unsigned glyphCount,
                                        int glyphMapSize);

    World::EntityHandleBase* assetHandle = nullptr;   // the glyph data
    World::EntityHandleBase* textureHandle = nullptr; // the texture
    float padTop = 0, padBottom = 0;
    float yAdvance = 0; // set to 0, not used
};

// The only kind of font: glyphs as textured quads.
class TextureFont : public Font
{
public:
    explicit TextureFont(World::EntityHandleBase* handle) : Font(handle) {}
    ~TextureFont() override;

    // Refused (null, reported) unless both the glyph data and the texture are loaded.
    static World::Entity* Create(World::EntityHandleBase* handle, World::FontAsset* record);
    void Deactivate() override;

    bool CanDraw() override;
    void Draw(Graphics::Scene* scene, const Batch& batch, Graphics::Viewport::VisibilityMask mask) override;

private:
    void ReleaseHandles();
};

struct RenderTextArgs
{
    WrapMode wrap = WRAP_NONE;
    XJustifyMode xjustify = XJUSTIFY_LEFT;
    YJustifyMode yjustify = YJUSTIFY_TOP;
    Font* font = nullptr;
    TextState* state = nullptr;
    TextBackground* background = nullptr;
    Rect boundRect; // x, y: the line's top-left in device coordinates
    Rect clipRect;
    float xScale = 0, yScale = 0, xSpace = 0, ySpace = 0, slant = 0;
    Graphics::ColorF color{1, 1, 1, 1};
    uint8_t brightness = 0;
    float z = 0;
};

// Draws one line of text: one batch in per-frame memory, drawn by the font.
// Nothing for a text without visible glyphs, without a font, or when frame
// memory runs out.
void RenderText(Graphics::Scene* scene, const RenderTextArgs& args, const char* text,
                Graphics::Viewport::VisibilityMask mask);

// Owns the immediate prototype the text quads are drawn with.
class FontModule : public System::Module
{
public:
    FontModule();
    void Shutdown(int stage) override;

    // The prototype's entity, found (and activated) by prototypeID on first
    // need; null while it is not loaded.
    World::Entity* Prototype();

    // The id of "ProgrammaticUIImmediateModel_reference", set at start-up.
    static uint64_t prototypeID;

    int renderMode = 0;
    World::EntityHandleBase* immediatePrototypeHandle = nullptr;
    uint16_t paramColorMul = 0, paramSampDiffuse = 0; // not used by the text drawing
};

extern FontModule fontModule;

} // namespace UI
