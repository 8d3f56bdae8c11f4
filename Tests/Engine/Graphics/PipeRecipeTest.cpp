// The combiner recipes: which generators and stages the shader flags, texture
// kinds and counts choose, the bump kinds, what is sent to the graphics
// library, and recipes that would need more than the hardware's eight.
#include "Engine/Graphics/WiiPipeConfig.h"
#include "Platform/GX/GXState.h"
#include "Tests/fixtures/ReportCapture.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <vector>

namespace {

using Graphics::WiiPipeConfig;
using ::testing::ElementsAreArray;

// Copies only the stages in use, so a wrong count fails the comparison as surely as a wrong stage.
// Widening to int also makes a failure print numbers.
std::vector<int> StagesOf(const WiiPipeConfig& c)
{
    return std::vector<int>(c.tevStage, c.tevStage + c.tevStageCount);
}

// Order counts here: an entry's position is the texture coordinate it feeds.
std::vector<int> GeneratorsOf(const WiiPipeConfig& c)
{
    return std::vector<int>(c.texCoord, c.texCoord + c.texCoordCount);
}

// One choice of inputs and the recipe expected from it. In t1, lightMapCount and envCount -1
// stands for none, and in t0 for no diffuse texture; a bumpStage of -1 means that the recipe has
// no bump stage.
struct RecipeCase
{
    const char* what;
    unsigned flags;
    uint8_t uvMapping;
    int8_t t0, t1, lightMapCount, envCount;
    std::vector<int> stages, generators;
    int channels, bumpStage;
};

TEST(PipeRecipe, StagesAndGeneratorsFollowTheFlagsAndTextureKinds)
{
    using namespace Graphics;
    // bumpStage is a position in the stage list, not a stage number. In the case with stages 4,
    // 68, 69, 61 the bump pair is 68 and 69, so the expected value is 1, the position of 68.
    const RecipeCase cases[] = {
        {"unlit diffuse, file type 0", WIISHADER_DIFFUSE, 1, 0, -1, -1, -1, {4}, {0}, 1, -1},
        {"with vertex colour: doubled", WIISHADER_DIFFUSE | WIISHADER_VERTEX_COLOR, 1, 0, -1, -1, -1, {5}, {0}, 1, -1},
        {"vertex-lit, file type 2: the second stage lowered",
         WIISHADER_DIFFUSE | WIISHADER_VERTEX_LIT, 1, 2, -1, -1, -1, {25, 38, 42}, {0}, 1, -1},
        {"dual-paraboloid environment", WIISHADER_DIFFUSE | WIISHADER_ENV_MAP, 1, 0, -1, -1, 2, {4, 72, 73},
         {0, 9, 10}, 2, -1},
        {"environment of one texture with bump: the bump pair first",
         WIISHADER_DIFFUSE | WIISHADER_ENV_MAP | WIISHADER_BUMP, 1, 0, -1, -1, 1, {4, 68, 69, 61}, {0, 7, 8, 6}, 1, 1},
        {"single stage, diffuse of file type 1",
         WIISHADER_SINGLE_STAGE | WIISHADER_DIFFUSE | WIISHADER_VERTEX_LIT | WIISHADER_LIGHT_KIT | WIISHADER_BUMP |
             WIISHADER_ENV_MAP,
         1, 1, -1, -1, 1, {78}, {0, 3, 7, 8, 6}, 1, -1},
        {"single stage without a diffuse texture", WIISHADER_SINGLE_STAGE | WIISHADER_LIGHT_KIT, 1, 0, -1, -1, -1, {0},
         {0, 3}, 1, -1},
        {"three UV sets, the first two through their matrices",
         WIISHADER_DIFFUSE | WIISHADER_UV0_MATRIX | WIISHADER_UV1_MATRIX, 3, 0, -1, -1, -1, {4}, {12, 13, 2}, 1, -1},
        {"no diffuse texture, vertex-lit with a light kit", WIISHADER_VERTEX_LIT | WIISHADER_LIGHT_KIT, 1, -1, -1, -1,
         -1, {29, 32}, {0, 3}, 2, -1},
        {"blend map of two layers", WIISHADER_DIFFUSE | WIISHADER_BLEND_MAP | WIISHADER_SECOND_LAYER, 2, 0, 1, -1, -1,
         {6, 11, 14, 16, 75}, {0, 1}, 1, -1},
        {"light map of two textures on a lit shader, unit look-up",
         WIISHADER_DIFFUSE | WIISHADER_VERTEX_LIT | WIISHADER_UNIT_LOOKUP, 1, 0, -1, 2, -1, {25, 39, 33, 70}, {0, 2}, 1,
         -1},
    };
    for (const RecipeCase& c : cases)
    {
        SCOPED_TRACE(c.what);
        WiiPipeConfig config;
        // The generators come from this call and the stages from the next. Both must get the same
        // flags and environment count, or a stage could ask for a coordinate that was never
        // generated.
        config.InitTexCoords(c.flags, c.uvMapping, c.envCount);
        config.InitShader(c.flags, c.t0, c.t1, c.lightMapCount, c.envCount);
        EXPECT_THAT(StagesOf(config), ElementsAreArray(c.stages));
        EXPECT_THAT(GeneratorsOf(config), ElementsAreArray(c.generators));
        EXPECT_EQ(config.lightChannelCount, c.channels);
        EXPECT_EQ(config.bumpMapStage, c.bumpStage);
    }
}

TEST(PipeRecipe, BumpKinds)
{
    using namespace Graphics;
    // Without the bump flag neither kind is on. One environment texture gives the environment
    // bump, even beside a light kit. With two environment textures or none, the light kit gives
    // the light bump, and two without a kit give neither.
    const struct
    {
        unsigned flags;
        int8_t envCount;
        bool light, env;
    } cases[] = {
        {WIISHADER_ENV_MAP | WIISHADER_LIGHT_KIT, 1, false, false},
        {WIISHADER_BUMP | WIISHADER_ENV_MAP, 1, false, true},
        {WIISHADER_BUMP | WIISHADER_ENV_MAP | WIISHADER_LIGHT_KIT, 1, false, true},
        {WIISHADER_BUMP | WIISHADER_ENV_MAP | WIISHADER_LIGHT_KIT, 2, true, false},
        {WIISHADER_BUMP | WIISHADER_LIGHT_KIT, -1, true, false},
        {WIISHADER_BUMP | WIISHADER_ENV_MAP, 2, false, false},
    };
    for (const auto& c : cases)
    {
        // Both start true, so a result the function failed to write would show up in the rows that
        // expect false.
        bool light = true, env = true;
        WiiHasBump(light, env, c.flags, c.envCount);
        EXPECT_EQ(light, c.light) << std::hex << c.flags << " env " << int(c.envCount);
        EXPECT_EQ(env, c.env) << std::hex << c.flags << " env " << int(c.envCount);
    }
}

TEST(PipeRecipe, RecipesPastTheHardwareKeepTheirFirstEightAndSaySo)
{
    using namespace Graphics;
    {
        // Light bump, a lit kit and two blended layers of file type 1: nine stages
        // before the light map's and the unit look-up's.
        const unsigned flags = WIISHADER_DIFFUSE | WIISHADER_VERTEX_LIT | WIISHADER_LIGHT_KIT | WIISHADER_BLEND_MAP |
                               WIISHADER_SECOND_LAYER | WIISHADER_BUMP | WIISHADER_UNIT_LOOKUP;
        Fixtures::ReportCapture reports;
        WiiPipeConfig config;
        // Only stages are checked in this block, so the generators are not set up first.
        config.InitShader(flags, 1, 1, 2, -1);
        // The list is cut at its end: what comes first is kept, and the bump pair 34 and 35 leads,
        // which is why bumpMapStage is 0.
        EXPECT_THAT(StagesOf(config), ElementsAreArray({34, 35, 29, 30, 48, 49, 54, 55}));
        EXPECT_EQ(config.bumpMapStage, 0) << "the bump stages survive";
        EXPECT_NE(reports.text.find("need more than 8 combiner stages"), std::string::npos) << reports.text;
    }
    {
        // Three UV sets, the unit look-up, the light bump pair, the kit's normal
        // and a dual paraboloid: nine generators.
        const unsigned flags = WIISHADER_LIGHT_KIT | WIISHADER_ENV_MAP | WIISHADER_BUMP | WIISHADER_UNIT_LOOKUP;
        Fixtures::ReportCapture reports;
        WiiPipeConfig config;
        config.InitTexCoords(flags, 3, 2);
        // Kind 2 appears twice, once for the third UV set and once for the unit look-up. The front
        // paraboloid, 9, takes the last place and the back one, 10, is dropped.
        EXPECT_THAT(GeneratorsOf(config), ElementsAreArray({0, 1, 2, 2, 4, 5, 3, 9}));
        // texMapping leads from a kind of coordinate to its place among the generators, here the
        // eighth, counted from 0. A kind that was dropped maps to kNoCoord.
        EXPECT_EQ(config.texMapping[Graphics::WIICOORD_PARABOLOID_FRONT], 7);
        EXPECT_EQ(config.texMapping[Graphics::WIICOORD_PARABOLOID_BACK], WiiPipeConfig::kNoCoord);
        EXPECT_NE(reports.text.find("need more than 8 texture-coordinate generators"), std::string::npos)
            << reports.text;
        // A stage of the coordinate that found no generator reads none.
        GX::ResetState();
        // The same config is used on purpose: the mapping left by InitTexCoords above decides
        // which coordinate each stage is given.
        config.InitShader(flags, -1, -1, -1, 2);
        config.ApplyTevOrder();
        const GX::Config& gx = GX::State().config;
        const int last = config.tevStageCount - 1;
        // Stages 72 and 73 are the paraboloid pair, so the last one is the stage whose coordinate
        // was dropped. It still names its texture map, but its coordinate must be the null one and
        // not an index taken from kNoCoord.
        ASSERT_EQ(config.tevStage[last], 73);
        EXPECT_EQ(gx.tev[last].texCoord, GX_TEXCOORD_NULL);
        EXPECT_EQ(gx.tev[last].texMap, GX_TEXMAP5);
    }
}

TEST(PipeRecipe, TheChoiceIsSentToTheGraphicsLibrary)
{
    using namespace Graphics;
    // The library's state is shared by the whole program, so it is cleared first; what is read
    // below then comes from this test's calls.
    GX::ResetState();
    WiiPipeConfig config;
    const unsigned flags = WIISHADER_DIFFUSE | WIISHADER_ENV_MAP | WIISHADER_BUMP | WIISHADER_VERTEX_COLOR;
    config.InitTexCoords(flags, 1, 1);
    config.InitShader(flags, 0, -1, -1, 1);
    // The Init calls only fill the config; these three send it on. They must come after both Init
    // calls.
    config.ApplyTexCoords();
    config.ApplyShader();
    config.ApplyTevOrder();
    const GX::Config& gx = GX::State().config;
    // The vertex colour doubles the environment stage, not the base: 4 61+1 after the bump pair.
    ASSERT_THAT(StagesOf(config), ElementsAreArray({4, 68, 69, 62}));
    ASSERT_EQ(gx.numTevStages, 4);
    ASSERT_EQ(gx.numTexGens, 4);
    const GX::TevStageConfig& base = gx.tev[0];
    // The inputs stand in the order a, b, c, d of the combiner's d + (1 - c) * a + c * b. With a
    // and d zero, the result is texture times rasterised colour.
    EXPECT_THAT(base.colorIn, ElementsAreArray({GX_CC_ZERO, GX_CC_TEXC, GX_CC_RASC, GX_CC_ZERO}));
    EXPECT_THAT(base.alphaIn, ElementsAreArray({GX_CA_ZERO, GX_CA_TEXA, GX_CA_RASA, GX_CA_ZERO}));
    EXPECT_EQ(base.texMap, GX_TEXMAP0);
    EXPECT_EQ(base.texCoord, GX_TEXCOORD0);
    EXPECT_EQ(base.channel, GX_COLOR0A0);
    // Index 3 is stage 62, after the base and the two bump stages.
    const GX::TevStageConfig& env = gx.tev[3];
    EXPECT_THAT(env.colorIn, ElementsAreArray({GX_CC_ZERO, GX_CC_TEXC, GX_CC_RASC, GX_CC_CPREV}));
    // The scale applies to the whole sum, so the previous stage's colour is doubled together with
    // the environment. Doubling the base as well would count the vertex colour twice.
    EXPECT_EQ(env.color.scale, GX_CS_SCALE_2);
    EXPECT_EQ(env.texMap, GX_TEXMAP4);
    // The generators for these inputs are 0, 7, 8, 6, and the environment normal, 6, is the
    // fourth.
    EXPECT_EQ(env.texCoord, GX_TEXCOORD3) << "the environment normal's coordinate";
    // The environment normal: normal through texture matrix 0 and post-matrix 76, normalised.
    EXPECT_EQ(gx.texGen[3].src, GX_TG_NRM);
    EXPECT_TRUE(gx.texGen[3].normalize);
    EXPECT_EQ(GX::State().texGenPost[3], 76);
    EXPECT_EQ(GX::State().texGenMtx[3], GX_TEXMTX0);
    // The bump: one indirect stage over the diffuse coordinate and the bump map.
    EXPECT_EQ(gx.numIndStages, 1);
    EXPECT_EQ(gx.ind[0].texMap, GX_TEXMAP5);
    EXPECT_EQ(gx.ind[0].texCoord, GX_TEXCOORD0);
    // Stage 1 is the first of the bump pair, so it has to use an indirect matrix.
    EXPECT_NE(gx.tev[1].indMtx, GX_ITM_OFF);
    // Switching the bump off makes the three stages direct again.
    config.ResetIndirect();
    EXPECT_EQ(config.bumpMapStage, -1);
    EXPECT_EQ(GX::State().config.numIndStages, 0);
    // Covers the bump pair and the environment stage after it; one left indirect would still refer
    // to an indirect stage that is no longer counted.
    for (int s = 1; s <= 3; ++s)
        EXPECT_EQ(GX::State().config.tev[s].indMtx, GX_ITM_OFF) << s;
}

} // namespace
