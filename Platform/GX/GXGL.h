// The OpenGL 3.3 back end of the graphics library: the embedded frame buffer is
// a framebuffer object of the rows used so far (it grows when a use reaches
// lower rows; most pictures leave the bottom ones alone, and a smaller buffer
// clears faster), each distinct pipe configuration one generated program
// (cached by its hash), textures uploaded once per content, display buffers
// kept as textures of their external frame buffer's address. Draws append their
// vertices and (when they changed) their uniforms to ring buffers, so no upload
// reallocates a buffer or waits for an earlier draw.
//
// Programs may be linked by threads of the pipe's own (StartCompiling), each
// with a context that shares objects with the pipe's: a program that Prepare
// asks for is linked there while the drawing thread goes on, and the first draw
// that needs it waits for it. Linked programs may be kept across runs
// (UseProgramCache).
#pragma once

#include "Platform/GX/GXBackend.h"
#include "Platform/GX/GXProgramCache.h"
#include "Platform/GX/GXShaderGen.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

namespace GX {

// A GL context that shares objects with the pipe's, for a thread that links
// programs.
class SharedContext
{
public:
    virtual ~SharedContext() = default;
    // Makes the context current on the calling thread; false when it cannot.
    virtual bool MakeCurrent() = 0;
    // Leaves the calling thread without a current context.
    virtual void Release() = 0;
};

class GLPipe : public Backend
{
public:
    GLPipe() = default;
    GLPipe(const GLPipe&) = delete;
    GLPipe& operator=(const GLPipe&) = delete;
    // Ends the linking threads (Shutdown does too).
    ~GLPipe() override { StopCompiling(); }

    // Needs a current GL 3.3 context. False (after a report) when the frame
    // buffer cannot be made.
    bool Init();
    void Shutdown();

    void Draw(const Pipe& pipe, const DrawCall& draw) override;
    void CopyDisplay(const Pipe& pipe, const void* xfb) override;
    void CopyTexture(const Pipe& pipe, const void* dest) override;
    void Clear(const Pipe& pipe, const int rect[4]) override;
    void ReadEfb(int x, int y, int w, int h, uint8_t* rgba, uint32_t* depth) override;
    bool ReadDisplay(const void* xfb, Picture& out) override;
    void InvalidateTextures() override {}
    // When the palette draw's program of the configuration was prepared:
    // one made while drawing would stall the draw.
    bool DrawsPalettes(const Pipe& pipe) override;
    // Makes the program of the pipe's configuration (on a linking thread, when
    // the pipe has them).
    void Prepare(const Pipe& pipe) override;

    // Keeps linked programs' binaries in `dir` across runs; needs the pipe's
    // context current. False when the driver or the folder does not allow it.
    bool UseProgramCache(const std::string& dir);
    // The contexts of the linking threads, made when the threads start.
    using ContextMaker = std::function<std::vector<std::unique_ptr<SharedContext>>()>;
    // From now on links the programs Prepare asks for, and finds no kept binary
    // of, on one thread a context that `make` gives. The threads start with the
    // first such program: a run whose programs are all kept makes no context.
    void StartCompiling(ContextMaker make);
    // Programs asked for and not linked yet.
    int ProgramsPending();
    // Programs linked from the kept binaries of an earlier run.
    int ProgramsFromCache() const { return programsFromCache_.load(); }
    // Linking threads started (none until a program must be compiled).
    int LinkingThreads() const { return static_cast<int>(compilers_.size()); }

    // Draws the display buffer of `xfb` into the frame buffer `target` (0:
    // the window's) of windowW x windowH pixels at the screen's shape
    // (ScreenShape), as large as fits and centred, black bars beside it.
    // Only the bars are cleared, and the picture is scaled by the nearest
    // pixel: a software rasteriser spends on each pixel of the window, and
    // this writes each once, with no filtering.
    void PresentDisplay(const void* xfb, int windowW, int windowH, uint32_t target = 0);

    // Programs made so far (a configuration seen before makes none).
    int ProgramsMade() const { return programsMade_; }
    // Decoded textures uploaded so far (an unchanged texture is uploaded once).
    int TextureUploads() const { return textureUploads_; }
    // The program of a configuration, made now if it is new (0 on failure).
    uint32_t ProgramFor(const Config& canonical);
    // GL draws made so far.
    int DrawCalls() const { return drawCalls_; }
    // Uniform blocks uploaded so far (a draw with the uniforms of the draw
    // before it uploads none).
    int UniformUploads() const { return uniformUploads_; }
    // Times the uniform and the vertex ring went over to their other buffer.
    int UniformRingTurns() const { return uniformRing_.turns; }
    int VertexRingTurns() const { return vertices_.turns; }
    // Clears of the whole frame buffer so far: a clear of a rectangle becomes
    // one when everything outside it already holds what the clear writes.
    int WholeClears() const { return wholeClears_; }
    // Whether anything but whole clears was queued since the last call. A
    // context holding only whole clears need not be flushed: the next whole
    // clear replaces them, and whatever reads the frame buffer flushes first.
    bool TakeDrawingQueued()
    {
        const bool queued = drawingQueued_;
        drawingQueued_ = false;
        return queued;
    }
    // Rows of the frame buffer GL stores: from the top down to the lowest row
    // a draw's scissor, a clear to other values, a read or a copy has reached.
    int StoredRows() const { return rows_; }
    // Off: display copies are skipped (a headless run that shows and keeps no
    // picture); ReadDisplay then has nothing. On by default.
    void SetDisplayCopies(bool on) { displayCopies_ = on; }

private:
    // A program to link on a linking thread; `done` and `name` are guarded by
    // compileLock_.
    struct CompileJob
    {
        Config config;
        uint32_t name = 0;
        bool linked = false; // false: the thread could not link it; the drawing thread does
        bool done = false;
    };
    struct Program
    {
        Config config;
        uint32_t name;
        std::shared_ptr<CompileJob> job; // until the linking thread's result is taken
    };
    struct GLTexture
    {
        uint32_t name = 0;
        uint32_t version = 0;
        int width = 0, height = 0;
    };

    // A ring over two GL buffers that take turns: each append takes the next
    // range of the current one; when it is full the other takes over, once the
    // draws that read the other last have finished. Storage starts small and
    // doubles at each turn up to its full size (made again only for an append
    // larger than that), so a run touches no memory its draws do not need and
    // a long run no fresh memory; no write waits for the draws before it.
    struct StreamBuffer
    {
        uint32_t names[2] = {};
        size_t sizes[2] = {};
        void* fences[2] = {}; // GLsync: set when the buffer was left
        int current = 0;
        uint32_t target = 0;
        size_t size = 0;
        size_t head = 0;
        int turns = 0;

        void Create(uint32_t bufferTarget, size_t bytes);
        void Destroy();
        uint32_t Name() const { return names[current]; }
        // Writes `bytes` at the next offset that is a multiple of `align` and
        // returns that offset; the current buffer stays bound to its target.
        size_t Append(const void* data, size_t bytes, size_t align);
    };
    // The frame buffer's clear values as GL takes them.
    struct ClearValues
    {
        float color[4];
        double depth;
        bool operator==(const ClearValues&) const = default;
    };

    // Links the program of a configuration in the context current on the
    // calling thread (from the kept binary when there is one); 0 on failure.
    // With keptOnly, 0 unless the kept binary links it.
    uint32_t Compile(const Config& config, bool keptOnly = false);
    // Starts the linking threads StartCompiling asked for; false when it made none.
    bool StartCompilers();
    // A linking thread's loop over the queue, in its context.
    void CompileLoop(SharedContext* context);
    // Ends the linking threads; programs not linked yet are not made.
    void StopCompiling();
    void UploadUniforms();
    // Makes GL store the frame buffer's rows 0..rows-1 (at most all of them),
    // each with the pixels it holds: rows stored before keep theirs, the new
    // ones take wholeClear_. False (after a report) when GL cannot make them;
    // the rows stored stay as they were.
    bool StoreRows(int rows);
    // Stores the rows down to the bottom of the box (x, y, w, h) when it
    // covers any pixel of the frame buffer.
    void StoreBox(int x, int y, int w, int h);
    // Notes that pixels inside the GL scissor box (x, y, w, h) may have changed.
    void Touch(int x, int y, int w, int h);
    void BindTextures(const Pipe& pipe, int sizes[8][2]);
    void ApplyPixelState(const Pipe& pipe);
    // The palette draws' matrix memories from row `firstRow` of the ring on,
    // for `program`.
    void BindPalettes(uint32_t program, int firstRow);
    // Makes the next draw set all of its GL state: called by whatever else
    // changes state the draws set (clears, copies, reads, the window's
    // picture, programs made on this context, textures made or uploaded).
    void ForgetDrawState() { drawState_ = DrawState{}; }
    void UseProgram(uint32_t program);
    void ActiveUnit(int unit);
    void Enable(uint32_t cap, bool on, int8_t& shadow);
    void SetVertexLayout(const VertexLayout& l);
    GLTexture& PictureTexture(std::unordered_map<const void*, GLTexture>& map, const void* key, int w, int h,
                              int internalFormat);

    // The GL state the draws set, as the last draw left it, so that a draw
    // calls GL only for what changed: the driver checks each call's values
    // too, but after the call itself, its context lookup and its locks. An
    // unknown value (-1, 0 for a program or a texture) is always set.
    struct SamplerValues
    {
        int wrapS, wrapT, minFilter, magFilter;
        float minLod, maxLod, lodBias, anisotropy;
        bool operator==(const SamplerValues&) const = default;
    };
    struct DrawState
    {
        uint32_t drawFbo = 0; // the bound draw frame buffer; 0: unknown
        uint32_t program = 0;
        int activeUnit = -1;
        uint32_t unitTexture[8] = {}; // the 2D texture bound to each map's unit
        uint8_t samplerBound = 0;     // a map's unit has its sampler object bound
        int8_t depthTest = -1, blend = -1, logicOp = -1, cullFace = -1;
        int depthFunc = -1, depthMask = -1, colorMask = -1, logicMode = -1, cullMode = -1;
        int blendEq[2] = {-1, -1}, blendFunc[4] = {-1, -1, -1, -1};
        int scissor[4] = {-1, -1, -1, -1};
        float lineWidth = -1.0f;
        bool paletteUnitBound = false;
    };
    DrawState drawState_;
    // What each map's sampler object holds; set once per value (nothing but
    // the draws changes them).
    SamplerValues samplerValues_[8] = {};
    uint8_t samplerKnown_ = 0;
    // The ring buffer (name, turn) the palette texture reads, and each
    // palette program's row uniform: its location and its value.
    uint32_t paletteBufferName_ = 0;
    int paletteBufferTurn_ = -1;
    struct PaletteUniform
    {
        int location = -1;
        int value = -1;
    };
    std::unordered_map<uint32_t, PaletteUniform> paletteUniforms_;

    uint32_t fbo_ = 0, colorTex_ = 0, depthRb_ = 0, readFbo_ = 0;
    uint32_t vao_ = 0, ibo_ = 0;
    StreamBuffer vertices_, uniformRing_;
    StreamBuffer indices_, palettes_; // of palette draws
    uint32_t paletteTex_ = 0;         // the buffer texture over palettes_
    size_t uniformAlign_ = 256;
    bool uniformsBound_ = false; // the last uploaded block is bound and equals uniforms_
    VertexLayout boundLayout_{};
    uint32_t layoutBuffer_ = 0; // the buffer the layout's attributes read (0: none)
    // GL stores rows 0..rows_-1 of the frame buffer; the rows below hold
    // wholeClear_.
    int rows_ = 0;
    // Everything outside touched_ (x0, y0, x1, y1; empty when x0 >= x1) holds
    // what the last whole clear wrote, wholeClear_.
    ClearValues wholeClear_{};
    int touched_[4] = {0, 0, 0, 0};
    int uniformUploads_ = 0;
    int drawCalls_ = 0;
    int wholeClears_ = 0;
    bool drawingQueued_ = false;
    bool displayCopies_ = true;
    uint32_t samplers_[8] = {};
    std::unordered_map<uint64_t, std::vector<Program>> programs_;
    std::unordered_map<uint64_t, GLTexture> textures_;
    std::unordered_map<const void*, GLTexture> copies_;
    std::unordered_map<const void*, GLTexture> displays_;
    int programsMade_ = 0;
    int textureUploads_ = 0;
    bool anisotropy_ = false;
    UniformBlock uniforms_{};
    UniformBlock uploaded_{};
    std::vector<uint32_t> quadIndices_;

    ProgramCache programCache_;
    std::atomic<int> programsFromCache_{0};
    ContextMaker makeContexts_; // until the linking threads start
    std::vector<std::unique_ptr<SharedContext>> compileContexts_;
    std::vector<std::thread> compilers_;
    std::mutex compileLock_;
    std::condition_variable compileWake_; // a job queued, or the threads to stop
    std::condition_variable compileDone_; // a job done
    std::deque<std::shared_ptr<CompileJob>> compileQueue_;
    bool compileStop_ = false;
};

} // namespace GX
