// Animation files: a state's descriptor over its combined animation blobs
// (Schema/World/ComboAnimAsset.h), evaluated at a time into a pose and morph
// weights. Only one-blob files are made here so far: grids of blobs, reversed
// and ping-pong time and part visibility come with the animation sets.
#pragma once

#include "Engine/Math/Quaternion.h"
#include "Engine/Math/Vector.h"
#include "Schema/World/ComboAnimAsset.h"

#include <cstdint>

enum : uint32_t
{
    xAnimFile_Reversed = 0x1000,
    xAnimFile_PingPong = 0x2000,
    xAnimFile_Grid = 0x4000,
    xAnimFile_MorphOnly = 0x8000, // the first blob is a morph-only blob; never a pose
};

// The first four bytes of a morph-only blob.
constexpr uint32_t kAnimMorphOnlyTag = 0x5153504D;

struct xAnimFile
{
    xAnimFile* Next;
    const char* Name;
    uint32_t ID;
    uint32_t FileFlags;
    float Duration; // seconds
    float TimeOffset;
    float TexMergeStartTime;
    float TexMergeEndTime;
    uint64_t TexMergeTexture;
    uint64_t TexMergeSpecularTexture;
    uint16_t BoneCount;
    uint8_t MorphCount;
    uint8_t NumAnims[3];
    void** RawData; // the blobs, x fastest
};

// A one-blob file from the current memory level over a blob that passed
// ComboAnimCheck; pushed at the head of *linkedList when given. Null when memory
// is short.
xAnimFile* xAnimFileNew(void* rawData, const char* name, uint32_t flags, xAnimFile** linkedList);

// Where an evaluation goes: `bones` channels (identity first) and `morphs`
// weights (cleared first); any array may be null.
struct xAnimPose
{
    Math::Vector* translations;
    Math::Vector* scales;
    Math::Quaternion* rotations;
    int bones;
    float* morphWeights;
    int morphs;
};

// The file's first blob at `time` + TimeOffset.
void xAnimFileEval(const xAnimFile* file, float time, const float* bilinear, const xAnimPose& pose);

inline const World::ComboAnimBlobAssetV2* xAnimFileBlob(const xAnimFile* file)
{
    return file && file->RawData ? static_cast<const World::ComboAnimBlobAssetV2*>(file->RawData[0]) : nullptr;
}
