// Immediate geometry: geometry whose vertices code writes every frame. An
// immediate prototype lists immediate geometries; each geometry entity holds a
// material, its parameter blocks and shader contexts for one vertex layout. A
// caller opens an ImmediateContext<T> on one geometry for one frame, writes its
// vertices (and indices), commits, and adds the renderable to a scene. The
// frame's geometry and renderable live in the update frame's memory (or a
// caller's preallocated area), their vertex and index data in the build
// memory; the scene graph lets them go at the end of the frame. Immediate
// instances carry per-use parameter values; ImmediateRenderUIImage draws one
// textured quad with them.
#pragma once

#include "Engine/Entities/GeometryEntities.h"
#include "Engine/Graphics/Geometry.h"
#include "Engine/Graphics/Renderable.h"
#include "Schema/Sext/Vectors.h"
#include "Schema/World/GeometryAsset.h"
#include "Shared/Assets/BigEndian.h"

#include <cstdint>

namespace Graphics {
class Scene;
}

namespace Sext {

// The vertex layouts of immediate geometry, as the graphics processor reads
// them (big-endian); each is named by the hash its geometry record carries.
struct ImmediateVertex
{
    static constexpr uint32_t kHash = 0x6AA32ECB;

    void Assign(float px, float py, float pz, uint32_t rgba, float u, float v)
    {
        x = px;
        y = py;
        z = pz;
        color = rgba;
        tu = u;
        tv = v;
    }

    be<float> x, y, z;
    be<uint32_t> color; // RGBA
    be<float> tu, tv;
};
static_assert(sizeof(ImmediateVertex) == 24);

struct VertexUV
{
    static constexpr uint32_t kHash = 0x879B5917;

    be<float> x, y, z, tu, tv;
};
static_assert(sizeof(VertexUV) == 20);

// The vertex of decals: position, colour, texture coordinates, normal and tangent.
struct DecalVertex
{
    static constexpr uint32_t kHash = 0x03DAA8EF;

    be<float> x, y, z;
    be<uint32_t> color; // RGBA
    be<float> tu, tv;
    be<float> nx, ny, nz;
    be<float> tx, ty, tz;
};
static_assert(sizeof(DecalVertex) == 48);

struct VertexPos
{
    static constexpr uint32_t kHash = 0x04C43FD6;

    be<float> x, y, z;
};
static_assert(sizeof(VertexPos) == 12);

} // namespace Sext

namespace World {

class ImmediateInstanceArticle;

// Memory a caller keeps for immediate geometry instead of the per-frame
// allocators: the frame block, the vertices and the index lists each from an
// area of its own (an area without memory sends its requests to the frame).
struct ImmediatePrealloc
{
    uint8_t* geomMem = nullptr;
    int geomMemSize = 0, geomMemUsed = 0;
    uint8_t* vertexMem = nullptr;
    int vertexMemSize = 0, vertexMemUsed = 0;
    uint16_t* indexMem = nullptr;
    int indexMemCount = 0, indexMemUsed = 0;
};

// What one frame's geometry is written through.
struct ImmediateGeometryContext
{
    void* vertexData = nullptr;
    be<uint16_t>* indexData = nullptr;
    bool isRenderThread = false;
    bool flushVertexData = false;
    int16_t indexStride = 0; // bytes per vertex in the index list
};

class ImmediateGeometry : public Graphics::Geometry
{
public:
    ImmediateGeometry() : Geometry(T_ImmediateGeometry) {}

    // An unbounded geometry of one index level. Indexed (indexCount > 0): the
    // vertices in a vertex area, an index list of indexCount vertices at the
    // effect's index stride; direct: the list holds the vertices. False when
    // the memory cannot be had.
    bool Create(Graphics::Effect* effect, Graphics::Material* material, Graphics::Effect::ParamData* paramData,
                void** shaderContextList, Graphics::PrimitiveType primType, int vertexCount, int primCount,
                int indexCount, Graphics::VertexBuffer* vertexBuffers, int vertexBufferCount, int vertexSize,
                ImmediatePrealloc& prealloc, ImmediateGeometryContext& ctx);

    // The end of the frame: the geometry goes with its memory.
    void RenderDetach() override;
    // The end of the frame's renderable: out of its scene, destroyed.
    static void DetachCallback(Graphics::Node* node);

    // The renderable made with this frame's geometry.
    Graphics::Renderable3D* frameRenderable = nullptr;
};

class ImmediateGeometryEntity : public Entity
{
public:
    explicit ImmediateGeometryEntity(EntityHandleBase* handle) : Entity(handle) { typeID = handle->typeID; }

    // Refused (null, reported) without its material.
    static Entity* Create(EntityHandleBase* handle, ImmediateGeometryAsset* record);
    void Deactivate() override;

    // Bytes of one frame block placed at `offset` of an area: the renderable,
    // its parameter block of `paramSize` bytes (the material effect's
    // renderable level, rounded up to 16: `params.rendParamSize`), the
    // transform when asked, the geometry and `count` vertex-buffer slots, each
    // on its alignment.
    static int GetAllocSizeRenderableImmediate(bool withTransform, int paramSize, int offset, int count);
    // This frame's geometry (and renderable), or null: the block from the
    // preallocated area or the frame's allocator, then the geometry's memory.
    ImmediateGeometry* CreateFrameGeometry(int vertexCount, int primCount, int indexCount, int vertexSize,
                                           Graphics::Renderable3DTransform** outTransform,
                                           Graphics::PrimitiveType primType, ImmediatePrealloc& prealloc,
                                           ImmediateGeometryContext& ctx);
    // Attaches the frame's nodes; the renderable, or null.
    Graphics::Renderable3D* CommitFrameGeometry(ImmediateGeometry* geometry, ImmediateGeometryContext& ctx);
    void AddToScene(Graphics::Scene* scene, Graphics::Renderable3D* renderable, const ImmediateGeometryContext& ctx);

    Graphics::Renderable3D* renderable = nullptr; // the last one made
    GeometryParams params;
    uint32_t vertexDeclHash = 0;
};

class ImmediatePrototypeEntity : public Entity
{
public:
    explicit ImmediatePrototypeEntity(EntityHandleBase* handle) : Entity(handle) { typeID = handle->typeID; }

    // Refused (null, reported) when a geometry it names is not loaded.
    static Entity* Create(EntityHandleBase* handle, ImmediatePrototypeAsset* record);
    void Deactivate() override;

    // Geometry i, or null outside the list.
    ImmediateGeometryEntity* GetImmediateGeometry(int i) const;

    int geomCount = 0;
    EntityHandleBase** geometries = nullptr;
};

enum ImmediateState
{
    STATE_ERROR = -1,
    STATE_Constructed = 0,
    STATE_Committed = 1,
    STATE_Added = 2,
};

// One frame's immediate geometry of vertex type T on geometry `geomIndex` of
// a prototype. Any failure (no such geometry, another vertex layout, no
// memory) leaves it in STATE_ERROR, after which nothing it does draws.
template <class T>
class ImmediateContext
{
public:
    ImmediateContext() = default;
    ImmediateContext(ImmediatePrototypeEntity* proto, int geomIndex, int vertexCount, int primCount, int indexCount,
                     bool isRenderThread, ImmediatePrealloc* prealloc,
                     Graphics::Renderable3DTransform** outTransform, Graphics::PrimitiveType primType)
    {
        Create(proto, geomIndex, vertexCount, primCount, indexCount, isRenderThread, prealloc, outTransform,
               primType);
    }

    void Create(ImmediatePrototypeEntity* proto, int geomIndex, int vertexCount, int primCount, int indexCount,
                bool isRenderThread, ImmediatePrealloc* prealloc, Graphics::Renderable3DTransform** outTransform,
                Graphics::PrimitiveType primType);
    // The renderable, or null (in STATE_ERROR). Indices written one per vertex
    // are spread to one per vertex attribute first.
    Graphics::Renderable3D* Commit();
    void AddToScene(Graphics::Scene* scene, Graphics::Renderable3D* renderable);
    ImmediateGeometryEntity* GetImmediateGeometryEntity() const { return geomEnt; }

    T* verts = nullptr;
    be<uint16_t>* indices = nullptr;
    ImmediateGeometryEntity* geomEnt = nullptr;
    ImmediateGeometry* geom = nullptr;
    int vertexCount = 0, primCount = 0, indexCount = 0;
    ImmediateState state = STATE_ERROR;
    ImmediateGeometryContext igeomCtxt;
};

extern template class ImmediateContext<Sext::ImmediateVertex>;
extern template class ImmediateContext<Sext::VertexUV>;
extern template class ImmediateContext<Sext::VertexPos>;
extern template class ImmediateContext<Sext::DecalVertex>;

// Per-use parameter values of an immediate prototype's renderables.
class ImmediateInstanceArticle
{
public:
    struct CreateInfo
    {
        int memSize = 0;
        int memAlign = 1;
        ImmediatePrototypeEntity* protoEnt = nullptr;
        int allParamCargoBufferSize = 0;
        int allParamDataBufferSize = 0;
    };

    // Sizes the article for `asset`, taking a reference on its prototype
    // (`handle`, or the asset's uid); `cargoInfos` gets one entry per
    // renderable (the asset's renderable count).
    static void GetCreateInfo(CreateInfo& info, ShaderEntity::ParamCargo::CreateInfo* cargoInfos,
                              EntityHandleBase* handle, const ImmediateInstanceAsset& asset);
    void Create(void* memory, const CreateInfo& info, const ShaderEntity::ParamCargo::CreateInfo* cargoInfos,
                const ImmediateInstanceAsset& asset);
    // An article in a heap block of its own; null without memory.
    static ImmediateInstanceArticle* BufferCreate(EntityHandleBase* handle, const ImmediateInstanceAsset& asset);
    static void BufferDestroy(ImmediateInstanceArticle* article);
    void Deactivate();
    // Renderable r's values into `renderable`'s parameter block.
    void ApplyToRenderable(Graphics::Renderable3D* renderable, int r) const;

    int rendCount = 0;
    int memSize = 0;
    ImmediatePrototypeEntity* protoEnt = nullptr;
    ShaderEntity::ParamCargo* paramCargos = nullptr;
    void** paramDatas = nullptr;
    int* paramSizes = nullptr;
};

// A texture in place of the prototype's on one frame's renderable: its
// "diffuseMap" sampler copied with the texture changed (nothing when the
// effect has no such parameter).
void OverrideDiffuseMap(Graphics::Renderable3D& renderable, Graphics::Texture* texture);

// One textured quad for the user interface, on geometry 0 of a prototype.
class ImmediateRenderUIImage
{
public:
    ImmediateRenderUIImage(ImmediatePrototypeEntity* proto, bool isRenderThread, ImmediatePrealloc* prealloc);

    // The unit square about the origin with the corners' colours and texture
    // coordinates (none: white, the whole texture), placed by `transform`,
    // shown in the viewports of `visibilityMask`; with `instance`, its values.
    // Null when the context failed.
    Graphics::Renderable3D* Build(const ImmediateInstanceArticle* instance, const Sext::UICorners* corners,
                                  const Math::Matrix43* transform, uint16_t visibilityMask);
    void AddToScene(Graphics::Scene* scene, Graphics::Renderable3D* renderable);

    ImmediateContext<Sext::ImmediateVertex> immContext;
    Graphics::Renderable3DTransform* xform = nullptr;
};

} // namespace World
