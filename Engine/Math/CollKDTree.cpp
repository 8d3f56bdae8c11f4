// Fix-up of the collision k-d tree's header and triangle vertex references.
#include "Engine/Math/CollKDTree.h"

#include "Platform/OS/OS.h"

#include <cstdint>

namespace Math {

bool CollKDTree::FixHeader(size_t available)
{
    if (reinterpret_cast<uintptr_t>(this) % alignof(CollKDTree) != 0 || available < sizeof(CollKDTree))
    {
        OSReport("CollKDTree: header of %zu bytes at a misaligned or short place\n", available);
        return false;
    }
    const uint64_t needed = sizeof(CollKDTree) + sizeof(Branch) * uint64_t{branchCount} +
                            sizeof(Triangle) * uint64_t{triangleCount};
    if (needed > available)
    {
        OSReport("CollKDTree: %u branches and %u triangles need %llu bytes, %zu available\n",
                 branchCount.get(), triangleCount.get(), static_cast<unsigned long long>(needed), available);
        return false;
    }
    Branch* branches = reinterpret_cast<Branch*>(this + 1);
    branchList.RelocateTo(branches);
    triangleList.RelocateTo(branches + branchCount);
    return true;
}

bool CollKDTree::FixVerts(const Vector3* base, uint32_t vertexCount)
{
    Triangle* triangles = triangleList.Get();
    const uint32_t count = triangleCount;
    for (uint32_t i = 0; i < count; ++i)
    {
        const uint32_t offset = triangles[i].v0.StoredOffset();
        if (offset % sizeof(Vector3) != 0 || offset / sizeof(Vector3) >= vertexCount)
        {
            OSReport("CollKDTree: triangle %u names byte %u of a %u-vertex array\n", i, offset, vertexCount);
            return false;
        }
        // The reference is 32 bits relative to the field.
        const intptr_t distance = reinterpret_cast<intptr_t>(base + offset / sizeof(Vector3)) -
                                  reinterpret_cast<intptr_t>(&triangles[i].v0);
        if (distance < INT32_MIN || distance > INT32_MAX)
        {
            OSReport("CollKDTree: vertex array out of reach of the triangle records\n");
            return false;
        }
    }
    for (uint32_t i = 0; i < count; ++i)
        triangles[i].v0.RelocateTo(base + triangles[i].v0.StoredOffset() / sizeof(Vector3));
    return true;
}

void CollKDTree::UnfixVerts(const Vector3* base)
{
    Triangle* triangles = triangleList.Get();
    const uint32_t count = triangleCount;
    for (uint32_t i = 0; i < count; ++i)
    {
        const uint32_t offset = static_cast<uint32_t>(triangles[i].v0.Get() - base) * sizeof(Vector3);
        triangles[i].v0.SetStoredOffset(offset);
    }
}

} // namespace Math

bool CollKDTree_FixHeader(void* tree, size_t available)
{
    return static_cast<Math::CollKDTree*>(tree)->FixHeader(available);
}
