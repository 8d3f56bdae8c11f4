// Collision-mesh blobs: the record behind the header, the payload loaded once a
// blob, the entity's triangle records and surfaces, and damaged blobs refused.
#include "Engine/Physics/CollisionMeshBlob.h"

#include "Engine/Physics/PhysicsPayload.h"
#include "Shared/Assets/BigEndian.h"
#include "Tests/fixtures/PhysicsBlobs.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

using Fixtures::PhysicsBlobs;
using Tools::CollisionMeshDesc;
using Tools::CollisionShapeDesc;

// A floor of two triangles (one surface each, the second a conveyor along +x)
// as the root shape.
CollisionMeshDesc Floor()
{
    // The four corners make a 10 by 10 square at y = 0, and both triangles are wound so that their
    // normals point up: for corners 0, 2, 1 the edges (10, 0, 10) and (10, 0, 0) have the cross
    // product (0, 100, 0).
    CollisionMeshDesc desc;
    desc.collFilter = 2;
    desc.shapes.push_back(CollisionShapeDesc::Mesh({{-5, 0, -5}, {5, 0, -5}, {5, 0, 5}, {-5, 0, 5}}, {{0, 2, 1}, {0, 3, 2}}));
    desc.rootShape = 0;
    // One record per mesh triangle, in the same order: the surface number, then the direction,
    // which is zero for the triangle that does not convey.
    desc.triangles = {{0, {0, 0, 0}}, {1, {1, 0, 0}}};
    return desc;
}

TEST_F(PhysicsBlobs, APayloadOfSizeZeroHasItsRecordRightBehindTheHeader)
{
    CollisionMeshDesc desc;
    desc.withPayload = false;
    std::vector<uint8_t> blob = Tools::WriteCollisionMeshBlob(desc);
    // The made-up pointer is compared and not followed. It and the odd filter value show whether
    // the call touches its outputs when there is no payload to load.
    const hkRootLevelContainer* root = reinterpret_cast<const hkRootLevelContainer*>(0x1234);
    int filter = -7;
    World::CollisionMeshBlobAsset* record = xHavok_LoadPhysicsData(blob.data(), blob.size(), &root, &filter);
    EXPECT_EQ(reinterpret_cast<uint8_t*>(record), blob.data() + 16);
    EXPECT_EQ(root, reinterpret_cast<const hkRootLevelContainer*>(0x1234)) << "nothing is written";
    EXPECT_EQ(filter, -7);
}

TEST_F(PhysicsBlobs, ASecondEntityOfOneBlobReusesTheLoadedContainer)
{
    World::CollisionMeshBlobEntity* first = Load(0x100, Floor());
    ASSERT_NE(first, nullptr) << assets.reports;
    ASSERT_NE(first->physicsDataContainer, nullptr);
    EXPECT_EQ(first->collFilter, 2);
    // Floor has a root shape but no bodies, so there is no system to hand out, and index 0 is the
    // one shape that can be asked for.
    EXPECT_EQ(first->GetPhysicsSystem(0, 0), nullptr);
    ASSERT_NE(first->GetPhysicsShape(0), nullptr);
    EXPECT_EQ(first->GetPhysicsShape(0)->getType(), HK_SHAPE_MOPP);
    EXPECT_EQ(first->GetPhysicsShape(1), nullptr);

    // Create is called directly on the handle of the blob that is already loaded, so two live
    // entities stand on the same bytes.
    World::EntityHandleBase* handle = assets.Handle(0x100);
    auto* second = static_cast<World::CollisionMeshBlobEntity*>(
        World::CollisionMeshBlobEntity::Create(handle, handle->BlobData()));
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->physicsDataContainer, first->physicsDataContainer);
    // The second entity goes before the triangle lookups below, so they also show that the first
    // still answers after a sharer of its container is gone.
    second->Destroy();

    // The triangle records by shape key; none past the mesh's triangles.
    ASSERT_NE(first->GetTriangleInfo(1), nullptr);
    EXPECT_EQ(first->GetTriangleInfo(1)->surfaceID.get(), 1);
    EXPECT_NEAR(first->GetTriangleInfo(1)->Direction(0), 1.0f, 1e-3f);
    EXPECT_EQ(first->GetTriangleInfo(2), nullptr);
}

TEST_F(PhysicsBlobs, SurfacesAreLookedUpAndAMissingOneLeavesItsSlotEmpty)
{
    CollisionMeshDesc desc = Floor();
    // The test registers nothing under this id. The surface still counts, so slot 0 exists but is
    // empty, while slot 1 is past the end; both lookups give null.
    desc.surfaces = {0x5555};
    World::CollisionMeshBlobEntity* mesh = Load(0x101, desc);
    ASSERT_NE(mesh, nullptr) << assets.reports;
    EXPECT_EQ(mesh->numSurfaces, 1);
    EXPECT_EQ(mesh->GetSurface(0), nullptr);
    EXPECT_EQ(mesh->GetSurface(1), nullptr);
}

TEST_F(PhysicsBlobs, DamagedBlobsAreRefusedWithAReason)
{
    // A mesh, a box, a translate of the box, one body and one constraint.
    CollisionMeshDesc desc = Floor();
    desc.shapes.push_back(CollisionShapeDesc::Box({1, 1, 1}));
    CollisionShapeDesc moved;
    moved.type = Physics::PAYLOAD_SHAPE_CONVEX_TRANSLATE;
    moved.child = 1;
    desc.shapes.push_back(moved);
    desc.bodies.push_back({});
    desc.bodies[0].shape = 1;
    desc.constraints.push_back({});
    const std::vector<uint8_t> good = Tools::WriteCollisionMeshBlob(desc);
    // The offsets follow the blob's layout: a 16-byte header, the payload header, three shapes,
    // one body, one constraint, then the data. A change to the shapes or bodies above must be
    // carried into these sums.
    const size_t payload = 16;
    const size_t shapes = payload + sizeof(Physics::PayloadHeader);
    const size_t bodies = shapes + 3 * sizeof(Physics::PayloadShape);
    const size_t constraints = bodies + sizeof(Physics::PayloadBody);
    const size_t data = constraints + sizeof(Physics::PayloadConstraint);
    // Four vertices of three 4-byte floats take 48 bytes, so the first triangle's corners start
    // there. The mesh has vertices 0 to 3, which makes the corner 4 written below the first one
    // out of range.
    const size_t meshIndices = data + 4 * 12; // after the mesh's four vertices

    const struct
    {
        // Each case overwrites one 32-bit word at an offset from the blob's start and names a
        // piece of the report it must cause. Limits are tried close by where possible: body shape
        // 3 with shapes 0 to 2, or a translate at index 2 naming itself as its child.
        const char* what;
        size_t offset;
        uint32_t value;
        const char* reason;
    } cases[] = {
        {"magic", payload + 0, 0x12345678, "does not start with QXPH"},
        {"version", payload + 4, 2, "version 2"},
        {"shape count", payload + 8, 0x10000000, "need more than"},
        {"data size", payload + 28, 0x7FFFFFFF, "need more than"},
        {"root shape", payload + 20, 9, "root shape 9"},
        {"triangle records", payload + 24, 0x00FFFFFF, "triangle records do not fit"},
        {"mesh triangle count", shapes + 20, 3, "more triangles than the record"},
        {"triangle corner", meshIndices, 4, "corner past its vertices"},
        {"shape type", shapes + sizeof(Physics::PayloadShape), 77, "unknown type 77"},
        {"forward child", shapes + 2 * sizeof(Physics::PayloadShape) + 8, 2, "not an earlier one"},
        {"body shape", bodies + 0, 3, "past the shapes"},
        {"body motion", bodies + 12, 0, "unknown motion type 0"},
        {"body mass", bodies + 16, 0x7FC00000, "not a finite number"},
        {"constraint body", constraints + 4, 5, "past the bodies"},
        {"payload size", 4, 0x0FFFFFFF, "collision-mesh header"},
    };
    uint64_t uid = 0x200;
    for (const auto& c : cases)
    {
        // A fresh copy keeps one case's damage out of the next, and the value is stored big-endian
        // like the rest of the blob.
        std::vector<uint8_t> bad = good;
        Endian::StoreBig<uint32_t>(&bad[c.offset], c.value);
        // Without clearing, a reason reported by an earlier case could satisfy this one.
        assets.reports.clear();
        World::CollisionMeshBlobEntity* mesh = nullptr;
        // A blob may be turned down at registration or at activation; either way the pointer stays
        // null.
        if (assets.TryRegister(++uid, "CollisionMeshBlob", bad))
            mesh = assets.Activate<World::CollisionMeshBlobEntity>(uid);
        EXPECT_EQ(mesh, nullptr) << c.what;
        EXPECT_NE(assets.reports.find(c.reason), std::string::npos) << c.what << ": " << assets.reports;
    }
    // The good one loads.
    EXPECT_NE(Load(++uid, desc), nullptr) << assets.reports;
}

// The stored box bounds the shapes as the game builds them: a box-only or
// sphere-only mesh has no vertices, yet its box is its shapes' (where the bodies
// lie, turned with them), and a root mesh's box is its vertices'.
TEST_F(PhysicsBlobs, TheStoredBoxBoundsEveryBodysShapeWhereItLies)
{
    // The expected box is a centre and half extents, so a box from -2 to 12 has centre 5 and
    // extent 7.
    struct Case
    {
        const char* name;
        CollisionMeshDesc desc;
        std::array<float, 3> centre, extents;
    };
    // The root shape is left at its default, so the placed bodies decide the stored box.
    auto bodies = [](CollisionShapeDesc shape, std::vector<Tools::CollisionBodyDesc> placed) {
        CollisionMeshDesc desc;
        desc.shapes.push_back(std::move(shape));
        desc.bodies = std::move(placed);
        return desc;
    };
    Tools::CollisionBodyDesc moved;
    moved.position = {10, 0, 0};
    Tools::CollisionBodyDesc turned; // a quarter turn about y
    turned.rotation = {0, 0.70710678f, 0, 0.70710678f};
    Tools::CollisionBodyDesc high;
    high.position = {0, 5, 0};
    // The quarter turn swaps the x and z extents of the box. The spheres of radius 2 at (10, 0, 0)
    // and (0, 5, 0) span -2 to 12 in x, -2 to 7 in y and -2 to 2 in z.
    const Case cases[] = {
        {"box moved", bodies(CollisionShapeDesc::Box({1, 2, 3}, 0), {moved}), {10, 0, 0}, {1, 2, 3}},
        {"box turned", bodies(CollisionShapeDesc::Box({1, 2, 3}, 0), {turned}), {0, 0, 0}, {3, 2, 1}},
        {"two spheres", bodies(CollisionShapeDesc::Sphere(2), {moved, high}), {5, 2.5f, 0}, {7, 4.5f, 2}},
        {"root floor", Floor(), {0, 0, 0}, {5, 0, 5}},
    };
    uint64_t uid = 0x200;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        World::CollisionMeshBlobEntity* entity = Load(uid++, c.desc);
        ASSERT_NE(entity, nullptr) << assets.reports;
        for (int k = 0; k < 3; ++k)
        {
            EXPECT_NEAR(entity->triMesh.AABBCenter[k], c.centre[size_t(k)], 0.05f) << k;
            EXPECT_NEAR(entity->triMesh.AABBExtents[k], c.extents[size_t(k)], 0.05f) << k;
        }
    }
}

} // namespace
