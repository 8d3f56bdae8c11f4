// The graphics library on GL: a frame of 300 draws and 60,000 triangles at
// 640x456 in 20 pipe configurations, drawn through the library (state calls,
// matrix loads, display lists of 16-bit indices into big-endian arrays) against
// the same draws as plain GL calls with the programs, vertex buffers and
// uniform blocks made beforehand; and the cost of a draw whose configuration is
// new against one whose program is cached.
#include "Platform/GX/GX.h"
#include "Platform/GX/GXGL.h"
#include "Platform/GX/GXHost.h"
#include "Platform/GX/GXShaderGen.h"
#include "Platform/GX/GXState.h"
#include "Tools/Texture/TexEncode.h"

#include <benchmark/benchmark.h>
#include <epoxy/gl.h>

#include <cstring>
#include <vector>

namespace {

// Renders one fixed scene in two ways and times each, then times a single quad with a repeated and
// with a changing stage setup. BenchMesh holds one grid in both vertex forms, and BenchScene adds
// the GL objects and, for each draw, the program and uniform block taken from the library's own
// state. Both frame paths therefore run the same shaders over the same triangles. The scene is
// built once, on first use, and needs an open GL context. Library and GL state is shared by all
// the benchmarks, so each path sets what it depends on before it draws. Each timed pass ends in
// glFinish, so the time includes the rendering and not just the submission.
constexpr int kDraws = 300;
// Must divide kDraws exactly: 300 / 20 gives 15 draws per configuration, and the last draw, 299,
// falls in configuration 19.
constexpr int kConfigs = 20;
constexpr int kSide = 10; // quads per side of the mesh: 200 triangles a draw
constexpr int kVerts = (kSide + 1) * (kSide + 1);

// The mesh in the console's form (big-endian float arrays) and as the host
// vertices a plain GL program reads (position, normal, colour, coordinate).
struct BenchMesh
{
    // Parallel arrays: vertex k is at byte k * 12 in positions and normals, k * 4 in colors and k
    // * 8 in coords.
    std::vector<uint8_t> positions, normals, colors, coords;
    std::vector<uint8_t> list;
    // Filled per triangle corner and not per grid vertex, so 600 corners take 5,400 floats.
    std::vector<float> hostVertices; // 9 floats a vertex; the colour's bytes in one float
    std::vector<Tools::Bytes> textures;
    // These are given the address of the encoded texels in textures, which is why both live in the
    // same object.
    GXTexObj texObjs[2];

    BenchMesh()
    {
        auto put = [](std::vector<uint8_t>& out, float v) {
            uint8_t b[4];
            Endian::StoreBig(b, v);
            out.insert(out.end(), b, b + 4);
        };
        for (int j = 0; j <= kSide; ++j)
        {
            for (int i = 0; i <= kSide; ++i)
            {
                const float x = float(i) / kSide, y = float(j) / kSide;
                for (float v : {x * 32.0f, y * 30.0f, -0.3f * x * y})
                    put(positions, v);
                for (float v : {0.3f * (x - 0.5f), 0.3f * (y - 0.5f), 0.9f})
                    put(normals, v);
                // Both ramps stay within a byte: red runs from 60 to 210 along x, green from 200
                // down to 100 along y.
                const uint8_t c[4] = {uint8_t(60 + 150 * x), uint8_t(200 - 100 * y), 120, 255};
                colors.insert(colors.end(), c, c + 4);
                put(coords, x);
                put(coords, y);
            }
        }
        // The host vertices of every triangle corner, in draw order.
        std::vector<uint16_t> indices;
        for (int j = 0; j < kSide; ++j)
        {
            for (int i = 0; i < kSide; ++i)
            {
                // a is a corner of the quad and b the one a row further on. For i = j = 0 they are
                // 0 and 11, which gives the triangles 0, 11, 12 and 0, 12, 1.
                const uint16_t a = uint16_t(j * (kSide + 1) + i), b = uint16_t(a + kSide + 1);
                for (uint16_t k : {a, b, uint16_t(b + 1), a, uint16_t(b + 1), uint16_t(a + 1)})
                    indices.push_back(k);
            }
        }
        for (uint16_t k : indices)
        {
            for (int c = 0; c < 3; ++c)
                hostVertices.push_back(Endian::LoadBig<float>(&positions[k * 12 + c * 4]));
            for (int c = 0; c < 3; ++c)
                hostVertices.push_back(Endian::LoadBig<float>(&normals[k * 12 + c * 4]));
            float color;
            // Copies the four colour bytes unchanged. The float is only a container, and the
            // vertex layout reads it back as four unsigned bytes.
            std::memcpy(&color, &colors[k * 4], 4);
            hostVertices.push_back(color);
            for (int c = 0; c < 2; ++c)
                hostVertices.push_back(Endian::LoadBig<float>(&coords[k * 8 + c * 4]));
        }
        // The vertex format has to be described before GXBegin, since the list is recorded against
        // it.
        Describe();
        list.resize(16384);
        GXBeginDisplayList(list.data(), uint32_t(list.size()));
        GXBegin(GX_TRIANGLES, GX_VTXFMT0, uint16_t(indices.size()));
        for (uint16_t k : indices)
        {
            // One index for each of the four attributes that Describe declares, in its order:
            // position, normal, colour, coordinate. The arrays are parallel, so all four are k,
            // and a vertex takes 8 bytes.
            for (int attr = 0; attr < 4; ++attr)
                GXPosition1x16(k);
        }
        GXEnd();
        // Cuts the buffer down to the recorded size, because DrawThroughLayer passes list.size()
        // as the length to execute. The 600 vertices need about 4,800 of the 16,384 bytes.
        list.resize(GXEndDisplayList());

        for (int t = 0; t < 2; ++t)
        {
            Tools::RgbaImage img;
            img.width = img.height = 64;
            img.pixels.resize(64 * 64 * 4);
            for (int p = 0; p < 64 * 64; ++p)
            {
                // The factor 3 + t makes the two textures differ in red, which wraps at 256.
                // BenchScene repeats these formulas for the plain GL textures, so a change here
                // must be made there too.
                img.pixels[p * 4 + 0] = uint8_t(p * (3 + t));
                img.pixels[p * 4 + 1] = uint8_t(p / 64 * 4);
                img.pixels[p * 4 + 2] = uint8_t(200 - p % 64);
                img.pixels[p * 4 + 3] = 255;
            }
            textures.push_back(Tools::EncodeTexture(img, GX_TF_RGBA8));
            GXInitTexObj(&texObjs[t], textures.back().data(), 64, 64, GX_TF_RGBA8, GX_REPEAT, GX_REPEAT, false);
        }
    }

    // Sets the whole vertex description again, because DrawQuad replaces it with a direct position
    // only. The strides are the element sizes of the arrays: three floats, three floats, four
    // bytes and two floats. The arrays are passed by address, so they must not be resized
    // afterwards.
    void Describe() const
    {
        GXClearVtxDesc();
        for (GXAttr a : {GX_VA_POS, GX_VA_NRM, GX_VA_CLR0, GX_VA_TEX0})
            GXSetVtxDesc(a, GX_INDEX16);
        GXSetVtxAttrFmt(GX_VTXFMT0, GX_VA_POS, GX_POS_XYZ, GX_F32, 0);
        GXSetVtxAttrFmt(GX_VTXFMT0, GX_VA_NRM, GX_NRM_XYZ, GX_F32, 0);
        GXSetVtxAttrFmt(GX_VTXFMT0, GX_VA_CLR0, GX_CLR_RGBA, GX_RGBA8, 0);
        GXSetVtxAttrFmt(GX_VTXFMT0, GX_VA_TEX0, GX_TEX_ST, GX_F32, 0);
        GXSetArray(GX_VA_POS, positions.data(), 12);
        GXSetArray(GX_VA_NRM, normals.data(), 12);
        GXSetArray(GX_VA_CLR0, colors.data(), 4);
        GXSetArray(GX_VA_TEX0, coords.data(), 8);
    }
};

// Configuration k of the frame: one to three stages, textures, lighting, fog.
void ApplyConfig(const BenchMesh& mesh, int k)
{
    // The settings cycle at different rates so that they combine. For k = 11 there are 1 + 2 = 3
    // stages, lighting is on (11 / 3 = 3 is odd), the constant selector is 1 and fog is on (11 % 4
    // = 3).
    const int stages = 1 + k % 3;
    const bool lit = (k / 3) % 2 != 0;
    GXSetNumTexGens(1);
    GXSetTexCoordGen(GX_TEXCOORD0, GX_TG_MTX2x4, GX_TG_TEX0, GX_IDENTITY);
    GXLoadTexObj(&mesh.texObjs[0], GX_TEXMAP0);
    GXLoadTexObj(&mesh.texObjs[1], GX_TEXMAP1);
    GXSetNumChans(1);
    GXSetChanCtrl(GX_COLOR0A0, lit, GX_SRC_REG, GX_SRC_VTX, GX_LIGHT0 | GX_LIGHT1, GX_DF_CLAMP, GX_AF_SPOT);
    GXSetNumTevStages(uint8_t(stages));
    for (int s = 0; s < stages; ++s)
    {
        const auto st = static_cast<GXTevStageID>(s);
        // Only the second stage samples the second texture; the first and third share the first
        // one.
        GXSetTevOrder(st, GX_TEXCOORD0, s == 1 ? GX_TEXMAP1 : GX_TEXMAP0, GX_COLOR0A0);
        GXSetTevOp(st, s == 0 ? GX_MODULATE : GX_BLEND);
        GXSetTevKColorSel(st, static_cast<GXTevKColorSel>(k / 6));
    }
    // Replaces the colour inputs that GXSetTevOp has just chosen for the last stage, so it must
    // come after the loop. It brings in the constant colour, which DrawThroughLayer changes with
    // each draw.
    GXSetTevColorIn(static_cast<GXTevStageID>(stages - 1), GX_CC_ZERO, GX_CC_TEXC, GX_CC_CPREV, GX_CC_KONST);
    if (k % 4 == 3)
        GXSetFog(GX_FOG_PERSP_LIN, 2.0f, 30.0f, 1.0f, 100.0f, GXColor{90, 100, 110, 255});
    else
        GXSetFog(GX_FOG_NONE, 0, 0, 0, 0, GXColor{0, 0, 0, 0});
}

void SetCamera()
{
    // Near is 1 and far is 100, with depth running from -1 to 0 after the divide: z = -1 gives (1
    // - 100) / 99 = -1, and z = -100 gives (100 - 100) / 99 = 0.
    const Mtx44 persp = {{1.2f, 0, 0, 0}, {0, 1.7f, 0, 0}, {0, 0, -1.0f / 99, -100.0f / 99}, {0, 0, -1, 0}};
    GXSetProjection(persp, GX_PERSPECTIVE);
    GXSetViewport(0, 0, 640, 456, 0, 1);
    GXSetScissor(0, 0, 640, 456);
    GXSetCullMode(GX_CULL_NONE);
    GXLightObj light;
    GXInitLightColor(&light, GXColor{255, 230, 200, 255});
    GXInitLightPos(&light, 0, 10, 0);
    GXInitLightAttn(&light, 1, 0, 0, 1, 0.01f, 0);
    GXLoadLightObjImm(&light, GX_LIGHT0);
    // Only the position is changed before the second load, so light 1 has the same colour and
    // attenuation as light 0.
    GXInitLightPos(&light, -20, 0, 5);
    GXLoadLightObjImm(&light, GX_LIGHT1);
}

// The matrix of draw d: a 20 x 15 layout across the screen.
void DrawMatrix(int d, Mtx m)
{
    // Steps of 10 units leave a small gap, as a mesh 32 x 30 units in size shrinks to 9.6 x 9 at
    // scale 0.3. Draw 0 is placed at (-100, -70) and draw 299 at (90, 70).
    const float x = -100.0f + (d % 20) * 10.0f, y = -70.0f + (d / 20) * 10.0f;
    const Mtx t = {{0.3f, 0, 0, x}, {0, 0.3f, 0, y}, {0, 0, 1, -40.0f}};
    std::memcpy(m, t, sizeof t);
}

struct BenchScene
{
    BenchMesh mesh;
    // The plain GL side, made beforehand.
    GLuint vbo = 0, vao = 0, ubo = 0, fbo = 0, color = 0, depth = 0;
    GLuint textures[2] = {};
    // Names handed out by the library's ProgramFor; the destructor does not delete them.
    std::vector<GLuint> programs;              // per draw
    std::vector<GX::UniformBlock> uniforms;    // per draw

    BenchScene()
    {
        // Comes before the loop because FillUniforms reads the current library state, so the
        // projection and lights must already be in it.
        SetCamera();
        for (int d = 0; d < kDraws; ++d)
        {
            ApplyConfig(mesh, d / (kDraws / kConfigs));
            Mtx m;
            DrawMatrix(d, m);
            GXLoadPosMtxImm(m, GX_PNMTX0);
            GX::Pipe& pipe = GX::State();
            // Nothing is drawn in this loop, so the attributes of the mesh are put into the
            // configuration by hand. They must match what Describe declares, or the program looked
            // up would be for another vertex layout.
            pipe.config.attrMask = (1u << GX_VA_POS) | (1u << GX_VA_NRM) | (1u << GX_VA_CLR0) | (1u << GX_VA_TEX0);
            pipe.config.nbt = 0;
            programs.push_back(GX::HostGL()->ProgramFor(GX::CanonicalConfig(pipe.config)));
            // Only the first two texture maps are in use; the other six sizes stay zero.
            const int sizes[8][2] = {{64, 64}, {64, 64}};
            uniforms.emplace_back();
            GX::FillUniforms(pipe, sizes, uniforms.back());
        }
        glGenVertexArrays(1, &vao);
        glBindVertexArray(vao);
        glGenBuffers(1, &vbo);
        glBindBuffer(GL_ARRAY_BUFFER, vbo);
        glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(mesh.hostVertices.size() * 4), mesh.hostVertices.data(),
                     GL_STATIC_DRAW);
        // Nine floats of 4 bytes. Normals start at byte 12, the colour at 24 and coordinates at
        // 28, in the order in which BenchMesh pushes them.
        const GLsizei stride = 36;
        glEnableVertexAttribArray(GX::LOC_POS);
        glVertexAttribPointer(GX::LOC_POS, 3, GL_FLOAT, GL_FALSE, stride, nullptr);
        glEnableVertexAttribArray(GX::LOC_NRM);
        glVertexAttribPointer(GX::LOC_NRM, 3, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(12));
        glEnableVertexAttribArray(GX::LOC_CLR0);
        // Normalised, so that the bytes 0 to 255 reach the shader as 0 to 1.
        glVertexAttribPointer(GX::LOC_CLR0, 4, GL_UNSIGNED_BYTE, GL_TRUE, stride, reinterpret_cast<void*>(24));
        glEnableVertexAttribArray(GX::LOC_TEX0);
        glVertexAttribPointer(GX::LOC_TEX0, 2, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(28));
        glGenBuffers(1, &ubo);
        glGenTextures(2, textures);
        for (int t = 0; t < 2; ++t)
        {
            std::vector<uint8_t> rgba(64 * 64 * 4);
            for (int p = 0; p < 64 * 64; ++p)
            {
                rgba[p * 4 + 0] = uint8_t(p * (3 + t));
                rgba[p * 4 + 1] = uint8_t(p / 64 * 4);
                rgba[p * 4 + 2] = uint8_t(200 - p % 64);
                rgba[p * 4 + 3] = 255;
            }
            glBindTexture(GL_TEXTURE_2D, textures[t]);
            glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 64, 64, 0, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
            // Only level 0 is uploaded, so the level range is closed there.
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
        }
        glGenTextures(1, &color);
        glBindTexture(GL_TEXTURE_2D, color);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 640, 528, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
        glGenRenderbuffers(1, &depth);
        glBindRenderbuffer(GL_RENDERBUFFER, depth);
        glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT24, 640, 528);
        glGenFramebuffers(1, &fbo);
        glBindFramebuffer(GL_FRAMEBUFFER, fbo);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, color, 0);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, depth);
    }

    ~BenchScene()
    {
        glDeleteBuffers(1, &vbo);
        glDeleteBuffers(1, &ubo);
        glDeleteVertexArrays(1, &vao);
        glDeleteTextures(2, textures);
        glDeleteTextures(1, &color);
        glDeleteRenderbuffers(1, &depth);
        glDeleteFramebuffers(1, &fbo);
    }

    void DrawThroughLayer()
    {
        static uint8_t xfb[4];
        mesh.Describe();
        // No draw has configuration -1, so the first draw of a frame applies its configuration
        // whatever the previous frame left behind.
        int config = -1;
        for (int d = 0; d < kDraws; ++d)
        {
            // As the renderer does: the configuration is sent when it changes,
            // the matrix and colours per draw.
            if (d / (kDraws / kConfigs) != config)
            {
                config = d / (kDraws / kConfigs);
                ApplyConfig(mesh, config);
            }
            Mtx m;
            DrawMatrix(d, m);
            GXLoadPosMtxImm(m, GX_PNMTX0);
            GXSetTevKColor(GX_KCOLOR0, GXColor{uint8_t(d), 80, 90, 255});
            GXCallDisplayList(mesh.list.data(), uint32_t(mesh.list.size()));
        }
        GXSetDispCopySrc(0, 0, 640, 456);
        // The copy also clears, which leaves the frame buffer ready for the next frame; DrawPlain
        // ends with its own clear to match.
        GXCopyDisp(xfb, true);
        glFinish();
    }

    void DrawPlain()
    {
        glBindFramebuffer(GL_FRAMEBUFFER, fbo);
        glViewport(0, 0, 640, 528);
        glEnable(GL_DEPTH_TEST);
        glDepthFunc(GL_LEQUAL);
        glDepthMask(GL_TRUE);
        glDisable(GL_BLEND);
        // The draws' scissor (640x456 of the 640x528 frame buffer), as the layer sets it.
        glEnable(GL_SCISSOR_TEST);
        glScissor(0, 0, 640, 456);
        glBindVertexArray(vao);
        for (int t = 0; t < 2; ++t)
        {
            glActiveTexture(GL_TEXTURE0 + t);
            glBindTexture(GL_TEXTURE_2D, textures[t]);
            // Unbinds any sampler object, which would otherwise override the filter set on the
            // texture itself.
            glBindSampler(t, 0);
        }
        // Zero is never the name of a program object, so the first draw always binds its program.
        GLuint current = 0;
        for (int d = 0; d < kDraws; ++d)
        {
            if (programs[d] != current)
            {
                current = programs[d];
                glUseProgram(current);
            }
            glBindBuffer(GL_UNIFORM_BUFFER, ubo);
            // Gives the buffer new storage for each draw, so the driver need not wait for earlier
            // draws that still read the old contents.
            glBufferData(GL_UNIFORM_BUFFER, sizeof(GX::UniformBlock), &uniforms[d], GL_STREAM_DRAW);
            glBindBufferBase(GL_UNIFORM_BUFFER, 0, ubo);
            glDrawArrays(GL_TRIANGLES, 0, kSide * kSide * 6);
        }
        // The scissor is still enabled, so this clears the 640x456 area that the draws could
        // touch.
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        glFinish();
    }
};

BenchScene& Scene()
{
    static bool opened = GX::HostOpen(nullptr);
    (void)opened;
    // Initialised after the host is opened, because the constructor creates GL objects and
    // programs straight away.
    static BenchScene scene;
    return scene;
}

void GXFrame_baseline(benchmark::State& state)
{
    if (!GX::HostHasGL() && !GX::HostOpen(nullptr))
    {
        state.SkipWithError("no OpenGL context");
        return;
    }
    BenchScene& scene = Scene();
    // An untimed first frame, so that building the scene and first-use work in the driver stay out
    // of the measurement.
    scene.DrawPlain();
    for (auto _ : state)
        scene.DrawPlain();
    state.counters["triangles"] = kDraws * kSide * kSide * 2;
}

void GXFrame_layer(benchmark::State& state)
{
    if (!GX::HostHasGL() && !GX::HostOpen(nullptr))
    {
        state.SkipWithError("no OpenGL context");
        return;
    }
    BenchScene& scene = Scene();
    scene.DrawThroughLayer();
    for (auto _ : state)
        scene.DrawThroughLayer();
    state.counters["programs"] = GX::HostGL()->ProgramsMade();
}

// A small draw (one quad) whose configuration is cached, against one whose
// configuration was never seen (a new combiner input each time: a new program).
void DrawQuad()
{
    GXClearVtxDesc();
    GXSetVtxDesc(GX_VA_POS, GX_DIRECT);
    // Uses a vertex format slot of its own, so the mesh's layout in GX_VTXFMT0 is left alone.
    GXSetVtxAttrFmt(GX_VTXFMT2, GX_VA_POS, GX_POS_XYZ, GX_F32, 0);
    GXBegin(GX_QUADS, GX_VTXFMT2, 4);
    GXPosition3f32(-1, -1, -5);
    GXPosition3f32(-1, 1, -5);
    GXPosition3f32(1, 1, -5);
    GXPosition3f32(1, -1, -5);
    GXEnd();
    glFinish();
}

// Unpacks variant into the inputs of the second stage: four bits for each colour input from the
// lowest up, then three bits for the first alpha input. For 0x1234 the colour inputs are 4, 3, 2
// and 1 and the alpha input is 0.
void QuadStage(int variant)
{
    GXSetNumTexGens(0);
    GXSetNumChans(0);
    GXSetNumTevStages(2);
    for (int s = 0; s < 2; ++s)
        GXSetTevOrder(static_cast<GXTevStageID>(s), GX_TEXCOORD_NULL, GX_TEXMAP_NULL, GX_COLOR_NULL);
    // 16^4 x 8^4 colour and alpha input choices of the second stage.
    GXSetTevColorIn(GX_TEVSTAGE1, static_cast<GXTevColorArg>(variant & 15), static_cast<GXTevColorArg>((variant >> 4) & 15),
                    static_cast<GXTevColorArg>((variant >> 8) & 15), static_cast<GXTevColorArg>((variant >> 12) & 15));
    GXSetTevAlphaIn(GX_TEVSTAGE1, static_cast<GXTevAlphaArg>((variant >> 16) & 7), GX_CA_ZERO, GX_CA_ZERO,
                    GX_CA_APREV);
}

void GXNewConfig_baseline(benchmark::State& state)
{
    if (!GX::HostHasGL() && !GX::HostOpen(nullptr))
    {
        state.SkipWithError("no OpenGL context");
        return;
    }
    SetCamera();
    QuadStage(0x1234);
    // Draws once untimed, so that the loop finds the program for 0x1234 already made.
    DrawQuad();
    for (auto _ : state)
        DrawQuad();
}

void GXNewConfig_new(benchmark::State& state)
{
    if (!GX::HostHasGL() && !GX::HostOpen(nullptr))
    {
        state.SkipWithError("no OpenGL context");
        return;
    }
    SetCamera();
    // Static, so that a repeated run carries on with unused values. Starting at 0x20000 sets the
    // alpha input to 2, which keeps these setups apart from the baseline's 0x1234, where it is 0.
    static int variant = 0x20000;
    for (auto _ : state)
    {
        QuadStage(++variant);
        DrawQuad();
    }
}

// Wall-clock time: the rasteriser draws on its own threads.
BENCHMARK(GXFrame_baseline)->Name("GXFrame/baseline")->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();
BENCHMARK(GXFrame_layer)->Name("GXFrame/layer")->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();
BENCHMARK(GXNewConfig_baseline)
    ->Name("GXNewConfig/baseline")
    ->Unit(benchmark::kMicrosecond)
    ->Iterations(40)
    ->UseRealTime();
// The fixed count limits how many new configurations one run creates; otherwise the benchmark
// library would choose the number of iterations itself. The baseline uses the same count.
BENCHMARK(GXNewConfig_new)->Name("GXNewConfig/new")->Unit(benchmark::kMicrosecond)->Iterations(40)->UseRealTime();

} // namespace
