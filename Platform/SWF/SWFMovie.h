// The project's Flash player behind the interfaces of GFx.h: the movie
// definition (a read movie and the textures made for it), and the movie
// instance: the root timeline and the sprites placed on it, each with its own
// frame counter and display list by depth, advanced at the movie's frame rate,
// found by dotted path and drawn through a GRenderer.
#pragma once

#include "Platform/SWF/GFx.h"
#include "Platform/SWF/GRenderer.h"
#include "Platform/SWF/SWFMovieData.h"

#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace SWF {

// A sprite placing itself, directly or through other sprites, is cut at this
// depth of nesting; no instance is made deeper.
constexpr unsigned kMaxSpriteNesting = 32;
// No movie instance holds more display-list entries than this (a few sprites
// placing each other many times would otherwise multiply without bound).
constexpr unsigned kMaxInstances = 65536;

class MovieInstance;
class SpriteInstance;

// A value of a movie variable, set by the host (numbers, strings, Booleans,
// arrays of them).
struct ScriptValue
{
    GFxValue::ValueType type = GFxValue::VT_Undefined;
    bool b = false;
    double n = 0;
    std::string s;
    std::vector<ScriptValue> elements; // an array variable's elements
    bool isArray = false;

    static ScriptValue From(const GFxValue& v);
};

// One entry of a display list.
class CharacterInstance
{
public:
    CharacterInstance(MovieInstance& movie, const Character* def, uint16_t id, SpriteInstance* parent)
        : movie(movie), def(def), id(id), parent(parent)
    {
    }
    virtual ~CharacterInstance() = default;
    CharacterInstance(const CharacterInstance&) = delete;
    CharacterInstance& operator=(const CharacterInstance&) = delete;

    virtual SpriteInstance* AsSprite() { return nullptr; }

    MovieInstance& movie;
    const Character* def; // null for a character the movie does not define (draws nothing)
    uint16_t id;
    SpriteInstance* parent;
    uint16_t depth = 0;
    Matrix matrix;
    CxForm cxform;
    uint16_t ratio = 0;
    std::string name;
    uint16_t clipDepth = 0; // masks the depths above it up to this one
    uint8_t blend = 0;
    bool visible = true;
    const std::vector<uint8_t>* clipActions = nullptr; // the bytes, for the script machine
    std::map<std::string, ScriptValue, std::less<>> variables;
};

class SpriteInstance : public CharacterInstance
{
public:
    SpriteInstance(MovieInstance& movie, const Character* def, uint16_t id, SpriteInstance* parent,
                   const Timeline* timeline, unsigned nesting);

    SpriteInstance* AsSprite() override { return this; }

    // The script machine's hooks. Frames count from 0. Going back replays the
    // timeline from its first frame; going forward runs the frames between.
    void GotoFrame(int frame);
    bool GotoLabel(std::string_view label); // false for a label the timeline lacks
    void Stop() { playing = false; }
    void Play() { playing = true; }
    bool IsPlaying() const { return playing; }
    int CurrentFrame() const { return currentFrame; }
    int FrameCount() const { return int(timeline->frames.size()); }

    // The child instance of this name on the display list; null when none.
    CharacterInstance* FindChild(std::string_view name) const;
    CharacterInstance* AtDepth(uint16_t depth) const;

    // Runs the first frame once (a new sprite shows its first frame at once).
    void Initialise();
    // One tick of the movie: the next frame when playing (the last wraps to the
    // first), then every child sprite's tick.
    void AdvanceFrame();

    const Timeline* timeline;
    unsigned nesting; // 0 for the root
    std::vector<std::unique_ptr<CharacterInstance>> displayList; // by depth

private:
    void RunFrame(int frame);
    void Apply(const PlaceCommand& command);
    void Remove(uint16_t depth);
    std::unique_ptr<CharacterInstance> Create(uint16_t id);

    int currentFrame = -1;
    bool playing = true;
    // While going back: the list before, whose instances a replay takes over.
    std::vector<std::unique_ptr<CharacterInstance>>* replaySource = nullptr;
};

class MovieDefImpl;

// One playing instance of a movie.
class MovieInstance final : public GFxMovieView
{
public:
    explicit MovieInstance(MovieDefImpl* def);
    ~MovieInstance() override;

    float Advance(float dt, unsigned catchUpFrames) override;
    void Display() override;
    bool Invoke(const char* path, GFxValue* result, const GFxValue* args, unsigned argCount) override;
    bool SetVariable(const char* path, const GFxValue& value, SetVarType kind) override;
    bool SetVariableArray(SetArrayType type, const char* path, unsigned index, const void* data, unsigned count,
                          SetVarType kind) override;
    bool IsAvailable(const char* path) override;
    int HandleEvent(const GFxEvent& event) override;
    void SetViewport(const GViewport& viewport) override { this->viewport = viewport; }
    void GetViewport(GViewport* out) override { *out = viewport; }
    void SetVisible(bool visible) override { this->visible = visible; }
    void ForceCollectGarbage() override {}
    void SetBackgroundAlpha(float alpha) override { backgroundAlpha = alpha; }
    void SetMouseCursorCount(unsigned count) override { mouseCursors = count; }
    void SetViewScaleMode(ScaleModeType mode) override { scaleMode = mode; }
    void SetViewAlignment(AlignType align) override { alignment = align; }
    void SetExternalInterfaceRetVal(const GFxValue&) override {}
    void SetFSCommandHandler(GFxFSCommandHandler* handler) override;
    void SetExternalInterface(GFxExternalInterface* handler) override;
    int GetCurrentFrame() const override { return root->CurrentFrame() < 0 ? 0 : root->CurrentFrame(); }
    void VisitDisplayList(void (*visit)(void*, const GFxDisplayEntry&), void* context) const override;
    GFxRenderStats GetLastDisplayStats() const override { return lastStats; }

    // The instance a dotted path names ("_root.a.b", "_level0.a", "a.b" from
    // the root, "_parent" a step up); null when none.
    CharacterInstance* Find(std::string_view path) const;
    SpriteInstance& Root() { return *root; }
    bool IsVisible() const { return visible; }
    // Display-list entries this instance may still make (kMaxInstances in all).
    bool TakeInstance();
    void GiveInstance() { --instanceCount; }
    void Report(const char* text);
    void ReportNesting(); // once an instance

    const MovieData& Data() const;

private:
    // The instance holding the variable a path ends in, and the variable's name.
    CharacterInstance* FindOwner(std::string_view path, std::string_view* variable) const;
    void ApplySticky();
    void KeepSticky(const char* path, ScriptValue value);

    GPtr<MovieDefImpl> def;
    std::unique_ptr<SpriteInstance> root;
    GViewport viewport;
    bool visible = true;
    float backgroundAlpha = 1.0f;
    unsigned mouseCursors = 1;
    ScaleModeType scaleMode = SM_NoScale;
    AlignType alignment = Align_Center;
    GPtr<GFxFSCommandHandler> fsCommandHandler;
    GPtr<GFxExternalInterface> externalInterface;
    float pending = 0;     // seconds since the last frame
    bool started = false;  // the first frame has run
    unsigned instanceCount = 0;
    bool reportedInstances = false;
    bool reportedInvoke = false;
    bool reportedNesting = false;
    GFxRenderStats lastStats;
    // Sticky sets of paths not there yet, applied once they are.
    std::vector<std::pair<std::string, ScriptValue>> sticky;
};

// A loaded movie: its data, the renderer it draws through and the textures
// made there for its bitmaps and gradients (made at the first Display that
// needs them, then kept).
class MovieDefImpl final : public GFxMovieDef
{
public:
    MovieDefImpl(std::unique_ptr<MovieData> data, GRenderer* renderer, std::string url);
    ~MovieDefImpl() override;

    GFxMovieView* CreateInstance(const GFxMovieMemoryParams& params, bool initFirstFrame) override;
    void SetLog(GFxLog* log) override { this->log = log; }

    const MovieData& Data() const { return *data; }
    GRenderer* Renderer() const { return renderer.Get(); }
    const std::string& Url() const { return url; }
    void Report(const char* text);

    // The texture of a bitmap character, or of a shape's gradient fill; null
    // when the renderer cannot make it or the bitmap is missing.
    GTexture* BitmapTexture(uint16_t bitmapId);
    GTexture* GradientTexture(const FillStyle& fill);

private:
    std::unique_ptr<MovieData> data;
    GPtr<GRenderer> renderer;
    std::string url;
    GPtr<GFxLog> log;
    std::map<uint16_t, GPtr<GTexture>> bitmapTextures;
    std::map<const FillStyle*, GPtr<GTexture>> gradientTextures;
};

// The player and its loader (installed where the game starts: GetPlayer()).
GFxPlayer& OwnPlayer();

} // namespace SWF
