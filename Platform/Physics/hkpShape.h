// Collision shapes: sphere, box, capsule, cylinder, convex hull, triangle mesh
// with its tree, list, convex translate and convex transform. Each keeps its own
// parameters (for scaling and shrinking) and the Bullet shape that stands for it;
// the Bullet shape's user pointer leads back to the shape.
#pragma once

#include "Platform/Physics/hkBase.h"

#include <cstdint>
#include <vector>

enum hkpShapeType
{
    HK_SHAPE_INVALID,
    HK_SHAPE_SPHERE,
    HK_SHAPE_CYLINDER,
    HK_SHAPE_TRIANGLE,
    HK_SHAPE_BOX,
    HK_SHAPE_CAPSULE,
    HK_SHAPE_CONVEX_VERTICES,
    HK_SHAPE_LIST,
    HK_SHAPE_EXTENDED_MESH,
    HK_SHAPE_MOPP,
    HK_SHAPE_CONVEX_TRANSLATE,
    HK_SHAPE_CONVEX_TRANSFORM,
};

// The kit's default convex radius (metres).
constexpr hkReal hkConvexShapeDefaultRadius = 0.05f;

template <class T>
using hkArray = std::vector<T, hkContainerAllocator<T>>;

class hkpShape : public hkReferencedObject
{
public:
    ~hkpShape() override;
    hkpShapeType getType() const { return m_type; }
    btCollisionShape* getBulletShape() const { return m_bullet; }
    // The shape behind a Bullet shape made by this layer; null for others (the
    // triangles Bullet makes while it tests a mesh).
    static const hkpShape* fromBullet(const btCollisionShape* shape);
    // Counts every change of any shape's geometry (a Bullet shape made or
    // replaced, a radius set): what was computed from shapes holds while it
    // stays the same.
    static uint32_t getGeometryRevision() { return s_geometryRevision; }

protected:
    explicit hkpShape(hkpShapeType type) : m_type(type) {}
    // Takes ownership of the Bullet shape.
    void setBulletShape(btCollisionShape* shape);

    static void geometryChanged() { ++s_geometryRevision; }

private:
    hkpShapeType m_type;
    btCollisionShape* m_bullet = nullptr;
    static uint32_t s_geometryRevision;
};

// Shapes with a convex radius: the shell of that thickness around their core.
class hkpConvexShape : public hkpShape
{
public:
    hkReal getRadius() const { return m_radius; }

protected:
    hkpConvexShape(hkpShapeType type, hkReal radius) : hkpShape(type), m_radius(radius) {}
    hkReal m_radius;
};

class hkpSphereShape : public hkpConvexShape
{
public:
    explicit hkpSphereShape(hkReal radius);
    void setRadius(hkReal radius);
};

// The surface lies the convex radius outside the half extents.
class hkpBoxShape : public hkpConvexShape
{
public:
    hkpBoxShape(const hkVector4& halfExtents, hkReal radius = hkConvexShapeDefaultRadius);
    const hkVector4& getHalfExtents() const { return m_halfExtents; }
    void setHalfExtents(const hkVector4& halfExtents);

private:
    void build();
    hkVector4 m_halfExtents;
};

// A segment from A to B swept by a sphere of the radius.
class hkpCapsuleShape : public hkpConvexShape
{
public:
    hkpCapsuleShape(const hkVector4& vertexA, const hkVector4& vertexB, hkReal radius);
    const hkVector4& getVertex(int i) const { return m_vertices[i]; }

private:
    hkVector4 m_vertices[2];
};

// A cylinder of the cylinder radius from A to B, with a convex shell around it.
class hkpCylinderShape : public hkpConvexShape
{
public:
    hkpCylinderShape(const hkVector4& vertexA, const hkVector4& vertexB, hkReal cylinderRadius,
                     hkReal radius = hkConvexShapeDefaultRadius);
    const hkVector4& getVertex(int i) const { return m_vertices[i]; }
    hkReal getCylinderRadius() const { return m_cylinderRadius; }
    void setVertex(int i, const hkVector4& v);
    void setCylinderRadius(hkReal r);

private:
    void build();
    hkVector4 m_vertices[2];
    hkReal m_cylinderRadius;
};

// The convex hull of a point set, with a convex shell around it.
class hkpConvexVerticesShape : public hkpConvexShape
{
public:
    hkpConvexVerticesShape(const hkVector4* vertices, int count, hkReal radius = hkConvexShapeDefaultRadius);
    const hkArray<hkVector4>& getOriginalVertices() const { return m_vertices; }

private:
    hkArray<hkVector4> m_vertices;
};

// A convex child moved by a translation.
class hkpConvexTranslateShape : public hkpConvexShape
{
public:
    hkpConvexTranslateShape(const hkpConvexShape* child, const hkVector4& translation);
    ~hkpConvexTranslateShape() override;
    const hkpConvexShape* getChildShape() const { return m_child; }
    const hkVector4& getTranslation() const { return m_translation; }

private:
    const hkpConvexShape* m_child;
    hkVector4 m_translation;
};

// A convex child moved by a transform.
class hkpConvexTransformShape : public hkpConvexShape
{
public:
    hkpConvexTransformShape(const hkpConvexShape* child, const hkTransform& transform);
    ~hkpConvexTransformShape() override;
    const hkpConvexShape* getChildShape() const { return m_child; }
    const hkTransform& getTransform() const { return m_transform; }

private:
    const hkpConvexShape* m_child;
    hkTransform m_transform;
};

// Children at the list's origin (each holds one reference of the list's).
class hkpListShape : public hkpShape
{
public:
    hkpListShape(const hkpShape* const* children, int count);
    ~hkpListShape() override;
    int getNumChildShapes() const { return int(m_children.size()); }
    const hkpShape* getChildShape(int i) const { return m_children[size_t(i)]; }

private:
    hkArray<const hkpShape*> m_children;
};

// A triangle mesh: vertices, three indices a triangle, and a collision filter
// word per triangle (the shape key of a triangle is its index).
class hkpExtendedMeshShape : public hkpShape
{
public:
    hkpExtendedMeshShape(hkArray<hkVector4> vertices, hkArray<int32_t> indices, hkArray<uint32_t> filterInfos,
                         hkReal triangleRadius = 0.0f);
    int getNumTriangles() const { return int(m_filterInfos.size()); }
    const hkArray<hkVector4>& getVertices() const { return m_vertices; }
    const hkArray<int32_t>& getIndices() const { return m_indices; }
    uint32_t getTriangleFilterInfo(hkpShapeKey key) const;
    hkReal getTriangleRadius() const { return m_triangleRadius; }
    btStridingMeshInterface* getMeshInterface() const { return m_mesh; }
    ~hkpExtendedMeshShape() override;

private:
    hkArray<hkVector4> m_vertices;
    hkArray<int32_t> m_indices;
    hkArray<uint32_t> m_filterInfos;
    hkReal m_triangleRadius;
    btTriangleIndexVertexArray* m_mesh = nullptr;
};

// The bounding-volume tree over a mesh: the shape bodies of static geometry use.
class hkpMoppBvTreeShape : public hkpShape
{
public:
    explicit hkpMoppBvTreeShape(const hkpExtendedMeshShape* mesh);
    ~hkpMoppBvTreeShape() override;
    const hkpExtendedMeshShape* getShapeCollection() const { return m_mesh; }

private:
    const hkpExtendedMeshShape* m_mesh;
};

// The shape of a triangle key of a shape (its mesh's when the shape is a tree),
// or null when the shape holds no triangles.
const hkpExtendedMeshShape* hkGetTriangleMesh(const hkpShape* shape);

// The shape shrinker: convex shapes whose surface, with the shell, stays where the
// core was. Returns a new shape (one reference for the caller) or null when the
// shape is left as it is (spheres, capsules, meshes).
namespace hkpShapeShrinker {
const hkpShape* shrinkByConvexRadius(const hkpShape* shape);
}
