// Material records: the material parameter that geometry, materials, generic
// shaders and immediate instances carry, the parameter format tables of effects
// and shaders, and the material itself.
#pragma once

#include "Shared/Assets/Fields.h"

namespace World {

// The value of a sampler parameter.
struct MaterialParamSampler
{
    Sext::uid texture;            // texture resource; 0 binds no texture
    be<uint32_t> wad;             // sampler state word
    be<float> mipmaplodbias;

    QX_FIELDS(texture, wad, mipmaplodbias)
};
static_assert(sizeof(MaterialParamSampler) == 16);

// One parameter value. Its type decides what `data` holds: 0 `elementCount`
// floats, 1 `elementCount` integers, 2 `elementCount` bytes, 3 one sampler; the
// other types carry nothing that is loaded. `data` is relocated whatever the type.
struct MaterialParam
{
    enum : uint8_t
    {
        TYPE_FLOAT = 0,
        TYPE_INT = 1,
        TYPE_BYTE = 2,
        TYPE_SAMPLER = 3,
    };

    be<uint8_t> type;
    be<uint8_t> debugIndex;
    be<uint16_t> elementCount;
    union
    {
        Pointer32<be<float>> f;
        Pointer32<be<uint32_t>> i;
        Pointer32<be<uint8_t>> b;
        Pointer32<MaterialParamSampler> samp;
        Pointer32<Fields::Opaque> p;
    };

    template <class V>
    void VisitFields(V& v)
    {
        v("type", type);
        v("debugIndex", debugIndex);
        switch (type.get())
        {
        case TYPE_FLOAT: v.Counted("f", f, elementCount); return;
        case TYPE_INT: v.Counted("i", i, elementCount); return;
        case TYPE_BYTE: v.Counted("b", b, elementCount); return;
        case TYPE_SAMPLER: v("samp", samp); break;
        default: v("p", p); break;
        }
        v("elementCount", elementCount);
    }
};
static_assert(sizeof(MaterialParam) == 8);

// The format of one parameter in a parameter block.
struct MaterialParamFormat
{
    Pointer32<char> id; // the parameter's name
    be<uint8_t> type;
    be<uint8_t> rows;
    be<uint8_t> cols;
    be<uint8_t> count;
    be<uint16_t> size;   // bytes
    be<uint16_t> offset; // in the parameter block

    QX_FIELDS(id, type, rows, cols, count, size, offset)
};
static_assert(sizeof(MaterialParamFormat) == 12);

struct MaterialParamFormatTableAsset
{
    Pointer32<MaterialParamFormat> entries;
    be<uint8_t> count;
    be<uint8_t> pad;
    be<uint16_t> dataSize; // bytes of the parameter block these formats describe

    template <class V>
    void VisitFields(V& v)
    {
        v.Counted("entries", entries, count);
        v("pad", pad);
        v("dataSize", dataSize);
    }
};
static_assert(sizeof(MaterialParamFormatTableAsset) == 8);

// A material (type Material), its material-level parameters following it.
struct MaterialAsset
{
    Sext::uid effectID;
    Sext::uid renderModeID; // 0: the effect's own
    be<float> depthBias;
    be<uint8_t> materialParamCount;
    be<uint8_t> pad;
    be<uint16_t> materialFlags;

    std::span<MaterialParam> Params() { return Fields::FollowingOf<MaterialParam>(*this, "params"); }

    template <class V>
    void VisitFields(V& v)
    {
        v("effectID", effectID);
        v("renderModeID", renderModeID);
        v("depthBias", depthBias);
        v("pad", pad);
        v("materialFlags", materialFlags);
        Fields::Tail tail(*this);
        v.Following("params", tail.Of<MaterialParam>(), materialParamCount);
    }
};
static_assert(sizeof(MaterialAsset) == 24);

} // namespace World
