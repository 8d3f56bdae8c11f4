// The entities of the geometry records: vertex declarations, skeletons, and
// static and skinned geometry with their builders, over the raw blobs of their
// vertex streams and index lists (owned while the geometry lives), their
// material and their geometry- and renderable-level parameter blocks.
#pragma once

#include "Engine/Entities/EntityRef.h"
#include "Engine/Entities/ShaderEntities.h"
#include "Engine/Entities/TextureEntities.h"
#include "Engine/Graphics/Geometry.h"
#include "Engine/Graphics/Node.h"
#include "Engine/Graphics/Skeleton.h"
#include "Engine/Graphics/SkinBuilder.h"
#include "Engine/Graphics/StaticBuilder.h"
#include "Engine/Memory/BlockLayout.h"
#include "Schema/World/GeometryAsset.h"
#include "Schema/World/SkeletonAsset.h"

#include <cstdint>

namespace Graphics {

// A vertex declaration: the strides of its streams.
class VertexDecl : public Node
{
public:
    static constexpr int kMaxStreams = 8;

    VertexDecl() : Node(T_VertexDecl) {}

    uint8_t strides[kMaxStreams] = {};
    int streamCount = 0;
};

} // namespace Graphics

namespace World {

class VertexDeclEntity : public Entity
{
public:
    explicit VertexDeclEntity(EntityHandleBase* handle) : Entity(handle) { typeID = handle->typeID; }

    // Refused (null, reported) with more streams than a declaration holds.
    static Entity* Create(EntityHandleBase* handle, VertexDeclAsset* record);
    void Deactivate() override;

    Graphics::VertexDecl decl;
};

class SkeletonBlobEntity : public BlobEntity
{
public:
    explicit SkeletonBlobEntity(EntityHandleBase* handle) : BlobEntity(handle) { typeID = handle->typeID; }

    // Refused (null, reported) when the skeleton check refuses the blob.
    static Entity* Create(EntityHandleBase* handle, SkeletonBlobAsset* record);
    void Deactivate() override;
    void ReplaceAsset(const Asset*, const Asset*) override {}
    bool IsReplaceable() const override { return false; }

    Graphics::Skeleton skeleton;
    uint8_t* evalFlags = nullptr; // one per evaluator, after the entity
};

// The material and the two parameter levels of a geometry record (static,
// skinned or immediate), laid out in the entity's block.
struct GeometryParams
{
    // What the block must hold, found before it is allocated (the material's
    // effect gives the block sizes).
    struct Reservation
    {
        EntityRef<MaterialEntity, RTTID_MATERIAL> material;
        ShaderEntity::ParamCargo::CreateInfo geomCargo, rendCargo;
        int geomParamSize = 0, rendParamSize = 0; // bytes, rounded up to 16
        int contextSize = 0, contextAlign = 4;    // the effect's geometry-context list
    };

    // Takes the material (required) and sizes the blocks; false, reported,
    // without a usable material.
    static bool Reserve(Reservation& out, uint64_t materialUid, const MaterialParam* geomParams, int geomCount,
                        const MaterialParam* rendParams, int rendCount, const EntityHandleBase* owner);
    // Measures or places the pieces.
    void Carve(Memory::BlockLayout& layout, const Reservation& reservation);
    // Takes the material over from the reservation, creates, activates and
    // loads both cargos and blocks (formats of levels 1 and 2) and makes the
    // effect's geometry contexts from the stream map.
    void Create(Reservation& reservation, const MaterialParam* geomParams, int geomCount,
                const MaterialParam* rendParams, int rendCount, const uint8_t* streamMap,
                const EntityHandleBase* owner);
    // Releases both cargos and the material.
    void Deactivate();

    // The same from a geometry record (static, skinned or immediate), its
    // material, parameter lists and stream map.
    template <class Record>
    static bool Reserve(Reservation& out, Record& record, const EntityHandleBase* owner)
    {
        return Reserve(out, record.materialID.Get(), record.geomParams.Get(), record.geomParamCount.get(),
                       record.rendParams.Get(), record.rendParamCount.get(), owner);
    }
    template <class Record>
    void Create(Reservation& reservation, Record& record, const EntityHandleBase* owner)
    {
        Create(reservation, record.geomParams.Get(), record.geomParamCount.get(), record.rendParams.Get(),
               record.rendParamCount.get(), reinterpret_cast<const uint8_t*>(record.streamMapBuffer.Get()), owner);
    }

    Graphics::Effect* GetEffect() const { return material ? material.Get()->material.effect : nullptr; }
    // The description the builders start from.
    Graphics::GeometryDesc Desc() const;

    EntityRef<MaterialEntity, RTTID_MATERIAL> material;
    ShaderEntity::ParamCargo geomCargo, rendCargo;
    void* geomParamData = nullptr;
    void* rendParamData = nullptr;
    int geomParamSize = 0, rendParamSize = 0;
    void* shaderContextList = nullptr;

private:
    void* geomTextures_ = nullptr;
    void* rendTextures_ = nullptr;
};

class GeometryEntity : public Entity
{
public:
    // One raw blob a geometry holds (a vertex stream or an index list).
    struct BlobRef
    {
        EntityHandleBase* blob = nullptr;
        RawBlobEntity::Owner owner;

        RawBlobEntity* Get() const { return blob ? static_cast<RawBlobEntity*>(blob->entity) : nullptr; }
    };

    explicit GeometryEntity(EntityHandleBase* handle) : Entity(handle) { typeID = handle->typeID; }

    virtual Graphics::Builder* GetBuilder() = 0;

    // The stream and index-level blobs of a checked record, owned by this
    // entity; false (reported) when one is not loaded.
    bool TakeBlobs(const GeometryAsset& record);
    // Gives them back.
    void ReleaseBlobs();
    // Gives back the blobs and the parameters and frees the entity's block:
    // the end of Deactivate, and of a Create that fails after the block is made.
    void Destroy();

    GeometryParams params;
    BlobRef* streamBlobs = nullptr;
    BlobRef* indexLODBlobs = nullptr;
    int streamCount = 0;
    int indexLODCount = 0;
};

class StaticGeometryEntity : public GeometryEntity
{
public:
    explicit StaticGeometryEntity(EntityHandleBase* handle) : GeometryEntity(handle) {}

    // Refused (null, reported) when the record's blobs do not hold what it
    // says or its material is missing.
    static Entity* Create(EntityHandleBase* handle, GeometryAsset* record);
    void Deactivate() override;
    Graphics::Builder* GetBuilder() override { return &builder; }

    Graphics::StaticBuilder builder;
    Math::CollKDTree* boundTree = nullptr; // bound to the first stream, unbound when destroyed
};

class SkinGeometryEntity : public GeometryEntity
{
public:
    explicit SkinGeometryEntity(EntityHandleBase* handle) : GeometryEntity(handle) {}

    static Entity* Create(EntityHandleBase* handle, SkinGeometryAsset* record);
    void Deactivate() override;
    Graphics::Builder* GetBuilder() override { return &builder; }

    Graphics::SkinBuilder builder;
};

} // namespace World
