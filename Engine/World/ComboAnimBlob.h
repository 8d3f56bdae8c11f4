// Reading combined animation blobs (Schema/World/ComboAnimAsset.h): the check a
// blob passes once before anything reads it, the frame position of a time, the
// joint channels of a time (compressed rotations, constant, keyed and raw
// vectors, interleaved four at a time), the morph weights, the part
// visibility bits and the root-motion channels; and the playback cursor that
// cinematics keep per animation.
#pragma once

#include "Engine/Math/Quaternion.h"
#include "Schema/World/ComboAnimAsset.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace World {

// A rotation stored as three signed 16-bit values (host order), each value / 2^15
// one component; the fourth is the root of what the three leave of 1 (0 when
// they leave nothing), negated when bit 0 of the third is set; bits 0 of the
// first two place it: (c0, c1, c2, r), (c0, r, c2, c1) for the first's bit,
// (c1, c0, r, c2) for the second's, (r, c0, c1, c2) for both. Writes x, y, z, w.
void RefQuat3_Decompress(float* out, const int16_t* in);

// From a (t 0) to b (t 1) on the shorter arc: a normalised linear blend when
// `lerp` is set or the two are within a dot product of 0.9999, else spherical.
void RefQuat_Lerp(float* out, const float* a, const float* b, float t, bool lerp);

// The whole frame and the frame position of a time: time x timeToFrames, with
// frame 0 below 0 (and for a time that is not a number) and the last frame pair
// at its end (frame frameDuration - 1, position frameDuration) at or past the end.
struct ComboAnimFramePos
{
    int frame;
    float position;
};
ComboAnimFramePos ComboAnimFramePosition(const ComboAnimBlobAssetV2& anim, float time);

// Checks a blob of `size` bytes: its header, segment tables, root-motion,
// visibility and morph blocks and every joint segment with each key pair of every
// key interval lie inside it, the morph indices name outputs below morphCount,
// the channel indices joints below jointCount, each segment has strictly rising
// key frames (one is enough for a segment without keyed streams, two for one
// with), the frame count is at least 1 and the run-time morph override slot is 0.
// False, with the reason in `error`, otherwise. Everything below reads only
// blobs that passed.
bool ComboAnimCheck(const ComboAnimBlobAssetV2& anim, size_t size, std::string* error);

// Where the joint channels of an evaluation go: `capacity` channels each.
// `scales` may be null: scale channels are then skipped. A channel index at or
// past the capacity is not written.
struct ComboAnimPose
{
    Math::Quaternion* rotations;
    Math::Vector* scales;
    Math::Vector* translations;
    int capacity;
};

// Writes the channels that the joint segment of `time` names (nothing without
// joint segments). Returns the number of channel indices that were past the
// capacity (and not written).
int RefEvalJoints(const ComboAnimBlobAssetV2& anim, float time, const ComboAnimPose& pose);

// Clears min(morphCount, capacity) weights, then writes the stored morphs' weights
// at the frame position of `time` (each the blend of two frames' bytes / 255),
// skipping outputs past the capacity.
void RefEvalMorphWeights(const ComboAnimBlobAssetV2& anim, float time, float* weights, int capacity);

// The bit of visibility channel `channel` at the frame of `time` (true: the
// part is shown); `partIndex`, when given, receives the low byte of the part
// index that the channel drives. False for a channel not below visCount.
bool RefEvalVisibility(const ComboAnimBlobAssetV2& anim, float time, int channel, uint8_t* partIndex);

// Floats of one root-motion frame: 3 for a translation channel, 1 for a
// heading, 4 for a rotation, as the flags announce.
unsigned GetAnPhStride(const ComboAnimBlobAssetV2& anim);

// Where the blocks after the segment tables start: the root-motion frames
// (frameDuration + 1 of GetAnPhStride floats), the visibility part indices (u32
// each) and the visibility bits (u32 words). All stored big-endian.
struct ComboAnimOffsets
{
    const uint8_t* anPhData;
    const uint8_t* visPartIndices;
    const uint8_t* visFlags;
};
ComboAnimOffsets GetOffsets(const ComboAnimBlobAssetV2& anim);

// The root-motion channels that the flags announce, at `time` clamped to the
// duration, each blended between the two frames around it (the next frame held
// at the last): the translation linearly, the heading (radians) linearly on the
// shorter way round, the rotation spherically. Outputs may be null; a channel
// the blob lacks leaves its output alone.
void RefEvalAnimationPhysics(const ComboAnimBlobAssetV2& anim, float time, Math::Vector* trans, float* heading,
                             Math::Quaternion* quat);

} // namespace World

namespace Animate {

// A playback cursor (seconds) that cinematics keep per animation.
class Interpolator
{
public:
    void SetTime(float time) { time_ = time; }
    float GetTime() const { return time_; }

private:
    float time_ = 0.0f;
};

} // namespace Animate
