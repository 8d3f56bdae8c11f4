// Geometry records: static and skinned geometry with their vertex streams, index
// levels of detail, skin sections, palettes and morphs; vertex declarations; and
// immediate geometry with its prototypes and instances.
#pragma once

#include "Engine/Math/CollKDTree.h"
#include "Schema/Sext/Vectors.h"
#include "Schema/World/MaterialAsset.h"

namespace World {

struct VertexStream
{
    Sext::uid vertexBufferID; // a raw blob holding the stream's vertices
    be<uint8_t> stride;       // bytes per vertex
    be<uint8_t> pad[7];

    QX_FIELDS(vertexBufferID, stride, pad)
};
static_assert(sizeof(VertexStream) == 16);

// One index level of detail, as stored.
struct IndexLOD
{
    Sext::uid indexBufferID; // a raw blob holding a ready display list
    be<uint16_t> indexCount;
    be<uint16_t> primCount;
    be<uint16_t> triCount;
    be<uint16_t> vertCount; // vertices referenced at this level
    be<float> lodDist;
    be<uint8_t> skinSectStart; // not read at run time
    be<uint8_t> skinSectCount; // not read at run time
    be<uint8_t> pad[2];

    QX_FIELDS(indexBufferID, indexCount, primCount, triCount, vertCount, lodDist, skinSectStart, skinSectCount, pad)
};
static_assert(sizeof(IndexLOD) == 24);

// The header of static and skinned geometry; static geometry (type
// StaticGeometry) is exactly this record.
struct GeometryAsset
{
    Sext::Vector4POD boundSphere; // centre and radius
    Sext::vec3 boundAABBLower;
    Sext::vec3 boundAABBUpper;
    Sext::uid materialID;
    be<uint8_t> viewAttrib;
    be<uint8_t> flags;
    be<uint8_t> wiiIndexStride; // bytes per vertex in the index display list
    be<uint8_t> wiiIndexSkin;
    be<uint16_t> vertexCount;
    be<uint8_t> prim; // 0 points, 1 lines, 2 line strip, 3 triangles, 4 strip, 5 fan
    be<uint8_t> geomParamCount;
    be<uint8_t> rendParamCount;
    be<uint8_t> streamCount;
    be<uint16_t> streamMapBufferCount; // bytes
    Pointer32<MaterialParam> geomParams;
    Pointer32<MaterialParam> rendParams;
    Pointer32<VertexStream> streams;
    Pointer32<be<uint8_t>> streamMapBuffer; // binds streams to shader inputs
    be<uint32_t> sectorLight;
    Pointer32<Math::CollKDTree> collKDTree; // 0: none
    be<uint16_t> lodCount;
    be<uint16_t> batchCount;
    Pointer32<IndexLOD> lods;
    Pointer32<Fields::Opaque> batches; // 0: none; not read at run time

    template <class V>
    void VisitFields(V& v)
    {
        v("boundSphere", boundSphere);
        v("boundAABBLower", boundAABBLower);
        v("boundAABBUpper", boundAABBUpper);
        v("materialID", materialID);
        v("viewAttrib", viewAttrib);
        v("flags", flags);
        v("wiiIndexStride", wiiIndexStride);
        v("wiiIndexSkin", wiiIndexSkin);
        v("vertexCount", vertexCount);
        v("prim", prim);
        v.Counted("geomParams", geomParams, geomParamCount);
        v.Counted("rendParams", rendParams, rendParamCount);
        v.Counted("streams", streams, streamCount);
        v.Counted("streamMapBuffer", streamMapBuffer, streamMapBufferCount);
        v("sectorLight", sectorLight);
        v.Optional("collKDTree", collKDTree);
        v.Counted("lods", lods, lodCount);
        v("batchCount", batchCount);
        v.Optional("batches", batches);
    }
};
static_assert(sizeof(GeometryAsset) == 96);

struct SkinSection
{
    be<uint16_t> size;           // vertices
    be<uint8_t> influenceCount;  // joints per vertex, 1 to 4
    be<uint8_t> wiiGQRPosScale;  // fraction bits of the 16-bit input positions

    QX_FIELDS(size, influenceCount, wiiGQRPosScale)
};
static_assert(sizeof(SkinSection) == 4);

// A joint's matrix (or a virtual bone's, for an index of jointCount or more)
// and the position-matrix slot it is loaded into.
struct WiiSkinMatEntry
{
    be<uint8_t> joint;
    be<uint8_t> slot;

    QX_FIELDS(joint, slot)
};
static_assert(sizeof(WiiSkinMatEntry) == 2);

struct WiiSkinPalette
{
    be<uint16_t> displayListSize; // 32-byte units
    be<uint16_t> matCount;
    Pointer32<WiiSkinMatEntry> matList;

    template <class V>
    void VisitFields(V& v)
    {
        v("displayListSize", displayListSize);
        v.Counted("matList", matList, matCount);
    }
};
static_assert(sizeof(WiiSkinPalette) == 8);

struct MorphRun
{
    be<uint32_t> offset; // bytes into the skinning input of the run's first record
    be<uint16_t> count;  // input records of two vertices
    be<uint16_t> format; // 0: records 20 bytes apart, else 36

    QX_FIELDS(offset, count, format)
};
static_assert(sizeof(MorphRun) == 8);

struct MorphData
{
    be<uint32_t> runCount;
    Pointer32<MorphRun> runList;
    // The morph targets: 18 bytes per input record of the runs, one run after
    // another. Their extent follows from the runs' records, which the morph step
    // reads; the blob check places the start only.
    Pointer32<Fields::Opaque> data;
    be<float> posScale; // not used by the morph step

    template <class V>
    void VisitFields(V& v)
    {
        v.Counted("runList", runList, runCount);
        v("data", data);
        v("posScale", posScale);
    }
};
static_assert(sizeof(MorphData) == 16);

// Skinned geometry (type SkinGeometry).
struct SkinGeometryAsset : GeometryAsset
{
    be<uint8_t> skinFlags; // not read at run time
    be<uint8_t> jointCount;
    be<uint8_t> influenceSectionCount;
    be<uint8_t> staticStreamCount; // streams that skinning does not rewrite
    Pointer32<SkinSection> influenceSections;
    Pointer32<be<uint8_t>> staticStreamMap;        // stream index of each static stream
    Pointer32<be<uint8_t>> skinBufferMap;          // staticStreamCount + 4 vertex-buffer slots
    Pointer32<be<uint8_t>> animBoundBoneIndexData; // joint of each bound sphere
    Pointer32<Sext::Vector4POD> animBoundSphereData; // bound spheres, placed by their joints' skin matrices
    be<int8_t> dynStreamMap[4]; // entry 0: the stream holding the skinning input (-1: none)
    be<int8_t> dynConfig;
    be<uint8_t> animBoundDataCount;
    be<uint16_t> wiiPaletteCount;
    Pointer32<WiiSkinPalette> wiiPaletteList;
    be<uint32_t> morphCount;
    Pointer32<MorphData> morphList;
    be<uint32_t> pad;

    template <class V>
    void VisitFields(V& v)
    {
        v.Base(static_cast<GeometryAsset&>(*this));
        v("skinFlags", skinFlags);
        v("jointCount", jointCount);
        v.Counted("influenceSections", influenceSections, influenceSectionCount);
        v.Counted("staticStreamMap", staticStreamMap, staticStreamCount);
        v.Counted("skinBufferMap", skinBufferMap, staticStreamCount.get() + 4u);
        v.Counted("animBoundBoneIndexData", animBoundBoneIndexData, animBoundDataCount);
        v.Counted("animBoundSphereData", animBoundSphereData, animBoundDataCount.get());
        v("dynStreamMap", dynStreamMap);
        v("dynConfig", dynConfig);
        v.Counted("wiiPaletteList", wiiPaletteList, wiiPaletteCount);
        v.Counted("morphList", morphList, morphCount);
        v("pad", pad);
    }
};
static_assert(sizeof(SkinGeometryAsset) == 144);

// A vertex declaration (type VertexDecl): its channel descriptors and stream
// strides follow it.
struct VertexChannelAsset
{
    be<uint8_t> bytes[6]; // not read at run time

    QX_FIELDS(bytes)
};
static_assert(sizeof(VertexChannelAsset) == 6);

struct VertexDeclAsset
{
    be<uint8_t> channelCount;
    be<uint8_t> streamCount; // at most 8

    std::span<be<uint8_t>> Strides() { return Fields::FollowingOf<be<uint8_t>>(*this, "strides"); }

    template <class V>
    void VisitFields(V& v)
    {
        Fields::Tail tail(*this);
        v.Following("channels", tail.Of<VertexChannelAsset>(), channelCount);
        v.Following("strides", tail.Of<be<uint8_t>>(), streamCount);
    }
};
static_assert(sizeof(VertexDeclAsset) == 2);

// Immediate geometry (type ImmediateGeometry), filled each frame by its users.
struct ImmediateGeometryAsset
{
    Sext::uid materialID;
    be<uint8_t> geomParamCount;
    be<uint8_t> rendParamCount;
    be<uint16_t> streamMapBufferCount; // bytes
    be<uint32_t> vertexDeclHash;       // the vertex layout that contexts check
    be<uint32_t> pad2;
    Pointer32<MaterialParam> geomParams;
    Pointer32<MaterialParam> rendParams;
    Pointer32<be<uint8_t>> streamMapBuffer;

    template <class V>
    void VisitFields(V& v)
    {
        v("materialID", materialID);
        v.Counted("geomParams", geomParams, geomParamCount);
        v.Counted("rendParams", rendParams, rendParamCount);
        v.Counted("streamMapBuffer", streamMapBuffer, streamMapBufferCount);
        v("vertexDeclHash", vertexDeclHash);
        v("pad2", pad2);
    }
};
static_assert(sizeof(ImmediateGeometryAsset) == 32);

// An immediate prototype (type ImmediateModel): its immediate-geometry uids
// follow it from the next multiple of 8.
struct ImmediatePrototypeAsset
{
    be<uint16_t> geomCount;

    std::span<Sext::uid> Geometries() { return Fields::FollowingOf<Sext::uid>(*this, "geometries"); }

    template <class V>
    void VisitFields(V& v)
    {
        Fields::Tail tail(*this);
        v.Following("geometries", tail.Of<Sext::uid>(8), geomCount);
    }
};
static_assert(sizeof(ImmediatePrototypeAsset) == 2);

struct RenderableSettingsAsset
{
    be<uint8_t> rendParamCount;
    be<uint8_t> pad[3];
    Pointer32<MaterialParam> rendParams;

    template <class V>
    void VisitFields(V& v)
    {
        v.Counted("rendParams", rendParams, rendParamCount);
        v("pad", pad);
    }
};
static_assert(sizeof(RenderableSettingsAsset) == 8);

// An immediate instance, embedded in records of other families.
struct ImmediateInstanceAsset
{
    Sext::uid immediatePrototypeID;
    be<uint16_t> rendCount;
    be<uint16_t> pad;
    Pointer32<RenderableSettingsAsset> rendSettings;

    template <class V>
    void VisitFields(V& v)
    {
        v("immediatePrototypeID", immediatePrototypeID);
        v("pad", pad);
        v.Counted("rendSettings", rendSettings, rendCount);
    }
};
static_assert(sizeof(ImmediateInstanceAsset) == 16);

} // namespace World
