// Writing wall nets from triangles.
#include "Tools/Nav/WallNetWriter.h"

#include "Schema/RecordType.h"
#include "Tools/Mesh/MeshImport.h"
#include "Tools/Records/RecordJson.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <utility>

namespace Tools {

namespace {

using Point = WallNetDesc::Point;

// Turns loose triangles into a wall net record. ShareCorners merges equal corners and edges into a
// Topology, CheckOnePiece and BoundaryLoops check its shape and trace its border, and
// WallNetRecord then renumbers points and edges for storage. Point and edge ids inside Topology
// are therefore not the stored indices; vertexOf and edgeId translate them, while triangles keep
// their input order. All geometry tests work on x and z and ignore height.
constexpr int kMaxTriangles = 255;
constexpr int kMaxVertices = 256; // vertex indices are bytes
// Free to serve as a marker because at most 255 triangles are accepted, which makes 254 the
// highest index.
constexpr uint8_t kNoTriangle = 255;
// Twice the floor-plane area below which a triangle is degenerate.
constexpr float kMinDoubleArea = 1e-6f;

// Twice the signed floor-plane area of a, b, c; the sign the engine's side test
// gives c against the edge a -> b.
float SideXZ(const Point& a, const Point& b, const Point& c)
{
    // For a = (0, 0), b = (1, 0), c = (0, 1) in x and z this gives 1, twice the area of 0.5;
    // swapping a and b flips the sign.
    return (a[2] - b[2]) * (c[0] - a[0]) + (b[0] - a[0]) * (c[2] - a[2]);
}

// The direction is that of the first triangle that met the edge. The side bits depend on it, so
// src and dst must be stored in this same order.
struct Edge
{
    int src, dst;
    std::vector<int> triangles; // at most two
};

// The net's shape before it is laid out: shared corners and edges.
struct Topology
{
    std::vector<Point> points;
    std::vector<std::array<int, 3>> corners; // per triangle
    std::vector<Edge> edges;
    std::vector<std::array<int, 3>> triangleEdges; // edge k: corner k -> corner k+1
};

// Numbers points and edges in the order the triangles first meet them. Corners match only when all
// three floats are equal; a tiny difference gives two points, and the edges there become boundary.
Topology ShareCorners(const WallNetDesc& desc, const std::string& where)
{
    Topology topo;
    std::map<Point, int> pointIds;
    std::map<std::pair<int, int>, int> edgeIds;
    for (size_t t = 0; t < desc.triangles.size(); ++t)
    {
        const std::string at = where + ".triangles[" + std::to_string(t) + "]";
        const auto& tri = desc.triangles[t];
        if (std::fabs(SideXZ(tri[0], tri[1], tri[2])) < kMinDoubleArea)
            Fail(at, "a degenerate triangle (no area in the floor plane)");
        std::array<int, 3> ids{};
        for (int k = 0; k < 3; ++k)
        {
            // The candidate id is the current point count, and emplace keeps the older id when the
            // corner is already known.
            const auto [it, added] = pointIds.emplace(tri[k], int(topo.points.size()));
            if (added)
                topo.points.push_back(tri[k]);
            ids[k] = it->second;
        }
        std::array<int, 3> triEdges{};
        for (int k = 0; k < 3; ++k)
        {
            const int a = ids[k], b = ids[(k + 1) % 3];
            // The key is the ordered pair, so two neighbours that run along an edge in opposite
            // directions, 4 to 7 and 7 to 4, find the same entry.
            const auto [it, added] = edgeIds.emplace(std::minmax(a, b), int(topo.edges.size()));
            if (added)
                topo.edges.push_back({a, b, {}});
            Edge& edge = topo.edges[size_t(it->second)];
            // Checked before the push, so an edge never holds more than two triangles and a
            // triangle has at most one neighbour across it.
            if (edge.triangles.size() == 2)
                Fail(at, "an edge of three triangles");
            edge.triangles.push_back(int(t));
            triEdges[size_t(k)] = it->second;
        }
        topo.corners.push_back(ids);
        topo.triangleEdges.push_back(triEdges);
    }
    if (topo.points.size() > size_t(kMaxVertices))
        Fail(where, "more than 256 vertices (" + std::to_string(topo.points.size()) + ")");
    return topo;
}

// Refuses triangles that do not all reach one another across shared edges.
void CheckOnePiece(const Topology& topo, const std::string& where)
{
    // An empty net passes; the search below starts from triangle 0 and needs it to exist.
    if (topo.corners.empty())
        return;
    std::vector<bool> reached(topo.corners.size(), false);
    std::vector<int> queue{0};
    reached[0] = true;
    // Breadth-first search: the queue grows while it is read and each triangle enters it once, so
    // its final length is the number reached. Touching at a corner alone does not connect
    // triangles.
    for (size_t i = 0; i < queue.size(); ++i)
    {
        for (int e : topo.triangleEdges[size_t(queue[i])])
        {
            for (int other : topo.edges[size_t(e)].triangles)
            {
                if (!reached[size_t(other)])
                    reached[size_t(other)] = true, queue.push_back(other);
            }
        }
    }
    if (queue.size() != topo.corners.size())
        Fail(where, "the triangles are not one piece (a net has one outline)");
}

// The boundary as closed loops of point ids, the outline (largest area) first.
std::vector<std::vector<int>> BoundaryLoops(const Topology& topo, const std::string& where)
{
    // Chains the edges that have one triangle into loops. Each loop starts at the lowest point id
    // not yet walked and leaves a point by the edge it did not arrive on.
    std::map<int, std::vector<int>> next; // point -> boundary edges at it
    for (size_t e = 0; e < topo.edges.size(); ++e)
    {
        if (topo.edges[e].triangles.size() != 1)
            continue;
        next[topo.edges[e].src].push_back(int(e));
        next[topo.edges[e].dst].push_back(int(e));
    }
    for (const auto& [point, at] : next)
    {
        // Exactly two edges at a point leave the walk one way onward, which is what makes each
        // loop close where it began.
        if (at.size() != 2)
            Fail(where, "the boundary touches itself at a corner shared by more than two boundary edges");
    }
    std::vector<bool> used(topo.edges.size(), false);
    std::vector<std::vector<int>> loops;
    for (const auto& [first, unused] : next)
    {
        const int start = next[first][0];
        if (used[size_t(start)])
            continue;
        std::vector<int> loop;
        int point = first, edge = start;
        while (!used[size_t(edge)])
        {
            used[size_t(edge)] = true;
            loop.push_back(point);
            const Edge& e = topo.edges[size_t(edge)];
            // An edge may be walked against its stored direction, so the far end is whichever end
            // is not the current point.
            point = e.src == point ? e.dst : e.src;
            const auto& at = next[point];
            edge = at[0] == edge ? at[1] : at[0];
        }
        loops.push_back(std::move(loop));
    }
    // Shoelace sum, twice the enclosed floor area; the absolute value is taken because a loop may
    // run either way round.
    const auto area = [&](const std::vector<int>& loop) {
        float sum = 0.0f;
        for (size_t i = 0; i < loop.size(); ++i)
        {
            const Point& a = topo.points[size_t(loop[i])];
            const Point& b = topo.points[size_t(loop[(i + 1) % loop.size()])];
            sum += a[0] * b[2] - b[0] * a[2];
        }
        return std::fabs(sum);
    };
    // A stable sort keeps loops of equal area in the order they were found, so the same input
    // gives the same record.
    std::stable_sort(loops.begin(), loops.end(),
                     [&](const auto& a, const auto& b) { return area(a) > area(b); });
    return loops;
}

nlohmann::json Vertex(const Point& p)
{
    return {{"x", p[0]}, {"y", p[1]}, {"z", p[2]}};
}

} // namespace

// Validates first, then numbers vertices, edges and triangles in that order, because each stage
// stores indices made by the one before it.
nlohmann::json WallNetRecord(const WallNetDesc& desc, const std::string& where)
{
    if (desc.triangles.size() > size_t(kMaxTriangles))
        Fail(where, "more than 255 triangles (" + std::to_string(desc.triangles.size()) + ")");
    const Topology topo = ShareCorners(desc, where);
    CheckOnePiece(topo, where);
    const std::vector<std::vector<int>> loops = BoundaryLoops(topo, where);

    // Vertices: each loop's points in order (a bound is consecutive vertices),
    // then the points inside.
    std::vector<int> vertexOf(topo.points.size(), -1);
    // The inverse of vertexOf: stored vertex to point id. Its length is the next free vertex
    // number.
    std::vector<int> pointOf;
    nlohmann::json bounds = nlohmann::json::array();
    for (const auto& loop : loops)
    {
        const int first = int(pointOf.size());
        int minZ = first, maxZ = first;
        for (int point : loop)
        {
            const int vertex = int(pointOf.size());
            vertexOf[size_t(point)] = vertex;
            // Must come before the comparisons: on a loop's first point minZ and maxZ already name
            // this vertex and are looked up through pointOf. Ties keep the earlier vertex.
            pointOf.push_back(point);
            if (topo.points[size_t(point)][2] < topo.points[size_t(pointOf[size_t(minZ)])][2])
                minZ = vertex;
            if (topo.points[size_t(point)][2] > topo.points[size_t(pointOf[size_t(maxZ)])][2])
                maxZ = vertex;
        }
        bounds.push_back(
            {{"firstVertex", first}, {"verticesNum", loop.size()}, {"minZVertex", minZ}, {"maxZVertex", maxZ}});
    }
    // Points that no loop placed still hold -1 and are numbered after all the bounds.
    for (size_t p = 0; p < topo.points.size(); ++p)
    {
        if (vertexOf[p] < 0)
            vertexOf[p] = int(pointOf.size()), pointOf.push_back(int(p));
    }

    // Edges: the boundary edges first, each group in the order the triangles met them.
    std::vector<int> edgeOrder(topo.edges.size());
    for (size_t e = 0; e < edgeOrder.size(); ++e)
        edgeOrder[e] = int(e);
    // The split point is also the stored numBoundEdges, so readers can tell boundary edges by
    // index alone.
    const auto boundaryEnd = std::stable_partition(edgeOrder.begin(), edgeOrder.end(), [&](int e) {
        return topo.edges[size_t(e)].triangles.size() == 1;
    });
    std::vector<int> edgeId(topo.edges.size());
    nlohmann::json edges = nlohmann::json::array();
    for (size_t i = 0; i < edgeOrder.size(); ++i)
    {
        const Edge& e = topo.edges[size_t(edgeOrder[i])];
        // Inverts edgeOrder, since triangles refer to edges by Topology id.
        edgeId[size_t(edgeOrder[i])] = int(i);
        const Point& a = topo.points[size_t(e.src)];
        const Point& b = topo.points[size_t(e.dst)];
        edges.push_back({{"srcVertex", vertexOf[size_t(e.src)]},
                         {"dstVertex", vertexOf[size_t(e.dst)]},
                         {"lengthXZ", std::hypot(b[0] - a[0], b[2] - a[2])}});
    }

    // Triangles: edge k from corner k; bit k when the triangle lies where the
    // side test of edge k is positive; the neighbour across each edge.
    nlohmann::json triangles = nlohmann::json::array();
    nlohmann::json connections = nlohmann::json::array();
    for (size_t t = 0; t < topo.corners.size(); ++t)
    {
        nlohmann::json ids = nlohmann::json::array();
        nlohmann::json conx = nlohmann::json::array();
        uint32_t flags = 0;
        for (int k = 0; k < 3; ++k)
        {
            const Edge& e = topo.edges[size_t(topo.triangleEdges[t][size_t(k)])];
            const Point& opposite = topo.points[size_t(topo.corners[t][size_t((k + 2) % 3)])];
            // The test uses the edge's stored direction, not the triangle's own. Neighbours on
            // opposite sides of a shared edge therefore get different bits: if the third corner of
            // one gives +1, that of the other gives a negative value.
            if (SideXZ(topo.points[size_t(e.src)], topo.points[size_t(e.dst)], opposite) > 0.0f)
                flags |= 1u << k;
            ids.push_back(edgeId[size_t(topo.triangleEdges[t][size_t(k)])]);
            // Stays 255 on a boundary edge, where the only triangle listed is this one.
            int across = kNoTriangle;
            for (int other : e.triangles)
            {
                if (other != int(t))
                    across = other;
            }
            conx.push_back(across);
        }
        triangles.push_back({{"edges", ids}, {"flags", flags}});
        connections.push_back({{"conx", conx}});
    }

    nlohmann::json vertices = nlohmann::json::array();
    for (int point : pointOf)
        vertices.push_back(Vertex(topo.points[size_t(point)]));
    return {{"base", {{"id", desc.uid}}},
            {"numBoundEdges", boundaryEnd - edgeOrder.begin()},
            {"upperYTol", desc.upperYTol},
            {"lowerYTol", desc.lowerYTol},
            {"flags", (desc.on ? 1u : 0u) | (desc.npcOnly ? 2u : 0u)},
            {"bounds", bounds},
            {"vertices", vertices},
            {"edges", edges},
            {"triangles", triangles},
            {"connections", connections}};
}

Bytes WriteWallNetBlob(const WallNetDesc& desc, const std::string& where)
{
    const Schema::RecordType* type = Schema::FindRecordType("WallNet");
    if (!type)
        Fail(where, "the record type WallNet is not registered");
    try
    {
        // A RecordError raised here is passed on through Fail, so its message gains the place
        // named by `where`.
        return WriteRecord(*type, WallNetRecord(desc, where));
    }
    catch (const RecordError& error)
    {
        Fail(where, error.what());
    }
}

std::vector<std::array<Point, 3>> WallNetTrianglesFromFile(const std::filesystem::path& file,
                                                           const std::string& where)
{
    const ImportedScene scene = ImportMeshFile(file);
    std::vector<std::array<Point, 3>> triangles;
    for (const ImportedMesh& mesh : scene.meshes)
    {
        if (mesh.primitive != MESHPRIM_TRIANGLES)
            continue;
        // Indices are taken in threes, and one or two left over at the end are dropped.
        for (size_t i = 0; i + 2 < mesh.indices.size(); i += 3)
        {
            triangles.push_back({mesh.vertices[mesh.indices[i]].position, mesh.vertices[mesh.indices[i + 1]].position,
                                 mesh.vertices[mesh.indices[i + 2]].position});
        }
    }
    // Refused here because WallNetRecord would accept an empty list and write an empty net.
    if (triangles.empty())
        Fail(where, "the mesh file has no triangles");
    return triangles;
}

} // namespace Tools
