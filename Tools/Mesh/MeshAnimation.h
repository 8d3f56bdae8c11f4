// The combined animation blob of one imported animation: its joints' channels,
// its morph-target weights, and what the options add: root motion read from a
// named joint, part visibility tracks and key reduction.
#pragma once

#include "Tools/Mesh/MeshImport.h"
#include "Tools/Pack/ByteWriter.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace Tools {

// A model part's visibility through an animation: shown except over the
// hidden frame ranges (first and last frame, inclusive, frames 0 to the
// animation's frame count).
struct AnimVisibilitySpec
{
    uint8_t part = 0;
    std::vector<std::array<uint32_t, 2>> hidden;
};

// Root motion read from a joint's channel: at each frame its translation, its
// heading (the yaw of its Z axis) and its rotation, each relative to the first
// frame. The joint keeps its own channel.
struct AnimRootMotionSpec
{
    std::string joint; // empty: no root motion
    bool translation = true;
    bool heading = false;
    bool rotation = false;
};

// How one animation of the file is encoded.
struct AnimationOptions
{
    AnimRootMotionSpec rootMotion;
    std::vector<AnimVisibilitySpec> visibility; // at most 16 parts, each once
    float keyTolerance = 0.0f; // as ComboAnimSpec::keyTolerance
};

// The blob of `anim` of `scene`. Morph weights are clamped to [0, 1]; target
// j is morph output j. Throws std::runtime_error naming the animation for a
// root-motion joint the scene lacks, more than 16 visibility parts or one
// given twice, a hidden range that runs backwards or past the last frame, or
// more than 256 morph targets.
Bytes WriteMeshAnimation(const ImportedScene& scene, const ImportedAnimation& anim, const AnimationOptions& options);

} // namespace Tools
