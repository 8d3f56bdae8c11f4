// Collision-mesh blobs: a 16-byte "HAVK" header, the physics payload
// (PhysicsPayload.h) and the collision-mesh record with one triangle record per
// triangle; and the blob's entity, which loads the payload once a blob and
// keeps the mesh's bounds, triangle records and surfaces.
#pragma once

#include "Engine/World/Entity.h"
#include "Schema/World/CollisionMeshAsset.h"

#include <cstddef>
#include <cstdint>

class hkRootLevelContainer;
class hkpPhysicsSystem;
class hkpShape;

constexpr uint32_t kCollMeshBlobTag = 0x4841564B; // "HAVK"
constexpr size_t kCollMeshBlobHeaderSize = 16;

// The address of a blob's record: for a collision-mesh blob the address past its
// header and payload, for any other blob the blob itself. Null for a null blob,
// and for a collision-mesh blob whose header claims more than its `blobSize` bytes.
void* xHavok_GetCollMeshBlobData(void* blob, size_t blobSize);

// The record of a collision-mesh blob of `blobSize` bytes; with a payload, also
// its collision filter word and its loaded container (loaded on the first call
// for the blob, then the same one). A payload of size 0 leaves both untouched.
// Null for a blob whose header or payload is damaged (reported). Each call that
// gives a container holds it until xHavok_ReleasePhysicsData for the blob.
World::CollisionMeshBlobAsset* xHavok_LoadPhysicsData(void* blob, size_t blobSize, const hkRootLevelContainer** root,
                                                      int* collFilter);
void xHavok_ReleasePhysicsData(const void* blob);

namespace World {

class EntityHandleBase;

// A triangle's surface and direction (a conveyor's), by the triangle's shape key.
struct TriangleInfo
{
    be<int16_t> surfaceID; // index into the blob's surface table
    be<int16_t> vDirection[3]; // 2.14 fixed point
    float Direction(int i) const { return float(vDirection[i].get()) * 6.1037e-05f; }
};
static_assert(sizeof(TriangleInfo) == 8);

struct dxTriMeshData
{
    float AABBCenter[3];
    float AABBExtents[3];
    const TriangleInfo* triInfo;
};

class CollisionMeshBlobEntity : public BlobEntity
{
public:
    explicit CollisionMeshBlobEntity(EntityHandleBase* handle) : BlobEntity(handle) {}
    ~CollisionMeshBlobEntity() override;

    // From the blob's data (header, payload and record); refused (null,
    // reported) for a damaged blob.
    static Entity* Create(EntityHandleBase* handle, void* blob);
    void Deactivate() override { Destroy(); }
    void Destroy();
    void ReplaceAsset(const Asset*, const Asset*) override {}
    bool IsReplaceable() const override { return false; }

    // The index-th system of the (skip+1)-th physics data; null when none.
    hkpPhysicsSystem* GetPhysicsSystem(int index, int skip) const;
    // The (skip+1)-th shape named "shape"; null when none.
    const hkpShape* GetPhysicsShape(int skip) const;
    // The triangle record of a shape key; null past the mesh's triangles.
    const TriangleInfo* GetTriangleInfo(uint32_t shapeKey) const;
    // The surface entity of a triangle record's surface id; null when none.
    EntityHandleBase* GetSurface(int surfaceID) const;

    dxTriMeshData triMesh{};
    uint32_t triangleCount = 0;
    const hkRootLevelContainer* physicsDataContainer = nullptr;
    int collFilter = 0;
    void* memBlock = nullptr;
    int numSurfaces = 0;
    EntityHandleBase** surfaceTable = nullptr;
    // The physics objects made from this blob (list head).
    struct Owner
    {
        Owner* prev;
        Owner* next;
    }* owners = nullptr;

private:
    void* blobData = nullptr;
};

} // namespace World
