// Writing collision-mesh blobs: the "HAVK" header, the physics payload
// (Engine/Physics/PhysicsPayload.h), the collision-mesh record with its surfaces
// and one triangle record per triangle.
#pragma once

#include "Engine/Physics/PhysicsPayload.h"
#include "Tools/Pack/ByteWriter.h"

#include <array>
#include <cstdint>
#include <vector>

namespace Tools {

using Vec3 = std::array<float, 3>;

struct CollisionShapeDesc
{
    Physics::PayloadShapeType type = Physics::PAYLOAD_SHAPE_BOX;
    float radius = 0.05f;               // convex radius; the sphere's, capsule's radius
    int child = -1;                     // convex translate and transform
    std::array<float, 10> params{};     // per type (PhysicsPayload.h)
    std::vector<Vec3> vertices;         // convex vertices, triangle mesh
    std::vector<uint32_t> children;     // list
    std::vector<std::array<uint32_t, 3>> triangles; // triangle mesh
    std::vector<uint32_t> triangleFilters;          // one per triangle (default 0)

    static CollisionShapeDesc Sphere(float radius);
    static CollisionShapeDesc Box(const Vec3& halfExtents, float radius = 0.05f);
    static CollisionShapeDesc Capsule(const Vec3& a, const Vec3& b, float radius);
    static CollisionShapeDesc Cylinder(const Vec3& a, const Vec3& b, float cylinderRadius, float radius = 0.05f);
    static CollisionShapeDesc Mesh(std::vector<Vec3> vertices, std::vector<std::array<uint32_t, 3>> triangles);
};

struct CollisionBodyDesc
{
    int shape = 0;
    uint32_t userData = 0; // 'J' or 'R' << 24 | anchor << 16 | index
    uint32_t filterWord = 0;
    uint32_t motionType = 1; // dynamic
    float mass = 1.0f, friction = 0.5f, restitution = 0.4f, linearDamping = 0.0f, angularDamping = 0.05f;
    Vec3 position{};
    std::array<float, 4> rotation{0, 0, 0, 1};
};

struct CollisionConstraintDesc
{
    Physics::PayloadConstraintType type = Physics::PAYLOAD_CONSTRAINT_HINGE;
    int bodyA = 0, bodyB = -1;
    Vec3 pivotA{}, pivotB{}, axisA{1, 0, 0}, axisB{1, 0, 0}, planeA{0, 1, 0}, planeB{0, 1, 0};
    std::array<float, 8> limits{}; // cone, plane min/max, twist min/max, friction torque, rest length, stabilisation
};

struct CollisionTriangleDesc
{
    int16_t surface = 0;
    Vec3 direction{}; // a conveyor's direction (unit length or zero)
};

struct CollisionMeshDesc
{
    uint32_t collFilter = 0;
    bool withPayload = true; // false: packfile size 0
    std::vector<CollisionShapeDesc> shapes;
    std::vector<CollisionBodyDesc> bodies;
    std::vector<CollisionConstraintDesc> constraints;
    int rootShape = -1;
    std::vector<uint64_t> surfaces;
    // Triangle records; at least one per triangle of the largest mesh (made when
    // fewer are given).
    std::vector<CollisionTriangleDesc> triangles;
};

// The payload alone, padded to 16 bytes. Throws naming the fault for a shape
// that refers forward or past the shapes, a body or constraint past its table.
Bytes WritePhysicsPayload(const CollisionMeshDesc& desc);
// The whole blob; its bounding box around the bodies' shapes where they lie and
// the root shape (zero without shapes).
Bytes WriteCollisionMeshBlob(const CollisionMeshDesc& desc);

} // namespace Tools
