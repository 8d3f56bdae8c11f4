// Reading mesh files (glTF 2.0, Wavefront OBJ) with assimp into a plain scene the
// writers turn into render records: meshes with their vertices and primitives,
// the joints that skin them with their inverse binds, and the animations of the
// joints sampled at whole frames.
#pragma once

#include "Tools/Mesh/ComboAnimWriter.h"

#include <array>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace Tools {

// A transform as the engine stores a Matrix43: three rows of four floats, row i
// = (X[i], Y[i], Z[i], T[i]) for the axes X, Y, Z and the translation T.
using MeshMatrix = std::array<std::array<float, 4>, 3>;

struct MeshVertex
{
    std::array<float, 3> position{};
    std::array<float, 3> normal{};
    std::array<float, 2> uv{};
    std::array<uint8_t, 4> color{255, 255, 255, 255};
    // Influences, strongest first: joint indices of the scene's skeleton and
    // weights summing to 1; `influenceCount` 0 for a mesh without a skin.
    std::array<uint8_t, 4> joints{};
    std::array<float, 4> weights{};
    int influenceCount = 0;
};

enum MeshPrimitive
{
    MESHPRIM_POINTS = 0,
    MESHPRIM_LINES = 1,
    MESHPRIM_TRIANGLES = 3,
};

struct MeshImage
{
    std::filesystem::path file; // an image file beside the mesh file
    std::string name;
};

// A morph target of a mesh: at full weight each vertex moves by its position
// delta and its normal turns to the target's (the mesh's own normal where the
// target gives none).
struct MeshMorphTarget
{
    std::string name;
    std::vector<std::array<float, 3>> positionDelta; // one a vertex
    std::vector<std::array<float, 3>> normal;        // one a vertex, unit length
};

struct ImportedMesh
{
    std::string name;
    MeshPrimitive primitive = MESHPRIM_TRIANGLES;
    std::vector<MeshVertex> vertices;
    std::vector<uint32_t> indices; // 1, 2 or 3 a primitive
    bool hasNormals = false;
    bool hasUVs = false;
    bool hasColors = false;
    bool skinned = false;
    int image = -1; // the diffuse image of its material, -1 none
    std::vector<MeshMorphTarget> morphs;
};

struct ImportedJoint
{
    std::string name;
    int parent = -1; // an earlier joint, or -1
    MeshMatrix bindLocal{};  // the joint's transform under its parent at rest
    MeshMatrix inverseBind{}; // model space to joint space at rest
};

// A joint's channel at one frame.
struct JointSample
{
    AnimQuat rotation{0, 0, 0, 1};
    AnimVec3 scale{1, 1, 1};
    AnimVec3 translation{};
};

struct ImportedAnimation
{
    std::string name;
    float framesPerSecond = 30.0f;
    uint32_t frameCount = 1;                       // samples 0 to frameCount
    std::vector<std::vector<JointSample>> samples; // [joint][frame]
    // Morph-target weights from the animation's weight channel, [target][frame]
    // (frames 0 to frameCount; the target's index in its mesh); empty without one.
    std::vector<std::vector<float>> morphWeights;
};

struct ImportedScene
{
    std::vector<ImportedMesh> meshes;
    std::vector<ImportedJoint> joints; // parents before children
    std::vector<ImportedAnimation> animations;
    std::vector<MeshImage> images;
};

// Reads `file`. Meshes without a skin are placed in model space (their nodes'
// transforms applied); skinned meshes keep their bind-pose vertices. A vertex
// keeps its four strongest influences, renormalised. A mesh's morph targets
// (glTF "targets") are read in the file's order. Throws std::runtime_error
// naming the file for a file assimp cannot read, a scene without meshes, more
// than 255 joints, a mesh of more than 65,535 vertices, or an animation whose
// weight channels drive a morph target twice or one past their mesh's targets.
ImportedScene ImportMeshFile(const std::filesystem::path& file);

} // namespace Tools
