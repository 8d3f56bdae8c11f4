// The bridge from the older engine's texts to the bitmap fonts.
#include "Core/x/xFont.h"

#include "Core/x/xStrHash.h"
#include "Core/x/xUIDMgr.h"
#include "Engine/Entities/EntityRef.h"
#include "Engine/System/StateDump.h"
#include "Engine/UI/Font.h"
#include "Engine/Util/RTTID.h"
#include "Engine/World/EntityManager.h"
#include "Platform/OS/OS.h"

namespace {

// Turns font uids into loaded bitmap fonts and measures characters with them. CNGTGetFont is the
// centre: it holds one activation for the default font and one for the current font, or a single
// one when both are the same handle, and switches them as the requested uid changes. CNGTGetBound
// goes through it, so measuring a character can change the current font. The cache spares only the
// handle lookup and holds no activation, so it has to be emptied before the handles it names go
// away.
constexpr uint32_t kTypeUIFont = 14;

World::EntityHandleBase* DefaultFont = nullptr;
World::EntityHandleBase* CurrentFont = nullptr;
// The uid that needs no new lookup. It is 0 while the default stands in for a font that was not
// found, so that font is looked up again at each request.
uint64_t CurrentFontUID = 0;

// The handle is borrowed: an entry takes no activation and releases none.
struct FontCacheEntry
{
    uint64_t uid;
    World::EntityHandleBase* handle;
};
FontCacheEntry FontCache[xGameFontCache::kSize];
int FontCacheTotal = 0;
bool s_cacheFullReported = false;

// The loaded handle of a font's uid (its entity made), or null.
World::EntityHandleBase* FindUIFont(uint64_t uid)
{
    // A uid of 0 names no font and never reaches the manager.
    World::EntityManager* manager = uid ? World::GetEntityManager() : nullptr;
    World::EntityHandleBase* handle = manager ? manager->FindHandle(uid) : nullptr;
    return handle && Util::IsType(handle->typeID, kTypeUIFont) ? handle : nullptr;
}

// One activation of a font's handle (the one the bridge holds for it).
World::EntityHandleBase* ActivateFont(World::EntityHandleBase* handle)
{
    return handle ? World::ActivateUid(handle->blobUID, kTypeUIFont, nullptr, "a font") : nullptr;
}

void DeactivateFont(World::EntityHandleBase* handle)
{
    World::ReleaseHandle(handle);
}

} // namespace

xfont xfont::create(uint32_t id, float width, float height, float space, xColor color, const basic_rect<float>& clip,
                    xColor shadowColor, float shadowOffsetX, float shadowOffsetY)
{
    return {id, width, height, space, color, shadowColor, shadowOffsetX, shadowOffsetY, clip};
}

UI::Font* CNGTGetFont(uint64_t uid)
{
    if (uid == 0)
    {
        if (!DefaultFont)
        {
            const uint64_t id = xUIDMgrFindUID(xStrHash("DebugFont"));
            // If the current font already is the default one, its activation is taken over instead
            // of adding a second; the comparison further down then finds both equal and releases
            // nothing.
            if (CurrentFont && CurrentFont->blobUID == id)
                DefaultFont = CurrentFont;
            else
                DefaultFont = ActivateFont(FindUIFont(id));
            CurrentFontUID = DefaultFont ? id : 0;
        }
        else
        {
            CurrentFontUID = 0;
        }
        if (CurrentFont != DefaultFont)
        {
            DeactivateFont(CurrentFont);
            CurrentFont = DefaultFont;
        }
    }
    else if (uid != CurrentFontUID)
    {
        // The default's activation belongs to DefaultFont and must outlive a switch to another
        // font.
        if (CurrentFont && CurrentFont != DefaultFont)
            DeactivateFont(CurrentFont);
        CurrentFont = nullptr;
        World::EntityHandleBase* found = xGameFontCache::GetFromCache(uid);
        const bool fromCache = found != nullptr;
        if (!found)
            found = FindUIFont(uid);
        // Cached or not, the font is activated anew at each switch. The default's own handle takes
        // the other branch, as it is active already.
        if (found && found != DefaultFont && ActivateFont(found))
        {
            if (!fromCache)
                xGameFontCache::AddToCache(uid, found);
            CurrentFont = found;
            CurrentFontUID = uid;
        }
        else
        {
            // The fallback is DefaultFont as it stands; only a request for uid 0 loads it.
            CurrentFont = DefaultFont;
            CurrentFontUID = 0;
        }
    }
    // The cast relies on the type check in FindUIFont, which each handle passed before it was
    // activated or cached.
    return CurrentFont ? static_cast<UI::Font*>(CurrentFont->entity) : nullptr;
}

basic_rect<float> CNGTGetBound(const xfont& font, unsigned code)
{
    basic_rect<float> box{0, 0, 0, font.height};
    const UI::Font* f = CNGTGetFont(font.id);
    const float cell = f ? f->GetGlyphHeight() : 0.0f;
    if (!f || cell <= 0)
        return box; // no font at all: nothing is measured
    const UI::Glyph* glyph = f->GetGlyph(f->GetGlyphIndex(code));
    if (glyph)
    {
        // The casts read each part as a signed 16-bit number, so a negative offset narrows the
        // box. Parts of 1, 10 and 1 make 12 texels; with a font width of 0.02 and a cell height of
        // 24 the box is 12 x 0.02 / 24 = 0.01 wide.
        const float texels = float(int16_t(glyph->offset) + int16_t(glyph->width) + int16_t(glyph->advance));
        box.w = texels * (font.width / cell);
    }
    return box;
}

unsigned nextCharacter(const char*& text)
{
    uint32_t code = 0;
    if (!UI::DecodeUtf8(text, nullptr, code))
        return 0;
    return code;
}

void xGameFontCache::ResetCache()
{
    // Old entries stay in the array but are not read, since the lookups stop at the total.
    FontCacheTotal = 0;
}

World::EntityHandleBase* xGameFontCache::GetFromCache(uint64_t uid)
{
    for (int i = 0; i < FontCacheTotal; ++i)
        if (FontCache[i].uid == uid)
            return FontCache[i].handle;
    return nullptr;
}

// Duplicates are not looked for: CNGTGetFont adds a font only after GetFromCache has missed it.
void xGameFontCache::AddToCache(uint64_t uid, World::EntityHandleBase* handle)
{
    if (FontCacheTotal >= kSize)
    {
        if (!s_cacheFullReported)
            OSReport("Fonts: the font cache holds %d fonts; font 0x%016llX is looked up each time\n", kSize,
                     static_cast<unsigned long long>(uid));
        s_cacheFullReported = true;
        return;
    }
    FontCache[FontCacheTotal++] = {uid, handle};
}

int xGameFontCache::Total()
{
    return FontCacheTotal;
}

uint64_t xGameFontCache::UidAt(int i)
{
    return i >= 0 && i < FontCacheTotal ? FontCache[i].uid : 0;
}

void CNGTReleaseFonts()
{
    // When both pointers name the same handle there is one activation, so it is released once, as
    // the default.
    if (CurrentFont && CurrentFont != DefaultFont)
        DeactivateFont(CurrentFont);
    DeactivateFont(DefaultFont);
    CurrentFont = DefaultFont = nullptr;
    CurrentFontUID = 0;
    xGameFontCache::ResetCache();
}

void xFontDumpState(System::JsonWriter& json)
{
    json.Key("fontCache");
    json.BeginArray();
    for (int i = 0; i < FontCacheTotal; ++i)
        json.Hex(FontCache[i].uid);
    json.EndArray();
    json.Key("currentFont");
    json.Hex(CurrentFont ? uint64_t(CurrentFont->blobUID) : 0);
}
