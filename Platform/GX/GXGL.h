// The OpenGL 3.3 back end of the graphics library: the embedded frame buffer is
// a framebuffer object of the rows used so far (it grows when a use reaches
// lower rows; most pictures leave the bottom ones alone, and a smaller buffer
// clears faster), each distinct pipe configuration one generated program
// (cached by its hash), textures uploaded once per content, display buffers
// kept as textures of their external frame buffer's address. Draws append their
// vertices and (when they changed) their uniforms to ring buffers, so no upload
// reallocates a buffer or waits for an earlier draw.
#pragma once

#include "Platform/GX/GXBackend.h"
#include "Platform/GX/GXShaderGen.h"

#include <cstdint>
#include <unordered_map>
#include <vector>

namespace GX {

class GLPipe : public Backend
{
public:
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
    // Makes the program of the pipe's configuration.
    void Prepare(const Pipe& pipe) override;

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
    struct Program
    {
        Config config;
        uint32_t name;
    };
    struct GLTexture
    {
        uint32_t name = 0;
        uint32_t version = 0;
        int width = 0, height = 0;
    };

    // A ring over two GL buffers that take turns: each append takes the next
    // range of the current one; when it is full the other takes over, once the
    // draws that read the other last have finished. Storage is made once (and
    // again only for an append larger than it), so a long run touches no fresh
    // memory, and no write waits for the draws before it.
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

    uint32_t Compile(const Config& config);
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
    void SetVertexLayout(const VertexLayout& l);
    GLTexture& PictureTexture(std::unordered_map<const void*, GLTexture>& map, const void* key, int w, int h,
                              int internalFormat);

    uint32_t fbo_ = 0, colorTex_ = 0, depthRb_ = 0, readFbo_ = 0;
    uint32_t vao_ = 0, ibo_ = 0;
    StreamBuffer vertices_, uniformRing_;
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
};

} // namespace GX
