// Fuzzes the render assets a geometry draws with: the input's first byte picks
// the blob it stands for (see kFuzzed: the quad's generic shader, the static
// quad, the skinned strip, the texture both draw with, the strip's skin
// input), the rest is that blob. The other blobs of a textured quad and of a
// textured strip skinned by two joints with two morph targets (their shaders,
// effects, materials, the texture and its image, vertex streams and index
// lists) are written by the tools once and registered with it each run, every
// blob checked and fixed as a parcel's are. When a geometry loads, it is drawn
// once on the CPU reference (the strip skinned on the main processor with both
// morphs at full weight, and through its matrix palettes); a damaged blob must
// be refused, and nothing read outside any blob or buffer.
//
// `fuzz_RenderAsset --write-seeds=DIR` writes the seed inputs (each fuzzed
// blob as the tools write it) into DIR, checks that both geometries draw with
// each, and exits (1 when one does not).
#include "Engine/AssetManager/DynaMem.h"
#include "Engine/Entities/GeometryEntities.h"
#include "Engine/Graphics/BuildMemory.h"
#include "Engine/Graphics/MaterialDepot.h"
#include "Engine/Graphics/RenderState.h"
#include "Engine/Graphics/RenderTarget.h"
#include "Engine/Graphics/SceneGraph.h"
#include "Engine/Graphics/StateOpTable.h"
#include "Engine/Memory/StackAllocator.h"
#include "Engine/Util/RTTID.h"
#include "Engine/World/EntityManager.h"
#include "Platform/GX/GX.h"
#include "Platform/GX/GXBackend.h"
#include "Platform/GX/GXReference.h"
#include "Platform/OS/OS.h"
#include "Schema/RecordType.h"
#include "Tests/fuzz/FuzzSeeds.h"
#include "Tests/fixtures/GltfFile.h"
#include "Tests/fixtures/RenderScene.h"
#include "Tests/fixtures/ShadingObjects.h"
#include "Tools/Mesh/MeshImport.h"
#include "Tools/Mesh/MeshWriter.h"
#include "Tools/Records/RecordJson.h"
#include "Tools/Shading/ShaderDescription.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <unistd.h>

namespace {

Domains::MemCallbacks kFuzzBlobs{"render asset fuzz blob"};

constexpr uint64_t kShader = 0x5100, kEffect = 0x5101, kMaterial = 0x5102, kTexture = 0x5103, kImage = 0x5104;
constexpr uint64_t kSkinShader = 0x5110, kSkinEffect = 0x5111, kSkinMaterial = 0x5112;
constexpr uint64_t kMesh = 0x5200, kStrip = 0x5300;

struct QuadBlob
{
    uint64_t uid;
    std::string type;
    std::vector<uint8_t> data;
    std::string name;
};

std::vector<uint8_t> Record(const char* type, const nlohmann::json& value)
{
    return Tools::WriteRecord(*Schema::FindRecordType(type), value);
}

// A float channel of `count` (GX_POS_XYZ, GX_NRM_XYZ, GX_TEX_ST) by 16-bit index into
// vertex buffer `buffer` of `stride` bytes.
nlohmann::json Channel(int buffer, int stride, int count)
{
    return {{"vtype", GX_F32}, {"vcmp", count}, {"ifmt", GX_INDEX16}, {"vindex", buffer}, {"voffset", 0},
            {"vstride", stride}};
}

// A textured shader reading positions, normals and texture coordinates from
// vertex buffers `first` on, with a position-matrix index for a skinned draw.
std::vector<uint8_t> TexturedShader(int first, bool skinned)
{
    nlohmann::json geometry = {{"pos", Channel(first, 12, 1)},
                               {"norm", Channel(first + 1, 12, 0)},
                               {"uv", nlohmann::json::array({Channel(first + 2, 8, 1)})}};
    if (skinned)
        geometry["posMtx"] = 1;
    const nlohmann::json shader = {{"flags", {"USES_PIPE", "DIFFUSE"}},
                                   {"uvMapping", 1},
                                   {"material", {{"diffuseMapParamIndex", 0}}},
                                   {"geometry", geometry}};
    return Record("GenericShader", Tools::GenericShaderRecord(shader, "shader"));
}

// An effect of one technique through `shader`, whose material level holds the
// diffuse map's sampler.
std::vector<uint8_t> SamplerEffect(uint64_t shader)
{
    const nlohmann::json sampler = {{"id", "diffuseMap"}, {"type", 3}, {"rows", 1}, {"cols", 4},
                                    {"count", 1}, {"size", 16}, {"offset", 0}};
    const nlohmann::json noParams = {{"entries", nlohmann::json::array()}, {"dataSize", 0}};
    const nlohmann::json noLevel = {{"featureIndex", 0}, {"featureCount", 0}};
    return Record("Effect",
                  {{"paramFormats", {{{"entries", {sampler}}, {"dataSize", 16}}, noParams, noParams}},
                   {"shaders",
                    {{{"shaderID", shader},
                      {"renderModeID", 0},
                      {"materialParamIndices", {0}},
                      {"geometryParamIndices", nlohmann::json::array()},
                      {"renderableParamIndices", nlohmann::json::array()}}}},
                   {"techniques", {{{"name", "wii"}, {"lodMax", 0}, {"renderStageFlags", 8}}}},
                   {"features", {{{"passIndex", 0}, {"passCount", 1}}}},
                   {"lods", {noLevel, noLevel, noLevel, {{"featureIndex", 0}, {"featureCount", 1}}}},
                   {"passes", {{{"shaderIndex", 0}}}}});
}

std::vector<uint8_t> TexturedMaterial(uint64_t effect)
{
    const nlohmann::json sampler = {{"type", 3}, {"samp", {{"texture", kTexture}, {"wad", 0}, {"mipmaplodbias", 0}}}};
    return Record("Material", {{"effectID", effect}, {"renderModeID", 0}, {"params", {sampler}}});
}

// The blobs the importer writes from `file` (removed after), but the model
// prototype: `role` names the geometry and, of a skinned one, its skin input.
void AddMesh(std::vector<QuadBlob>& blobs, const std::filesystem::path& file, uint64_t uid, uint64_t material,
             const std::string& role)
{
    Tools::MeshImportSpec spec;
    spec.name = role;
    spec.uid = uid;
    spec.materialID = material;
    const Tools::ImportedScene scene = Tools::ImportMeshFile(file);
    std::filesystem::remove(file);
    for (Tools::MeshBlob& blob : Tools::WriteMeshBlobs(scene, spec))
    {
        // The model prototype ties the geometry to a skeleton the draw does not need.
        if (blob.type == "Model")
            continue;
        const bool geometry = blob.type == "StaticGeometry" || blob.type == "SkinGeometry";
        const std::string name = geometry ? role : blob.name == role + "/geom0/skin" ? role + " skin input" : "";
        blobs.push_back({blob.uid, blob.type, std::move(blob.data), name});
    }
}

// The blobs, in the order they are registered: the texture both geometries
// draw with; the quad's shader, effect and material and its blobs (the
// importer makes its normals); the strip's, skinned by two joints in
// configuration 1, with two morph targets and texture coordinates.
std::vector<QuadBlob> WriteQuad()
{
    std::vector<QuadBlob> blobs = {
        {kImage, "RawBlob", Fixtures::TextureFileOf(4, 4, [](int x, int y) {
             return GXColor{uint8_t(60 * x), uint8_t(60 * y), 200, 255};
         }),
         ""},
        {kTexture, "Texture", Record("Texture", {{"imageBlobID", kImage}, {"alphaScale", 1.0f}}), "texture"},
        {kShader, "GenericShader", TexturedShader(0, false), "shader"},
        {kEffect, "Effect", SamplerEffect(kShader), ""},
        {kMaterial, "Material", TexturedMaterial(kEffect), ""},
        {kSkinShader, "GenericShader", TexturedShader(1, true), ""},
        {kSkinEffect, "Effect", SamplerEffect(kSkinShader), ""},
        {kSkinMaterial, "Material", TexturedMaterial(kSkinEffect), ""}};

    // The importer reads files: each mesh goes through one of its own.
    const std::filesystem::path dir = std::filesystem::temp_directory_path();
    const std::string tag = std::to_string(getpid());
    const std::filesystem::path quad = dir / ("qx-render-fuzz-" + tag + ".obj");
    std::ofstream(quad) << "v -1 -1 0\nv 1 -1 0\nv 1 1 0\nv -1 1 0\n"
                           "vt 0 0\nvt 1 0\nvt 1 1\nvt 0 1\nf 1/1 2/2 3/3\nf 1/1 3/3 4/4\n";
    AddMesh(blobs, quad, kMesh, kMaterial, "geometry");
    Fixtures::GltfSpec strip = Fixtures::MorphedStrip();
    for (const auto& p : strip.positions)
        strip.uvs.push_back({p[0] / 2, p[1] + 0.5f});
    const std::filesystem::path stripFile = dir / ("qx-render-fuzz-" + tag + ".gltf");
    std::ofstream(stripFile) << Fixtures::WriteGltf(strip);
    AddMesh(blobs, stripFile, kStrip, kSkinMaterial, "skinned geometry");
    return blobs;
}

// The blobs a leading byte stands for, by name.
const char* const kFuzzed[] = {"shader", "geometry", "skinned geometry", "texture", "skinned geometry skin input"};
constexpr int kFuzzedCount = int(std::size(kFuzzed));

const std::vector<QuadBlob>& Quad()
{
    static const std::vector<QuadBlob> quad = WriteQuad();
    return quad;
}

// The render loop as the program starts it, drawing into a 64 x 64 screen
// target on the CPU reference alone, with build memory for skinned output.
struct RenderLoop
{
    RenderLoop()
    {
        GX::SetBackends(nullptr, &reference);
        Memory::CreateThreadStack(1 << 20, 0);
        Memory::updateFrameAllocator = {frameMemory, int(sizeof frameMemory), 0};
        Graphics::SceneGraph::Startup();
        Graphics::RenderState::Startup();
        Graphics::StateOpTable::wiiPipeState.Init();
        Graphics::MaterialDepot::g_instance = &depot;
        target.Create(64, 64);
        uint8_t* vertices[Graphics::BuildBuffer::kHalves];
        uint16_t* indices[Graphics::BuildBuffer::kHalves];
        for (int i = 0; i < Graphics::BuildBuffer::kHalves; ++i)
        {
            vertices[i] = buildVertices[i];
            indices[i] = buildIndices[i];
        }
        Graphics::g_renderBuildBuffer.Init(vertices, kBuildBytes, indices, kBuildIndices);
    }

    // Attached as the scene graph attaches a loaded model's parts, drawn, and
    // detached again.
    bool DrawOnce(World::StaticGeometryEntity& entity)
    {
        if (!AttachMaterial(entity))
            return false;
        entity.builder.RenderAttach();
        Draw(*entity.builder.GetGeometry());
        entity.builder.RenderDetach();
        DetachMaterial(entity);
        return true;
    }

    // A skinned geometry as a model makes its own: every joint at rest, every
    // morph at full weight.
    bool DrawOnce(World::SkinGeometryEntity& entity)
    {
        if (!AttachMaterial(entity))
            return false;
        Graphics::SkinBuilder& builder = entity.builder;
        int align = 4;
        const int size = builder.GetCreateGeometrySize(align);
        std::vector<uint8_t> block(size_t(size) + size_t(align));
        void* at = block.data() + (align - reinterpret_cast<uintptr_t>(block.data()) % align) % align;
        auto* geometry = static_cast<Graphics::SkinGeometry*>(builder.CreateGeometry(at, size));
        std::vector<Math::Matrix43> joints(256, Math::_matIdentity);
        std::vector<float> weights(builder.morphCount, 1.0f);
        geometry->skinMat = joints.data();
        geometry->morphWeights = weights.empty() ? nullptr : weights.data();
        builder.AttachGeometry(geometry);
        Draw(*geometry);
        builder.DetachGeometry(geometry);
        builder.DestroyGeometry(geometry);
        DetachMaterial(entity);
        return true;
    }

    static bool AttachMaterial(World::GeometryEntity& entity)
    {
        Graphics::Material& material = entity.params.material.Get()->material;
        if (!material.effect)
            return false;
        material.effect->RenderAttach();
        material.RenderAttach();
        return true;
    }
    static void DetachMaterial(World::GeometryEntity& entity)
    {
        Graphics::Material& material = entity.params.material.Get()->material;
        material.RenderDetach();
        material.effect->RenderDetach();
    }

    void Draw(Graphics::Geometry& geometry)
    {
        Fixtures::TestScene scene;
        scene.AddView(target);
        Fixtures::PlacedRenderable placed(geometry, Math::Vector(0, 0, 3));
        scene.scene.AddRenderable(&placed.rend);
        scene.scene.AttachAll();
        Graphics::SceneGraph::RenderFrame();
        Graphics::SceneGraph::RenderFrameEnd();
        Graphics::g_renderBuildBuffer.Swap();
        Memory::updateFrameAllocator.Reset();
        Graphics::SceneGraph::RemoveRenderScene(&scene.scene);
    }

    static constexpr int kBuildBytes = 0x4000, kBuildIndices = 64;
    GX::Reference reference;
    alignas(32) uint8_t frameMemory[0x8000];
    alignas(32) uint8_t buildVertices[Graphics::BuildBuffer::kHalves][kBuildBytes];
    alignas(32) uint16_t buildIndices[Graphics::BuildBuffer::kHalves][kBuildIndices];
    Graphics::MaterialDepot depot;
    Graphics::ScreenRenderTargetWii target;
};

bool Setup()
{
    OSSetReportSink([](const char*, void*) {}, nullptr);
    Util::RTTID_TableInit();
    Domains::DynaMemMgr::Create();
    World::CreateEntityManager();
    Quad();
    return true;
}

// Registers `bytes` as a blob of `type`; the handle, or null when its check
// and fix refuse it.
World::EntityHandleBase* Register(uint64_t uid, const std::string& type, const uint8_t* bytes, size_t size)
{
    const int tid = Util::RTTID_FindName(type.c_str());
    Domains::MemHandle* block = Domains::DynaMem::Acquire(int(size), 64, &kFuzzBlobs, Domains::MEMVOL_IDX_MAIN);
    if (tid < 0 || !block)
        return nullptr;
    if (size)
        std::memcpy(block->Data(), bytes, size);
    World::EntityHandleBase* handle = World::GetEntityManager()->InsertHandle(uid);
    if (!handle)
    {
        Domains::DynaMem::Release(block);
        return nullptr;
    }
    const int key = int(Util::g_rttidDataTable[tid].wmlType);
    Domains::BlobAddArg arg{key, int(size), block, 0, 0, 0, nullptr};
    if (handle->InitForBlobloid(arg))
        return handle;
    // Refused by its check and fix, as a parcel's blob would be: the handle
    // goes, and with it the blob's block.
    World::GetEntityManager()->RemoveHandle(handle);
    return nullptr;
}

// Registers the blobs, `fuzzed` (a name of kFuzzed) from `data`, activates
// and draws each geometry that loads, and takes everything down again; the
// geometries drawn.
int RunOnce(const std::string& fuzzed, const uint8_t* data, size_t size)
{
    static RenderLoop loop;
    std::vector<World::EntityHandleBase*> handles;
    std::vector<std::pair<World::EntityHandleBase*, bool>> geometries; // and whether it is skinned
    for (const QuadBlob& blob : Quad())
    {
        const bool isFuzzed = blob.name == fuzzed;
        World::EntityHandleBase* handle = isFuzzed ? Register(blob.uid, blob.type, data, size)
                                                   : Register(blob.uid, blob.type, blob.data.data(), blob.data.size());
        if (!handle)
            continue;
        handles.push_back(handle);
        if (blob.type == "StaticGeometry" || blob.type == "SkinGeometry")
            geometries.push_back({handle, blob.type == "SkinGeometry"});
    }
    int drawn = 0;
    for (const auto& [geometry, skinned] : geometries)
    {
        geometry->Activate();
        if (World::Entity* entity = geometry->entity)
        {
            if (skinned)
                drawn += loop.DrawOnce(*static_cast<World::SkinGeometryEntity*>(entity));
            else
                drawn += loop.DrawOnce(*static_cast<World::StaticGeometryEntity*>(entity));
        }
        geometry->Deactivate();
    }
    // Each handle holds its blob's block: removing it releases the block.
    for (auto it = handles.rbegin(); it != handles.rend(); ++it)
        World::GetEntityManager()->RemoveHandle(*it);
    return drawn;
}

// Writes the seeds, each a fuzzed blob as the tools write it, and checks that
// with every one of them both geometries load and draw.
void WriteSeeds(FuzzSeedWriter& writer)
{
    for (int kind = 0; kind < kFuzzedCount; ++kind)
    {
        for (const QuadBlob& blob : Quad())
        {
            if (blob.name != kFuzzed[kind])
                continue;
            std::string file = blob.name;
            std::replace(file.begin(), file.end(), ' ', '-');
            std::vector<uint8_t> input = {uint8_t(kind)};
            input.insert(input.end(), blob.data.begin(), blob.data.end());
            writer.Write(file, input);
            const int drawn = RunOnce(blob.name, blob.data.data(), blob.data.size());
            if (drawn != 2)
                writer.Fail("with the seed \"" + file + "\" " + std::to_string(drawn) + " of the 2 geometries drew");
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    FuzzWriteSeedsOnRequest(*argc, *argv, [](FuzzSeedWriter& writer) {
        Setup();
        WriteSeeds(writer);
    });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool ready = Setup();
    if (!ready || size < 1 || size > (1u << 20) || data[0] >= kFuzzedCount)
        return 0;
    RunOnce(kFuzzed[data[0]], data + 1, size - 1);
    return 0;
}
