// Shapes to triangles. Curves are flattened into straight segments within a
// fixed tolerance. Each fill style is filled with the even-odd rule: the edges
// that have the style on exactly one side are cut into horizontal bands at
// every end point and every crossing of two edges, and inside a band the edges,
// ordered left to right, bound the filled trapezoids between the first and the
// second, the third and the fourth, and so on. Because bands are also cut where
// edges cross, a self-intersecting outline fills exactly the regions an odd
// number of its edges enclose. Strokes up to a pixel wide become line strips;
// wider ones become one quad a segment, lengthened by half the width at both
// ends so that joints leave no gap.
#include "Platform/SWF/SWFMesh.h"
#include "Platform/SWF/SWFMovieData.h"

#include <algorithm>
#include <cmath>

namespace SWF {

namespace {

struct TessSegment
{
    float x0, y0, x1, y1; // y0 < y1
    float XAt(float y) const { return x0 + (x1 - x0) * ((y - y0) / (y1 - y0)); }
};

struct TessPoint
{
    float x, y;
};

// Bands thinner than this (twips) are not cut further.
constexpr float kMinBand = 1.0f / 64.0f;
// A curve never becomes more segments than this.
constexpr int kMaxCurveSegments = 64;

// The path as a polyline: its start and every edge's end, curves flattened.
void FlattenPath(const ShapePath& path, std::vector<TessPoint>& out)
{
    out.clear();
    float x = path.startX, y = path.startY;
    out.push_back({x, y});
    for (const ShapePath::Edge& edge : path.edges)
    {
        if (edge.curve)
        {
            // The largest distance of a quadratic curve from its n-segment
            // approximation is |p0 - 2 p1 + p2| / (8 n^2).
            const float dx = x - 2 * edge.cx + edge.x, dy = y - 2 * edge.cy + edge.y;
            const float bend = std::sqrt(dx * dx + dy * dy);
            int n = int(std::ceil(std::sqrt(bend / (8.0f * kCurveTolerance))));
            n = std::clamp(n, 1, kMaxCurveSegments);
            for (int i = 1; i <= n; ++i)
            {
                const float t = float(i) / float(n), u = 1 - t;
                out.push_back({u * u * x + 2 * u * t * edge.cx + t * t * edge.x,
                               u * u * y + 2 * u * t * edge.cy + t * t * edge.y});
            }
        }
        else
            out.push_back({edge.x, edge.y});
        x = edge.x;
        y = edge.y;
    }
}

int16_t ToTwips16(float v)
{
    if (!(v == v))
        return 0;
    return int16_t(std::lround(std::clamp(v, -32768.0f, 32767.0f)));
}

class MeshBuilder
{
public:
    explicit MeshBuilder(Mesh& mesh) : mesh(mesh) {}

    void BeginTriangles(int style, bool stroke)
    {
        batchStyle = style;
        batchStroke = stroke;
        open = false;
    }

    // A quad a, b, c, d (in order around it) as two triangles.
    void Quad(TessPoint a, TessPoint b, TessPoint c, TessPoint d)
    {
        if (!open || mesh.triangles.back().vertexCount + 4 > 65536)
        {
            TriangleBatch batch;
            batch.style = batchStyle;
            batch.stroke = batchStroke;
            batch.baseVertex = uint32_t(mesh.vertices.size());
            batch.startIndex = uint32_t(mesh.indices.size());
            mesh.triangles.push_back(batch);
            open = true;
        }
        TriangleBatch& batch = mesh.triangles.back();
        const uint16_t first = uint16_t(batch.vertexCount);
        for (const TessPoint& p : {a, b, c, d})
            mesh.vertices.push_back({ToTwips16(p.x), ToTwips16(p.y)});
        for (uint16_t i : {0, 1, 2, 0, 2, 3})
            mesh.indices.push_back(uint16_t(first + i));
        batch.vertexCount += 4;
        batch.triangleCount += 2;
    }

private:
    Mesh& mesh;
    int batchStyle = 0;
    bool batchStroke = false;
    bool open = false;
};

// Fills the region an odd number of the segments enclose.
void FillEvenOdd(std::vector<TessSegment>& segments, MeshBuilder& out)
{
    if (segments.size() < 2)
        return;
    std::sort(segments.begin(), segments.end(), [](const TessSegment& a, const TessSegment& b) { return a.y0 < b.y0; });
    std::vector<float> ys;
    ys.reserve(segments.size() * 2);
    for (const TessSegment& s : segments)
    {
        ys.push_back(s.y0);
        ys.push_back(s.y1);
    }
    std::sort(ys.begin(), ys.end());
    ys.erase(std::unique(ys.begin(), ys.end()), ys.end());

    struct Crossing
    {
        const TessSegment* segment;
        float xTop, xBottom;
    };
    std::vector<const TessSegment*> active;
    std::vector<Crossing> row;
    size_t next = 0;
    for (size_t band = 0; band + 1 < ys.size(); ++band)
    {
        const float top = ys[band], bottom = ys[band + 1];
        // Edges that span the band: those starting at or above it and ending below its top.
        while (next < segments.size() && segments[next].y0 <= top)
            active.push_back(&segments[next++]);
        std::erase_if(active, [top](const TessSegment* s) { return s->y1 <= top; });
        if (active.size() < 2)
            continue;

        float y = top;
        while (y < bottom)
        {
            row.clear();
            for (const TessSegment* s : active)
                row.push_back({s, s->XAt(y), s->XAt(bottom)});
            std::sort(row.begin(), row.end(), [](const Crossing& a, const Crossing& b) {
                return a.xTop != b.xTop ? a.xTop < b.xTop : a.xBottom < b.xBottom;
            });
            // The first crossing inside the band is between neighbours at its top.
            float end = bottom;
            for (size_t i = 0; i + 1 < row.size(); ++i)
            {
                const Crossing& l = row[i];
                const Crossing& r = row[i + 1];
                if (r.xBottom < l.xBottom)
                {
                    const float gapTop = r.xTop - l.xTop, gapBottom = l.xBottom - r.xBottom;
                    const float t = gapTop / (gapTop + gapBottom);
                    end = std::min(end, std::max(y + kMinBand, y + (bottom - y) * t));
                }
            }
            // Far from the origin a float may not move by kMinBand: take the band whole.
            if (!(end > y) || end > bottom)
                end = bottom;
            for (size_t i = 0; i + 1 < row.size(); i += 2)
            {
                const TessSegment* l = row[i].segment;
                const TessSegment* r = row[i + 1].segment;
                const float lt = l->XAt(y), rt = r->XAt(y), lb = l->XAt(end), rb = r->XAt(end);
                if (rt - lt <= 0 && rb - lb <= 0)
                    continue;
                out.Quad({lt, y}, {rt, y}, {rb, end}, {lb, end});
            }
            y = end;
        }
    }
}

void StrokePolyline(const std::vector<TessPoint>& points, float width, MeshBuilder& out)
{
    const float half = width / 2;
    for (size_t i = 0; i + 1 < points.size(); ++i)
    {
        const TessPoint a = points[i], b = points[i + 1];
        float dx = b.x - a.x, dy = b.y - a.y;
        const float length = std::sqrt(dx * dx + dy * dy);
        if (!(length > 0))
            continue;
        dx = dx / length * half;
        dy = dy / length * half;
        // Along the segment (dx, dy), across it (-dy, dx).
        out.Quad({a.x - dx + dy, a.y - dy - dx}, {b.x + dx + dy, b.y + dy - dx}, {b.x + dx - dy, b.y + dy + dx},
                 {a.x - dx - dy, a.y - dy + dx});
    }
}

} // namespace

uint32_t Mesh::TriangleCount() const
{
    uint32_t count = 0;
    for (const TriangleBatch& batch : triangles)
        count += batch.triangleCount;
    return count;
}

void TessellateShape(ShapeDef& shape)
{
    Mesh& mesh = shape.mesh;
    mesh = Mesh();
    MeshBuilder builder(mesh);

    // The flattened paths, once.
    std::vector<std::vector<TessPoint>> polylines(shape.paths.size());
    for (size_t i = 0; i < shape.paths.size(); ++i)
        FlattenPath(shape.paths[i], polylines[i]);

    std::vector<TessSegment> segments;
    for (int style = 0; style < int(shape.fills.size()); ++style)
    {
        segments.clear();
        for (size_t i = 0; i < shape.paths.size(); ++i)
        {
            const ShapePath& path = shape.paths[i];
            // An edge with the style on both sides bounds nothing of it.
            if ((path.fill0 == style) == (path.fill1 == style))
                continue;
            const std::vector<TessPoint>& line = polylines[i];
            for (size_t k = 0; k + 1 < line.size(); ++k)
            {
                TessPoint a = line[k], b = line[k + 1];
                if (!(a.y != b.y)) // horizontal (or not a number): bounds no band
                    continue;
                if (a.y > b.y)
                    std::swap(a, b);
                segments.push_back({a.x, a.y, b.x, b.y});
            }
        }
        builder.BeginTriangles(style, false);
        FillEvenOdd(segments, builder);
    }

    for (int style = 0; style < int(shape.lines.size()); ++style)
    {
        const float width = shape.lines[size_t(style)].width;
        const bool hairline = width <= kHairlineWidth;
        builder.BeginTriangles(style, true);
        for (size_t i = 0; i < shape.paths.size(); ++i)
        {
            if (shape.paths[i].line != style || polylines[i].size() < 2)
                continue;
            const std::vector<TessPoint>& line = polylines[i];
            if (!hairline)
            {
                StrokePolyline(line, width, builder);
                continue;
            }
            // A strip longer than 16-bit addressing is split; strips share no indices.
            for (size_t first = 0; first + 1 < line.size(); first += 65535)
            {
                const size_t last = std::min(line.size() - 1, first + 65535);
                LineStripBatch strip;
                strip.style = style;
                strip.baseVertex = uint32_t(mesh.vertices.size());
                strip.lineCount = uint32_t(last - first);
                for (size_t k = first; k <= last; ++k)
                    mesh.vertices.push_back({ToTwips16(line[k].x), ToTwips16(line[k].y)});
                mesh.lines.push_back(strip);
            }
        }
    }
}

} // namespace SWF
