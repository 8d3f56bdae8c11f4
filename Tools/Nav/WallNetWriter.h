// Writing wall nets from triangles: the writer shares equal corners, numbers
// the edges with the boundary first, works out each triangle's side bits and
// neighbours, and lays the boundary out as polygons of consecutive vertices
// (the outline, then the holes).
#pragma once

#include "Tools/Pack/ByteWriter.h"

#include <nlohmann/json.hpp>

#include <array>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace Tools {

struct WallNetDesc
{
    using Point = std::array<float, 3>;

    uint64_t uid = 0;
    // Three corners a triangle; equal corners (all three coordinates) are one vertex.
    std::vector<std::array<Point, 3>> triangles;
    float upperYTol = 0.5f;
    float lowerYTol = 0.5f;
    bool on = true;      // on at scene start
    bool npcOnly = false; // players never use it
};

// The record in its JSON form ("WallNet"). Throws naming `where` for more than
// 255 triangles or 256 vertices, an edge of three or more triangles, a
// degenerate triangle (no area in the floor plane), triangles in more than one
// piece or a boundary that touches itself.
nlohmann::json WallNetRecord(const WallNetDesc& desc, const std::string& where);
// The stored blob of that record.
Bytes WriteWallNetBlob(const WallNetDesc& desc, const std::string& where);

// The triangles of an OBJ or glTF file (every triangle mesh, placed in model space).
std::vector<std::array<WallNetDesc::Point, 3>> WallNetTrianglesFromFile(const std::filesystem::path& file,
                                                                        const std::string& where);

} // namespace Tools
