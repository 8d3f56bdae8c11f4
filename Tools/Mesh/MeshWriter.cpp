// Render records of imported mesh scenes.
#include "Tools/Mesh/MeshWriter.h"

#include "Engine/Graphics/IndexList.h"
#include "Platform/PNG/PNG.h"
#include "Schema/RecordType.h"
#include "Shared/Assets/BigEndian.h"
#include "Tools/Mesh/CollTreeWriter.h"
#include "Tools/Mesh/ComboAnimWriter.h"
#include "Tools/Mesh/SkeletonWriter.h"
#include "Tools/Mesh/SkinInputWriter.h"
#include "Tools/Records/RecordJson.h"
#include "Tools/Texture/TextureFileWriter.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <set>
#include <stdexcept>
#include <tuple>

namespace Tools {

namespace {

using json = nlohmann::json;

// WriteSkinGeometry puts this in entries 1 to 3 of skinBufferMap, between entry 0 and the entries
// of the static streams.
constexpr uint8_t kUnusedSlot = 255;
// The renderables' space filter: drawn by the spaces whose filter has bit 0.
constexpr uint8_t kSpaceFilter = 1;

// Appends each value as four big-endian bytes whatever the byte order of the machine running the
// tool, with no padding between values, so the caller's list of values fixes the stride of its
// stream.
void PutFloats(Bytes& out, std::initializer_list<float> values)
{
    for (const float v : values)
    {
        uint8_t bytes[4];
        Endian::StoreBig<float>(bytes, v);
        out.insert(out.end(), bytes, bytes + 4);
    }
}

uint8_t MeshCommand(MeshPrimitive primitive)
{
    Graphics::PrimitiveType type;
    Graphics::PrimitiveTypeFromAsset(primitive, type);
    return type;
}

// This count drives the splitting of draws, the grouping of palettes and the primitive counts in
// the record, so the three agree on where a primitive ends.
int Corners(MeshPrimitive primitive)
{
    return primitive == MESHPRIM_TRIANGLES ? 3 : primitive == MESHPRIM_LINES ? 2 : 1;
}

// The attributes each vertex of a mesh's index list names, one u16 each.
int AttributeCount(const ImportedMesh& mesh)
{
    // The flags add as 0 or 1 to the position, which is counted even without them. A mesh with
    // normals and UVs but no colours gives 3, hence 6 bytes for a static list vertex. The result
    // must equal the number of streams StaticStreams returns, since a list vertex carries one
    // number per stream.
    return 1 + mesh.hasNormals + mesh.hasUVs + mesh.hasColors;
}

// The static vertex streams of a mesh, in vertex order `order`.
std::vector<std::pair<Bytes, int>> StaticStreams(const ImportedMesh& mesh, const std::vector<uint32_t>& order)
{
    // Each pair is a stream's bytes and its stride. The order is position, normal, UV, colour, and
    // the attributes a mesh lacks are left out rather than written empty, so a stream's place in
    // the result depends on the flags.
    std::vector<std::pair<Bytes, int>> streams;
    Bytes positions, normals, uvs, colors;
    // All four buffers are filled from the same vertex in the same step. Vertex n therefore sits
    // at entry n of each stream, which is what lets PutListVertex repeat one number for all
    // attributes.
    for (const uint32_t i : order)
    {
        const MeshVertex& v = mesh.vertices[i];
        PutFloats(positions, {v.position[0], v.position[1], v.position[2]});
        PutFloats(normals, {v.normal[0], v.normal[1], v.normal[2]});
        PutFloats(uvs, {v.uv[0], v.uv[1]});
        colors.insert(colors.end(), v.color.begin(), v.color.end());
    }
    streams.push_back({positions, 12});
    if (mesh.hasNormals)
        streams.push_back({normals, 12});
    if (mesh.hasUVs)
        streams.push_back({uvs, 8});
    if (mesh.hasColors)
        streams.push_back({colors, 4});
    return streams;
}

// The index-list vertex of vertex number `n`: the matrix byte (when `matrix` is
// not negative), then n once per attribute.
void PutListVertex(Bytes& out, int attributes, uint32_t n, int matrix)
{
    // The byte comes before the attribute numbers and makes a skinned list vertex one byte longer
    // than a static one. The stride passed to SplitDraws has to count it.
    if (matrix >= 0)
        out.push_back(static_cast<uint8_t>(matrix));
    for (int a = 0; a < attributes; ++a)
    {
        // High byte first: vertex 300 is written as 0x01, 0x2C. Two bytes are enough because the
        // importer refuses a mesh of more than 65,535 vertices.
        out.push_back(static_cast<uint8_t>(n >> 8));
        out.push_back(static_cast<uint8_t>(n));
    }
}

// The vertices of one draw at most: whole primitives within a 16-bit count.
size_t VerticesPerDraw(MeshPrimitive primitive)
{
    // The integer division drops the part of a primitive that would not fit. Triangles and points
    // get 65,535 vertices a draw; lines get 65,534, since an odd count would cut a line in two.
    return 0xFFFF / Corners(primitive) * Corners(primitive);
}

// Draws of `primitive` over the list vertices `vertices` (stride bytes each),
// split where a draw's 16-bit count would overflow, on whole primitives.
std::vector<IndexListDrawSpec> SplitDraws(MeshPrimitive primitive, const Bytes& vertices, int stride)
{
    const size_t perDraw = VerticesPerDraw(primitive);
    // The stride must be the exact size of one list vertex, matrix byte included, or the draws
    // would be cut inside a vertex. No vertices gives no draws.
    const size_t count = vertices.size() / stride;
    std::vector<IndexListDrawSpec> draws;
    for (size_t at = 0; at < count; at += perDraw)
    {
        // Only the last draw can be short. A triangle list of 65,538 vertices becomes one draw of
        // 65,535 and one of 3.
        const size_t n = std::min(perDraw, count - at);
        draws.push_back({MeshCommand(primitive), static_cast<uint16_t>(n),
                         Bytes(vertices.begin() + at * stride, vertices.begin() + (at + n) * stride)});
    }
    return draws;
}

json Vector4Json(float x, float y, float z, float w)
{
    return {{"data", {x, y, z, w}}};
}

// The rows go out in their stored order with the translation as each row's fourth value, so
// nothing is transposed on the way to the record.
json MatrixJson(const MeshMatrix& m)
{
    json rows = json::array();
    for (const auto& row : m)
        rows.push_back(Vector4Json(row[0], row[1], row[2], row[3]));
    return {{"v", rows}};
}

// The box and the sphere around `points` (the sphere centred on the box).
struct MeshBounds
{
    std::array<float, 3> lower{}, upper{}, centre{};
    float radius = 0;
};

MeshBounds BoundsOf(const std::vector<std::array<float, 3>>& points)
{
    MeshBounds b;
    // Without points the box, centre and radius all stay zero; the seeding below needs at least
    // one point.
    if (points.empty())
        return b;
    // Starting from a real point rather than from zero keeps the origin out of the box when the
    // mesh lies away from it.
    b.lower = b.upper = points[0];
    for (const auto& p : points)
    {
        for (int k = 0; k < 3; ++k)
        {
            b.lower[k] = std::min(b.lower[k], p[k]);
            b.upper[k] = std::max(b.upper[k], p[k]);
        }
    }
    for (int k = 0; k < 3; ++k)
        b.centre[k] = (b.lower[k] + b.upper[k]) / 2;
    // The radius is the distance to the farthest point, not half the box's diagonal, so it needs a
    // second pass once the centre is known. The sphere holds all the points and is often tighter
    // than one around the box's corners.
    for (const auto& p : points)
    {
        const float dx = p[0] - b.centre[0], dy = p[1] - b.centre[1], dz = p[2] - b.centre[2];
        b.radius = std::max(b.radius, std::sqrt(dx * dx + dy * dy + dz * dz));
    }
    return b;
}

// The names and uids of the blobs as they are made.
class MeshBlobList
{
public:
    // The list keeps a reference to the spec, which must therefore outlive it.
    explicit MeshBlobList(const MeshImportSpec& spec) : spec_(spec) {}

    uint64_t Add(const std::string& suffix, const std::string& type, Bytes data, int align = 32)
    {
        // A uid is the spec's uid plus the blob's position: with a base of 1000 the third blob is
        // 1002. Records refer to blobs by these uids, so blobs may only be appended; removing or
        // reordering one would break references already written, and a new Add call shifts the
        // uids of those after it.
        const uint64_t uid = spec_.uid + blobs.size();
        // An empty suffix gives the spec's bare name, which WriteMeshBlobs uses for the model
        // itself.
        blobs.push_back({suffix.empty() ? spec_.name : spec_.name + "/" + suffix, uid, type, std::move(data), align});
        return uid;
    }
    uint64_t AddRecord(const std::string& suffix, const char* type, const json& record)
    {
        const Schema::RecordType* recordType = Schema::FindRecordType(type);
        // A record is aligned to 32 bytes or to its type's own alignment, whichever is larger.
        return Add(suffix, type, WriteRecord(*recordType, record), static_cast<int>(std::max<size_t>(32, recordType->align)));
    }

    std::vector<MeshBlob> blobs;

private:
    const MeshImportSpec& spec_;
};

// The matrices of a skinned vertex on the graphics processor: its joint, or a
// virtual bone that blends its two strongest joints (weights in 256ths).
class VirtualBones
{
public:
    explicit VirtualBones(int jointCount) : jointCount_(jointCount) {}

    int MatrixOf(const MeshVertex& v)
    {
        // A vertex moved by one joint uses that joint's index as its matrix number and needs no
        // virtual bone. Numbers below the joint count are thus joints, and those from it upwards
        // are virtual bones.
        if (v.influenceCount == 1)
            return v.joints[0];
        // A vertex of three or four joints keeps its two strongest, renormalised.
        const float pair = v.weights[0] + v.weights[1];
        // Dividing by the pair's sum makes the two weights add to 1 again before they are
        // quantised. Weights 0.5, 0.3 and 0.2 drop the third, become 0.625 and 0.375, and come to
        // about 160 and 96 of 256.
        const std::array<uint8_t, 4> w = QuantiseSkinWeights({v.weights[0] / pair, v.weights[1] / pair, 0, 0}, 2, 256);
        // The key uses the quantised weights, so vertices whose blends differ by less than a step
        // share one bone. The joints' order counts: the same pair with the other joint stronger is
        // a separate bone.
        const auto key = std::make_tuple(v.joints[0], v.joints[1], w[0], w[1]);
        // The number offered is used only if the key is new; a known key returns the number it got
        // before. With 40 joints the first virtual bone is 40 and the next 41. Asking again for
        // the same vertex changes nothing, which WriteSkinGeometry relies on when it asks twice
        // per corner.
        auto [at, added] = index_.insert({key, jointCount_ + static_cast<int>(list.size())});
        if (added)
        {
            if (at->second > 255)
                throw std::runtime_error("the joints and the virtual bones of two-joint vertices pass the 256 a "
                                         "palette entry can name");
            // One entry is added for each number handed out, in the same order, so entry k
            // describes matrix jointCount + k.
            list.push_back({{"srcBone", {v.joints[0], v.joints[1]}}, {"srcWeight", {w[0], w[1]}}});
        }
        return at->second;
    }

    // Shared by all the skinned meshes of a model and written into the skeleton, so it is complete
    // only after the last geometry has been written.
    json list = json::array();

private:
    int jointCount_;
    std::map<std::tuple<uint8_t, uint8_t, uint8_t, uint8_t>, int> index_;
};

// Where a vertex can be: its own position and its position under each morph
// target at full weight.
std::vector<std::array<float, 3>> ReachOf(const ImportedMesh& mesh, uint32_t i)
{
    std::vector<std::array<float, 3>> points{mesh.vertices[i].position};
    // Each target is added alone to the base position, so the result holds one point more than the
    // mesh has targets, with the base position first.
    for (const MeshMorphTarget& morph : mesh.morphs)
    {
        std::array<float, 3> p = mesh.vertices[i].position;
        for (int k = 0; k < 3; ++k)
            p[k] += morph.positionDelta[i][k];
        points.push_back(p);
    }
    return points;
}

// The largest number of fraction bits (at most 15) that keeps every coordinate
// of the vertices, morphed or not, and of their morph deltas within 16 bits.
int PositionFraction(const ImportedMesh& mesh, const std::vector<uint32_t>& members)
{
    float largest = 0;
    for (const uint32_t i : members)
    {
        for (const auto& p : ReachOf(mesh, i))
        {
            for (const float c : p)
                largest = std::max(largest, std::fabs(c));
        }
        // A delta can be larger than both positions it joins. A vertex going from 3 to -3 has a
        // delta of -6, which lowers the fraction from 13 bits to 12.
        for (const MeshMorphTarget& morph : mesh.morphs)
        {
            for (const float c : morph.positionDelta[i])
                largest = std::max(largest, std::fabs(c));
        }
    }
    int frac = 15;
    // Each step down doubles the range. For a largest value of 1.5, 15 bits would give 49,152,
    // which is too big, and 14 give 24,576, so the result is 14. Exactly 1.0 also takes 14, since
    // 32,768 is one past the limit. The search stops at 0.
    while (frac > 0 && largest * float(1 << frac) > 32767.0f)
        --frac;
    return frac;
}

// `sectorLight`: the light-sector word (static geometry only; skinned
// geometry takes no sector lights).
json GeometryHeader(const ImportedMesh& mesh, const MeshImportSpec& spec, const std::vector<uint32_t>& order,
                    uint32_t sectorLight = 0xFFFFFFFFu)
{
    // The bounds cover the morphed positions as well as the base ones, so a target that pushes
    // vertices outward enlarges the box and the sphere.
    std::vector<std::array<float, 3>> points;
    for (const uint32_t i : order)
    {
        for (const auto& p : ReachOf(mesh, i))
            points.push_back(p);
    }
    const MeshBounds b = BoundsOf(points);
    return {{"boundSphere", Vector4Json(b.centre[0], b.centre[1], b.centre[2], b.radius)},
            {"boundAABBLower", {{"x", b.lower[0]}, {"y", b.lower[1]}, {"z", b.lower[2]}}},
            {"boundAABBUpper", {{"x", b.upper[0]}, {"y", b.upper[1]}, {"z", b.upper[2]}}},
            {"materialID", spec.materialID},
            {"viewAttrib", kSpaceFilter},
            {"vertexCount", mesh.vertices.size()},
            {"prim", static_cast<int>(mesh.primitive)},
            {"sectorLight", sectorLight}};
}

json IndexLevel(uint64_t listUid, const ImportedMesh& mesh)
{
    // The counts come from the mesh's own indices, not from the list's bytes, so draw headers,
    // padding and splits do not affect them. 36 indices are 12 triangles, or 18 lines with a
    // triangle count of 0.
    const size_t corners = Corners(mesh.primitive);
    const size_t prims = mesh.indices.size() / corners;
    return {{"indexBufferID", listUid},
            {"indexCount", mesh.indices.size()},
            {"primCount", prims},
            {"triCount", mesh.primitive == MESHPRIM_TRIANGLES ? prims : 0},
            {"vertCount", mesh.vertices.size()},
            {"lodDist", 0.0f}};
}

// The collision tree of a triangle mesh; a triangle's display-list position is
// that of its first entry in the list SplitDraws and WriteIndexList make (each
// draw behind its 4-byte header).
json TriangleTree(const ImportedMesh& mesh, int stride)
{
    std::vector<std::array<float, 3>> positions;
    for (const MeshVertex& v : mesh.vertices)
        positions.push_back({v.position[0], v.position[1], v.position[2]});
    const size_t perDraw = VerticesPerDraw(MESHPRIM_TRIANGLES);
    std::vector<CollTreeTriangle> triangles;
    for (size_t first = 0; first + 2 < mesh.indices.size(); first += 3)
    {
        // Counts the draw headers up to and including that of the triangle's own draw. With a
        // stride of 6 the second triangle (first = 3) is at 4 + 18 = 22; the one at first = 65,535
        // opens the second draw and is at 8 + 393,210 = 393,218. This holds because WriteIndexList
        // pads only after the last draw.
        const size_t draws = first / perDraw + 1;
        triangles.push_back({{mesh.indices[first], mesh.indices[first + 1], mesh.indices[first + 2]},
                             uint32_t(draws * 4 + first * size_t(stride))});
    }
    return CollTreeJson(positions, triangles);
}

uint64_t WriteStaticGeometry(MeshBlobList& out, const ImportedMesh& mesh, const MeshImportSpec& spec,
                             const std::string& prefix)
{
    // Static vertices keep the file's order, so the mesh's indices can go into the list unchanged.
    std::vector<uint32_t> order(mesh.vertices.size());
    for (size_t i = 0; i < order.size(); ++i)
        order[i] = static_cast<uint32_t>(i);
    json record = GeometryHeader(mesh, spec, order, spec.lightSectors.Word());
    json streams = json::array();
    int s = 0;
    // Each stream becomes a blob of its own, added before the geometry's record because the record
    // has to name its uid.
    for (auto& [bytes, stride] : StaticStreams(mesh, order))
        streams.push_back({{"vertexBufferID", out.Add(prefix + "/stream" + std::to_string(s++), "RawBlob", bytes)},
                           {"stride", stride}});
    const int attributes = AttributeCount(mesh);
    Bytes vertices;
    // The -1 leaves out the matrix byte, so the stride is 2 bytes per attribute here, in the
    // record and in the collision tree. The three must stay equal.
    for (const uint32_t index : mesh.indices)
        PutListVertex(vertices, attributes, index, -1);
    const uint64_t list =
        out.Add(prefix + "/indices", "RawBlob", WriteIndexList(SplitDraws(mesh.primitive, vertices, 2 * attributes)));
    record["streams"] = streams;
    record["wiiIndexStride"] = 2 * attributes;
    record["lods"] = json::array({IndexLevel(list, mesh)});
    // Only triangle meshes with indices get a tree; for lines, points and empty meshes the field
    // is left out of the record.
    if (mesh.primitive == MESHPRIM_TRIANGLES && !mesh.indices.empty())
        record["collKDTree"] = TriangleTree(mesh, 2 * attributes);
    return out.AddRecord(prefix, "StaticGeometry", record);
}

// One sphere per joint around the bind-pose vertices it moves (and where its
// morph targets take them): the engine
// places a sphere by its joint's skin matrix (the joint's pose after its
// inverse bind), which takes bind-pose points to posed ones.
void BoneSpheres(const ImportedMesh& mesh, json& record)
{
    // The map is ordered by joint, so the spheres come out in rising joint order, and joints that
    // move no vertex of this mesh get none.
    std::map<int, std::vector<std::array<float, 3>>> pointsOf;
    for (uint32_t i = 0; i < mesh.vertices.size(); ++i)
    {
        const MeshVertex& v = mesh.vertices[i];
        // All of a vertex's influences count, up to four, and not just the two that VirtualBones
        // keeps.
        for (int k = 0; k < v.influenceCount; ++k)
        {
            for (const auto& p : ReachOf(mesh, i))
                pointsOf[v.joints[k]].push_back(p);
        }
    }
    json bones = json::array(), spheres = json::array();
    for (const auto& [joint, points] : pointsOf)
    {
        const MeshBounds b = BoundsOf(points);
        bones.push_back(joint);
        spheres.push_back(Vector4Json(b.centre[0], b.centre[1], b.centre[2], b.radius));
    }
    // The two arrays run in parallel: entry k of one is the joint of sphere k in the other.
    record["animBoundBoneIndexData"] = bones;
    record["animBoundSphereData"] = spheres;
}

// The morph targets of a mesh over its skin sections (vertices in `order`).
std::vector<SkinMorphBlock> MorphBlocks(const ImportedMesh& mesh, const std::vector<uint32_t>& order,
                                        const std::vector<SkinSectionSpec>& sections)
{
    std::vector<SkinMorphBlock> blocks;
    for (const MeshMorphTarget& morph : mesh.morphs)
    {
        SkinMorphSpec target;
        // The deltas and normals must follow the order in which the sections list their vertices.
        // The sections were cut from this same `order`, so walking it once lines them up.
        for (const uint32_t i : order)
        {
            target.positionDelta.push_back(morph.positionDelta[i]);
            target.normal.push_back(morph.normal[i]);
        }
        blocks.push_back(WriteSkinMorph(sections, target));
    }
    return blocks;
}

// The skinned geometry's record with its morphs: their targets are bytes no
// record describes, so they follow the record's own data and each morph's
// `data` is their offset in the blob.
uint64_t AddSkinGeometry(MeshBlobList& out, const std::string& prefix, json record,
                         const std::vector<SkinMorphBlock>& morphs)
{
    const Schema::RecordType* type = Schema::FindRecordType("SkinGeometry");
    const int align = static_cast<int>(std::max<size_t>(32, type->align));
    // A mesh without targets needs no second pass, and its blob is the plain record.
    if (morphs.empty())
        return out.Add(prefix, "SkinGeometry", WriteRecord(*type, record), align);
    json list = json::array();
    for (const SkinMorphBlock& morph : morphs)
    {
        json runs = json::array();
        for (const SkinMorphRunSpec& run : morph.runs)
            runs.push_back({{"offset", run.offset}, {"count", run.count}, {"format", run.format}});
        // The null offset is a placeholder: the first write needs the list at its full length to
        // measure the record.
        list.push_back({{"runList", runs}, {"data", nullptr}, {"posScale", 1.0f}});
    }
    record["morphList"] = list;
    // The offsets do not change the record's layout: write it once to place
    // the targets, then again with their offsets.
    const size_t targetsAt = static_cast<size_t>(RoundUp(static_cast<int64_t>(WriteRecord(*type, record).size()), 4));
    // The targets are packed one after another from the first 4-byte boundary past the record. For
    // a record of 1,001 bytes and a first target of 200, the offsets are 1,004 and 1,204.
    size_t at = targetsAt;
    for (size_t j = 0; j < morphs.size(); ++j)
    {
        list[j]["data"] = at;
        at += morphs[j].targets.size();
    }
    record["morphList"] = list;
    Bytes bytes = WriteRecord(*type, record);
    // Fills the gap up to the first target with zeros. The offsets hold only if this second write
    // is as long as the first.
    bytes.resize(targetsAt, 0);
    for (const SkinMorphBlock& morph : morphs)
        bytes.insert(bytes.end(), morph.targets.begin(), morph.targets.end());
    return out.Add(prefix, "SkinGeometry", std::move(bytes), align);
}

uint64_t WriteSkinGeometry(MeshBlobList& out, const ImportedMesh& mesh, const MeshImportSpec& spec,
                           const std::string& prefix, const std::vector<ImportedJoint>& joints, VirtualBones& vbones)
{
    const int jointCount = static_cast<int>(joints.size());
    // Vertices in sections of equal influence counts; the index lists and the
    // static streams follow the same order.
    std::vector<uint32_t> order(mesh.vertices.size());
    for (size_t i = 0; i < order.size(); ++i)
        order[i] = static_cast<uint32_t>(i);
    // The sort groups vertices by influence count, fewest first, as the sections below need
    // contiguous runs. Being stable, it keeps the file's order within a group, so the output is
    // the same from run to run.
    std::stable_sort(order.begin(), order.end(), [&](uint32_t a, uint32_t b) {
        return mesh.vertices[a].influenceCount < mesh.vertices[b].influenceCount;
    });
    // The inverse of `order`: it takes a vertex's index in the file to its place in the streams.
    // For order 2, 0, 1, file vertex 2 is number 0, vertex 0 is number 1 and vertex 1 is number 2.
    std::vector<uint32_t> numberOf(order.size());
    for (size_t n = 0; n < order.size(); ++n)
        numberOf[order[n]] = static_cast<uint32_t>(n);

    json record = GeometryHeader(mesh, spec, order);
    // Without normals a configuration of 0 or more falls back to 0. A negative one is kept and
    // means that no skin input is written.
    const int config = spec.skinConfig >= 0 && !mesh.hasNormals ? 0 : spec.skinConfig;
    // The check uses the configuration after the fallback, so a mesh with targets is refused for
    // lacking normals even when the spec asks for 1, and for a negative configuration too.
    if (!mesh.morphs.empty() && config != 1)
        throw std::runtime_error("mesh \"" + mesh.name + "\" has morph targets, which are blended only into skinned "
                                 "output of positions with normals (skin configuration 1); it has " +
                                 (mesh.hasNormals ? "configuration " + std::to_string(config) : "no normals"));
    json sections = json::array(), streams = json::array();
    std::vector<SkinMorphBlock> morphs;
    if (config >= 0)
    {
        std::vector<SkinSectionSpec> specs;
        for (size_t at = 0; at < order.size();)
        {
            const int influences = mesh.vertices[order[at]].influenceCount;
            std::vector<uint32_t> members;
            // This inner loop advances `at` to the start of the next section. It takes at least
            // one vertex each time, so no section is empty and the outer loop ends.
            for (; at < order.size() && mesh.vertices[order[at]].influenceCount == influences; ++at)
                members.push_back(order[at]);
            SkinSectionSpec section;
            section.influenceCount = influences;
            // Each section has its own fraction, so one with large coordinates does not cost the
            // others precision. The record repeats the value for each section as wiiGQRPosScale.
            section.positionFraction = PositionFraction(mesh, members);
            for (const uint32_t i : members)
            {
                const MeshVertex& v = mesh.vertices[i];
                section.vertices.push_back({v.position, v.normal, {0, 0, 0, 1}, v.joints, v.weights});
            }
            sections.push_back({{"size", members.size()},
                                {"influenceCount", influences},
                                {"wiiGQRPosScale", section.positionFraction}});
            specs.push_back(std::move(section));
        }
        const Bytes input = WriteSkinInput(config, specs);
        streams.push_back({{"vertexBufferID", out.Add(prefix + "/skin", "RawBlob", input)}, {"stride", 0}});
        // The targets are built from the same sections as the skin input, so the specs must be
        // complete by this point.
        morphs = MorphBlocks(mesh, order, specs);
    }
    // 1 when the skin input took stream 0, otherwise 0; it shifts the static streams' numbers in
    // staticStreamMap.
    const int first = static_cast<int>(streams.size());
    // The static streams' entries follow these four and are numbered from 1, with or without skin
    // input. A mesh with normals, UVs and skin input ends with staticStreamMap 1, 2, 3 and
    // skinBufferMap 0, 255, 255, 255, 1, 2, 3.
    json staticMap = json::array(), bufferMap = {0, kUnusedSlot, kUnusedSlot, kUnusedSlot};
    int s = 0;
    for (auto& [bytes, stride] : StaticStreams(mesh, order))
    {
        streams.push_back({{"vertexBufferID", out.Add(prefix + "/stream" + std::to_string(s), "RawBlob", bytes)},
                           {"stride", stride}});
        staticMap.push_back(first + s);
        bufferMap.push_back(s + 1);
        ++s;
    }

    // Palettes: primitives in order, a new palette whenever the next one's
    // matrices would pass the palette's slots.
    const int corners = Corners(mesh.primitive);
    const int attributes = AttributeCount(mesh);
    const int stride = 1 + 2 * attributes;
    json palettes = json::array();
    Bytes lists;
    // Only the inner loop advances `p`, so a primitive that does not fit is taken up again by the
    // next palette. This relies on an empty palette having room for one whole primitive, which
    // needs up to three matrices.
    for (size_t p = 0; p < mesh.indices.size();)
    {
        std::vector<int> slots; // matrix of each slot
        Bytes vertices;
        for (; p < mesh.indices.size(); p += corners)
        {
            // The primitive's matrices are tried on a copy, so that one which does not fit leaves
            // the current palette as it was. Matrices already in the palette take no new slot.
            std::vector<int> added = slots;
            for (int c = 0; c < corners; ++c)
            {
                const int matrix = vbones.MatrixOf(mesh.vertices[mesh.indices[p + c]]);
                if (std::find(added.begin(), added.end(), matrix) == added.end())
                    added.push_back(matrix);
            }
            if (static_cast<int>(added.size()) > kPaletteSlots)
                break;
            slots = added;
            for (int c = 0; c < corners; ++c)
            {
                const uint32_t index = mesh.indices[p + c];
                const int matrix = vbones.MatrixOf(mesh.vertices[index]);
                const int slot = static_cast<int>(std::find(slots.begin(), slots.end(), matrix) - slots.begin());
                // The list names the vertex by its sorted number, not its index in the file, and
                // its matrix by three times the slot: slot 2 is written as 6. The matList below
                // uses the same factor, and the two must match.
                PutListVertex(vertices, attributes, numberOf[index], 3 * slot);
            }
        }
        const Bytes list = WriteIndexList(SplitDraws(mesh.primitive, vertices, stride));
        json matList = json::array();
        for (size_t k = 0; k < slots.size(); ++k)
            matList.push_back({{"joint", slots[k]}, {"slot", 3 * k}});
        // The size is in units of 32 bytes and divides evenly because WriteIndexList pads its
        // result: 100 bytes of draws become 128, giving 4.
        palettes.push_back({{"displayListSize", list.size() / 32}, {"matList", matList}});
        // The palettes' lists lie end to end in one blob, so a list starts at the sum of the sizes
        // before it and the palettes must stay in this order.
        lists.insert(lists.end(), list.begin(), list.end());
    }
    const uint64_t listUid = out.Add(prefix + "/indices", "RawBlob", lists);

    record["streams"] = streams;
    record["wiiIndexStride"] = stride;
    record["wiiIndexSkin"] = 1;
    record["lods"] = json::array({IndexLevel(listUid, mesh)});
    record["jointCount"] = jointCount;
    record["influenceSections"] = sections;
    record["staticStreamMap"] = staticMap;
    record["skinBufferMap"] = bufferMap;
    // The first entry is 0 when skin input is written and -1 when the configuration is negative;
    // the other three are -1 either way.
    record["dynStreamMap"] = {config >= 0 ? 0 : -1, -1, -1, -1};
    record["dynConfig"] = config;
    record["wiiPaletteList"] = palettes;
    BoneSpheres(mesh, record);
    return AddSkinGeometry(out, prefix, record, morphs);
}

Bytes WriteSkeleton(const ImportedScene& scene, const std::vector<int>& skinnedGeoms, const json& vbones)
{
    // The model's morph weights: each geometry's run, in model order.
    size_t morphWeightTotal = 0;
    // Only skinned meshes count, and a mesh without targets adds nothing.
    for (const int g : skinnedGeoms)
        morphWeightTotal += scene.meshes[size_t(g)].morphs.size();
    json cluster = {{"parentIndices", json::array()},
                    {"sections", {{{"start", 0}, {"size", scene.joints.size()}}}},
                    {"invBindMat", json::array()},
                    {"descaleInvBindMat", json::array()},
                    {"geomIndices", skinnedGeoms},
                    {"wiiVBoneList", vbones},
                    {"jointStart", 0}};
    for (const ImportedJoint& joint : scene.joints)
    {
        // A root's -1 becomes 255, which cannot be mistaken for a joint: the importer allows at
        // most 255 joints, so the highest index is 254.
        cluster["parentIndices"].push_back(joint.parent < 0 ? 255 : joint.parent);
        cluster["invBindMat"].push_back(MatrixJson(joint.inverseBind));
        // A copy of the inverse bind with its translation column cleared; the rotation and scale
        // parts stay as they are.
        MeshMatrix descale = joint.inverseBind;
        for (auto& row : descale)
            row[3] = 0;
        cluster["descaleInvBindMat"].push_back(MatrixJson(descale));
    }
    const json record = {{"evaluators", {{{"transformCount", scene.joints.size()}}}},
                         {"groups", json::array()},
                         {"clusters", json::array({cluster})},
                         {"skinJointTotal", scene.joints.size()},
                         {"morphWeightTotal", morphWeightTotal}};
    return WriteSkeletonBlob(record, {});
}

// The combined animations: those of a skinned scene, and those that move
// morph targets; each named after its animation, with its options.
void WriteAnimations(MeshBlobList& out, const ImportedScene& scene, bool skinned, const MeshImportSpec& spec)
{
    std::set<std::string> named;
    // Checked before any animation is written, so a misspelt name in the options stops the import
    // instead of being ignored.
    for (const auto& options : spec.animations)
    {
        const std::string& name = options.first;
        if (std::none_of(scene.animations.begin(), scene.animations.end(),
                         [&](const ImportedAnimation& anim) { return anim.name == name; }))
            throw std::runtime_error("options are given for animation \"" + name + "\", which the file lacks");
    }
    static const AnimationOptions kDefaults;
    for (size_t a = 0; a < scene.animations.size(); ++a)
    {
        const ImportedAnimation& anim = scene.animations[a];
        // Without a skin, an animation is of use only through its morph weights, so one that has
        // none is skipped.
        if (!skinned && anim.morphWeights.empty())
            continue;
        // Blob names come from animation names, so two alike would clash. Unnamed animations are
        // exempt as they are named by number, and skipped ones are not compared.
        if (!anim.name.empty() && !named.insert(anim.name).second)
            throw std::runtime_error("two animations are named \"" + anim.name + "\"");
        const auto options = spec.animations.find(anim.name);
        // An unnamed animation takes its index in the scene, for example "anim2", so the numbers
        // can have gaps. Named ones sit under "anim/", which keeps the two kinds apart.
        out.Add(anim.name.empty() ? "anim" + std::to_string(a) : "anim/" + anim.name, "ComboAnimBlob",
                WriteMeshAnimation(scene, anim, options != spec.animations.end() ? options->second : kDefaults), 16);
    }
}

// The texture resources of the scene's images: an RGBA8 texture file of each and
// the resource record that names it.
void WriteImages(MeshBlobList& out, const ImportedScene& scene)
{
    for (size_t i = 0; i < scene.images.size(); ++i)
    {
        const std::filesystem::path& file = scene.images[i].file;
        TextureImageSpec image;
        // The texture has a single level, the image at full size.
        image.levels.resize(1);
        std::string error;
        if (!Platform::ReadPng(file.string().c_str(), &image.levels[0], &error))
            throw std::runtime_error(file.string() + ": " + error);
        TextureFileSpec texture;
        texture.images = {image};
        const std::string name = "image" + std::to_string(i);
        // The file's blob is added first because the Texture record names it by uid.
        const uint64_t data = out.Add(name + "/file", "RawBlob", WriteTextureFile(texture));
        out.AddRecord(name, "Texture",
                      {{"imageBlobID", data}, {"tileX", GX_REPEAT}, {"tileY", GX_REPEAT}, {"alphaScale", 1.0f}});
    }
}

} // namespace

uint32_t MeshLightSectors::Word() const
{
    uint32_t word = 0xFFFFFFFFu;
    for (size_t i = 0; i < slots.size() && i < 4; ++i)
    {
        // Slot i replaces byte i, counted from the low end, and bytes without a slot stay 0xFF.
        // Slots 2 and 5 give 0xFFFF0502; slots past the fourth are ignored.
        word &= ~(0xFFu << (8 * i));
        word |= uint32_t(slots[i] & 0xFF) << (8 * i);
    }
    return word;
}

Bytes WriteIndexList(const std::vector<IndexListDrawSpec>& draws)
{
    Bytes out;
    for (const IndexListDrawSpec& draw : draws)
    {
        // The header's place is kept as an offset because resizing can move the buffer, which
        // would leave an earlier pointer dangling.
        const size_t at = out.size();
        out.resize(at + 4);
        Graphics::WriteIndexListHeader(out.data() + at, static_cast<Graphics::PrimitiveType>(draw.command), draw.count);
        out.insert(out.end(), draw.vertices.begin(), draw.vertices.end());
    }
    // Zeros are added once, after the last draw, and never between draws, which TriangleTree's
    // positions depend on. One triangle with a stride of 6 takes 4 + 18 = 22 bytes and is padded
    // to 32; no draws at all give an empty list.
    out.resize(static_cast<size_t>(RoundUp(static_cast<int64_t>(out.size()), 32)), 0);
    return out;
}

// Blobs are made before whatever names them: geometries first, then images, the skeleton and the
// animations. The exception is the model, whose place is reserved at the start and filled at the
// end, when all the uids it holds are known.
std::vector<MeshBlob> WriteMeshBlobs(const ImportedScene& scene, const MeshImportSpec& spec)
{
    MeshBlobList out(spec);
    // Holding index 0 gives the model the spec's own uid and bare name.
    out.Add("", "Model", {}); // the model prototype comes first; written last
    const int jointCount = static_cast<int>(scene.joints.size());
    // One set for the whole model, so that meshes blending the same joints alike share a virtual
    // bone and their numbers do not collide.
    VirtualBones vbones(jointCount);
    json geometries = json::array();
    std::vector<int> skinned;
    // The skeleton hands morph weights to every geometry of the model, each of
    // which must then be skinned. (Static geometry has no morphs: the targets
    // of a mesh without a skin are not written.)
    const auto morphedSkin = std::find_if(scene.meshes.begin(), scene.meshes.end(),
                                          [](const ImportedMesh& m) { return m.skinned && !m.morphs.empty(); });
    for (size_t g = 0; g < scene.meshes.size(); ++g)
    {
        const ImportedMesh& mesh = scene.meshes[g];
        if (morphedSkin != scene.meshes.end() && !mesh.skinned)
            throw std::runtime_error("mesh \"" + mesh.name + "\" has no skin, but mesh \"" + morphedSkin->name +
                                     "\" has morph targets: their weights reach every geometry of the model, which "
                                     "must then be skinned");
        const std::string prefix = "geom" + std::to_string(g);
        if (mesh.skinned)
        {
            // The skeleton lists its geometries by their index in the model, which is also the
            // index of the mesh in the scene.
            skinned.push_back(static_cast<int>(g));
            geometries.push_back(WriteSkinGeometry(out, mesh, spec, prefix, scene.joints, vbones));
        }
        else
            geometries.push_back(WriteStaticGeometry(out, mesh, spec, prefix));
    }
    WriteImages(out, scene);
    // Stays 0 for a model without skinned meshes, which gets no skeleton blob.
    uint64_t skeleton = 0;
    // Must come after all the geometries, as each of them can still add virtual bones to the list.
    if (!skinned.empty())
        skeleton = out.Add("skeleton", "SkeletonBlob", WriteSkeleton(scene, skinned, vbones.list), 16);
    WriteAnimations(out, scene, !skinned.empty(), spec);
    // One renderable a geometry, placed by the model's root.
    json renderables = json::array(), transforms = json::array();
    for (size_t g = 0; g < scene.meshes.size(); ++g)
    {
        // Renderable g draws geometry g, and its transform index is 0 like that of all the others.
        renderables.push_back(g);
        transforms.push_back(0);
    }
    json model = {{"geometries", geometries},
                  {"rendGeometries", renderables},
                  {"rendTransforms", transforms},
                  {"skeletonID", skeleton}};
    if (!spec.lightSectors.Empty())
    {
        json points = json::array(), spots = json::array();
        for (const auto& p : spec.lightSectors.points)
            points.push_back(Vector4Json(p[0], p[1], p[2], p[3]));
        // A spot slot's second bound is not matched against lights: zero.
        for (const auto& p : spec.lightSectors.spots)
            spots.push_back({{"bounds", {Vector4Json(p[0], p[1], p[2], p[3]), Vector4Json(0, 0, 0, 0)}}});
        model["sectorPoints"] = points;
        model["sectorSpots"] = spots;
    }
    // Applied last, so the patch wins over all the fields set above. By the rules of a JSON merge
    // patch, a null removes a field and an array replaces the old one whole.
    if (!spec.modelPatch.is_null())
        model.merge_patch(spec.modelPatch);
    const Schema::RecordType* type = Schema::FindRecordType("Model");
    // Fills the blob reserved at the start; its uid and name were settled then, and only the data
    // and alignment are set here.
    out.blobs[0].data = WriteRecord(*type, model);
    out.blobs[0].align = static_cast<int>(std::max<size_t>(32, type->align));
    return out.blobs;
}

} // namespace Tools
