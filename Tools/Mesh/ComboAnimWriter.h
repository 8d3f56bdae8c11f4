// The writer of combined animation blobs (Schema/World/ComboAnimAsset.h) from
// sampled joint channels, root motion, part visibility and morph weights:
// rotations compressed to three 16-bit values, vectors to 16-bit values (2^-14
// units) or raw floats where they do not fit, keys at every frame or only where
// a tolerance needs them, interleaved four at a time, split into segments where
// a segment's stream offsets would not fit their 16 bits.
#pragma once

#include "Tools/Pack/ByteWriter.h"

#include <array>
#include <cstdint>
#include <vector>

namespace Tools {

using AnimVec3 = std::array<float, 3>;
using AnimQuat = std::array<float, 4>; // x, y, z, w

// One joint channel: one sample per frame 0 to frameCount, or a single sample
// for a channel that does not move. Empty scales are (1, 1, 1), empty
// translations (0, 0, 0), empty rotations the identity.
struct AnimChannelSpec
{
    std::vector<AnimQuat> rotations;
    std::vector<AnimVec3> scales;
    std::vector<AnimVec3> translations;
};

struct ComboAnimSpec
{
    float framesPerSecond = 30.0f;
    uint32_t frameCount = 1; // frameDuration: the last sample is frame frameCount
    std::vector<AnimChannelSpec> channels;
    bool wideIndices = false;   // u16 channel indices (needed past 256 channels)
    bool fastRotations = false; // rotations interpolated by normalised lerp only
    bool interleave = true;     // keyed channels four at a time where possible
    uint32_t framesPerSegment = 0; // 0: as many as the segment's offsets allow
    // Above 0: keys only where the curves need them, so that what the reader
    // interpolates between keys strays from no sample by more than this (each
    // rotation component, each vector coordinate); 0: a key at every frame.
    float keyTolerance = 0.0f;
    // Morph weights: `morphIndices[j]` is the output of stored morph j, which has
    // frameCount + 1 weight bytes (255 = 1) in `morphWeights[j]`.
    uint16_t morphCount = 0;
    std::vector<uint8_t> morphIndices;
    std::vector<std::vector<uint8_t>> morphWeights;
    // Part visibility: channel k drives part `visParts[k]` and has one bit per
    // frame 0 to frameCount - 1 in `visible[k]`.
    std::vector<uint8_t> visParts;
    std::vector<std::vector<bool>> visible;
    // The texture-merge window (seconds) and the textures merged in.
    float texMergeStartTime = 0.0f;
    float texMergeEndTime = 0.0f;
    uint64_t destBlendTexture = 0;
    uint64_t destSpecularBlendTexture = 0;
    bool morphOverride = false; // flag 0x80: the animation's morphs override the model's
    // A morph-only file's blob: its first four bytes hold the morph-only tag in
    // place of the duration (such a file is never evaluated as a pose).
    bool morphOnly = false;
    // Root motion: each channel given has one sample per frame 0 to frameCount;
    // an empty one is not stored.
    std::vector<AnimVec3> rootTranslation;
    std::vector<float> rootHeading; // radians
    std::vector<AnimQuat> rootRotation;
};

// The blob. Throws std::runtime_error for a spec it cannot hold (sample counts
// that are neither 1 nor frameCount + 1, channel indices past 8 bits without
// wideIndices, a morph index not below morphCount, a visibility channel without
// one bit per frame, a root-motion channel without one sample per frame).
Bytes WriteComboAnim(const ComboAnimSpec& spec);

// The three stored values of a unit rotation (as RefQuat3_Decompress reads them).
std::array<int16_t, 3> CompressRotation(const AnimQuat& q);

} // namespace Tools
