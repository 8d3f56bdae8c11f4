// The clipping of decals: the outcodes of points against a decal's box, the
// test of triangles that face away from the projection, and the clippers that
// cut triangles to the box (Sutherland-Hodgman against the planes a
// triangle's outcodes name): the level-geometry clipper writes a triangle list
// of positions, texture coordinates and face normals; the indexed clipper of
// model decals writes an index list over vertices made from the model's own
// (a corner, a point on an edge or a point inside a triangle). Both stop
// before their output lists would overflow: large projections lose their
// later triangles.
#pragma once

#include "Core/x/xMath2.h"
#include "Core/x/xMath3.h"

#include <cstdint>

namespace xDecal {

// Outcode bits of a point against the box.
enum : uint8_t
{
    OUT_LOWER_X = 0x1,
    OUT_UPPER_X = 0x2,
    OUT_LOWER_Y = 0x4,
    OUT_UPPER_Y = 0x8,
    OUT_LOWER_Z = 0x10,
    OUT_UPPER_Z = 0x20,
};

uint8_t outcode(const xVec3& p, const xBox& box);

// The triangle turns its back on the decal's origin: its normal points away
// from -z by more than about 72.5 degrees. A degenerate triangle does not.
bool faces_away(const xVec3& a, const xVec3& b, const xVec3& c);

// Level geometry: `count` corners (three per triangle) in decal space with
// their outcodes; out: up to `capacity` vertices (a triangle list) with their
// texture coordinates and the face normal of their triangle. Returns the
// vertices written.
struct clip_decal_params
{
    const xVec3* corners = nullptr;
    int count = 0;
    const uint8_t* outcodes = nullptr;
    xBox box{};
    xVec2 size{};
    xVec2 uv[2]{};

    xVec3* verts = nullptr;
    xVec2* uvs = nullptr;
    xVec3* norms = nullptr;
    int capacity = 0;
};
int clip_decal(const clip_decal_params& p);

// An output vertex of a model decal made from the model's vertices.
struct combo_vertex
{
    uint16_t index[3];
    uint16_t count; // 1: the first vertex; 2: on the edge first-second at n; 3: inside at (n, m)
    float n, m;
};

// Model decals: `triangles` triangles of `indices` over `vertex_count`
// vertices in decal space with their outcodes; out: up to
// `triangle_capacity` triangles of indices over up to `vertex_capacity`
// combo vertices with texture coordinates. `remap` holds one entry per model
// vertex. Returns the triangles written; `vertices_out` the vertices.
struct clip_decal_indexed_params
{
    const uint16_t* indices = nullptr;
    int triangles = 0;
    const xVec3* verts = nullptr;
    int vertex_count = 0;
    const uint8_t* outcodes = nullptr;
    xBox box{};
    xVec2 size{};
    xVec2 uv[2]{};

    uint16_t* out_indices = nullptr;
    int triangle_capacity = 0;
    combo_vertex* out_verts = nullptr;
    xVec2* out_uvs = nullptr;
    int vertex_capacity = 0;
    uint16_t* remap = nullptr;
    int vertices_out = 0;
};
int clip_decal_indexed(clip_decal_indexed_params& p);

// The position a combo vertex stands for over the model's vertex positions.
xVec3 combo_position(const combo_vertex& v, const xVec3* positions);

} // namespace xDecal
