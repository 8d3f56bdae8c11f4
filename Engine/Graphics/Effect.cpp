// Effects: creation, parameter and technique look-ups, the standard techniques,
// the per-geometry shader contexts and the depot registration.
#include "Engine/Graphics/Effect.h"

#include "Engine/Graphics/GenericShader.h"
#include "Engine/Graphics/MaterialDepot.h"
#include "Engine/Graphics/Shader.h"
#include "Engine/Memory/Rounding.h"

#include <cstring>

namespace Graphics {

// The position of a name here is its index in standardTechIndices and standardTechShaders, so
// reordering the list changes which technique each entry of those describes.
const char* const Effect::standardTechniqueNames[STANDARD_TECH_COUNT] = {
    "wireframe", "shadow_cast", "shadow_receive", "decal_receive", "light_receive", "wii",
};

namespace {

} // namespace

// The shader list and the techniques are kept by pointer, not copied, so they have to outlive the
// effect.
void Effect::Create(ShaderRef* list, int count, const ParamFormatTable formats[EXPOSURE_COUNT],
                    Technique* techniques, int techniqueCount, uint16_t flags)
{
    shaderList = list;
    shaderListSize = count;
    for (int level = 0; level < EXPOSURE_COUNT; ++level)
        params[level] = formats[level];
    techs = techniques;
    techCount = techniqueCount;
    effectFlags = flags;
    depotLodFeat = nullptr;
    depotPreprocess = nullptr;
    depotPreprocessCount = 0;
    // Searches the techniques and turns shader references into indices, so techs, techCount and
    // shaderList have to be set by now.
    ResolveStandardTechniques();

    colorMulHandle = FindParam(EXPOSURE_RENDERABLE, "colorMultiplier");
    alphaMulHandle = FindParam(EXPOSURE_RENDERABLE, "alphaMultiplier");
    textureBlendFactorHandle = FindParam(EXPOSURE_RENDERABLE, "textureBlendFactor");
    textureBlendTextureHandle = FindParam(EXPOSURE_RENDERABLE, "diffuseMap1");
    textureBlendSpecularHandle = FindParam(EXPOSURE_RENDERABLE, "specularMap1");
    // The diffuse and light maps: the first level that has them.
    const struct
    {
        const char* name;
        uint16_t& handle;
        uint8_t& exposure;
    } firstLevel[] = {{"diffuseMap", diffuseMapHandle, diffuseMapExposure},
                      {"lightMap", lightMapHandle, lightMapExposure}};
    // The entries hold references, so each assignment writes straight to the effect's own members.
    // The search stops at the first level with the name: found at level 1, the exposure stays 1
    // even if level 2 has it too.
    for (const auto& p : firstLevel)
    {
        p.handle = kNoParam;
        p.exposure = 0;
        for (int level = 0; level < EXPOSURE_COUNT && p.handle == kNoParam; ++level)
        {
            p.handle = FindParam(ExposureEnum(level), p.name);
            p.exposure = uint8_t(level);
        }
        // A failed search leaves the last level's number behind; it goes back to 0.
        if (p.handle == kNoParam)
            p.exposure = 0;
    }
}

// Returns the parameter's offset, not its place in the table. Unnamed entries are skipped, the
// first match wins, and kNoParam means the level has no such parameter.
uint16_t Effect::FindParam(ExposureEnum level, const char* name) const
{
    const ParamFormatTable& table = params[level];
    for (int i = 0; i < table.count; ++i)
    {
        if (table.formats[i].name && std::strcmp(table.formats[i].name, name) == 0)
            return table.formats[i].offset;
    }
    return kNoParam;
}

uint16_t Effect::FindParam(ExposureEnum level, int index) const
{
    const ParamFormatTable& table = params[level];
    return index >= 0 && index < table.count ? table.formats[index].offset : kNoParam;
}

int Effect::FindTechnique(const char* name) const
{
    for (int t = 0; t < techCount; ++t)
    {
        if (techs[t].name && std::strcmp(techs[t].name, name) == 0)
            return t;
    }
    return -1;
}

int Effect::GetShader(const Feature* feature, int pass) const
{
    if (!feature || pass < 0 || pass >= feature->passCount)
        return -1;
    // The distance from the start of shaderList is the reference's index, which holds only while
    // the passes point into that same array.
    return int(feature->passes[pass].shaderRef - shaderList);
}

int Effect::GetShader(int technique, int stage, int lod, uint32_t featureFlags, int pass) const
{
    if (technique < 0 || technique >= techCount || stage < 0 || stage >= Technique::kStageCount)
        return -1;
    const Technique& tech = techs[technique];
    const LOD* levels = tech.Levels(stage);
    // lodMax is the last valid level, not a count, so lod equal to it is accepted.
    if (!levels || lod < 0 || lod > tech.lodMax)
        return -1;
    const LOD& level = levels[lod];
    for (int f = 0; f < level.featureCount; ++f)
    {
        // The first feature having all the requested flags is taken, extra flags allowed; zero
        // flags match the first feature. If that feature lacks the pass, the result is -1 and
        // later features are not tried.
        if ((level.features[f].featureFlags & featureFlags) == featureFlags)
            return GetShader(&level.features[f], pass);
    }
    return -1;
}

const Effect::Feature* Effect::FindFeature(const LOD& lod, int featureSet)
{
    uint32_t mask = 0;
    for (int f = 0; f < lod.featureCount; ++f)
        mask |= lod.features[f].featureFlags;
    // Flags that no feature of this level offers are dropped, so they cannot spoil the match.
    // Asked for 1101 where the features offer 0001 and 0101, it looks for 0101 and returns the
    // second. When the remaining flags are spread over several features and none has them all, the
    // result is null.
    const uint32_t wanted = uint32_t(featureSet) & mask;
    for (int f = 0; f < lod.featureCount; ++f)
    {
        if ((lod.features[f].featureFlags & wanted) == wanted)
            return &lod.features[f];
    }
    return nullptr;
}

// A standard technique names a single reference when every feature of every
// level of each stage it has draws at most one pass, all through the same
// reference.
void Effect::ResolveStandardTechniques()
{
    for (int i = 0; i < STANDARD_TECH_COUNT; ++i)
    {
        const int t = FindTechnique(standardTechniqueNames[i]);
        standardTechIndices[i] = int8_t(t);
        standardTechShaders[i] = kNoShader;
        if (t < 0)
            continue;
        const Technique& tech = techs[t];
        int found = -1;
        // Cleared by the first feature with several passes or the first differing reference, which
        // also ends all the loops.
        bool single = true;
        for (int stage = 0; stage < Technique::kStageCount && single; ++stage)
        {
            const LOD* levels = tech.Levels(stage);
            for (int lod = 0; levels && lod <= tech.lodMax && single; ++lod)
            {
                for (int f = 0; f < levels[lod].featureCount && single; ++f)
                {
                    const Feature& feature = levels[lod].features[f];
                    if (feature.passCount > 1)
                        single = false;
                    for (int p = 0; p < feature.passCount && single; ++p)
                    {
                        const int ref = GetShader(&feature, p);
                        if (found >= 0 && ref != found)
                            single = false;
                        found = ref;
                    }
                }
            }
        }
        // `found` is still -1 when the technique draws no pass at all. Then, and for an index of
        // kMaxShaderRefs or more, the entry stays kNoShader.
        if (single && found >= 0 && found < kMaxShaderRefs)
            standardTechShaders[i] = uint8_t(found);
    }
}

// Measures the block CreateGeometryContextList fills: one pointer per shader reference, then each
// context at its own alignment. With three references and 4-byte pointers, the table takes 12
// bytes; a 20-byte context aligned to 32 starts at 32 and ends at 52. References without a shader
// take only their pointer.
int Effect::GetGeometryContextListSize(int& align) const
{
    align = 4;
    int size = int(sizeof(Shader::GeometryContext*)) * shaderListSize;
    for (int i = 0; i < shaderListSize; ++i)
    {
        const Shader* shader = shaderList[i].shader;
        if (!shader)
            continue;
        int a = 4;
        const int bytes = shader->GetGeometrySize(a);
        align = a > align ? a : align;
        size = Memory::RoundUp(size, a) + bytes;
    }
    return size;
}

// Walks the shaders in the same order and with the same rounding as GetGeometryContextListSize, so
// the two have to change together. Offsets are rounded, not addresses, so `memory` itself must
// have the alignment reported there.
void* Effect::CreateGeometryContextList(void* memory, int size, const uint8_t* data) const
{
    auto* list = static_cast<Shader::GeometryContext**>(memory);
    auto* base = static_cast<uint8_t*>(memory);
    int used = int(sizeof(Shader::GeometryContext*)) * shaderListSize;
    for (int i = 0; i < shaderListSize; ++i)
    {
        list[i] = nullptr;
        Shader* shader = shaderList[i].shader;
        if (!shader)
            continue;
        int a = 4;
        const int bytes = shader->GetGeometrySize(a);
        used = Memory::RoundUp(used, a);
        if (used + bytes > size)
            break;
        list[i] = shader->CreateGeometryContext(data, base + used, bytes);
        used += bytes;
        // `data` holds one byte per vertex stream, shader after shader, so each context starts
        // reading where the previous shader's streams end.
        if (data)
            data += shader->vertexStreamCount;
    }
    return memory;
}

void Effect::RenderAttach()
{
    if (MaterialDepot::g_instance)
        MaterialDepot::g_instance->AddEffect(this);
}

void Effect::RenderDetach()
{
    if (MaterialDepot::g_instance)
        MaterialDepot::g_instance->RemoveEffect(this);
}

const World::Wii_GeometryStateOp* Effect::GetWiiGeomStateOp() const
{
    const Shader* shader = shaderListSize > 0 ? shaderList[0].shader : nullptr;
    // The node type is checked before the cast, since geomOps is reached through GenericShader.
    // Only the first reference is looked at, whatever shaders follow it.
    if (!shader || shader->GetNodeType() != T_GenericShader)
        return nullptr;
    return static_cast<const GenericShader*>(shader)->geomOps.GeometryOp();
}

} // namespace Graphics
