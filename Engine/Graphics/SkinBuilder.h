// Skinned geometry: Graphics::SkinBuilder holds a skin geometry's static data
// (index levels, static streams, skinning input, sections, morphs, palettes,
// bone spheres) and gives every model its own Graphics::SkinGeometry, whose skin
// matrices point into the model's joint buffer. The main processor rewrites the
// geometry's vertices once per drawn frame (Build); the graphics processor's
// path loads the joints into its matrix palettes (WiiSkinRenderGPU).
#pragma once

#include "Engine/Graphics/Geometry.h"
#include "Engine/Graphics/SkinDeform.h"

namespace Graphics {

class Renderable3D;
class Viewport;

class SkinGeometry : public Geometry
{
public:
    SkinGeometry() : Geometry(T_SkinGeometry) {}

    bool IsDynamic() const override { return true; }
    // Points the index levels and the static streams' slots at the builder's
    // bound buffers.
    void RenderAttach() override;

    // Unless `dirtyBound` is clear: the bound of this frame's pose placed by
    // `objectMatrix`, from the builder's bone spheres (one Vector4 each in
    // `scratch`); clears `dirtyBound`. Without scratch nothing changes.
    void ComputeBounds(Math::Vector4& outSphere, BroadBound& outBox, const Math::Matrix43& objectMatrix, void* scratch,
                       int count);

    // Draws the renderable of this geometry through the graphics processor's
    // matrix palettes, for `viewport`, in the shader's case (a shadow caster
    // takes the renderable's cast bucket, a receiver its receive bucket). The
    // vertex arrays and descriptions are the shader's. False when nothing could
    // be drawn (SkinDrawPalettes).
    bool WiiSkinRenderGPU(const Renderable3D& renderable, const Viewport& viewport, SkinPaletteCase drawCase);

    float* morphWeights = nullptr; // the model's weights of this geometry, or none
    uint16_t wiiPaletteCount = 0;
    uint16_t wiiVBoneCount = 0; // virtual bones of its skin cluster
    const World::WiiSkinPalette* wiiPaletteList = nullptr;
    const World::WiiSkinVBone* wiiVBoneList = nullptr; // set by the skeleton
    int jointCount = 0;
    Math::Matrix43* skinMat = nullptr; // the model's joints of its cluster, or none
    bool dirtyBound = false;           // bounds must be recomputed from the bones
};

// The skin part of a skin geometry's description.
struct SkinBuilderDesc
{
    int vertexCount = 0;
    IndexLODCounts indexLods[Geometry::kMaxIndexLods];
    int indexLodCount = 1;
    FixedVertexBuffer* staticVertexBuffers = nullptr; // one per static stream
    int* staticVertexBufferSizes = nullptr;           // bytes of each, set when bound
    int staticVertexBufferCount = 0;
    int jointCount = 0;
    const uint8_t* posInput = nullptr; // the skinning input
    int posInputSize = 0;
    int dynConfig = -1;
    const uint8_t* bufferMap = nullptr; // slot of the output (0) and of static stream i (4 + i)
    const World::SkinSection* sections = nullptr;
    int sectionCount = 0;
    const World::MorphData* morphData = nullptr;
    uint32_t morphCount = 0;
    SkinBoneSpheres boneSpheres;
    uint32_t geomFlags = 0;
    const World::WiiSkinPalette* wiiPaletteList = nullptr;
    uint16_t wiiPaletteCount = 0;
};

class SkinBuilder : public Builder
{
public:
    struct IndexLOD : IndexLODCounts
    {
        FixedIndexBuffer indexBuffer;
    };

    SkinBuilder() : Builder(T_SkinBuilder) {}

    void Create(const GeometryDesc& desc, const SkinBuilderDesc& skin);

    Material* GetMaterial() const override { return material; }
    void RenderDetach() override;

    // This frame's skinned vertices of one model's geometry into the render
    // build memory, its output slot pointed at them; with the build memory full
    // the geometry keeps last frame's.
    void Build(Geometry* geometry) override;

    // A skin geometry and its vertex-buffer slots.
    int GetCreateGeometrySize(int& align) const override;
    Geometry* CreateGeometry(Memory::StackAllocator& allocator) override;
    using Builder::CreateGeometry;
    void AttachGeometry(Geometry* geometry) override { geometry->Attach(); }
    void AttachTemporaryGeometry(Geometry* geometry, DetachCallback detachCB) override
    {
        geometry->AttachTemporary(detachCB);
    }
    void DetachGeometry(Geometry* geometry) override { geometry->Detach(); }
    void DestroyGeometry(Geometry* geometry) override { geometry->~Geometry(); }
    Renderable3D* CreateRenderable(Memory::StackAllocator& allocator, Geometry* geometry,
                                   const Effect::ParamData* params) override;
    using Builder::CreateRenderable;

    // Binds index level i to indexLists[i] and static stream i to
    // vertexLists[i] (unbinding first), each with its bytes.
    void SetStaticBuffers(void* const* indexLists, void* const* vertexLists);
    void AmendStaticBuffers(void* const* indexLists, void* const* vertexLists)
    {
        SetStaticBuffers(indexLists, vertexLists);
    }
    void UnbindBuffers();

    Effect* effect = nullptr;
    Material* material = nullptr;
    Effect::ParamData* paramData = nullptr;
    void** shaderContextList = nullptr;
    PrimitiveType primType = PRIMTYPE_TRIANGLELIST;
    int vertexCount = 0;
    IndexLOD indexLods[Geometry::kMaxIndexLods];
    int indexLodCount = 1;
    int indexBufferSizes[Geometry::kMaxIndexLods] = {};
    FixedVertexBuffer* staticVertexBuffers = nullptr;
    int* staticVertexBufferSizes = nullptr;
    int staticVertexBufferCount = 0;
    int vertexBufferCount = 0; // slots of each geometry: the output and the static streams
    BroadBound bbound = {};
    Math::Vector4 boundSphere{0, 0, 0, 0}; // bind pose
    float offDist = 0.0f;
    float vertLodDist = Geometry::kNoVertLod;
    uint32_t geomFlags = 0;
    Space::RenderAttrib viewAttrib = {0};
    int jointCount = 0;
    SkinBoneSpheres boneSpheres;
    const uint8_t* posInput = nullptr;
    int posInputSize = 0;
    const uint8_t* bufferMap = nullptr;
    const World::SkinSection* sections = nullptr;
    int16_t sectionCount = 0;
    int8_t dynConfig = -1;
    uint16_t wiiPaletteCount = 0;
    const World::WiiSkinPalette* wiiPaletteList = nullptr;
    uint8_t wiiIndexStride = 0;
    uint8_t wiiIndexSkin = 0;
    const World::MorphData* morphData = nullptr;
    uint32_t morphCount = 0;

private:
    bool BuffersBound() const { return indexLods[0].indexBuffer.GetReadBuffer() != nullptr; }
};

// Makes a skin builder over a checked record (SkinGeometryCheck): the
// description of `desc` completed from the record, the static streams and the
// skinning input from the blobs, and the static buffers bound. The memory holds
// one holder and one size per static stream. False, with the reason in `error`,
// for a record the builder cannot take.
bool CreateSkinBuilder(SkinBuilder& builder, const World::SkinGeometryAsset& record, GeometryDesc desc,
                       FixedVertexBuffer* staticVertexBuffers, int* staticVertexBufferSizes, const GeometryBlobs& blobs,
                       std::string* error);

} // namespace Graphics
