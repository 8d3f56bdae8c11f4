// Immediate geometry entities, the frame's geometry and renderable, the
// contexts of the three vertex layouts, immediate instances and the user
// interface's image quad.
#include "Engine/Entities/ImmediateGeometry.h"

#include "Engine/Graphics/BuildMemory.h"
#include "Engine/Graphics/Effect.h"
#include "Engine/Graphics/Sampler.h"
#include "Engine/Graphics/Scene.h"
#include "Engine/Graphics/SceneGraph.h"
#include "Engine/Graphics/Shader.h"
#include "Engine/Memory/Allocators.h"
#include "Engine/Memory/BlockLayout.h"
#include "Engine/World/ModelInstanceArticle.h"
#include "Platform/OS/OS.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace World {

namespace {

// The pieces of one frame block: the renderable, its parameter block, the
// transform when asked, the geometry and its one vertex-buffer slot.
struct FrameBlock
{
    // These pointers stay null while Carve only measures, and transform also stays null when none
    // is asked for. The block's pieces are raw memory until CreateFrameGeometry constructs objects
    // in them.
    Graphics::Renderable3D* renderable = nullptr;
    void* params = nullptr;
    Graphics::Renderable3DTransform* transform = nullptr;
    ImmediateGeometry* geometry = nullptr;
    Graphics::VertexBuffer* vertexBuffer = nullptr;

    // Runs once to measure and once to place. Both passes must get the same arguments and take the
    // pieces in the same order, or the placed pieces would not fit the size that was allocated.
    void Carve(Memory::BlockLayout& layout, bool withTransform, int paramSize, int vertexBuffers = 1)
    {
        renderable = layout.Take<Graphics::Renderable3D>(1, 16);
        params = layout.Take(size_t(paramSize), 16);
        if (withTransform)
            transform = layout.Take<Graphics::Renderable3DTransform>(1, 16);
        geometry = layout.Take<ImmediateGeometry>();
        vertexBuffer = layout.Take<Graphics::VertexBuffer>(size_t(vertexBuffers));
    }
};

// A layout made without memory only adds up sizes and padding, so carving a throwaway block
// through it yields the bytes that a real carve will need.
size_t FrameBlockSize(bool withTransform, int paramSize, int vertexBuffers = 1)
{
    Memory::BlockLayout measure;
    FrameBlock().Carve(measure, withTransform, paramSize, vertexBuffers);
    return measure.Size();
}

// The frame block: from the preallocated area when it has one, else from the
// frame's allocator (the render frame's has no capacity on this system, so a
// render-side context needs its own area).
void* TakeFrameBlock(size_t size, ImmediatePrealloc& prealloc, bool isRenderThread)
{
    if (prealloc.geomMem)
    {
        // The start is rounded up to 16 because the renderable, the first piece, needs that
        // alignment: with 20 bytes used the block starts at 32, with 32 used it starts at 32.
        const int start = (prealloc.geomMemUsed + 15) & ~15;
        // The sum is made in 64 bits so that a large size cannot wrap past the test. A refused
        // request leaves geomMemUsed as it was, so a smaller block may still fit later.
        if (int64_t{start} + int64_t(size) > prealloc.geomMemSize)
            return nullptr;
        // The alignment padding is counted as used too: from 20 bytes used, a block of 100 takes
        // the count to 132.
        prealloc.geomMemUsed = start + int(size);
        return prealloc.geomMem + start;
    }
    Memory::SingleBufferAllocator& frame = isRenderThread ? Memory::renderFrameAllocator : Memory::updateFrameAllocator;
    return frame.AllocAligned(size, 16);
}

// Vertex memory from the preallocated vertex area or the build memory.
void* TakeVertices(Graphics::VertexBuffer& out, int bytes, ImmediatePrealloc& prealloc)
{
    if (prealloc.vertexMem)
    {
        // A negative result means failure. The used count advances only on success, and by what
        // the call reports rather than by the requested bytes.
        const int used = Graphics::Alloc(prealloc.vertexMem, prealloc.vertexMemUsed, prealloc.vertexMemSize, bytes, out);
        if (used < 0)
            return nullptr;
        prealloc.vertexMemUsed += used;
        return out.handle;
    }
    return Graphics::g_renderBuildBuffer.Alloc(out, bytes);
}

// A one-draw list of `count` entries of `stride` bytes from the preallocated
// index area or the build memory; where its entries go (after the header).
uint8_t* TakeList(Graphics::IndexBuffer& out, int count, int stride, Graphics::PrimitiveType primType,
                  ImmediatePrealloc& prealloc)
{
    if (prealloc.indexMem)
    {
        // The count, not the byte size, is passed here together with the stride; the area keeps
        // its own used count, separate from those of the vertex and geometry areas.
        const int used = Graphics::Alloc(prealloc.indexMem, prealloc.indexMemUsed, prealloc.indexMemCount, count, out,
                                         stride, primType);
        if (used < 0)
            return nullptr;
        prealloc.indexMemUsed += used;
        // The handle points at the start of the display list, whose header is 4 bytes, so the
        // caller's first entry goes right behind it.
        return out.handle.displayList + 4;
    }
    return Graphics::g_renderBuildBuffer.Alloc(out, count, stride, primType);
}

} // namespace

// --- The frame's geometry ---------------------------------------------------------------------

bool ImmediateGeometry::Create(Graphics::Effect* effect_, Graphics::Material* material_,
                               Graphics::Effect::ParamData* paramData_, void** shaderContextList_,
                               Graphics::PrimitiveType primType_, int vertexCount_, int primCount, int indexCount,
                               Graphics::VertexBuffer* vertexBuffers_, int vertexBufferCount_, int vertexSize,
                               ImmediatePrealloc& prealloc, ImmediateGeometryContext& ctx)
{
    Geometry::Create(nullptr, effect_, material_, paramData_, shaderContextList_, primType_, vertexCount_, primCount,
                     0, indexCount, vertexBuffers_, vertexBufferCount_, 7, 0xFFFFFFFF);
    // The vertices are written only after this returns, so no real bound can be computed here. The
    // box starts inside out, its first corner at +1e38 and its second at -1e38, the sphere gets a
    // 1e38 extent, and the bound is flagged as degenerate.
    bbound = {Math::Vector(1.0e38f, 1.0e38f, 1.0e38f), Math::Vector(-1.0e38f, -1.0e38f, -1.0e38f)};
    boundSphere = Math::Vector4(0.0f, 0.0f, 0.0f, 1.0e38f);
    degenerateBound = true;
    // With indices, the vertices go to their own buffer and the draw list holds only indices.
    // Without them, the vertices are written straight into the draw list.
    if (indexCount > 0)
    {
        const Graphics::Shader* shader = effect_->GetShaderObject(0);
        wiiDirect = false;
        // Each vertex in the list carries one 16-bit index per vertex channel of the shader, so 3
        // channels give a stride of 6 bytes. Without a shader object one channel is assumed,
        // giving 2.
        ctx.indexStride = int16_t(2 * (shader ? shader->vertexChannelCount : 1));
        ctx.flushVertexData = true;
        ctx.vertexData = TakeVertices(vertexBuffers[0], vertexCount_ * vertexSize, prealloc);
        // The list is not requested once the vertex memory has failed, so indexData is null in
        // that case as well and the return below reports the failure.
        uint8_t* list = ctx.vertexData
                            ? TakeList(indexLods[0].indexBuffer, indexCount, ctx.indexStride, primType_, prealloc)
                            : nullptr;
        ctx.indexData = reinterpret_cast<be<uint16_t>*>(list);
        // The geometry keeps its stride in eight bits, here the index stride and in the direct
        // case the vertex size, so either must stay below 256.
        wiiIndexStride = uint8_t(ctx.indexStride);
        return ctx.vertexData && list;
    }
    wiiDirect = true;
    // A zero stride marks direct geometry for ImmediateContext::Commit, which then has no indices
    // to spread.
    ctx.indexStride = 0;
    ctx.flushVertexData = false;
    // The list has one entry per vertex, each vertexSize bytes long, and the caller's vertex
    // pointer leads right into it. The vertex buffer slot is left as constructed.
    ctx.vertexData = TakeList(indexLods[0].indexBuffer, vertexCount_, vertexSize, primType_, prealloc);
    ctx.indexData = nullptr;
    wiiIndexStride = uint8_t(vertexSize);
    return ctx.vertexData != nullptr;
}

// Only the destructor runs, because the object was placed inside a frame block or a preallocated
// area and has no allocation of its own to free. Nothing may use the geometry afterwards.
void ImmediateGeometry::RenderDetach()
{
    this->~ImmediateGeometry();
}

// Handed over when a frame renderable is attached as a temporary node, so the node must be a
// Renderable3D. It leaves its scene before it is destroyed, or the scene would keep a pointer to a
// dead object. Its memory belongs to the frame block and is not freed here.
void ImmediateGeometry::DetachCallback(Graphics::Node* node)
{
    auto* renderable = static_cast<Graphics::Renderable3D*>(node);
    if (renderable->scene)
        renderable->scene->RemoveRenderable(renderable);
    renderable->~Renderable3D();
}

// --- Geometry entities ------------------------------------------------------------------------

Entity* ImmediateGeometryEntity::Create(EntityHandleBase* handle, ImmediateGeometryAsset* record)
{
    GeometryParams::Reservation reservation;
    if (!GeometryParams::Reserve(reservation, *record, handle))
        return nullptr;
    // This scratch object only measures. It must take the same pieces in the same order as the
    // entity's own carve below, since the block is allocated at exactly the measured size.
    GeometryParams scratch;
    Memory::BlockLayout measure;
    measure.Take<ImmediateGeometryEntity>();
    scratch.Carve(measure, reservation);
    void* memory = AllocEntityBlock(measure.Size(), 16, eMemMgrTag_Immediate);
    if (!memory)
    {
        // The reservation still holds the material here, as params.Create has not taken it over
        // yet, so it has to be given back by hand.
        reservation.material.Release();
        return nullptr;
    }
    Memory::BlockLayout layout(memory, measure.Size());
    auto* entity = new (layout.Take<ImmediateGeometryEntity>()) ImmediateGeometryEntity(handle);
    // Carving comes before Create, which fills the blocks and lists placed here.
    entity->params.Carve(layout, reservation);
    entity->params.Create(reservation, *record, handle);
    // ImmediateContext::Create compares this with the hash of its vertex type and refuses the
    // geometry when they differ.
    entity->vertexDeclHash = record->vertexDeclHash.get();
    return entity;
}

void ImmediateGeometryEntity::Deactivate()
{
    // The parameters go first because their cargos and blocks lie inside the entity's block, which
    // the next call destroys.
    params.Deactivate();
    DestroyEntityBlock(this);
}

// Tells a caller how far a preallocated area must grow for one more frame block placed at offset.
// The padding up to 16 is included, matching TakeFrameBlock: at offset 20 the result is 12 bytes
// of padding plus the block.
int ImmediateGeometryEntity::GetAllocSizeRenderableImmediate(bool withTransform, int paramSize, int offset, int count)
{
    const int start = (offset + 15) & ~15;
    return start - offset + int(FrameBlockSize(withTransform, paramSize, count));
}

// Takes one frame block for the renderable, its parameters, the optional transform and the
// geometry, then lets the geometry take its vertex and list memory. Returns null when either step
// runs out; on success ctx says where the caller writes vertices and indices before the commit.
ImmediateGeometry* ImmediateGeometryEntity::CreateFrameGeometry(int vertexCount, int primCount, int indexCount,
                                                                int vertexSize,
                                                                Graphics::Renderable3DTransform** outTransform,
                                                                Graphics::PrimitiveType primType,
                                                                ImmediatePrealloc& prealloc,
                                                                ImmediateGeometryContext& ctx)
{
    const bool withTransform = outTransform != nullptr;
    const size_t size = FrameBlockSize(withTransform, params.rendParamSize);
    void* memory = TakeFrameBlock(size, prealloc, ctx.isRenderThread);
    if (!memory)
        return nullptr;
    Memory::BlockLayout layout(memory, size);
    FrameBlock block;
    block.Carve(layout, withTransform, params.rendParamSize);
    // Each frame renderable gets its own copy of the entity's renderable-level parameters, so an
    // instance or an override can change them without touching the entity or other renderables.
    if (params.rendParamSize > 0)
        std::memcpy(block.params, params.rendParamData, size_t(params.rendParamSize));
    // This is set before the geometry is created, so the caller can receive a transform even when
    // null is returned. It should be used only if the call succeeded.
    if (withTransform)
        *outTransform = new (block.transform) Graphics::Renderable3DTransform();
    auto* geometry = new (block.geometry) ImmediateGeometry();
    auto* vertexBuffer = new (block.vertexBuffer) Graphics::VertexBuffer();
    Graphics::Effect* effect = params.GetEffect();
    if (!geometry->Create(effect, &params.material.Get()->material,
                          static_cast<Graphics::Effect::ParamData*>(params.geomParamData),
                          static_cast<void**>(params.shaderContextList), primType, vertexCount, primCount, indexCount,
                          vertexBuffer, 1, vertexSize, prealloc, ctx))
        return nullptr;
    renderable = new (block.renderable) Graphics::Renderable3D();
    renderable->Create(geometry, static_cast<Graphics::Effect::ParamData*>(block.params), nullptr);
    // CommitFrameGeometry finds the renderable through this link. The entity's own renderable
    // member is replaced by each call, so it cannot tell several pending geometries apart.
    geometry->frameRenderable = renderable;
    return geometry;
}

Graphics::Renderable3D* ImmediateGeometryEntity::CommitFrameGeometry(ImmediateGeometry* geometry,
                                                                     ImmediateGeometryContext& ctx)
{
    Graphics::Renderable3D* frameRenderable = geometry ? geometry->frameRenderable : nullptr;
    if (!frameRenderable)
        return nullptr;
    // On the render thread both nodes are marked attached, registered as temporary and
    // render-attached at once. The geometry goes before the renderable that uses it.
    if (ctx.isRenderThread)
    {
        geometry->attached = true;
        Graphics::SceneGraph::AttachTemporaryNode(geometry, nullptr);
        geometry->RenderAttach();
        frameRenderable->attached = true;
        Graphics::SceneGraph::AttachTemporaryNode(frameRenderable, &ImmediateGeometry::DetachCallback);
        frameRenderable->RenderAttach();
    }
    else
    {
        // On the update side only the geometry is attached here. The renderable follows in
        // AddToScene, so a committed renderable that is not added there has not been attached by
        // this class.
        geometry->AttachTemporary(nullptr);
    }
    frameRenderable->SetViewAttrib({1});
    return frameRenderable;
}

void ImmediateGeometryEntity::AddToScene(Graphics::Scene* scene, Graphics::Renderable3D* frameRenderable,
                                         const ImmediateGeometryContext& ctx)
{
    ApplyTextureAlphaScale(*frameRenderable);
    if (ctx.isRenderThread)
    {
        // The renderable was already attached by the commit on this thread, so it only needs to
        // join the scene.
        scene->AddRenderable(frameRenderable);
        return;
    }
    // The detach callback is registered here for the update side; it later takes the renderable
    // out of the scene and destroys it.
    frameRenderable->AttachTemporary(&ImmediateGeometry::DetachCallback);
    scene->AmendAddRenderable(frameRenderable);
}

// --- Prototypes -------------------------------------------------------------------------------

Entity* ImmediatePrototypeEntity::Create(EntityHandleBase* handle, ImmediatePrototypeAsset* record)
{
    const int count = record->geomCount.get();
    Memory::BlockLayout measure;
    measure.Take<ImmediatePrototypeEntity>();
    // The handle array lies directly in the entity's block, sized by the record's count, so it
    // needs no allocation or release of its own.
    measure.Take<EntityHandleBase*>(size_t(count));
    void* memory = AllocEntityBlock(measure.Size(), 16, eMemMgrTag_Immediate);
    if (!memory)
        return nullptr;
    Memory::BlockLayout layout(memory, measure.Size());
    auto* entity = new (layout.Take<ImmediatePrototypeEntity>()) ImmediatePrototypeEntity(handle);
    entity->geometries = layout.Take<EntityHandleBase*>(size_t(count));
    entity->geomCount = count;
    bool complete = true;
    // The loop goes on after a failure so that each slot ends up holding either a handle or null.
    // Deactivate walks the whole array and must not meet an unset slot.
    for (int i = 0; i < count; ++i)
    {
        entity->geometries[i] = ActivateUid(record->Geometries()[size_t(i)].Get(), RTTID_IMMEDIATEGEOMETRY, handle,
                                            "an immediate geometry");
        complete = complete && entity->geometries[i];
    }
    if (!complete)
    {
        // This releases the geometries that did activate and also destroys the block, so the
        // entity must not be touched afterwards.
        entity->Deactivate();
        return nullptr;
    }
    return entity;
}

void ImmediatePrototypeEntity::Deactivate()
{
    // The handles are released first because their array is part of the block destroyed below.
    for (int i = 0; i < geomCount; ++i)
        ReleaseHandle(geometries[i]);
    DestroyEntityBlock(this);
}

// Any index may be passed: one outside the array or an empty slot gives null. The instance code
// relies on this when an asset sets more renderables than the prototype has geometries.
ImmediateGeometryEntity* ImmediatePrototypeEntity::GetImmediateGeometry(int i) const
{
    return i >= 0 && i < geomCount && geometries[i] ? static_cast<ImmediateGeometryEntity*>(geometries[i]->entity)
                                                      : nullptr;
}

// --- Contexts ---------------------------------------------------------------------------------

template <class T>
void ImmediateContext<T>::Create(ImmediatePrototypeEntity* proto, int geomIndex, int vertexCount_, int primCount_,
                                 int indexCount_, bool isRenderThread, ImmediatePrealloc* prealloc,
                                 Graphics::Renderable3DTransform** outTransform, Graphics::PrimitiveType primType)
{
    vertexCount = vertexCount_;
    primCount = primCount_;
    indexCount = indexCount_;
    state = STATE_Constructed;
    verts = nullptr;
    indices = nullptr;
    geom = nullptr;
    // Starting from a fresh context clears pointers and strides left by an earlier use; the thread
    // flag must be set again before the frame geometry is made, as it picks the allocator.
    igeomCtxt = ImmediateGeometryContext();
    igeomCtxt.isRenderThread = isRenderThread;
    geomEnt = proto ? proto->GetImmediateGeometry(geomIndex) : nullptr;
    // The hash must match because sizeof(T) becomes the vertex stride and the memory is later
    // written through a T pointer. Another layout would make the draw read the vertices wrongly.
    if (geomEnt && geomEnt->vertexDeclHash == T::kHash)
    {
        // Stands in when the caller brings no preallocated areas, so the memory comes from the
        // frame's allocator and the build memory instead.
        ImmediatePrealloc frameOnly;
        geom = geomEnt->CreateFrameGeometry(vertexCount, primCount, indexCount, int(sizeof(T)), outTransform, primType,
                                            prealloc ? *prealloc : frameOnly, igeomCtxt);
    }
    if (!geom)
    {
        state = STATE_ERROR;
        return;
    }
    // On success verts has room for vertexCount vertices, in the vertex buffer or inside the draw
    // list. indices is null unless an index count was given, so it may be written only for indexed
    // geometry.
    verts = static_cast<T*>(igeomCtxt.vertexData);
    indices = igeomCtxt.indexData;
}

template <class T>
Graphics::Renderable3D* ImmediateContext<T>::Commit()
{
    if (state == STATE_ERROR)
        return nullptr;
    // Call this once, after all vertices and indices are written. The state is not tested for an
    // earlier commit, and a second pass would spread the already spread indices again.
    state = STATE_Committed;
    // One index per vertex was written; the list takes one per attribute.
    // Walking backwards, no index is overwritten before it is read.
    const int perVertex = igeomCtxt.indexStride / 2;
    if (perVertex > 1)
    {
        // With 3 indices per vertex and 6 vertices, index 5 goes to slots 15 to 17, index 4 to 12
        // to 14, and index 0 last to slots 0 to 2. Each write lands at or above the slot just
        // read, so the lower, unread ones stay intact.
        for (int i = indexCount - 1; i >= 0; --i)
        {
            const be<uint16_t> index = indices[i];
            for (int k = 0; k < perVertex; ++k)
                indices[i * perVertex + k] = index;
        }
    }
    // The host has no data cache to flush before the graphics processor reads.
    Graphics::Renderable3D* renderable = geomEnt->CommitFrameGeometry(geom, igeomCtxt);
    // The error state makes a later AddToScene do nothing, as it does after a failed Create.
    if (!renderable)
        state = STATE_ERROR;
    return renderable;
}

template <class T>
void ImmediateContext<T>::AddToScene(Graphics::Scene* scene, Graphics::Renderable3D* renderable)
{
    if (state == STATE_ERROR || !renderable || !scene)
        return;
    state = STATE_Added;
    geomEnt->AddToScene(scene, renderable, igeomCtxt);
}

// The template's members are defined in this source file, so other files can link only against the
// vertex types instantiated here. A new vertex type needs its own line.
template class ImmediateContext<Sext::ImmediateVertex>;
template class ImmediateContext<Sext::VertexUV>;
template class ImmediateContext<Sext::VertexPos>;
template class ImmediateContext<Sext::DecalVertex>;

// --- Instances --------------------------------------------------------------------------------

namespace {

// The renderable-level formats and block size of renderable r's geometry.
const Graphics::Effect* InstanceEffect(const ImmediatePrototypeEntity& proto, int r)
{
    const ImmediateGeometryEntity* geometry = proto.GetImmediateGeometry(r);
    return geometry ? geometry->params.GetEffect() : nullptr;
}

int InstanceParamSize(const ImmediatePrototypeEntity& proto, int r)
{
    const Graphics::Effect* effect = InstanceEffect(proto, r);
    // Rounded up so that the blocks can follow one another on 16-byte boundaries: 20 bytes of data
    // take 32. A renderable without a geometry or an effect takes 0.
    return effect ? RoundUp16(effect->params[Graphics::Effect::EXPOSURE_RENDERABLE].dataSize) : 0;
}

// The pieces of an instance's data: per renderable its cargo, block pointer
// and size, then the cargos' texture lists and the blocks.
struct InstanceBlock
{
    ShaderEntity::ParamCargo* cargos = nullptr;
    void** datas = nullptr;
    int* sizes = nullptr;

    // Carving (not measuring), each cargo is made over its texture list.
    void Carve(Memory::BlockLayout& layout, const ImmediatePrototypeEntity& proto, int rendCount,
               const ShaderEntity::ParamCargo::CreateInfo* cargoInfos)
    {
        cargos = layout.Take<ShaderEntity::ParamCargo>(size_t(rendCount));
        datas = layout.Take<void*>(size_t(rendCount));
        sizes = layout.Take<int>(size_t(rendCount));
        // The texture lists all come before the parameter blocks. Measuring and placing share this
        // code, and a null cargos array is what tells the measuring pass to construct nothing.
        for (int r = 0; r < rendCount; ++r)
        {
            void* list = layout.Take(size_t(cargoInfos[r].bufferSize), alignof(void*));
            if (cargos)
                (new (&cargos[r]) ShaderEntity::ParamCargo())->Create(list, cargoInfos[r]);
        }
        for (int r = 0; r < rendCount; ++r)
        {
            void* data = layout.Take(size_t(InstanceParamSize(proto, r)), 16);
            if (datas)
                datas[r] = data;
        }
    }
};

} // namespace

void ImmediateInstanceArticle::GetCreateInfo(CreateInfo& info, ShaderEntity::ParamCargo::CreateInfo* cargoInfos,
                                             EntityHandleBase* handle, const ImmediateInstanceAsset& asset)
{
    info = CreateInfo();
    // A given handle decides the prototype; the asset's own identifier is used only without one.
    const uint64_t uid = handle ? handle->blobUID : asset.immediatePrototypeID.Get();
    // The prototype stays active on behalf of the article, which must release it in Deactivate. If
    // it cannot be activated, info keeps its defaults and the article is later created empty.
    EntityHandleBase* proto = ActivateUid(uid, RTTID_IMMEDIATEMODEL, nullptr, "an immediate prototype");
    if (!proto)
        return;
    info.protoEnt = static_cast<ImmediatePrototypeEntity*>(proto->entity);
    const int rendCount = asset.rendCount.get();
    for (int r = 0; r < rendCount; ++r)
    {
        // The caller's cargoInfos must have room for rendCount entries, as one is filled for each
        // renderable.
        const RenderableSettingsAsset& settings = asset.rendSettings.Get()[r];
        ShaderEntity::ParamCargo::GetCreateInfo(cargoInfos[r], settings.rendParams.Get(),
                                                settings.rendParamCount.get());
        info.allParamCargoBufferSize += cargoInfos[r].bufferSize;
        info.allParamDataBufferSize = RoundUp16(info.allParamDataBufferSize) + InstanceParamSize(*info.protoEnt, r);
    }
    Memory::BlockLayout measure;
    // The block size is measured by the same carve that Create uses, not added up from the two
    // totals above, which leave out the arrays and the padding.
    InstanceBlock().Carve(measure, *info.protoEnt, rendCount, cargoInfos);
    info.memAlign = 16;
    info.memSize = int(measure.Size());
}

void ImmediateInstanceArticle::Create(void* memory, const CreateInfo& info,
                                      const ShaderEntity::ParamCargo::CreateInfo* cargoInfos,
                                      const ImmediateInstanceAsset& asset)
{
    protoEnt = info.protoEnt;
    // Without a prototype the article stays empty, and Deactivate then has nothing to release.
    if (!protoEnt)
        return;
    rendCount = asset.rendCount.get();
    memSize = info.memSize;
    Memory::BlockLayout layout(memory, size_t(info.memSize));
    InstanceBlock block;
    // This needs the same cargo infos and renderable count that GetCreateInfo measured with, or
    // the pieces would not match memSize.
    block.Carve(layout, *protoEnt, rendCount, cargoInfos);
    paramCargos = block.cargos;
    paramDatas = block.datas;
    paramSizes = block.sizes;
    for (int r = 0; r < rendCount; ++r)
    {
        const RenderableSettingsAsset& settings = asset.rendSettings.Get()[r];
        const MaterialParam* params = settings.rendParams.Get();
        const int count = settings.rendParamCount.get();
        ShaderEntity::ParamCargo& cargo = paramCargos[r];
        cargo.Activate(protoEnt->handle, params, count);
        paramSizes[r] = InstanceParamSize(*protoEnt, r);
        // A renderable index beyond the prototype's geometries has no effect and thus no parameter
        // format. Its cargo is still activated, its block has size 0, and the mismatch is reported
        // instead of failing the instance.
        if (const Graphics::Effect* effect = InstanceEffect(*protoEnt, r))
            cargo.LoadParamData(paramDatas[r], paramSizes[r], params, count,
                                effect->params[Graphics::Effect::EXPOSURE_RENDERABLE], protoEnt->handle);
        else
            OSReport("Render assets: an immediate instance of 0x%016llX sets renderable %d of a prototype of %d "
                     "geometries; it sets nothing there\n",
                     UidOf(protoEnt->handle), r, protoEnt->geomCount);
    }
}

ImmediateInstanceArticle* ImmediateInstanceArticle::BufferCreate(EntityHandleBase* handle,
                                                                 const ImmediateInstanceAsset& asset)
{
    const int rendCount = asset.rendCount.get();
    // The limit is the size of the stack array below. It is tested before the prototype is
    // activated, so a refusal has nothing to undo.
    if (rendCount > 256)
    {
        OSReport("Render assets: an immediate instance of %d renderables is more than 256; refused\n", rendCount);
        return nullptr;
    }
    ShaderEntity::ParamCargo::CreateInfo cargoInfos[256];
    CreateInfo info;
    GetCreateInfo(info, cargoInfos, handle, asset);
    // Article and data share one allocation, the data starting at the next multiple of 16: an
    // article of 40 bytes would put it at 48. A single free therefore releases both.
    const size_t dataAt = RoundUp16(int(sizeof(ImmediateInstanceArticle)));
    void* memory = AllocEntityBlock(dataAt + size_t(info.memSize), 16, eMemMgrTag_Immediate);
    if (!memory)
    {
        // GetCreateInfo has already activated the prototype, and with no article to own that
        // activation it must be ended here.
        if (info.protoEnt)
            info.protoEnt->handle->Deactivate();
        return nullptr;
    }
    auto* article = new (memory) ImmediateInstanceArticle();
    article->Create(static_cast<uint8_t*>(memory) + dataAt, info, cargoInfos, asset);
    return article;
}

void ImmediateInstanceArticle::BufferDestroy(ImmediateInstanceArticle* article)
{
    if (!article)
        return;
    // The order matters: the cargos and the prototype are released while the article's arrays are
    // still there, then the object is destroyed, then the shared block is freed.
    article->Deactivate();
    article->~ImmediateInstanceArticle();
    FreeEntityBlock(article);
}

void ImmediateInstanceArticle::Deactivate()
{
    // The prototype pointer doubles as the sign that something is held. Clearing it at the end
    // makes a second call harmless, and an article created empty returns here too.
    if (!protoEnt)
        return;
    for (int r = 0; r < rendCount; ++r)
        paramCargos[r].Deactivate();
    protoEnt->handle->Deactivate();
    protoEnt = nullptr;
}

// Replaces the renderable's parameter values with those of the instance's renderable r. An index
// out of range, or a renderable without parameters or an effect, is left unchanged.
void ImmediateInstanceArticle::ApplyToRenderable(Graphics::Renderable3D* renderable, int r) const
{
    if (r < 0 || r >= rendCount || !renderable->paramData || !renderable->geom->effect)
        return;
    const int blockSize = RoundUp16(renderable->geom->effect->params[Graphics::Effect::EXPOSURE_RENDERABLE].dataSize);
    // The renderable's effect may differ from the one the instance was sized for, so the smaller
    // size is copied: 48 bytes for a block of 32 copies 32.
    std::memcpy(renderable->paramData, paramDatas[r], size_t(std::min(paramSizes[r], blockSize)));
    // The copy has just overwritten the whole parameter block, so this has to come after it.
    renderable->InitLocalColorMultiplier();
}

// --- The interface's image quad ---------------------------------------------------------------

ImmediateRenderUIImage::ImmediateRenderUIImage(ImmediatePrototypeEntity* proto, bool isRenderThread,
                                               ImmediatePrealloc* prealloc)
{
    Graphics::Renderable3DTransform* transform = nullptr;
    // Uses the prototype's first geometry with 4 vertices, 2 triangles and 6 indices.
    immContext.Create(proto, 0, 4, 2, 6, isRenderThread, prealloc, &transform, Graphics::PRIMTYPE_TRIANGLELIST);
    // The transform pointer may have been filled in although the creation failed later, so it is
    // kept only when the context is usable.
    if (immContext.state != STATE_ERROR)
        xform = transform;
}

Graphics::Renderable3D* ImmediateRenderUIImage::Build(const ImmediateInstanceArticle* instance,
                                                      const Sext::UICorners* corners, const Math::Matrix43* transform,
                                                      uint16_t visibilityMask)
{
    if (immContext.state == STATE_ERROR)
        return nullptr;
    // Without corners the quad shows the whole texture in white.
    static const Sext::UICorners kWhole = [] {
        Sext::UICorners whole;
        const auto corner = [](Sext::UIVertex& v, float u, float t) {
            v.uCoordinate = u;
            v.vCoordinate = t;
            v.color = 0xFFFFFFFFu;
        };
        corner(whole.upperLeft, 0.0f, 1.0f);
        corner(whole.lowerLeft, 0.0f, 0.0f);
        corner(whole.lowerRight, 1.0f, 0.0f);
        corner(whole.upperRight, 1.0f, 1.0f);
        return whole;
    }();
    const Sext::UICorners& c = corners ? *corners : kWhole;
    // A unit square centred on the origin, so the transform alone gives its size and place. The
    // entries run lower left, upper left, lower right, upper right, and kIndices counts on that
    // order.
    const struct
    {
        float x, y;
        const Sext::UIVertex& corner;
    } quad[4] = {{-0.5f, -0.5f, c.lowerLeft}, {-0.5f, 0.5f, c.upperLeft}, {0.5f, -0.5f, c.lowerRight},
                 {0.5f, 0.5f, c.upperRight}};
    for (int i = 0; i < 4; ++i)
        immContext.verts[i].Assign(quad[i].x, quad[i].y, 0.0f, quad[i].corner.color.get(),
                                   quad[i].corner.uCoordinate.get(), quad[i].corner.vCoordinate.get());
    // The triangles are lower right, upper left, lower left and then upper left, lower right,
    // upper right. They share the diagonal between vertices 1 and 2, and both wind
    // counter-clockwise with y up.
    static const uint16_t kIndices[6] = {2, 1, 0, 1, 2, 3};
    // One index per vertex is enough here; the commit below spreads them over the vertex channels.
    for (int i = 0; i < 6; ++i)
        immContext.indices[i] = kIndices[i];
    Graphics::Renderable3D* renderable = immContext.Commit();
    if (!renderable)
        return nullptr;
    // Applied after the commit, which hands out the renderable, and only from the instance's
    // renderable 0, as the quad has a single geometry.
    if (instance)
        instance->ApplyToRenderable(renderable, 0);
    renderable->SetViewportVisibleMask(visibilityMask);
    // The matrix is copied into the transform of the frame block, so the caller's matrix need not
    // outlive this call. Without one, no transform is set on the renderable.
    if (transform && xform)
    {
        xform->worldMat = *transform;
        renderable->SetTransform(xform, true);
    }
    return renderable;
}

void ImmediateRenderUIImage::AddToScene(Graphics::Scene* scene, Graphics::Renderable3D* renderable)
{
    immContext.AddToScene(scene, renderable);
}

namespace {

// These objects register at program start, in their constructors, tying each record type name to
// the function that creates its entity.
Util::RTTID_CreateRegistration
    s_immediateGeometryCreate("ImmediateGeometry",
                              &CreateEntry<ImmediateGeometryAsset, &ImmediateGeometryEntity::Create>);
Util::RTTID_CreateRegistration
    s_immediateModelCreate("ImmediateModel", &CreateEntry<ImmediatePrototypeAsset, &ImmediatePrototypeEntity::Create>);

} // namespace

// Changes the texture for this one renderable. Nothing happens if it lacks a geometry, an effect
// or parameters, or if the effect has no renderable-level parameter of this name.
void OverrideDiffuseMap(Graphics::Renderable3D& renderable, Graphics::Texture* texture)
{
    if (!renderable.geom || !renderable.geom->effect || !renderable.paramData)
        return;
    const uint16_t handle = renderable.geom->effect->FindParam(Graphics::Effect::EXPOSURE_RENDERABLE, "diffuseMap");
    if (handle == Graphics::Effect::kNoParam)
        return;
    // The sampler is copied and only its texture replaced, so its other settings are kept when it
    // is written back.
    Graphics::Sampler sampler = *renderable.paramData->GetArray<Graphics::Sampler>(handle);
    sampler.texture = texture;
    renderable.SetEffectParam(handle, sampler);
}

} // namespace World
