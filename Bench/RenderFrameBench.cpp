// The render loop: a frame of a scene of 2,000 renderables in 50 materials
// (snapshot, culling, light refresh, keys and sort, runs of shaders, each draw
// a matrix load and a display list through the graphics library) against the
// same draws, in the same order, issued directly through the graphics library;
// on GL, and with the library keeping its state only (RenderFrameCPU), where
// the render loop's own processor time shows.
#include "Engine/Graphics/Display.h"
#include "Engine/Graphics/LightKit.h"
#include "Engine/Graphics/RenderState.h"
#include "Engine/Graphics/SceneGraph.h"
#include "Engine/Memory/StackAllocator.h"
#include "Platform/GX/GX.h"
#include "Platform/GX/GXBackend.h"
#include "Platform/GX/GXHost.h"
#include "Tests/fixtures/RenderScene.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <vector>

namespace {

constexpr int kMaterials = 50;
constexpr int kRenderables = 2000;
constexpr int kSetups = 5; // combiner set-ups (programs) the materials share

// A quad as the console reads it: big-endian positions and colours, indexed
// from a display list.
struct FrameBenchQuad
{
    std::vector<uint8_t> positions, colors, list;

    FrameBenchQuad()
    {
        const float corners[4][3] = {{-1, -1, 0}, {1, -1, 0}, {1, 1, 0}, {-1, 1, 0}};
        for (const auto& c : corners)
        {
            for (float v : c)
            {
                uint8_t b[4];
                Endian::StoreBig(b, v);
                positions.insert(positions.end(), b, b + 4);
            }
            colors.insert(colors.end(), {200, 120, 60, 255});
        }
        list.resize(256);
        Describe();
        GXBeginDisplayList(list.data(), uint32_t(list.size()));
        GXBegin(GX_QUADS, GX_VTXFMT0, 4);
        for (uint16_t k = 0; k < 4; ++k)
        {
            GXPosition1x16(k);
            GXColor1x16(k);
        }
        GXEnd();
        list.resize(GXEndDisplayList());
    }

    void Describe() const
    {
        GXClearVtxDesc();
        GXSetVtxDesc(GX_VA_POS, GX_INDEX16);
        GXSetVtxDesc(GX_VA_CLR0, GX_INDEX16);
        GXSetVtxAttrFmt(GX_VTXFMT0, GX_VA_POS, GX_POS_XYZ, GX_F32, 0);
        GXSetVtxAttrFmt(GX_VTXFMT0, GX_VA_CLR0, GX_CLR_RGBA, GX_RGBA8, 0);
        GXSetArray(GX_VA_POS, positions.data(), 12);
        GXSetArray(GX_VA_CLR0, colors.data(), 4);
    }
};

// The pipe set-up of material k: one of kSetups combiner recipes and its own
// constant colour.
void ApplyFrameBenchMaterial(const FrameBenchQuad& quad, int k)
{
    quad.Describe();
    const int stages = 1 + k % kSetups % 3;
    GXSetNumTexGens(0);
    GXSetNumChans(1);
    GXSetChanCtrl(GX_COLOR0A0, false, GX_SRC_REG, GX_SRC_VTX, 0, GX_DF_NONE, GX_AF_NONE);
    GXSetNumTevStages(uint8_t(stages));
    for (int s = 0; s < stages; ++s)
    {
        const auto stage = static_cast<GXTevStageID>(s);
        GXSetTevOrder(stage, GX_TEXCOORD_NULL, GX_TEXMAP_NULL, GX_COLOR0A0);
        GXSetTevOp(stage, GX_PASSCLR);
        GXSetTevKColorSel(stage, static_cast<GXTevKColorSel>(k % kSetups < 3 ? 0 : 1));
    }
    GXSetTevColorIn(static_cast<GXTevStageID>(stages - 1), GX_CC_ZERO, GX_CC_RASC, GX_CC_KONST, GX_CC_ZERO);
    GXSetTevKColor(GX_KCOLOR0, GXColor{uint8_t(k * 5), 90, uint8_t(250 - k * 5), 255});
}

// One draw as both sides issue it.
struct FrameBenchDraw
{
    int material;
    Mtx matrix;
};

void IssueFrameBenchDraw(const FrameBenchQuad& quad, const Mtx matrix)
{
    GXLoadPosMtxImm(matrix, GX_PNMTX0);
    GXCallDisplayList(quad.list.data(), uint32_t(quad.list.size()));
}

// The shader of one material: its set-up once per run, a matrix and the quad
// per renderable. Notes the draws when asked to.
class FrameBenchShader : public Graphics::Shader
{
public:
    FrameBenchShader(const FrameBenchQuad& q, int k) : Shader(T_Flat2DShader), quad(q), material(k) {}
    void BeginRender() override { ApplyFrameBenchMaterial(quad, material); }
    void Render(const Graphics::Effect*, uint8_t, Graphics::Renderable** list, int count,
                Graphics::Viewport* viewport) override
    {
        for (int i = 0; i < count; ++i)
        {
            Graphics::ViewMatrix view;
            static_cast<Graphics::Renderable3D*>(list[i])->ComputeViewMatrix(view, *viewport);
            FrameBenchDraw draw{material, {}};
            for (int r = 0; r < 3; ++r)
                std::memcpy(draw.matrix[r], view.mat.v[r].data, sizeof draw.matrix[r]);
            IssueFrameBenchDraw(quad, draw.matrix);
            if (noted)
                noted->push_back(draw);
        }
    }
    void EndRender() override {}

    const FrameBenchQuad& quad;
    int material;
    std::vector<FrameBenchDraw>* noted = nullptr;
};

// The scene: materials in buckets 1..50, renderables on a grid in front of
// the camera, the outer columns outside the field of view.
class FrameBenchScene
{
public:
    FrameBenchScene() : scene(kRenderables, 16, 8, 8)
    {
        Graphics::WiiFrameBuffer1 = Graphics::WiiCurrentBuffer = frameBuffers[0];
        Graphics::WiiFrameBuffer2 = frameBuffers[1];
        target.Create(640, 456);
        scene.AddView(target, Graphics::Viewport::VIEWPORT_3D, 1);
        for (int k = 0; k < kMaterials; ++k)
        {
            shaders.push_back(std::make_unique<FrameBenchShader>(quad, k));
            const Graphics::PassInfo pass{uint16_t(k + 1), 0, 0, uint32_t(k + 1) << 8};
            materials.push_back(std::make_unique<Fixtures::TestMaterial>(shaders.back().get(),
                                                                          std::initializer_list<Graphics::PassInfo>{pass}));
            geometries.push_back(std::make_unique<Fixtures::TestGeometry>(*materials.back(), 1.5f));
        }
        for (int i = 0; i < kRenderables; ++i)
        {
            const float x = float(i % 50 - 25) * 4.0f, y = float(i / 50 % 8 - 4) * 4.0f;
            const float z = 60.0f + float(i / 400) * 10.0f; // |x| beyond z is outside
            placed.push_back(std::make_unique<Fixtures::PlacedRenderable>(*geometries[size_t(i * 7 % kMaterials)],
                                                                           Math::Vector(x, y, z)));
            scene.scene.AddRenderable(&placed.back()->rend);
        }
        scene.scene.AttachAll();
    }
    ~FrameBenchScene()
    {
        Graphics::SceneGraph::RemoveRenderScene(&scene.scene);
        Graphics::WiiFrameBuffer1 = Graphics::WiiFrameBuffer2 = Graphics::WiiCurrentBuffer = nullptr;
    }

    void Frame()
    {
        Graphics::SceneGraph::RenderFrame();
        Graphics::SceneGraph::RenderFrameEnd();
        Memory::updateFrameAllocator.Reset();
    }

    // The draws of one frame, in order.
    std::vector<FrameBenchDraw> NoteDraws()
    {
        std::vector<FrameBenchDraw> draws;
        for (auto& shader : shaders)
            shader->noted = &draws;
        Frame();
        for (auto& shader : shaders)
            shader->noted = nullptr;
        return draws;
    }

    FrameBenchQuad quad;
    alignas(32) uint8_t frameBuffers[2][64];
    Graphics::ScreenRenderTargetWii target;
    Fixtures::TestScene scene;
    std::vector<std::unique_ptr<FrameBenchShader>> shaders;
    std::vector<std::unique_ptr<Fixtures::TestMaterial>> materials;
    std::vector<std::unique_ptr<Fixtures::TestGeometry>> geometries;
    std::vector<std::unique_ptr<Fixtures::PlacedRenderable>> placed;
};

// The render core as render start-up leaves it, over the offscreen context.
struct FrameBenchRenderer
{
    FrameBenchRenderer()
    {
        Memory::CreateThreadStack(4 << 20, 0);
        Memory::updateFrameAllocator = {frameMemory.data(), int(frameMemory.size()), 0};
        Graphics::SceneGraph::Startup();
        Graphics::RenderState::Startup();
        GXSetViewport(0, 0, 640, 456, 0, 1);
        GXSetScissor(0, 0, 640, 456);
        GXSetDispCopySrc(0, 0, 640, 456);
        GXSetCullMode(GX_CULL_NONE);
        scene = std::make_unique<FrameBenchScene>();
    }

    std::vector<uint8_t> frameMemory = std::vector<uint8_t>(0x10000);
    std::unique_ptr<FrameBenchScene> scene;
};

FrameBenchRenderer* FrameBench()
{
    if (!GX::HostHasGL() && !GX::HostOpen(nullptr))
        return nullptr;
    static FrameBenchRenderer renderer;
    return &renderer;
}

// Issues the noted draws directly: each material's set-up when it changes, a
// matrix and the quad per draw, then the display copy.
void IssueFrameBenchDraws(const FrameBenchQuad& quad, const std::vector<FrameBenchDraw>& draws)
{
    static uint8_t xfb[64];
    int material = -1;
    for (const FrameBenchDraw& draw : draws)
    {
        if (draw.material != material)
        {
            material = draw.material;
            ApplyFrameBenchMaterial(quad, material);
        }
        IssueFrameBenchDraw(quad, draw.matrix);
    }
    GXCopyDisp(xfb, true);
    GXDrawDone();
}

// Without a back end the library only keeps its state: what is left is the
// processor's work of each side, the render loop's own cost made visible.
class FrameBenchBackends
{
public:
    explicit FrameBenchBackends(bool detach) : gl_(GX::GLBackend()), reference_(GX::ReferenceBackend())
    {
        if (detach)
            GX::SetBackends(nullptr, nullptr);
    }
    ~FrameBenchBackends() { GX::SetBackends(gl_, reference_); }
    FrameBenchBackends(const FrameBenchBackends&) = delete;
    FrameBenchBackends& operator=(const FrameBenchBackends&) = delete;

private:
    GX::Backend* gl_;
    GX::Backend* reference_;
};

// Reading a pixel back waits until the frame's draws are drawn. Without it a
// timed frame stops once its draws are queued, and the driver draws the queue
// whenever it fills, inside whichever later frame is being timed.
void FinishFrameBenchFrame()
{
    uint32_t argb = 0;
    GXPeekARGB(0, 0, &argb);
    benchmark::DoNotOptimize(argb);
}

void FrameBenchBaseline(benchmark::State& state, bool detach)
{
    FrameBenchRenderer* renderer = FrameBench();
    if (!renderer)
    {
        state.SkipWithError("no OpenGL context");
        return;
    }
    const std::vector<FrameBenchDraw> draws = renderer->scene->NoteDraws();
    FrameBenchBackends backends(detach);
    for (auto _ : state)
    {
        IssueFrameBenchDraws(renderer->scene->quad, draws);
        FinishFrameBenchFrame();
    }
    state.counters["draws"] = double(draws.size());
}

void FrameBenchScene(benchmark::State& state, bool detach)
{
    FrameBenchRenderer* renderer = FrameBench();
    if (!renderer)
    {
        state.SkipWithError("no OpenGL context");
        return;
    }
    const size_t draws = renderer->scene->NoteDraws().size();
    FrameBenchBackends backends(detach);
    for (auto _ : state)
    {
        renderer->scene->Frame();
        FinishFrameBenchFrame();
    }
    GXDrawDone();
    state.counters["draws"] = double(draws);
}

void RenderFrame_baseline(benchmark::State& state)
{
    FrameBenchBaseline(state, false);
}

void RenderFrame_scene(benchmark::State& state)
{
    FrameBenchScene(state, false);
}

void RenderFrameCPU_baseline(benchmark::State& state)
{
    FrameBenchBaseline(state, true);
}

void RenderFrameCPU_scene(benchmark::State& state)
{
    FrameBenchScene(state, true);
}

// On GL the rasteriser draws on its own threads: measured on the wall clock.
BENCHMARK(RenderFrame_baseline)
    ->Name("RenderFrame/baseline")
    ->Unit(benchmark::kMillisecond)
    ->MinTime(2.0)
    ->UseRealTime();
BENCHMARK(RenderFrame_scene)->Name("RenderFrame/scene")->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();
BENCHMARK(RenderFrameCPU_baseline)->Name("RenderFrameCPU/baseline")->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(RenderFrameCPU_scene)->Name("RenderFrameCPU/scene")->Unit(benchmark::kMillisecond)->MinTime(1.0);

} // namespace
