// The wall-net writer: shared corners, boundary edges first, the side bits the
// engine's side test reads, neighbours across edges, outline and holes as
// polygons of consecutive vertices; the refusals; the blob form of qxpack.
#include "Core/x/xStrHash.h"
#include "Schema/Sext/Navigation.h"
#include "Tests/fixtures/PackReader.h"
#include "Tests/fixtures/RecordBlob.h"
#include "Tests/fixtures/TempDir.h"
#include "Tools/Nav/WallNetWriter.h"
#include "Tools/Root/Description.h"

#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <stdexcept>

namespace WallNetWriterTest {

using Point = Tools::WallNetDesc::Point;
using Triangles = std::vector<std::array<Point, 3>>;

// The square [x0, x0 + size] x [z0, z0 + size] at height y as two triangles.
Triangles Square(float x0, float z0, float size, float y = 0.0f)
{
    // The corners go round the square, and a and c appear in both triangles, so the diagonal a-c
    // is the shared edge. Triangles carry points by value, so the writer has to find the shared
    // corners itself. Square(0, 0, 2, 1) gives a = (0, 1, 0), b = (2, 1, 0), c = (2, 1, 2) and d =
    // (0, 1, 2).
    const Point a{x0, y, z0}, b{x0 + size, y, z0}, c{x0 + size, y, z0 + size}, d{x0, y, z0 + size};
    return {{a, b, c}, {a, c, d}};
}

// A 3 x 3 block of unit squares without its middle one: an outline and a hole.
Triangles Ring()
{
    Triangles ring;
    for (int x = 0; x < 3; ++x)
    {
        for (int z = 0; z < 3; ++z)
        {
            // Eight of the nine squares remain, which makes 16 triangles. The square at (0, 0)
            // comes first, so its two triangles are the first two of the list; the refusal test
            // relies on that when it erases them to take off a corner.
            if (x == 1 && z == 1)
                continue;
            for (const auto& t : Square(float(x), float(z), 1.0f))
                ring.push_back(t);
        }
    }
    return ring;
}

// The written blob, fixed in place as the engine loads it.
struct WrittenNet
{
    // The blob is written in the initialiser list and fixed in the body, so a test must assert
    // fixed before it reads through Net(). The tolerances 0.25 and 0.125 are exact in binary,
    // which lets tests compare them with EXPECT_EQ.
    explicit WrittenNet(const Triangles& triangles, bool npcOnly = false)
        : blob([&] {
              Tools::WallNetDesc desc;
              desc.uid = 0x77;
              desc.triangles = triangles;
              desc.upperYTol = 0.25f;
              desc.lowerYTol = 0.125f;
              desc.npcOnly = npcOnly;
              return Tools::WriteWallNetBlob(desc, "net");
          }())
    {
        fixed = blob.Fix("WallNet");
    }
    const Sext::zWallNetAsset& Net() { return blob.As<Sext::zWallNetAsset>(); }
    const Sext::vec3& Vertex(int i) { return Net().vertices.Get()[i]; }

    // The engine's floor-plane side test of edge e: s >= 0 (sense) or s <= 0.
    bool OnSide(int e, float x, float z, bool sense)
    {
        const auto& edge = Net().edges.Get()[e];
        const auto& a = Vertex(edge.srcVertex.get());
        const auto& b = Vertex(edge.dstVertex.get());
        // This is a cross product on the x-z plane; heights play no part. For an edge from (0, 0)
        // to (2, 0) and the point (1, 1), s = 0 * 1 + 2 * 1 = 2, so the point passes with sense
        // true and fails with false. A point on the edge's line gives 0 and passes with either
        // sense.
        const float s = (a.z.get() - b.z.get()) * (x - a.x.get()) + (b.x.get() - a.x.get()) * (z - a.z.get());
        return sense ? s >= 0.0f : s <= 0.0f;
    }

    Fixtures::RecordBlob blob;
    bool fixed = false;
};

TEST(WallNetWriter, ASquareSharesItsCornersAndNumbersTheBoundaryFirst)
{
    WrittenNet written(Square(0, 0, 2, 1));
    ASSERT_TRUE(written.fixed);
    const auto& net = written.Net();
    EXPECT_EQ(net.base.id.Get(), 0x77u);
    // Two triangles bring six corners, of which two coincide, so four vertices stay. Their six
    // sides share only the diagonal, which leaves five edges: four on the boundary and one inside.
    EXPECT_EQ(net.numVertices.get(), 4);
    EXPECT_EQ(net.numEdges.get(), 5);
    EXPECT_EQ(net.numBoundEdges.get(), 4);
    EXPECT_EQ(net.numTriangles.get(), 2);
    EXPECT_EQ(net.flags.get(), 1u) << "on at start, players too";
    EXPECT_EQ(net.upperYTol.get(), 0.25f);
    EXPECT_EQ(net.lowerYTol.get(), 0.125f);

    // The diagonal is the one interior edge, last; its neighbours face each other.
    const auto* conx = net.connections.Get();
    // With the boundary numbered 0 to 3, edge 4 must be the diagonal. Across it triangle 0 has
    // neighbour 1 and the reverse, which is 1 - t; the other sides must hold kNoTriangle. Counting
    // in across makes sure each triangle really uses the diagonal once, whichever of its three
    // slots it sits in.
    for (int t = 0; t < 2; ++t)
    {
        int across = 0;
        for (int k = 0; k < 3; ++k)
        {
            const int edge = net.triangles.Get()[t].edges[k].get();
            EXPECT_EQ(conx[t].conx[k].get(), edge == 4 ? 1 - t : Sext::zWallNetAsset::kNoTriangle)
                << "triangle " << t << " edge " << k;
            across += edge == 4;
        }
        EXPECT_EQ(across, 1);
    }
    const auto& diagonal = net.edges.Get()[4];
    // The diagonal spans 2 in x and 2 in z, so its floor length is the root of 4 + 4. Edge 0 is a
    // boundary edge and so a side of length 2.
    EXPECT_FLOAT_EQ(diagonal.lengthXZ.get(), std::sqrt(8.0f));
    EXPECT_FLOAT_EQ(net.edges.Get()[0].lengthXZ.get(), 2.0f);

    // One outline of the four corners in order around the square.
    ASSERT_EQ(net.numBounds.get(), 1);
    const auto& outline = net.bounds.Get()[0];
    EXPECT_EQ(outline.firstVertex.get(), 0);
    EXPECT_EQ(outline.verticesNum.get(), 4);
    // Two corners tie for the lowest z and two for the highest, so the test looks at the z of the
    // chosen vertex and leaves open which of the two was picked.
    EXPECT_EQ(written.Vertex(outline.minZVertex.get()).z.get(), 0.0f);
    EXPECT_EQ(written.Vertex(outline.maxZVertex.get()).z.get(), 2.0f);
    for (int i = 0; i < 4; ++i)
    {
        // The modulo closes the polygon from vertex 3 back to vertex 0. Corners stored out of
        // order would give a step along the diagonal, about 2.83 and not 2.
        const auto& a = written.Vertex(i);
        const auto& b = written.Vertex((i + 1) % 4);
        EXPECT_FLOAT_EQ(std::hypot(b.x.get() - a.x.get(), b.z.get() - a.z.get()), 2.0f) << "a side, not a diagonal";
        EXPECT_EQ(a.y.get(), 1.0f);
    }
}

TEST(WallNetWriter, SideBitsHoldEachTrianglesInsideAndNoOther)
{
    WrittenNet written(Ring());
    ASSERT_TRUE(written.fixed);
    const auto& net = written.Net();
    ASSERT_EQ(net.numTriangles.get(), 16);
    // Each triangle's centre passes its own three side tests; a point in the hole passes none's.
    for (int t = 0; t < 16; ++t)
    {
        const auto& tri = net.triangles.Get()[t];
        float x = 0, z = 0;
        for (int k = 0; k < 3; ++k)
        {
            // The centre is found through the edges, since a triangle holds edges and no vertices.
            // Each corner is an end of two of the three edges, so the six ends divided by 6 give
            // the mean of the corners. For (0, 0), (1, 0), (1, 1) that is x = 4 / 6 and z = 2 / 6.
            const auto& edge = net.edges.Get()[tri.edges[k].get()];
            for (int v : {edge.srcVertex.get(), edge.dstVertex.get()})
                x += written.Vertex(v).x.get() / 6, z += written.Vertex(v).z.get() / 6;
        }
        bool holeInside = true;
        for (int k = 0; k < 3; ++k)
        {
            // Bit k of the flags belongs to edges[k], so the order of a triangle's edges and the
            // order of its bits must change together. The centre lies strictly inside, off every
            // edge line, so a wrong bit can't pass by way of s = 0.
            const bool sense = (tri.flags.get() >> k) & 1;
            EXPECT_TRUE(written.OnSide(tri.edges[k].get(), x, z, sense)) << "triangle " << t << " edge " << k;
            // The point (1.5, 1.5) is the middle of the missing square. It may pass one or two
            // side tests of a triangle, so the results are joined with "and": only passing all
            // three would put it inside.
            holeInside = holeInside && written.OnSide(tri.edges[k].get(), 1.5f, 1.5f, sense);
        }
        EXPECT_FALSE(holeInside) << "triangle " << t;
    }
}

TEST(WallNetWriter, ARingHasItsOutlineFirstThenItsHole)
{
    WrittenNet written(Ring());
    ASSERT_TRUE(written.fixed);
    const auto& net = written.Net();
    // The block's corners form a 4 x 4 grid, and each of the 16 lies on a boundary: twelve on the
    // outline and the four inner ones around the hole.
    EXPECT_EQ(net.numVertices.get(), 16);
    EXPECT_EQ(net.numBoundEdges.get(), 16) << "twelve outside, four around the hole";
    ASSERT_EQ(net.numBounds.get(), 2);
    const auto& outline = net.bounds.Get()[0];
    const auto& hole = net.bounds.Get()[1];
    EXPECT_EQ(outline.verticesNum.get(), 12);
    // The bounds follow each other in the vertex array without a gap: the outline takes vertices 0
    // to 11, so the hole starts at 12.
    EXPECT_EQ(hole.firstVertex.get(), 12);
    EXPECT_EQ(hole.verticesNum.get(), 4);
    for (int v = 12; v < 16; ++v)
    {
        const float x = written.Vertex(v).x.get(), z = written.Vertex(v).z.get();
        EXPECT_TRUE((x == 1 || x == 2) && (z == 1 || z == 2)) << "a corner of the hole: " << x << ", " << z;
    }
    // Every boundary edge joins neighbours of one bound; every edge past them has two triangles.
    std::multiset<int> uses;
    // Each triangle adds its three edges, 48 entries in all. The 16 boundary edges account for one
    // each, and the remaining 32 entries pair up on 16 inner edges, so an edge stored twice or
    // numbered on the wrong side of 16 shows up in the counts.
    for (int t = 0; t < 16; ++t)
        for (int k = 0; k < 3; ++k)
            uses.insert(net.triangles.Get()[t].edges[k].get());
    for (int e = 0; e < net.numEdges.get(); ++e)
        EXPECT_EQ(uses.count(e), e < 16 ? 1u : 2u) << "edge " << e;
}

TEST(WallNetWriter, NetsTheEngineCouldNotHoldAreRefused)
{
    Triangles tooMany;
    // 128 squares make 256 triangles, one more than allowed. The strip also has 2 * 129 = 258
    // corners, so the expected message holds only while the triangle count is checked before the
    // vertex count.
    for (int i = 0; i < 128; ++i)
        for (const auto& t : Square(float(i), 0, 1))
            tooMany.push_back(t);
    Triangles tooManyVertices; // a strip of 255 triangles over 257 corners
    for (int i = 0; i < 255; ++i)
    {
        // Each pair of triangles fills one unit square, so i / 2 is its left side. The last, i =
        // 254, is the lone lower half at x = 127: the row z = 0 ends with 129 corners and the row
        // z = 1 with 128, together 257, while 255 triangles are still within their limit.
        const float x = float(i / 2);
        tooManyVertices.push_back(i % 2 == 0 ? std::array<Point, 3>{Point{x, 0, 0}, Point{x + 1, 0, 0}, Point{x, 0, 1}}
                                             : std::array<Point, 3>{Point{x + 1, 0, 0}, Point{x + 1, 0, 1}, Point{x, 0, 1}});
    }
    Triangles fan = Square(0, 0, 1);
    // The third triangle reuses the corners (0, 0, 0) and (1, 0, 1), the ends of the square's
    // diagonal, which already has a triangle on either side. The message names it by its index, 2.
    fan.push_back({Point{0, 0, 0}, Point{1, 0, 1}, Point{0, 1, 5}});
    // The vertical triangle has an area in space but none on the floor plane, so it counts as
    // degenerate like the repeated corner. The ring that loses its square at (0, 0) has the corner
    // (1, 1) on both the outline and the hole, so the two bounds meet in a point.
    const struct
    {
        const char* what;
        Triangles triangles;
        const char* message;
    } cases[] = {
        {"256 triangles", tooMany, "more than 255 triangles"},
        {"257 corners", tooManyVertices, "more than 256 vertices"},
        {"three triangles on the diagonal", fan, "triangles[2]: an edge of three triangles"},
        {"a point", {{Point{0, 0, 0}, Point{0, 0, 0}, Point{1, 0, 0}}}, "degenerate"},
        {"a vertical triangle", {{Point{0, 0, 0}, Point{0, 1, 0}, Point{1, 0, 0}}}, "degenerate"},
        {"two islands", [] { auto t = Square(0, 0, 1); auto u = Square(5, 5, 1); t.insert(t.end(), u.begin(), u.end()); return t; }(),
         "not one piece"},
        {"a ring without a corner, its hole touching the outline", [] { auto t = Ring(); t.erase(t.begin(), t.begin() + 2); return t; }(),
         "touches itself"},
    };
    for (const auto& c : cases)
    {
        Tools::WallNetDesc desc;
        desc.triangles = c.triangles;
        try
        {
            Tools::WriteWallNetBlob(desc, "net");
            ADD_FAILURE() << "written: " << c.what;
        }
        catch (const std::runtime_error& error)
        {
            EXPECT_NE(std::string(error.what()).find(c.message), std::string::npos) << c.what << ": " << error.what();
            // Searching backwards from position 0 can match only at the very start, so this asks
            // that the message begin with the name passed to the writer.
            EXPECT_EQ(std::string(error.what()).rfind("net", 0), 0u) << "names the place: " << error.what();
        }
    }
}

// qxpack's blob form: triangles by their corners or from an OBJ file, with the
// tolerances and flags; the type defaults to WallNet.
TEST(WallNetWriter, TheDescriptionWritesTheSameNetFromCornersOrAnObjFile)
{
    Fixtures::TempDir dir;
    // The stream is a temporary, so the file is closed at the end of this statement and complete
    // before anything reads it. OBJ faces count vertices from 1, so "1 2 3" and "1 3 4" are the
    // same two triangles as Square(0, 0, 2, 1).
    std::ofstream(dir.path / "square.obj") << "v 0 1 0\nv 2 1 0\nv 2 1 2\nv 0 1 2\nf 1 2 3\nf 1 3 4\n";
    Tools::Json corners = Tools::Json::array();
    for (const auto& t : Square(0, 0, 2, 1))
        corners.push_back({{t[0][0], t[0][1], t[0][2]}, {t[1][0], t[1][1], t[1][2]}, {t[2][0], t[2][1], t[2][2]}});
    // The source is taken by value, so the tolerances and npcOnly go into a copy that both good
    // and bad cases share. The net travels the whole way: description, pack file, pack reader,
    // first blob of the parcel. An empty ReadBlob comes back when the parcel can't be read, so the
    // caller's comparisons fail without reading past an empty list.
    const auto build = [&](Tools::Json source) {
        source["upperYTol"] = 0.25;
        source["lowerYTol"] = 0.125;
        source["npcOnly"] = true;
        const Tools::Json description = {
            {"packs",
             {{{"path", "n.pak"},
               {"domains", {{{"name", "nav"}, {"parcels", {{{"blobs", {{{"uid", 0x77}, {"wallNet", source}}}}}}}}}}}}}};
        const Tools::GameRoot root = Tools::BuildGameRoot(description, {dir.path});
        Fixtures::PackReader pack(*root.Find("n.pak"));
        EXPECT_TRUE(pack.Open());
        const auto blobs = pack.Parcel("nav", Fixtures::ParcelKey(Loader::SECTION_TYPE_PARCEL));
        EXPECT_TRUE(blobs && blobs->size() == 1);
        return blobs && !blobs->empty() ? blobs->front() : Fixtures::ReadBlob{};
    };
    const Fixtures::ReadBlob fromCorners = build({{"triangles", corners}});
    const Fixtures::ReadBlob fromFile = build({{"file", "square.obj"}});
    EXPECT_EQ(fromCorners.typeId, int32_t(xStrHash("WallNet")));
    Tools::WallNetDesc desc;
    desc.uid = 0x77;
    desc.triangles = Square(0, 0, 2, 1);
    desc.upperYTol = 0.25f;
    desc.lowerYTol = 0.125f;
    desc.npcOnly = true;
    // The corner form must match a direct call byte for byte, so the desc above repeats each
    // setting that build adds. The OBJ form is checked by its structure instead.
    EXPECT_EQ(fromCorners.data, Tools::WriteWallNetBlob(desc, "net"));
    Fixtures::RecordBlob fromObj(fromFile.data);
    ASSERT_TRUE(fromObj.Fix("WallNet"));
    EXPECT_EQ(fromObj.As<Sext::zWallNetAsset>().numEdges.get(), 5);
    // Bit 0 is set in the default net as well; npcOnly adds bit 1, so 1 + 2 = 3.
    EXPECT_EQ(fromObj.As<Sext::zWallNetAsset>().flags.get(), 3u) << "on, NPCs only";

    // Each message is only a part of the expected text, found anywhere in the error.
    const struct
    {
        Tools::Json source;
        const char* message;
    } bad[] = {
        {{{"triangles", corners}, {"file", "square.obj"}}, "one of \"triangles\" and \"file\""},
        {{{"file", "../square.obj"}}, "wallNet.file"},
        {{{"triangles", {{{0, 0, 0}, {1, 0, 0}}}}}, "wallNet.triangles[0]: a triangle is three corners"},
        {{{"triangles", corners}, {"on", 1}}, "wallNet.on: expected true or false"},
        {{{"triangles", corners}, {"slope", 1}}, "unknown key \"slope\""},
    };
    for (const auto& c : bad)
    {
        try
        {
            build(c.source);
            ADD_FAILURE() << "accepted: " << c.source.dump();
        }
        catch (const std::runtime_error& error)
        {
            EXPECT_NE(std::string(error.what()).find(c.message), std::string::npos) << error.what();
        }
    }
}

} // namespace WallNetWriterTest
