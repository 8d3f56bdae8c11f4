// Reading the physics payload of a collision-mesh blob into kit objects.
#include "Engine/Physics/PhysicsPayload.h"

#include <cmath>
#include <cstring>

// Gives back the reference that addPhysicsSystem took for each entry. A system added twice has two
// entries and two references, so the counts still balance.
hkpPhysicsData::~hkpPhysicsData()
{
    for (hkpPhysicsSystem* system : m_systems)
        system->removeReference();
}

// Shares the system and does not take it over: the caller keeps its own reference and must still
// drop it, as Read does near its end.
void hkpPhysicsData::addPhysicsSystem(hkpPhysicsSystem* system)
{
    system->addReference();
    m_systems.push_back(system);
}

// Drops one reference per entry of both lists. The lists are public and hold plain pointers, so
// whoever pushes an entry must hand a reference over with it.
hkRootLevelContainer::~hkRootLevelContainer()
{
    for (hkpPhysicsData* data : m_physicsData)
        data->removeReference();
    for (const hkpShape* shape : m_shapes)
        shape->removeReference();
}

// The result is borrowed: no reference is added for the caller, so it must not be used after the
// container lets it go.
const hkpPhysicsData* hkRootLevelContainer::findPhysicsData(int skip) const
{
    // The sign is tested before the cast, which would turn -1 into a huge index. With one entry,
    // skip 0 returns it and skip 1 returns null.
    return skip >= 0 && size_t(skip) < m_physicsData.size() ? m_physicsData[size_t(skip)] : nullptr;
}

const hkpShape* hkRootLevelContainer::findShape(int skip) const
{
    return skip >= 0 && size_t(skip) < m_shapes.size() ? m_shapes[size_t(skip)] : nullptr;
}

namespace Physics {

namespace {

// Reads the payload's tables and data area, every access checked against the
// payload's bounds; the first fault ends the reading with its reason.
class PayloadReader
{
public:
    // Only the pointers are kept, so the bytes and the error string must outlive the reader.
    PayloadReader(const uint8_t* data, size_t size, std::string* error) : m_data(data), m_size(size), m_error(error) {}

    hkRootLevelContainer* Read();

private:
    // Keeps the first reason only, so the precise message of DataAt or ReadVectors survives the
    // general one a caller adds after it. Text already in the string on entry stays too. The
    // result is false each time; functions that return pointers write `return Fail(...), nullptr`,
    // where the comma operator drops the false.
    bool Fail(const std::string& why)
    {
        if (m_error && m_error->empty())
            *m_error = why;
        return false;
    }
    // `count` elements of `each` bytes at `offset` of the data area.
    const uint8_t* DataAt(uint32_t offset, uint64_t count, size_t each, const char* what);
    static bool Finite(float v) { return std::isfinite(v); }
    bool ReadVectors(const uint8_t* p, uint32_t count, hkArray<hkVector4>& out, const char* what);
    const hkpShape* ReadShape(const PayloadShape& s, uint32_t index);
    hkpRigidBody* ReadBody(const PayloadBody& b, uint32_t index);
    hkpConstraintData* ReadConstraintData(const PayloadConstraint& c, uint32_t index);

    const uint8_t* m_data;
    size_t m_size;
    std::string* m_error;
    const PayloadHeader* m_header = nullptr;
    // Null, with size 0, until Read has checked the header's sizes; DataAt depends on both fields.
    const uint8_t* m_area = nullptr;
    uint32_t m_areaSize = 0;
    // The shapes read so far, at the same index as in the table, each with its creation reference,
    // which Read drops at the end.
    hkArray<const hkpShape*> m_shapes;
};

const uint8_t* PayloadReader::DataAt(uint32_t offset, uint64_t count, size_t each, const char* what)
{
    // The product is made in 64 bits. The largest count passed is a mesh's 3 x vertices + 4 x
    // triangles, below 7 x 2^32, so times 4 it cannot wrap.
    const uint64_t bytes = count * each;
    // The offset is tested first so that the subtraction cannot wrap. With an area of 100 bytes
    // and offset 90, 12 bytes are refused because only 10 remain. Zero bytes at offset 100 pass,
    // so callers must refuse a zero count themselves.
    if (offset > m_areaSize || bytes > m_areaSize - offset)
    {
        Fail(std::string(what) + " lies past the payload's data area");
        return nullptr;
    }
    return m_area + offset;
}

// Does no bounds check: the caller must have passed count x 12 bytes through DataAt. On failure
// `out` keeps the points read before the bad one.
bool PayloadReader::ReadVectors(const uint8_t* p, uint32_t count, hkArray<hkVector4>& out, const char* what)
{
    out.reserve(count);
    for (uint32_t i = 0; i < count; ++i, p += 12)
    {
        const float x = Endian::LoadBig<float>(p), y = Endian::LoadBig<float>(p + 4), z = Endian::LoadBig<float>(p + 8);
        if (!Finite(x) || !Finite(y) || !Finite(z))
            return Fail(std::string(what) + " has a coordinate that is not a finite number");
        out.emplace_back(x, y, z);
    }
    return true;
}

// Returns a new shape with one reference for the caller, or null after Fail. `index` is also the
// number of shapes already in m_shapes, which is why every reference to another shape must be
// below it.
const hkpShape* PayloadReader::ReadShape(const PayloadShape& s, uint32_t index)
{
    const std::string name = "shape " + std::to_string(index);
    float p[10];
    for (int i = 0; i < 10; ++i)
    {
        // All ten parameters are checked whatever the type, so a NaN in a slot that the type does
        // not use still refuses the shape.
        p[i] = s.params[i].get();
        if (!Finite(p[i]))
            return Fail(name + " has a parameter that is not a finite number"), nullptr;
    }
    const float radius = s.radius.get();
    // Zero passes here because it is a valid convex radius; the sphere and the capsule, whose size
    // it is, refuse it below.
    if (!Finite(radius) || radius < 0 || radius > 1e4f)
        return Fail(name + " has a radius out of range"), nullptr;
    const hkVector4 a(p[0], p[1], p[2]), b(p[3], p[4], p[5]);
    auto childOf = [&](bool convex) -> const hkpShape* {
        const int32_t child = s.child.get();
        // Shape 3 may name 0, 1 or 2. The sign test comes first, as -1 would become a large
        // unsigned number.
        if (child < 0 || uint32_t(child) >= index)
            return Fail(name + " refers to shape " + std::to_string(child) + ", which is not an earlier one"), nullptr;
        const hkpShape* shape = m_shapes[size_t(child)];
        // This test is what makes the static_cast to hkpConvexShape in the two cases that move a
        // shape valid.
        if (convex && !dynamic_cast<const hkpConvexShape*>(shape))
            return Fail(name + " moves a shape that is not convex"), nullptr;
        return shape;
    };
    switch (s.type.get())
    {
    case PAYLOAD_SHAPE_SPHERE:
        if (radius <= 0)
            return Fail(name + ": a sphere needs a radius"), nullptr;
        return new hkpSphereShape(radius);
    case PAYLOAD_SHAPE_BOX:
        if (!(a.x() > 0 && a.y() > 0 && a.z() > 0))
            return Fail(name + ": a box needs positive half extents"), nullptr;
        return new hkpBoxShape(a, radius);
    case PAYLOAD_SHAPE_CAPSULE:
        if (radius <= 0)
            return Fail(name + ": a capsule needs a radius"), nullptr;
        return new hkpCapsuleShape(a, b, radius);
    case PAYLOAD_SHAPE_CYLINDER:
        // The cylinder's own radius is p[6]; `radius` is only its convex radius and may be zero.
        if (!(p[6] > 0))
            return Fail(name + ": a cylinder needs a radius"), nullptr;
        return new hkpCylinderShape(a, b, p[6], radius);
    case PAYLOAD_SHAPE_CONVEX_VERTICES:
    {
        const uint8_t* at = DataAt(s.dataOffset.get(), s.count.get(), 12, name.c_str());
        hkArray<hkVector4> points;
        // The null test must come first, since ReadVectors reads from the pointer. If a more exact
        // reason was recorded already, the message here is ignored.
        if (!at || s.count.get() == 0 || !ReadVectors(at, s.count.get(), points, name.c_str()))
            return Fail(name + ": a convex shape needs vertices"), nullptr;
        return new hkpConvexVerticesShape(points.data(), int(points.size()), radius);
    }
    case PAYLOAD_SHAPE_LIST:
    {
        const uint8_t* at = DataAt(s.dataOffset.get(), s.count.get(), 4, name.c_str());
        if (!at || s.count.get() == 0)
            return Fail(name + ": a list needs children"), nullptr;
        hkArray<const hkpShape*> children;
        for (uint32_t i = 0; i < s.count.get(); ++i)
        {
            const uint32_t child = Endian::LoadBig<uint32_t>(at + 4 * i);
            if (child >= index)
                return Fail(name + " lists shape " + std::to_string(child) + ", which is not an earlier one"), nullptr;
            // Only direct children need the test: a list among them is an earlier shape and passed
            // the same test when it was read.
            if (hkGetTriangleMesh(m_shapes[child]))
                return Fail(name + " lists a triangle mesh"), nullptr;
            children.push_back(m_shapes[child]);
        }
        return new hkpListShape(children.data(), int(children.size()));
    }
    case PAYLOAD_SHAPE_TRIANGLE_MESH:
    {
        const uint32_t vertices = s.count.get(), triangles = s.triangleCount.get();
        if (vertices == 0 || triangles == 0)
            return Fail(name + ": a mesh needs vertices and triangles"), nullptr;
        // The triangle's index is its shape key and has to find a record, so the count is held to
        // the number the header declares.
        if (triangles > m_header->triangleInfoCount.get())
            return Fail(name + " has more triangles than the record has triangle records"), nullptr;
        // One check covers all three runs, counted in 4-byte words. 8 vertices and 12 triangles
        // need 24 + 48 = 72 words, 288 bytes: 96 of coordinates, 144 of corners and 48 of filter
        // words.
        const uint8_t* at = DataAt(s.dataOffset.get(), uint64_t(vertices) * 3 + uint64_t(triangles) * 4, 4,
                                   name.c_str());
        hkArray<hkVector4> points;
        if (!at || !ReadVectors(at, vertices, points, name.c_str()))
            return nullptr;
        const uint8_t* tri = at + size_t(vertices) * 12;
        hkArray<int32_t> indices(size_t(triangles) * 3);
        for (size_t i = 0; i < indices.size(); ++i)
        {
            const uint32_t v = Endian::LoadBig<uint32_t>(tri + 4 * i);
            // Corners are checked here, before they are stored as signed numbers: with 8 vertices,
            // 7 is the last valid corner.
            if (v >= vertices)
                return Fail(name + " has a triangle corner past its vertices"), nullptr;
            indices[i] = int32_t(v);
        }
        // The filter words start right after the corners, 12 bytes per triangle further on.
        const uint8_t* words = tri + indices.size() * 4;
        hkArray<uint32_t> filters(triangles);
        for (uint32_t i = 0; i < triangles; ++i)
            filters[i] = Endian::LoadBig<uint32_t>(words + 4 * i);
        auto* mesh = new hkpExtendedMeshShape(std::move(points), std::move(indices), std::move(filters), radius);
        auto* tree = new hkpMoppBvTreeShape(mesh);
        // The tree was built on the mesh and has to keep it alive from here; the creation
        // reference is dropped so that the mesh goes when the tree does.
        mesh->removeReference();
        return tree;
    }
    case PAYLOAD_SHAPE_CONVEX_TRANSLATE:
        if (const hkpShape* child = childOf(true))
            return new hkpConvexTranslateShape(static_cast<const hkpConvexShape*>(child), a);
        return nullptr;
    case PAYLOAD_SHAPE_CONVEX_TRANSFORM:
    {
        const hkQuaternion q(p[3], p[4], p[5], p[6]);
        // Tests the squared length, so a quaternion shorter than about 0.001 is refused before
        // normalized() would divide by it.
        if (q.length2() < 1e-6f)
            return Fail(name + " has no rotation"), nullptr;
        if (const hkpShape* child = childOf(true))
            return new hkpConvexTransformShape(static_cast<const hkpConvexShape*>(child), btTransform(q.normalized(), a));
        return nullptr;
    }
    default:
        return Fail(name + " has the unknown type " + std::to_string(s.type.get())), nullptr;
    }
}

// Returns a new body with one reference for the caller, or null after Fail. The shapes must all
// have been read, as the body looks its shape up in m_shapes.
hkpRigidBody* PayloadReader::ReadBody(const PayloadBody& b, uint32_t index)
{
    const std::string name = "body " + std::to_string(index);
    if (b.shape.get() >= m_shapes.size())
        return Fail(name + " names shape " + std::to_string(b.shape.get()) + ", past the shapes"), nullptr;
    const uint32_t motion = b.motionType.get();
    // A range test is enough for the cast below only while the motion types between these two
    // enumerators have no gaps.
    if (motion < hkpMotion::MOTION_DYNAMIC || motion > hkpMotion::MOTION_THIN_BOX_INERTIA)
        return Fail(name + " has the unknown motion type " + std::to_string(motion)), nullptr;
    // The order matters: the code below picks mass as 0, friction to angular damping as 1 to 4,
    // position as 5 to 7 and rotation as 8 to 11.
    const float values[] = {b.mass.get(),          b.friction.get(),       b.restitution.get(),
                            b.linearDamping.get(), b.angularDamping.get(), b.position[0].get(),
                            b.position[1].get(),   b.position[2].get(),    b.rotation[0].get(),
                            b.rotation[1].get(),   b.rotation[2].get(),    b.rotation[3].get()};
    for (float v : values)
    {
        if (!Finite(v))
            return Fail(name + " has a value that is not a finite number"), nullptr;
    }
    // Zero mass is accepted; only a negative one is refused.
    if (values[0] < 0)
        return Fail(name + " has a negative mass"), nullptr;
    const hkQuaternion q(values[8], values[9], values[10], values[11]);
    if (q.length2() < 1e-6f)
        return Fail(name + " has no rotation"), nullptr;

    hkpRigidBodyCinfo info;
    info.m_shape = m_shapes[b.shape.get()];
    info.m_motionType = hkpMotion::MotionType(motion);
    // Works from the shape and the mass and writes into `info`, so both must be known by now.
    hkpInertiaTensorComputer::setShapeVolumeMassProperties(info.m_shape, values[0], info);
    info.m_friction = values[1];
    info.m_restitution = values[2];
    info.m_linearDamping = values[3];
    info.m_angularDamping = values[4];
    info.m_position = hkVector4(values[5], values[6], values[7]);
    // The stored rotation need not be of unit length: (0, 0, 0, 0.5) becomes (0, 0, 0, 1).
    info.m_rotation = q.normalized();
    info.m_collisionFilterInfo = b.filterWord.get();
    auto* body = new hkpRigidBody(info);
    body->setUserData(b.userData.get());
    return body;
}

// Returns new constraint data with one reference for the caller, or null after Fail. The bodies
// are not looked at here; Read checks and joins them.
hkpConstraintData* PayloadReader::ReadConstraintData(const PayloadConstraint& c, uint32_t index)
{
    const std::string name = "constraint " + std::to_string(index);
    auto vec = [](const be<float>* v) { return hkVector4(v[0].get(), v[1].get(), v[2].get()); };
    // The cases below use these by index: 0 and 1 pivots, 2 and 3 axes, 4 and 5 plane axes, the
    // even one for body A.
    const hkVector4 vectors[] = {vec(c.pivotA), vec(c.pivotB), vec(c.axisA), vec(c.axisB), vec(c.planeA), vec(c.planeB)};
    for (const hkVector4& v : vectors)
    {
        if (!Finite(v.x()) || !Finite(v.y()) || !Finite(v.z()))
            return Fail(name + " has a value that is not a finite number"), nullptr;
    }
    float limits[8];
    for (int i = 0; i < 8; ++i)
    {
        // All eight limits must be finite, even for a hinge, which uses none of them.
        limits[i] = c.limits[i].get();
        if (!Finite(limits[i]))
            return Fail(name + " has a limit that is not a finite number"), nullptr;
    }
    switch (c.type.get())
    {
    case PAYLOAD_CONSTRAINT_HINGE:
    {
        // An axis of nearly no length gives no direction to turn about. The limit is on the
        // square, so it means a length of about 0.000001.
        if (vectors[2].length2() < 1e-12f || vectors[3].length2() < 1e-12f)
            return Fail(name + ": a hinge needs its axes"), nullptr;
        auto* hinge = new hkpHingeConstraintData();
        hinge->setInBodySpace(vectors[0], vectors[1], vectors[2], vectors[3]);
        return hinge;
    }
    case PAYLOAD_CONSTRAINT_RAGDOLL:
    {
        // Entries 2 to 5 are the twist and plane axes; the pivots at 0 and 1 may be zero vectors.
        for (int i = 2; i < 6; ++i)
        {
            if (vectors[i].length2() < 1e-12f)
                return Fail(name + ": a ragdoll joint needs its twist and plane axes"), nullptr;
        }
        auto* ragdoll = new hkpRagdollConstraintData();
        // The plane axes go before the twist axes here, the reverse of their order in the payload.
        ragdoll->setInBodySpace(vectors[0], vectors[1], vectors[4], vectors[5], vectors[2], vectors[3]);
        ragdoll->m_coneMaxAngle = limits[0];
        ragdoll->m_planeMinAngle = limits[1];
        ragdoll->m_planeMaxAngle = limits[2];
        ragdoll->m_twistMinAngle = limits[3];
        ragdoll->m_twistMaxAngle = limits[4];
        ragdoll->m_maxFrictionTorque = limits[5];
        ragdoll->m_coneLimitStabilization = limits[7] != 0;
        return ragdoll;
    }
    case PAYLOAD_CONSTRAINT_STIFF_SPRING:
    {
        if (limits[6] < 0)
            return Fail(name + " has a negative rest length"), nullptr;
        auto* spring = new hkpStiffSpringConstraintData();
        spring->setInBodySpace(vectors[0], vectors[1], limits[6]);
        return spring;
    }
    default:
        return Fail(name + " has the unknown type " + std::to_string(c.type.get())), nullptr;
    }
}

// Checks the header and sizes, then builds shapes, bodies and constraints in that order, as each
// kind looks up the one before it by index. Returns a container with one reference for the caller,
// or null with all that was built released.
hkRootLevelContainer* PayloadReader::Read()
{
    if (m_size < sizeof(PayloadHeader))
        return Fail("the payload is shorter than its header"), nullptr;
    // The tables are read in place through casts, and their fields are 4 bytes wide.
    if (reinterpret_cast<uintptr_t>(m_data) % 4 != 0)
        return Fail("the payload does not start on a 4-byte boundary"), nullptr;
    m_header = reinterpret_cast<const PayloadHeader*>(m_data);
    if (m_header->magic.get() != kPayloadMagic)
        return Fail("the payload does not start with QXPH"), nullptr;
    if (m_header->version.get() != kPayloadVersion)
        return Fail("the payload's version " + std::to_string(m_header->version.get()) + " is not 1"), nullptr;
    const uint32_t shapes = m_header->shapeCount.get(), bodies = m_header->bodyCount.get(),
                   constraints = m_header->constraintCount.get();
    const size_t tables = PayloadTablesSize(shapes, bodies, constraints);
    // The order of the tests matters: `m_size - tables` is only reached once the tables are known
    // to fit, so it cannot wrap. Bytes left over after the data area are allowed.
    if (shapes > m_size || bodies > m_size || constraints > m_size || tables > m_size ||
        m_header->dataSize.get() > m_size - tables)
        return Fail("the payload's tables and data need more than its " + std::to_string(m_size) + " bytes"),
               nullptr;
    m_area = m_data + tables;
    m_areaSize = m_header->dataSize.get();
    const int32_t root = m_header->rootShape.get();
    // -1 means no root shape and passes; with 3 shapes the valid values are -1 to 2.
    if (root < -1 || (root >= 0 && uint32_t(root) >= shapes))
        return Fail("the payload's root shape " + std::to_string(root) + " is past its shapes"), nullptr;
    // This also makes sure that `system` exists whenever the constraint loop runs.
    if (bodies == 0 && constraints != 0)
        return Fail("the payload has constraints but no bodies"), nullptr;

    // From here on there is no early return: a failure clears `ok`, the remaining steps are
    // skipped, and the releases at the end run in both cases.
    hkRootLevelContainer* container = new hkRootLevelContainer();
    container->m_triangleInfoCount = m_header->triangleInfoCount.get();
    const auto* shapeTable = reinterpret_cast<const PayloadShape*>(m_data + sizeof(PayloadHeader));
    const auto* bodyTable = reinterpret_cast<const PayloadBody*>(shapeTable + shapes);
    const auto* constraintTable = reinterpret_cast<const PayloadConstraint*>(bodyTable + bodies);
    bool ok = true;
    for (uint32_t i = 0; ok && i < shapes; ++i)
    {
        const hkpShape* shape = ReadShape(shapeTable[i], i);
        ok = shape != nullptr;
        if (ok)
            m_shapes.push_back(shape);
    }
    // Without bodies no system is made, and the container then has no physics data.
    hkpPhysicsSystem* system = ok && bodies ? new hkpPhysicsSystem() : nullptr;
    for (uint32_t i = 0; ok && i < bodies; ++i)
    {
        hkpRigidBody* body = ReadBody(bodyTable[i], i);
        ok = body != nullptr;
        if (ok)
        {
            system->addRigidBody(body);
            // The system has to hold the body from here; the creation reference is no longer
            // needed.
            body->removeReference();
        }
    }
    for (uint32_t i = 0; ok && i < constraints; ++i)
    {
        const PayloadConstraint& c = constraintTable[i];
        const int32_t a = c.bodyA.get(), b = c.bodyB.get();
        // With 2 bodies, (0, 1) and (1, -1) pass, while (0, 0), (0, 2) and (-1, 0) are refused. As
        // `a` is never negative, the equality test cannot catch a joint to the world.
        if (a < 0 || uint32_t(a) >= bodies || b < -1 || (b >= 0 && uint32_t(b) >= bodies) || a == b)
        {
            ok = Fail("constraint " + std::to_string(i) + " joins bodies past the bodies");
            break;
        }
        hkpConstraintData* data = ReadConstraintData(c, i);
        ok = data != nullptr;
        if (!ok)
            break;
        const auto& list = system->getRigidBodies();
        // A null second body stands for the fixed world.
        auto* instance = new hkpConstraintInstance(list[size_t(a)], b >= 0 ? list[size_t(b)] : nullptr, data);
        system->addConstraint(instance);
        instance->removeReference();
        data->removeReference();
    }
    if (ok && system)
    {
        auto* physicsData = new hkpPhysicsData();
        physicsData->addPhysicsSystem(system);
        // The creation reference passes to the container, so there is no removeReference here.
        container->m_physicsData.push_back(physicsData);
    }
    if (ok && root >= 0)
    {
        // The container needs a reference of its own, because the loop below drops the one from
        // creation.
        m_shapes[size_t(root)]->addReference();
        container->m_shapes.push_back(m_shapes[size_t(root)]);
    }
    // Drops the creation reference; on success the physics data still holds the one it added.
    if (system)
        system->removeReference();
    // Shapes that no body, parent shape or container took up are destroyed here, on success as
    // well as on failure.
    for (const hkpShape* shape : m_shapes)
        shape->removeReference();
    if (!ok)
    {
        container->removeReference();
        return nullptr;
    }
    return container;
}

} // namespace

// The reader lasts for this one call. The caller owns one reference to the result and gives it
// back with removeReference.
hkRootLevelContainer* LoadPayload(const void* data, size_t size, std::string* error)
{
    return PayloadReader(static_cast<const uint8_t*>(data), size, error).Read();
}

} // namespace Physics
