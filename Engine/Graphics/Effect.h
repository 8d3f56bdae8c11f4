// Graphics::Effect: a set of shader references with parameter layouts and
// techniques. The render core reads the references' shaders, the pass lookups
// the material depot builds for every technique, and the offsets of the
// parameters a renderable changes; effects are made from their asset records
// with the shaders.
#pragma once

#include "Engine/Graphics/Node.h"
#include "Shared/Container/NodeList.h"

#include <cstdint>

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
    // Parameter data: a block of values addressed by byte offsets.
    struct ParamData
    {
        template <class T>
        T* GetArray(uint16_t offset)
        {
            return reinterpret_cast<T*>(reinterpret_cast<uint8_t*>(this) + offset);
        }
    };

    struct ShaderRef
    {
        Shader* shader = nullptr;
        RenderMode* renderMode = nullptr;
        uint8_t* paramIndices[3] = {};
        uint16_t* paramOffsets[3] = {};
        uint8_t paramCount[3] = {};
        uint32_t shaderRefKey = 0; // from the material depot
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

    static constexpr uint16_t kNoParam = 0xFFFF;
    static constexpr uint8_t kNoShader = 0xFF;

    Effect() : Node(T_Effect) {}

    Shader* GetShaderObject(uint8_t i) const { return shaderList[i].shader; }
    uint8_t GetStandardTechniqueHandle(StandardTechniqueEnum t) const { return standardTechShaders[t]; }

    const EffectLodFeatureLookup* depotLodFeat = nullptr; // one per technique, built by the depot
    int depotPreprocessCount = 0;
    const EffectPreprocessLookup* depotPreprocess = nullptr;
    ShaderRef* shaderList = nullptr;
    int shaderListSize = 0;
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
};

} // namespace Graphics
