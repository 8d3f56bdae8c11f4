// Deforming skin geometry each frame: the main processor's build of the skinned
// vertices into build memory (morph targets blended into a scratch copy of the
// input first), the bounds of the deformed geometry from its bone spheres, the
// virtual bones that blend two joints, and the matrices that the graphics
// processor's matrix-palette path loads. The skin builder and its geometry call
// these with their own data.
#pragma once

#include "Engine/Graphics/BuildMemory.h"
#include "Engine/Graphics/SkinKernels.h"
#include "Engine/Math/Matrix.h"
#include "Schema/World/SkeletonAsset.h"

#include <cstdint>

namespace Graphics {

// What the main processor's skinning of one geometry reads (the skin builder's data).
struct SkinBuildSource
{
    int dynConfig = -1; // output configuration; negative: not skinned on the main processor
    int vertexCount = 0;
    SkinInput input{};      // the sections and their records
    int posInputSize = 0;   // bytes of the records
    const World::MorphData* morphs = nullptr;
    uint32_t morphCount = 0;
};

// Morph weights of at most this size are not applied.
inline constexpr float kMorphWeightEpsilon = 1.0e-4f;

// Skins one geometry into `buffer`: (vertexCount rounded up to 4) output records
// of the configuration, `out` set to them. With morph weights (configuration 1
// only) the input is copied to 32-byte aligned scratch on the thread's stack and
// every morph whose weight passes kMorphWeightEpsilon is blended in first. With
// `skinMat` null the identity kernel unpacks the input. False, with `out` and
// the buffer untouched, when the configuration is negative or the buffer is full.
bool SkinBuild(BuildBuffer& buffer, const SkinBuildSource& source, const Math::Matrix43* skinMat,
               const float* morphWeights, VertexBuffer& out);

// The bone spheres of a skin geometry: sphere i (centre, radius in joint space)
// follows joint bones[i].
struct SkinBoneSpheres
{
    const Sext::Vector4POD* spheres = nullptr;
    const uint8_t* bones = nullptr;
    int count = 0;
};

// The largest length of the three axes of m's 3x3 part (squared lengths floored
// at 1.0e-12).
float SkinMaxAxisLength(const Math::Matrix33& m);

// The bounds of the deformed geometry placed by `object`: each sphere moved by
// its joint's skin matrix (when `skinMat` is given) and the object matrix, its
// radius grown by both matrices' largest axis lengths, and written to
// `scratch` (one per sphere); the box encloses them all, the sphere is centred
// on the box and encloses every sphere.
void SkinComputeBounds(const SkinBoneSpheres& bones, const Math::Matrix43* skinMat, const Math::Matrix43& object,
                       Math::Vector4* scratch, Math::Vector4& outSphere, Math::Vector& outLower,
                       Math::Vector& outUpper);

// Matrices jointCount to jointCount + vboneCount - 1 of `mats`: each virtual bone
// blends its two source joints, srcWeight[k] / 256 each, all twelve elements.
void SkinBlendVirtualBones(Math::Matrix43* mats, int jointCount, const World::WiiSkinVBone* vbones, int vboneCount);

// How the matrix-palette path draws: a shadow caster (the shader's matSource 2)
// loads position matrices only; a shadow receiver (shader flag 0x400) takes its
// texture matrices from the receive projection.
enum SkinPaletteCase
{
    SKINPAL_PLAIN,
    SKINPAL_SHADOW_CASTER,
    SKINPAL_SHADOW_RECEIVER,
};

// The case of a generic shader's op: matSource 2 draws a shadow caster, flag
// 0x400 (a texture-matrix index per vertex) a shadow receiver.
SkinPaletteCase SkinPaletteCaseOf(int matSource, unsigned shaderFlags);

// The inputs of one palette draw. Products are written as the console's matrix
// library writes them: A x B applies B first.
struct SkinPaletteView
{
    SkinPaletteCase drawCase = SKINPAL_PLAIN;
    Math::Matrix43 object;        // O, the renderable's object matrix for the viewport
    Math::Matrix43 view;          // V, world to camera
    Math::Matrix43 castMatrix;    // C, the shadow caster's projection
    Math::Matrix43 receiveMatrix; // R, the shadow receiver's projection
    Math::Vector4 recipScale;     // of the renderable's transform
};

// Uniform scale: |rx - rz| + |rx - ry| below 0.001.
bool SkinUniformScale(const Math::Vector4& recipScale);

// Position, texture and normal matrices of `count` skin matrices (P_j, T_j, N_j
// of each case; T and N are not written for a shadow caster). `skin` null stands
// for the identity skin matrix (a geometry with no skeleton attached): then the
// plain case's normal matrix is V x the inverse transpose of O, and the
// receiver's the inverse transpose of V x O.
void SkinPaletteMatrices(const SkinPaletteView& view, const Math::Matrix43* skin, int count, Math::Matrix43* pos,
                         Math::Matrix43* tex, Math::Matrix43* nrm);

// What the matrix-palette path of one skin geometry draws with: its palettes,
// whose display lists lie one after another from the start of the first index
// level's list, and the joints and virtual bones their entries name.
struct SkinPaletteSet
{
    const World::WiiSkinPalette* palettes = nullptr;
    int paletteCount = 0;
    const uint8_t* list = nullptr; // the first index level's display list
    uint32_t listSize = 0;
    int jointCount = 0;
    const World::WiiSkinVBone* vbones = nullptr;
    int vboneCount = 0;
};

// Draws a skin geometry through the graphics processor's matrix palettes, the
// vertex arrays and descriptions already set: for each palette, loads the
// position (and, but for a shadow caster, texture and normal) matrices of its
// entries into their slots and calls its display list. Without skin matrices
// the object's matrices go into slots 0, 3, ... (at most ten) and the whole
// first list is called once. False, with nothing drawn, when the thread's stack
// cannot hold the matrices; a palette that names a matrix past the joints and
// virtual bones, or whose list runs past the first list, is reported and skipped.
bool SkinDrawPalettes(const SkinPaletteView& view, const Math::Matrix43* skinMat, const SkinPaletteSet& set);

} // namespace Graphics
