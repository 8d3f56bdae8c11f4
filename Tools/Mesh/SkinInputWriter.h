// The writer of skin inputs: the vertex records that the skinning kernels read
// (Engine/Graphics/SkinKernels.h), section after section, from float vertices.
#pragma once

#include "Tools/Pack/ByteWriter.h"

#include <array>
#include <cstdint>
#include <vector>

namespace Tools {

struct SkinVertexSpec
{
    std::array<float, 3> position{};
    std::array<float, 3> normal{};     // unit length; stored as signed bytes (configuration 1) or floats x 127 (2, 3)
    std::array<float, 4> tangent{};    // configurations 2 and 3
    std::array<uint8_t, 4> joints{};   // joints of the geometry's cluster
    std::array<float, 4> weights{};    // sum 1; as many as the section's influences
};

struct SkinSectionSpec
{
    int influenceCount = 1;   // 1 to 4
    int positionFraction = 8; // fraction bits of the 16-bit positions (configurations 0 and 1)
    std::vector<SkinVertexSpec> vertices;
};

// The records of configuration `dynConfig` (0 to 3). Weights become bytes that
// sum to 256 (configurations 0 and 1, at most 255 each) or 255 (2 and 3).
// Throws std::runtime_error for positions that do not fit 16 bits at their
// fraction, or an influence count outside 1 to 4.
Bytes WriteSkinInput(int dynConfig, const std::vector<SkinSectionSpec>& sections);

// A morph target over the vertices of skin sections, in their order: each
// vertex's position delta and its normal at full weight.
struct SkinMorphSpec
{
    std::vector<std::array<float, 3>> positionDelta;
    std::vector<std::array<float, 3>> normal; // unit length
};

struct SkinMorphRunSpec
{
    uint32_t offset = 0; // bytes into the skin input of the run's first record
    uint16_t count = 0;  // records of two vertices
    uint16_t format = 0; // 0: one-joint records (20 bytes), 1: the others (36)
};

// A morph's runs and their targets, 18 bytes a record: six position deltas
// (16 bits at the section's fraction) and six target normal bytes.
struct SkinMorphBlock
{
    std::vector<SkinMorphRunSpec> runs;
    Bytes targets;
};

// The morph of configuration-1 input written from `sections`: in each section
// one run from the first to the last record the morph changes. Throws
// std::runtime_error for a morph whose vertex count is not the sections', or a
// delta that does not fit 16 bits at its section's fraction.
SkinMorphBlock WriteSkinMorph(const std::vector<SkinSectionSpec>& sections, const SkinMorphSpec& morph);

// Byte weights of `count` float weights summing to `total`, each at most 255, by
// largest remainder.
std::array<uint8_t, 4> QuantiseSkinWeights(const std::array<float, 4>& weights, int count, int total);

} // namespace Tools
