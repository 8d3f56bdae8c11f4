// The static builder: its embedded geometry, the buffers bound to the asset's
// blobs, and its renderables.
#include "Engine/Graphics/StaticBuilder.h"

#include "Engine/Graphics/Renderable.h"
#include "Schema/World/GeometryAsset.h"

namespace Graphics {

// Ties one embedded geometry to index and vertex buffers that lie in the asset's own blobs.
// CreateStaticBuilder completes the description from the record, calls Create, then sets the
// vertex and level counts, and only then calls SetBuffers, whose loops run over those counts. The
// geometry and the builder share the buffer holders: binding fills a holder and passes its buffer
// object to the geometry, and RenderDetach lets both go again. Renderables are made last, from the
// light sectors and view attributes the builder holds by then.
void StaticBuilder::Create(const GeometryDesc& desc, VertexBuffer* vertexBuffers, int vertexBufferCount,
                           uint32_t sectorLight, FixedVertexBuffer* fixedVertexBuffers_,
                           FixedIndexBuffer* fixedIndexBuffers_)
{
    geom.Create(this, desc.effect, desc.material, desc.paramData, desc.shaderContextList, desc.primType, 0, 0, 0, 0,
                vertexBuffers, vertexBufferCount, desc.flags, sectorLight);
    geom.SetBroadBound(desc.boundAABB, desc.boundSphere);
    geom.offDist = desc.offDist;
    geom.vertLodDist = desc.vertLodDist;
    geom.wiiIndexStride = desc.wiiIndexStride;
    viewAttrib = desc.viewAttrib;
    rendParamData = desc.rendParamData;
    rendParamSize = desc.rendParamSize;
    fixedVertexBuffers = fixedVertexBuffers_;
    indexBuffers = fixedIndexBuffers_;
    lightSectorIndices = nullptr;
    colltree = nullptr;
}

void StaticBuilder::RenderAttach()
{
    geom.attached = true;
    geom.RenderAttach();
}

// The geometry is detached while its buffers are still bound; the holders are released after it.
// The test makes a second detach skip the unbinding.
void StaticBuilder::RenderDetach()
{
    geom.Detach();
    if (BuffersBound())
        UnbindBuffers();
}

int StaticBuilder::GetCreateGeometrySize(int& align) const
{
    align = 1;
    return 0;
}

// Create leaves lightSectorIndices null, so a renderable made before it is set gets a null
// pointer.
Renderable3D* StaticBuilder::CreateRenderable(Memory::StackAllocator& allocator, Geometry* geometry,
                                              const Effect::ParamData* params)
{
    return NewRenderable(allocator, geometry, params, lightSectorIndices, viewAttrib);
}

// The first index holder stands for the whole set, because SetBuffers and UnbindBuffers handle the
// levels and streams together. Before Create the holder array is null, which reads as unbound.
bool StaticBuilder::BuffersBound() const
{
    return indexBuffers && indexBuffers[0].GetReadBuffer();
}

void StaticBuilder::SetBuffers(const BufferInfo& info)
{
    if (BuffersBound())
        UnbindBuffers();
    for (int j = 0; j < geom.indexLodCount; ++j)
    {
        indexBuffers[j].BindBuffer(info.indexLists[j], info.indexBufferSizes[j]);
        geom.SetIndexBuffer(j, indexBuffers[j].bufferObj);
    }
    for (int j = 0; j < geom.vertexBufferCount; ++j)
    {
        fixedVertexBuffers[j].BindBuffer(info.vertexLists[j], info.vertexBufferSizes[j]);
        geom.SetVertexBuffer(j, fixedVertexBuffers[j].bufferObj);
    }
}

void StaticBuilder::UnbindBuffers()
{
    for (int j = 0; j < geom.indexLodCount; ++j)
        indexBuffers[j].UnbindBuffer();
    for (int j = 0; j < geom.vertexBufferCount; ++j)
        fixedVertexBuffers[j].UnbindBuffer();
}

bool CreateStaticBuilder(StaticBuilder& builder, const World::GeometryAsset& record, GeometryDesc desc,
                         const StaticBuilderMemory& memory, const GeometryBlobs& blobs, std::string* error)
{
    if (!ReadGeometryDesc(record, desc, error))
        return false;
    const int streamCount = record.streamCount.get();
    builder.Create(desc, memory.vertexBuffers, streamCount, record.sectorLight.get(), memory.fixedVertexBuffers,
                   memory.fixedIndexBuffers);
    Geometry& geometry = builder.geom;
    geometry.vertexCount = record.vertexCount.get();
    geometry.indexLodCount = record.lodCount.get();
    // The cast assigns only the counts part of the level and leaves its other fields alone.
    for (int j = 0; j < geometry.indexLodCount; ++j)
        static_cast<IndexLODCounts&>(geometry.indexLods[j]) = ReadIndexLODCounts(record.lods.Get()[j]);
    int streamSizes[256];
    // A stream's size is derived, not stored: 100 vertices with a stride of 12 make 1200 bytes.
    for (int i = 0; i < streamCount; ++i)
        streamSizes[i] = geometry.vertexCount * record.streams.Get()[i].stride.get();
    // The level count must be set by now, since SetBuffers binds exactly that many index lists.
    builder.SetBuffers({blobs.streams, streamSizes, blobs.lists, blobs.listSizes});
    return true;
}

} // namespace Graphics
