// Effect records (type Effect): the parameter formats of the three parameter
// levels, then, from the first multiple of 8 past the 36-byte header, the shader
// references, techniques, features, levels of detail and passes.
#pragma once

#include "Schema/World/MaterialAsset.h"

namespace World {

// A shader reference of an effect: for each parameter level, the indices of the
// level's formats that the shader takes.
struct EffectShaderAsset
{
    Sext::uid shaderID;
    Sext::uid renderModeID; // 0: the shader's default render mode
    Pointer32<be<uint8_t>> paramIndices[3];
    be<uint8_t> paramCount[3];
    be<uint8_t> pad;

    template <class V>
    void VisitFields(V& v)
    {
        v("shaderID", shaderID);
        v("renderModeID", renderModeID);
        v.Counted("materialParamIndices", paramIndices[0], paramCount[0]);
        v.Counted("geometryParamIndices", paramIndices[1], paramCount[1]);
        v.Counted("renderableParamIndices", paramIndices[2], paramCount[2]);
        v("pad", pad);
    }
};
static_assert(sizeof(EffectShaderAsset) == 32);

struct EffectTechniqueAsset
{
    Pointer32<char> name;
    be<uint8_t> stages[4]; // not read: the levels of detail are laid out consecutively
    be<uint8_t> lodMax;
    be<uint8_t> renderStageFlags;
    be<uint8_t> pad[2];

    QX_FIELDS(name, stages, lodMax, renderStageFlags, pad)
};
static_assert(sizeof(EffectTechniqueAsset) == 12);

struct EffectFeatureAsset
{
    be<uint16_t> passIndex; // first pass
    be<uint8_t> passCount;
    be<uint8_t> pad;
    be<uint32_t> featureFlags;

    QX_FIELDS(passIndex, passCount, pad, featureFlags)
};
static_assert(sizeof(EffectFeatureAsset) == 8);

struct EffectLODAsset
{
    be<uint16_t> featureIndex; // first feature
    be<uint16_t> featureCount;

    QX_FIELDS(featureIndex, featureCount)
};
static_assert(sizeof(EffectLODAsset) == 4);

struct EffectPassAsset
{
    be<uint16_t> shaderIndex; // into the shader references

    QX_FIELDS(shaderIndex)
};
static_assert(sizeof(EffectPassAsset) == 2);

struct EffectAsset
{
    enum ParamLevel
    {
        LEVEL_MATERIAL = 0,
        LEVEL_GEOMETRY = 1,
        LEVEL_RENDERABLE = 2,
    };

    MaterialParamFormatTableAsset paramFormats[3]; // by ParamLevel
    be<uint8_t> techCount;
    be<uint8_t> lodCount;
    be<uint16_t> featureCount;
    be<uint16_t> passCount;
    be<uint16_t> shaderCount;
    be<uint16_t> effectFlags;
    be<uint16_t> pad;

    std::span<EffectShaderAsset> Shaders() { return Fields::FollowingOf<EffectShaderAsset>(*this, "shaders"); }
    std::span<EffectTechniqueAsset> Techniques()
    {
        return Fields::FollowingOf<EffectTechniqueAsset>(*this, "techniques");
    }
    std::span<EffectFeatureAsset> Features() { return Fields::FollowingOf<EffectFeatureAsset>(*this, "features"); }
    std::span<EffectLODAsset> LODs() { return Fields::FollowingOf<EffectLODAsset>(*this, "lods"); }
    std::span<EffectPassAsset> Passes() { return Fields::FollowingOf<EffectPassAsset>(*this, "passes"); }

    template <class V>
    void VisitFields(V& v)
    {
        v("paramFormats", paramFormats);
        v("effectFlags", effectFlags);
        v("pad", pad);
        Fields::Tail tail(*this);
        v.Following("shaders", tail.Of<EffectShaderAsset>(8), shaderCount);
        v.Following("techniques", tail.Of<EffectTechniqueAsset>(), techCount);
        v.Following("features", tail.Of<EffectFeatureAsset>(), featureCount);
        v.Following("lods", tail.Of<EffectLODAsset>(), lodCount);
        v.Following("passes", tail.Of<EffectPassAsset>(), passCount);
    }
};
static_assert(sizeof(EffectAsset) == 36);

} // namespace World
