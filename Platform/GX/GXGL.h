// The OpenGL 3.3 back end of the graphics library: the embedded frame buffer is
// a framebuffer object, each distinct pipe configuration one generated program
// (cached by its hash), textures uploaded once per content, display buffers
// kept as textures of their external frame buffer's address.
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

    // Draws the display buffer of `xfb` into the current default frame buffer
    // of windowW x windowH pixels, scaled with its aspect kept (black bars).
    void PresentDisplay(const void* xfb, int windowW, int windowH);

    // Programs made so far (a configuration seen before makes none).
    int ProgramsMade() const { return programsMade_; }
    // Decoded textures uploaded so far (an unchanged texture is uploaded once).
    int TextureUploads() const { return textureUploads_; }
    // The program of a configuration, made now if it is new (0 on failure).
    uint32_t ProgramFor(const Config& canonical);
    // Tests and the bench: the uniform block and vertex layout of a draw.
    uint32_t UniformBuffer() const { return ubo_; }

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

    uint32_t Compile(const Config& config);
    void BindTextures(const Pipe& pipe, int sizes[8][2]);
    void ApplyPixelState(const Pipe& pipe);
    void SetVertexLayout(const VertexLayout& l);
    GLTexture& PictureTexture(std::unordered_map<const void*, GLTexture>& map, const void* key, int w, int h);

    uint32_t fbo_ = 0, colorTex_ = 0, depthRb_ = 0, readFbo_ = 0;
    uint32_t vao_ = 0, vbo_ = 0, ibo_ = 0, ubo_ = 0;
    uint32_t samplers_[8] = {};
    std::unordered_map<uint64_t, std::vector<Program>> programs_;
    std::unordered_map<uint64_t, GLTexture> textures_;
    std::unordered_map<const void*, GLTexture> copies_;
    std::unordered_map<const void*, GLTexture> displays_;
    int programsMade_ = 0;
    int textureUploads_ = 0;
    bool anisotropy_ = false;
    UniformBlock uniforms_{};
    std::vector<uint32_t> quadIndices_;
};

} // namespace GX
