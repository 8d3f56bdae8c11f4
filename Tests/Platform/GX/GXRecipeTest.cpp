// The renderer's combiner recipes drawn through GL and through the CPU
// reference: every pixel agrees within one step per channel.
#include "GXTestScene.h"

#include <map>

namespace GXTest {
namespace {

// The combiner operations, alpha recipes and stages the renderer's recipe
// tables define (only the rows these cases use), by their numbers there.
struct OpRow
{
    GXTevOp op;
    GXTevScale scale;
    GXTevRegID out;
};
// Rows are picked by position and kOps[s.op] has no range check, so op numbers must stay within 0
// to 9 and the order of the rows is fixed. Row 1 doubles into the previous-stage register; rows 4
// and 8 write registers 0 and 2, which stage 76 reads back.
const OpRow kOps[] = {{GX_TEV_ADD, GX_CS_SCALE_1, GX_TEVPREV}, {GX_TEV_ADD, GX_CS_SCALE_2, GX_TEVPREV},
                      {GX_TEV_ADD, GX_CS_SCALE_1, GX_TEVREG0}, {GX_TEV_SUB, GX_CS_SCALE_1, GX_TEVREG0},
                      {GX_TEV_ADD, GX_CS_SCALE_1, GX_TEVREG0}, {GX_TEV_ADD, GX_CS_SCALE_2, GX_TEVREG0},
                      {GX_TEV_ADD, GX_CS_SCALE_1, GX_TEVREG1}, {GX_TEV_ADD, GX_CS_SCALE_2, GX_TEVREG1},
                      {GX_TEV_ADD, GX_CS_SCALE_1, GX_TEVREG2}, {GX_TEV_ADD, GX_CS_SCALE_2, GX_TEVREG2}};

// Inputs of the combiner's d + (1 - c) * a + c * b. The op is separate from the colour's: stage 5
// doubles its colour through op 1, while its alpha row 5 has op 0 and stays undoubled.
struct AlphaRow
{
    GXTevAlphaArg a, b, c, d;
    int konst; // -1: none
    int op;
};
// Rows 14 and 16 put a constant 1 into the alpha of registers 0 and 2, and row 18 blends those two
// by the red of constant 2. Row 0 writes zero, so that when stage 38 follows stage 25, the APREV
// that row 7 adds is 0.
const std::map<int, AlphaRow> kAlphas = {
    {0, {GX_CA_ZERO, GX_CA_ZERO, GX_CA_ZERO, GX_CA_ZERO, -1, 0}},
    {4, {GX_CA_ZERO, GX_CA_ZERO, GX_CA_ZERO, GX_CA_APREV, -1, 0}},
    {5, {GX_CA_ZERO, GX_CA_TEXA, GX_CA_RASA, GX_CA_ZERO, -1, 0}},
    {7, {GX_CA_ZERO, GX_CA_TEXA, GX_CA_RASA, GX_CA_APREV, -1, 0}},
    {11, {GX_CA_ZERO, GX_CA_TEXA, GX_CA_KONST, GX_CA_RASA, GX_TEV_KASEL_K1_A, 0}},
    {14, {GX_CA_ZERO, GX_CA_ZERO, GX_CA_ZERO, GX_CA_KONST, GX_TEV_KASEL_1, 4}},
    {16, {GX_CA_ZERO, GX_CA_ZERO, GX_CA_ZERO, GX_CA_KONST, GX_TEV_KASEL_1, 8}},
    {18, {GX_CA_A0, GX_CA_A2, GX_CA_KONST, GX_CA_ZERO, GX_TEV_KASEL_K2_R, 0}},
};

// coord is a slot that Apply translates into a hardware coordinate; op and alpha are the row
// numbers in kOps and kAlphas.
struct StageRow
{
    GXTevColorArg a, b, c, d;
    int konst;   // -1: none
    int coord;   // a logical coordinate slot, -1: none
    int map;     // -1: none
    int swap, chan, op, alpha;
};
// Stages 6, 12 and 76 work as a set: the first two write registers 0 and 2, and 76 mixes them by
// constant 2's red, 100 of 255, so about 61% of the first layer and 39% of the second. Stage 63
// gives previous + previous * texture. Stages 68 and 69 pass the previous colour on unchanged;
// they are there for their coordinates 7 and 8, from which the bump offset for stage 63 is built.
const std::map<int, StageRow> kStages = {
    {4, {GX_CC_ZERO, GX_CC_TEXC, GX_CC_RASC, GX_CC_ZERO, -1, 0, 0, 0, 0, 0, 5}},
    {5, {GX_CC_ZERO, GX_CC_TEXC, GX_CC_RASC, GX_CC_ZERO, -1, 0, 0, 0, 0, 1, 5}},
    {6, {GX_CC_ZERO, GX_CC_TEXC, GX_CC_RASC, GX_CC_ZERO, -1, 0, 0, 0, 0, 4, 14}},
    {12, {GX_CC_ZERO, GX_CC_TEXC, GX_CC_RASC, GX_CC_ZERO, -1, 0, 5, 0, 0, 8, 16}},
    {23, {GX_CC_ZERO, GX_CC_TEXC, GX_CC_KONST, GX_CC_RASC, GX_TEV_KCSEL_K0, 3, 7, 0, 0, 0, 11}},
    {25, {GX_CC_ZERO, GX_CC_TEXC, GX_CC_KONST, GX_CC_RASC, GX_TEV_KCSEL_K0, 1, 2, 0, 0, 6, 0}},
    {38, {GX_CC_ZERO, GX_CC_TEXC, GX_CC_C1, GX_CC_ZERO, -1, 0, 0, 0, 0, 0, 7}},
    {42, {GX_CC_ZERO, GX_CC_TEXC, GX_CC_CPREV, GX_CC_ZERO, -1, 0, 1, 0, 0, 1, 4}},
    {63, {GX_CC_ZERO, GX_CC_TEXC, GX_CC_CPREV, GX_CC_CPREV, -1, 6, 4, 0, 0, 0, 4}},
    {68, {GX_CC_ZERO, GX_CC_ZERO, GX_CC_ZERO, GX_CC_CPREV, -1, 7, 4, 0, 0, 0, 4}},
    {69, {GX_CC_ZERO, GX_CC_ZERO, GX_CC_ZERO, GX_CC_CPREV, -1, 8, 4, 0, 0, 0, 4}},
    {76, {GX_CC_C0, GX_CC_C2, GX_CC_KONST, GX_CC_ZERO, GX_TEV_KCSEL_K2_R, -1, -1, 0, 0, 0, 18}},
};

// Texture-coordinate generators by their numbers in the recipe tables.
struct GenRow
{
    GXTexGenType type;
    GXTexGenSrc src;
    uint32_t mtx;
    uint32_t post;
    bool normalize;
};
// Post-matrices 73, 76 and 88 are slots that RecipeMatrices fills. Slot 88 halves like 76 but
// lacks its 0.5 translation, because generators 7 and 8 carry directions that scale an offset, not
// a position in the map.
const std::map<int, GenRow> kGens = {
    {0, {GX_TG_MTX2x4, GX_TG_TEX0, GX_IDENTITY, GX_PTIDENTITY, false}},
    {1, {GX_TG_MTX2x4, GX_TG_TEX1, GX_IDENTITY, GX_PTIDENTITY, false}},
    {3, {GX_TG_MTX3x4, GX_TG_NRM, GX_TEXMTX0, 73, true}},
    {6, {GX_TG_MTX3x4, GX_TG_NRM, GX_TEXMTX0, 76, true}},
    {7, {GX_TG_MTX3x4, GX_TG_BINRM, GX_TEXMTX0, 88, true}},
    {8, {GX_TG_MTX3x4, GX_TG_TANGENT, GX_TEXMTX0, 88, true}},
};

// The order of gens decides the hardware coordinates, and the order of stages decides which
// stage's output the next one reads as previous. The maps must include those the stages sample,
// and the bump map where an indirect stage reads one.
struct Recipe
{
    const char* name;
    std::vector<int> gens;        // generator numbers; hardware coordinate i is gens[i]
    std::vector<int> stages;      // stage numbers
    std::vector<int> maps;        // maps that get a texture
    bool lit;                     // channel 0 lit by two lights
    bool vertexColor;             // channel 0 material from the vertex
    bool perspective;
    bool nbt;
    // May be null. It runs last in Apply, so it can override what the recipe has set.
    std::function<void()> extra;  // further state of the case
};

class RecipeTest : public PipeTest
{
protected:
    // Applies `r` the way the renderer's pipe does: generators, stages and
    // their order, channel 0, constants and the post-matrices it reads.
    void Apply(const Recipe& r)
    {
        r.perspective ? PerspectiveScene() : OrthoScene();
        int hwCoord[12];
        // A slot whose generator the recipe does not list falls back to coordinate 0.
        std::fill(std::begin(hwCoord), std::end(hwCoord), 0);
        GXSetNumTexGens(static_cast<uint8_t>(r.gens.size()));
        for (size_t i = 0; i < r.gens.size(); ++i)
        {
            const GenRow& g = kGens.at(r.gens[i]);
            // The call takes normalize before the post-matrix, the reverse of the order in GenRow.
            GXSetTexCoordGen2(static_cast<GXTexCoordID>(i), g.type, g.src, g.mtx, g.normalize, g.post);
            // With gens {0, 7, 8, 6}, slot 7 becomes coordinate 1, slot 8 coordinate 2 and slot 6
            // coordinate 3, so stage 63, which names slot 6, reads coordinate 3.
            hwCoord[r.gens[i]] = static_cast<int>(i); // generator n serves slot n
        }
        GXSetNumTevStages(static_cast<uint8_t>(r.stages.size()));
        for (size_t i = 0; i < r.stages.size(); ++i)
        {
            const auto stage = static_cast<GXTevStageID>(i);
            const StageRow& s = kStages.at(r.stages[i]);
            const OpRow& op = kOps[s.op];
            const AlphaRow& a = kAlphas.at(s.alpha);
            const OpRow& aop = kOps[a.op];
            GXSetTevColorIn(stage, s.a, s.b, s.c, s.d);
            if (s.konst >= 0)
                GXSetTevKColorSel(stage, static_cast<GXTevKColorSel>(s.konst));
            GXSetTevSwapMode(stage, GX_TEV_SWAP0, static_cast<GXTevSwapSel>(s.swap));
            GXSetTevColorOp(stage, op.op, GX_TB_ZERO, op.scale, true, op.out);
            GXSetTevAlphaIn(stage, a.a, a.b, a.c, a.d);
            if (a.konst >= 0)
                GXSetTevKAlphaSel(stage, static_cast<GXTevKAlphaSel>(a.konst));
            GXSetTevAlphaOp(stage, aop.op, GX_TB_ZERO, aop.scale, true, aop.out);
            // The map is tested first because a stage without one, such as 76, has coord -1, which
            // must not index hwCoord.
            GXSetTevOrder(stage, s.map < 0 ? GX_TEXCOORD_NULL : static_cast<GXTexCoordID>(hwCoord[s.coord]),
                          s.map < 0 ? uint32_t(GX_TEXMAP_NULL) : static_cast<uint32_t>(s.map),
                          s.chan ? GX_COLOR1A1 : GX_COLOR0A0);
        }
        // A new seed for each map shifts its colours, so a stage that samples the wrong map shows
        // up in the comparison.
        int seed = 1;
        for (int m : r.maps)
            LoadTexture(SmoothImage(16, 16, seed++), static_cast<GXTexMapID>(m));

        // One channel is enough because the rows in kStages have chan 0; a row with chan 1 would
        // need a second channel set up here.
        GXSetNumChans(1);
        const GXColorSrc mat = r.vertexColor ? GX_SRC_VTX : GX_SRC_REG;
        GXSetChanMatColor(GX_COLOR0A0, GXColor{230, 210, 190, 200});
        GXSetChanAmbColor(GX_COLOR0A0, GXColor{40, 50, 60, 255});
        // Without lights the channel passes the material through. With the register material,
        // alpha row 5 yields texture alpha * 200 / 255, a sweep from 0 to about 200 that the
        // alpha-compare cases cut.
        if (r.lit)
            TwoLights(mat);
        else
            GXSetChanCtrl(GX_COLOR0A0, false, GX_SRC_REG, mat, 0, GX_DF_NONE, GX_AF_NONE);

        // Constant 0 tints the added map in stages 23 and 25, constant 1's alpha feeds alpha row
        // 11, and constant 2's red is the blend weight of stage 76.
        GXSetTevKColor(GX_KCOLOR0, GXColor{200, 180, 160, 150});
        GXSetTevKColor(GX_KCOLOR1, GXColor{90, 90, 90, 210});
        GXSetTevKColor(GX_KCOLOR2, GXColor{100, 0, 0, 0});
        RecipeMatrices();
        if (r.extra)
            r.extra();
    }
};

void BumpStages()
{
    // Indirect stage 0 reads the bump map (map 5) at hardware coordinate 0;
    // the bump pair starts at stage 1.
    const float m[2][3] = {{0.5f, 0, 0}, {0, 0.5f, 0}};
    // The exponent 0 matters beyond this matrix: the dynamic matrices of the bump pair take their
    // scale from matrix 0.
    GXSetIndTexMtx(GX_ITM_0, m, 0);
    GXSetNumIndStages(1);
    GXSetIndTexOrder(GX_INDTEXSTAGE0, GX_TEXCOORD0, GX_TEXMAP5);
    GXSetIndTexCoordScale(GX_INDTEXSTAGE0, GX_ITS_1, GX_ITS_1);
    // This sets up three stages in a row: 1 and 2 accumulate the offset from the two direction
    // coordinates, and 3 adds it to its own coordinate. The recipe's stage order 4, 68, 69, 63 has
    // to match.
    GXSetTevIndBumpST(GX_TEVSTAGE1, GX_INDTEXSTAGE0, GX_ITM_0);
}

TEST_F(RecipeTest, GLAgreesWithTheReferenceForEveryRecipe)
{
    // The fog cases depend on the grid's depth, 2 + 0.3y + 0.2xy, which runs from 2.0 to 2.5.
    // Linear fog from 1.8 to 2.6 therefore covers about 0.25 to 0.88 of its ramp, never fully
    // clear or fully fogged.
    const Recipe recipes[] = {
        {"unlit textured (4)", {0}, {4}, {0}, false, false, false, false, nullptr},
        {"vertex-coloured, doubled (5)", {0}, {5}, {0}, false, true, false, false, nullptr},
        {"lit with a light map (25, 38, 42)", {0, 1}, {25, 38, 42}, {0, 1, 2}, true, false, false, false, nullptr},
        {"light kit (23)", {0, 3}, {23}, {7}, false, true, false, false, nullptr},
        {"two-layer blend (6, 12, 76)", {0}, {6, 12, 76}, {0, 5}, false, true, false, false,
         [] { GXSetTevColor(GX_TEVREG0, GXColor{0, 0, 0, 0}); }},
        {"environment (4, 63)", {0, 6}, {4, 63}, {0, 4}, false, false, false, false, nullptr},
        {"bump environment (4, 68, 69, 63)", {0, 7, 8, 6}, {4, 68, 69, 63}, {0, 4, 5}, false, false, false, true,
         BumpStages},
        {"perspective textured (4)", {0}, {4}, {0}, false, true, true, false, nullptr},
        {"alpha compare", {0}, {4}, {0}, false, false, false, false,
         [] { GXSetAlphaCompare(GX_GREATER, 60, GX_AOP_AND, GX_LESS, 220); GXSetZCompLoc(false); }},
        {"alpha compare, either", {0}, {4}, {0}, false, false, false, false,
         [] { GXSetAlphaCompare(GX_LESS, 40, GX_AOP_OR, GX_GEQUAL, 190); GXSetZCompLoc(false); }},
        {"linear fog", {0}, {4}, {0}, false, true, true, false,
         [] { GXSetFog(GX_FOG_PERSP_LIN, 1.8f, 2.6f, 1.0f, 10.0f, GXColor{20, 120, 220, 255}); }},
        {"exponential fog, range adjusted", {0}, {4}, {0}, false, true, true, false,
         [] {
             GXSetFog(GX_FOG_PERSP_EXP, 1.5f, 3.0f, 1.0f, 10.0f, GXColor{200, 100, 50, 255});
             // The horizontal scale 2.5 is that of PerspectiveScene, but without its off-centre
             // terms.
             const Mtx44 persp = {{2.5f, 0, 0, 0}, {0, 2.5f, 0, 0}, {0, 0, -0.1f, -1.1f}, {0, 0, -1, 0}};
             GXFogAdjTable table;
             GXInitFogAdjTable(&table, kSize, persp);
             // The centre, 32, is the middle of the 64-pixel viewport.
             GXSetFogRangeAdj(true, kSize / 2, &table);
         }},
        {"alpha blend", {0}, {4}, {0}, false, false, false, false,
         [] { GXSetBlendMode(GX_BM_BLEND, GX_BL_SRCALPHA, GX_BL_INVSRCALPHA, GX_LO_CLEAR); }},
        {"additive blend by destination colour", {0}, {5}, {0}, false, true, false, false,
         [] { GXSetBlendMode(GX_BM_BLEND, GX_BL_DSTCLR, GX_BL_ONE, GX_LO_CLEAR); }},
        {"subtractive blend", {0}, {4}, {0}, false, false, false, false,
         [] { GXSetBlendMode(GX_BM_SUBTRACT, GX_BL_ONE, GX_BL_ONE, GX_LO_CLEAR); }},
        {"logic op, inverted copy", {0}, {4}, {0}, false, false, false, false,
         [] { GXSetBlendMode(GX_BM_LOGIC, GX_BL_ONE, GX_BL_ZERO, GX_LO_INVCOPY); }},
        {"logic op, inverted destination", {0}, {4}, {0}, false, false, false, false,
         [] { GXSetBlendMode(GX_BM_LOGIC, GX_BL_ONE, GX_BL_ZERO, GX_LO_INV); }},
        {"destination alpha into a 6-bit frame buffer", {0}, {5}, {0}, false, true, false, false,
         [] {
             GXSetPixelFmt(GX_PF_RGBA6_Z24, GX_ZC_LINEAR);
             // 77 survives six bits: 77 >> 2 is 19, and 19 widened by repeating its top bits is 77
             // again.
             GXSetDstAlpha(true, 77);
         }},
    };
    for (const Recipe& r : recipes)
    {
        SCOPED_TRACE(r.name);
        // Run again for each recipe, so that fog, blend or indirect state from the one before does
        // not carry over.
        SetUp();
        // A background for the blends to read.
        DrawBackground();
        // Must follow DrawBackground, which sets its own camera and pass-through stage. The
        // background writes no depth, so it cannot hide the grid.
        Apply(r);
        // Generators 7 and 8 read the binormal and tangent, which the grid sends only when nbt is
        // set.
        DrawGrid(4, 255, r.nbt);
        ExpectFramesAgree(r.name);
    }
}

} // namespace
} // namespace GXTest
