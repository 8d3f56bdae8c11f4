// The collision k-d tree stored in a geometry asset: a 16-byte header, the branch
// records and the triangle records, all big-endian, read where they lie. Its
// walks are in CollKDTreeQuery.h; Validate checks everything they read.
#pragma once

#include "Engine/Math/Vector.h"
#include "Shared/Assets/Fields.h"

#include <cstddef>
#include <cstdint>

namespace Math {

struct CollKDTree
{
    // A child reference (info word): bit 0 a leaf, else a branch; bits 2 and 3
    // the byte offset of the split axis in a vector (0 x, 4 y, 8 z), read from a
    // branch's own leftInfo; above bit 4 the byte offset of the branch in the
    // branch array or of the leaf's first triangle in the triangle array.
    static constexpr uint32_t kLeaf = 1;
    static constexpr uint32_t kAxisMask = 0xC;
    static constexpr int kOffsetShift = 4;
    // Bit 0 of a triangle's v1flags: the next triangle belongs to the same leaf.
    static constexpr int32_t kRunContinues = 1;
    // v1flags and v2flags shifted right by this: the distance in floats from the
    // first corner to the second and the third.
    static constexpr int kCornerShift = 12;
    // Subtrees a walk keeps pending at most.
    static constexpr int kWalkStack = 32;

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

    // For a segment of extent (dx, dy, dz): entry "di dj" is extent i / extent
    // j (0 when extent j is 0), 1 on the diagonal. Column(axis, i) is d i / d
    // axis: how coordinate i moves along the segment per unit of `axis`.
    struct LineGradient
    {
        float dxdx, dxdy, dxdz, dydx, dydy, dydz, dzdx, dzdy, dzdz;

        static LineGradient Of(const Vector& start, const Vector& end);
        float Column(int axis, int i) const
        {
            static constexpr float LineGradient::*kEntries[9] = {&LineGradient::dxdx, &LineGradient::dxdy,
                                                                  &LineGradient::dxdz, &LineGradient::dydx,
                                                                  &LineGradient::dydy, &LineGradient::dydz,
                                                                  &LineGradient::dzdx, &LineGradient::dzdy,
                                                                  &LineGradient::dzdz};
            return this->*kEntries[i * 3 + axis];
        }
    };

    // The root's reference: the first branch, or one leaf from the first
    // triangle when there are no branches.
    uint32_t RootInfo() const { return branchCount.get() ? 2u : kLeaf; }

    // The three corners of a triangle whose first corner is fixed (FixVerts),
    // read from the position stream's big-endian floats.
    static void Corners(const Triangle& triangle, Vector corners[3]);

    // Checks, before FixVerts, all that a walk and a triangle's reader take
    // from the file: every child reference names a whole record of its array,
    // a branch only after the branch naming it and no branch twice (so every
    // walk ends, and ends soon); the split axis is x, y or z; every leaf run
    // ends inside the triangle array; every corner lies in the vertex array
    // of `vertexCount`; every triangle's display-list position leaves room for
    // its three entries of `indexStride` bytes in `indexBytes`. A fault refuses
    // the tree (reported, false). A tree whose walks may leave more than
    // kWalkStack subtrees pending is kept and reported once: its walks leave
    // out the deeper subtrees.
    bool Validate(uint32_t vertexCount, uint32_t indexBytes, uint32_t indexStride) const;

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
