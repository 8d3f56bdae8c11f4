// The model prototype (type Model): a 96-byte header whose arrays follow it, in a
// fixed order, from the next multiple of 16 (of 8 when the model has no child
// transforms and no light-sector data). The arrays hold no offsets, so the blob's
// fix changes nothing; its check bounds every array.
#pragma once

#include "Schema/Sext/Vectors.h"

namespace World {

struct ModelInstanceParamData
{
    be<uint16_t> rendIndex;
    be<uint16_t> geomIndex;
    be<uint16_t> paramIndex; // into the renderable-level formats of the renderable's effect
    be<uint16_t> paramType;  // 3: sampler; else plain data

    QX_FIELDS(rendIndex, geomIndex, paramIndex, paramType)
};
static_assert(sizeof(ModelInstanceParamData) == 8);

// A run of renderables that make one model part. The arrays before it are of
// 16-bit entries and nothing aligns it, so its 32-bit id is stored as two halves.
struct ModelPartDefinition
{
    be<uint16_t> partIndex[2]; // the part's id, high half first
    be<uint16_t> rendStartIndex;
    be<uint16_t> rendCount;

    uint32_t PartIndex() const { return uint32_t{partIndex[0].get()} << 16 | partIndex[1].get(); }

    QX_FIELDS(partIndex, rendStartIndex, rendCount)
};
static_assert(sizeof(ModelPartDefinition) == 8 && alignof(ModelPartDefinition) == 2);

// The bounds of one spot light of the light-sector data.
struct SectorSpotBounds
{
    Sext::Vector4POD bounds[2];

    QX_FIELDS(bounds)
};
static_assert(sizeof(SectorSpotBounds) == 32);

struct ModelPrototypeAsset
{
    be<uint16_t> geomCount;
    be<uint16_t> rendCount;
    be<uint16_t> childTransformCount;
    be<uint16_t> refModelInstanceCount;
    be<uint16_t> modelPartCount;
    be<uint8_t> segmentedModel; // not 0: every instance gets its own child transforms
    be<bool> shadowRotate;
    be<uint16_t> lightMask; // 0: light channels 0 to 3; n: the channel 1 << (n - 1)
    be<uint8_t> sectorPointCount;
    be<uint8_t> sectorSpotCount;
    be<uint32_t> instanceParamCount;
    be<uint32_t> shadowPriority;
    be<uint32_t> shadowColor; // RGBA
    be<float> shadowMaxDepth; // 0: 10
    be<float> shadowStartDepth;
    be<float> shadowBlurDepth;
    be<uint16_t> shadowMinBlur;
    be<uint16_t> shadowMaxBlur;
    be<uint32_t> pad;
    Sext::uid skeletonID;      // optional
    Sext::uid collmeshID;      // optional
    Sext::uid shadowTextureID; // the simple shadow's texture
    be<float> shadowTextureLength;
    be<float> shadowTextureWidth;
    be<float> shadowCalculatedLength; // used, doubled, when both texture sizes are 0
    be<float> shadowCalculatedWidth;
    be<float> shadowTextureOffsetX;
    be<float> shadowTextureOffsetZ;

    // The arrays that follow the header.
    std::span<Sext::Matrix43POD> ChildTransforms() { return Following<Sext::Matrix43POD>("childTransforms"); }
    std::span<Sext::Vector4POD> SectorPoints() { return Following<Sext::Vector4POD>("sectorPoints"); }
    std::span<SectorSpotBounds> SectorSpots() { return Following<SectorSpotBounds>("sectorSpots"); }
    std::span<Sext::uid> Geometries() { return Following<Sext::uid>("geometries"); }
    // A run of equal uids is one reference model with several instances.
    std::span<Sext::uid> RefModels() { return Following<Sext::uid>("refModels"); }
    std::span<be<uint64_t>> InstanceParamKeys() { return Following<be<uint64_t>>("instanceParamKeys"); } // ascending
    std::span<ModelInstanceParamData> InstanceParamData()
    {
        return Following<ModelInstanceParamData>("instanceParamData");
    }
    std::span<be<uint16_t>> RendGeometries() { return Following<be<uint16_t>>("rendGeometries"); }
    // Transform numbers: 0 the model's root, n child transform n - 1.
    std::span<be<uint16_t>> ChildParents() { return Following<be<uint16_t>>("childParents"); }
    std::span<be<uint16_t>> RendTransforms() { return Following<be<uint16_t>>("rendTransforms"); }
    std::span<be<uint16_t>> RefParents() { return Following<be<uint16_t>>("refParents"); }
    std::span<be<uint16_t>> RefFilters() { return Following<be<uint16_t>>("refFilters"); }
    std::span<ModelPartDefinition> Parts() { return Following<ModelPartDefinition>("parts"); }
    // 0: the reference model is merged into this one; else only its transform and collision.
    std::span<be<uint8_t>> RefFlags() { return Following<be<uint8_t>>("refFlags"); }

    template <class V>
    void VisitFields(V& v)
    {
        v("segmentedModel", segmentedModel);
        v("shadowRotate", shadowRotate);
        v("lightMask", lightMask);
        v("shadowPriority", shadowPriority);
        v("shadowColor", shadowColor);
        v("shadowMaxDepth", shadowMaxDepth);
        v("shadowStartDepth", shadowStartDepth);
        v("shadowBlurDepth", shadowBlurDepth);
        v("shadowMinBlur", shadowMinBlur);
        v("shadowMaxBlur", shadowMaxBlur);
        v("pad", pad);
        v("skeletonID", skeletonID);
        v("collmeshID", collmeshID);
        v("shadowTextureID", shadowTextureID);
        v("shadowTextureLength", shadowTextureLength);
        v("shadowTextureWidth", shadowTextureWidth);
        v("shadowCalculatedLength", shadowCalculatedLength);
        v("shadowCalculatedWidth", shadowCalculatedWidth);
        v("shadowTextureOffsetX", shadowTextureOffsetX);
        v("shadowTextureOffsetZ", shadowTextureOffsetZ);

        const bool wide = childTransformCount.get() || sectorPointCount.get() || sectorSpotCount.get();
        Fields::Tail tail(*this);
        v.Following("childTransforms", tail.Of<Sext::Matrix43POD>(wide ? 16 : 8), childTransformCount);
        v.Following("sectorPoints", tail.Of<Sext::Vector4POD>(), sectorPointCount);
        v.Following("sectorSpots", tail.Of<SectorSpotBounds>(), sectorSpotCount);
        v.Following("geometries", tail.Of<Sext::uid>(), geomCount);
        v.Following("refModels", tail.Of<Sext::uid>(), refModelInstanceCount);
        v.Following("instanceParamKeys", tail.Of<be<uint64_t>>(), instanceParamCount);
        v.Following("instanceParamData", tail.Of<ModelInstanceParamData>(), instanceParamCount.get());
        v.Following("rendGeometries", tail.Of<be<uint16_t>>(), rendCount);
        v.Following("childParents", tail.Of<be<uint16_t>>(), childTransformCount.get());
        v.Following("rendTransforms", tail.Of<be<uint16_t>>(), rendCount.get());
        v.Following("refParents", tail.Of<be<uint16_t>>(), refModelInstanceCount.get());
        v.Following("refFilters", tail.Of<be<uint16_t>>(), refModelInstanceCount.get());
        v.Following("parts", tail.Of<ModelPartDefinition>(), modelPartCount);
        v.Following("refFlags", tail.Of<be<uint8_t>>(), refModelInstanceCount.get());
    }

private:
    template <class T>
    std::span<T> Following(const char* name)
    {
        return Fields::FollowingOf<T>(*this, name);
    }
};
static_assert(sizeof(ModelPrototypeAsset) == 96);

} // namespace World
