// Bitmap fonts: glyph data, the texture font's quads and the font module.
#include "Engine/UI/Font.h"

#include "Engine/Entities/EntityRef.h"
#include "Engine/Entities/ImmediateGeometry.h"
#include "Engine/Entities/TextureEntities.h"
#include "Engine/Graphics/Scene.h"
#include "Engine/Memory/Allocators.h"
#include "Engine/Memory/StackAllocator.h"
#include "Engine/World/EntityManager.h"
#include "Engine/Util/RTTID.h"
#include "Platform/OS/OS.h"

#include <algorithm>
#include <cstring>

namespace UI {

namespace {

// Turns UTF-8 text into textured quads. RenderText copies a line into per-frame memory and hands a
// one-line batch to the font, whose Draw builds the corners in device units, copies them into an
// immediate context made from the font module's prototype and adds the result to the scene. Glyph
// metrics, texture coordinates and the code point map are read in place from the glyph data blob.
// CountVisible and BuildTextureFontVertices must agree on which characters draw, because the count
// from the first sizes the buffers the second fills.
constexpr uint32_t kTypeFontAssetBlob = 15;
constexpr uint32_t kTypeImmediateModel = World::RTTID_IMMEDIATEMODEL;

// The user-interface space is 1280 x 720 centred on the origin: device units
// (-1..1) scale by half of each.
constexpr float kUIHalfWidth = 640.0f;
constexpr float kUIHalfHeight = 360.0f;

} // namespace

bool DecodeUtf8(const char*& p, const char* end, uint32_t& code)
{
    const auto byte = [](const char* at) { return static_cast<uint8_t>(*at); };
    // The lead byte is read without a check, so the caller must make sure that p is before end.
    const uint8_t b0 = byte(p);
    int more = b0 < 0x80 ? 0 : b0 < 0xE0 ? 1 : b0 < 0xF0 ? 2 : 3;
    for (int i = 1; i <= more; ++i)
    {
        // Tests the bound before reading p[i], and stops at the first NUL, so no byte beyond
        // either is touched. On a cut sequence code keeps its old value.
        if ((end && p + i >= end) || p[i] == '\0')
        {
            p += i;
            return false;
        }
    }
    switch (more)
    {
    case 0: code = b0; break;
    case 1: code = (b0 & 0x1Fu) << 6 | (byte(p + 1) & 0x3Fu); break;
    // For example E2 82 AC gives 0x2000 | 0x80 | 0x2C, which is 0x20AC.
    case 2: code = (b0 & 0x0Fu) << 12 | (byte(p + 1) & 0x3Fu) << 6 | (byte(p + 2) & 0x3Fu); break;
    default:
        code = (b0 & 0x07u) << 18 | (byte(p + 1) & 0x3Fu) << 12 | (byte(p + 2) & 0x3Fu) << 6 | (byte(p + 3) & 0x3Fu);
        break;
    }
    p += 1 + more;
    return true;
}

// --- Glyph data ----------------------------------------------------------------------

FontAssetBlobEntity::FontAssetBlobEntity(World::EntityHandleBase* handle, const FontAssetAssetHeader* data)
    : BlobEntity(handle)
{
    typeID = handle->typeID;
    ResetMembers(data);
}

World::Entity* FontAssetBlobEntity::Create(World::EntityHandleBase* handle, FontAssetAssetHeader* data)
{
    std::string error;
    // Must come before the entity is built: ResetMembers follows the blob's offsets and counts
    // without testing them.
    if (!CheckGlyphBlob(data, size_t(handle->blobSize), &error))
    {
        OSReport("Fonts: glyph data 0x%016llX refused: %s\n", World::UidOf(handle), error.c_str());
        return nullptr;
    }
    return World::NewEntityInBlock<FontAssetBlobEntity>(sizeof(FontAssetBlobEntity), 16, eMemMgrTag_UI, handle,
                                                        data);
}

void FontAssetBlobEntity::Deactivate()
{
    World::DestroyEntityBlock(this);
}

void FontAssetBlobEntity::ReplaceAsset(const World::Asset*, const World::Asset* newAsset)
{
    ResetMembers(reinterpret_cast<const FontAssetAssetHeader*>(newAsset));
}

void FontAssetBlobEntity::ResetMembers(const FontAssetAssetHeader* data)
{
    const auto* base = reinterpret_cast<const uint8_t*>(data);
    // The members point into the blob rather than copying it. The map starts right after the
    // header, while the glyph array is found by a byte offset from the header's start.
    glyphMap = reinterpret_cast<const be<uint16_t>*>(data + 1);
    glyph = reinterpret_cast<const Glyph*>(base + uint32_t(data->glyphArrayOffset));
    glyphSize = data->glyphCount;
    // The texture coordinates follow the last glyph directly, so glyphSize has to be set before
    // this line.
    glyphUV = reinterpret_cast<const GlyphUV*>(glyph + glyphSize);
    glyphMapSize = data->glyphMapCount;
    fontHeight = float(uint16_t(data->fontHeight));
    maxAscent = float(uint16_t(data->maxGlyphAscent));
}

bool FontAssetBlobEntity::IsVisible(unsigned code) const
{
    if (code >= unsigned(glyphMapSize))
        return false;
    const unsigned index = glyphMap[code];
    // The width is read as signed; zero or less marks a glyph that only moves the pen, such as a
    // blank.
    return index < glyphSize && int16_t(glyph[index].width) > 0;
}

int FontAssetBlobEntity::CountVisible(const char* first, const char* last) const
{
    int count = 0;
    for (const char* p = first; p < last;)
    {
        uint32_t code = 0;
        // A character cut by the end stops the count, just as it stops the vertex builder, so both
        // see the same characters.
        if (!DecodeUtf8(p, last, code))
            break;
        if (IsVisible(code))
            ++count;
    }
    return count;
}

// --- Fonts ---------------------------------------------------------------------------

const FontAssetBlobEntity* Font::GlyphData() const
{
    // A handle can be present without an entity, so callers have to test the result for null in
    // either case.
    return assetHandle ? static_cast<const FontAssetBlobEntity*>(assetHandle->entity) : nullptr;
}

unsigned Font::GetGlyphIndex(unsigned code) const
{
    const FontAssetBlobEntity* data = GlyphData();
    if (!data || code >= unsigned(data->glyphMapSize))
        return FontAssetAssetHeader::kNoGlyph;
    return data->glyphMap[code];
}

const Glyph* Font::GetGlyph(unsigned index) const
{
    const FontAssetBlobEntity* data = GlyphData();
    return data && index < data->glyphSize ? &data->glyph[index] : nullptr;
}

float Font::GetGlyphHeight() const
{
    const FontAssetBlobEntity* data = GlyphData();
    return data ? data->fontHeight : 0.0f;
}

int Font::BuildTextureFontVertices(Math::Vector4* out, const Batch* batch, float fontHeight, const Glyph* glyphs,
                                   const GlyphUV* uvs, const be<uint16_t>* glyphMap, unsigned glyphCount,
                                   int glyphMapSize)
{
    // charTotal must be the visible count of these lines. If it is too low, the surplus glyphs are
    // dropped; if it is too high, the corners at the end stay unwritten.
    const int room = 4 * batch->charTotal;
    int written = 0, onScreen = 0;
    for (int l = 0; l < batch->linesSize; ++l)
    {
        const Line& line = batch->lines[l];
        float pen = line.x;
        // line.y is the top edge and y points up, so the cell extends downwards. With y 0.5,
        // yScale 0.01 and fontHeight 20 the bottom is 0.3; a glyph with base 4 and height 10 then
        // spans 0.34 to 0.44.
        const float cellBottom = line.y - line.yScale * fontHeight;
        // The slant moves only the two top corners sideways, which leans the glyph without
        // changing the pen's path.
        const float s = line.slant * line.xScale;
        for (const char* p = line.first; p < line.last;)
        {
            uint32_t code = 0;
            if (!DecodeUtf8(p, line.last, code))
                break;
            // A code point outside the map becomes 0xFFFF and is skipped without moving the pen,
            // unlike a blank glyph, which still advances it.
            const unsigned index = code < unsigned(glyphMapSize) ? unsigned(glyphMap[code]) : 0xFFFFu;
            // The blob's check keeps map entries below the glyph count.
            if (index == FontAssetAssetHeader::kNoGlyph || index >= glyphCount)
                continue;
            const Glyph& g = glyphs[index];
            pen += line.xScale * float(int16_t(g.offset));
            const int16_t width = g.width;
            if (width <= 0)
            {
                pen += line.xScale * float(int16_t(g.advance));
                continue;
            }
            const float w = line.xScale * float(width);
            const float gb = cellBottom + line.yScale * float(int16_t(g.base));
            const float gt = gb + line.yScale * float(int16_t(g.height));
            const GlyphUV& uv = uvs[index];
            if (written + 4 <= room)
            {
                // The corners run top left, bottom left, bottom right, top right. The top edge
                // takes v1 and the bottom edge v0.
                out[written + 0].Assign(pen + s, gt, uv.u0, uv.v1);
                out[written + 1].Assign(pen, gb, uv.u0, uv.v0);
                out[written + 2].Assign(pen + w, gb, uv.u1, uv.v0);
                out[written + 3].Assign(pen + w + s, gt, uv.u1, uv.v1);
                written += 4;
                // The quad shows when its box, clipped to the screen square,
                // keeps some width and height.
                const float left = std::max(std::min(pen + s, pen), -1.0f);
                const float right = std::min(std::max(pen + w, pen + w + s), 1.0f);
                const float bottom = std::max(gb, -1.0f);
                const float top = std::min(gt, 1.0f);
                // A quad that only touches the border does not count: one from x 1.0 to 1.05 clips
                // to left 1.0 and right 1.0. Its corners are written all the same.
                if (right > left && top > bottom)
                    ++onScreen;
            }
            // The advance is the gap after the glyph's box, not the whole step. With offset 1,
            // width 8, advance 2 and xScale 0.01 the pen moves 0.11 in total.
            pen += line.xScale * float(int16_t(g.advance)) + w;
        }
    }
    return onScreen;
}

// --- Texture font --------------------------------------------------------------------

World::Entity* TextureFont::Create(World::EntityHandleBase* handle, World::FontAsset* record)
{
    World::EntityHandleBase* glyphs =
        World::ActivateUid(record->assetWidget.Get(), kTypeFontAssetBlob, handle, "the glyph data");
    World::EntityHandleBase* texture =
        glyphs ? World::ActivateUid(record->assetTexture.Get(), World::RTTID_TEXTURE, handle, "the texture") : nullptr;
    if (!glyphs || !texture)
    {
        OSReport("Fonts: font 0x%016llX needs its glyph data and its texture; refused\n", World::UidOf(handle));
        // Only the glyph data can be held here, because the texture is activated last and its
        // failure is what leads here when the glyphs succeeded.
        World::ReleaseHandle(glyphs);
        return nullptr;
    }
    auto* font = World::NewEntityInBlock<TextureFont>(sizeof(TextureFont), 16, eMemMgrTag_UI, handle);
    if (!font)
    {
        // No font exists yet to own the two handles, so both must be given back here.
        World::ReleaseHandle(glyphs);
        World::ReleaseHandle(texture);
        return nullptr;
    }
    font->typeID = handle->typeID;
    font->assetHandle = glyphs;
    font->textureHandle = texture;
    return font;
}

TextureFont::~TextureFont()
{
    ReleaseHandles();
}

void TextureFont::ReleaseHandles()
{
    World::ReleaseHandle(textureHandle);
    World::ReleaseHandle(assetHandle);
}

void TextureFont::Deactivate()
{
    ReleaseHandles();
    World::DestroyEntityBlock(this);
}

bool TextureFont::CanDraw()
{
    // Not a plain query: asking for the prototype may also activate it.
    return fontModule.Prototype() != nullptr;
}

void TextureFont::Draw(Graphics::Scene* scene, const Batch& batch, Graphics::Viewport::VisibilityMask mask)
{
    auto* prototype = static_cast<World::ImmediatePrototypeEntity*>(fontModule.Prototype());
    const FontAssetBlobEntity* data = GlyphData();
    auto* textureEntity =
        textureHandle ? static_cast<World::TextureResourceEntity*>(textureHandle->entity) : nullptr;
    if (!scene || !prototype || !data || batch.charTotal <= 0)
        return;
    // Clamping keeps each channel from spilling into its neighbour, and the fraction is dropped.
    // The colour (1, 0.5, 0, 1) packs to 0xFF7F00FF, with red in the top byte.
    const auto channel = [](float v) { return uint32_t(255.0f * std::clamp(v, 0.0f, 1.0f)) & 0xFFu; };
    const uint32_t rgba = channel(batch.color.r) << 24 | channel(batch.color.g) << 16 | channel(batch.color.b) << 8 |
                          channel(batch.color.a);

    const unsigned long corners = 4ul * unsigned(batch.charTotal);
    // This scratch array is given back by the DeleteArray at the end with the same count, so the
    // code in between must not return early.
    Math::Vector4* v = Memory::NewArray<Math::Vector4>(Memory::ThreadStack, eMemMgrTag_UI, corners);
    if (!v)
        return;
    const int quads = BuildTextureFontVertices(v, &batch, data->fontHeight, data->glyph, data->glyphUV,
                                               data->glyphMap, data->glyphSize, data->glyphMapSize);
    // The count serves only as a test: when nothing shows, no context is made. Otherwise the whole
    // batch is submitted, including quads off the screen.
    if (quads > 0)
    {
        Graphics::Renderable3DTransform* xform = nullptr;
        const int vertices = 4 * batch.charTotal;
        World::ImmediateContext<Sext::ImmediateVertex> ctx(prototype, 0, vertices, batch.charTotal, vertices, false,
                                                           nullptr, &xform, Graphics::PRIMTYPE_QUADLIST);
        if (ctx.state != World::STATE_ERROR)
        {
            for (int i = 0; i < vertices; ++i)
            {
                ctx.verts[i].Assign(v[i].x(), v[i].y(), 0.0f, rgba, v[i].z(), v[i].w());
                // Indices have 16 bits, so one batch can address at most 65536 corners, or 16384
                // glyphs.
                ctx.indices[i] = uint16_t(i);
            }
            if (Graphics::Renderable3D* renderable = ctx.Commit())
            {
                if (textureEntity)
                    World::OverrideDiffuseMap(*renderable, textureEntity->GetTexture());
                renderable->SetViewportVisibleMask(mask);
                if (xform)
                {
                    // The corners stay in device units and the matrix scales them: (0.5, -0.5)
                    // lands at (320, -180), at depth batch.z.
                    xform->worldMat = Math::Matrix43(kUIHalfWidth, 0, 0, 0, kUIHalfHeight, 0, 0, 0, 1, 0, 0, batch.z);
                    renderable->SetTransform(xform, true);
                }
                ctx.AddToScene(scene, renderable);
            }
        }
    }
    Memory::DeleteArray(Memory::ThreadStack, v, corners);
}

// --- Drawing one line ----------------------------------------------------------------

void RenderText(Graphics::Scene* scene, const RenderTextArgs& args, const char* text,
                Graphics::Viewport::VisibilityMask mask)
{
    const FontAssetBlobEntity* data = args.font ? args.font->GlyphData() : nullptr;
    if (!text || !data)
        return;
    const size_t n = std::strlen(text);
    const int visible = data->CountVisible(text, text + n);
    if (visible <= 0)
        return;
    // Rounds the size up to a multiple of 16: 5 bytes take 16 and 17 take 32. No terminator is
    // copied, since line->last bounds the text.
    char* copy = Memory::NewArray<char>(Memory::UpdateFrame, eMemMgrTag_UI, (n + 15) & ~size_t(15));
    Font::Line* line = copy ? Memory::NewArray<Font::Line>(Memory::UpdateFrame, eMemMgrTag_UI, 1) : nullptr;
    // This one test covers both allocations, as line is null whenever copy is.
    if (!line)
        return;
    std::memcpy(copy, text, n);
    line->first = copy;
    line->last = copy + n;
    // Only the corner of boundRect matters here; the line is neither wrapped nor justified.
    line->x = args.boundRect.x;
    line->y = args.boundRect.y;
    line->xScale = args.xScale;
    line->yScale = args.yScale;
    line->xSpace = args.xSpace;
    line->slant = args.slant;
    Font::Batch batch;
    batch.clipRect = args.clipRect;
    batch.color = args.color;
    batch.brightness = args.brightness;
    batch.z = args.z;
    // Must be counted with the same glyph data the font draws with, as Draw sizes its corner and
    // index buffers from it.
    batch.charTotal = visible;
    batch.lines = line;
    batch.linesSize = 1;
    args.font->Draw(scene, batch, mask);
}

// --- Module --------------------------------------------------------------------------

uint64_t FontModule::prototypeID = 0;
FontModule fontModule;

namespace {

System::ModuleRegistrator s_fontRegistrator(&fontModule, "Font");

Util::RTTID_CreateRegistration s_glyphsCreate("FontAssetBlob",
                                              &World::CreateEntry<FontAssetAssetHeader, &FontAssetBlobEntity::Create>);
Util::RTTID_CreateRegistration s_fontCreate("Font", &World::CreateEntry<World::FontAsset, &TextureFont::Create>);

} // namespace

FontModule::FontModule()
{
    // Subscribed as the module table gives it; only Shutdown does work, the
    // base module answers the other events with nothing.
    events.stage[0] = EB_STARTUP | EB_SHUTDOWN | EB_STEP_BEGIN | EB_STEP_END | EB_FINAL_STEP_END | EB_FIRST_UPDATE;
}

World::Entity* FontModule::Prototype()
{
    // Nothing is remembered on failure, so each call tries again until the prototype is found. An
    // id of zero means it has not been set.
    if (!immediatePrototypeHandle && prototypeID)
    {
        World::EntityManager* manager = World::GetEntityManager();
        World::EntityHandleBase* handle = manager ? manager->FindHandle(prototypeID) : nullptr;
        // The handle is looked up and its type checked before activation, so an unknown id or
        // another type of entity just leaves the answer null.
        if (handle && Util::IsType(handle->typeID, kTypeImmediateModel))
            immediatePrototypeHandle = World::ActivateUid(prototypeID, kTypeImmediateModel, nullptr, "the text quads' prototype");
    }
    return immediatePrototypeHandle ? immediatePrototypeHandle->entity : nullptr;
}

void FontModule::Shutdown(int)
{
    // Gives back the handle that Prototype activated, which the module otherwise keeps between
    // draws.
    World::ReleaseHandle(immediatePrototypeHandle);
}

} // namespace UI
