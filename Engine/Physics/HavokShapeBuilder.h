// The shape cache: scaled and shrunk copies of the blobs' shapes, one per source
// shape and quantised scale, shared by every body made at that scale.
#pragma once

#include "Platform/Physics/hkpShape.h"

class CHavokShapeBuilder
{
public:
    struct ScaledShape
    {
        const hkpShape* m_shape; // one reference held by the cache
        hkVector4 m_scale;       // the quantised scale it was made for
    };

    static CHavokShapeBuilder& getInstance();

    // The cached shape of `source` at `scale` quantised to 0.01 (at least 0.01);
    // the caller gets no reference of its own. Null for a type that cannot scale.
    const hkpShape* getShape(const hkpShape* source, const hkVector4& scale);
    // A new scaled and shrunk shape at the scale as given, owned by the caller.
    const hkpShape* getUncachedShape(const hkpShape* source, const hkVector4& scale);
    // A new scaled copy (not shrunk), or null for an unsupported type.
    static const hkpShape* scaleShape(const hkpShape* source, const hkVector4& scale);
    static hkVector4 quantiseScale(const hkVector4& scale);

    // Frees every cached shape no body holds, and sources no longer held elsewhere.
    void collectGarbage(unsigned int = 0);
    // Garbage collection, then the whole cache is forgotten.
    void Release();

    int getNumGroups() const { return int(m_shapeToGroupMap.size()); }

private:
    struct Group
    {
        const hkpShape* source; // one reference held by the cache
        hkArray<ScaledShape> shapes;
    };
    hkArray<Group> m_shapeToGroupMap;
};
