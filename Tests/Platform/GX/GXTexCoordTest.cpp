// Texture coordinates drawn through GL and the CPU reference: generators whose
// q is 1 and those that project, indirect stages in texel units, maps whose
// sides are not powers of two; and the program cache's key for them.
#include "GXTestScene.h"
#include "Platform/GX/GXShaderGen.h"

#include <functional>
#include <vector>

namespace GXTest {
namespace {

// A texture matrix whose q grows across the grid (0.7 to 1.7).
void ProjectiveMatrices()
{
    // The last row gives q = 0.6s + 0.4t + 0.7, which stays above zero on the grid. At the corner
    // (1, 1) s becomes 0.95 / 1.7, about 0.56; at (0, 0) it is 0.05 / 0.7, about 0.07.
    const Mtx project = {{0.9f, 0, 0, 0.05f}, {0, 0.9f, 0, 0.05f}, {0.6f, 0.4f, 0, 0.7f}};
    GXLoadTexMtxImm(project, GX_TEXMTX1, GX_MTX3x4);
    // A post-matrix that makes q from s and t.
    const Mtx post = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0.5f, 0.3f, 0.8f, 0}};
    // After a 2x4 generator the third component is 1, so this q is 0.5s + 0.3t + 0.8, from 0.8 to
    // 1.6 over the grid.
    GXLoadTexMtxImm(post, GX_PTTEXMTX0, GX_MTX3x4);
}

// Indirect stage 0 reads map 1 at coordinate 1.
void IndirectLookup()
{
    GXSetNumIndStages(1);
    GXSetIndTexOrder(GX_INDTEXSTAGE0, GX_TEXCOORD1, GX_TEXMAP1);
    GXSetIndTexCoordScale(GX_INDTEXSTAGE0, GX_ITS_1, GX_ITS_1);
    // The matrix turns the biased texel values into an offset in texels of the map being sampled.
    // Map 1's alpha sweeps 0 to 255, which is -128 to 127 after the bias, so its 0.04 alone moves
    // s by up to about 5 texels either way.
    const float offset[2][3] = {{0.04f, 0.01f, 0}, {-0.01f, 0.05f, 0}};
    GXSetIndTexMtx(GX_ITM_0, offset, 0);
}

// setUp is called without a null check, so a case that changes nothing still needs an empty
// lambda.
struct CoordCase
{
    const char* name;
    bool perspective;
    int width, height; // of map 0
    std::function<void()> setUp; // generators and indirect state; stage 0 samples map 0
};

class TexCoordTest : public PipeTest
{
protected:
    // Sets a plain scene first: two identity generators and one stage modulating map 0 by the
    // vertex colour. The case's setUp then replaces what it needs, so it has to run after these
    // defaults and before the grid is drawn.
    void Draw(const CoordCase& k)
    {
        k.perspective ? PerspectiveScene() : OrthoScene();
        ProjectiveMatrices();
        GXSetNumChans(1);
        GXSetChanCtrl(GX_COLOR0A0, false, GX_SRC_REG, GX_SRC_VTX, 0, GX_DF_NONE, GX_AF_NONE);
        // Both generators are on in every case, so setUp can point an indirect lookup or a stage
        // at coordinate 1 without changing the count.
        GXSetNumTexGens(2);
        GXSetTexCoordGen(GX_TEXCOORD0, GX_TG_MTX2x4, GX_TG_TEX0, GX_IDENTITY);
        GXSetTexCoordGen(GX_TEXCOORD1, GX_TG_MTX2x4, GX_TG_TEX1, GX_IDENTITY);
        GXSetNumTevStages(1);
        GXSetTevOrder(GX_TEVSTAGE0, GX_TEXCOORD0, GX_TEXMAP0, GX_COLOR0A0);
        GXSetTevOp(GX_TEVSTAGE0, GX_MODULATE);
        LoadTexture(SmoothImage(k.width, k.height, 1), GX_TEXMAP0);
        LoadTexture(SmoothImage(16, 16, 2), GX_TEXMAP1);
        // Read only by the case that adds a second stage.
        LoadTexture(SmoothImage(8, 12, 3), GX_TEXMAP2);
        k.setUp();
        DrawGrid(4, 255);
    }
};

TEST_F(TexCoordTest, GLAgreesWithTheReferenceForEveryKindOfCoordinate)
{
    // Width and height are chosen apart from the coordinate kind, so that a mix-up of the two
    // sides shows on 12 x 20 and 20 x 12 maps. The normalised 2x4 case has a q other than 1
    // although its matrix makes none: (1, 1, 1) has length 1.73, so q is about 0.58 at that
    // corner.
    const CoordCase cases[] = {
        {"q of 1, non-power-of-two map", false, 12, 20, [] {}},
        {"q of 1, non-power-of-two map, perspective", true, 20, 12, [] {}},
        {"projective matrix", false, 16, 16,
         [] { GXSetTexCoordGen(GX_TEXCOORD0, GX_TG_MTX3x4, GX_TG_TEX0, GX_TEXMTX1); }},
        {"projective matrix, non-power-of-two map, perspective", true, 12, 20,
         [] { GXSetTexCoordGen(GX_TEXCOORD0, GX_TG_MTX3x4, GX_TG_TEX0, GX_TEXMTX1); }},
        {"2x4 matrix whose post-matrix makes q", false, 16, 16,
         [] { GXSetTexCoordGen2(GX_TEXCOORD0, GX_TG_MTX2x4, GX_TG_TEX0, GX_IDENTITY, false, GX_PTTEXMTX0); }},
        {"2x4 matrix normalised", false, 16, 16,
         [] { GXSetTexCoordGen2(GX_TEXCOORD0, GX_TG_MTX2x4, GX_TG_TEX0, GX_IDENTITY, true, GX_PTIDENTITY); }},
        {"emboss copy of a projective coordinate", false, 16, 16,
         [] {
             GXSetTexCoordGen(GX_TEXCOORD0, GX_TG_MTX3x4, GX_TG_TEX0, GX_TEXMTX1);
             GXSetTexCoordGen(GX_TEXCOORD1, GX_TG_BUMP0, GX_TG_TEXCOORD0, GX_IDENTITY);
             // Moves the stage to coordinate 1; otherwise the copy would be generated but never
             // sampled.
             GXSetTevOrder(GX_TEVSTAGE0, GX_TEXCOORD1, GX_TEXMAP0, GX_COLOR0A0);
         }},
        {"coordinate from the colour", false, 12, 20,
         [] {
             // Red and green become s and t. The grid's red runs from 60 to 188 and its green from
             // 200 down to 72, so s covers about 0.24 to 0.74 and t about 0.78 to 0.28.
             GXSetTexCoordGen(GX_TEXCOORD0, GX_TG_SRTG, GX_TG_COLOR0, GX_IDENTITY);
         }},
        {"indirect offset, non-power-of-two map", false, 12, 20,
         [] {
             IndirectLookup();
             // With both wraps off, the offset is added to the full coordinate of the stage.
             GXSetTevIndirect(GX_TEVSTAGE0, GX_INDTEXSTAGE0, GX_ITF_8, GX_ITB_STU, GX_ITM_0, GX_ITW_OFF, GX_ITW_OFF,
                              false, false, GX_ITBA_OFF);
         }},
        {"indirect offset and wrap, projective coordinate, perspective", true, 20, 12,
         [] {
             GXSetTexCoordGen(GX_TEXCOORD0, GX_TG_MTX3x4, GX_TG_TEX0, GX_TEXMTX1);
             IndirectLookup();
             // Wrapping works in texels, so the coordinate has to be divided by q and scaled by
             // the map's size before it is wrapped and offset.
             GXSetTevIndirect(GX_TEVSTAGE0, GX_INDTEXSTAGE0, GX_ITF_8, GX_ITB_STU, GX_ITM_0, GX_ITW_16, GX_ITW_16,
                              false, false, GX_ITBA_OFF);
         }},
        {"indirect lookup at a projective coordinate", false, 16, 16,
         [] {
             // Here the lookup's own coordinate needs the divide by q, while the stage's
             // coordinate 0 keeps q at 1.
             GXSetTexCoordGen(GX_TEXCOORD1, GX_TG_MTX3x4, GX_TG_TEX1, GX_TEXMTX1);
             IndirectLookup();
             GXSetTevIndirect(GX_TEVSTAGE0, GX_INDTEXSTAGE0, GX_ITF_8, GX_ITB_STU, GX_ITM_0, GX_ITW_OFF, GX_ITW_OFF,
                              false, false, GX_ITBA_OFF);
         }},
        {"dynamic matrix, then a stage adding the previous offset", false, 12, 20,
         [] {
             IndirectLookup(); // the dynamic matrix takes matrix 0's scale
             // The dynamic matrix scales the stage's own coordinate by the S value over 256: at
             // texel 6 an S of 64 gives an offset of 1.5 texels. Only S is used, hence the bias on
             // S alone.
             GXSetTevIndirect(GX_TEVSTAGE0, GX_INDTEXSTAGE0, GX_ITF_8, GX_ITB_S, GX_ITM_S0, GX_ITW_OFF, GX_ITW_OFF,
                              false, false, GX_ITBA_OFF);
             // Draw has set one stage, so the count must be raised for stage 1 to run.
             GXSetNumTevStages(2);
             GXSetTevOrder(GX_TEVSTAGE1, GX_TEXCOORD0, GX_TEXMAP2, GX_COLOR0A0);
             GXSetTevColorIn(GX_TEVSTAGE1, GX_CC_ZERO, GX_CC_TEXC, GX_CC_HALF, GX_CC_CPREV);
             // The result is previous + texture / 2 - 0.5, clamped: 200 with a texel of 100 gives
             // about 122. Both stages' samples thus remain visible in the final pixel.
             GXSetTevColorOp(GX_TEVSTAGE1, GX_TEV_ADD, GX_TB_SUBHALF, GX_CS_SCALE_1, true, GX_TEVPREV);
             GXSetTevAlphaIn(GX_TEVSTAGE1, GX_CA_ZERO, GX_CA_ZERO, GX_CA_ZERO, GX_CA_APREV);
             GXSetTevAlphaOp(GX_TEVSTAGE1, GX_TEV_ADD, GX_TB_ZERO, GX_CS_SCALE_1, true, GX_TEVPREV);
             // The first true adds stage 0's offset to this stage's own, so an error in either one
             // moves the sample from map 2.
             GXSetTevIndirect(GX_TEVSTAGE1, GX_INDTEXSTAGE0, GX_ITF_8, GX_ITB_STU, GX_ITM_0, GX_ITW_OFF, GX_ITW_OFF,
                              true, false, GX_ITBA_OFF);
         }},
    };
    for (const CoordCase& k : cases)
    {
        SCOPED_TRACE(k.name);
        // Resets the pipe between cases, so that indirect stages and generators do not leak into
        // the next one.
        SetUp();
        DrawBackground(); // the perspective grid covers part of the scene
        Draw(k);
        ExpectFramesAgree(k.name);
    }
}

// Variants of a configuration with one texture stage, as they change it.
struct ConfigEdit
{
    const char* name;
    std::function<void(GX::Config&)> edit;
};

// Both texture attributes are present and generator 1 reads the second, so coordinates 0 and 1
// differ and an edit that switches between them has a real effect.
GX::Config OneStageConfig()
{
    GX::ResetState();
    GX::Config c = GX::State().config;
    c.attrMask = (1u << GX_VA_POS) | (1u << GX_VA_TEX0) | (1u << GX_VA_TEX1);
    c.numTexGens = 2;
    c.texGen[1] = GX::TexGenConfig{GX_TG_MTX2x4, GX_TG_TEX1, 0, 0};
    return c;
}

// Compares the 9 configurations, the plain one and 8 edits, in 36 pairs. If two that need
// different programs had equal keys, the cache could hand one the other's program.
TEST(TexCoordKeyTest, ConfigurationsThatMakeDifferentProgramsHaveDifferentKeys)
{
    const ConfigEdit edits[] = {
        {"3x4 matrix", [](GX::Config& c) { c.texGen[0].type = GX_TG_MTX3x4; }},
        {"post-matrix", [](GX::Config& c) { c.texGen[0].post = 1; }},
        {"normalised", [](GX::Config& c) { c.texGen[0].normalize = 1; }},
        {"emboss copy", [](GX::Config& c) { c.texGen[1] = GX::TexGenConfig{GX_TG_BUMP0, GX_TG_TEXCOORD0, 0, 0}; }},
        {"from the colour", [](GX::Config& c) { c.texGen[0] = GX::TexGenConfig{GX_TG_SRTG, GX_TG_COLOR0, 0, 0}; }},
        {"stage reads coordinate 1", [](GX::Config& c) { c.tev[0].texCoord = 1; }},
        {"indirect stage", [](GX::Config& c) {
             c.numIndStages = 1;
             c.tev[0].indMtx = GX_ITM_0;
         }},
        {"indirect stage without a matrix", [](GX::Config& c) {
             // Has no matrix, only a wrap, yet must still count as indirect: it has to differ from
             // the plain configuration as well as from the one with a matrix.
             c.numIndStages = 1;
             c.tev[0].indWrapS = GX_ITW_16;
         }},
    };
    const GX::Config base = OneStageConfig();
    // The unedited configuration goes first, and names is filled in step with configs so that an
    // index means the same in both.
    std::vector<GX::Config> configs = {base};
    std::vector<std::string> names = {"plain"};
    for (const ConfigEdit& e : edits)
    {
        GX::Config c = base;
        e.edit(c);
        configs.push_back(c);
        names.push_back(e.name);
    }
    for (size_t i = 0; i < configs.size(); ++i)
    {
        for (size_t j = i + 1; j < configs.size(); ++j)
        {
            SCOPED_TRACE(names[i] + " against " + names[j]);
            // Canonical forms are compared, so a difference that canonicalising drops would fail
            // here.
            const GX::Config a = GX::CanonicalConfig(configs[i]), b = GX::CanonicalConfig(configs[j]);
            const GX::ShaderSource sa = GX::GenerateShaders(a), sb = GX::GenerateShaders(b);
            // Checks the premise first: the key must differ because the program text does.
            EXPECT_NE(sa.fragment + sa.vertex, sb.fragment + sb.vertex) << "the edit changes the programs";
            EXPECT_FALSE(a == b);
            EXPECT_NE(GX::HashConfig(a), GX::HashConfig(b));
        }
    }
}

// The work a plain stage leaves out: no divide by q and no texel units.
TEST(TexCoordKeyTest, APlainStageSamplesAtItsCoordinateAsInterpolated)
{
    const GX::Config plain = GX::CanonicalConfig(OneStageConfig());
    const std::string fragment = GX::GenerateShaders(plain).fragment;
    // Matches the generated text exactly, so renaming a uniform or varying in the generator means
    // changing this string too.
    EXPECT_NE(fragment.find("texture(uTex[0], vTex0)"), std::string::npos) << fragment;
    EXPECT_EQ(fragment.find("texSize[0]"), std::string::npos) << fragment;

    // Edited after canonicalising and passed on directly. A 3x4 matrix can make q vary, so the
    // divide that the plain stage omits must appear.
    GX::Config projective = plain;
    projective.texGen[0].type = GX_TG_MTX3x4;
    EXPECT_NE(GX::GenerateShaders(projective).fragment.find("safeQ(vTex0.z)"), std::string::npos);
}

} // namespace
} // namespace GXTest
