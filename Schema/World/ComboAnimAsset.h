// The combined animation blob (type ComboAnimBlob): a 72-byte header, the segment
// tables, the root-motion frames, the visibility and morph blocks, then the
// segments the tables point at. The blob holds no references to fix; its layout
// follows from the header's counts and the tables' offsets (from the blob's
// start), which Engine/World/ComboAnimBlob.h checks and reads.
#pragma once

#include "Shared/Assets/BigEndian.h"

#include <cstdint>

namespace World {

struct ComboAnimBlobAssetV2
{
    enum Flags : uint16_t
    {
        FLAG_SCALE = 0x0001,          // the joints have scale channels
        FLAG_WIDE_INDICES = 0x0004,   // channel indices of the segments are u16, else u8
        FLAG_FAST_ROTATIONS = 0x0008, // rotations interpolate by normalised lerp only
        FLAG_ROOT_TRANSLATION = 0x0010,
        FLAG_ROOT_HEADING = 0x0020,
        FLAG_ROOT_ROTATION = 0x0040,
        FLAG_MORPH_OVERRIDE = 0x0080, // with 0x0100: the morphs override the model's
        FLAG_MORPH_OVERRIDE_2 = 0x0100,
    };

    be<float> duration;     // seconds
    be<float> timeToFrames; // frames per second
    be<uint32_t> frameDuration;
    be<float> texMergeStartTime;
    be<float> texMergeEndTime;
    be<uint32_t> unused;
    be<uint64_t> destBlendTexture;
    be<uint64_t> destSpecularBlendTexture;
    be<uint32_t> morphData; // run time only; 0 as stored
    be<float> morphTime;
    be<float> currentMorphTime;
    be<uint16_t> jointCount;
    be<uint16_t> locatorCount;
    be<uint16_t> visCount;
    be<uint16_t> userCount;
    be<uint16_t> morphCount; // weights of the morph output (highest morph index + 1)
    be<uint16_t> flags;
    be<uint16_t> numJointSegments;
    be<uint16_t> numLocatorSegments;
    be<uint16_t> numUserSegments;
    be<uint16_t> numMorphs; // morphs with stored weights
};
static_assert(sizeof(ComboAnimBlobAssetV2) == 72);

// One entry of the segment tables, which follow the header: the joint segments,
// then the locator and user segments.
struct ComboAnimSegmentTable
{
    be<uint32_t> frameStart;
    be<uint32_t> offset; // from the blob's start
};
static_assert(sizeof(ComboAnimSegmentTable) == 8);

// The head of a joint segment: the key frame count, the keyed streams and the
// channels of each group, in stream order.
struct ComboAnimSegmentHeader
{
    be<uint16_t> frameUnique;
    be<uint16_t> numStreams;
    be<uint16_t> rotIdent;
    be<uint16_t> rotConst;
    be<uint16_t> rotInterleave;
    be<uint16_t> rotSingle;
    be<uint16_t> scaleIdent;
    be<uint16_t> scaleConst;
    be<uint16_t> scaleInterleave;
    be<uint16_t> scaleSingle;
    be<uint16_t> scaleRaw;
    be<uint16_t> tranIdent;
    be<uint16_t> tranConst;
    be<uint16_t> tranInterleave;
    be<uint16_t> tranSingle;
    be<uint16_t> tranRaw;
};
static_assert(sizeof(ComboAnimSegmentHeader) == 32);

} // namespace World
