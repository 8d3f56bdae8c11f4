// Fuzzes damaged collision k-d trees through the three queries: the input is a
// big-endian byte count, that many bytes of stored tree (header, branches,
// triangles) and then the vertex positions the triangles name. A tree that
// passes the checks of a geometry's load (FixHeader, Validate, FixVerts) is
// walked by a box, a line and a capsule query over its whole bound, the client
// reading every corner it is handed; nothing may be read outside the input.
//
// `fuzz_CollKDTree --write-seeds=DIR` writes the seed inputs (trees the tools
// write for a floor, a single triangle and a slope, cut out of the static
// geometry record that stores them) into DIR and exits.
#include "Engine/Math/CollKDTree.h"
#include "Engine/Math/CollKDTreeQuery.h"
#include "Engine/Util/RTTID.h"
#include "Platform/OS/OS.h"
#include "Schema/RecordType.h"
#include "Schema/World/GeometryAsset.h"
#include "Shared/Assets/BigEndian.h"
#include "Tests/fuzz/FuzzSeeds.h"
#include "Tools/Mesh/CollTreeWriter.h"
#include "Tools/Records/RecordJson.h"

#include <array>
#include <cstdint>
#include <cstring>
#include <string>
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

// Loads the input's tree as a geometry's load does and, when it passes, walks
// it through the three queries; false when it is refused.
bool Walkable(const uint8_t* data, size_t size)
{
    if (size < 4 || size > (1u << 20))
        return false;
    const size_t treeBytes = size_t(data[0]) << 24 | size_t(data[1]) << 16 | size_t(data[2]) << 8 | data[3];
    if (treeBytes > size - 4)
        return false;
    const size_t vertexBytes = size - 4 - treeBytes;
    // The tree and then its vertices in one 16-byte aligned block, as a parcel
    // holds a geometry's record and its streams: the triangles reach their
    // corners by 32-bit relative references.
    const size_t treeUnits = (treeBytes + 15) / 16;
    const uint32_t vertexCount = uint32_t(vertexBytes / sizeof(Math::Vector3));
    std::vector<Math::Vector4> block(treeUnits + (vertexCount * sizeof(Math::Vector3) + 15) / 16 + 1);
    std::memcpy(block.data(), data + 4, treeBytes);
    auto* vertices = reinterpret_cast<Math::Vector3*>(block.data() + treeUnits);
    if (vertexCount)
        std::memcpy(vertices, data + 4 + treeBytes, vertexCount * sizeof(Math::Vector3));

    auto* tree = reinterpret_cast<Math::CollKDTree*>(block.data());
    if (!tree->FixHeader(treeBytes) || !tree->Validate(vertexCount, 4096, 6) || !tree->FixVerts(vertices, vertexCount))
        return false;
    const Math::Vector low(-1e30f, -1e30f, -1e30f), high(1e30f, 1e30f, 1e30f);
    int sum = 0;
    Reading box, line, capsule;
    Math::CollKDTree_CollideBox(*tree, low, high, box, sum);
    const Math::Vector from(-100.0f, 50.0f, -100.0f), to(100.0f, -50.0f, 100.0f);
    const Math::CollKDTree::LineGradient gradient = Math::CollKDTree::LineGradient::Of(from, to);
    Math::CollKDTree_CollideLine(*tree, from, to, gradient, line, sum);
    Math::CollKDTree_CollideCapsule(*tree, Math::Vector4(from.x(), from.y(), from.z(), 2.0f), to, gradient, capsule,
                                    sum);
    return true;
}

// One seed: the tree the tools write over `positions`, as the static geometry
// record stores it (its header, branches and triangles), then the positions.
std::vector<uint8_t> Seed(const std::vector<std::array<float, 3>>& positions,
                          const std::vector<std::array<uint32_t, 3>>& corners)
{
    std::vector<Tools::CollTreeTriangle> triangles;
    for (size_t i = 0; i < corners.size(); ++i)
        triangles.push_back({corners[i], uint32_t(i * 6)});
    const nlohmann::json tree = Tools::CollTreeJson(positions, triangles);
    const std::vector<uint8_t> record = Tools::WriteRecord(*Schema::FindRecordType("StaticGeometry"),
                                                           nlohmann::json{{"collKDTree", tree}});
    // The record's tree reference is a big-endian offset from the record's start.
    const World::GeometryAsset* asset = reinterpret_cast<const World::GeometryAsset*>(record.data());
    const size_t at = size_t(reinterpret_cast<const uint8_t*>(&asset->collKDTree) - record.data());
    const size_t start = size_t(record[at]) << 24 | size_t(record[at + 1]) << 16 | size_t(record[at + 2]) << 8 |
                         record[at + 3];
    const size_t bytes = sizeof(Math::CollKDTree) + sizeof(Math::CollKDTree::Branch) * tree["branches"].size() +
                         sizeof(Math::CollKDTree::Triangle) * tree["triangles"].size();
    std::vector<uint8_t> input = {uint8_t(bytes >> 24), uint8_t(bytes >> 16), uint8_t(bytes >> 8), uint8_t(bytes)};
    if (start + bytes > record.size())
        return {};
    input.insert(input.end(), record.begin() + long(start), record.begin() + long(start + bytes));
    // The positions big-endian, as a geometry's position stream stores them.
    for (const auto& p : positions)
    {
        for (float c : p)
        {
            be<float> stored;
            stored = c;
            const uint8_t* raw = reinterpret_cast<const uint8_t*>(&stored);
            input.insert(input.end(), raw, raw + sizeof stored);
        }
    }
    return input;
}

void WriteSeeds(FuzzSeedWriter& writer)
{
    Util::RTTID_TableInit(); // the record types the writer looks up
    // A floor of 6 x 6 cells: branches over leaves of up to four triangles.
    std::vector<std::array<float, 3>> floor;
    std::vector<std::array<uint32_t, 3>> cells;
    for (int z = 0; z <= 6; ++z)
        for (int x = 0; x <= 6; ++x)
            floor.push_back({float(x), 0.0f, float(z)});
    for (uint32_t z = 0; z < 6; ++z)
        for (uint32_t x = 0; x < 6; ++x)
        {
            cells.push_back({z * 7 + x, (z + 1) * 7 + x, z * 7 + x + 1});
            cells.push_back({z * 7 + x + 1, (z + 1) * 7 + x, (z + 1) * 7 + x + 1});
        }
    const struct
    {
        const char* name;
        std::vector<std::array<float, 3>> positions;
        std::vector<std::array<uint32_t, 3>> corners;
    } seeds[] = {
        {"floor", floor, cells},
        {"one-triangle", {{0, 0, 0}, {0, 0, 1}, {1, 0, 0}}, {{0, 1, 2}}},
        {"slope", {{-4, -0.4f, -4}, {-4, -0.4f, 4}, {4, 0.4f, -4}, {4, 0.4f, 4}, {0, 3, 0}},
         {{0, 1, 2}, {2, 1, 3}, {0, 4, 1}}},
    };
    for (const auto& seed : seeds)
    {
        const std::vector<uint8_t> input = Seed(seed.positions, seed.corners);
        if (input.empty() || !Walkable(input.data(), input.size()))
            writer.Fail(std::string("the tools' tree \"") + seed.name + "\" does not pass the load's checks");
        else
            writer.Write(seed.name, input);
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    FuzzWriteSeedsOnRequest(*argc, *argv, WriteSeeds);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool quiet = (OSSetReportSink([](const char*, void*) {}, nullptr), true);
    (void)quiet;
    Walkable(data, size);
    return 0;
}
