// Every combiner recipe the generic shader's pipe can choose, sent to the
// graphics library by the pipe's own calls and drawn on GL and on the CPU
// reference, lit through the spot curve: every pixel agrees within one step
// per channel (but those a colour's rounding tie reaches).
#include "Engine/Graphics/WiiPipeConfig.h"
#include "Tests/Platform/GX/GXTestScene.h"
#include "Tests/fixtures/ReportCapture.h"

#include <gtest/gtest.h>

#include <set>
#include <sstream>
#include <vector>

namespace {

using namespace Graphics;

// What the pipe's choice depends on.
struct RecipeInputs
{
    unsigned flags;
    int8_t diffuseType, diffuseType1, lightMapCount, envCount;
    uint8_t uvMapping;
};

std::string Describe(const RecipeInputs& in, const WiiPipeConfig& c)
{
    std::ostringstream s;
    s << "flags 0x" << std::hex << in.flags << std::dec << ", texture kinds " << int(in.diffuseType) << "/"
      << int(in.diffuseType1) << ", light map " << int(in.lightMapCount) << ", environment " << int(in.envCount)
      << ", UV sets " << int(in.uvMapping) << ": stages";
    for (int i = 0; i < c.tevStageCount; ++i)
        s << " " << int(c.tevStage[i]);
    s << ", generators";
    for (int i = 0; i < c.texCoordCount; ++i)
        s << " " << int(c.texCoord[i]);
    return s.str();
}

// Recipes that between them use every stage and generator of the tables the
// pipe can choose: over the flags the recipes read and the texture kinds and
// counts, each choice kept when it uses a stage or generator no kept one does.
std::vector<RecipeInputs> CoveringRecipes()
{
    const unsigned kFlags[] = {WIISHADER_DIFFUSE,         WIISHADER_VERTEX_LIT,     WIISHADER_ENV_MAP,
                               WIISHADER_BASE_STAGE,      WIISHADER_ENV_ADD_KONST,  WIISHADER_VERTEX_COLOR,
                               WIISHADER_LIGHT_KIT,       WIISHADER_UNIT_LOOKUP,    WIISHADER_DOUBLE_NO_VTXCOLOR,
                               WIISHADER_SECOND_LAYER,    WIISHADER_BLEND_MAP,      WIISHADER_BLEND_FACTOR,
                               WIISHADER_SINGLE_STAGE,    WIISHADER_BUMP,           WIISHADER_UV0_MATRIX,
                               WIISHADER_UV1_MATRIX};
    const int8_t kKinds[] = {-1, 0, 1, 2, 3};
    const int8_t kCounts[] = {-1, 1, 2};
    std::set<int> stages, generators;
    std::vector<RecipeInputs> out;
    Fixtures::ReportCapture quiet; // recipes past the hardware's eight say so
    const unsigned combos = 1u << std::size(kFlags);
    for (unsigned bits = 0; bits < combos; ++bits)
    {
        unsigned flags = 0;
        for (size_t b = 0; b < std::size(kFlags); ++b)
            flags |= (bits >> b) & 1 ? kFlags[b] : 0;
        for (int8_t t0 : kKinds)
        {
            for (int8_t t1 : kKinds)
            {
                if (t1 != -1 && !(flags & WIISHADER_SECOND_LAYER))
                    continue;
                for (int8_t light : kCounts)
                {
                    for (int8_t env : kCounts)
                    {
                        if (env != -1 && !(flags & WIISHADER_ENV_MAP))
                            continue;
                        const uint8_t uv = flags & WIISHADER_SECOND_LAYER ? 2 : 1;
                        WiiPipeConfig c;
                        c.InitTexCoords(flags, uv, env);
                        c.InitShader(flags, t0, t1, light, env);
                        bool adds = false;
                        for (int i = 0; i < c.tevStageCount; ++i)
                            adds |= stages.insert(c.tevStage[i]).second;
                        for (int i = 0; i < c.texCoordCount; ++i)
                            adds |= generators.insert(c.texCoord[i]).second;
                        if (adds)
                            out.push_back(RecipeInputs{flags, t0, t1, light, env, uv});
                    }
                }
            }
        }
    }
    return out;
}

class PipeRecipeDraw : public GXTest::PipeTest
{
protected:
    // The state a generic shader's material and kit give the recipes around
    // the pipe's own calls: textures on every map, lit channels, registers,
    // constants and the matrices the generators read.
    void Surroundings(const WiiPipeConfig& c, bool perspective)
    {
        perspective ? PerspectiveScene() : OrthoScene();
        for (int m = 0; m < 8; ++m)
            LoadTexture(SmoothImage(16, 16, m + 1), static_cast<GXTexMapID>(m));
        // Channel 0 lit by a point light and a spot light through the spot
        // curve. A lit vertex colour in the middle between two steps, or a
        // rasterised one (lit colours are not linear in x and y, so they meet
        // halves at pixel centres), may round apart in GL's and the CPU's
        // float arithmetic, and a recipe that doubles the rasterised colour
        // makes that two: the reference marks the pixels such a tie reaches,
        // and they are not compared.
        TwoLights(GX_SRC_VTX);
        GXSetChanMatColor(GX_COLOR0A0, GXColor{230, 210, 190, 200});
        GXSetChanAmbColor(GX_COLOR0A0, GXColor{40, 50, 60, 255});
        if (c.lightChannelCount > 1)
        {
            GXSetChanCtrl(GX_COLOR1A1, true, GX_SRC_REG, GX_SRC_REG, GX_LIGHT0 | GX_LIGHT1, GX_DF_CLAMP, GX_AF_SPOT);
            GXSetChanMatColor(GX_COLOR1A1, GXColor{180, 200, 220, 160});
            GXSetChanAmbColor(GX_COLOR1A1, GXColor{30, 20, 10, 255});
        }
        GXSetTevColor(GX_TEVREG0, GXColor{120, 90, 60, 140});
        GXSetTevColor(GX_TEVREG1, GXColor{70, 140, 200, 100});
        GXSetTevColor(GX_TEVREG2, GXColor{90, 60, 30, 180});
        GXSetTevKColor(GX_KCOLOR0, GXColor{200, 180, 160, 150});
        GXSetTevKColor(GX_KCOLOR1, GXColor{90, 90, 90, 210});
        GXSetTevKColor(GX_KCOLOR2, GXColor{100, 0, 0, 0});
        GXSetTevKColor(GX_KCOLOR3, GXColor{60, 120, 180, 240});
        RecipeMatrices();
        const Mtx uv0 = {{0.9f, 0.1f, 0, 0.05f}, {-0.1f, 0.9f, 0, 0.1f}, {0, 0, 1, 0}};
        const Mtx uv1 = {{0.8f, 0, 0, 0.1f}, {0, 1.1f, 0, -0.05f}, {0, 0, 1, 0}};
        GXLoadTexMtxImm(uv0, 64, GX_MTX2x4);
        GXLoadTexMtxImm(uv1, 67, GX_MTX2x4);
    }
};

TEST_F(PipeRecipeDraw, EveryRecipeAgreesWithTheReference)
{
    const std::vector<RecipeInputs> recipes = CoveringRecipes();
    ASSERT_FALSE(recipes.empty());
    for (const RecipeInputs& in : recipes)
    {
        WiiPipeConfig c;
        {
            Fixtures::ReportCapture quiet;
            c.InitTexCoords(in.flags, in.uvMapping, in.envCount);
            c.InitShader(in.flags, in.diffuseType, in.diffuseType1, in.lightMapCount, in.envCount);
        }
        const std::string what = Describe(in, c);
        SCOPED_TRACE(what);
        for (bool perspective : {false, true})
        {
            SetUp();
            Surroundings(c, perspective);
            c.ApplyTexCoords();
            c.ApplyShader();
            c.ApplyTevOrder();
            DrawGrid(4, 230, true);
            ExpectFramesAgree(what + (perspective ? ", in perspective" : ", flat"), 1, false);
            if (HasFailure())
                return; // the first recipe that differs says enough
        }
    }
}

} // namespace
