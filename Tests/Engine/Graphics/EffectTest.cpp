// Effects: named parameters by level, techniques and their standard names,
// features by set, and the per-geometry shader contexts.
#include "Engine/Graphics/Effect.h"
#include "Tests/fixtures/ShadingObjects.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using Graphics::Effect;

// Create gets the tables in the order material, geometry, renderable, and a handle is the fifth
// value of the first entry that matches. diffuseMap is in both the geometry table (8) and the
// renderable table (32), so 8 wins and its exposure is the geometry level.
TEST(Effect, NamedParametersComeFromTheFirstLevelThatHasThem)
{
    Effect::ParamFormat material[] = {{"lightMap", 16, 1, 3, 0, 0}, {"tint", 16, 1, 0, 16, 0}};
    Effect::ParamFormat geometry[] = {{"diffuseMap", 16, 1, 3, 8, 0}};
    Effect::ParamFormat renderable[] = {{"colorMultiplier", 16, 1, 0, 4, 0}, {"diffuseMap", 16, 1, 3, 32, 0},
                                        {"alphaMultiplier", 12, 1, 0, 20, 0}};
    const Effect::ParamFormatTable formats[3] = {{material, 2, 32}, {geometry, 1, 24}, {renderable, 3, 48}};
    Effect effect;
    effect.Create(nullptr, 0, formats, nullptr, 0, 0);
    EXPECT_EQ(effect.diffuseMapHandle, 8);
    EXPECT_EQ(effect.diffuseMapExposure, Effect::EXPOSURE_GEOMETRY);
    // Handle 0 belongs to a real parameter here, so a missing one has to be told by kNoParam, not
    // by zero.
    EXPECT_EQ(effect.lightMapHandle, 0);
    EXPECT_EQ(effect.lightMapExposure, Effect::EXPOSURE_MATERIAL);
    EXPECT_EQ(effect.colorMulHandle, 4);
    EXPECT_EQ(effect.alphaMulHandle, 20);
    EXPECT_EQ(effect.textureBlendFactorHandle, Effect::kNoParam);
    EXPECT_EQ(effect.FindParam(Effect::EXPOSURE_MATERIAL, "tint"), 16);
    // A search stays in the level it is given: tint is only in the material table.
    EXPECT_EQ(effect.FindParam(Effect::EXPOSURE_GEOMETRY, "tint"), Effect::kNoParam);
    // A number picks an entry of that level's own table: entry 1 is the renderable diffuseMap, 32,
    // although the cached handle came from the geometry level. Entry 3 is one past the last.
    EXPECT_EQ(effect.FindParam(Effect::EXPOSURE_RENDERABLE, 1), 32);
    EXPECT_EQ(effect.FindParam(Effect::EXPOSURE_RENDERABLE, 3), Effect::kNoParam);
}

TEST(Effect, AStandardTechniqueNamesItsReferenceOnlyWhenItHasOne)
{
    Effect::ShaderRef refs[3];
    // Shaders are reported as indices into refs. The last two passes share refs[2] and must stay
    // adjacent, because receiveFeature takes two passes starting at passes[2].
    Effect::Pass passes[] = {{&refs[0]}, {&refs[1]}, {&refs[2]}, {&refs[2]}};
    // "shadow_cast": its colour stage draws two references; "wii": one
    // reference in both its levels; "light_receive": one feature of two passes.
    Effect::Feature castFeatures[] = {{&passes[0], 1, 0}, {&passes[1], 1, 1}};
    Effect::Feature wiiFeatures[] = {{&passes[2], 1, 0}, {&passes[3], 1, 0}};
    Effect::Feature receiveFeature = {&passes[2], 2, 0};
    Effect::LOD castLod = {castFeatures, 2};
    Effect::LOD wiiLods[] = {{&wiiFeatures[0], 1}, {&wiiFeatures[1], 1}};
    Effect::LOD receiveLod = {&receiveFeature, 1};
    // One bit for each stage a technique has. Only the colour bit is set, so the depth-first
    // lookup below finds nothing.
    const int color = 1 << Graphics::Shader::RENDER_STAGE_COLOR;
    Effect::Technique techs[3] = {};
    techs[0] = {"shadow_cast", 0, color, {}};
    techs[0].stages[Graphics::Shader::RENDER_STAGE_COLOR].lods = &castLod;
    // The second value is the highest level index: 1 for the two entries of wiiLods, 0 for the
    // techniques with a single level.
    techs[1] = {"wii", 1, color, {}};
    techs[1].stages[Graphics::Shader::RENDER_STAGE_COLOR].lods = wiiLods;
    techs[2] = {"light_receive", 0, color, {}};
    techs[2].stages[Graphics::Shader::RENDER_STAGE_COLOR].lods = &receiveLod;
    Effect::ParamFormatTable formats[3];
    Effect effect;
    effect.Create(refs, 3, formats, techs, 3, 0);
    EXPECT_EQ(effect.FindTechnique("wii"), 1);
    EXPECT_EQ(effect.FindTechnique("wireframe"), -1);
    EXPECT_EQ(effect.standardTechIndices[Effect::TECH_SHADOW_CAST], 0);
    // The technique itself is found, at index 0, but its features lead to refs[0] and refs[1], so
    // no single handle can stand for it.
    EXPECT_EQ(effect.GetStandardTechniqueHandle(Effect::TECH_SHADOW_CAST), Effect::kNoShader);
    EXPECT_EQ(effect.GetStandardTechniqueHandle(Effect::TECH_WII), 2);
    // Both passes use refs[2], so it is the number of passes, not a difference in shaders, that
    // denies the handle.
    EXPECT_EQ(effect.GetStandardTechniqueHandle(Effect::TECH_LIGHT_RECEIVE), Effect::kNoShader);
    EXPECT_EQ(effect.standardTechIndices[Effect::TECH_WIREFRAME], -1);
    // The first feature of the level whose flags hold the asked ones.
    EXPECT_EQ(effect.GetShader(0, Graphics::Shader::RENDER_STAGE_COLOR, 0, 1, 0), 1);
    // Set 0 asks for no bits, so the first feature already fits and gives refs[0]; set 1 above has
    // to pass over it to the feature with flag 1.
    EXPECT_EQ(effect.GetShader(0, Graphics::Shader::RENDER_STAGE_COLOR, 0, 0, 0), 0);
    EXPECT_EQ(effect.GetShader(0, Graphics::Shader::RENDER_STAGE_DEPTH_FIRST, 0, 0, 0), -1) << "no such stage";
    EXPECT_EQ(effect.GetShader(1, Graphics::Shader::RENDER_STAGE_COLOR, 2, 0, 0), -1) << "no such level";
}

// A set is first cut down to the bits used by the level's features, then the first feature holding
// all that remain is taken; it may hold more. Set 3 becomes 2 and finds 0x2, while set 4 finds
// 0x6.
TEST(Effect, FeaturesAreFoundByTheBitsTheLevelUses)
{
    Effect::Feature features[] = {{nullptr, 0, 0x0}, {nullptr, 0, 0x2}, {nullptr, 0, 0x6}};
    const Effect::LOD lod = {features, 3};
    // Only bits 1 and 2 are used: bit 0 of a set is ignored.
    const struct
    {
        int set;
        int found;
    } cases[] = {{0, 0}, {1, 0}, {2, 1}, {3, 1}, {4, 2}, {6, 2}, {7, 2}};
    for (const auto& c : cases)
        EXPECT_EQ(Effect::FindFeature(lod, c.set), &features[c.found]) << c.set;
    // Bits the level uses that no one feature holds together: none.
    Effect::Feature apart[] = {{nullptr, 0, 0x2}, {nullptr, 0, 0x4}};
    const Effect::LOD none = {apart, 2};
    EXPECT_EQ(Effect::FindFeature(none, 6), nullptr);
    EXPECT_EQ(Effect::FindFeature(none, 4), &apart[1]);
}

// The block holds one pointer per shader reference, then the contexts packed in reference order.
// With 8-byte pointers that is 32 + 8 + 4 = 44 bytes.
TEST(Effect, GeometryContextsFollowThePointerListAtTheirShadersAlignment)
{
    Fixtures::TestGenericShader wide(Graphics::WIISHADER_USES_PIPE);
    wide.shader.vertexStreamCount = 5; // contexts of 8 bytes
    Fixtures::TestGenericShader narrow(Graphics::WIISHADER_USES_PIPE);
    narrow.shader.vertexStreamCount = 2; // 4 bytes
    Fixtures::TestGenericShader none(Graphics::WIISHADER_USES_PIPE);
    none.shader.vertexStreamCount = 0; // no bytes: nothing is written for it
    Effect::ShaderRef refs[4];
    refs[0].shader = &wide.shader;
    refs[1].shader = nullptr;
    refs[2].shader = &narrow.shader;
    refs[3].shader = &none.shader;
    Effect::ParamFormatTable formats[3];
    Effect effect;
    effect.Create(refs, 4, formats, nullptr, 0, 0);
    int align = 0;
    const int size = effect.GetGeometryContextListSize(align);
    const int contexts = int(4 * sizeof(void*));
    EXPECT_EQ(align, 4);
    EXPECT_EQ(size, contexts + 8 + 4);
    // Exactly the size asked for, so that a write past it is caught.
    std::vector<uint8_t> block(size_t(size), 0xAB);
    auto** list = static_cast<Graphics::Shader::GeometryContext**>(
        effect.CreateGeometryContextList(block.data(), size, nullptr));
    EXPECT_EQ(reinterpret_cast<uint8_t*>(list[0]), block.data() + contexts);
    // A reference without a shader keeps its place in the pointer list but takes no context bytes,
    // so the narrow context follows directly after the wide one's 8 bytes.
    EXPECT_EQ(list[1], nullptr);
    EXPECT_EQ(reinterpret_cast<uint8_t*>(list[2]), block.data() + contexts + 8);
    // Only the first byte is cleared; the next still holds the 0xAB fill, so callers can't count
    // on the rest of a new context being zero.
    EXPECT_EQ(block[size_t(contexts)], 0) << "a generic shader's context starts cleared";
    EXPECT_EQ(block[size_t(contexts) + 1], 0xAB);
}

} // namespace
