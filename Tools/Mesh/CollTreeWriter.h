// The collision k-d tree of a triangle mesh, as a static geometry record's
// "collKDTree" member: the tree splits the triangles at the median of their
// centres along the widest spread of centres until a leaf holds at most
// kCollTreeLeafTriangles; each branch keeps the highest coordinate of its left
// triangles and the lowest of its right ones on its axis. Branches are written
// before their children (the root first); a leaf is a run of consecutive
// triangle records.
#pragma once

#include <nlohmann/json.hpp>

#include <array>
#include <cstdint>
#include <vector>

namespace Tools {

inline constexpr size_t kCollTreeLeafTriangles = 4;

struct CollTreeTriangle
{
    std::array<uint32_t, 3> corners; // vertex numbers, in winding order
    uint32_t listOffset;            // byte position of its first index entry in the display list
};

// {"branches": [...], "triangles": [...]} over the vertex positions; a triangle
// names its first corner by byte offset in the position stream and the other
// two by their distance from it in floats. Empty arrays for no triangles.
nlohmann::json CollTreeJson(const std::vector<std::array<float, 3>>& positions,
                            const std::vector<CollTreeTriangle>& triangles);

} // namespace Tools
