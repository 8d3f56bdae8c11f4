// Decal clipping: outcodes, back faces and the two clippers.
#include "Game/Effects/xDecalClip.h"

#include <cmath>

namespace xDecal {

namespace {

// Cuts triangles in decal space down to a box and gives the pieces texture coordinates from their
// place in it. Outcodes tell which faces a triangle crosses, so it is clipped against those planes
// alone, and one that crosses none is copied whole. One clipper writes loose triangles with flat
// normals. The other writes an indexed mesh whose vertices are mixes of the source vertices, which
// combo_position then applies to positions in another space. The polygon buffers have room to
// spare: a triangle gains at most one vertex per plane, 3 + 6 = 9 of 16.
constexpr int kPolyMax = 16;

float& At(xVec3& v, int axis)
{
    // Indexes from x, which relies on x, y and z lying next to each other as plain floats.
    return (&v.x)[axis];
}
float At(const xVec3& v, int axis)
{
    return (&v.x)[axis];
}

// The planes in clipping order: lower x, lower y, lower z, upper x, upper y,
// upper z, each with the outcode bit that names it.
struct Plane
{
    uint8_t bit;
    int axis;
    bool upper;
};
constexpr Plane kPlanes[6] = {{OUT_LOWER_X, 0, false}, {OUT_LOWER_Y, 1, false}, {OUT_LOWER_Z, 2, false},
                              {OUT_UPPER_X, 0, true},  {OUT_UPPER_Y, 1, true},  {OUT_UPPER_Z, 2, true}};

float Bound(const xBox& box, const Plane& plane)
{
    return At(plane.upper ? box.upper : box.lower, plane.axis);
}

// Strictly inside the plane: a point on it counts as outside.
bool Inside(const xVec3& p, const Plane& plane, float bound)
{
    return plane.upper ? At(p, plane.axis) < bound : At(p, plane.axis) > bound;
}

// Where the edge from a to b meets the plane.
xVec3 Crossing(const xVec3& a, const xVec3& b, const Plane& plane, float bound)
{
    const float da = At(a, plane.axis), db = At(b, plane.axis);
    // With a at -1, b at 3 and the plane at 1, t is 2 / 4 = 0.5. The coordinate is then set to the
    // bound itself, so rounding cannot leave the point slightly off the face.
    const float t = db != da ? (bound - da) / (db - da) : 0.0f;
    xVec3 p = a + (b - a) * t;
    At(p, plane.axis) = bound;
    return p;
}

// A point of a polygon clipped from a triangle: its place and, for model
// decals, which corners or edge of the triangle it comes from.
struct clip_vertex
{
    xVec3 p;
    uint8_t prev, next; // corner numbers 0-2
    uint8_t clipped;    // made by clipping
    uint8_t inner;      // inside the triangle, not on an edge
};

// Clips the triangle against the planes named in `codes`, alternating
// between the two buffers; returns the polygon (in one of them) and its size.
clip_vertex* ClipPolygon(clip_vertex (&buffers)[2][kPolyMax], uint8_t codes, const xBox& box, int& n)
{
    clip_vertex* in = buffers[0];
    clip_vertex* out = buffers[1];
    for (const Plane& plane : kPlanes)
    {
        // A plane that no corner lies beyond is skipped, as is the rest once the polygon is empty.
        if (!(codes & plane.bit) || n == 0)
            continue;
        const float bound = Bound(box, plane);
        int m = 0;
        // Starting from the last vertex brings in the closing edge. A crossing is written before
        // the vertex it leads to, which keeps the winding.
        const clip_vertex* p = &in[n - 1];
        bool pIn = Inside(p->p, plane, bound);
        for (int i = 0; i < n; ++i)
        {
            const clip_vertex& r = in[i];
            const bool rIn = Inside(r.p, plane, bound);
            if (rIn != pIn && m < kPolyMax)
            {
                clip_vertex c;
                c.p = Crossing(p->p, r.p, plane, bound);
                // The pair names the edge the crossing lies on: between corners 0 and 1, prev is 0
                // and next is 1. The three true edges make the sum below divisible by 3. If corner
                // 0 was cut off, the chord there gives prev 0 and next 0, so 4 % 3 = 1 marks the
                // point as inner.
                c.prev = r.prev;
                c.next = p->next;
                c.clipped = 1;
                // A crossing on a chord between two different edges lies inside.
                c.inner = r.inner | p->inner | ((c.prev - c.next + 4) % 3 != 0 ? 1 : 0);
                out[m++] = c;
            }
            if (rIn && m < kPolyMax)
                out[m++] = r;
            p = &r;
            pIn = rIn;
        }
        n = m;
        clip_vertex* t = in;
        in = out;
        // The buffers swap after each plane, so the result may be in either one: callers must use
        // the returned pointer, and only until the next triangle is started.
        out = t;
    }
    return in;
}

void StartTriangle(clip_vertex (&poly)[kPolyMax], const xVec3& a, const xVec3& b, const xVec3& c)
{
    // Each corner stores its two neighbours, so its own number is 3 - prev - next: corner 0 has 2
    // and 1.
    poly[0] = {a, 2, 1, 0, 0};
    poly[1] = {b, 0, 2, 0, 0};
    poly[2] = {c, 1, 0, 0, 0};
}

} // namespace

// A point exactly on a face gets no bit, although Inside counts it as outside. It therefore
// matters only when another corner lies beyond that face, and is then replaced by a crossing at
// the same place.
uint8_t outcode(const xVec3& p, const xBox& box)
{
    uint8_t code = 0;
    if (p.x < box.lower.x)
        code |= OUT_LOWER_X;
    else if (p.x > box.upper.x)
        code |= OUT_UPPER_X;
    if (p.y < box.lower.y)
        code |= OUT_LOWER_Y;
    else if (p.y > box.upper.y)
        code |= OUT_UPPER_Y;
    if (p.z < box.lower.z)
        code |= OUT_LOWER_Z;
    else if (p.z > box.upper.z)
        code |= OUT_UPPER_Z;
    return code;
}

bool faces_away(const xVec3& a, const xVec3& b, const xVec3& c)
{
    const xVec3 n = xVec3::cross(b - a, c - a);
    const float len2 = n.length2();
    // A triangle with almost no area has no usable normal and would divide by nearly zero, so it
    // is kept.
    if (len2 <= 0.00001f && len2 >= -0.00001f)
        return false;
    // Projection runs along +z, so a surface facing it has its normal towards -z. Below a cosine
    // of 0.3, a tilt of more than about 72 degrees, it counts as facing away.
    return -n.z / std::sqrt(len2) < 0.3f;
}

int clip_decal(const clip_decal_params& p)
{
    // A box of no width or height maps its texture to one place along that axis.
    const xVec2 du = {p.size.x != 0.0f ? (p.uv[1].x - p.uv[0].x) / p.size.x : 0.0f,
                      p.size.y != 0.0f ? (p.uv[1].y - p.uv[0].y) / p.size.y : 0.0f};
    int count = 0;
    clip_vertex buffers[2][kPolyMax];
    for (int t = 0; t + 2 < p.count; t += 3)
    {
        const xVec3* c = &p.corners[t];
        xVec3 normal = xVec3::cross(c[1] - c[0], c[2] - c[1]);
        normal.safe_normalize({0.0f, 1.0f, 0.0f});
        const int first = count;
        const uint8_t codes = p.outcodes[t] | p.outcodes[t + 1] | p.outcodes[t + 2];
        if (codes == 0)
        {
            if (count + 3 > p.capacity)
                break;
            for (int i = 0; i < 3; ++i)
                p.verts[count++] = c[i];
        }
        else
        {
            StartTriangle(buffers[0], c[0], c[1], c[2]);
            int n = 3;
            const clip_vertex* poly = ClipPolygon(buffers, codes, p.box, n);
            if (n >= 3)
            {
                // A fan of n points writes 3 * (n - 2) vertices, and the test asks for five more
                // than that: 5 points write 9 and need 14 free. It stops before anything is
                // written, so the output holds whole triangles.
                if (count > p.capacity - 2 - 3 * (n - 1))
                    break;
                for (int i = 1; i + 1 < n; ++i)
                {
                    p.verts[count++] = poly[0].p;
                    p.verts[count++] = poly[i].p;
                    p.verts[count++] = poly[i + 1].p;
                }
            }
        }
        for (int i = first; i < count; ++i)
        {
            const xVec3& v = p.verts[i];
            // The texture starts at the upper corner and runs towards the lower one. For a width
            // of 2 and u from 0 to 1, du.x is 0.5, so x = 1 gives 0 and x = -1 gives 1.
            p.uvs[i] = {p.uv[0].x + du.x * (p.box.upper.x - v.x), p.uv[0].y + du.y * (p.box.upper.y - v.y)};
            p.norms[i] = normal;
        }
        if (p.capacity - count <= 2)
            break;
    }
    return count;
}

// Applies the weights to whichever positions are passed in, as long as they use the same vertex
// numbering. With two corners and n = 0.25 the result is three quarters of the first and one
// quarter of the second.
xVec3 combo_position(const combo_vertex& v, const xVec3* positions)
{
    const xVec3& a = positions[v.index[0]];
    if (v.count == 1)
        return a;
    const xVec3& b = positions[v.index[1]];
    if (v.count == 2)
        return a * (1.0f - v.n) + b * v.n;
    const xVec3& c = positions[v.index[2]];
    return a * (1.0f - v.n - v.m) + b * v.n + c * v.m;
}

int clip_decal_indexed(clip_decal_indexed_params& p)
{
    // 0xFFFF marks a model vertex that has no output vertex yet. Unclipped corners are shared
    // between triangles through this table, while clipped points are made anew for each triangle.
    for (int i = 0; i < p.vertex_count; ++i)
        p.remap[i] = 0xFFFF;
    const xVec2 step = {p.size.x != 0.0f ? (p.uv[1].x - p.uv[0].x) / p.size.x : 0.0f,
                        p.size.y != 0.0f ? (p.uv[1].y - p.uv[0].y) / p.size.y : 0.0f};
    auto uvAt = [&](const xVec3& q) {
        return xVec2{p.uv[0].x + step.x * (p.box.upper.x - q.x), p.uv[0].y + step.y * (p.box.upper.y - q.y)};
    };
    int triangles = 0, verts = 0;
    // The output vertex of model vertex i, made once.
    auto corner = [&](uint16_t i) {
        if (p.remap[i] == 0xFFFF)
        {
            p.out_verts[verts] = {{i, 0, 0}, 1, 0.0f, 0.0f};
            p.out_uvs[verts] = uvAt(p.verts[i]);
            p.remap[i] = static_cast<uint16_t>(verts++);
        }
        return p.remap[i];
    };
    clip_vertex buffers[2][kPolyMax];
    for (int t = 0; t < p.triangles; ++t)
    {
        const uint16_t tri[3] = {p.indices[3 * t], p.indices[3 * t + 1], p.indices[3 * t + 2]};
        if (tri[0] >= p.vertex_count || tri[1] >= p.vertex_count || tri[2] >= p.vertex_count)
            continue;
        const uint8_t o0 = p.outcodes[tri[0]], o1 = p.outcodes[tri[1]], o2 = p.outcodes[tri[2]];
        const xVec3 &a = p.verts[tri[0]], &b = p.verts[tri[1]], &c = p.verts[tri[2]];
        if ((o0 & o1 & o2) || faces_away(a, b, c))
            continue;
        if ((o0 | o1 | o2) == 0)
        {
            if (triangles >= p.triangle_capacity || verts + 3 > p.vertex_capacity)
                break;
            for (int i = 0; i < 3; ++i)
                p.out_indices[3 * triangles + i] = corner(tri[i]);
            ++triangles;
            // Stops early when little room is left: 4 free triangles give 12 and end the loop, 5
            // give 15 and let it go on.
            if (3 * (p.triangle_capacity - triangles) <= 14 || p.vertex_capacity - verts <= 15)
                break;
            continue;
        }
        StartTriangle(buffers[0], a, b, c);
        int n = 3;
        const clip_vertex* poly = ClipPolygon(buffers, o0 | o1 | o2, p.box, n);
        if (n < 3)
            continue;
        // Room for the whole fan and every vertex it may make.
        if (triangles + (n - 2) > p.triangle_capacity || verts + n > p.vertex_capacity)
            break;
        uint16_t out[kPolyMax];
        for (int i = 0; i < n; ++i)
        {
            const clip_vertex& v = poly[i];
            if (!v.clipped)
            {
                out[i] = corner(tri[3 - v.prev - v.next]);
                continue;
            }
            combo_vertex cv{};
            if (!v.inner)
            {
                const xVec3& ea = p.verts[tri[v.prev]];
                const xVec3 e = p.verts[tri[v.next]] - ea;
                const float len2 = e.length2();
                // The weight is how far along the edge the point lies, found by projecting onto
                // it. An edge of almost no length takes its first corner.
                cv = {{tri[v.prev], tri[v.next], 0}, 2, len2 < 0.000001f ? 0.0f : (v.p - ea).dot(e) / len2, 0.0f};
            }
            else
            {
                const xVec3 e1 = b - a, e2 = c - a, d = v.p - a;
                const float d11 = e1.dot(e1), d22 = e2.dot(e2), d12 = e1.dot(e2);
                const float d1 = d.dot(e1), d2 = d.dot(e2);
                // Solves for the weights of corners 1 and 2; corner 0 gets the rest. With e1 = (2,
                // 0), e2 = (0, 4) and d = (1, 1), det is 64, bn is 32 / 64 = 0.5 and bm is 16 / 64
                // = 0.25. For a sliver det is near zero, and the longer of the two edges alone
                // decides.
                const float det = d11 * d22 - d12 * d12;
                float bn = 0.0f, bm = 0.0f;
                if (std::fabs(det) >= 0.000001f)
                {
                    bn = (d22 * d1 - d12 * d2) / det;
                    bm = (d11 * d2 - d12 * d1) / det;
                }
                else if (d11 >= d22)
                    bn = d11 > 0.0f ? d1 / d11 : 0.0f;
                else
                    bm = d22 > 0.0f ? d2 / d22 : 0.0f;
                cv = {{tri[0], tri[1], tri[2]}, 3, bn, bm};
            }
            p.out_verts[verts] = cv;
            p.out_uvs[verts] = uvAt(v.p);
            out[i] = static_cast<uint16_t>(verts++);
        }
        for (int i = 1; i + 1 < n; ++i)
        {
            p.out_indices[3 * triangles] = out[0];
            p.out_indices[3 * triangles + 1] = out[i];
            p.out_indices[3 * triangles + 2] = out[i + 1];
            ++triangles;
        }
    }
    // Each break above also leads here, so the count is set even when the output ran out of room.
    p.vertices_out = verts;
    return triangles;
}

} // namespace xDecal
