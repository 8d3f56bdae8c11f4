// The movie coordinator: movies from their blobs to playing views and back.
#include "Engine/Scaleform/Coordinator.h"

#include "Core/x/xST.h"
#include "Engine/Entities/TextureEntities.h"
#include "Engine/Graphics/ScaleformInternalEntity.h"
#include "Engine/Graphics/SceneGraph.h"
#include "Engine/Memory/Allocators.h"
#include "Engine/Scaleform/CustomTextRenderer.h"
#include "Engine/World/EntityManager.h"
#include "Platform/OS/OS.h"
#include "Schema/World/ScaleformAsset.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <string>

namespace Scaleform {

namespace {

// Set by SetCoord and preferred by GetCoord; it is not owned here. The program's own coordinator
// is made only when GetCoord finds this null.
Coordinator* s_installedCoordinator = nullptr;
Coordinator* s_programCoordinator = nullptr;
std::once_flag s_programCoordinatorOnce;

// The program's coordinator lives to the end of the run; the host gives back
// what the player made for it as the program ends (the global heaps stay).
struct ProgramCoordinatorEnd
{
    ~ProgramCoordinatorEnd() { Memory::Delete(Memory::GlobalHeap, s_programCoordinator); }
} s_programCoordinatorEnd;

// The big-endian u64 at `p` (the uids of a movie blob need not be aligned).
uint64_t ReadMovieTextureUid(const uint8_t* p)
{
    // Builds the number byte by byte, the first being the highest: seven bytes that end in 01
    // followed by 02 give 0x0102, 258.
    uint64_t v = 0;
    for (int i = 0; i < 8; ++i)
        v = (v << 8) | p[i];
    return v;
}

// The movie's texture list: uid i and name i.
struct MovieTextureList
{
    // Only reads the two header fields and keeps pointers into the blob, so the list is valid only
    // while the blob is.
    explicit MovieTextureList(const World::ScaleformAsset* asset)
        : bytes(reinterpret_cast<const uint8_t*>(asset)), count(uint32_t(asset->numTextures)),
          listOffset(uint32_t(asset->textureListOffset))
    {
    }
    // Does not check `i`; callers stay below `count`. With the list at offset 64, uid 2 is at 64 +
    // 16 = 80, and for 3 textures the names start at 88.
    uint64_t Uid(uint32_t i) const { return ReadMovieTextureUid(bytes + listOffset + 8 * size_t(i)); }
    // The names in order, one after the other's NUL.
    const char* FirstName() const { return reinterpret_cast<const char*>(bytes + listOffset + 8 * size_t(count)); }

    const uint8_t* bytes;
    uint32_t count;
    uint32_t listOffset;
};

} // namespace

// --- Queued calls -------------------------------------------------------------------

SFEventNode::SFEventNode(eSFEventType type, unsigned count) : e(type)
{
    if (count > 0)
    {
        arg = Memory::NewArray<GFxValue>(Memory::GlobalHeap, eMemMgrTag_Scaleform, count);
        // If the array could not be made the node counts no arguments, so loops that fill it up to
        // numArgs do nothing.
        numArgs = arg ? count : 0;
    }
}

SFEventNode::~SFEventNode()
{
    // The node owns its arguments, and numArgs must still be the number they were made with.
    Memory::DeleteArray(Memory::GlobalHeap, arg, numArgs);
}

// --- Movies and textures ------------------------------------------------------------------

const char* MovieNode::Name() const
{
    // The name lies in the movie's blob, so it is valid only as long as the blob.
    return sfAsset->Name();
}

TextureNode::~TextureNode()
{
    // Balances the Activate in LoadTextures; the handle stays null for a uid that was not found.
    if (texHandle)
        texHandle->Deactivate();
    // The name is the node's own copy, made in LoadMovie, as the node can outlive the blob that
    // first named it.
    Memory::FreeGlobalHeap(pFilename, Memory::GlobalHeap);
}

// --- Views ---------------------------------------------------------------------------------

ViewNode::ViewNode()
{
    // The queue's 128 list nodes live in the view's own buffer.
    const size_t bytes = sizeof(EventQueue::Node) * kQueueCalls;
    // If this fails the pool gets zero nodes, so Queue refuses each call and the view still
    // exists.
    queueBuffer = Memory::AllocGlobalHeap(bytes, Memory::GlobalHeap, eMemMgrTag_Scaleform);
    pendingEventsList.SetPool(static_cast<EventQueue::Node*>(queueBuffer), queueBuffer ? kQueueCalls : 0);
}

ViewNode::~ViewNode()
{
    // The order is fixed: the queued nodes are deleted while the list can still be walked, then
    // the list lets go of the buffer, and only then is the buffer freed.
    ClearQueue();
    pendingEventsList.SetPool(nullptr, 0);
    Memory::FreeGlobalHeap(queueBuffer, Memory::GlobalHeap);
}

// Takes the node over whether or not there is room: on false it has been deleted already, so the
// caller must not touch it again.
bool ViewNode::Queue(SFEventNode* node)
{
    SFEventNode** slot = pendingEventsList.PushBack();
    if (!slot)
    {
        // Reported once per flag, so a view that is flooded with calls does not flood the log.
        if (!reportedFullQueue)
            OSReport("Scaleform: a movie view holds %d queued calls already; calls are dropped until its next "
                     "update\n",
                     kQueueCalls);
        reportedFullQueue = true;
        Memory::Delete(Memory::GlobalHeap, node);
        return false;
    }
    *slot = node;
    return true;
}

void ViewNode::ClearQueue()
{
    // The list holds only pointers, so the nodes are deleted first and the emptied list entries
    // given back after.
    for (SFEventNode* node : pendingEventsList)
        Memory::Delete(Memory::GlobalHeap, node);
    pendingEventsList.Clear();
}

// --- The coordinator ------------------------------------------------------------------------

Graphics::ScreenView* (*Coordinator::screenViewSource)() = nullptr;

template <class T>
void Coordinator::MakePool(Util::PoolList<T>& list, typename Util::PoolList<T>::Node*& nodes, int count)
{
    // All nodes are made at once, so adding to the list later takes no memory and the list cannot
    // grow past `count`.
    nodes = Memory::NewArray<typename Util::PoolList<T>::Node>(Memory::GlobalHeap, eMemMgrTag_Scaleform,
                                                               static_cast<unsigned long>(count));
    // If the array could not be made the list gets a capacity of zero.
    list.SetPool(nodes, nodes ? count : 0);
}

template <class T>
void Coordinator::FreePool(Util::PoolList<T>& list, typename Util::PoolList<T>::Node*& nodes, int count)
{
    // The list must let go of the nodes before they are deleted. What the entries point to is not
    // deleted here; the destructor does that beforehand. `count` must be the one given to
    // MakePool.
    list.SetPool(nullptr, 0);
    Memory::DeleteArray(Memory::GlobalHeap, nodes, static_cast<unsigned long>(count));
    nodes = nullptr;
}

Coordinator::Coordinator()
{
    // The player is handed this allocator below, so it must exist first.
    mBlockAllocator.Create(Memory::GlobalHeapSecondary);
    System::CriticalSectionScope lock(Lock());

    player = &SWF::GetPlayer();
    GMemoryHeapDesc heapDesc;
    heapDesc.Threshold = 0x40000;
    heapDesc.HeapId = 1;
    // Comes before CreateLoader, so that the loader is made with the player's memory set up.
    player->InitMemory(&mBlockAllocator, heapDesc);

    MakePool(pMovieDefs, movieNodes, kMaxMovies);
    MakePool(pTextures, textureNodes, kMaxTextures);
    MakePool(pMovieViews, viewNodes, kMaxViews);
    MakePool(listeners, listenerNodes, kMaxListeners);
    // The iterator and its end can only be taken once the view list has its pool.
    viewIterRend = pMovieViews.Begin().node;
    viewTail = pMovieViews.End().node;

    sfIntEnt = Memory::New<Graphics::ScaleformInternalEntity>(Memory::GlobalHeap, eMemMgrTag_Scaleform);
    customTextRenderer = nullptr;

    // The rest of the constructor configures this loader: file opener, caches and font maps. The
    // font library stays null until the first font movie is instantiated.
    mLoader = player->CreateLoader();
    pFileOpener = new FileOpener;
    mLoader->SetFileOpener(pFileOpener.Get());
    mLoader->SetFontLib(nullptr);

    // The glyph cache: three textures of 512 x 512 texels.
    fontCacheConfig.TextureWidth = 512;
    fontCacheConfig.TextureHeight = 512;
    fontCacheConfig.MaxNumTextures = 3;
    fontCacheConfig.MaxSlotHeight = 48;
    fontCacheConfig.SlotPadding = 2;
    mLoader->SetFontCacheConfig(fontCacheConfig, true, 1.0f);
    mLoader->SetMeshCacheLimits(0x40000, 0x20000);

    // One font map per script the movies' fonts change for.
    static const LanguageID kFontMapLanguages[6] = {Neutral, KoreanKR, ArabicAE, RussianRU, JapaneseJP, GreekGR};
    // The index is the link to InstantiateMovie, whose kMapCodes must list the languages in this
    // same order.
    for (int i = 0; i < 6; ++i)
    {
        pFontMap[i] = mLoader->CreateFontMap();
        const char *body = nullptr, *numbers = nullptr, *display = nullptr;
        xSTGetFontMapping(kFontMapLanguages[i], &body, &numbers, &display);
        // A map that could not be made stays null; the other languages still get theirs.
        if (!pFontMap[i])
            continue;
        pFontMap[i]->MapFont("$font_bodyText", body, GFxFontMap::MFF_BoldItalic, 1.0f);
        pFontMap[i]->MapFont("$font_displayNumbers", numbers, GFxFontMap::MFF_BoldItalic, 1.0f);
        pFontMap[i]->MapFont("$font_displayText", display, GFxFontMap::MFF_BoldItalic, 1.0f);
    }
    prevLangCode[0] = '\0';
}

Coordinator::~Coordinator()
{
    {
        // The inner block ends before the destructor does, so the lock is released before the
        // members themselves are destroyed.
        System::CriticalSectionScope lock(Lock());
        // Views go before movies, because each view may hold an instance made from a movie's data.
        // The textures and the unload records follow, and the pools go last, when no list needs
        // its nodes.
        for (ViewNode* view : pMovieViews)
            Memory::Delete(Memory::GlobalHeap, view);
        pMovieViews.Clear();
        for (MovieNode* movie : pMovieDefs)
            Memory::Delete(Memory::GlobalHeap, movie);
        pMovieDefs.Clear();
        for (TextureNode* texture : pTextures)
            Memory::Delete(Memory::GlobalHeap, texture);
        pTextures.Clear();
        FreeUnloaded(updULMovies, numUpdULMovies);
        FreeUnloaded(rendULMovies, numRendULMovies);
        FreePool(pMovieDefs, movieNodes, kMaxMovies);
        FreePool(pTextures, textureNodes, kMaxTextures);
        FreePool(pMovieViews, viewNodes, kMaxViews);
        // The listeners are not owned, so only their list nodes are freed.
        FreePool(listeners, listenerNodes, kMaxListeners);
        // Font maps and file opener are let go while the loader that used them still exists.
        for (GPtr<GFxFontMap>& map : pFontMap)
            map = nullptr;
        pFileOpener = nullptr;
        delete mLoader;
        mLoader = nullptr;
        Memory::Delete(Memory::GlobalHeap, sfIntEnt);
        sfIntEnt = nullptr;
    }
    // Keeps GetCoord from returning a coordinator that is gone.
    if (s_installedCoordinator == this)
        s_installedCoordinator = nullptr;
}

// Returns the installed coordinator if there is one, else the program's own, made on the first
// such call. call_once lets callers on several threads get the same one.
Coordinator* Coordinator::GetCoord()
{
    if (s_installedCoordinator)
        return s_installedCoordinator;
    // The save-check callback may be the first caller, on its own thread.
    std::call_once(s_programCoordinatorOnce, [] {
        s_programCoordinator = Memory::New<Coordinator>(Memory::GlobalHeap, eMemMgrTag_Scaleform);
    });
    return s_programCoordinator;
}

// Null brings GetCoord back to the program's coordinator. The caller keeps ownership, and the
// installed pointer is not guarded by a lock.
void Coordinator::SetCoord(Coordinator* coordinator)
{
    s_installedCoordinator = coordinator;
}

void Coordinator::ReportFull(bool& reported, const char* what, int count)
{
    // Each kind of limit has its own flag, so the first refusal of each is reported and the later
    // ones are silent.
    if (!reported)
        OSReport("Scaleform: the coordinator holds %d %s already; more are refused\n", count, what);
    reported = true;
}

// --- Look-ups ---------------------------------------------------------------------------------

ViewNode* Coordinator::GetMovie(const GFxMovieView* movie)
{
    // Until a movie has been loaded no look-up of a view finds anything.
    if (firstMovie)
        return nullptr;
    for (ViewNode* view : pMovieViews)
    {
        if (view->pMovieUpd.Get() == movie)
            return view;
    }
    return nullptr;
}

// A view is found by its listener until GraphicsStopMovie or GraphicsStopAllMovies clears the
// link. StopMovie alone leaves it findable, which IsDyingMovie depends on.
ViewNode* Coordinator::GetMovieByAsset(const World::ScaleformOGAsset* listener)
{
    if (firstMovie)
        return nullptr;
    // Walks the raw nodes so that it can stop at viewTail, the end that SwitchMovies last
    // recorded, as well as at the list's own end.
    for (Util::NodeHeader* at = pMovieViews.Begin().node; at != viewTail && at != pMovieViews.End().node;
         at = at->next)
    {
        ViewNode* view = *Util::PoolList<ViewNode*>::ValueOf(at);
        if (view->curOGAsset == listener)
            return view;
    }
    return nullptr;
}

MovieNode* Coordinator::GetMovieByFilename(const char* name)
{
    for (MovieNode* movie : pMovieDefs)
    {
        // The match is exact, case included. With two movies of one name the one loaded first is
        // found.
        if (std::strcmp(movie->Name(), name) == 0)
            return movie;
    }
    return nullptr;
}

TextureNode* Coordinator::GetTextureNode(const char* name)
{
    for (TextureNode* texture : pTextures)
    {
        if (std::strcmp(texture->pFilename, name) == 0)
            return texture;
    }
    return nullptr;
}

// Unloading looks textures up by uid because the unload records keep no names; loading looks them
// up by name.
TextureNode* Coordinator::FindTextureNodeByUid(uint64_t uid)
{
    for (TextureNode* texture : pTextures)
    {
        if (texture->uid == uid)
            return texture;
    }
    return nullptr;
}

// The pointer is kept and nothing here removes it, so the listener must stay alive while states
// can change. One added twice is told twice.
void Coordinator::AddListener(ScaleformListener* listener)
{
    System::CriticalSectionScope lock(Lock());
    ScaleformListener** slot = listeners.PushBack();
    if (!slot)
    {
        ReportFull(reportedFullListeners, "listeners of the player state", kMaxListeners);
        return;
    }
    *slot = listener;
}

// Takes no lock itself; LoadTextures and StopAllMovies call it with the lock held. Listeners are
// told in the order they were added.
void Coordinator::ChangeSFPlayerState(eSFPlayerState state)
{
    for (ScaleformListener* listener : listeners)
        listener->sfPlayerStateChanged(state);
}

// --- Loading ------------------------------------------------------------------------------------

bool Coordinator::LoadMovie(World::ScaleformBlobEntity* entity, const World::ScaleformAsset* blob, int size)
{
    System::CriticalSectionScope lock(Lock());
    std::string error;
    // The order matters: null and a negative size are refused before the check gets them, since a
    // negative size cast to size_t would look huge.
    if (!blob || size < 0 || !World::CheckScaleformBlob(blob, size_t(size), &error))
    {
        OSReport("Scaleform: a movie blob of %d bytes is refused: %s\n", size,
                 blob ? error.c_str() : "it has no data");
        return false;
    }
    if (firstMovie && sfIntEnt)
    {
        // The first movie: the renderer's node goes live. The graphics back end
        // and what hangs on it (render configuration, image creator, glyph
        // textures) are made here once the back end exists.
        sfIntEnt->attached = true;
    }
    // With this test passed under the lock, the PushBack near the end of the function is used
    // without a check.
    if (pMovieDefs.Size() >= kMaxMovies)
    {
        ReportFull(reportedFullMovies, "movies", kMaxMovies);
        return false;
    }
    auto* movie = Memory::New<MovieNode>(Memory::GlobalHeap, eMemMgrTag_Scaleform);
    if (!movie)
        return false;
    movie->curNGEntity = entity;
    movie->size = size;
    // The blob is not copied; Name() and UnloadMovie read it later, so it must stay in memory
    // until the movie has been unloaded.
    movie->sfAsset = blob;

    const MovieTextureList textures(blob);
    const char* name = textures.count ? textures.FirstName() : nullptr;
    // The step to the next name is in the loop head so that each `continue` below also moves on;
    // otherwise name and uid would stop belonging together.
    for (uint32_t i = 0; i < textures.count; ++i, name += std::strlen(name) + 1)
    {
        if (TextureNode* shared = GetTextureNode(name))
        {
            // Movies that name the same texture share one node, which goes when the last of them
            // has been cleaned up.
            ++shared->refCount;
            continue;
        }
        if (pTextures.Size() >= kMaxTextures)
        {
            ReportFull(reportedFullTextures, "texture names", kMaxTextures);
            // The movie is still loaded, without a node for this texture; UnloadTextures skips
            // uids it does not find.
            continue;
        }
        auto* texture = Memory::New<TextureNode>(Memory::GlobalHeap, eMemMgrTag_Scaleform);
        const size_t length = std::strlen(name) + 1;
        char* copy = static_cast<char*>(Memory::AllocGlobalHeap(length, Memory::GlobalHeap, eMemMgrTag_Scaleform));
        // Both allocations are tested together, so if either failed the other is given back here.
        if (!texture || !copy)
        {
            Memory::Delete(Memory::GlobalHeap, texture);
            Memory::FreeGlobalHeap(copy, Memory::GlobalHeap);
            continue;
        }
        std::memcpy(copy, name, length);
        texture->uid = textures.Uid(i);
        texture->pFilename = copy;
        texture->refCount = 1;
        *pTextures.PushBack() = texture;
        // There is now a node that LoadTextures has not resolved.
        texturesLoaded = false;
    }

    // Only the low byte decides: 1 marks a font movie, while 0x100 would count as none.
    movie->assetFont = char(uint32_t(blob->isFont) & 0xFF);
    *pMovieDefs.PushBack() = movie;

    const uint32_t dataOffset = blob->dataOffset;
    // The player sees only the part of the blob after its header and lists: with 1000 bytes and a
    // data offset of 200, the file has 800.
    auto* file = new GSFMemoryFile(blob->Name(), reinterpret_cast<const uint8_t*>(blob) + dataOffset,
                                   size - int(dataOffset));
    pFileOpener->AddMemFile(file);
    // Drops the creation reference, so that the opener's hold on the file is what keeps it.
    file->Release();
    firstMovie = false;
    return true;
}

// Call it after LoadMovie: it resolves the new textures, then has the renderer's node load the
// movies not yet loaded. Nodes marked `loaded` are skipped, so it may be called again after more
// movies arrive.
void Coordinator::LoadTextures()
{
    System::CriticalSectionScope lock(Lock());
    World::EntityManager* manager = World::GetEntityManager();
    for (TextureNode* texture : pTextures)
    {
        if (texture->loaded)
            continue;
        texture->loaded = true; // a uid that is not found is not tried again
        World::EntityHandleBase* handle = manager ? manager->FindHandle(texture->uid) : nullptr;
        if (!handle)
            continue;
        // Keeps the texture's entity in use until the node's destructor deactivates it.
        handle->Activate();
        texture->texHandle = handle;
        // If the uid names an entity of another kind, the handle stays active but the node gets no
        // texture and no size.
        if (auto* entity = dynamic_cast<World::TextureResourceEntity*>(handle->entity))
        {
            texture->texPtr = entity->GetTexture();
            if (texture->texPtr)
            {
                texture->width = texture->texPtr->width;
                texture->height = texture->texPtr->height;
            }
        }
    }
    // Font movies first: the font library exists when the others are made.
    for (int fonts = 1; fonts >= 0; --fonts)
    {
        for (MovieNode* movie : pMovieDefs)
        {
            // The first pass takes font movies, the second the others; each tests `loaded`, so a
            // movie already made is left alone.
            if (!movie->loaded && (movie->assetFont != 0) == (fonts != 0))
                sfIntEnt->LoadMovie(movie->Name());
        }
    }
    ChangeSFPlayerState(eState_Started);
    texturesLoaded = true;
}

void Coordinator::InstantiateMovie(const char* name)
{
    System::CriticalSectionScope lock(Lock());
    MovieNode* movie = GetMovieByFilename(name);
    if (!movie)
        return;
    // Font movies skip this, since they supply the fonts and do not need a map. For the others the
    // map must be set before CreateMovie below.
    if (!movie->assetFont)
    {
        std::strncpy(prevLangCode, xSTGetLocalizationCode(), sizeof prevLangCode - 1);
        prevLangCode[sizeof prevLangCode - 1] = '\0';
        static const char* const kMapCodes[6] = {"", "KO", "AR", "RU", "JA", "GR"};
        int map = 0;
        for (int i = 1; i < 6; ++i)
        {
            // Compares the first two letters only. A code that starts with JA picks map 4; one
            // that matches none keeps map 0, the neutral one.
            if (std::strncmp(prevLangCode, kMapCodes[i], 2) == 0)
                map = i;
        }
        mLoader->SetFontMap(pFontMap[map].Get());
    }
    movie->data = mLoader->CreateMovie(name, 0x80001);
    if (movie->data && movie->assetFont)
    {
        // The library is made with the first font movie and shared by the later ones. The loader
        // has to hold it, as the creation reference is released at once.
        if (!mLoader->GetFontLib())
        {
            GFxFontLib* fontLib = mLoader->CreateFontLib();
            mLoader->SetFontLib(fontLib);
            if (fontLib)
                fontLib->Release();
        }
        if (GFxFontLib* fontLib = mLoader->GetFontLib())
            fontLib->AddFontsFrom(movie->data.Get(), true);
    }
    // Set even when CreateMovie returned nothing, so that LoadTextures does not try again;
    // GraphicsPlayMovie tests `data` for that case.
    movie->loaded = true;
}

// Frees each record's uids, then the array, and clears the caller's pointer. The count is passed
// by value, so the caller must reset its own, as SwitchMovies does.
void Coordinator::FreeUnloaded(UnloadedMovie*& array, uint32_t count)
{
    if (!array)
        return;
    for (uint32_t i = 0; i < count; ++i)
        Memory::DeleteArray(Memory::GlobalHeap, array[i].uids, static_cast<unsigned long>(array[i].count));
    Memory::FreeGlobalHeap(array, Memory::GlobalHeap);
    array = nullptr;
}

// Removes the movie at once but only records its texture uids. The textures are released later,
// when SwitchMovies has passed the records on and CleanupMovies runs.
void Coordinator::UnloadMovie(const char* name)
{
    System::CriticalSectionScope lock(Lock());
    MovieNode* movie = GetMovieByFilename(name);
    // Room for one more record: one per loaded movie at first, grown when
    // movies loaded since are unloaded before the next hand-over.
    const uint32_t needed = numRendULMovies + 1;
    if (!rendULMovies || needed > rendArraySize)
    {
        // With 3 movies loaded and no array yet, room for 3 records is made, as the movie being
        // unloaded is still in the list. A fourth unload before the next hand-over grows the array
        // to at least 4.
        const uint32_t size = std::max<uint32_t>(needed, uint32_t(pMovieDefs.Size()));
        auto* grown = static_cast<UnloadedMovie*>(Memory::AllocGlobalHeap(
            sizeof(UnloadedMovie) * std::max<uint32_t>(size, 1), Memory::GlobalHeap, eMemMgrTag_Scaleform));
        if (grown)
        {
            if (rendULMovies)
                std::memcpy(grown, rendULMovies, sizeof(UnloadedMovie) * numRendULMovies);
            Memory::FreeGlobalHeap(rendULMovies, Memory::GlobalHeap);
            rendULMovies = grown;
            rendArraySize = std::max<uint32_t>(size, 1);
        }
    }
    if (movie)
    {
        // The blob is gone by the clean-up one update later: its uids are
        // copied now.
        const MovieTextureList textures(movie->sfAsset);
        UnloadedMovie record{nullptr, 0};
        if (textures.count)
        {
            record.uids = Memory::NewArray<uint64_t>(Memory::GlobalHeap, eMemMgrTag_Scaleform, textures.count);
            if (record.uids)
            {
                record.count = int(textures.count);
                for (uint32_t i = 0; i < textures.count; ++i)
                    record.uids[i] = textures.Uid(i);
            }
        }
        // The record's uids now belong to the array; without room for it they are freed here.
        if (rendULMovies && numRendULMovies < rendArraySize)
            rendULMovies[numRendULMovies++] = record;
        else
            Memory::DeleteArray(Memory::GlobalHeap, record.uids, static_cast<unsigned long>(record.count));
        for (auto it = pMovieDefs.Begin(); it != pMovieDefs.End(); ++it)
        {
            if (*it == movie)
            {
                // The list entry goes before the node, so the list never holds a pointer to a
                // deleted movie. The loop must stop, as `it` is no longer valid.
                pMovieDefs.Erase(it);
                break;
            }
        }
        Memory::Delete(Memory::GlobalHeap, movie);
    }
    // Done even when no movie of this name was found, so a file without a movie is removed as
    // well.
    pFileOpener->RemoveFile(name);
}

// Takes no lock; CleanupMovies holds it. A uid that is listed twice lowers the count twice, just
// as LoadMovie raises it once for each entry.
void Coordinator::UnloadTextures(const uint64_t* uids, int count)
{
    for (int i = 0; i < count; ++i)
    {
        TextureNode* texture = FindTextureNodeByUid(uids[i]);
        if (!texture)
            continue;
        // The count is kept to 31 bits. Going from 2 to 1 keeps the node; going from 1 to 0
        // removes and deletes it.
        texture->refCount = (texture->refCount - 1) & 0x7FFFFFFF;
        if (texture->refCount == 0)
        {
            for (auto it = pTextures.Begin(); it != pTextures.End(); ++it)
            {
                if (*it == texture)
                {
                    pTextures.Erase(it);
                    break;
                }
            }
            Memory::Delete(Memory::GlobalHeap, texture);
        }
    }
}

// Works on the records that SwitchMovies handed over and leaves them in place until the next
// switch, so it should run once per switch: a second run would lower the same counts again.
void Coordinator::CleanupMovies()
{
    System::CriticalSectionScope lock(Lock());
    for (uint32_t i = 0; i < numUpdULMovies; ++i)
        UnloadTextures(updULMovies[i].uids, updULMovies[i].count);
}

// The hand-over between the two sides: unload records pass from the collecting array to the one
// CleanupMovies reads, and views without a listener are deleted.
void Coordinator::SwitchMovies()
{
    System::CriticalSectionScope lock(Lock());
    if (firstMovie)
        return;
    // The old records are freed before their pointer is overwritten. Clean-up for them has to be
    // done by now, since the uids are lost here.
    FreeUnloaded(updULMovies, numUpdULMovies);
    updULMovies = rendULMovies;
    numUpdULMovies = numRendULMovies;
    updArraySize = rendArraySize;
    // The array now belongs to the other side, so the next UnloadMovie starts a new one.
    rendULMovies = nullptr;
    numRendULMovies = 0;
    rendArraySize = 0;

    viewTail = pMovieViews.End().node;
    for (auto it = pMovieViews.Begin(); it != pMovieViews.End();)
    {
        if ((*it)->curOGAsset)
        {
            ++it;
            continue;
        }
        ViewNode* view = *it;
        // Erase gives the next position, so the loop continues from there and does not step; the
        // view is deleted once it is out of the list.
        it = pMovieViews.Erase(it);
        Memory::Delete(Memory::GlobalHeap, view);
    }
    moviesStopped = pMovieViews.Empty();
    // The saved iterator may point at an entry that was just erased, so both ends are taken
    // afresh.
    viewIterRend = pMovieViews.Begin().node;
    viewTail = pMovieViews.End().node;
}

// --- Views ---------------------------------------------------------------------------------------

void Coordinator::PlayMovie(const char* name, World::ScaleformOGAsset* listener, const char*, unsigned viewnum,
                            Graphics::Rect2D rect, bool persist)
{
    System::CriticalSectionScope lock(Lock());
    firstPlay = false;
    // One view per listener: a second request is ignored, also while the first view is stopped but
    // not yet released by the graphics side.
    if (GetMovieByAsset(listener))
        return;
    if (pMovieViews.Size() >= kMaxViews)
    {
        ReportFull(reportedFullViews, "movie views", kMaxViews);
        return;
    }
    auto* view = Memory::New<ViewNode>(Memory::GlobalHeap, eMemMgrTag_Scaleform);
    if (!view)
        return;
    view->left = rect.x;
    view->top = rect.y;
    view->width = rect.w;
    view->height = rect.h;
    view->curOGAsset = listener;
    // Only the low 21 bits are kept.
    view->viewnum = viewnum & 0x1FFFFF;
    view->persist = persist;
    // Copies at most one character less than the buffer holds, so a longer name is cut.
    std::strncpy(view->movieName, name, sizeof view->movieName - 1);

    // Non-increasing display layer; the later of equal layers comes later.
    const int layer = listener ? listener->getDisplayLayer() : 0;
    auto before = pMovieViews.Begin();
    for (; before != pMovieViews.End(); ++before)
    {
        // Stops at the first view of a lower layer. Into layers 5, 3, 3, 1 a new 3 goes just
        // before the 1. Views without a listener have no layer and are passed over.
        if ((*before)->curOGAsset && (*before)->curOGAsset->getDisplayLayer() < layer)
            break;
    }
    *pMovieViews.Insert(before) = view;
    sfIntEnt->PlayMovie(view, name);
}

// The second half of PlayMovie: makes the instance for a view already in the list. If the movie is
// missing or was not created, the view stays with `loaded` unset.
void Coordinator::GraphicsPlayMovie(ViewNode* view, const char* name)
{
    System::CriticalSectionScope lock(Lock());
    MovieNode* movie = GetMovieByFilename(name);
    if (!movie || !movie->data)
        return;
    GFxMovieMemoryParams params; // heap 0, no threshold, a quarter of the heap limit
    view->pMovieUpd = movie->data->CreateInstance(params, false);
    GFxMovieView* instance = view->pMovieUpd.Get();
    if (!instance)
        return;
    instance->SetFSCommandHandler(fsHandler.Get());
    instance->SetExternalInterface(eiHandler.Get());
    instance->SetBackgroundAlpha(0.0f);
    instance->SetMouseCursorCount(4);
    instance->SetViewScaleMode(GFxMovieView::SM_NoScale);
    instance->SetViewAlignment(GFxMovieView::Align_Center);
    // A rectangle given to PlayMovie is used as it is, so the view can draw at once and need not
    // ask its listener.
    if (view->width != 0 && view->height != 0)
    {
        view->renderMovie = true;
        view->refreshViewport = false;
    }
    else
    {
        // The full-screen layers ask their listener for the rectangle; the
        // split-screen ones wait for RefreshViewports.
        view->renderMovie = view->refreshViewport = view->viewnum == 0 || view->viewnum == 4;
    }
    // Comes after the flags above are set and the instance exists.
    view->RefreshViewport();
    view->firstUpdate = true;
    view->loaded = true;
    // Lets StopAllMovies work again, which does nothing while this is set.
    moviesStopped = false;
}

// The first half of stopping: the listener is told and the movie hidden, but instance and link
// stay until GraphicsStopMovie. Until then IsDyingMovie is true and IsDeadMovie false.
void Coordinator::StopMovie(World::ScaleformOGAsset* listener)
{
    System::CriticalSectionScope lock(Lock());
    ViewNode* view = GetMovieByAsset(listener);
    if (!view)
        return;
    if (view->pMovieUpd)
    {
        listener->stopMovie();
        view->pMovieUpd->SetVisible(false);
    }
    view->destroyed = true;
}

// Drops the instance and the listener link. From here the listener counts as dead and may play
// again; the view itself is deleted at the next SwitchMovies.
void Coordinator::GraphicsStopMovie(ViewNode* view)
{
    System::CriticalSectionScope lock(Lock());
    view->pMovieUpd = nullptr;
    view->curOGAsset = nullptr;
}

void Coordinator::StopAllMovies()
{
    System::CriticalSectionScope lock(Lock());
    // A second call does nothing until a movie has been started again, so the listeners hear of
    // the unloading once.
    if (moviesStopped || firstMovie)
        return;
    ChangeSFPlayerState(eState_Unloading);
    moviesStopped = true;
    Graphics::SceneGraph::renderGameComponents = true;
    for (Util::NodeHeader* at = pMovieViews.Begin().node; at != viewTail && at != pMovieViews.End().node;
         at = at->next)
    {
        ViewNode* view = *Util::PoolList<ViewNode*>::ValueOf(at);
        // Persistent views play on; GraphicsStopAllMovies passes over them in the same way.
        if (view->persist)
            continue;
        view->loaded = false;
        if (view->pMovieUpd)
            view->pMovieUpd->SetVisible(false);
        // The link may already be gone for a view that waits for its deletion.
        if (view->curOGAsset)
            view->curOGAsset->stopMovie();
    }
    if (!pMovieViews.Empty())
        sfIntEnt->StopAllMovies();
}

// Does for all views but the persistent ones what GraphicsStopMovie does for one; SwitchMovies
// then deletes them.
void Coordinator::GraphicsStopAllMovies()
{
    System::CriticalSectionScope lock(Lock());
    for (ViewNode* view : pMovieViews)
    {
        if (view->persist)
            continue;
        view->pMovieUpd = nullptr;
        view->curOGAsset = nullptr;
    }
    // Ends a walk in progress: GetNextMovie returns null until ResetViewIter or SwitchMovies
    // starts it again.
    viewIterRend = viewTail;
}

// While this is set QueueTarget finds no view, so calls made for the movie are dropped and not
// kept for later. Returns null if the listener has no view.
ViewNode* Coordinator::PauseMovie(World::ScaleformOGAsset* listener)
{
    ViewNode* view = GetMovieByAsset(listener);
    if (view)
        view->paused = true;
    return view;
}

ViewNode* Coordinator::UnpauseMovie(World::ScaleformOGAsset* listener)
{
    ViewNode* view = GetMovieByAsset(listener);
    if (view)
        view->paused = false;
    return view;
}

ViewNode* Coordinator::ClearMovie(World::ScaleformOGAsset* listener)
{
    ViewNode* view = GetMovieByAsset(listener);
    if (view)
        view->cleared = true;
    return view;
}

ViewNode* Coordinator::UnclearMovie(World::ScaleformOGAsset* listener)
{
    ViewNode* view = GetMovieByAsset(listener);
    if (view)
        view->cleared = false;
    return view;
}

// Kept apart from `paused`, so lifting one pause leaves the other in force. Unlike `paused`, it
// does not stop calls from being queued.
ViewNode* Coordinator::SetPausedByTRC(World::ScaleformOGAsset* listener, bool paused)
{
    ViewNode* view = GetMovieByAsset(listener);
    if (view)
        view->pausedByTRC = paused;
    return view;
}

// True between StopMovie and the release by the graphics side. A listener without a view is not
// dying but dead.
bool Coordinator::IsDyingMovie(World::ScaleformOGAsset* listener)
{
    ViewNode* view = GetMovieByAsset(listener);
    return view && view->destroyed;
}

bool Coordinator::IsDeadMovie(World::ScaleformOGAsset* listener)
{
    return GetMovieByAsset(listener) == nullptr;
}

// Hands out the views one by one from the shared iterator, and null at the end. The buffer type is
// ignored, so walks for different buffers would share one position; call ResetViewIter before
// each.
ViewNode* Coordinator::GetNextMovie(eSFBufferType)
{
    if (firstMovie || !viewIterRend || viewIterRend == viewTail)
        return nullptr;
    ViewNode* view = *Util::PoolList<ViewNode*>::ValueOf(viewIterRend);
    viewIterRend = viewIterRend->next;
    return view;
}

void Coordinator::ResetViewIter(eSFBufferType)
{
    if (!firstMovie)
        viewIterRend = pMovieViews.Begin().node;
}

// Only marks the views.
void Coordinator::RefreshViewports()
{
    for (Util::NodeHeader* at = pMovieViews.Begin().node; at != viewTail && at != pMovieViews.End().node;
         at = at->next)
        (*Util::PoolList<ViewNode*>::ValueOf(at))->refreshNextFrame = true;
}

// --- Call queue -------------------------------------------------------------------------------------

ViewNode* Coordinator::QueueTarget(World::ScaleformOGAsset* listener, bool refuseDestroyed)
{
    ViewNode* view = GetMovieByAsset(listener);
    if (!view || view->paused || (refuseDestroyed && view->destroyed))
        return nullptr;
    return view;
}

// Makes a node with room for `count` arguments and leaves them to the caller to fill. A null path
// leaves the node's path as it was made. The caller owns the node until it passes it to Queue.
SFEventNode* Coordinator::NewCall(eSFEventType type, const char* path, unsigned count)
{
    auto* node = Memory::New<SFEventNode>(Memory::GlobalHeap, eMemMgrTag_Scaleform, type, count);
    if (!node || !path)
        return node;
    const size_t length = std::strlen(path);
    // A long path is cut and still queued; only the first one is reported.
    if (length > size_t(SFEventNode::kPathChars) && !reportedLongPath)
    {
        OSReport("Scaleform: the script path \"%s\" is longer than %d characters and is cut\n",
                 OSQuoted(path).c_str(), SFEventNode::kPathChars);
        reportedLongPath = true;
    }
    // No terminator is copied, so this relies on the node's text being zeroed when it is made.
    std::memcpy(node->str, path, std::min(length, size_t(SFEventNode::kPathChars)));
    return node;
}

void Coordinator::QueueCall(ViewNode* view, eSFEventType type, const char* path, unsigned count,
                            const GFxValue* values)
{
    if (SFEventNode* node = NewCall(type, path, count))
    {
        // Runs to the node's count and not to `count`, as the node has no arguments if their array
        // could not be made.
        for (uint32_t i = 0; i < node->numArgs; ++i)
            node->arg[i] = values[i];
        view->Queue(node);
    }
}

// The number forms: each argument becomes a number.
template <class T>
void Coordinator::QueueNumbers(World::ScaleformOGAsset* listener, const char* path, unsigned count, const T* args)
{
    System::CriticalSectionScope lock(Lock());
    ViewNode* view = QueueTarget(listener, false);
    // No node is made without a view, so nothing has to be given back on the early return.
    SFEventNode* node = view ? NewCall(eSFEvent_InvokeASFunc, path, count) : nullptr;
    if (!node)
        return;
    // A script number is a double, so an int such as 3 arrives as 3.0.
    for (uint32_t i = 0; i < node->numArgs; ++i)
        node->arg[i] = GFxValue(double(args[i]));
    view->Queue(node);
}

void Coordinator::InvokeASFunc(World::ScaleformOGAsset* listener, const char* path, unsigned count,
                               const float* args)
{
    QueueNumbers(listener, path, count, args);
}

void Coordinator::InvokeASFunc(World::ScaleformOGAsset* listener, const char* path, unsigned count, const int* args)
{
    QueueNumbers(listener, path, count, args);
}

void Coordinator::InvokeASFunc(World::ScaleformOGAsset* listener, const char* path, unsigned count,
                               const char** args)
{
    System::CriticalSectionScope lock(Lock());
    // Unlike the number and value forms, this one also drops calls for a view that StopMovie has
    // marked as destroyed.
    ViewNode* view = QueueTarget(listener, true);
    SFEventNode* node = view ? NewCall(eSFEvent_InvokeASFunc, path, count) : nullptr;
    if (!node)
        return;
    for (uint32_t i = 0; i < node->numArgs; ++i)
        node->arg[i] = GFxValue(args[i]); // a null string is a null value
    view->Queue(node);
}

void Coordinator::InvokeASFunc(World::ScaleformOGAsset* listener, const char* path, unsigned count,
                               const GFxValue* args)
{
    System::CriticalSectionScope lock(Lock());
    if (ViewNode* view = QueueTarget(listener, false))
        QueueCall(view, eSFEvent_InvokeASFunc, path, count, args);
}

void Coordinator::SetASVariable(World::ScaleformOGAsset* listener, const char* path, float value)
{
    System::CriticalSectionScope lock(Lock());
    const GFxValue number{double(value)};
    // The single value is copied into the node inside QueueCall, so the local may end with this
    // function.
    if (ViewNode* view = QueueTarget(listener, false))
        QueueCall(view, eSFEvent_SetASVar, path, 1, &number);
}

void Coordinator::SetASArray(World::ScaleformOGAsset* listener, const char* path, unsigned count,
                             const GFxValue* args)
{
    System::CriticalSectionScope lock(Lock());
    if (ViewNode* view = QueueTarget(listener, false))
        QueueCall(view, eSFEvent_SetASArray, path, count, args);
}

// Queues one call without path or arguments per view that has a listener. It does not go through
// QueueTarget, so paused views get the event too.
void Coordinator::BroadcastEvent(eSFEventType e)
{
    System::CriticalSectionScope lock(Lock());
    for (Util::NodeHeader* at = pMovieViews.Begin().node; at != viewTail && at != pMovieViews.End().node;
         at = at->next)
    {
        ViewNode* view = *Util::PoolList<ViewNode*>::ValueOf(at);
        if (!view->curOGAsset)
            continue; // finished: deleted at the next hand-over
        // Looks the view up again by its listener, so the event goes to the first view with that
        // listener.
        if (ViewNode* target = GetMovieByAsset(view->curOGAsset))
            QueueCall(target, e, nullptr, 0, nullptr);
    }
}

// --- Custom texts ---------------------------------------------------------------------------------------

void Coordinator::ClearCustomText()
{
    // The constructor leaves the renderer null, so without one both text calls do nothing.
    if (customTextRenderer)
        customTextRenderer->ClearText();
}

void Coordinator::DisplayCustomText()
{
    if (customTextRenderer)
        customTextRenderer->RenderText();
}

} // namespace Scaleform
