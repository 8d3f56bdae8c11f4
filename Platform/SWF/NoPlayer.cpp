// The installed Flash player, and the stand-in used until the project's own
// player is built: it makes no movie from any file, so no movie plays.
#include "Platform/SWF/GFx.h"

namespace {

class NoFontLib final : public GFxFontLib
{
public:
    void AddFontsFrom(GFxMovieDef*, bool) override {}
};

class NoFontMap final : public GFxFontMap
{
public:
    bool MapFont(const char*, const char*, unsigned, float) override { return false; }
};

class NoLoader final : public GFxLoader
{
public:
    void SetFileOpener(GFxFileOpener*) override {}
    void SetTranslator(GFxTranslator*) override {}
    void SetFontLib(GFxFontLib*) override {}
    GFxFontLib* GetFontLib() override { return nullptr; }
    void SetFontMap(GFxFontMap*) override {}
    void SetFontCacheConfig(const GFxFontCacheTextureConfig&, bool, float) override {}
    void SetMeshCacheLimits(uint64_t, uint64_t) override {}
    GFxFontLib* CreateFontLib() override { return new NoFontLib; }
    GFxFontMap* CreateFontMap() override { return new NoFontMap; }
    GFxMovieDef* CreateMovie(const char*, unsigned) override { return nullptr; }
};

class NoPlayer final : public GFxPlayer
{
public:
    bool CanPlay() const override { return false; }
    void InitMemory(GSysAlloc*, const GMemoryHeapDesc&) override {}
    GFxLoader* CreateLoader() override { return new NoLoader; }
};

NoPlayer s_noPlayer;
GFxPlayer* s_player = &s_noPlayer;

} // namespace

namespace SWF {

GFxPlayer& GetPlayer()
{
    return *s_player;
}

void SetPlayer(GFxPlayer* player)
{
    s_player = player ? player : &s_noPlayer;
}

} // namespace SWF
