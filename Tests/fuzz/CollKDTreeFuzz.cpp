// Fuzzes damaged collision k-d trees through the three queries: the input is a
// big-endian byte count, that many bytes of stored tree (header, branches,
// triangles) and then the vertex positions the triangles name. A tree that
// passes the checks of a geometry's load (FixHeader, Validate, FixVerts) is
// walked by a box, a line and a capsule query over its whole bound, the client
// reading every corner it is handed; nothing may be read outside the input.
#include "Engine/Math/CollKDTree.h"
#include "Engine/Math/CollKDTreeQuery.h"
#include "Platform/OS/OS.h"

#include <cstdint>
#include <cstring>
#include <vector>

namespace {

// Reads the three corners of every triangle it is handed.
struct Reading
{
    bool Triangle(const Math::CollKDTree::Triangle& triangle, int& sum)
    {
        Math::Vector corners[3];
        Math::CollKDTree::Corners(triangle, corners);
        for (const Math::Vector& corner : corners)
            sum += corner.x() > 0.0f ? 1 : 0;
        return ++handed < 100000;
    }
    int handed = 0;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool quiet = (OSSetReportSink([](const char*, void*) {}, nullptr), true);
    (void)quiet;
    if (size < 4 || size > (1u << 20))
        return 0;
    const size_t treeBytes = size_t(data[0]) << 24 | size_t(data[1]) << 16 | size_t(data[2]) << 8 | data[3];
    if (treeBytes > size - 4)
        return 0;
    const size_t vertexBytes = size - 4 - treeBytes;
    // The tree and its vertices in 16-byte aligned copies of exactly their size.
    std::vector<Math::Vector4> treeStore((treeBytes + 15) / 16 + 1);
    std::memcpy(treeStore.data(), data + 4, treeBytes);
    const uint32_t vertexCount = uint32_t(vertexBytes / sizeof(Math::Vector3));
    std::vector<Math::Vector3> vertices(vertexCount);
    if (vertexCount)
        std::memcpy(vertices.data(), data + 4 + treeBytes, vertexCount * sizeof(Math::Vector3));

    auto* tree = reinterpret_cast<Math::CollKDTree*>(treeStore.data());
    if (!tree->FixHeader(treeBytes) || !tree->Validate(vertexCount, 4096, 6) ||
        !tree->FixVerts(vertices.data(), vertexCount))
        return 0;
    const Math::Vector low(-1e30f, -1e30f, -1e30f), high(1e30f, 1e30f, 1e30f);
    int sum = 0;
    Reading box, line, capsule;
    Math::CollKDTree_CollideBox(*tree, low, high, box, sum);
    const Math::Vector from(-100.0f, 50.0f, -100.0f), to(100.0f, -50.0f, 100.0f);
    const Math::CollKDTree::LineGradient gradient = Math::CollKDTree::LineGradient::Of(from, to);
    Math::CollKDTree_CollideLine(*tree, from, to, gradient, line, sum);
    Math::CollKDTree_CollideCapsule(*tree, Math::Vector4(from.x(), from.y(), from.z(), 2.0f), to, gradient, capsule,
                                    sum);
    return 0;
}
