// Scaling shapes by type, shrinking them by their shells, and caching the result.
#include "Engine/Physics/HavokShapeBuilder.h"

#include "Engine/Physics/HavokWorld.h"

#include <chrono>
#include <cmath>

namespace {

float SecondsSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<float>(std::chrono::steady_clock::now() - start).count();
}

// The tolerance is a tenth of the 0.01 quantising step, so rounding noise between equal steps
// still matches while neighbouring steps such as 1.23 and 1.24 stay apart. The fourth component is
// ignored.
bool SameScale(const hkVector4& a, const hkVector4& b)
{
    return std::fabs(a.x() - b.x()) <= 0.001f && std::fabs(a.y() - b.y()) <= 0.001f &&
           std::fabs(a.z() - b.z()) <= 0.001f;
}

// A radius has no direction, so a scale that differs by axis is reduced to its largest component:
// a sphere of radius 0.5 at scale (1, 2, 1) gets radius 1.
float MaxComponent(const hkVector4& s)
{
    return std::max(s.x(), std::max(s.y(), s.z()));
}

} // namespace

CHavokShapeBuilder& CHavokShapeBuilder::getInstance()
{
    static CHavokShapeBuilder builder;
    return builder;
}

hkVector4 CHavokShapeBuilder::quantiseScale(const hkVector4& scale)
{
    // The fourth component is returned too: it starts at 0, not unset.
    hkVector4 q(0.0f, 0.0f, 0.0f);
    // Rounds down to a step: 1.239 becomes 1.23. Zero, negative and tiny components end at 0.01,
    // so no shape collapses to nothing and mirroring is not kept.
    for (int i = 0; i < 3; ++i)
        q[i] = std::max(std::floor(scale[i] / 0.01f) * 0.01f, 0.01f);
    return q;
}

const hkpShape* CHavokShapeBuilder::getShape(const hkpShape* source, const hkVector4& scale)
{
    if (!source)
        return nullptr;
    const hkVector4 quantised = quantiseScale(scale);
    Group* group = nullptr;
    for (Group& g : m_shapeToGroupMap)
    {
        if (g.source == source)
            group = &g;
    }
    if (!group)
    {
        // Groups are found by the source's address, so this reference keeps that address from
        // being freed and reused while the group exists.
        source->addReference();
        m_shapeToGroupMap.push_back({source, {}});
        // Taken after the push, since growing the array may move its elements; nothing below adds
        // or removes groups, so the pointer stays good.
        group = &m_shapeToGroupMap.back();
    }
    for (const ScaledShape& entry : group->shapes)
    {
        if (SameScale(entry.m_scale, quantised))
            return entry.m_shape;
    }
    // A mesh at scale 1 keeps its own tree; everything else is scaled and shrunk.
    const hkpShape* shape = nullptr;
    if (source->getType() == HK_SHAPE_MOPP && SameScale(quantised, hkVector4(1, 1, 1)))
    {
        // The entry must own one reference whether its shape is new or the source itself; the
        // release after shrinking relies on it too.
        source->addReference();
        shape = source;
    }
    else
        shape = scaleShape(source, quantised);
    // Nothing is cached for a failure, so the next request tries again. The group stays, empty,
    // until garbage collection.
    if (!shape)
        return nullptr;
    const auto start = std::chrono::steady_clock::now();
    // Null means there is no shrunk replacement and the shape is kept as it is.
    if (const hkpShape* shrunk = hkpShapeShrinker::shrinkByConvexRadius(shape))
    {
        shape->removeReference();
        shape = shrunk;
    }
    gShapeShrinkingTime += SecondsSince(start);
    group->shapes.push_back({shape, quantised});
    return shape;
}

// The scale is not quantised, and a mesh at scale 1 gets a new tree here as well. The source must
// not be null.
const hkpShape* CHavokShapeBuilder::getUncachedShape(const hkpShape* source, const hkVector4& scale)
{
    const hkpShape* shape = scaleShape(source, scale);
    if (!shape)
        return nullptr;
    if (const hkpShape* shrunk = hkpShapeShrinker::shrinkByConvexRadius(shape))
    {
        shape->removeReference();
        return shrunk;
    }
    return shape;
}

// Calls itself for children. Each result carries one reference for the caller, and one unsupported
// child makes the whole compound null.
const hkpShape* CHavokShapeBuilder::scaleShape(const hkpShape* source, const hkVector4& s)
{
    switch (source->getType())
    {
    case HK_SHAPE_SPHERE:
        return new hkpSphereShape(static_cast<const hkpSphereShape*>(source)->getRadius() * MaxComponent(s));
    case HK_SHAPE_CYLINDER:
    {
        const auto* c = static_cast<const hkpCylinderShape*>(source);
        // With ends at (0, 0, ±1) and radius 0.5, scale (1, 1, 3) gives ends at (0, 0, ±3) and
        // radius 1.5. The convex shell keeps its default thickness at any scale.
        return new hkpCylinderShape(c->getVertex(0) * s, c->getVertex(1) * s, c->getCylinderRadius() * MaxComponent(s),
                                    hkConvexShapeDefaultRadius);
    }
    case HK_SHAPE_BOX:
        return new hkpBoxShape(static_cast<const hkpBoxShape*>(source)->getHalfExtents() * s,
                               hkConvexShapeDefaultRadius);
    case HK_SHAPE_CAPSULE:
    {
        const auto* c = static_cast<const hkpCapsuleShape*>(source);
        return new hkpCapsuleShape(c->getVertex(0) * s, c->getVertex(1) * s, c->getRadius() * MaxComponent(s));
    }
    case HK_SHAPE_CONVEX_VERTICES:
    {
        hkArray<hkVector4> points = static_cast<const hkpConvexVerticesShape*>(source)->getOriginalVertices();
        for (hkVector4& p : points)
            p *= s;
        return new hkpConvexVerticesShape(points.data(), int(points.size()), hkConvexShapeDefaultRadius);
    }
    case HK_SHAPE_LIST:
    {
        const auto* list = static_cast<const hkpListShape*>(source);
        hkArray<const hkpShape*> children;
        bool ok = true;
        for (int i = 0; ok && i < list->getNumChildShapes(); ++i)
        {
            const hkpShape* child = scaleShape(list->getChildShape(i), s);
            ok = child != nullptr;
            if (ok)
                children.push_back(child);
        }
        const hkpShape* result = ok ? new hkpListShape(children.data(), int(children.size())) : nullptr;
        // The list holds its own references, so these are dropped on success; on failure this
        // frees the children already made.
        for (const hkpShape* child : children)
            child->removeReference();
        return result;
    }
    case HK_SHAPE_MOPP:
    {
        // The mesh copied with its vertices scaled and a new tree built over it.
        const auto start = std::chrono::steady_clock::now();
        const hkpExtendedMeshShape* mesh = hkGetTriangleMesh(source);
        hkArray<hkVector4> points = mesh->getVertices();
        for (hkVector4& p : points)
            p *= s;
        // Indices are unchanged, so key i names the same triangle in the copy and its filter info
        // carries over directly. The triangle radius is not scaled.
        hkArray<uint32_t> filters(size_t(mesh->getNumTriangles()));
        for (int i = 0; i < mesh->getNumTriangles(); ++i)
            filters[size_t(i)] = mesh->getTriangleFilterInfo(hkpShapeKey(i));
        auto* copy = new hkpExtendedMeshShape(std::move(points), mesh->getIndices(), std::move(filters),
                                              mesh->getTriangleRadius());
        auto* tree = new hkpMoppBvTreeShape(copy);
        copy->removeReference();
        gMoppBuildingTime += SecondsSince(start);
        return tree;
    }
    case HK_SHAPE_CONVEX_TRANSLATE:
    {
        const auto* t = static_cast<const hkpConvexTranslateShape*>(source);
        const hkpShape* child = scaleShape(t->getChildShape(), s);
        if (!child)
            return nullptr;
        // The offset scales with the child, so the child keeps its relative place in a compound.
        auto* result = new hkpConvexTranslateShape(static_cast<const hkpConvexShape*>(child), t->getTranslation() * s);
        child->removeReference();
        return result;
    }
    case HK_SHAPE_CONVEX_TRANSFORM:
    {
        const auto* t = static_cast<const hkpConvexTransformShape*>(source);
        const hkpShape* child = scaleShape(t->getChildShape(), s);
        if (!child)
            return nullptr;
        // Only the origin is scaled; the basis stays a rotation, and the child has already taken
        // the scale along its own axes.
        const hkTransform moved(t->getTransform().getBasis(), t->getTransform().getOrigin() * s);
        auto* result = new hkpConvexTransformShape(static_cast<const hkpConvexShape*>(child), moved);
        child->removeReference();
        return result;
    }
    default:
        return nullptr;
    }
}

// Both loops run backwards so that erasing an element never shifts one still to be visited. A
// pointer from getShape that nobody has referenced may be freed here.
void CHavokShapeBuilder::collectGarbage(unsigned int)
{
    for (size_t g = m_shapeToGroupMap.size(); g-- > 0;)
    {
        Group& group = m_shapeToGroupMap[g];
        for (size_t i = group.shapes.size(); i-- > 0;)
        {
            // A count of 1 means the cache is the last holder.
            if (group.shapes[i].m_shape->getReferenceCount() == 1)
            {
                group.shapes[i].m_shape->removeReference();
                group.shapes.erase(group.shapes.begin() + ptrdiff_t(i));
            }
        }
        // Tested after the shapes are dropped, so a group emptied in this pass can go at once.
        if (group.shapes.empty() && group.source->getReferenceCount() == 1)
        {
            group.source->removeReference();
            m_shapeToGroupMap.erase(m_shapeToGroupMap.begin() + ptrdiff_t(g));
        }
    }
}

void CHavokShapeBuilder::Release()
{
    collectGarbage();
    // What bodies still hold stays theirs; the cache lets go of its references.
    for (Group& group : m_shapeToGroupMap)
    {
        for (const ScaledShape& entry : group.shapes)
            entry.m_shape->removeReference();
        group.source->removeReference();
    }
    m_shapeToGroupMap.clear();
}
