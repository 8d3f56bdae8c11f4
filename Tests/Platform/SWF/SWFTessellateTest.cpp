// Shapes to triangles: the area the triangles of each fill cover (even-odd
// rule, holes, crossing outlines, flattened curves), strokes as strips or
// triangles, and batches that 16-bit indices can address.
#include "Platform/SWF/SWFMesh.h"
#include "Platform/SWF/SWFMovieData.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using SWF::ShapeDef;
using SWF::ShapePath;

ShapePath Polygon(std::initializer_list<std::pair<float, float>> points, int fill, int line = -1)
{
    ShapePath path;
    path.fill1 = fill;
    path.line = line;
    auto it = points.begin();
    path.startX = it->first;
    path.startY = it->second;
    for (++it; it != points.end(); ++it)
        path.edges.push_back({false, 0, 0, it->first, it->second});
    path.edges.push_back({false, 0, 0, path.startX, path.startY});
    return path;
}

ShapePath Square(float x, float y, float size, int fill)
{
    return Polygon({{x, y}, {x + size, y}, {x + size, y + size}, {x, y + size}}, fill);
}

// Twips² the triangles of fill `style` cover (they must not overlap).
double CoveredArea(const ShapeDef& shape, int style)
{
    double area = 0;
    for (const SWF::TriangleBatch& batch : shape.mesh.triangles)
    {
        if (batch.stroke || batch.style != style)
            continue;
        for (uint32_t t = 0; t < batch.triangleCount; ++t)
        {
            const SWF::MeshVertex* v[3];
            for (int k = 0; k < 3; ++k)
                v[k] = &shape.mesh.vertices[batch.baseVertex + shape.mesh.indices[batch.startIndex + t * 3 + uint32_t(k)]];
            area += std::fabs(double(v[1]->x - v[0]->x) * (v[2]->y - v[0]->y) -
                              double(v[2]->x - v[0]->x) * (v[1]->y - v[0]->y)) /
                    2;
        }
    }
    return area;
}

TEST(SWFTessellate, FillsCoverWhatTheEvenOddRuleEncloses)
{
    const struct
    {
        const char* name;
        std::vector<ShapePath> paths;
        double area;
    } cases[] = {
        {"a square", {Square(0, 0, 2000, 0)}, 2000.0 * 2000},
        {"a square with a hole", {Square(0, 0, 2000, 0), Square(500, 500, 1000, 0)}, 2000.0 * 2000 - 1000.0 * 1000},
        // Two squares overlapping by a quarter: the overlap is enclosed twice, so empty.
        {"overlapping outlines", {Square(0, 0, 2000, 0), Square(1000, 1000, 2000, 0)},
         2 * 2000.0 * 2000 - 2 * 1000.0 * 1000},
        // A bow tie: its outline crosses itself at the centre; two triangles of 1000 × 2000 / 2.
        {"a self-crossing outline", {Polygon({{0, 0}, {2000, 2000}, {2000, 0}, {0, 2000}}, 0)}, 2 * 2000.0 * 1000 / 2},
        // An edge with the same fill on both sides bounds nothing: two halves make one square.
        {"a shared inner edge", {Square(0, 0, 2000, 0), [] {
             ShapePath inner;
             inner.fill0 = inner.fill1 = 0;
             inner.startX = 1000;
             inner.edges.push_back({false, 0, 0, 1000, 2000});
             return inner;
         }()},
         2000.0 * 2000},
    };
    for (const auto& c : cases)
    {
        ShapeDef shape;
        shape.fills.resize(1);
        shape.paths = c.paths;
        SWF::TessellateShape(shape);
        EXPECT_NEAR(CoveredArea(shape, 0), c.area, c.area * 1e-3) << c.name;
    }
}

TEST(SWFTessellate, CurvesAreFlattenedWithinTheTolerance)
{
    // A parabolic arch of width 4000 and control height 4000: the area under a
    // quadratic curve is 2/3 of base × height, height being half the control's.
    ShapeDef shape;
    shape.fills.resize(1);
    ShapePath arch;
    arch.fill1 = 0;
    arch.edges.push_back({true, 2000, -4000, 4000, 0});
    arch.edges.push_back({false, 0, 0, 0, 0});
    shape.paths.push_back(arch);
    SWF::TessellateShape(shape);
    const double exact = 2.0 / 3.0 * 4000 * 2000;
    // The chords lie inside a convex curve by at most the tolerance.
    EXPECT_LE(CoveredArea(shape, 0), exact);
    EXPECT_GE(CoveredArea(shape, 0), exact - 4000 * SWF::kCurveTolerance * 2);
    EXPECT_GT(shape.mesh.TriangleCount(), 8u) << "the curve is more than a triangle";
}

TEST(SWFTessellate, StrokesBecomeStripsOrTrianglesByWidth)
{
    ShapeDef shape;
    shape.lines.push_back({20, {}});  // a hairline
    shape.lines.push_back({100, {}}); // five pixels
    ShapePath hair = Polygon({{0, 0}, {1000, 0}, {1000, 1000}}, -1, 0);
    ShapePath wide = Polygon({{0, 0}, {1000, 0}}, -1, 1);
    shape.paths = {hair, wide};
    SWF::TessellateShape(shape);
    ASSERT_EQ(shape.mesh.lines.size(), 1u);
    EXPECT_EQ(shape.mesh.lines[0].lineCount, 3u) << "the closed triangle's three edges";
    uint32_t strokeTriangles = 0;
    for (const SWF::TriangleBatch& batch : shape.mesh.triangles)
        if (batch.stroke)
            strokeTriangles += batch.triangleCount;
    EXPECT_EQ(strokeTriangles, 4u) << "two segments (there and back), two triangles each";
}

TEST(SWFTessellate, LargeFillsAreSplitIntoBatchesOf16BitIndices)
{
    // A comb of 20000 thin teeth: many more than 65536 vertices in one fill.
    ShapeDef shape;
    shape.fills.resize(1);
    ShapePath comb;
    comb.fill1 = 0;
    for (int i = 0; i < 20000; ++i)
    {
        const float x = float(i) * 1.6f;
        comb.edges.push_back({false, 0, 0, x + 0.8f, 0});
        comb.edges.push_back({false, 0, 0, x + 0.8f, 100 + float(i % 7)});
        comb.edges.push_back({false, 0, 0, x + 1.6f, 100 + float(i % 7)});
        comb.edges.push_back({false, 0, 0, x + 1.6f, 0});
    }
    comb.edges.push_back({false, 0, 0, 32000, 200}); // back under the teeth
    comb.edges.push_back({false, 0, 0, 0, 200});
    comb.edges.push_back({false, 0, 0, 0, 0});
    shape.paths.push_back(comb);
    SWF::TessellateShape(shape);
    ASSERT_GT(shape.mesh.triangles.size(), 1u);
    for (const SWF::TriangleBatch& batch : shape.mesh.triangles)
    {
        EXPECT_LE(batch.vertexCount, 65536u);
        for (uint32_t i = 0; i < batch.triangleCount * 3; ++i)
            ASSERT_LT(shape.mesh.indices[batch.startIndex + i], batch.vertexCount);
    }
}

} // namespace
