// Animation files: a state's descriptor over its combined animation blobs
// (Schema/World/ComboAnimAsset.h), one blob or a grid of up to three dimensions,
// evaluated at a time (reversed and ping-pong files map it) into a pose, morph
// weights and part visibility; and the morph override a blob holds at run time.
#pragma once

#include "Engine/Math/Quaternion.h"
#include "Engine/Math/Vector.h"
#include "Schema/World/ComboAnimAsset.h"

#include <cstdint>

struct xModelVisibility;

enum : uint32_t
{
    xAnimFile_Reversed = 0x1000,
    xAnimFile_PingPong = 0x2000, // forward over the first half of Duration, backward over the second
    xAnimFile_Grid = 0x4000,     // more than one blob in some dimension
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
    float Duration; // seconds: the first blob's, doubled for ping-pong files
    float TimeOffset;
    float TexMergeStartTime;
    float TexMergeEndTime;
    uint64_t TexMergeTexture;
    uint64_t TexMergeSpecularTexture;
    uint16_t BoneCount;
    uint8_t MorphCount;
    uint8_t NumAnims[3]; // grid size in x, y, z; each at least 1
    void** RawData;      // the blobs, x fastest: (z x NumAnims[1] + y) x NumAnims[0] + x
};

// A one-blob file from the current memory level over a blob that passed
// ComboAnimCheck; pushed at the head of *linkedList when given. Null when memory
// is short.
xAnimFile* xAnimFileNew(void* rawData, const char* name, uint32_t flags, xAnimFile** linkedList);

// A grid file of numX x numY x numZ blobs (x fastest) from the current memory
// level, with ID `hashedNameId`. Null, reported, when memory is short or a size
// is 0.
xAnimFile* xAnimFileNewBilinear(void** rawData, const char* name, uint32_t hashedNameId, uint32_t flags,
                                xAnimFile** linkedList, int numX, int numY, int numZ);

// Fills `file`, whose RawData holds room for numX x numY x numZ pointers: the
// grid and morph-only flags added, the blobs copied, duration, counts and the
// texture merge taken from the first blob, TimeOffset 0.
void xAnimFileNewBilinearPrealloc(xAnimFile* file, void** rawData, const char* name, uint32_t hashedNameId,
                                  uint32_t flags, xAnimFile** linkedList, int numX, int numY, int numZ);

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

// The file at `time` (clamped to its duration, mapped for reversed and
// ping-pong files, plus TimeOffset): blob 0 without grid coordinates, else the
// multi-linear blend of the grid's neighbours at `bilinear` (x, y, z). Part
// visibility goes to `vis` when given. Morph-only files and files without bones
// leave the pose at identity and the weights at 0.
void xAnimFileEval(const xAnimFile* file, float time, const float* bilinear, const xAnimPose& pose,
                   xModelVisibility* vis);

// The time at which a file's blobs are evaluated for a layer time.
float xAnimFileBlobTime(const xAnimFile* file, float time);

inline World::ComboAnimBlobAssetV2* xAnimFileBlob(const xAnimFile* file)
{
    return file && file->RawData ? static_cast<World::ComboAnimBlobAssetV2*>(file->RawData[0]) : nullptr;
}

// --- The morph override a blob holds -----------------------------------------------

// A blob's `morphData` slot (32 bits) names, while set, the blob whose morph
// weights replace its own; the blob's morphTime and currentMorphTime go with it.
// The address lives in a side table of the animation; the slot holds its entry.
const World::ComboAnimBlobAssetV2* xAnimBlobMorphData(const World::ComboAnimBlobAssetV2* blob);
void xAnimBlobSetMorphData(World::ComboAnimBlobAssetV2* blob, const void* morphData);
// Forgets every blob's override (at scene start: the models that handed them
// out are gone, and blobs unloaded since leave their entries behind); a
// shortage of entries is reported again.
void xAnimBlobMorphDataReset();
