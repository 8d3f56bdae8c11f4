// The Flash player as the program sees it: the loader that makes movie
// definitions from files, the definitions that make movie instances (views),
// the views that the host advances, draws, calls into and feeds with input,
// and the values that pass in and out. The host (Engine/Scaleform) is written
// against these interfaces only; the project's own player implements them, and
// the tests implement them with a recording fake.
//
// Every object the player hands out is reference-counted: the receiver owns
// one reference and gives it back with Release().
#pragma once

#include <cstdint>

// --- Reference counting ------------------------------------------------------------

class GRefCountBase
{
public:
    GRefCountBase() = default;
    GRefCountBase(const GRefCountBase&) = delete;
    GRefCountBase& operator=(const GRefCountBase&) = delete;
    virtual ~GRefCountBase() = default;

    void AddRef() { ++refCount; }
    // Drops one reference; the last one destroys the object.
    void Release()
    {
        if (--refCount == 0)
            delete this;
    }
    int GetRefCount() const { return refCount; }

private:
    int refCount = 1;
};

// A counted reference: takes over one reference on assignment of a raw
// pointer, adds one on copy, gives its reference back when cleared.
template <class T>
class GPtr
{
public:
    GPtr() = default;
    GPtr(T* adopted) : p(adopted) {}
    GPtr(const GPtr& other) : p(other.p)
    {
        if (p)
            p->AddRef();
    }
    GPtr& operator=(const GPtr& other)
    {
        if (other.p)
            other.p->AddRef();
        Reset(other.p);
        return *this;
    }
    GPtr& operator=(T* adopted)
    {
        Reset(adopted);
        return *this;
    }
    ~GPtr() { Reset(nullptr); }

    T* Get() const { return p; }
    T* operator->() const { return p; }
    explicit operator bool() const { return p != nullptr; }

private:
    void Reset(T* next)
    {
        T* old = p;
        p = next;
        if (old)
            old->Release();
    }
    T* p = nullptr;
};

// --- Values ----------------------------------------------------------------------------

// A value passed to or from a movie's script. A string value keeps the
// caller's pointer, which must outlive every use of the value.
struct GFxValue
{
    enum ValueType
    {
        VT_Undefined = 0,
        VT_Null = 1,
        VT_Boolean = 2,
        VT_Number = 3,
        VT_String = 4,
    };

    GFxValue() = default;
    explicit GFxValue(bool b) : type(VT_Boolean) { value.b = b; }
    explicit GFxValue(double n) : type(VT_Number) { value.n = n; }
    explicit GFxValue(const char* s) : type(s ? VT_String : VT_Null) { value.s = s; }
    static GFxValue Null()
    {
        GFxValue v;
        v.type = VT_Null;
        return v;
    }

    ValueType GetType() const { return type; }
    bool GetBool() const { return value.b; }
    double GetNumber() const { return value.n; }
    const char* GetString() const { return value.s; }

    ValueType type = VT_Undefined;
    union
    {
        bool b;
        double n;
        const char* s;
    } value{};
};

// --- Viewports and input -----------------------------------------------------------------

// Where a movie draws, in pixels of the render target, and how its stage maps
// onto it (Scale: stage units per pixel factor; AspectRatio: pixel shape).
struct GViewport
{
    int BufferWidth = 0, BufferHeight = 0;
    int Left = 0, Top = 0, Width = 0, Height = 0;
    int ScissorLeft = 0, ScissorTop = 0, ScissorWidth = 0, ScissorHeight = 0;
    unsigned Flags = 0;
    float Scale = 1.0f;
    float AspectRatio = 1.0f;
};

// An input event for a movie. Key codes are the Flash key codes.
struct GFxEvent
{
    enum EventType
    {
        None = 0,
        MouseMove = 1,
        MouseDown = 2,
        MouseUp = 3,
        MouseWheel = 4,
        KeyDown = 5,
        KeyUp = 6,
    };

    EventType type = None;
    // Key events.
    unsigned keyCode = 0;
    uint8_t asciiCode = 0;
    // Mouse events: stage position (pixels of the 640 x 480 stage), button,
    // wheel and which of the movie's cursors.
    float x = 0.0f, y = 0.0f;
    float scrollDelta = 0.0f;
    unsigned button = 0;
    unsigned mouseIndex = 0;

    static GFxEvent Key(EventType type, unsigned keyCode)
    {
        GFxEvent e;
        e.type = type;
        e.keyCode = keyCode;
        return e;
    }
    static GFxEvent Mouse(EventType type, float x, float y, unsigned button, unsigned mouseIndex)
    {
        GFxEvent e;
        e.type = type;
        e.x = x;
        e.y = y;
        e.button = button;
        e.mouseIndex = mouseIndex;
        return e;
    }
};

// --- Files ---------------------------------------------------------------------------------

// A file the player reads a movie from.
class GFile : public GRefCountBase
{
public:
    enum SeekOrigin
    {
        Seek_Set = 0,
        Seek_Cur = 1,
        Seek_End = 2,
    };

    virtual const char* GetFilePath() = 0;
    virtual bool IsValid() = 0;
    virtual bool IsWritable() = 0;
    virtual int Tell() = 0;
    virtual int64_t LTell() = 0;
    virtual int GetLength() = 0;
    virtual int64_t LGetLength() = 0;
    virtual int GetErrorCode() = 0;
    virtual int Write(const uint8_t* buffer, int count) = 0;
    virtual int Read(uint8_t* buffer, int count) = 0;
    virtual int SkipBytes(int count) = 0;
    virtual int BytesAvailable() = 0;
    virtual bool Flush() = 0;
    virtual int Seek(int offset, int origin) = 0;
    virtual int64_t LSeek(int64_t offset, int origin) = 0;
    virtual bool ChangeSize(int newSize) = 0;
    virtual int CopyFromStream(GFile* source, int count) = 0;
    virtual int Close() = 0;
};

// Where the player gets its files: the url of a movie, its flags and mode;
// null when there is no such file.
class GFxFileOpener : public GRefCountBase
{
public:
    virtual GFile* OpenFile(const char* url, int flags, int mode) = 0;
    virtual int64_t GetFileModifyTime(const char* url) = 0;
};

// --- Handlers the program gives the player ---------------------------------------------

class GFxMovieView;

// A movie's FSCommand (a command and its argument text).
class GFxFSCommandHandler : public GRefCountBase
{
public:
    virtual void Callback(GFxMovieView* movie, const char* command, const char* args) = 0;
};

// A movie's ExternalInterface call; the answer is given with the view's
// SetExternalInterfaceRetVal.
class GFxExternalInterface : public GRefCountBase
{
public:
    virtual void Callback(GFxMovieView* movie, const char* methodName, const GFxValue* args, unsigned argCount) = 0;
};

// Turns a movie's texts into the shown ones (string-table keys).
class GFxTranslator : public GRefCountBase
{
public:
    // True with `out` set when the text is translated.
    virtual bool Translate(const char* key, const char** out) = 0;
};

// The messages of the player about one movie.
class GFxLog : public GRefCountBase
{
public:
    virtual void LogMessage(const char* text) = 0;
};

// --- Movies ----------------------------------------------------------------------------

// What a movie instance takes from the player's memory (the kit's defaults
// for all bits set).
struct GMemoryHeapDesc
{
    unsigned Flags = 0;
    uint64_t MinAlign = 16;
    uint64_t Granularity = 0x4000;
    uint64_t Reserve = 0x4000;
    uint64_t Threshold = ~uint64_t(0);
    uint64_t Limit = 0;
    unsigned HeapId = 0;
};
struct GFxMovieMemoryParams
{
    GMemoryHeapDesc Desc;
    float HeapLimitMultiplier = 0.25f;
    unsigned MaxCollectionRoots = ~0u;
    unsigned FramesBetweenCollections = ~0u;
};

// One playing instance of a movie.
class GFxMovieView : public GRefCountBase
{
public:
    enum SetVarType
    {
        SV_Normal = 0,
        SV_Sticky = 1, // applied once the path exists, when it does not yet
        SV_Permanent = 2,
    };
    enum SetArrayType
    {
        SA_Int = 0,
        SA_Double = 1,
        SA_Float = 2,
        SA_String = 3,
        SA_StringW = 4,
        SA_Value = 5,
    };
    enum ScaleModeType
    {
        SM_NoScale = 0,
        SM_ShowAll = 1,
        SM_ExactFit = 2,
        SM_NoBorder = 3,
    };
    enum AlignType
    {
        Align_Center = 0,
        Align_TopCenter,
        Align_BottomCenter,
        Align_CenterLeft,
        Align_CenterRight,
        Align_TopLeft,
        Align_TopRight,
        Align_BottomLeft,
        Align_BottomRight,
    };

    // Steps the movie by dt seconds, running at most catchUpFrames frames to
    // catch up; returns the time to its next frame.
    virtual float Advance(float dt, unsigned catchUpFrames) = 0;
    virtual void Display() = 0;
    // Calls the script function at path; `result` may be null.
    virtual bool Invoke(const char* path, GFxValue* result, const GFxValue* args, unsigned argCount) = 0;
    virtual bool SetVariable(const char* path, const GFxValue& value, SetVarType kind) = 0;
    // Sets elements index.. of the array variable at path; with SA_Value the
    // data is an array of GFxValue.
    virtual bool SetVariableArray(SetArrayType type, const char* path, unsigned index, const void* data,
                                  unsigned count, SetVarType kind) = 0;
    // Whether the path names something in the movie now.
    virtual bool IsAvailable(const char* path) = 0;
    // Returns whether the movie handled the event.
    virtual int HandleEvent(const GFxEvent& event) = 0;
    virtual void SetViewport(const GViewport& viewport) = 0;
    virtual void GetViewport(GViewport* viewport) = 0;
    virtual void SetVisible(bool visible) = 0;
    virtual void ForceCollectGarbage() = 0;
    virtual void SetBackgroundAlpha(float alpha) = 0;
    virtual void SetMouseCursorCount(unsigned count) = 0;
    virtual void SetViewScaleMode(ScaleModeType mode) = 0;
    virtual void SetViewAlignment(AlignType align) = 0;
    virtual void SetExternalInterfaceRetVal(const GFxValue& value) = 0;
    // The handlers of this instance (null for none); the view keeps a reference.
    virtual void SetFSCommandHandler(GFxFSCommandHandler* handler) = 0;
    virtual void SetExternalInterface(GFxExternalInterface* handler) = 0;
};

// A loaded movie, from which instances are made.
class GFxMovieDef : public GRefCountBase
{
public:
    // A new instance (one reference for the caller); null when the player
    // cannot make one. `initFirstFrame` runs the first frame at once.
    virtual GFxMovieView* CreateInstance(const GFxMovieMemoryParams& params, bool initFirstFrame) = 0;
    // The log of this movie's messages (the definition keeps a reference).
    virtual void SetLog(GFxLog* log) = 0;
};

// Fonts by name across movies.
class GFxFontLib : public GRefCountBase
{
public:
    // Makes the fonts of a loaded font movie available to every movie.
    virtual void AddFontsFrom(GFxMovieDef* movie, bool pin) = 0;
};

// Font names as movies use them, mapped to the fonts that stand for them.
class GFxFontMap : public GRefCountBase
{
public:
    enum MapFontFlags
    {
        MFF_Original = 0,
        MFF_Normal = 1,
        MFF_Bold = 2,
        MFF_Italic = 3,
        MFF_BoldItalic = 4, // as the program passes it (flags 4)
    };
    virtual bool MapFont(const char* fontName, const char* newFontName, unsigned flags, float scale) = 0;
};

// The glyph cache's texture layout.
struct GFxFontCacheTextureConfig
{
    uint32_t TextureWidth = 1024, TextureHeight = 1024;
    uint32_t MaxNumTextures = 1;
    uint32_t MaxSlotHeight = 48;
    uint32_t SlotPadding = 2;
    uint32_t TexUpdWidth = 256, TexUpdHeight = 512;
};

// The loader: its states (file opener, translator, font library, font map)
// apply to every movie it makes.
class GFxLoader
{
public:
    virtual ~GFxLoader() = default;

    virtual void SetFileOpener(GFxFileOpener* opener) = 0;
    virtual void SetTranslator(GFxTranslator* translator) = 0;
    virtual void SetFontLib(GFxFontLib* fontLib) = 0;
    virtual GFxFontLib* GetFontLib() = 0;
    virtual void SetFontMap(GFxFontMap* fontMap) = 0;
    // The glyph cache and the mesh cache.
    virtual void SetFontCacheConfig(const GFxFontCacheTextureConfig& config, bool dynamicCache,
                                    float maxRasterScale) = 0;
    virtual void SetMeshCacheLimits(uint64_t memoryLimit, uint64_t renderGenLimit) = 0;
    // New objects, one reference for the caller.
    virtual GFxFontLib* CreateFontLib() = 0;
    virtual GFxFontMap* CreateFontMap() = 0;
    // The definition of the movie at url (one reference for the caller), read
    // through the file opener; null when it cannot be read.
    virtual GFxMovieDef* CreateMovie(const char* url, unsigned loadFlags) = 0;
};

// --- The player's memory ----------------------------------------------------------------

// A heap of the player, as its system allocator sees it: its identifier says
// which of the player's heaps asks.
class GMemoryHeap
{
public:
    explicit GMemoryHeap(unsigned id) : id(id) {}
    unsigned GetId() const { return id; }

private:
    unsigned id;
};

// Where the player takes all its memory from.
class GSysAlloc
{
public:
    virtual ~GSysAlloc() = default;
    virtual void* Alloc(uint64_t size, uint64_t align, GMemoryHeap* heap) = 0;
    virtual bool Free(void* p, uint64_t size, uint64_t align, GMemoryHeap* heap) = 0;
    virtual bool ReallocInPlace(void* p, uint64_t oldSize, uint64_t newSize, uint64_t align, GMemoryHeap* heap) = 0;
};

// --- The player ------------------------------------------------------------------------------

// The player as a whole: its memory system and its loader.
class GFxPlayer
{
public:
    virtual ~GFxPlayer() = default;
    // Whether this player plays movies (false for the stand-in of a player that
    // is not built).
    virtual bool CanPlay() const = 0;
    // Starts the player's memory system on `alloc` with the global heap's
    // description.
    virtual void InitMemory(GSysAlloc* alloc, const GMemoryHeapDesc& desc) = 0;
    // A new loader (owned by the caller).
    virtual GFxLoader* CreateLoader() = 0;
};

namespace SWF {

// The installed player (the stand-in until one is installed); never null.
GFxPlayer& GetPlayer();
// Installs `player`; null puts the stand-in back.
void SetPlayer(GFxPlayer* player);

} // namespace SWF
