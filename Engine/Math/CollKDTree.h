// The collision k-d tree stored in a geometry asset: a 16-byte header, the branch
// records and the triangle records, all big-endian, read where they lie. The
// traversal queries over it belong to the shadow and light projection code.
#pragma once

#include "Engine/Math/Vector.h"
#include "Shared/Assets/Fields.h"

#include <cstddef>
#include <cstdint>

namespace Math {

struct CollKDTree
{
    struct Branch
    {
        be<uint32_t> leftInfo;
        be<uint32_t> rightInfo;
        be<float> leftValue;
        be<float> rightValue;

        QX_FIELDS(leftInfo, rightInfo, leftValue, rightValue)
    };

    struct Triangle
    {
        // Stored: the byte offset of the first corner in the owner's vertex array
        // (big-endian). After FixVerts: a reference to that vertex.
        Pointer32<const Vector3> v0;
        be<int32_t> v1flags;
        be<int32_t> v2flags;
        be<uint32_t> offset;

        template <class V>
        void VisitFields(V& v)
        {
            v.Unfixed("v0", v0);
            v("v1flags", v1flags);
            v("v2flags", v2flags);
            v("offset", offset);
        }
    };

    // Points branchList at the records after the header and triangleList after
    // the branches, once the tree's `available` bytes (from the tree's start to the
    // end of its blob) are known to hold both arrays. A tree that does not fit, or
    // is not 4-byte aligned, is refused (reported, false) and left as stored.
    bool FixHeader(size_t available);

    // Turns every triangle's v0 into a reference to its vertex in the array of
    // `vertexCount` vertices at base. An offset that does not name a whole vertex
    // of the array refuses the tree (reported, false) with nothing changed.
    bool FixVerts(const Vector3* base, uint32_t vertexCount);
    // Turns the references back into byte offsets from base.
    void UnfixVerts(const Vector3* base);

    be<uint32_t> branchCount;
    Pointer32<Branch> branchList;
    be<uint32_t> triangleCount;
    Pointer32<Triangle> triangleList;

    // The stored layout (Shared/Assets/Fields.h), by which the blob fix of the
    // geometry that holds the tree checks it and points the header at its arrays,
    // whatever the header held (as FixHeader does).
    template <class V>
    void VisitFields(V& v)
    {
        Fields::Tail tail(*this);
        v.Following("branches", tail.Of<Branch>(), branchCount, branchList);
        v.Following("triangles", tail.Of<Triangle>(), triangleCount, triangleList);
    }
};
static_assert(sizeof(CollKDTree) == 16 && sizeof(CollKDTree::Branch) == 16 && sizeof(CollKDTree::Triangle) == 16);

} // namespace Math

// The asset fix-up's entry: FixHeader of the tree at `tree`.
bool CollKDTree_FixHeader(void* tree, size_t available);
