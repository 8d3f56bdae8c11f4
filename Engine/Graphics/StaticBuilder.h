// Static geometry: Graphics::StaticBuilder holds one embedded geometry whose
// vertex streams and index levels are the asset's raw blobs, bound in place.
// Every model of a prototype shares that geometry; the builder makes each model
// its renderables.
#pragma once

#include "Engine/Graphics/Geometry.h"

namespace Math {
struct CollKDTree;
}

namespace Graphics {

class StaticGeometry : public Geometry
{
public:
    StaticGeometry() : Geometry(T_StaticGeometry) {}
};

class StaticBuilder : public Builder
{
public:
    // The memory the buffers are bound to: per stream its vertices and their
    // bytes, per index level its display list and its bytes.
    struct BufferInfo
    {
        void* const* vertexLists;
        const int* vertexBufferSizes;
        void* const* indexLists;
        const int* indexBufferSizes;
    };

    StaticBuilder() : Builder(T_StaticBuilder) {}

    // The embedded geometry over `vertexBufferCount` stream slots, owned by the
    // builder, with a vertex count of 0 (the reader sets the counts) and the
    // description's bounds and distances. The fixed buffers hold one holder per
    // stream and per index level (geometry.indexLodCount, set by the reader).
    void Create(const GeometryDesc& desc, VertexBuffer* vertexBuffers, int vertexBufferCount, uint32_t sectorLight,
                FixedVertexBuffer* fixedVertexBuffers, FixedIndexBuffer* fixedIndexBuffers);

    Material* GetMaterial() const override { return geom.material; }
    StaticGeometry* GetGeometry() { return &geom; }
    FixedVertexBuffer* GetFixedVertexBuffers() const { return fixedVertexBuffers; }
    Math::CollKDTree* GetCollTree() const { return colltree; }

    void RenderAttach() override;
    void RenderDetach() override;

    // Static geometry is never rebuilt.
    void Build(Geometry*) override {}
    // The embedded geometry, for every model: it takes no memory and is attached
    // with the builder.
    int GetCreateGeometrySize(int& align) const override;
    Geometry* CreateGeometry(Memory::StackAllocator&) override { return &geom; }
    using Builder::CreateGeometry;
    void AttachGeometry(Geometry*) override {}
    void AttachTemporaryGeometry(Geometry*, DetachCallback) override {}
    void DetachGeometry(Geometry*) override {}
    void DestroyGeometry(Geometry*) override {}
    Renderable3D* CreateRenderable(Memory::StackAllocator& allocator, Geometry* geometry,
                                   const Effect::ParamData* params) override;
    using Builder::CreateRenderable;

    // Binds index level j to list j and stream j to vertex list j (unbinding
    // first) and points the geometry at them.
    void SetBuffers(const BufferInfo& info);
    void AmendBuffers(const BufferInfo& info) { SetBuffers(info); }
    void UnbindBuffers();

    StaticGeometry geom;
    Space::RenderAttrib viewAttrib = {0}; // given to every renderable
    FixedIndexBuffer* indexBuffers = nullptr;
    FixedVertexBuffer* fixedVertexBuffers = nullptr;
    const uint8_t* lightSectorIndices = nullptr; // given to every renderable; the prototype's light sectors
    Math::CollKDTree* colltree = nullptr;        // the record's collision tree, or none

private:
    bool BuffersBound() const;
};

// The stream slots and buffer holders of a static builder: one per stream or
// index level of its record.
struct StaticBuilderMemory
{
    VertexBuffer* vertexBuffers;
    FixedVertexBuffer* fixedVertexBuffers;
    FixedIndexBuffer* fixedIndexBuffers;
};
// Makes a static builder over a checked record (GeometryCheck): the description
// of `desc` completed from the record, the vertex count and every level's
// counts, and the buffers bound to the resolved blobs (each stream's vertexCount
// vertices). False, with the reason in `error`, for a record the builder cannot
// take.
bool CreateStaticBuilder(StaticBuilder& builder, const World::GeometryAsset& record, GeometryDesc desc,
                         const StaticBuilderMemory& memory, const GeometryBlobs& blobs, std::string* error);

} // namespace Graphics
