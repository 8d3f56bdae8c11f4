// Geometry creation, the record's part of a geometry description, and what
// every builder does alike: the allocator forms of its creates and its
// renderables with their copied parameter blocks.
#include "Engine/Graphics/Geometry.h"

#include "Engine/Graphics/Renderable.h"
#include "Engine/Memory/Rounding.h"
#include "Engine/Memory/StackAllocator.h"
#include "Schema/Sext/VectorLoad.h"
#include "Schema/World/GeometryAsset.h"

#include <cstring>
#include <new>

namespace Graphics {

namespace {

constexpr int kRenderableAlign = 16;

Math::Vector LoadVec3(const Sext::vec3& v)
{
    return Math::Vector(v.x.get(), v.y.get(), v.z.get());
}

} // namespace

void Geometry::Create(Builder* owner, Effect* effect_, Material* material_, Effect::ParamData* paramData_,
                      void** shaderContextList_, PrimitiveType primType_, int vertexCount_, int primCount, int triCount,
                      int indexCount, VertexBuffer* vertexBuffers_, int vertexBufferCount_, uint8_t flags_,
                      uint32_t sectorLight_)
{
    builder = owner;
    effect = effect_;
    material = material_;
    paramData = paramData_;
    shaderContextList = shaderContextList_;
    primType = primType_;
    vertexCount = vertexCount_;
    vertexBuffers = vertexBuffers_;
    vertexBufferCount = vertexBufferCount_;
    flags = flags_;
    sectorLight = sectorLight_;
    degenerateBound = true;
    offDist = 0.0f;
    vertLodDist = kNoVertLod;
    wiiDirect = false;
    wiiIndexStride = 0;
    wiiIndexSkin = 0;
    wiiGeomStateOp = effect ? effect->GetWiiGeomStateOp() : nullptr;
    for (IndexLOD& lod : indexLods)
        lod = IndexLOD();
    indexLods[0].primCount = primCount;
    indexLods[0].triCount = triCount;
    indexLods[0].indexCount = indexCount;
    indexLods[0].lodVertCount = vertexCount;
    indexLodCount = 1;
}

IndexLODCounts ReadIndexLODCounts(const World::IndexLOD& level)
{
    return {level.primCount.get(), level.triCount.get(), level.indexCount.get(), level.vertCount.get()};
}

bool ReadGeometryDesc(const World::GeometryAsset& record, GeometryDesc& out, std::string* error)
{
    if (!PrimitiveTypeFromAsset(record.prim.get(), out.primType))
    {
        if (error)
            *error = "primitive kind " + std::to_string(record.prim.get()) + " is none of the six drawn";
        return false;
    }
    const int levels = record.lodCount.get();
    if (levels > Geometry::kMaxIndexLods)
    {
        if (error)
            *error = std::to_string(levels) + " index levels of detail, more than a geometry's two";
        return false;
    }
    out.boundSphere = Sext::LoadVector4(record.boundSphere);
    out.boundAABB = {LoadVec3(record.boundAABBLower), LoadVec3(record.boundAABBUpper)};
    out.viewAttrib = {record.viewAttrib.get()};
    out.flags = record.flags.get();
    out.wiiIndexStride = record.wiiIndexStride.get();
    out.wiiIndexSkin = record.wiiIndexSkin.get();
    const World::IndexLOD* lods = record.lods.Get();
    out.offDist = levels > 0 ? lods[0].lodDist.get() : 0.0f;
    out.vertLodDist = levels == 2 && lods[1].lodDist.get() != 0.0f ? lods[1].lodDist.get() : Geometry::kNoVertLod;
    return true;
}

// --- Builder ------------------------------------------------------------------------

Geometry* Builder::CreateGeometry(void* memory, int size)
{
    Memory::StackAllocator allocator;
    allocator.Create(memory, size);
    return CreateGeometry(allocator);
}

int Builder::GetCreateRenderableSize(int& align) const
{
    align = kRenderableAlign;
    return Memory::RoundUp(static_cast<int>(sizeof(Renderable3D)), 16) + Memory::RoundUp(rendParamSize, 16);
}

Renderable3D* Builder::CreateRenderable(void* memory, int size, Geometry* geometry, const Effect::ParamData* params)
{
    Memory::StackAllocator allocator;
    allocator.Create(memory, size);
    return CreateRenderable(allocator, geometry, params);
}

void Builder::DestroyRenderable(Renderable3D* renderable)
{
    renderable->~Renderable3D();
}

Renderable3D* Builder::NewRenderable(Memory::StackAllocator& allocator, Geometry* geometry,
                                     const Effect::ParamData* params, const uint8_t* lightSectorIndices,
                                     Space::RenderAttrib viewAttrib)
{
    int align = 0;
    const size_t bytes = static_cast<size_t>(GetCreateRenderableSize(align));
    allocator.PushAlign(kRenderableAlign);
    auto* memory = static_cast<uint8_t*>(allocator.Alloc(bytes));
    if (!memory)
        return nullptr;
    auto* renderable = new (memory) Renderable3D();
    Effect::ParamData* block = nullptr;
    const Effect::ParamData* source = params ? params : rendParamData;
    if (rendParamSize > 0)
    {
        block = reinterpret_cast<Effect::ParamData*>(memory + Memory::RoundUp(static_cast<int>(sizeof(Renderable3D)), 16));
        if (source)
            std::memcpy(block, source, static_cast<size_t>(rendParamSize));
        else
            std::memset(block, 0, static_cast<size_t>(rendParamSize));
    }
    renderable->Create(geometry, block, lightSectorIndices);
    renderable->SetViewAttrib(viewAttrib);
    return renderable;
}

} // namespace Graphics
