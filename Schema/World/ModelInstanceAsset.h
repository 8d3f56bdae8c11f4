// The stored placement of a model instance, embedded in the records of placed
// objects: the model prototype, its light kit, per-instance parameters, render
// customizers and shadow settings.
#pragma once

#include "Shared/Assets/Fields.h"

#include <cstddef>
#include <cstdint>
#include <span>

namespace World {

// One instance parameter: a key whose lowest byte is the payload's length in
// 32-bit words minus 1, then the payload; the entry is padded to 8 bytes, so the
// parameters of a model instance are a run of entries of different sizes.
struct InstanceParam
{
    be<uint64_t> key;

    uint32_t WordCount() const { return static_cast<uint32_t>(key.get() & 0xFF) + 1; }
    // The next entry of a run: the key, then the payload padded to 8 bytes.
    const InstanceParam* Next() const
    {
        const size_t bytes = 8 + 8 * (((key.get() & 0xFF) >> 1) + 1);
        return reinterpret_cast<const InstanceParam*>(reinterpret_cast<const uint8_t*>(this) + bytes);
    }
    std::span<be<uint32_t>> Words() { return Fields::FollowingOf<be<uint32_t>>(*this, "words"); }

    template <class V>
    void VisitFields(V& v)
    {
        Fields::Tail tail(*this);
        v("key", key);
        v.Following("words", tail.Of<be<uint32_t>>(), WordCount());
    }
};

// Selects renderable parameters (through the prototype's keys) for a render
// customizer entity.
struct PackCustomizerInfo
{
    be<uint64_t> instanceParamKey;
    Sext::uid customizerUID;

    QX_FIELDS(instanceParamKey, customizerUID)
};

struct ModelInstanceAsset
{
    Sext::uid modelPrototypeID; // 0: no model
    Sext::uid lightKitID;
    be<uint32_t> instanceParamCount;
    be<uint32_t> renderCustomizerCount;
    Pointer32<InstanceParam> instanceParams; // a run of instanceParamCount entries
    Pointer32<PackCustomizerInfo> renderCustomizers;
    be<uint16_t> shadowType;
    be<uint16_t> shadowFlags;
    be<uint32_t> shadowColorOverride;   // used when its A byte is not 0
    be<float> shadowMaxDepthOverride;   // used when > 0
    be<float> shadowStartDepthOverride; // used when > 0
    be<uint32_t> shadowMinBlurOverride; // used when not 0
    be<uint32_t> shadowMaxBlurOverride; // used when not 0
    Sext::uid parentID;

    template <class V>
    void VisitFields(V& v)
    {
        v("modelPrototypeID", modelPrototypeID);
        v("lightKitID", lightKitID);
        v.Counted("instanceParams", instanceParams, instanceParamCount);
        v.Counted("renderCustomizers", renderCustomizers, renderCustomizerCount);
        v("shadowType", shadowType);
        v("shadowFlags", shadowFlags);
        v("shadowColorOverride", shadowColorOverride);
        v("shadowMaxDepthOverride", shadowMaxDepthOverride);
        v("shadowStartDepthOverride", shadowStartDepthOverride);
        v("shadowMinBlurOverride", shadowMinBlurOverride);
        v("shadowMaxBlurOverride", shadowMaxBlurOverride);
        v("parentID", parentID);
    }
};
static_assert(sizeof(ModelInstanceAsset) == 64 && sizeof(PackCustomizerInfo) == 16);

} // namespace World
