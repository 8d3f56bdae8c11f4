// The shapes and the Bullet shapes that stand for them.
#include "Platform/Physics/hkpShape.h"

#include <BulletCollision/CollisionShapes/btMultiSphereShape.h>
#include <LinearMath/btConvexHullComputer.h>

#include <algorithm>

namespace {

// A convex Bullet shape moved by a transform: the child's support point in the
// direction turned into its space, brought back out. The child's shell is this
// shape's margin. (Bullet has no convex shape with an offset of its own.)
class ConvexTransformed : public btConvexInternalShape
{
public:
    ConvexTransformed(btConvexShape* child, const btTransform& transform, bool ownsChild)
        : m_child(child), m_transform(transform), m_ownsChild(ownsChild)
    {
        m_shapeType = CUSTOM_CONVEX_SHAPE_TYPE;
        btConvexInternalShape::setMargin(child->getMargin());
    }
    ~ConvexTransformed() override
    {
        if (m_ownsChild)
            delete m_child;
    }

    btVector3 localGetSupportingVertexWithoutMargin(const btVector3& dir) const override
    {
        const btVector3 local = m_transform.getBasis().transpose() * dir;
        return m_transform * m_child->localGetSupportingVertexWithoutMargin(local);
    }
    void batchedUnitVectorGetSupportingVertexWithoutMargin(const btVector3* dirs, btVector3* out,
                                                           int count) const override
    {
        for (int i = 0; i < count; ++i)
            out[i] = localGetSupportingVertexWithoutMargin(dirs[i]);
    }
    void getAabb(const btTransform& t, btVector3& aabbMin, btVector3& aabbMax) const override
    {
        getAabbSlow(t, aabbMin, aabbMax);
    }
    void calculateLocalInertia(btScalar mass, btVector3& inertia) const override
    {
        // The inertia of the bounding box about the shape's origin.
        btVector3 lo, hi;
        getAabb(btTransform::getIdentity(), lo, hi);
        const btVector3 e = (hi - lo) * 0.5f;
        inertia = btVector3(e.y() * e.y() + e.z() * e.z(), e.x() * e.x() + e.z() * e.z(),
                            e.x() * e.x() + e.y() * e.y()) *
                  (mass / 3.0f);
    }
    const char* getName() const override { return "ConvexTransformed"; }

private:
    btConvexShape* m_child;
    btTransform m_transform;
    bool m_ownsChild;
};

// A capsule as Bullet's shape of two spheres, with its support point found
// without the general shape's batch: the same sums in the same order, so the
// same point to the bit, without staging the spheres through a 128-entry array
// on the stack first. The character proxies' closest points ask for it a dozen
// times for each triangle they meet. The spheres are kept in the object itself
// (Bullet's objects live in the physics heap, which holds no pointers into
// the C heap).
class SphereSet final : public btMultiSphereShape
{
public:
    SphereSet(const btVector3 (&positions)[2], const btScalar (&radii)[2])
        : btMultiSphereShape(positions, radii, 2), m_spheres{positions[0], positions[1]}, m_radii{radii[0], radii[1]}
    {
    }

    btVector3 localGetSupportingVertexWithoutMargin(const btVector3& direction) const override
    {
        btVector3 vec = direction;
        const btScalar lengthSquared = vec.length2();
        if (lengthSquared < SIMD_EPSILON * SIMD_EPSILON)
            vec.setValue(1, 0, 0);
        else
            vec *= btScalar(1.) / btSqrt(lengthSquared);
        const btScalar margin = getMargin();
        // The farther sphere's point along the direction; the first of equals,
        // and none (the origin) when no dot product compares.
        btVector3 best(0, 0, 0);
        btScalar bestDot = -SIMD_INFINITY;
        for (int i = 0; i < 2; ++i)
        {
            const btVector3 point = m_spheres[i] * m_localScaling + vec * m_localScaling * m_radii[i] - vec * margin;
            const btScalar dot = point.dot(vec);
            if (dot > bestDot)
            {
                bestDot = dot;
                best = point;
            }
        }
        return bestDot > btScalar(-BT_LARGE_FLOAT) ? best : btVector3(0, 0, 0);
    }

private:
    // The spheres as given (the base keeps them out of reach).
    btVector3 m_spheres[2];
    btScalar m_radii[2];
};

// A Y-axis Bullet cylinder turned and placed between two points.
btCollisionShape* MakeCylinder(const hkVector4& a, const hkVector4& b, hkReal cylinderRadius, hkReal radius)
{
    btVector3 axis = b - a;
    const hkReal length = axis.length();
    const hkReal outer = cylinderRadius + radius;
    auto* core = new btCylinderShape(btVector3(outer, length * 0.5f + radius, outer));
    core->setMargin(std::min(radius, std::min(outer, length * 0.5f + radius)) > 0 ? radius : 0.0f);
    btQuaternion turn = btQuaternion::getIdentity();
    if (length > 1e-6f)
    {
        btVector3 up(0, 1, 0);
        turn = shortestArcQuatNormalize2(up, axis);
    }
    return new ConvexTransformed(core, btTransform(turn, (a + b) * 0.5f), true);
}

} // namespace

// --- hkpShape -------------------------------------------------------------------

hkpShape::~hkpShape()
{
    delete m_bullet;
}

uint32_t hkpShape::s_geometryRevision = 0;

void hkpShape::setBulletShape(btCollisionShape* shape)
{
    delete m_bullet;
    m_bullet = shape;
    m_bullet->setUserPointer(this);
    geometryChanged();
}

const hkpShape* hkpShape::fromBullet(const btCollisionShape* shape)
{
    return shape ? static_cast<const hkpShape*>(shape->getUserPointer()) : nullptr;
}

// --- Convex shapes ------------------------------------------------------------------

hkpSphereShape::hkpSphereShape(hkReal radius) : hkpConvexShape(HK_SHAPE_SPHERE, radius)
{
    setBulletShape(new btSphereShape(radius));
}

void hkpSphereShape::setRadius(hkReal radius)
{
    m_radius = radius;
    static_cast<btSphereShape*>(getBulletShape())->setUnscaledRadius(radius);
    geometryChanged();
}

hkpBoxShape::hkpBoxShape(const hkVector4& halfExtents, hkReal radius)
    : hkpConvexShape(HK_SHAPE_BOX, radius), m_halfExtents(halfExtents)
{
    build();
}

void hkpBoxShape::setHalfExtents(const hkVector4& halfExtents)
{
    m_halfExtents = halfExtents;
    build();
}

void hkpBoxShape::build()
{
    // Bullet's box keeps its given extents as the outer surface and its margin inside.
    const btVector3 outer = m_halfExtents + btVector3(m_radius, m_radius, m_radius);
    auto* box = new btBoxShape(outer);
    box->setMargin(std::min(m_radius, outer[outer.minAxis()]));
    setBulletShape(box);
}

hkpCapsuleShape::hkpCapsuleShape(const hkVector4& vertexA, const hkVector4& vertexB, hkReal radius)
    : hkpConvexShape(HK_SHAPE_CAPSULE, radius), m_vertices{vertexA, vertexB}
{
    const btScalar radii[2] = {radius, radius};
    setBulletShape(new SphereSet(m_vertices, radii));
}

hkpCylinderShape::hkpCylinderShape(const hkVector4& vertexA, const hkVector4& vertexB, hkReal cylinderRadius,
                                   hkReal radius)
    : hkpConvexShape(HK_SHAPE_CYLINDER, radius), m_vertices{vertexA, vertexB}, m_cylinderRadius(cylinderRadius)
{
    build();
}

void hkpCylinderShape::setVertex(int i, const hkVector4& v)
{
    m_vertices[i & 1] = v;
    build();
}

void hkpCylinderShape::setCylinderRadius(hkReal r)
{
    m_cylinderRadius = r;
    build();
}

void hkpCylinderShape::build()
{
    setBulletShape(MakeCylinder(m_vertices[0], m_vertices[1], m_cylinderRadius, m_radius));
}

hkpConvexVerticesShape::hkpConvexVerticesShape(const hkVector4* vertices, int count, hkReal radius)
    : hkpConvexShape(HK_SHAPE_CONVEX_VERTICES, radius), m_vertices(vertices, vertices + std::max(count, 0))
{
    auto* hull = new btConvexHullShape();
    for (const hkVector4& v : m_vertices)
        hull->addPoint(v, false);
    hull->recalcLocalAabb();
    hull->setMargin(radius);
    setBulletShape(hull);
}

hkpConvexTranslateShape::hkpConvexTranslateShape(const hkpConvexShape* child, const hkVector4& translation)
    : hkpConvexShape(HK_SHAPE_CONVEX_TRANSLATE, child->getRadius()), m_child(child), m_translation(translation)
{
    child->addReference();
    // The wrapper shares the child's Bullet shape; the child lives while this does.
    setBulletShape(new ConvexTransformed(static_cast<btConvexShape*>(child->getBulletShape()),
                                         btTransform(btQuaternion::getIdentity(), translation), false));
}

hkpConvexTranslateShape::~hkpConvexTranslateShape()
{
    m_child->removeReference();
}

hkpConvexTransformShape::hkpConvexTransformShape(const hkpConvexShape* child, const hkTransform& transform)
    : hkpConvexShape(HK_SHAPE_CONVEX_TRANSFORM, child->getRadius()), m_child(child), m_transform(transform)
{
    child->addReference();
    setBulletShape(new ConvexTransformed(static_cast<btConvexShape*>(child->getBulletShape()), transform, false));
}

hkpConvexTransformShape::~hkpConvexTransformShape()
{
    m_child->removeReference();
}

// --- Collections ----------------------------------------------------------------------

hkpListShape::hkpListShape(const hkpShape* const* children, int count) : hkpShape(HK_SHAPE_LIST)
{
    auto* compound = new btCompoundShape(false, std::max(count, 0));
    for (int i = 0; i < count; ++i)
    {
        children[i]->addReference();
        m_children.push_back(children[i]);
        compound->addChildShape(btTransform::getIdentity(), children[i]->getBulletShape());
    }
    setBulletShape(compound);
}

hkpListShape::~hkpListShape()
{
    // The compound goes first: it refers to the children's Bullet shapes.
    setBulletShape(new btEmptyShape());
    for (const hkpShape* child : m_children)
        child->removeReference();
}

hkpExtendedMeshShape::hkpExtendedMeshShape(hkArray<hkVector4> vertices, hkArray<int32_t> indices,
                                           hkArray<uint32_t> filterInfos, hkReal triangleRadius)
    : hkpShape(HK_SHAPE_EXTENDED_MESH), m_vertices(std::move(vertices)), m_indices(std::move(indices)),
      m_filterInfos(std::move(filterInfos)), m_triangleRadius(triangleRadius)
{
    // One filter word a whole triangle; the indices decide how many triangles there are.
    m_indices.resize(m_indices.size() / 3 * 3);
    m_filterInfos.resize(m_indices.size() / 3, 0);
    if (!m_indices.empty() && !m_vertices.empty())
        m_mesh = new btTriangleIndexVertexArray(int(m_indices.size() / 3), m_indices.data(), 3 * sizeof(int32_t),
                                                int(m_vertices.size()), m_vertices[0].m_floats, sizeof(hkVector4));
    // Bodies collide with a mesh through its tree; the mesh alone has no Bullet shape.
    setBulletShape(new btEmptyShape());
}

hkpExtendedMeshShape::~hkpExtendedMeshShape()
{
    delete m_mesh;
}

uint32_t hkpExtendedMeshShape::getTriangleFilterInfo(hkpShapeKey key) const
{
    return key < m_filterInfos.size() ? m_filterInfos[key] : 0;
}

hkpMoppBvTreeShape::hkpMoppBvTreeShape(const hkpExtendedMeshShape* mesh) : hkpShape(HK_SHAPE_MOPP), m_mesh(mesh)
{
    mesh->addReference();
    if (!mesh->getMeshInterface())
    {
        setBulletShape(new btEmptyShape());
        return;
    }
    auto* tree = new btBvhTriangleMeshShape(mesh->getMeshInterface(), true, true);
    tree->setMargin(mesh->getTriangleRadius());
    setBulletShape(tree);
}

hkpMoppBvTreeShape::~hkpMoppBvTreeShape()
{
    setBulletShape(new btEmptyShape());
    m_mesh->removeReference();
}

const hkpExtendedMeshShape* hkGetTriangleMesh(const hkpShape* shape)
{
    if (!shape)
        return nullptr;
    if (shape->getType() == HK_SHAPE_MOPP)
        return static_cast<const hkpMoppBvTreeShape*>(shape)->getShapeCollection();
    if (shape->getType() == HK_SHAPE_EXTENDED_MESH)
        return static_cast<const hkpExtendedMeshShape*>(shape);
    return nullptr;
}

// --- Shrinking ------------------------------------------------------------------------

namespace hkpShapeShrinker {

const hkpShape* shrinkByConvexRadius(const hkpShape* shape)
{
    switch (shape->getType())
    {
    case HK_SHAPE_BOX:
    {
        const auto* box = static_cast<const hkpBoxShape*>(shape);
        const hkReal r = box->getRadius();
        btVector3 core = box->getHalfExtents() - btVector3(r, r, r);
        core.setMax(btVector3(r, r, r) * 0.01f);
        return new hkpBoxShape(core, r);
    }
    case HK_SHAPE_CYLINDER:
    {
        // The core's radius and length lose the shell on each side.
        const auto* cyl = static_cast<const hkpCylinderShape*>(shape);
        const hkReal r = cyl->getRadius();
        btVector3 a = cyl->getVertex(0), b = cyl->getVertex(1);
        btVector3 axis = b - a;
        const hkReal length = axis.length();
        if (length > 2 * r)
        {
            axis *= r / length;
            a += axis;
            b -= axis;
        }
        return new hkpCylinderShape(a, b, std::max(cyl->getCylinderRadius() - r, r * 0.01f), r);
    }
    case HK_SHAPE_CONVEX_VERTICES:
    {
        // The hull's planes moved in by the shell (clamped so the hull keeps a core).
        const auto* hull = static_cast<const hkpConvexVerticesShape*>(shape);
        const auto& points = hull->getOriginalVertices();
        btConvexHullComputer computer;
        const hkReal shrunk = computer.compute(points[0].m_floats, sizeof(hkVector4), int(points.size()),
                                               hull->getRadius(), 0.5f);
        if (shrunk < 0 || computer.vertices.size() == 0)
            return nullptr;
        return new hkpConvexVerticesShape(&computer.vertices[0], computer.vertices.size(), hull->getRadius());
    }
    case HK_SHAPE_CONVEX_TRANSLATE:
    {
        const auto* t = static_cast<const hkpConvexTranslateShape*>(shape);
        const hkpShape* child = shrinkByConvexRadius(t->getChildShape());
        if (!child)
            return nullptr;
        auto* result = new hkpConvexTranslateShape(static_cast<const hkpConvexShape*>(child), t->getTranslation());
        child->removeReference();
        return result;
    }
    case HK_SHAPE_CONVEX_TRANSFORM:
    {
        const auto* t = static_cast<const hkpConvexTransformShape*>(shape);
        const hkpShape* child = shrinkByConvexRadius(t->getChildShape());
        if (!child)
            return nullptr;
        auto* result = new hkpConvexTransformShape(static_cast<const hkpConvexShape*>(child), t->getTransform());
        child->removeReference();
        return result;
    }
    case HK_SHAPE_LIST:
    {
        const auto* list = static_cast<const hkpListShape*>(shape);
        hkArray<const hkpShape*> children;
        bool changed = false;
        for (int i = 0; i < list->getNumChildShapes(); ++i)
        {
            const hkpShape* shrunk = shrinkByConvexRadius(list->getChildShape(i));
            changed |= shrunk != nullptr;
            if (!shrunk)
            {
                shrunk = list->getChildShape(i);
                shrunk->addReference();
            }
            children.push_back(shrunk);
        }
        hkpListShape* result = changed ? new hkpListShape(children.data(), int(children.size())) : nullptr;
        for (const hkpShape* child : children)
            child->removeReference();
        return result;
    }
    default:
        return nullptr;
    }
}

} // namespace hkpShapeShrinker
