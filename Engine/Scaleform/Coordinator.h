// The movie coordinator: the one Flash host of the program. It keeps every
// loaded movie (one per movie blob, registered as a file in memory), the
// engine textures those movies name, every playing view of a movie (one per
// listener, in display-layer order) with its queue of engine-to-movie calls,
// and the listeners of the player's state. The Flash module steps and draws
// the views; the older engine reaches the coordinator through the SFWrap_
// facade and the movie blob entity.
//
// Lock: the recursive heapLock of the player's allocator. Loads, unloads,
// plays, stops, the module's update and display, and every edit of a view's
// queue hold it, so a movie is never stepped, drawn and changed at once and
// the save-check callback's broadcast (on its own thread) cannot meet a
// queued call from the main thread.
//
// Pools are fixed (96 movies, 512 texture names, 96 views, 32 listeners, 128
// queued calls per view between two updates); an insertion into a full pool is
// refused (a queued call dropped) and reported once per pool.
#pragma once

#include "Engine/Scaleform/FileOpener.h"
#include "Engine/Scaleform/HeapAllocatorWii.h"
#include "Engine/Scaleform/ScaleformTypes.h"
#include "Engine/Util/PoolList.h"

#include <cstdint>

namespace Graphics {
class ScaleformInternalEntity;
class ScreenView;
class Texture;
} // namespace Graphics

namespace World {
class EntityHandleBase;
class ScaleformBlobEntity;
struct ScaleformAsset;
} // namespace World

namespace Scaleform {

class CustomTextRenderer;

enum eSFBufferType
{
    eSFBuffer_Update = 0,
    eSFBuffer_Render = 1,
};

// One queued engine-to-movie call.
struct SFEventNode
{
    static constexpr int kPathChars = 51; // longer paths are cut

    SFEventNode(eSFEventType type, unsigned count);
    ~SFEventNode();
    SFEventNode(const SFEventNode&) = delete;
    SFEventNode& operator=(const SFEventNode&) = delete;

    eSFEventType e;
    GFxValue* arg = nullptr; // numArgs values, each made undefined; null for none
    uint32_t numArgs = 0;
    char str[kPathChars + 1] = {};
};

// One loaded movie.
struct MovieNode
{
    World::ScaleformBlobEntity* curNGEntity = nullptr;
    int size = 0;                      // blob bytes
    GPtr<GFxMovieDef> data;            // null until instantiated
    const World::ScaleformAsset* sfAsset = nullptr; // its name is the movie's key
    char assetFont = 0;
    bool loaded = false; // instantiation was attempted

    const char* Name() const;
};

// One texture named by loaded movies, shared by name.
struct TextureNode
{
    ~TextureNode();

    Graphics::Texture* texPtr = nullptr;
    World::EntityHandleBase* texHandle = nullptr; // one reference while bound
    uint64_t uid = 0;
    // Its own copy of the name: the movie that named it first may be unloaded
    // (and its blob freed) while others still use the texture.
    char* pFilename = nullptr;
    int width = 0, height = 0;
    bool loaded = false; // binding was attempted
    uint32_t refCount = 0; // movies that name it (31 bits)
};

// One playing view of a movie for one listener.
struct ViewNode
{
    static constexpr int kQueueCalls = 128;
    using EventQueue = Util::PoolList<SFEventNode*>;

    ViewNode();
    ~ViewNode();
    ViewNode(const ViewNode&) = delete;
    ViewNode& operator=(const ViewNode&) = delete;

    // Appends a call to the queue; false (the node is destroyed, reported once
    // per view) when 128 calls wait already.
    bool Queue(SFEventNode* node);
    // Destroys every queued call.
    void ClearQueue();

    // Sets the movie's viewport from the screen's size (Scale and AspectRatio
    // for the video mode and the widescreen setting).
    void RefreshViewport();
    // The same for a screen of width x height pixels.
    void SetViewportForScreen(int screenWidth, int screenHeight);
    // Reports the current button bits as key events (with the baseline-only
    // flag, only records them).
    void SetButtonState(int buttons, bool baselineOnly);
    // Reports pointer `mouse` (0-3) at (x, y) from -1 to 1, y up, with its buttons.
    void SetMouseState(unsigned mouse, float x, float y, int buttons);

    GPtr<GFxMovieView> pMovieUpd;
    World::ScaleformOGAsset* curOGAsset = nullptr; // null once finished
    EventQueue* pendingEvents = &pendingEventsList;
    EventQueue pendingEventsList;
    void* queueBuffer = nullptr; // the queue's nodes, from the global heap
    int top = 0, left = 0, width = 0, height = 0;
    bool destroyed = false, refreshViewport = false, refreshNextFrame = false, renderMovie = false;
    bool paused = false, pauseCaughtUp = false, loaded = false, cleared = false, firstUpdate = false;
    bool pausedByTRC = false, persist = false, loadPage = false, viewportOffsetEnabled = false;
    unsigned viewnum = 0; // 0-3 a split-screen viewport, 4 the full-screen UI layer
    int offsetX = 0, offsetY = 0;
    int buttonState = 0;
    float buttonRepeater[4] = {}; // seconds to the next repeat of bits 2-5
    float mouseX[4] = {-10.0f, -10.0f, -10.0f, -10.0f};
    float mouseY[4] = {-10.0f, -10.0f, -10.0f, -10.0f};
    int mouseButton[4] = {};

    // For the state dump: the movie's name (cut to 63 characters) and the last
    // key and mouse events sent.
    char movieName[64] = {};
    GFxEvent lastKeyEvent, lastMouseEvent;
    bool reportedFullQueue = false;

    // The key code of each button bit (0: none).
    static const unsigned sfKeyCodeMap[18];

private:
    void Send(const GFxEvent& event);
};

class Coordinator
{
public:
    static constexpr int kMaxMovies = 96;
    static constexpr int kMaxTextures = 512;
    static constexpr int kMaxViews = 96;
    static constexpr int kMaxListeners = 32;

    // A coordinator over the installed Flash player. The program has one,
    // made by GetCoord; tests make their own and install it with SetCoord.
    Coordinator();
    virtual ~Coordinator();
    Coordinator(const Coordinator&) = delete;
    Coordinator& operator=(const Coordinator&) = delete;

    // The coordinator: the installed one, else the program's, made once at the
    // first call whatever the thread.
    static Coordinator* GetCoord();
    // Installs `coordinator` in place of the program's; null puts it back.
    static void SetCoord(Coordinator* coordinator);

    // --- Look-ups ---
    ViewNode* GetMovie(const GFxMovieView* movie);
    ViewNode* GetMovieByAsset(const World::ScaleformOGAsset* listener);
    MovieNode* GetMovieByFilename(const char* name);
    TextureNode* GetTextureNode(const char* name);
    TextureNode* FindTextureNodeByUid(uint64_t uid);

    void AddListener(ScaleformListener* listener);
    void ChangeSFPlayerState(eSFPlayerState state);

    // --- Loading ---
    // Registers a movie blob of `size` bytes; a blob whose parts run past its
    // end registers nothing (reported). True when the movie is registered.
    bool LoadMovie(World::ScaleformBlobEntity* entity, const World::ScaleformAsset* blob, int size);
    // Binds textures, instantiates the movies (font movies first), reports
    // eState_Started.
    void LoadTextures();
    void InstantiateMovie(const char* name);
    void UnloadMovie(const char* name);
    void UnloadTextures(const uint64_t* uids, int count);
    void CleanupMovies();
    void SwitchMovies();

    // --- Views ---
    void PlayMovie(const char* name, World::ScaleformOGAsset* listener, const char* language, unsigned viewnum,
                   Graphics::Rect2D rect, bool persist);
    void GraphicsPlayMovie(ViewNode* view, const char* name);
    void StopMovie(World::ScaleformOGAsset* listener);
    void GraphicsStopMovie(ViewNode* view);
    void StopAllMovies();
    void GraphicsStopAllMovies();
    ViewNode* PauseMovie(World::ScaleformOGAsset* listener);
    ViewNode* UnpauseMovie(World::ScaleformOGAsset* listener);
    ViewNode* ClearMovie(World::ScaleformOGAsset* listener);
    ViewNode* UnclearMovie(World::ScaleformOGAsset* listener);
    ViewNode* SetPausedByTRC(World::ScaleformOGAsset* listener, bool paused);
    bool IsDyingMovie(World::ScaleformOGAsset* listener);
    bool IsDeadMovie(World::ScaleformOGAsset* listener);
    ViewNode* GetNextMovie(eSFBufferType buffer);
    void ResetViewIter(eSFBufferType buffer);
    void RefreshViewports();
    // Whether the screen is wide, decided at the first call.
    bool IsWidescreen();

    // --- Call queue ---
    void InvokeASFunc(World::ScaleformOGAsset* listener, const char* path, unsigned count, const float* args);
    void InvokeASFunc(World::ScaleformOGAsset* listener, const char* path, unsigned count, const int* args);
    // The strings are kept by pointer until the call is performed.
    void InvokeASFunc(World::ScaleformOGAsset* listener, const char* path, unsigned count, const char** args);
    void InvokeASFunc(World::ScaleformOGAsset* listener, const char* path, unsigned count, const GFxValue* args);
    void SetASVariable(World::ScaleformOGAsset* listener, const char* path, float value);
    void SetASArray(World::ScaleformOGAsset* listener, const char* path, unsigned count, const GFxValue* args);
    // Queues the notification on every view (also paused ones); any thread.
    void BroadcastEvent(eSFEventType e);

    // --- Custom texts ---
    void ClearCustomText();
    void DisplayCustomText();

    System::CriticalSection& Lock() { return mBlockAllocator.heapLock; }

    // Where IsWidescreen finds the screen's user-interface viewport (the older
    // engine's screen view); the game sets it at start-up.
    static Graphics::ScreenView* (*screenViewSource)();

    Util::PoolList<MovieNode*> pMovieDefs;
    Util::PoolList<TextureNode*> pTextures;
    Util::PoolList<ViewNode*> pMovieViews;
    Util::PoolList<ScaleformListener*> listeners;
    Util::NodeHeader* viewIterRend = nullptr; // the one view cursor; null when unset
    Util::NodeHeader* viewTail = nullptr;     // where a walk ends
    HeapAllocatorWii mBlockAllocator;
    Graphics::ScaleformInternalEntity* sfIntEnt = nullptr;
    GFxPlayer* player = nullptr;
    GFxLoader* mLoader = nullptr;
    CustomTextRenderer* customTextRenderer = nullptr;
    GPtr<FileOpener> pFileOpener;
    GPtr<GFxFSCommandHandler> fsHandler;
    GPtr<GFxExternalInterface> eiHandler;
    GPtr<GFxTranslator> strTranslator;
    GPtr<GFxFontMap> pFontMap[6];
    GFxFontCacheTextureConfig fontCacheConfig;
    // Uids of the textures of movies unloaded on the render side, copied at the
    // unload: waiting for (rend) or undergoing (upd) their clean-up.
    struct UnloadedMovie
    {
        uint64_t* uids;
        int count;
    };
    UnloadedMovie* updULMovies = nullptr;
    UnloadedMovie* rendULMovies = nullptr;
    char prevLangCode[6] = {};
    uint32_t numUpdULMovies = 0, numRendULMovies = 0, updArraySize = 0, rendArraySize = 0;
    bool firstPlay = true, texturesLoaded = false, moviesStopped = true, firstMovie = true;
    bool isWidescreen = true, widescreenDecided = false, sfEnabled = true;

private:
    template <class T>
    void MakePool(Util::PoolList<T>& list, typename Util::PoolList<T>::Node*& nodes, int count);
    template <class T>
    void FreePool(Util::PoolList<T>& list, typename Util::PoolList<T>::Node*& nodes, int count);
    // Says once per pool that it is full.
    void ReportFull(bool& reported, const char* what, int count);
    // The listener's view that accepts a queued call, or null.
    ViewNode* QueueTarget(World::ScaleformOGAsset* listener, bool refuseDestroyed);
    // A queued call with `count` undefined values and the path (cut after 51
    // characters, reported once); null when memory is short.
    SFEventNode* NewCall(eSFEventType type, const char* path, unsigned count);
    template <class T>
    void QueueNumbers(World::ScaleformOGAsset* listener, const char* path, unsigned count, const T* args);
    // Builds a queued call and appends it to the view (under the lock).
    void QueueCall(ViewNode* view, eSFEventType type, const char* path, unsigned count, const GFxValue* values);
    void FreeUnloaded(UnloadedMovie*& array, uint32_t count);

    Util::PoolList<MovieNode*>::Node* movieNodes = nullptr;
    Util::PoolList<TextureNode*>::Node* textureNodes = nullptr;
    Util::PoolList<ViewNode*>::Node* viewNodes = nullptr;
    Util::PoolList<ScaleformListener*>::Node* listenerNodes = nullptr;
    bool reportedFullMovies = false, reportedFullTextures = false, reportedFullViews = false,
         reportedFullListeners = false, reportedLongPath = false;
};

} // namespace Scaleform
