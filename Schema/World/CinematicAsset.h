// Camera flights (type CameraFlyBlob) and cinematics (type CinematicBlob). A
// cinematic's chunks lie in its data block at offsets from the block's start, and
// each chunk's offsets (its camera flight and its animations) count from the
// chunk; a chunk's camera flight is a whole camera-flight blob whose own offsets
// count from its start.
#pragma once

#include "Shared/Assets/Fields.h"

namespace World {

// One camera key, one per frame.
struct CameraFlyKey
{
    be<float> quat[4];  // x, y, z, w
    be<float> xform[3]; // position
    be<float> yfov;
    be<uint8_t> dofEnabled;
    be<uint8_t> pad[3];
    be<float> dofBlurAmt;
    be<float> dofNearPt;
    be<float> dofNearFalloff;
    be<float> dofFarPt;
    be<float> dofFarFalloff;

    QX_FIELDS(quat, xform, yfov, dofEnabled, pad, dofBlurAmt, dofNearPt, dofNearFalloff, dofFarPt, dofFarFalloff)
};
static_assert(sizeof(CameraFlyKey) == 56);

// A camera flight: `numFrames` keys follow the header.
struct CameraFlyAsset
{
    be<float> fps; // keys per second
    be<uint32_t> numFrames;
    be<uint32_t> numBreaks;
    Pointer32<be<uint32_t>> breakKeys; // frames at which the camera cuts, ascending

    std::span<CameraFlyKey> Keys() { return Fields::FollowingOf<CameraFlyKey>(*this, "keys"); }

    template <class V>
    void VisitFields(V& v)
    {
        v("fps", fps);
        v.Counted("breakKeys", breakKeys, numBreaks);
        Fields::Tail tail(*this);
        v.Following("keys", tail.Of<CameraFlyKey>(), numFrames);
    }
};
static_assert(sizeof(CameraFlyAsset) == 16);

// One animated model of a chunk; `anim` counts from the chunk.
struct CinematicAnim
{
    be<uint32_t> modelIndex;
    be<uint32_t> animSize;
    Pointer32<be<uint8_t>> anim; // a combo animation blob of animSize bytes

    template <class V>
    void VisitFields(V& v)
    {
        v("modelIndex", modelIndex);
        v.Counted("anim", anim, animSize);
    }
};
static_assert(sizeof(CinematicAnim) == 12);

// The header of one chunk; its animations follow it.
struct CinematicChunkHeader
{
    be<uint32_t> numAnims;
    be<uint32_t> cameraSize;
    Pointer32<CameraFlyAsset> cameraAnim; // a camera-flight blob of cameraSize bytes
    be<float> chunkTime;                  // seconds

    std::span<CinematicAnim> Anims() { return Fields::FollowingOf<CinematicAnim>(*this, "anims"); }

    template <class V>
    void VisitFields(V& v)
    {
        v.Nested("cameraAnim", cameraAnim, cameraSize);
        v("chunkTime", chunkTime);
        Fields::Tail tail(*this);
        v.Following("anims", tail.Of<CinematicAnim>(), numAnims);
    }
};
static_assert(sizeof(CinematicChunkHeader) == 16);

struct CinematicChunkEntry
{
    Fields::BlockOffset<CinematicChunkHeader> chunk; // from the cinematic's data block
    be<uint32_t> word1;

    QX_FIELDS(chunk, word1)
};
static_assert(sizeof(CinematicChunkEntry) == 8);

// A named clip of the cut-scene. The table starts 20 bytes into the record, so
// the clip's 64-bit uid is stored as two 32-bit halves, high first.
struct CinematicClipsTableEntry
{
    be<uint32_t> clipID[2];
    be<uint32_t> startFrame;
    be<uint32_t> endFrame;

    uint64_t ClipID() const { return uint64_t{clipID[0].get()} << 32 | clipID[1].get(); }

    QX_FIELDS(clipID, startFrame, endFrame)
};
static_assert(sizeof(CinematicClipsTableEntry) == 16 && alignof(CinematicClipsTableEntry) == 4);

// The model data of one participant.
struct CinematicModelTableEntry
{
    be<uint32_t> modelSize;
    Pointer32<be<uint8_t>> model;

    template <class V>
    void VisitFields(V& v)
    {
        v.Counted("model", model, modelSize);
    }
};
static_assert(sizeof(CinematicModelTableEntry) == 8);

// A cinematic: its model table follows the header.
struct CinematicAsset
{
    be<uint32_t> numModels;
    be<uint32_t> numClips; // entries of clipsTable in use
    be<uint32_t> numChunks;
    Pointer32<Fields::Opaque> dataBlock; // where the chunks' offsets count from
    Pointer32<CinematicChunkEntry> chunkTOC;
    CinematicClipsTableEntry clipsTable[32];

    CinematicChunkHeader* Chunk(uint32_t i) { return chunkTOC.Get()[i].chunk.From(dataBlock.GetRaw()); }
    std::span<CinematicModelTableEntry> ModelTable()
    {
        return Fields::FollowingOf<CinematicModelTableEntry>(*this, "modelTable");
    }

    template <class V>
    void VisitFields(V& v)
    {
        v("numClips", numClips);
        v("dataBlock", dataBlock);
        v.WithOrigin(dataBlock, [&] { v.Counted("chunkTOC", chunkTOC, numChunks); });
        v("clipsTable", clipsTable);
        Fields::Tail tail(*this);
        v.Following("modelTable", tail.Of<CinematicModelTableEntry>(), numModels);
    }
};
static_assert(sizeof(CinematicAsset) == 532);

} // namespace World
