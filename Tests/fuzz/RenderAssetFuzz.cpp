// Fuzzes the render assets a geometry draws with: the input's first byte picks
// the blob it stands for (0: the generic shader, 1: the static geometry), the
// rest is that blob. The other blobs of an untextured quad (its effect,
// material, vertex streams and index list) are written by the tools once and
// registered with it each run, every blob checked and fixed as a parcel's are.
// When the geometry loads, it is drawn once on the CPU reference; a damaged
// blob must be refused, and nothing read outside any blob or buffer.
//
// `fuzz_RenderAsset --write-seeds=DIR` writes the seed inputs (the quad's own
// shader and geometry, as the tools write them) into DIR and exits.
#include "Engine/AssetManager/DynaMem.h"
#include "Engine/Entities/GeometryEntities.h"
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
#include "Tests/fixtures/RenderScene.h"
#include "Tools/Mesh/MeshImport.h"
#include "Tools/Mesh/MeshWriter.h"
#include "Tools/Records/RecordJson.h"
#include "Tools/Shading/ShaderDescription.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

Domains::MemCallbacks kFuzzBlobs{"render asset fuzz blob"};

constexpr uint64_t kShader = 0x5100, kEffect = 0x5101, kMaterial = 0x5102, kMesh = 0x5200;

struct QuadBlob
{
    uint64_t uid;
    std::string type;
    std::vector<uint8_t> data;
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

// The quad's blobs, in the order they are registered: the shader reads its
// positions, normals and texture coordinates, the mesh's three vertex streams
// (the importer makes the normals).
std::vector<QuadBlob> WriteQuad()
{
    const nlohmann::json shader = {
        {"flags", {"USES_PIPE"}},
        {"geometry",
         {{"pos", Channel(0, 12, 1)},
          {"norm", Channel(1, 12, 0)},
          {"uv", nlohmann::json::array({Channel(2, 8, 1)})}}}};
    const nlohmann::json noParams = {{"entries", nlohmann::json::array()}, {"dataSize", 0}};
    const nlohmann::json noLevel = {{"featureIndex", 0}, {"featureCount", 0}};
    const nlohmann::json effect = {
        {"paramFormats", {noParams, noParams, noParams}},
        {"shaders",
         {{{"shaderID", kShader},
           {"renderModeID", 0},
           {"materialParamIndices", nlohmann::json::array()},
           {"geometryParamIndices", nlohmann::json::array()},
           {"renderableParamIndices", nlohmann::json::array()}}}},
        {"techniques", {{{"name", "wii"}, {"lodMax", 0}, {"renderStageFlags", 8}}}},
        {"features", {{{"passIndex", 0}, {"passCount", 1}}}},
        {"lods", {noLevel, noLevel, noLevel, {{"featureIndex", 0}, {"featureCount", 1}}}},
        {"passes", {{{"shaderIndex", 0}}}}};
    std::vector<QuadBlob> blobs = {
        {kShader, "GenericShader", Record("GenericShader", Tools::GenericShaderRecord(shader, "shader"))},
        {kEffect, "Effect", Record("Effect", effect)},
        {kMaterial, "Material",
         Record("Material", {{"effectID", kEffect}, {"renderModeID", 0}, {"params", nlohmann::json::array()}})}};

    // The importer reads files: the quad goes through one of its own.
    const std::filesystem::path file =
        std::filesystem::temp_directory_path() / ("qx-render-fuzz-" + std::to_string(getpid()) + ".obj");
    std::ofstream(file) << "v -1 -1 0\nv 1 -1 0\nv 1 1 0\nv -1 1 0\n"
                         "vt 0 0\nvt 1 0\nvt 1 1\nvt 0 1\nf 1/1 2/2 3/3\nf 1/1 3/3 4/4\n";
    Tools::MeshImportSpec spec;
    spec.name = "quad";
    spec.uid = kMesh;
    spec.materialID = kMaterial;
    const Tools::ImportedScene scene = Tools::ImportMeshFile(file);
    std::filesystem::remove(file);
    for (Tools::MeshBlob& blob : Tools::WriteMeshBlobs(scene, spec))
    {
        // The model prototype ties the quad to a skeleton the draw does not need.
        if (blob.type != "Model")
            blobs.push_back({blob.uid, blob.type, std::move(blob.data)});
    }
    return blobs;
}

// The blob a leading byte stands for: the shader or the static geometry.
const char* const kFuzzedTypes[] = {"GenericShader", "StaticGeometry"};

const std::vector<QuadBlob>& Quad()
{
    static const std::vector<QuadBlob> quad = WriteQuad();
    return quad;
}

void WriteSeeds(const std::filesystem::path& dir)
{
    std::filesystem::create_directories(dir);
    const char* const names[] = {"shader", "geometry"};
    for (int kind = 0; kind < 2; ++kind)
    {
        for (const QuadBlob& blob : Quad())
        {
            if (blob.type != kFuzzedTypes[kind])
                continue;
            std::ofstream out(dir / names[kind], std::ios::binary);
            out.put(char(kind));
            out.write(reinterpret_cast<const char*>(blob.data.data()), std::streamsize(blob.data.size()));
        }
    }
}

// The render loop as the program starts it, drawing into a 64 x 64 screen
// target on the CPU reference alone.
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
    }

    // Attached as the scene graph attaches a loaded model's parts, drawn, and
    // detached again.
    void DrawOnce(World::StaticGeometryEntity& entity)
    {
        Graphics::Material& material = entity.params.material.Get()->material;
        if (!material.effect)
            return;
        material.effect->RenderAttach();
        material.RenderAttach();
        entity.builder.RenderAttach();
        Draw(*entity.builder.GetGeometry());
        entity.builder.RenderDetach();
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
        Memory::updateFrameAllocator.Reset();
        Graphics::SceneGraph::RemoveRenderScene(&scene.scene);
    }

    GX::Reference reference;
    alignas(32) uint8_t frameMemory[0x8000];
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

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    const std::string flag = "--write-seeds=";
    for (int i = 1; i < *argc; ++i)
    {
        const std::string arg = (*argv)[i];
        if (arg.rfind(flag, 0) == 0)
        {
            Setup();
            WriteSeeds(arg.substr(flag.size()));
            std::exit(0);
        }
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool ready = Setup();
    if (!ready || size < 1 || size > (1u << 20) || data[0] > 1)
        return 0;
    static RenderLoop loop;
    const std::string fuzzed = kFuzzedTypes[data[0]];

    std::vector<World::EntityHandleBase*> handles;
    World::EntityHandleBase* geometry = nullptr;
    for (const QuadBlob& blob : Quad())
    {
        const bool isFuzzed = blob.type == fuzzed;
        World::EntityHandleBase* handle = isFuzzed ? Register(blob.uid, blob.type, data + 1, size - 1)
                                                   : Register(blob.uid, blob.type, blob.data.data(), blob.data.size());
        if (handle)
            handles.push_back(handle);
        if (blob.type == "StaticGeometry")
            geometry = handle;
    }
    if (geometry)
    {
        geometry->Activate();
        if (auto* entity = static_cast<World::StaticGeometryEntity*>(geometry->entity))
            loop.DrawOnce(*entity);
        geometry->Deactivate();
    }
    // Each handle holds its blob's block: removing it releases the block.
    for (auto it = handles.rbegin(); it != handles.rend(); ++it)
        World::GetEntityManager()->RemoveHandle(*it);
    return 0;
}
