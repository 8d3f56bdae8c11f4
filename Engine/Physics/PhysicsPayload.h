// The physics payload of a collision-mesh blob: our own format in the place the
// blob keeps for the physics kit's data, read here into kit objects and written
// by the tools (Tools/Physics) from the same declarations.
//
// Layout, big-endian, offsets from the payload's start (payload version 1):
//
//   PayloadHeader                         32 bytes
//   PayloadShape      x shapeCount        64 bytes each
//   PayloadBody       x bodyCount         64 bytes each
//   PayloadConstraint x constraintCount  120 bytes each
//   data area                             dataSize bytes
//
// The payload may be longer than that (padding); never shorter.
//
// Shapes (`type`, PayloadShapeType) refer to earlier shapes only, so a payload
// holds no cycle. `radius` is the convex radius (the sphere's and the capsule's
// radius; the triangle radius of a mesh); `params` per type:
//   sphere: -            box: half extents (3)          capsule: A (3), B (3)
//   cylinder: A (3), B (3), cylinder radius (1)          convex vertices, list: -
//   triangle mesh: -     convex translate: translation (3), `child` the shape moved
//   convex transform: translation (3), rotation quaternion x, y, z, w (4), `child`
// The data area, at `dataOffset`: convex vertices `count` x 3 floats; a list
// `count` child shape indices (u32); a triangle mesh `count` vertices x 3 floats,
// then `triangleCount` x 3 vertex indices (u32), then one collision filter word
// (u32) per triangle. A triangle's shape key is its index.
//
// Bodies: the shape index, the packed user data (bits 0-15 an index, bit 16 the
// anchor flag, bits 24-31 'J' for a skeleton joint or 'R' for a renderable), the
// packed filter word (bits 0-4: the sub-system it does not collide with; bits
// 16-20: its own sub-system id), the motion type (hkpMotion::MotionType), mass,
// friction, restitution, linear and angular damping, position and rotation
// (quaternion x, y, z, w) in the object's space.
//
// Constraints: type (0 hinge, 1 ragdoll, 2 stiff spring), the two bodies (B -1
// for the fixed world), pivots in each body's space, axes (hinge axes, ragdoll
// twist axes), ragdoll plane axes, and limits: cone, plane min, plane max, twist
// min, twist max, maximum friction torque, stiff-spring rest length, cone-limit
// stabilisation (non-zero on).
//
// Header: `rootShape` the shape named "shape" (-1 none); with bodies the payload
// holds one physics system of them; `triangleInfoCount` the number of triangle
// records the collision-mesh record carries after it (every mesh's triangle
// count is at most this).
#pragma once

#include "Platform/Physics/hkpConstraint.h"
#include "Shared/Assets/BigEndian.h"

#include <cstddef>
#include <string>

namespace Physics {

constexpr uint32_t kPayloadMagic = 0x51585048; // "QXPH"
constexpr uint32_t kPayloadVersion = 1;

enum PayloadShapeType : uint32_t
{
    PAYLOAD_SHAPE_SPHERE = 1,
    PAYLOAD_SHAPE_BOX = 2,
    PAYLOAD_SHAPE_CAPSULE = 3,
    PAYLOAD_SHAPE_CYLINDER = 4,
    PAYLOAD_SHAPE_CONVEX_VERTICES = 5,
    PAYLOAD_SHAPE_LIST = 6,
    PAYLOAD_SHAPE_TRIANGLE_MESH = 7,
    PAYLOAD_SHAPE_CONVEX_TRANSLATE = 8,
    PAYLOAD_SHAPE_CONVEX_TRANSFORM = 9,
};

enum PayloadConstraintType : uint32_t
{
    PAYLOAD_CONSTRAINT_HINGE = 0,
    PAYLOAD_CONSTRAINT_RAGDOLL = 1,
    PAYLOAD_CONSTRAINT_STIFF_SPRING = 2,
};

struct PayloadHeader
{
    be<uint32_t> magic;
    be<uint32_t> version;
    be<uint32_t> shapeCount;
    be<uint32_t> bodyCount;
    be<uint32_t> constraintCount;
    be<int32_t> rootShape;
    be<uint32_t> triangleInfoCount;
    be<uint32_t> dataSize;
};
static_assert(sizeof(PayloadHeader) == 32);

struct PayloadShape
{
    be<uint32_t> type;
    be<float> radius;
    be<int32_t> child;
    be<uint32_t> dataOffset;
    be<uint32_t> count;
    be<uint32_t> triangleCount;
    be<float> params[10];
};
static_assert(sizeof(PayloadShape) == 64);

struct PayloadBody
{
    be<uint32_t> shape;
    be<uint32_t> userData;
    be<uint32_t> filterWord;
    be<uint32_t> motionType;
    be<float> mass;
    be<float> friction;
    be<float> restitution;
    be<float> linearDamping;
    be<float> angularDamping;
    be<float> position[3];
    be<float> rotation[4];
};
static_assert(sizeof(PayloadBody) == 64);

struct PayloadConstraint
{
    be<uint32_t> type;
    be<int32_t> bodyA;
    be<int32_t> bodyB;
    be<float> pivotA[3];
    be<float> pivotB[3];
    be<float> axisA[3];
    be<float> axisB[3];
    be<float> planeA[3];
    be<float> planeB[3];
    be<float> limits[8];
    be<uint32_t> reserved;
};
static_assert(sizeof(PayloadConstraint) == 120);

// The bytes the tables take before the data area.
inline size_t PayloadTablesSize(uint32_t shapes, uint32_t bodies, uint32_t constraints)
{
    return sizeof(PayloadHeader) + size_t(shapes) * sizeof(PayloadShape) + size_t(bodies) * sizeof(PayloadBody) +
           size_t(constraints) * sizeof(PayloadConstraint);
}

} // namespace Physics

// A payload's physics systems (one at most), as the kit's physics data holds them.
class hkpPhysicsData : public hkReferencedObject
{
public:
    ~hkpPhysicsData() override;
    void addPhysicsSystem(hkpPhysicsSystem* system);
    const hkArray<hkpPhysicsSystem*>& getPhysicsSystems() const { return m_systems; }

private:
    hkArray<hkpPhysicsSystem*> m_systems;
};

// What a payload holds: its physics data objects and the shapes named "shape".
class hkRootLevelContainer : public hkReferencedObject
{
public:
    ~hkRootLevelContainer() override;
    // The (skip+1)-th object of its kind; null when there are fewer.
    const hkpPhysicsData* findPhysicsData(int skip) const;
    const hkpShape* findShape(int skip) const;

    hkArray<hkpPhysicsData*> m_physicsData;
    hkArray<const hkpShape*> m_shapes;
    uint32_t m_triangleInfoCount = 0;
};

namespace Physics {

// Reads a payload of `size` bytes into new kit objects (one reference for the
// caller). Null, with the reason in `error`, for a payload that is damaged: a
// wrong magic or version, tables or data past its end, an index past its table,
// a shape that refers forward, a value that is not finite or out of range, a
// mesh with more triangles than the record has triangle records for.
hkRootLevelContainer* LoadPayload(const void* data, size_t size, std::string* error);

} // namespace Physics
