// The render records of an imported mesh scene: one geometry per mesh (static,
// a triangle mesh with its collision tree, or skinned with its skin input,
// matrix palettes and virtual bones), their vertex streams and index display
// lists as raw blobs, a texture (an RGBA8 texture file and its resource record)
// for each material image, the skeleton, one combined animation per animation
// and the model prototype that ties them together.
//
// Vertex streams, in this order, each present when the mesh has it: positions
// (three big-endian floats), normals (three floats), texture coordinates (two
// floats), colours (RGBA8). A skinned geometry adds, first, the skin input of
// its output configuration (stream 0, rewritten each frame into vertex slot 0);
// its other streams are static, in slots 1 on. Index lists draw with one u16
// index a stream (the same vertex number for each) and, in skinned geometry,
// a leading position-matrix byte (0, 3, ... 27) that names the palette slot of
// the vertex's joint or virtual bone.
//
// A skinned geometry's morph targets become its morphs (runs over its skin
// input with their targets after the record); the skeleton's morph-weight total
// counts the morphs of all geometries, whose weights it hands out in model order.
#pragma once

#include "Tools/Mesh/MeshAnimation.h"
#include "Tools/Mesh/MeshImport.h"
#include "Tools/Pack/ByteWriter.h"

#include <nlohmann/json.hpp>

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace Tools {

// One blob of an imported scene.
struct MeshBlob
{
    std::string name;
    uint64_t uid = 0;
    std::string type; // a registered record type, or "RawBlob"
    Bytes data;
    int align = 32;
};

// The light sectors of a model: the places and reaches (x, y, z, radius) at
// which dynamic lights were authored, point lights first, then spot lights, and
// the slots (numbered in that order, at most four) whose lights every static
// geometry of the model takes. A light standing at a slot's place with its
// reach fills the slot while the model is drawn.
struct MeshLightSectors
{
    std::vector<std::array<float, 4>> points, spots;
    std::vector<int> slots;

    bool Empty() const { return points.empty() && spots.empty(); }
    // The geometries' light-sector word: the slots low byte first, 0xFF after the last.
    uint32_t Word() const;
};

struct MeshImportSpec
{
    std::string name;     // the model prototype's blob name; the others are named after it
    uint64_t uid = 0;     // the model prototype's uid; the others follow it
    int skinConfig = 1;   // the skinned output on the main processor: 0 positions, 1 with normals, -1 none
    uint64_t materialID = 0; // every geometry's material
    // Members merged into the model prototype's record as it is written (its
    // instance-parameter keys and records, its shadow settings); null for none.
    nlohmann::json modelPatch;
    MeshLightSectors lightSectors;
    // Options of the animations that need them, by animation name.
    std::map<std::string, AnimationOptions> animations;
};

// Matrix slots of one palette: a palette loads at most this many matrices.
inline constexpr int kPaletteSlots = 10;

// One draw of an index list: the primitive's draw command and the vertices,
// `stride` bytes each.
struct IndexListDrawSpec
{
    uint8_t command; // Graphics::PrimitiveType
    uint16_t count;
    Bytes vertices;
};

// A display list of the draws, each behind a no-op, its command and its count,
// padded with no-ops to a multiple of 32 bytes.
Bytes WriteIndexList(const std::vector<IndexListDrawSpec>& draws);

// The blobs of `scene`, the model prototype first, named after spec.name
// ("NAME/geom0", "NAME/geom0/indices", "NAME/image0", "NAME/skeleton", ...);
// an animation is "NAME/anim/ANIMATION" by its name ("NAME/anim0" by its
// number when it has none), written when the scene is skinned or the animation
// moves morph targets. Throws std::runtime_error for an image that cannot be
// read, a scene the records cannot hold, two animations of one name, or
// animation options that name no animation, no joint, or frames or parts the
// animation cannot hold.
std::vector<MeshBlob> WriteMeshBlobs(const ImportedScene& scene, const MeshImportSpec& spec);

} // namespace Tools
