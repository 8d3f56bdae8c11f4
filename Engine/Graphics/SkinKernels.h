// The skinning kernels of the main processor: linear blend skinning of a skin
// geometry's input records (Schema/World/GeometryAsset.h, SkinSection) into the
// output records the graphics processor reads, the morph step that blends morph
// targets into a copy of the input, and the check that an input holds what the
// kernels will read. Input and output are big-endian, as the graphics processor
// reads them.
//
// Output record of each configuration (`dynConfig`):
//   0: position, three floats (12 bytes);
//   1: position, then the normal as three signed bytes with 7 fraction bits and a
//      zero byte (16 bytes);
//   2, 3: position, the normal as three signed bytes (the integer part of the
//      input's normal, which is in those units) and a byte left as it was, then
//      the tangent's x, y, z and w as floats (32 bytes).
// Input records of configurations 0 and 1 hold two vertices each (positions as
// 16-bit values with the section's fraction bits, normals as signed bytes with 7
// fraction bits, weights as bytes / 256, joints as bytes); those of 2 and 3 one
// vertex of floats with weights / 255.
#pragma once

#include "Engine/Math/Matrix.h"
#include "Schema/World/GeometryAsset.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace Graphics {

// Bytes of an output record of each configuration.
inline constexpr int s_dynConfigSizeTable[4] = {12, 16, 32, 32};

// Bytes of one input record of a section of `influenceCount` joints.
int SkinInputRecordBytes(int dynConfig, int influenceCount);

// The skin input of a geometry: its sections and their records.
struct SkinInput
{
    const World::SkinSection* sections;
    int sectionCount;
    const uint8_t* records;
};

// Skins every section into `output` (one record per vertex, section after
// section). With `skinMat` null the identity kernel unpacks the input unchanged.
void SkinVertices(int dynConfig, const SkinInput& input, const Math::Matrix43* skinMat, uint8_t* output);

// Checks that `inputSize` bytes hold the records of every section, that every
// section has 1 to 4 joints a vertex and every joint (or matrix offset) names one
// of `jointCount` joints, and that the sections hold at most `vertexCount`
// vertices. False, with the reason in `error`, otherwise.
bool SkinInputCheck(int dynConfig, const SkinInput& input, size_t inputSize, int jointCount, int vertexCount,
                    std::string* error);

// Blends one morph run into `input` (a writable copy of the skin input of
// configuration 1) with `weight`: each of its records' six positions gains the
// target's value x weight, each of its six normals moves toward the target's by
// weight. `data` is the run's first 18-byte target; returns the target after the
// run's last.
const uint8_t* ApplyMorphRun(uint8_t* input, const World::MorphRun& run, const uint8_t* data, float weight);

// Checks that every run of the morphs lies inside `inputSize` bytes of input and
// their targets inside `dataSize[j]` bytes from morph j's data. False, with the
// reason in `error`, otherwise.
bool MorphCheck(const World::MorphData* morphs, uint32_t morphCount, const size_t* dataSize, size_t inputSize,
                std::string* error);

} // namespace Graphics
