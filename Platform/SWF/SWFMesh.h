// A shape as the renderer draws it: 16-bit vertices in twips, 16-bit triangle
// indices, and batches that say which fill or line style draws which part.
// Made once per shape character, so drawing a frame allocates nothing.
#pragma once

#include <cstdint>
#include <vector>

namespace SWF {

struct ShapeDef;

struct MeshVertex
{
    int16_t x = 0, y = 0; // twips
};

// Triangles of one style: indices startIndex.. (3 a triangle), each relative
// to baseVertex (so that 16 bits reach every vertex of the batch).
struct TriangleBatch
{
    int style = 0; // index into the shape's fill styles, or line styles for a wide stroke
    bool stroke = false;
    uint32_t baseVertex = 0, vertexCount = 0;
    uint32_t startIndex = 0, triangleCount = 0;
};

// A hairline: lineCount + 1 vertices from baseVertex drawn as one strip.
struct LineStripBatch
{
    int style = 0; // index into the shape's line styles
    uint32_t baseVertex = 0, lineCount = 0;
};

struct Mesh
{
    std::vector<MeshVertex> vertices;
    std::vector<uint16_t> indices;
    std::vector<TriangleBatch> triangles; // fills first, then wide strokes, in style order
    std::vector<LineStripBatch> lines;

    uint32_t TriangleCount() const;
};

// Largest distance, in twips, between a curve and the straight segments that
// stand for it.
constexpr float kCurveTolerance = 5.0f;
// Strokes at most this wide (twips) are drawn as hairlines.
constexpr float kHairlineWidth = 20.0f;

// Flattens the shape's paths and fills its mesh: each fill style's edges
// tessellated with the even-odd rule, each line style's edges as hairline
// strips or stroked triangles.
void TessellateShape(ShapeDef& shape);

} // namespace SWF
