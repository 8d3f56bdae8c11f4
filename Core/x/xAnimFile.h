// Animation files: a state's descriptor over its combined animation blobs
// (Schema/World/ComboAnimAsset.h), one blob or a grid of up to three dimensions,
// evaluated at a time (reversed and ping-pong files map it) into a pose, morph
// weights and part visibility; and the morph override a blob holds at run time
// (kept beside the blob).
#pragma once

#include "Engine/Math/Quaternion.h"
#include "Engine/Math/Vector.h"
#include "Schema/World/ComboAnimAsset.h"

#include <cstdint>

struct xAnimState;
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

// Replaces blob `index` of the state's file (nothing for a null state, file or
// blob, or an index outside the grid) and takes Duration again from blob 0
// (doubled for ping-pong files), BoneCount and MorphCount from the new blob,
// TimeOffset 0. Owners swap a state's animation at run time this way.
void xAnimSetRawData(xAnimState* state, void* rawData, int index);

// The combined animation blob loaded under `animID` that passed its check;
// null for id 0, an id with no blob or a blob of another kind.
World::ComboAnimBlobAssetV2* GetAnimationData(uint64_t animID);

// A blob header's fields (0 for a null blob): duration (seconds), joint and
// morph counts, the texture-merge window (seconds) and the textures merged in.
namespace AnimDAE {
float Duration(const void* rawData);
uint16_t BoneCount(const void* rawData);
uint16_t MorphCount(const void* rawData);
float TexMergeStart(const void* rawData);
float TexMergeEnd(const void* rawData);
uint64_t DestMergeTex(const void* rawData);
uint64_t DestMergeSpecularTex(const void* rawData);
} // namespace AnimDAE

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

// While set, a blob's morph weights are those of another blob (the model's
// morph override) at the override's progress, which never runs backwards and
// holds at the override's duration (seconds). The loaded blob is never written:
// the three live in a side table by the blob's address.
struct xAnimMorphOverride
{
    const World::ComboAnimBlobAssetV2* morphData;
    float morphTime;
    float currentMorphTime;
};
xAnimMorphOverride* xAnimBlobMorphOverride(const World::ComboAnimBlobAssetV2* blob); // null: none
const World::ComboAnimBlobAssetV2* xAnimBlobMorphData(const World::ComboAnimBlobAssetV2* blob);
// A null morphData lets go of the blob's override.
void xAnimBlobSetMorphData(const World::ComboAnimBlobAssetV2* blob, const World::ComboAnimBlobAssetV2* morphData,
                           float morphTime = 0.0f, float currentMorphTime = 0.0f);
// Forgets every blob's override (at scene start: the models that handed them
// out are gone, and blobs unloaded since leave their entries behind); a
// shortage of entries is reported again.
void xAnimBlobMorphDataReset();
