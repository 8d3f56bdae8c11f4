// Graphics::Geometry: the drawable shape renderables point at (bounds,
// level-of-detail distances, effect, material, parameter data, primitive, vertex
// streams and up to two index levels of detail), and Graphics::Builder, which
// owns the data behind geometries of one kind and makes geometries and
// renderables for models inside the model's block.
#pragma once

#include "Engine/Graphics/Effect.h"
#include "Engine/Graphics/IndexList.h"
#include "Engine/Graphics/Node.h"
#include "Engine/Graphics/Primitive.h"
#include "Engine/Graphics/View.h"
#include "Engine/Graphics/Viewport.h"
#include "Schema/World/StateOps.h"

#include <cstdint>
#include <string>

namespace Memory {
class StackAllocator;
}

namespace World {
struct GeometryAsset;
struct IndexLOD;
} // namespace World

namespace Graphics {

class Builder;
class Material;
class Renderable3D;

// What one index level of detail draws.
struct IndexLODCounts
{
    int primCount = 0, triCount = 0, indexCount = 0, lodVertCount = 0;
};

// The counts of a stored index level.
IndexLODCounts ReadIndexLODCounts(const World::IndexLOD& level);

class Geometry : public Node
{
public:
    struct IndexLOD : IndexLODCounts
    {
        IndexBuffer indexBuffer;
    };

    static constexpr int kMaxIndexLods = 2;
    static constexpr float kNoVertLod = 1.0e19f; // a vertex-LOD distance never reached

    explicit Geometry(NodeTypeEnum nodeType) : Node(nodeType) {}

    // Static and immediate geometry: false; skinned geometry: built every frame.
    virtual bool IsDynamic() const { return false; }

    // One index level {primCount, triCount, indexCount, vertexCount}; no real
    // bound yet, drawn at every distance with no second level.
    void Create(Builder* owner, Effect* effect, Material* material, Effect::ParamData* paramData,
                void** shaderContextList, PrimitiveType primType, int vertexCount, int primCount, int triCount,
                int indexCount, VertexBuffer* vertexBuffers, int vertexBufferCount, uint8_t flags,
                uint32_t sectorLight);

    void SetBroadBound(const BroadBound& box, const Math::Vector4& sphere)
    {
        bbound = box;
        boundSphere = sphere;
        degenerateBound = false;
    }
    void SetIndexBuffer(int level, const IndexBuffer& ib) { indexLods[level].indexBuffer = ib; }
    void SetVertexBuffer(int stream, const VertexBuffer& vb) { vertexBuffers[stream] = vb; }
    int GetVertexCount() const { return vertexCount; }
    Effect* GetEffect() const { return effect; }

    BroadBound bbound = {};
    Math::Vector4 boundSphere{0, 0, 0, 0}; // centre, radius
    bool degenerateBound = true;           // until a real bound is set
    float offDist = 0.0f;                  // not drawn beyond (0: always drawn)
    float vertLodDist = kNoVertLod;        // distance of the second index level
    Builder* builder = nullptr;            // owner; none for immediate geometry
    Effect* effect = nullptr;
    Material* material = nullptr;
    Effect::ParamData* paramData = nullptr; // geometry-level parameter block
    void** shaderContextList = nullptr;     // the effect's shaders' geometry contexts, or none
    PrimitiveType primType = PRIMTYPE_TRIANGLELIST;
    int vertexCount = 0;
    IndexLOD indexLods[kMaxIndexLods];
    int indexLodCount = 1;
    VertexBuffer* vertexBuffers = nullptr;
    int vertexBufferCount = 0;
    uint32_t sectorLight = 0xFFFFFFFF; // light-sector word
    uint8_t flags = 0;
    bool wiiDirect = false;     // vertices written straight into the display list
    uint8_t wiiIndexStride = 0; // bytes per vertex of the display list
    uint8_t wiiIndexSkin = 0;
    // The effect's geometry state op: the vertex layout its generic shader
    // describes (none for an effect of other shaders).
    const World::Wii_GeometryStateOp* wiiGeomStateOp = nullptr;
};

// What a geometry record gives every builder made over it (the effect,
// material and parameter blocks come from the entities the record names).
struct GeometryDesc
{
    Effect* effect = nullptr;
    Material* material = nullptr;
    Effect::ParamData* paramData = nullptr; // geometry level
    void** shaderContextList = nullptr;
    PrimitiveType primType = PRIMTYPE_TRIANGLELIST;
    BroadBound boundAABB = {};
    Math::Vector4 boundSphere{0, 0, 0, 0};
    Space::RenderAttrib viewAttrib = {0};
    float offDist = 0.0f;
    float vertLodDist = Geometry::kNoVertLod;
    uint8_t flags = 0;
    uint8_t wiiIndexStride = 0;
    uint8_t wiiIndexSkin = 0;
    Effect::ParamData* rendParamData = nullptr; // the template of every renderable's block
    int rendParamSize = 0;                      // bytes of a renderable's block: the effect's renderable-level data
};

// The record's part of a geometry description: primitive, bounds, space filter,
// flags, index stride and skin byte, and the distances of its index levels (level
// 0's is the off distance; level 1's, when there are two and it is not 0, the
// vertex-LOD distance). False, with the reason in `error`, for a primitive kind
// the graphics processor does not have or more index levels than a geometry holds.
bool ReadGeometryDesc(const World::GeometryAsset& record, GeometryDesc& out, std::string* error);

// The resolved raw blobs of a geometry record: per stream its data and bytes,
// per index level its display list and bytes.
struct GeometryBlobs
{
    void* const* streams;
    const int* streamSizes;
    void* const* lists;
    const int* listSizes;
};

class Builder : public Node
{
public:
    explicit Builder(NodeTypeEnum nodeType) : Node(nodeType) {}

    virtual Material* GetMaterial() const = 0;
    // Rebuilds a dynamic geometry for this frame.
    virtual void Build(Geometry* geometry) = 0;

    // Bytes (and their alignment) that CreateGeometry takes from its allocator.
    virtual int GetCreateGeometrySize(int& align) const = 0;
    virtual Geometry* CreateGeometry(Memory::StackAllocator& allocator) = 0;
    // The same over `size` bytes at `memory`.
    Geometry* CreateGeometry(void* memory, int size);
    virtual void AttachGeometry(Geometry* geometry) = 0;
    virtual void AttachTemporaryGeometry(Geometry* geometry, DetachCallback detachCB) = 0;
    virtual void DetachGeometry(Geometry* geometry) = 0;
    virtual void DestroyGeometry(Geometry* geometry) = 0;

    // A 3D renderable and its parameter block (alignment 16).
    int GetCreateRenderableSize(int& align) const;
    // A renderable of `geometry` whose parameter block is a copy of `params`, or
    // of the builder's template when `params` is none; null when the allocator
    // is full.
    virtual Renderable3D* CreateRenderable(Memory::StackAllocator& allocator, Geometry* geometry,
                                           const Effect::ParamData* params) = 0;
    Renderable3D* CreateRenderable(void* memory, int size, Geometry* geometry, const Effect::ParamData* params);
    // Runs the renderable's destructor; its memory belongs to the model.
    void DestroyRenderable(Renderable3D* renderable);

    Effect::ParamData* rendParamData = nullptr; // the template of every renderable's block
    int rendParamSize = 0;                      // its bytes

protected:
    // The renderable with its copied block, its view attribute set.
    Renderable3D* NewRenderable(Memory::StackAllocator& allocator, Geometry* geometry, const Effect::ParamData* params,
                                const uint8_t* lightSectorIndices, Space::RenderAttrib viewAttrib);
};

} // namespace Graphics
