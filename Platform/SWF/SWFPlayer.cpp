// The project's Flash player as the program installs it: the loader reads a
// movie's bytes through the file opener and makes its definition with the SWF
// reader; the font library keeps the font movies it is given; the font map
// keeps the names it maps. GetPlayer() answers with this player unless a test
// installs another.
#include "Platform/SWF/SWFMovie.h"
#include "Platform/SWF/SWFReader.h"

#include "Platform/OS/OS.h"

#include <map>
#include <string>
#include <vector>

namespace SWF {

namespace {

// The font movies added to the library, kept alive while the library lives.
class FontLibrary final : public GFxFontLib
{
public:
    void AddFontsFrom(GFxMovieDef* movie, bool) override
    {
        if (!movie)
            return;
        movie->AddRef();
        movies.emplace_back(movie);
    }

private:
    std::vector<GPtr<GFxMovieDef>> movies;
};

class FontNameMap final : public GFxFontMap
{
public:
    bool MapFont(const char* fontName, const char* newFontName, unsigned, float) override
    {
        if (!fontName || !newFontName)
            return false;
        return names.insert_or_assign(fontName, newFontName).second;
    }

private:
    std::map<std::string, std::string> names;
};

class Loader final : public GFxLoader
{
public:
    void SetFileOpener(GFxFileOpener* opener) override { Keep(fileOpener, opener); }
    void SetTranslator(GFxTranslator* translator) override { Keep(this->translator, translator); }
    void SetFontLib(GFxFontLib* fontLib) override { Keep(this->fontLib, fontLib); }
    GFxFontLib* GetFontLib() override { return fontLib.Get(); }
    void SetFontMap(GFxFontMap* fontMap) override { Keep(this->fontMap, fontMap); }
    // Glyphs are drawn as shapes and meshes are made once at load: neither
    // cache has anything to configure.
    void SetFontCacheConfig(const GFxFontCacheTextureConfig&, bool, float) override {}
    void SetMeshCacheLimits(uint64_t, uint64_t) override {}
    void SetRenderer(GRenderer* renderer) override { Keep(this->renderer, renderer); }
    GFxFontLib* CreateFontLib() override { return new FontLibrary; }
    GFxFontMap* CreateFontMap() override { return new FontNameMap; }
    GFxMovieDef* CreateMovie(const char* url, unsigned) override;

private:
    template <class T>
    static void Keep(GPtr<T>& slot, T* object)
    {
        if (object)
            object->AddRef();
        slot = object;
    }

    GPtr<GFxFileOpener> fileOpener;
    GPtr<GFxTranslator> translator;
    GPtr<GFxFontLib> fontLib;
    GPtr<GFxFontMap> fontMap;
    GPtr<GRenderer> renderer;
};

GFxMovieDef* Loader::CreateMovie(const char* url, unsigned)
{
    if (!url || !fileOpener)
        return nullptr;
    GPtr<GFile> file = fileOpener->OpenFile(url, 0, 0);
    if (!file || !file->IsValid())
        return nullptr;
    const int length = file->GetLength();
    if (length <= 0)
    {
        OSReport("SWF %s: the movie file is empty\n", url);
        return nullptr;
    }
    std::vector<uint8_t> bytes(static_cast<size_t>(length));
    if (file->Read(bytes.data(), length) != length)
    {
        OSReport("SWF %s: the movie file could not be read whole\n", url);
        return nullptr;
    }
    std::string error;
    std::unique_ptr<MovieData> data = ReadMovie(bytes.data(), bytes.size(), &error);
    if (!data)
    {
        OSReport("SWF %s: refused: %s\n", url, error.c_str());
        return nullptr;
    }
    return new MovieDefImpl(std::move(data), renderer.Get(), url);
}

class Player final : public GFxPlayer
{
public:
    bool CanPlay() const override { return true; }
    // The player's objects come from the host's heap, not from the system
    // allocator the host offers.
    void InitMemory(GSysAlloc*, const GMemoryHeapDesc&) override {}
    GFxLoader* CreateLoader() override { return new Loader; }
};

Player s_ownPlayer;
GFxPlayer* s_player = &s_ownPlayer;

} // namespace

GFxPlayer& OwnPlayer()
{
    return s_ownPlayer;
}

GFxPlayer& GetPlayer()
{
    return *s_player;
}

void SetPlayer(GFxPlayer* player)
{
    s_player = player ? player : &s_ownPlayer;
}

} // namespace SWF
