// Animation files over the combined-blob reader: creation of one-blob and grid
// files, the time mapping of reversed and ping-pong files, the multi-linear
// blend of a grid's neighbours, and one blob's evaluation with its part
// visibility and its morph override.
#include "Core/x/xAnimFile.h"

#include "Core/x/xAnimPlay.h"
#include "Core/x/xMemMgr.h"
#include "Core/x/xModel.h"
#include "Core/x/xStrHash.h"
#include "Engine/Util/RTTID.h"
#include "Engine/World/ComboAnimBlob.h"
#include "Engine/World/EntityManager.h"
#include "Platform/OS/OS.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace {

using Blob = World::ComboAnimBlobAssetV2;

// --- The morph override's side table ----------------------------------------------------

// The overrides of the blobs that hold one, by the blob's address: the loaded
// blob's run-time words stay as stored. A blob unloaded while it held one
// leaves its entry until the next scene clears the table (or the first layer
// that plays a blob at its address hands it the model's override again).
struct MorphEntry
{
    const Blob* blob;
    xAnimMorphOverride value;
};
constexpr uint32_t kMorphEntries = 64;
MorphEntry s_morphEntries[kMorphEntries];
uint32_t s_morphNext = 0; // the entry taken over when all are in use
bool s_reportedMorphEntries = false;

MorphEntry* MorphEntryOf(const Blob* blob)
{
    for (MorphEntry& entry : s_morphEntries)
    {
        if (blob && entry.blob == blob)
            return &entry;
    }
    return nullptr;
}

MorphEntry* FreeMorphEntry()
{
    for (MorphEntry& entry : s_morphEntries)
    {
        if (!entry.blob)
            return &entry;
    }
    if (!s_reportedMorphEntries)
        OSReport("xAnimFile: more than %u blobs hold a morph override; a blob whose entry is taken over takes the "
                 "override again when it is next played\n",
                 kMorphEntries);
    s_reportedMorphEntries = true;
    MorphEntry* entry = &s_morphEntries[s_morphNext];
    s_morphNext = (s_morphNext + 1) % kMorphEntries;
    return entry;
}

// --- Evaluation ----------------------------------------------------------------------

void ClearPose(const xAnimPose& pose)
{
    for (int i = 0; i < pose.bones; ++i)
    {
        if (pose.translations)
            pose.translations[i] = Math::vec3Zero;
        if (pose.scales)
            pose.scales[i] = Math::vec3One;
        if (pose.rotations)
            pose.rotations[i] = Math::Quaternion(0, 0, 0, 1);
    }
    for (int i = 0; pose.morphWeights && i < pose.morphs; ++i)
        pose.morphWeights[i] = 0.0f;
}

// Shown parts: bit 0 set and 2 cleared; hidden: bit 2 set and 0 cleared. A
// part past the record's 16 entries is left alone.
void BlobVisibility(const Blob& blob, float time, xModelVisibility& vis)
{
    for (int k = 0; k < blob.visCount.get(); ++k)
    {
        uint8_t part = 0;
        const bool shown = World::RefEvalVisibility(blob, time, k, &part);
        xModelVisibility::Part* entry = vis.GetPartVisibility(part);
        if (!entry)
            continue;
        entry->stateMask = static_cast<uint8_t>(shown ? (entry->stateMask | 0x01) & ~0x04
                                                      : (entry->stateMask | 0x04) & ~0x01);
    }
}

// One blob at blob time `time`: visibility, morph weights (the override's,
// which never run backwards and hold at their end, when the blob holds one),
// then the joints.
void BlobEval(const Blob& blob, float time, const xAnimPose& pose, xModelVisibility* vis)
{
    ClearPose(pose);
    if (vis)
        BlobVisibility(blob, time, *vis);
    if (pose.morphWeights && blob.morphCount.get() > 0)
    {
        if (xAnimMorphOverride* held = xAnimBlobMorphOverride(&blob))
        {
            held->currentMorphTime = std::max(held->currentMorphTime, time);
            World::RefEvalMorphWeights(*held->morphData, std::min(held->currentMorphTime, held->morphTime),
                                       pose.morphWeights, pose.morphs);
        }
        else
            World::RefEvalMorphWeights(blob, time, pose.morphWeights, pose.morphs);
    }
    if (pose.rotations && pose.translations)
        World::RefEvalJoints(blob, time, World::ComboAnimPose{pose.rotations, pose.scales, pose.translations,
                                                              pose.bones});
}

// One corner pose of a grid blend.
struct CornerPose
{
    Math::Quaternion rotations[kAnimMaxBones];
    Math::Vector translations[kAnimMaxBones];
    Math::Vector scales[kAnimMaxBones];
    float morphs[kAnimMaxMorphs];

    xAnimPose Pose(const xAnimPose& like)
    {
        return {like.translations ? translations : nullptr,
                like.scales ? scales : nullptr,
                like.rotations ? rotations : nullptr,
                std::min(like.bones, kAnimMaxBones),
                like.morphWeights ? morphs : nullptr,
                std::min(like.morphs, kAnimMaxMorphs)};
    }
};

// `to` = the blend from `lower` towards `upper` by f (rotations spherical, the
// rest linear).
void BlendCorners(const xAnimPose& lower, const xAnimPose& upper, float f, const xAnimPose& to)
{
    xAnimBlend(f, 1.0f, nullptr, nullptr, to.bones, lower.translations, lower.scales, lower.rotations,
               upper.translations, upper.scales, upper.rotations, to.translations, to.scales, to.rotations);
    if (to.morphWeights)
        xAnimBlendMorphs(f, to.morphs, lower.morphWeights, upper.morphWeights, to.morphWeights);
}

// The grid's neighbours of the coordinates.
struct GridBlend
{
    const xAnimFile* file;
    float time;
    xModelVisibility* vis;
    int lower[3], upper[3];
    float fraction[3];
    int dims[3]; // the dimensions that interpolate, x first
    int dimCount;
    CornerPose scratch[3];

    // The blend over open dimensions 0 to i at the grid index `at` into `out`:
    // the lower half into `out`, the upper half into scratch i, then blended,
    // so that corners are combined along x first, then y, then z.
    void Eval(int i, int at[3], const xAnimPose& out)
    {
        if (i < 0)
        {
            const int n = (at[2] * file->NumAnims[1] + at[1]) * file->NumAnims[0] + at[0];
            if (const auto* blob = static_cast<const Blob*>(file->RawData[n]))
                BlobEval(*blob, time, out, vis);
            else
                ClearPose(out); // a grid with a hole: the identity pose there
            return;
        }
        const int d = dims[i];
        at[d] = lower[d];
        Eval(i - 1, at, out);
        const xAnimPose upperPose = scratch[i].Pose(out);
        at[d] = upper[d];
        Eval(i - 1, at, upperPose);
        at[d] = lower[d];
        BlendCorners(out, upperPose, fraction[d], out);
    }
};

// Dimensions whose fraction is below 0.00001 use their lower index only, so at
// most 8 blobs are evaluated.
void GridEval(const xAnimFile* file, float time, const float* bilinear, const xAnimPose& pose, xModelVisibility* vis)
{
    GridBlend grid; // the corner poses live on the evaluating call's stack
    grid.file = file;
    grid.time = time;
    grid.vis = vis;
    grid.dimCount = 0;
    for (int d = 0; d < 3; ++d)
    {
        // Coordinates outside the grid (or not a number) are clamped to it.
        const int last = std::max<int>(file->NumAnims[d], 1) - 1;
        const float c = bilinear[d] > 0.0f ? std::min(bilinear[d], static_cast<float>(last)) : 0.0f;
        grid.lower[d] = static_cast<int>(std::floor(c));
        grid.upper[d] = std::min(grid.lower[d] + 1, last);
        grid.fraction[d] = c - std::floor(c);
        if (std::fabs(grid.fraction[d]) >= 0.00001f)
            grid.dims[grid.dimCount++] = d;
    }
    int at[3] = {grid.lower[0], grid.lower[1], grid.lower[2]};
    grid.Eval(grid.dimCount - 1, at, pose);
}

// Duration (doubled for ping-pong files), bone and morph counts from a blob;
// a morph-only file has no bones.
void TakeCounts(xAnimFile* file, const void* blob)
{
    file->Duration = AnimDAE::Duration(blob) * ((file->FileFlags & xAnimFile_PingPong) ? 2.0f : 1.0f);
    file->BoneCount = (file->FileFlags & xAnimFile_MorphOnly) ? 0 : AnimDAE::BoneCount(blob);
    file->MorphCount = static_cast<uint8_t>(std::min<int>(AnimDAE::MorphCount(blob), 255));
}

} // namespace

float xAnimFileBlobTime(const xAnimFile* file, float time)
{
    const float t = std::clamp(time, 0.0f, std::max(file->Duration, 0.0f));
    if ((file->FileFlags & xAnimFile_Reversed) ||
        ((file->FileFlags & xAnimFile_PingPong) && t > file->Duration * 0.5f))
        return file->TimeOffset + file->Duration - t;
    return file->TimeOffset + t;
}

xAnimFile* xAnimFileNew(void* rawData, const char* name, uint32_t flags, xAnimFile** linkedList)
{
    return xAnimFileNewBilinear(&rawData, name, name ? xStrHash(name) : 0, flags, linkedList, 1, 1, 1);
}

xAnimFile* xAnimFileNewBilinear(void** rawData, const char* name, uint32_t hashedNameId, uint32_t flags,
                                xAnimFile** linkedList, int numX, int numY, int numZ)
{
    if (numX < 1 || numY < 1 || numZ < 1 || numX > 255 || numY > 255 || numZ > 255)
    {
        OSReport("xAnimFileNewBilinear: a grid of %d x %d x %d blobs for '%s'; each size is 1 to 255\n", numX, numY,
                 numZ, name ? name : "");
        return nullptr;
    }
    const size_t blobs = size_t(numX) * numY * numZ;
    auto* file = static_cast<xAnimFile*>(
        xMemAlloc(Memory::GlobalHeap, sizeof(xAnimFile) + blobs * sizeof(void*), 0, eMemMgrTag_Anim));
    if (!file)
    {
        OSReport("xAnimFileNew: no memory for the file '%s'\n", name ? name : "");
        return nullptr;
    }
    file->RawData = reinterpret_cast<void**>(file + 1);
    xAnimFileNewBilinearPrealloc(file, rawData, name, hashedNameId, flags, linkedList, numX, numY, numZ);
    return file;
}

void xAnimFileNewBilinearPrealloc(xAnimFile* file, void** rawData, const char* name, uint32_t hashedNameId,
                                  uint32_t flags, xAnimFile** linkedList, int numX, int numY, int numZ)
{
    void** blobs = file->RawData;
    *file = xAnimFile{};
    file->RawData = blobs;
    file->Name = name;
    file->ID = hashedNameId;
    file->FileFlags = flags;
    if (numX > 1 || numY > 1 || numZ > 1)
        file->FileFlags |= xAnimFile_Grid;
    file->NumAnims[0] = static_cast<uint8_t>(numX);
    file->NumAnims[1] = static_cast<uint8_t>(numY);
    file->NumAnims[2] = static_cast<uint8_t>(numZ);
    std::copy(rawData, rawData + size_t(numX) * numY * numZ, blobs);
    if (linkedList)
    {
        file->Next = *linkedList;
        *linkedList = file;
    }
    if (blobs[0] && Endian::LoadBig<uint32_t>(blobs[0]) == kAnimMorphOnlyTag)
        file->FileFlags |= xAnimFile_MorphOnly;
    const void* first = blobs[0];
    TakeCounts(file, first);
    file->TexMergeStartTime = AnimDAE::TexMergeStart(first);
    file->TexMergeEndTime = AnimDAE::TexMergeEnd(first);
    file->TexMergeTexture = AnimDAE::DestMergeTex(first);
    file->TexMergeSpecularTexture = AnimDAE::DestMergeSpecularTex(first);
}

void xAnimSetRawData(xAnimState* state, void* rawData, int index)
{
    xAnimFile* file = state ? state->Data : nullptr;
    if (!file || !rawData || index < 0 || index >= file->NumAnims[0] * file->NumAnims[1] * file->NumAnims[2])
        return;
    file->RawData[index] = rawData;
    file->Duration = AnimDAE::Duration(file->RawData[0]) * ((file->FileFlags & xAnimFile_PingPong) ? 2.0f : 1.0f);
    file->BoneCount = AnimDAE::BoneCount(rawData);
    file->MorphCount = static_cast<uint8_t>(std::min<int>(AnimDAE::MorphCount(rawData), 255));
    file->TimeOffset = 0.0f;
}

World::ComboAnimBlobAssetV2* GetAnimationData(uint64_t animID)
{
    World::EntityManager* manager = World::GetEntityManager();
    World::EntityHandleBase* handle = animID && manager ? manager->FindHandle(animID) : nullptr;
    static const int comboType = Util::RTTID_FindName("ComboAnimBlob");
    void* blob = handle && int(handle->typeID) == comboType ? handle->BlobData() : nullptr;
    std::string error;
    if (!blob || !World::ComboAnimCheck(*static_cast<Blob*>(blob), handle->blobSize, &error))
        return nullptr;
    return static_cast<Blob*>(blob);
}

namespace AnimDAE {

namespace {
const Blob* Header(const void* rawData)
{
    return static_cast<const Blob*>(rawData);
}
} // namespace

float Duration(const void* rawData)
{
    return rawData ? Header(rawData)->duration.get() : 0.0f;
}
uint16_t BoneCount(const void* rawData)
{
    return rawData ? Header(rawData)->jointCount.get() : 0;
}
uint16_t MorphCount(const void* rawData)
{
    return rawData ? Header(rawData)->morphCount.get() : 0;
}
float TexMergeStart(const void* rawData)
{
    return rawData ? Header(rawData)->texMergeStartTime.get() : 0.0f;
}
float TexMergeEnd(const void* rawData)
{
    return rawData ? Header(rawData)->texMergeEndTime.get() : 0.0f;
}
uint64_t DestMergeTex(const void* rawData)
{
    return rawData ? Header(rawData)->destBlendTexture.get() : 0;
}
uint64_t DestMergeSpecularTex(const void* rawData)
{
    return rawData ? Header(rawData)->destSpecularBlendTexture.get() : 0;
}

} // namespace AnimDAE

void xAnimFileEval(const xAnimFile* file, float time, const float* bilinear, const xAnimPose& pose,
                   xModelVisibility* vis)
{
    const Blob* blob = xAnimFileBlob(file);
    if (!blob || (file->FileFlags & xAnimFile_MorphOnly) || file->BoneCount == 0)
    {
        ClearPose(pose);
        return;
    }
    const float t = xAnimFileBlobTime(file, time);
    const bool grid = bilinear && (file->NumAnims[0] > 1 || file->NumAnims[1] > 1 || file->NumAnims[2] > 1);
    if (grid)
        GridEval(file, t, bilinear, pose, vis);
    else
        BlobEval(*blob, t, pose, vis);
}

xAnimMorphOverride* xAnimBlobMorphOverride(const World::ComboAnimBlobAssetV2* blob)
{
    MorphEntry* entry = MorphEntryOf(blob);
    return entry ? &entry->value : nullptr;
}

const World::ComboAnimBlobAssetV2* xAnimBlobMorphData(const World::ComboAnimBlobAssetV2* blob)
{
    const xAnimMorphOverride* held = xAnimBlobMorphOverride(blob);
    return held ? held->morphData : nullptr;
}

void xAnimBlobSetMorphData(const World::ComboAnimBlobAssetV2* blob, const World::ComboAnimBlobAssetV2* morphData,
                           float morphTime, float currentMorphTime)
{
    MorphEntry* entry = MorphEntryOf(blob);
    if (!morphData)
    {
        if (entry)
            *entry = MorphEntry{};
        return;
    }
    if (!entry)
        entry = FreeMorphEntry();
    *entry = MorphEntry{blob, {morphData, morphTime, currentMorphTime}};
}

void xAnimBlobMorphDataReset()
{
    for (MorphEntry& entry : s_morphEntries)
        entry = MorphEntry{};
    s_morphNext = 0;
    s_reportedMorphEntries = false; // said again once a scene
}
