// The collision-mesh blob writer.
#include "Tools/Physics/CollisionMeshWriter.h"

#include "Engine/Physics/CollisionMeshBlob.h"
#include "Engine/Physics/PhysicsPayload.h"
#include "Platform/Physics/hkpConstraint.h"
#include "Platform/Physics/hkpRigidBody.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace Tools {

namespace {

// Turns a collision-mesh description into big-endian bytes. The static builders fill in shape
// descriptions, and WritePhysicsPayload flattens shapes, bodies and constraints into tables of
// fixed-size records followed by one data block for vertices, indices and filters.
// WriteCollisionMeshBlob puts four header words before that payload, then appends the record, its
// triangle records and the surface uids. The bounding box comes from reading a finished payload
// back, so the payload must be built before the record can be filled. References between the
// tables are plain indices, checked while the payload is written.
void StoreVec(be<float>* out, const Vec3& v)
{
    for (int i = 0; i < 3; ++i)
        out[i] = v[size_t(i)];
}

// One big-endian number appended.
template <class T>
void AppendBig(ByteWriter& out, T value)
{
    be<T> stored;
    stored = value;
    out.Append(stored);
}

// Takes the largest mesh, not the sum of them: meshes of 10 and 4 triangles with 6 records given
// need 10. Both the payload header and the blob use this count, so the two agree.
size_t TriangleRecordsNeeded(const CollisionMeshDesc& desc)
{
    size_t most = 0;
    for (const CollisionShapeDesc& shape : desc.shapes)
        most = std::max(most, shape.triangles.size());
    return std::max(most, desc.triangles.size());
}

// The box around what the payload holds: each body's shape where the body lies,
// and the root shape where it stands. The payload is read back through the
// engine's own reader, so the box is that of the very shapes the game builds
// (boxes, spheres and capsules included, each with its convex radius).
void PayloadBounds(const Bytes& payload, Vec3& lo, Vec3& hi)
{
    std::string error;
    hkRootLevelContainer* root = Physics::LoadPayload(payload.data(), payload.size(), &error);
    if (!root)
        Fail("collision mesh", "its payload does not read back: " + error);
    // The first box replaces lo and hi instead of joining them. Otherwise the caller's zero start
    // would pull the origin into a box that lies away from it.
    bool any = false;
    auto grow = [&](const btVector3& min, const btVector3& max) {
        for (size_t k = 0; k < 3; ++k)
        {
            lo[k] = any ? std::min(lo[k], float(min[int(k)])) : float(min[int(k)]);
            hi[k] = any ? std::max(hi[k], float(max[int(k)])) : float(max[int(k)]);
        }
        any = true;
    };
    // Entries are asked for by rising index until the lookup returns null; the root shape loop
    // below ends the same way.
    for (int d = 0; const hkpPhysicsData* data = root->findPhysicsData(d); ++d)
        for (const hkpPhysicsSystem* system : data->getPhysicsSystems())
            for (const hkpRigidBody* body : system->getRigidBodies())
            {
                hkVector4 min, max;
                body->getAabb(min, max);
                grow(min, max);
            }
    for (int s = 0; const hkpShape* shape = root->findShape(s); ++s)
    {
        btVector3 min, max;
        // The root shape belongs to no body here, so it is measured with the identity transform,
        // while a body reports its own box.
        shape->getBulletShape()->getAabb(btTransform::getIdentity(), min, max);
        grow(min, max);
    }
    // Released after both loops, because they walk pointers reached through this container.
    root->removeReference();
}

} // namespace

CollisionShapeDesc CollisionShapeDesc::Sphere(float radius)
{
    CollisionShapeDesc s;
    s.type = Physics::PAYLOAD_SHAPE_SPHERE;
    s.radius = radius;
    return s;
}

// The half extents take params 0 to 2; the other params keep their default of zero.
CollisionShapeDesc CollisionShapeDesc::Box(const Vec3& halfExtents, float radius)
{
    CollisionShapeDesc s;
    s.type = Physics::PAYLOAD_SHAPE_BOX;
    s.radius = radius;
    std::copy(halfExtents.begin(), halfExtents.end(), s.params.begin());
    return s;
}

// End a takes params 0 to 2 and end b params 3 to 5. Cylinder relies on this layout.
CollisionShapeDesc CollisionShapeDesc::Capsule(const Vec3& a, const Vec3& b, float radius)
{
    CollisionShapeDesc s;
    s.type = Physics::PAYLOAD_SHAPE_CAPSULE;
    s.radius = radius;
    std::copy(a.begin(), a.end(), s.params.begin());
    std::copy(b.begin(), b.end(), s.params.begin() + 3);
    return s;
}

// Reuses Capsule for the two end points and then changes the type. The cylinder's own radius goes
// to params[6], apart from the convex radius in `radius`.
CollisionShapeDesc CollisionShapeDesc::Cylinder(const Vec3& a, const Vec3& b, float cylinderRadius, float radius)
{
    CollisionShapeDesc s = Capsule(a, b, radius);
    s.type = Physics::PAYLOAD_SHAPE_CYLINDER;
    s.params[6] = cylinderRadius;
    return s;
}

// The convex radius is set to 0 because the default of 0.05 would otherwise stay. No filters are
// set, so the payload stores 0 for each triangle. Corner indices are not checked until
// WritePhysicsPayload.
CollisionShapeDesc CollisionShapeDesc::Mesh(std::vector<Vec3> vertices, std::vector<std::array<uint32_t, 3>> triangles)
{
    CollisionShapeDesc s;
    s.type = Physics::PAYLOAD_SHAPE_TRIANGLE_MESH;
    s.radius = 0.0f;
    s.vertices = std::move(vertices);
    s.triangles = std::move(triangles);
    return s;
}

// The tables are filled in memory first, while the variable-length data grows beside them. The
// header needs the final counts and data size, so the output is put together at the end: header,
// shapes, bodies, constraints, data, padding.
Bytes WritePhysicsPayload(const CollisionMeshDesc& desc)
{
    using namespace Physics;
    ByteWriter data;
    std::vector<PayloadShape> shapes(desc.shapes.size());
    for (size_t i = 0; i < desc.shapes.size(); ++i)
    {
        const CollisionShapeDesc& in = desc.shapes[i];
        const std::string where = "collision shape " + std::to_string(i);
        PayloadShape& out = shapes[i];
        out.type = uint32_t(in.type);
        out.radius = in.radius;
        out.child = in.child;
        // A wrapper must point at a lower index, which rules out cycles and self-reference: shape
        // 2 may wrap 0 or 1, and shape 0 can wrap nothing. The sign is tested before the cast,
        // which would turn -1 into a huge index.
        if ((in.type == PAYLOAD_SHAPE_CONVEX_TRANSLATE || in.type == PAYLOAD_SHAPE_CONVEX_TRANSFORM) &&
            (in.child < 0 || size_t(in.child) >= i))
            Fail(where, "its child must be an earlier shape");
        for (size_t k = 0; k < in.params.size(); ++k)
            out.params[k] = in.params[k];
        // Counted from the start of the data block, not of the payload, and taken before this
        // shape appends anything. If shape 0 is a mesh of 3 vertices and 1 triangle, it writes 36
        // + 12 + 4 = 52 bytes, so shape 1 gets offset 52.
        out.dataOffset = uint32_t(data.Size());
        switch (in.type)
        {
        case PAYLOAD_SHAPE_CONVEX_VERTICES:
        case PAYLOAD_SHAPE_TRIANGLE_MESH:
            out.count = uint32_t(in.vertices.size());
            for (const Vec3& v : in.vertices)
            {
                be<float> stored[3];
                StoreVec(stored, v);
                data.Append(stored);
            }
            break;
        case PAYLOAD_SHAPE_LIST:
            out.count = uint32_t(in.children.size());
            for (uint32_t child : in.children)
            {
                if (child >= i)
                    Fail(where, "its children must be earlier shapes");
                AppendBig(data, child);
            }
            break;
        default:
            break;
        }
        // A mesh's data has three runs in a fixed order: the vertices written above, three corner
        // indices per triangle, then one filter word per triangle.
        if (in.type == PAYLOAD_SHAPE_TRIANGLE_MESH)
        {
            out.triangleCount = uint32_t(in.triangles.size());
            for (const auto& t : in.triangles)
            {
                for (uint32_t v : t)
                {
                    if (v >= in.vertices.size())
                        Fail(where, "a triangle corner lies past its vertices");
                    AppendBig(data, v);
                }
            }
            // Missing filters are written as 0 and surplus ones are dropped, so the run's length
            // always equals triangleCount.
            for (size_t t = 0; t < in.triangles.size(); ++t)
                AppendBig(data, t < in.triangleFilters.size() ? in.triangleFilters[t] : 0u);
        }
    }
    std::vector<PayloadBody> bodies(desc.bodies.size());
    for (size_t i = 0; i < desc.bodies.size(); ++i)
    {
        const CollisionBodyDesc& in = desc.bodies[i];
        // A body needs a real shape; unlike a constraint's second body, -1 is refused here.
        if (in.shape < 0 || size_t(in.shape) >= desc.shapes.size())
            Fail("collision body " + std::to_string(i), "its shape is past the shapes");
        PayloadBody& out = bodies[i];
        out.shape = uint32_t(in.shape);
        out.userData = in.userData;
        out.filterWord = in.filterWord;
        out.motionType = in.motionType;
        out.mass = in.mass;
        out.friction = in.friction;
        out.restitution = in.restitution;
        out.linearDamping = in.linearDamping;
        out.angularDamping = in.angularDamping;
        StoreVec(out.position, in.position);
        for (int k = 0; k < 4; ++k)
            out.rotation[k] = in.rotation[size_t(k)];
    }
    std::vector<PayloadConstraint> constraints(desc.constraints.size());
    for (size_t i = 0; i < desc.constraints.size(); ++i)
    {
        const CollisionConstraintDesc& in = desc.constraints[i];
        // bodyA must name a body, while bodyB may also be -1, which is stored as it stands.
        if (in.bodyA < 0 || size_t(in.bodyA) >= desc.bodies.size() || in.bodyB < -1 ||
            (in.bodyB >= 0 && size_t(in.bodyB) >= desc.bodies.size()))
            Fail("collision constraint " + std::to_string(i), "its bodies are past the bodies");
        PayloadConstraint& out = constraints[i];
        out.type = uint32_t(in.type);
        out.bodyA = in.bodyA;
        out.bodyB = in.bodyB;
        StoreVec(out.pivotA, in.pivotA);
        StoreVec(out.pivotB, in.pivotB);
        StoreVec(out.axisA, in.axisA);
        StoreVec(out.axisB, in.axisB);
        StoreVec(out.planeA, in.planeA);
        StoreVec(out.planeB, in.planeB);
        for (size_t k = 0; k < 8; ++k)
            out.limits[k] = in.limits[k];
    }
    PayloadHeader header{};
    header.magic = kPayloadMagic;
    header.version = kPayloadVersion;
    header.shapeCount = uint32_t(shapes.size());
    header.bodyCount = uint32_t(bodies.size());
    header.constraintCount = uint32_t(constraints.size());
    header.rootShape = desc.rootShape;
    header.triangleInfoCount = uint32_t(TriangleRecordsNeeded(desc));
    // Taken before the closing padding, so dataSize counts the data alone.
    header.dataSize = uint32_t(data.Size());

    ByteWriter out;
    out.Append(header);
    for (const auto& s : shapes)
        out.Append(s);
    for (const auto& b : bodies)
        out.Append(b);
    for (const auto& c : constraints)
        out.Append(c);
    out.Append(data.bytes.data(), data.Size());
    // Adds 0 to 15 zero bytes: an output of 100 bytes grows by 12 to 112, and one of 112 stays as
    // it is.
    out.AppendZeros(size_t(RoundUp(int64_t(out.Size()), 16)) - out.Size());
    return out.bytes;
}

Bytes WriteCollisionMeshBlob(const CollisionMeshDesc& desc)
{
    // Without a payload the size word below becomes 0 and the record follows the header words
    // directly.
    const Bytes payload = desc.withPayload ? WritePhysicsPayload(desc) : Bytes();
    ByteWriter out;
    AppendBig(out, kCollMeshBlobTag);
    AppendBig(out, uint32_t(payload.size()));
    AppendBig(out, desc.collFilter);
    AppendBig(out, 0u); // the cached container: never stored
    out.Append(payload.data(), payload.size());

    Vec3 lo{0, 0, 0}, hi{0, 0, 0};
    // A description that stores no payload still gets its box, from a payload built just for
    // measuring. With no shapes the box stays zero.
    if (!desc.shapes.empty())
        PayloadBounds(desc.withPayload ? payload : WritePhysicsPayload(desc), lo, hi);

    const size_t triangles = TriangleRecordsNeeded(desc);
    World::CollisionMeshBlobAsset record{};
    for (size_t k = 0; k < 3; ++k)
    {
        // The box is stored as centre and half size: lo -1 and hi 3 give centre 1 and extent 2.
        record.AABBCenter[k] = 0.5f * (lo[k] + hi[k]);
        record.AABBExtents[k] = 0.5f * (hi[k] - lo[k]);
    }
    record.numSurfaces = int32_t(desc.surfaces.size());
    // Remembered because the surfaces' stored offset counts from the record's start, not from the
    // blob's.
    const size_t recordAt = out.Size();
    const size_t surfacesAt = sizeof(record) + triangles * sizeof(World::TriangleInfo);
    // The uids start at the first multiple of 8 past the triangle records, or the offset is 0 when
    // there are no surfaces.
    record.surfaces.SetStoredOffset(desc.surfaces.empty() ? 0u : uint32_t(RoundUp(int64_t(surfacesAt), 8)));
    out.Append(record);
    // Triangles beyond the described ones get a zeroed record, so the largest mesh has one for
    // each of its triangles.
    for (size_t t = 0; t < triangles; ++t)
    {
        World::TriangleInfo info{};
        if (t < desc.triangles.size())
        {
            info.surfaceID = desc.triangles[t].surface;
            // Each component becomes a fixed-point number with 16384 for 1.0, so -0.5 is stored as
            // -8192. Components of a unit vector fit in 16 bits; much longer vectors would not.
            for (int k = 0; k < 3; ++k)
                info.vDirection[k] = int16_t(std::lround(desc.triangles[t].direction[size_t(k)] * 16384.0f));
        }
        out.Append(info);
    }
    if (!desc.surfaces.empty())
    {
        // Fills the gap up to the offset already stored in the record, so the first uid lands
        // exactly there.
        out.AppendZeros(recordAt + record.surfaces.StoredOffset() - out.Size());
        for (uint64_t uid : desc.surfaces)
        {
            Sext::uid stored;
            stored.Set(uid);
            out.Append(stored);
        }
    }
    return out.bytes;
}

} // namespace Tools
