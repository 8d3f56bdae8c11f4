// Graphics::Effect: a set of shader references with parameter layouts at three
// levels (material, geometry, renderable) and techniques (per render stage and
// level of detail, features of passes). The material depot builds every
// technique's pass lookups when the effect is attached; effects are made from
// their asset records with the shaders.
#pragma once

#include "Engine/Graphics/Node.h"
#include "Shared/Container/NodeList.h"

#include <cstdint>

namespace World {
struct Wii_GeometryStateOp;
}

namespace Graphics {

class RenderMode;
class Shader;

// The passes a renderable draws in one case of its technique: `count` entries of
// the material's pass list from `offset`; whether a depth-first pass is among
// them and whether the effect requires it.
struct EffectLodFeatureEntry
{
    uint8_t count;
    uint8_t offset;
    uint8_t hasDepthFirst;
    uint8_t requireDepthFirst;
};

// One technique's cases, indexed [level of detail 0-1][feature set 0-7][alpha 0-1].
// The feature set a draw uses is the number of point and spot lights (halved)
// that reach the renderable.
struct EffectLodFeatureLookup
{
    EffectLodFeatureEntry entries[2][8][2];
};

// One depot pass candidate of an effect.
struct EffectPreprocessLookup
{
    uint8_t techIndex, lodIndex, featureSet, isAlpha, stageID, passIndex, shaderHandle, pad;
};

class Effect : public Node, public Util::NodeHeader
{
public:
    // The three parameter levels.
    enum ExposureEnum
    {
        EXPOSURE_MATERIAL = 0,
        EXPOSURE_GEOMETRY = 1,
        EXPOSURE_RENDERABLE = 2,
        EXPOSURE_COUNT = 3,
    };

    // Parameter data: a block of values addressed by byte offsets.
    struct ParamData
    {
        template <class T>
        T* GetArray(uint16_t offset)
        {
            return reinterpret_cast<T*>(reinterpret_cast<uint8_t*>(this) + offset);
        }
    };

    struct ParamFormat
    {
        const char* name;
        uint16_t size;   // bytes
        uint8_t count;
        uint8_t type;
        uint16_t offset; // in the parameter data
        uint16_t pad2;
    };

    struct ParamFormatTable
    {
        ParamFormat* formats = nullptr;
        int count = 0;
        int dataSize = 0; // bytes of the parameter data
    };

    struct ShaderRef
    {
        Shader* shader = nullptr;
        RenderMode* renderMode = nullptr;
        uint8_t* paramIndices[EXPOSURE_COUNT] = {};
        uint16_t* paramOffsets[EXPOSURE_COUNT] = {}; // parallel to the indices: offsets in each level's data
        uint8_t paramCount[EXPOSURE_COUNT] = {};
        uint32_t shaderRefKey = 0; // from the material depot
    };

    struct Pass
    {
        ShaderRef* shaderRef;
    };

    struct Feature
    {
        Pass* passes;
        int passCount;
        uint32_t featureFlags;
    };

    struct LOD
    {
        Feature* features;
        int featureCount;
    };

    struct RenderStageEntry
    {
        LOD* lods; // lodMax + 1 levels; null when the technique lacks the stage
    };

    struct Technique
    {
        static constexpr int kStageCount = 4; // Shader::MAX_RENDER_STAGE

        const char* name;
        int lodMax;
        int renderStageFlags; // bit per Shader::RenderStage
        RenderStageEntry stages[kStageCount];

        // The stage's levels, or null when the technique has not the stage.
        const LOD* Levels(int stage) const
        {
            return (renderStageFlags & (1 << stage)) ? stages[stage].lods : nullptr;
        }
    };

    // Standard technique names, by index.
    enum StandardTechniqueEnum
    {
        TECH_WIREFRAME,
        TECH_SHADOW_CAST,
        TECH_SHADOW_RECEIVE,
        TECH_DECAL_RECEIVE,
        TECH_LIGHT_RECEIVE,
        TECH_WII,
        STANDARD_TECH_COUNT
    };
    static const char* const standardTechniqueNames[STANDARD_TECH_COUNT];

    static constexpr uint16_t kNoParam = 0xFFFF;
    static constexpr uint8_t kNoShader = 0xFF;
    // A reference is named by a byte.
    static constexpr int kMaxShaderRefs = 256;

    Effect() : Node(T_Effect) { prev = next = nullptr; }

    // Stores the references, formats (three tables, copied) and techniques,
    // resolves the standard techniques and finds the named parameters. The
    // depot's lookups are built when the effect is attached.
    void Create(ShaderRef* list, int count, const ParamFormatTable formats[EXPOSURE_COUNT], Technique* techniques,
                int techniqueCount, uint16_t flags);

    // The offset of the first format of `level` named `name`, kNoParam when none.
    uint16_t FindParam(ExposureEnum level, const char* name) const;
    // The offset of the index-th format of `level`, kNoParam out of range.
    uint16_t FindParam(ExposureEnum level, int index) const;
    // The first technique named `name`, -1 when none.
    int FindTechnique(const char* name) const;
    uint8_t GetStandardTechniqueHandle(StandardTechniqueEnum t) const { return standardTechShaders[t]; }
    Shader* GetShaderObject(uint8_t i) const { return i < shaderListSize ? shaderList[i].shader : nullptr; }
    RenderMode* GetRenderMode(uint8_t i) const { return i < shaderListSize ? shaderList[i].renderMode : nullptr; }
    // The index in shaderList of pass `pass` of a feature.
    int GetShader(const Feature* feature, int pass) const;
    // In that stage's level, the first feature whose flags contain
    // featureFlags, and its pass's reference index; -1 when there is none.
    int GetShader(int technique, int stage, int lod, uint32_t featureFlags, int pass) const;
    // The first feature of the level whose flags contain featureSet's bits that
    // any feature of the level has; null when none does.
    static const Feature* FindFeature(const LOD& lod, int featureSet);

    // A block per geometry: the pointers to the references' shader contexts,
    // then each context at its shader's alignment. align: the largest, at least 4.
    int GetGeometryContextListSize(int& align) const;
    void* CreateGeometryContextList(void* memory, int size, const uint8_t* data) const;

    // Registers with the material depot, and leaves it.
    void RenderAttach() override;
    void RenderDetach() override;

    // The geometry state op of reference 0's shader when it is a generic shader.
    const World::Wii_GeometryStateOp* GetWiiGeomStateOp() const;

    const EffectLodFeatureLookup* depotLodFeat = nullptr; // one per technique, built by the depot
    int depotPreprocessCount = 0;
    const EffectPreprocessLookup* depotPreprocess = nullptr;
    ShaderRef* shaderList = nullptr;
    int shaderListSize = 0;
    ParamFormatTable params[EXPOSURE_COUNT];
    Technique* techs = nullptr;
    int techCount = 0;
    int8_t standardTechIndices[STANDARD_TECH_COUNT] = {-1, -1, -1, -1, -1, -1};
    uint8_t standardTechShaders[STANDARD_TECH_COUNT] = {kNoShader, kNoShader, kNoShader,
                                                        kNoShader, kNoShader, kNoShader};
    uint16_t effectFlags = 0; // bit 0: opaque passes include the depth-first stage
    // Byte offsets of named parameters in the parameter data, kNoParam when absent.
    uint16_t colorMulHandle = kNoParam;
    uint16_t alphaMulHandle = kNoParam;
    uint16_t diffuseMapHandle = kNoParam;
    uint16_t lightMapHandle = kNoParam;
    uint16_t textureBlendFactorHandle = kNoParam;
    uint16_t textureBlendTextureHandle = kNoParam;
    uint16_t textureBlendSpecularHandle = kNoParam;
    uint8_t diffuseMapExposure = 0, lightMapExposure = 0; // the level where each was found

private:
    void ResolveStandardTechniques();
};

} // namespace Graphics
