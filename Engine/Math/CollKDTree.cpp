// Fix-up of the collision k-d tree's header and triangle vertex references.
#include "Engine/Math/CollKDTree.h"

#include "Platform/OS/OS.h"

#include <algorithm>
#include <cstdint>
#include <vector>

namespace Math {

// Prepares a stored collision tree for use in place and checks that its references stay inside
// their arrays. FixHeader comes first, since it points the two lists at the records behind the
// header. Validate then reads the child references and the stored vertex offsets, so it must run
// before FixVerts replaces those offsets with references. Corners needs the references; UnfixVerts
// turns them back into offsets. A refused tree is reported through OSReport and a false result.
bool CollKDTree::FixHeader(size_t available)
{
    // This test comes before the counts are read, as they lie in the header itself.
    if (reinterpret_cast<uintptr_t>(this) % alignof(CollKDTree) != 0 || available < sizeof(CollKDTree))
    {
        OSReport("CollKDTree: header of %zu bytes at a misaligned or short place\n", available);
        return false;
    }
    // The sum is 64 bits wide so that huge counts cannot wrap round to a small size. Three
    // branches and five triangles need 16 + 48 + 80 = 144 bytes.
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

// For an extent of (2, 4, 0), dxdy is 0.5 and dydx is 2, while dxdz and dydz are 0 instead of a
// division by zero.
CollKDTree::LineGradient CollKDTree::LineGradient::Of(const Vector& start, const Vector& end)
{
    const float extent[3] = {end.x() - start.x(), end.y() - start.y(), end.z() - start.z()};
    float d[3][3];
    for (int i = 0; i < 3; ++i)
    {
        for (int j = 0; j < 3; ++j)
            d[i][j] = i == j ? 1.0f : extent[j] != 0.0f ? extent[i] / extent[j] : 0.0f;
    }
    return {d[0][0], d[0][1], d[0][2], d[1][0], d[1][1], d[1][2], d[2][0], d[2][1], d[2][2]};
}

void CollKDTree::Corners(const Triangle& triangle, Vector corners[3])
{
    // The geometry's position stream holds big-endian floats, as stored.
    const be<float>* v0 = reinterpret_cast<const be<float>*>(triangle.v0.Get());
    // The shift drops the flag bits and keeps the sign, so a corner may lie before the first one.
    // A v1flags of 0x6001 gives 6 floats, two vertices on, with the run flag set.
    const int offsets[3] = {0, triangle.v1flags.get() >> kCornerShift, triangle.v2flags.get() >> kCornerShift};
    for (int k = 0; k < 3; ++k)
    {
        const be<float>* v = v0 + offsets[k];
        corners[k].Assign(v[0].get(), v[1].get(), v[2].get(), 0.0f);
    }
}

namespace {

// What Validate found wrong, or null.
const char* ChildFault(uint32_t info, uint32_t parent, uint32_t branchCount, uint32_t triangleCount,
                       std::vector<uint8_t>& named)
{
    // Info 0x300 is byte offset 48, branch 3; info 0x501 is a leaf at byte offset 80, triangle 5.
    const uint32_t offset = info >> CollKDTree::kOffsetShift;
    if (info & CollKDTree::kLeaf)
    {
        if (offset % sizeof(CollKDTree::Triangle) != 0 || offset / sizeof(CollKDTree::Triangle) >= triangleCount)
            return "a leaf outside the triangles";
        return nullptr;
    }
    if (offset % sizeof(CollKDTree::Branch) != 0 || offset / sizeof(CollKDTree::Branch) >= branchCount)
        return "a branch outside the branches";
    const uint32_t child = offset / sizeof(CollKDTree::Branch);
    // Children that come strictly later rule out loops, and also let Validate work out depths in
    // one backward pass.
    if (child <= parent)
        return "a branch before the branch naming it";
    // With a single parent for each branch, no subtree can be walked twice from different places.
    if (named[child])
        return "a branch named twice";
    named[child] = 1;
    return nullptr;
}

} // namespace

bool CollKDTree::Validate(uint32_t vertexCount, uint32_t indexBytes, uint32_t indexStride) const
{
    const uint32_t branches = branchCount, triangles = triangleCount;
    const Branch* branch = branchList.Get();
    const Triangle* triangle = triangleList.Get();
    // Pending subtrees a walk may need below each branch: its right child
    // waits while its left subtree is walked. Children come after their
    // parents, so one pass from the last branch up finds them.
    std::vector<uint8_t> named(branches, 0);
    std::vector<uint32_t> need(branches, 0);
    for (uint32_t i = 0; i < branches; ++i)
    {
        // Both axis bits set would mean byte offset 12, past z.
        if ((branch[i].leftInfo.get() & kAxisMask) == kAxisMask)
        {
            OSReport("CollKDTree: branch %u splits on no axis; the tree is not used\n", i);
            return false;
        }
        for (const uint32_t info : {branch[i].leftInfo.get(), branch[i].rightInfo.get()})
        {
            if (const char* fault = ChildFault(info, i, branches, triangles, named))
            {
                OSReport("CollKDTree: branch %u names %s; the tree is not used\n", i, fault);
                return false;
            }
        }
    }
    if (!branches && !triangles)
        return true;
    if (!triangles)
    {
        OSReport("CollKDTree: %u branches over no triangles; the tree is not used\n", branches);
        return false;
    }
    // A leaf leaves nothing pending below it.
    const auto depthBelow = [&](uint32_t info) {
        return info & kLeaf ? 0u : need[(info >> kOffsetShift) / sizeof(Branch)];
    };
    // The left side costs one more because the right child waits meanwhile; the right side is
    // walked with nothing added. A chain of three branches down the left needs 3, the same chain
    // down the right needs 1.
    for (uint32_t i = branches; i-- > 0;)
        need[i] = std::max(depthBelow(branch[i].leftInfo.get()) + 1, depthBelow(branch[i].rightInfo.get()));
    // Runs go forward through the array, so a stop at the last triangle ends every run in bounds.
    if (triangle[triangles - 1].v1flags.get() & kRunContinues)
    {
        OSReport("CollKDTree: the last leaf runs past the %u triangles; the tree is not used\n", triangles);
        return false;
    }
    const uint64_t floats = uint64_t{vertexCount} * 3;
    for (uint32_t i = 0; i < triangles; ++i)
    {
        const uint32_t v0 = triangle[i].v0.StoredOffset();
        const int64_t first = v0 / sizeof(float);
        // Signed 64-bit sums let a negative corner show up as negative instead of wrapping.
        const int64_t corners[3] = {first, first + (triangle[i].v1flags.get() >> kCornerShift),
                                    first + (triangle[i].v2flags.get() >> kCornerShift)};
        bool inside = v0 % sizeof(float) == 0;
        // A corner takes three floats: with 4 vertices, so 12 floats, a corner may start at float
        // 9 but not at 10.
        for (const int64_t corner : corners)
            inside = inside && corner >= 0 && uint64_t(corner) + 3 <= floats;
        if (!inside)
        {
            OSReport("CollKDTree: triangle %u has a corner outside the %u vertices; the tree is not used\n", i,
                     vertexCount);
            return false;
        }
        // The top bit of the field is masked off and does not count towards the position. Position
        // 100 with a stride of 6 needs 118 bytes.
        const uint64_t entries = uint64_t{triangle[i].offset.get() & 0x7FFFFFFFu} + 3 * uint64_t{indexStride};
        if (entries > indexBytes)
        {
            OSReport("CollKDTree: triangle %u's vertex indices lie past the %u-byte display list; the tree is not "
                     "used\n",
                     i, indexBytes);
            return false;
        }
    }
    // The root is branch 0, so need[0] covers the whole tree; without branches the vector is empty
    // and must not be read. This case is reported but does not refuse the tree.
    if (branches && need[0] > uint32_t(kWalkStack))
        OSReport("CollKDTree: walks of this tree may leave %u subtrees pending; the deeper ones beyond %d are "
                 "left out\n",
                 need[0], kWalkStack);
    return true;
}

// Must not run twice without UnfixVerts between, because the second run would read references as
// byte offsets.
bool CollKDTree::FixVerts(const Vector3* base, uint32_t vertexCount)
{
    Triangle* triangles = triangleList.Get();
    const uint32_t count = triangleCount;
    // All triangles are checked before the first is written, so a refusal never leaves a mix of
    // offsets and references.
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

// The base must be the one given to FixVerts, and that call must have succeeded; another base
// would yield wrong offsets.
void CollKDTree::UnfixVerts(const Vector3* base)
{
    Triangle* triangles = triangleList.Get();
    const uint32_t count = triangleCount;
    for (uint32_t i = 0; i < count; ++i)
    {
        // The pointer difference counts vertices, so vertex 5 goes back to 5 * sizeof(Vector3).
        const uint32_t offset = static_cast<uint32_t>(triangles[i].v0.Get() - base) * sizeof(Vector3);
        triangles[i].v0.SetStoredOffset(offset);
    }
}

} // namespace Math

bool CollKDTree_FixHeader(void* tree, size_t available)
{
    return static_cast<Math::CollKDTree*>(tree)->FixHeader(available);
}
