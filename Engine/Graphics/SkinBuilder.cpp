// The skin builder and its geometries: creation inside a model's block, the
// per-frame build on the main processor, bounds from the bones and the
// matrix-palette draw.
#include "Engine/Graphics/SkinBuilder.h"

#include "Engine/Graphics/LightingServices.h"
#include "Engine/Graphics/Renderable.h"
#include "Engine/Memory/Allocators.h"
#include "Platform/OS/OS.h"

#include <new>

namespace Graphics {

namespace {

// Turns a checked skin record into a builder that holds the shared static data, then stamps out
// one geometry per model from it. CreateSkinBuilder fills the builder and binds its buffers;
// CreateGeometry copies counts, palettes and bounds into a new geometry, whose static vertex slots
// are filled by RenderAttach. For each pose, Build writes skinned vertices into the output slot,
// or WiiSkinRenderGPU hands the joints and palettes to the draw. Both read the geometry's
// `skinMat`, which starts null and has to be pointed at the model's joints first.
constexpr uint32_t kSkinSectorLight = 0xFFFFFFFF; // skinned geometry takes no light sector
// Entry 0 of the map is the output slot that Build fills, so static stream 1 is looked up at entry
// 5. This has to agree with the layout of the record's buffer map.
constexpr int kSkinStaticSlotBase = 4;            // buffer-map entry of static stream 0

} // namespace

// --- SkinGeometry ------------------------------------------------------------------

void SkinGeometry::RenderAttach()
{
    // The cast is unchecked, so the geometry's builder must be a SkinBuilder. The output slot,
    // bufferMap[0], is left alone here because its vertices belong to one model and come from
    // Build.
    const SkinBuilder& owner = *static_cast<const SkinBuilder*>(builder);
    for (int i = 0; i < owner.indexLodCount; ++i)
        indexLods[i].indexBuffer = owner.indexLods[i].indexBuffer.bufferObj;
    for (int i = 0; i < owner.staticVertexBufferCount; ++i)
        vertexBuffers[owner.bufferMap[kSkinStaticSlotBase + i]] = owner.staticVertexBuffers[i].bufferObj;
}

void SkinGeometry::ComputeBounds(Math::Vector4& outSphere, BroadBound& outBox, const Math::Matrix43& objectMatrix,
                                 void* scratch, int)
{
    // An early return leaves both outputs as the caller passed them. Without scratch the flag also
    // stays set, so a later call that brings scratch still computes the bound.
    if (!dirtyBound || !scratch)
        return;
    const SkinBuilder& owner = *static_cast<const SkinBuilder*>(builder);
    SkinComputeBounds(owner.boneSpheres, skinMat, objectMatrix, static_cast<Math::Vector4*>(scratch), outSphere,
                      outBox.lower, outBox.upper);
    dirtyBound = false;
}

bool SkinGeometry::WiiSkinRenderGPU(const Renderable3D& renderable, const Viewport& viewport, SkinPaletteCase drawCase)
{
    SkinPaletteView view;
    view.drawCase = drawCase;
    renderable.ComputeObjectMatrix(view.object, viewport);
    view.view = viewport.invCameraMat;
    view.recipScale = renderable.xform->recipScale;
    // The buckets are set while a shadow is drawn; outside one the projections
    // change nothing.
    const auto* cast = static_cast<const ProjectShadowView::Bucket*>(renderable.projectShadowCast);
    const auto* receive = static_cast<const ProjectShadowView::Bucket*>(renderable.projectShadowReceive);
    // A renderable outside a shadow has no bucket, so the identity stands in and the view always
    // carries a defined matrix.
    view.castMatrix = cast ? cast->castMatrix : Math::_matIdentity;
    view.receiveMatrix = receive ? receive->receiveMatrix : Math::_matIdentity;

    SkinPaletteSet set;
    set.palettes = wiiPaletteList;
    set.paletteCount = wiiPaletteCount;
    // Index level 0 is the one drawn on this path, whatever `indexLodCount` says.
    set.list = indexLods[0].indexBuffer.handle.displayList;
    set.listSize = indexLods[0].indexBuffer.handle.Size();
    set.jointCount = jointCount;
    set.vbones = wiiVBoneList;
    set.vboneCount = wiiVBoneCount;
    return SkinDrawPalettes(view, skinMat, set);
}

// --- SkinBuilder -------------------------------------------------------------------

void SkinBuilder::Create(const GeometryDesc& desc, const SkinBuilderDesc& skin)
{
    effect = desc.effect;
    material = desc.material;
    paramData = desc.paramData;
    shaderContextList = desc.shaderContextList;
    primType = desc.primType;
    bbound = desc.boundAABB;
    boundSphere = desc.boundSphere;
    viewAttrib = desc.viewAttrib;
    offDist = desc.offDist;
    vertLodDist = desc.vertLodDist;
    wiiIndexStride = desc.wiiIndexStride;
    wiiIndexSkin = desc.wiiIndexSkin;
    rendParamData = desc.rendParamData;
    rendParamSize = desc.rendParamSize;

    vertexCount = skin.vertexCount;
    indexLodCount = skin.indexLodCount;
    // Runs over all the levels a geometry can have, not just `indexLodCount`, so unused ones also
    // get a created holder and a zero size. The cast to IndexLODCounts assigns the counts alone
    // and keeps the holder just created.
    for (int i = 0; i < Geometry::kMaxIndexLods; ++i)
    {
        indexLods[i].indexBuffer.Create();
        static_cast<IndexLODCounts&>(indexLods[i]) = skin.indexLods[i];
        indexBufferSizes[i] = 0;
    }
    staticVertexBuffers = skin.staticVertexBuffers;
    staticVertexBufferSizes = skin.staticVertexBufferSizes;
    staticVertexBufferCount = skin.staticVertexBufferCount;
    // One slot for the skinned output plus one per static stream: two static streams give three
    // slots.
    vertexBufferCount = 1 + skin.staticVertexBufferCount;
    jointCount = skin.jointCount;
    posInput = skin.posInput;
    posInputSize = skin.posInputSize;
    dynConfig = static_cast<int8_t>(skin.dynConfig);
    bufferMap = skin.bufferMap;
    sections = skin.sections;
    sectionCount = static_cast<int16_t>(skin.sectionCount);
    morphData = skin.morphData;
    morphCount = skin.morphCount;
    boneSpheres = skin.boneSpheres;
    geomFlags = skin.geomFlags;
    wiiPaletteList = skin.wiiPaletteList;
    wiiPaletteCount = skin.wiiPaletteCount;
}

void SkinBuilder::RenderDetach()
{
    // BuffersBound looks at index level 0 alone and takes it to speak for every level and static
    // stream, so they must be bound and unbound together.
    if (BuffersBound())
        UnbindBuffers();
}

void SkinBuilder::SetStaticBuffers(void* const* indexLists, void* const* vertexLists)
{
    if (BuffersBound())
        UnbindBuffers();
    // The byte sizes are read from the builder's arrays, so they must be filled in before this
    // call. Geometries that already exist are not touched; they take over the new buffer objects
    // in RenderAttach.
    for (int i = 0; i < indexLodCount; ++i)
        indexLods[i].indexBuffer.BindBuffer(indexLists[i], indexBufferSizes[i]);
    for (int i = 0; i < staticVertexBufferCount; ++i)
        staticVertexBuffers[i].BindBuffer(vertexLists[i], staticVertexBufferSizes[i]);
}

void SkinBuilder::UnbindBuffers()
{
    for (int i = 0; i < indexLodCount; ++i)
        indexLods[i].indexBuffer.UnbindBuffer();
    for (int i = 0; i < staticVertexBufferCount; ++i)
        staticVertexBuffers[i].UnbindBuffer();
}

void SkinBuilder::Build(Geometry* geometry)
{
    // A negative configuration means there is no output to build, and the geometry's slots stay as
    // they are.
    if (dynConfig < 0)
        return;
    auto* skinned = static_cast<SkinGeometry*>(geometry);
    SkinBuildSource source;
    source.dynConfig = dynConfig;
    source.vertexCount = vertexCount;
    source.input = {sections, sectionCount, posInput};
    source.posInputSize = posInputSize;
    source.morphs = morphData;
    source.morphCount = morphCount;
    VertexBuffer out;
    // The slot changes only on success, so a failed build never leaves the geometry pointing at an
    // empty buffer.
    if (SkinBuild(g_renderBuildBuffer, source, skinned->skinMat, skinned->morphWeights, out))
        skinned->SetVertexBuffer(bufferMap[0], out);
}

int SkinBuilder::GetCreateGeometrySize(int& align) const
{
    align = alignof(SkinGeometry);
    // Must match what CreateGeometry takes from the allocator: with two static streams, one
    // SkinGeometry and three VertexBuffers.
    return static_cast<int>(sizeof(SkinGeometry) + sizeof(VertexBuffer) * static_cast<size_t>(vertexBufferCount));
}

Geometry* SkinBuilder::CreateGeometry(Memory::StackAllocator& allocator)
{
    // Both allocations come before the constructor runs, so a failure returns null with no object
    // to destroy. The order, geometry then slots, follows GetCreateGeometrySize.
    void* memory = allocator.Alloc(sizeof(SkinGeometry));
    VertexBuffer* slots = memory ? Memory::NewArray<VertexBuffer>(allocator, eMemMgrTag_Model,
                                                                  static_cast<unsigned long>(vertexBufferCount))
                                 : nullptr;
    if (!slots)
        return nullptr;
    auto* geometry = new (memory) SkinGeometry();
    geometry->Create(this, effect, material, paramData, shaderContextList, primType, vertexCount,
                     indexLods[0].primCount, indexLods[0].triCount, indexLods[0].indexCount, slots, vertexBufferCount,
                     static_cast<uint8_t>(geomFlags), kSkinSectorLight);
    // The bind-pose bound serves until ComputeBounds runs; `dirtyBound` is set below so that the
    // first call with scratch replaces it with the bound of the actual pose.
    geometry->SetBroadBound(bbound, boundSphere);
    geometry->offDist = offDist;
    geometry->vertLodDist = vertLodDist;
    geometry->jointCount = jointCount;
    geometry->wiiPaletteCount = wiiPaletteCount;
    geometry->wiiPaletteList = wiiPaletteList;
    geometry->wiiIndexStride = wiiIndexStride;
    geometry->wiiIndexSkin = wiiIndexSkin;
    geometry->dirtyBound = true;
    geometry->indexLodCount = indexLodCount;
    for (int i = 0; i < indexLodCount; ++i)
    {
        // The builder's level keeps a buffer holder where the geometry's keeps the buffer object,
        // so the counts and the buffer are copied separately.
        static_cast<IndexLODCounts&>(geometry->indexLods[i]) = indexLods[i];
        geometry->indexLods[i].indexBuffer = indexLods[i].indexBuffer.bufferObj;
    }
    return geometry;
}

Renderable3D* SkinBuilder::CreateRenderable(Memory::StackAllocator& allocator, Geometry* geometry,
                                            const Effect::ParamData* params)
{
    return NewRenderable(allocator, geometry, params, nullptr, viewAttrib);
}

bool CreateSkinBuilder(SkinBuilder& builder, const World::SkinGeometryAsset& record, GeometryDesc desc,
                       FixedVertexBuffer* staticVertexBuffers, int* staticVertexBufferSizes, const GeometryBlobs& blobs,
                       std::string* error)
{
    // `desc` is a by-value copy, so the caller's description stays unchanged. This is the only
    // failure, and it happens before the builder is touched.
    if (!ReadGeometryDesc(record, desc, error))
        return false;
    SkinBuilderDesc skin;
    skin.vertexCount = record.vertexCount.get();
    skin.indexLodCount = record.lodCount.get();
    for (int i = 0; i < skin.indexLodCount; ++i)
        skin.indexLods[i] = ReadIndexLODCounts(record.lods.Get()[i]);
    skin.staticVertexBuffers = staticVertexBuffers;
    skin.staticVertexBufferSizes = staticVertexBufferSizes;
    skin.staticVertexBufferCount = record.staticStreamCount.get();
    skin.jointCount = record.jointCount.get();
    const int input = record.dynStreamMap[0].get();
    // A negative stream index means no skinning input: `posInput` stays null and its size zero.
    if (input >= 0)
    {
        skin.posInput = static_cast<const uint8_t*>(blobs.streams[input]);
        skin.posInputSize = blobs.streamSizes[input];
    }
    skin.dynConfig = record.dynConfig.get();
    // From here on the builder keeps pointers to the record's arrays rather than copies, so that
    // data must outlive the builder and its geometries.
    skin.bufferMap = reinterpret_cast<const uint8_t*>(record.skinBufferMap.Get());
    skin.sections = record.influenceSections.Get();
    skin.sectionCount = record.influenceSectionCount.get();
    skin.morphData = record.morphList.Get();
    skin.morphCount = record.morphCount.get();
    skin.boneSpheres = {record.animBoundSphereData.Get(),
                        reinterpret_cast<const uint8_t*>(record.animBoundBoneIndexData.Get()),
                        record.animBoundDataCount.get()};
    skin.geomFlags = record.flags.get();
    skin.wiiPaletteList = record.wiiPaletteList.Get();
    skin.wiiPaletteCount = record.wiiPaletteCount.get();
    // Has to come before the sizes are stored, since Create zeroes `indexBufferSizes`;
    // SetStaticBuffers comes last because it reads them.
    builder.Create(desc, skin);

    void* staticLists[256];
    for (int i = 0; i < skin.staticVertexBufferCount; ++i)
    {
        // Static streams are numbered apart from the record's streams: if entry 1 of the map is 3,
        // static stream 1 takes the data and stride of stream 3. With 300 vertices and a stride of
        // 12 its size is 3600 bytes, written to the array the builder already points at.
        const int stream = record.staticStreamMap.Get()[i].get();
        staticLists[i] = blobs.streams[stream];
        staticVertexBufferSizes[i] = skin.vertexCount * record.streams.Get()[stream].stride.get();
    }
    for (int i = 0; i < skin.indexLodCount; ++i)
        builder.indexBufferSizes[i] = blobs.listSizes[i];
    builder.SetStaticBuffers(blobs.lists, staticLists);
    return true;
}

} // namespace Graphics
