// Shader records: shader code blobs, the generic shader with its state-op tables
// and parameter values, and render modes.
#pragma once

#include "Schema/World/MaterialAsset.h"

namespace World {

// Shader code (type ShaderCodeBlob). The debug shapes BasicCurve and BasicPolygon
// store the same layout.
struct ShaderCodeBlobAsset
{
    be<uint32_t> word0;
    Pointer32<Fields::Opaque> code;

    QX_FIELDS(word0, code)
};
static_assert(sizeof(ShaderCodeBlobAsset) == 8);

struct ShaderAsset
{
    Sext::uid vertexCodeID;
    Sext::uid pixelCodeID;
    Sext::uid vertexDeclID;

    QX_FIELDS(vertexCodeID, pixelCodeID, vertexDeclID)
};
static_assert(sizeof(ShaderAsset) == 24);

// A run of state ops packed one after another, each beginning with a 4-byte
// header {type u8, pad u8, size u16 (bytes, header included)}.
struct StateOpTableAsset
{
    Pointer32<be<uint8_t>> states;
    be<int32_t> stateSize; // bytes

    template <class V>
    void VisitFields(V& v)
    {
        v.Counted("states", states, stateSize);
    }
};
static_assert(sizeof(StateOpTableAsset) == 8);

// A generic shader (type GenericShader): the values of its own parameters follow
// it, one per format of `shaderParamFormats`, in format order.
struct GenericShaderAsset : ShaderAsset
{
    StateOpTableAsset shaderOps;   // applied once per shader
    StateOpTableAsset materialOps; // per material
    StateOpTableAsset geomOps;     // per geometry
    StateOpTableAsset rendOps;     // per renderable
    MaterialParamFormatTableAsset shaderParamFormats;
    be<int32_t> featureFlags;
    be<uint32_t> flags;

    std::span<MaterialParam> Params() { return Fields::FollowingOf<MaterialParam>(*this, "params"); }

    template <class V>
    void VisitFields(V& v)
    {
        v.Base(static_cast<ShaderAsset&>(*this));
        v("shaderOps", shaderOps);
        v("materialOps", materialOps);
        v("geomOps", geomOps);
        v("rendOps", rendOps);
        v("shaderParamFormats", shaderParamFormats);
        v("featureFlags", featureFlags);
        v("flags", flags);
        Fields::Tail tail(*this);
        v.Following("params", tail.Of<MaterialParam>(), shaderParamFormats.count.get());
    }
};
static_assert(sizeof(GenericShaderAsset) == 72);

// One render state a render mode sets.
struct StateDelta
{
    be<uint16_t> id; // RenderStateID
    be<uint16_t> priority;
    be<uint32_t> value; // an integer or a float's bits, by state

    QX_FIELDS(id, priority, value)
};
static_assert(sizeof(StateDelta) == 8);

// A render mode (type RenderMode): its state deltas follow it on 4 bytes.
struct RenderModeAsset
{
    be<int8_t> spaceLayer;
    be<int8_t> sortOrder;
    be<uint8_t> renderStateCount;
    be<uint8_t> pad;

    std::span<StateDelta> States() { return Fields::FollowingOf<StateDelta>(*this, "states"); }

    template <class V>
    void VisitFields(V& v)
    {
        v("spaceLayer", spaceLayer);
        v("sortOrder", sortOrder);
        v("pad", pad);
        Fields::Tail tail(*this);
        v.Following("states", tail.Of<StateDelta>(4), renderStateCount);
    }
};
static_assert(sizeof(RenderModeAsset) == 4);

} // namespace World
