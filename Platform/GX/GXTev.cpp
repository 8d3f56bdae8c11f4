// Combiner stages, their constants and swap tables, and the indirect stages.
#include "Platform/GX/GXState.h"

namespace GX {
namespace {

// Records the combiner and indirect-texture settings in the pipe state that StateForChange() hands
// out; nothing is drawn or computed from them here. Setters that name a combiner stage reach it
// through one bounds-checked lookup, so a stage out of range changes nothing and does not even ask
// for the state. The preset calls are built from the plain setters: the fixed modes fill the
// inputs and then set both operations, and the indirect presets all end in GXSetTevIndirect. A
// later call overwrites what an earlier one stored in the same fields.
TevStageConfig* Stage(GXTevStageID stage)
{
    return stage >= 0 && stage < GX_MAX_TEVSTAGE ? &StateForChange().config.tev[stage] : nullptr;
}

// The order matters: TevCombine blends from a to b by c and adds the result to d, or subtracts it
// from d. Plain ints let the colour and alpha enumerations share this helper.
void SetIn(uint8_t in[4], int a, int b, int c, int d)
{
    in[0] = static_cast<uint8_t>(a);
    in[1] = static_cast<uint8_t>(b);
    in[2] = static_cast<uint8_t>(c);
    in[3] = static_cast<uint8_t>(d);
}

void SetOp(TevOpConfig& part, GXTevOp op, GXTevBias bias, GXTevScale scale, bool clamp, GXTevRegID out)
{
    part = TevOpConfig{static_cast<uint8_t>(op), static_cast<uint8_t>(bias), static_cast<uint8_t>(scale), clamp,
                       static_cast<uint8_t>(out)};
}

// Picks the matrix with the same number from the family that starts at `first`: GX_ITM_1 with
// GX_ITM_S0 gives GX_ITM_S0 + 1. Any other id switches the matrix off.
GXIndTexMtxID DynamicMatrix(GXIndTexMtxID mtx, int first)
{
    switch (mtx)
    {
    case GX_ITM_0:
        return static_cast<GXIndTexMtxID>(first);
    case GX_ITM_1:
        return static_cast<GXIndTexMtxID>(first + 1);
    case GX_ITM_2:
        return static_cast<GXIndTexMtxID>(first + 2);
    default:
        return GX_ITM_OFF;
    }
}

} // namespace
} // namespace GX

void GXSetNumTevStages(uint8_t count)
{
    // At least one stage stays active: 0 becomes 1, and 20 becomes 16.
    GX::StateForChange().config.numTevStages = count < 1 ? 1 : count > 16 ? 16 : count;
}

void GXSetTevOp(GXTevStageID stage, GXTevMode mode)
{
    GX::TevStageConfig* t = GX::Stage(stage);
    if (!t)
        return;
    // Later stages carry the previous stage's result where the first takes the
    // rasterised colour.
    const int c = stage == GX_TEVSTAGE0 ? GX_CC_RASC : GX_CC_CPREV;
    // Alpha follows the same choice as colour, so both parts of a stage continue from the same
    // source.
    const int a = stage == GX_TEVSTAGE0 ? GX_CA_RASA : GX_CA_APREV;
    switch (mode)
    {
    case GX_MODULATE:
        // With a and d zero the blend is a product: texture 128 with carried colour 128 gives (128
        // * 129 + 128) >> 8 = 65.
        GX::SetIn(t->colorIn, GX_CC_ZERO, GX_CC_TEXC, c, GX_CC_ZERO);
        GX::SetIn(t->alphaIn, GX_CA_ZERO, GX_CA_TEXA, a, GX_CA_ZERO);
        break;
    case GX_DECAL:
        // Blends from the carried colour to the texture's by texture alpha; the carried alpha
        // passes through d unchanged.
        GX::SetIn(t->colorIn, c, GX_CC_TEXC, GX_CC_TEXA, GX_CC_ZERO);
        GX::SetIn(t->alphaIn, GX_CA_ZERO, GX_CA_ZERO, GX_CA_ZERO, a);
        break;
    case GX_BLEND:
        // Here the texture colour is the blend weight between the carried colour and one, while
        // alpha is multiplied as in GX_MODULATE.
        GX::SetIn(t->colorIn, c, GX_CC_ONE, GX_CC_TEXC, GX_CC_ZERO);
        GX::SetIn(t->alphaIn, GX_CA_ZERO, GX_CA_TEXA, a, GX_CA_ZERO);
        break;
    case GX_REPLACE:
        // Zero a, b and c make the blend 0, so d alone reaches the output.
        GX::SetIn(t->colorIn, GX_CC_ZERO, GX_CC_ZERO, GX_CC_ZERO, GX_CC_TEXC);
        GX::SetIn(t->alphaIn, GX_CA_ZERO, GX_CA_ZERO, GX_CA_ZERO, GX_CA_TEXA);
        break;
    default: // GX_PASSCLR
        GX::SetIn(t->colorIn, GX_CC_ZERO, GX_CC_ZERO, GX_CC_ZERO, c);
        GX::SetIn(t->alphaIn, GX_CA_ZERO, GX_CA_ZERO, GX_CA_ZERO, a);
        break;
    }
    // The input choices above give the intended result only with a plain, unscaled, clamped
    // addition. Writing to GX_TEVPREV is what lets the next stage pick the result up as its
    // carried value.
    GXSetTevColorOp(stage, GX_TEV_ADD, GX_TB_ZERO, GX_CS_SCALE_1, true, GX_TEVPREV);
    GXSetTevAlphaOp(stage, GX_TEV_ADD, GX_TB_ZERO, GX_CS_SCALE_1, true, GX_TEVPREV);
}

void GXSetTevColorIn(GXTevStageID stage, GXTevColorArg a, GXTevColorArg b, GXTevColorArg c, GXTevColorArg d)
{
    if (GX::TevStageConfig* t = GX::Stage(stage))
        GX::SetIn(t->colorIn, a, b, c, d);
}

void GXSetTevAlphaIn(GXTevStageID stage, GXTevAlphaArg a, GXTevAlphaArg b, GXTevAlphaArg c, GXTevAlphaArg d)
{
    if (GX::TevStageConfig* t = GX::Stage(stage))
        GX::SetIn(t->alphaIn, a, b, c, d);
}

void GXSetTevColorOp(GXTevStageID stage, GXTevOp op, GXTevBias bias, GXTevScale scale, bool clamp, GXTevRegID out)
{
    if (GX::TevStageConfig* t = GX::Stage(stage))
        GX::SetOp(t->color, op, bias, scale, clamp, out);
}

void GXSetTevAlphaOp(GXTevStageID stage, GXTevOp op, GXTevBias bias, GXTevScale scale, bool clamp, GXTevRegID out)
{
    if (GX::TevStageConfig* t = GX::Stage(stage))
        GX::SetOp(t->alpha, op, bias, scale, clamp, out);
}

void GXSetTevColor(GXTevRegID reg, GXColor color)
{
    // The 8-bit channels are widened without scaling, so 255 stays 255 in the signed register.
    GXSetTevColorS10(reg, GXColorS10{color.r, color.g, color.b, color.a});
}

void GXSetTevColorS10(GXTevRegID reg, GXColorS10 color)
{
    // The register id indexes the array directly, so an id outside the four registers is dropped.
    if (reg >= GX_TEVPREV && reg <= GX_TEVREG2)
        GX::StateForChange().tevReg[reg] = color;
}

void GXSetTevKColor(GXTevKColorID id, GXColor color)
{
    if (id >= GX_KCOLOR0 && id <= GX_KCOLOR3)
        GX::StateForChange().kColor[id] = color;
}

void GXSetTevKColorSel(GXTevStageID stage, GXTevKColorSel sel)
{
    if (GX::TevStageConfig* t = GX::Stage(stage))
        t->kcsel = static_cast<uint8_t>(sel);
}

void GXSetTevKAlphaSel(GXTevStageID stage, GXTevKAlphaSel sel)
{
    if (GX::TevStageConfig* t = GX::Stage(stage))
        t->kasel = static_cast<uint8_t>(sel);
}

void GXSetTevSwapMode(GXTevStageID stage, GXTevSwapSel rasSel, GXTevSwapSel texSel)
{
    if (GX::TevStageConfig* t = GX::Stage(stage))
    {
        // The masks keep each selector within the four swap tables.
        t->rasSwap = static_cast<uint8_t>(rasSel & 3);
        t->texSwap = static_cast<uint8_t>(texSel & 3);
    }
}

void GXSetTevSwapModeTable(GXTevSwapSel table, GXTevColorChan red, GXTevColorChan green, GXTevColorChan blue,
                           GXTevColorChan alpha)
{
    // The table number wraps instead of being refused: 5 would write table 1. The four entries
    // name the source channel for red, green, blue and alpha in that order.
    uint8_t* t = GX::StateForChange().config.swapTable[table & 3];
    t[0] = static_cast<uint8_t>(red & 3);
    t[1] = static_cast<uint8_t>(green & 3);
    t[2] = static_cast<uint8_t>(blue & 3);
    t[3] = static_cast<uint8_t>(alpha & 3);
}

void GXSetTevOrder(GXTevStageID stage, GXTexCoordID coord, uint32_t map, GXChannelID color)
{
    GX::TevStageConfig* t = GX::Stage(stage);
    if (!t)
        return;
    // GX_TEX_DISABLE in the map keeps the coordinate but samples nothing.
    t->texMap = (map & GX_TEX_DISABLE) || map >= GX_MAX_TEXMAP ? uint8_t(GX_TEXMAP_NULL) : static_cast<uint8_t>(map);
    // A coordinate past the last one is stored as the null coordinate, so one value stands for
    // every unusable id.
    t->texCoord = coord >= GX_MAX_TEXCOORD ? uint8_t(GX_TEXCOORD_NULL) : static_cast<uint8_t>(coord);
    t->channel = static_cast<uint8_t>(color);
}

void GXSetNumIndStages(uint8_t count)
{
    // Zero is allowed here, unlike for combiner stages, and means no indirect stage.
    GX::StateForChange().config.numIndStages = count > 4 ? 4 : count;
}

void GXSetIndTexOrder(GXIndTexStageID stage, GXTexCoordID coord, GXTexMapID map)
{
    if (stage < GX_INDTEXSTAGE0 || stage >= GX_MAX_INDTEXSTAGE)
        return;
    GX::IndStageConfig& s = GX::StateForChange().config.ind[stage];
    // An unusable coordinate or map falls back to number 0, not to the null values GXSetTevOrder
    // stores.
    s.texCoord = coord >= GX_MAX_TEXCOORD ? 0 : static_cast<uint8_t>(coord);
    s.texMap = map >= GX_MAX_TEXMAP ? 0 : static_cast<uint8_t>(map);
}

void GXSetIndTexCoordScale(GXIndTexStageID stage, GXIndTexScale scaleS, GXIndTexScale scaleT)
{
    if (stage < GX_INDTEXSTAGE0 || stage >= GX_MAX_INDTEXSTAGE)
        return;
    GX::IndStageConfig& s = GX::StateForChange().config.ind[stage];
    s.scaleS = static_cast<uint8_t>(scaleS);
    s.scaleT = static_cast<uint8_t>(scaleT);
}

void GXSetIndTexMtx(GXIndTexMtxID id, const float offset[2][3], int8_t scaleExp)
{
    // Only the three static matrices can be loaded; GX_ITM_OFF and the dynamic ids give -1 and
    // leave the state alone.
    const int i = id >= GX_ITM_0 && id <= GX_ITM_2 ? id - GX_ITM_0 : -1;
    if (i < 0)
        return;
    GX::Pipe& p = GX::StateForChange();
    for (int r = 0; r < 2; ++r)
    {
        for (int c = 0; c < 3; ++c)
            p.indMtx[i][r][c] = offset[r][c];
    }
    // One exponent serves the whole 2x3 matrix and is kept beside it, so the stored elements
    // remain as the caller gave them.
    p.indScaleExp[i] = scaleExp;
}

void GXSetTevIndirect(GXTevStageID stage, GXIndTexStageID indStage, GXIndTexFormat format, GXIndTexBiasSel bias,
                      GXIndTexMtxID mtx, GXIndTexWrap wrapS, GXIndTexWrap wrapT, bool addPrev, bool utcLod,
                      GXIndTexAlphaSel alphaSel)
{
    GX::TevStageConfig* t = GX::Stage(stage);
    if (!t)
        return;
    // Stage, format and alpha selector are cut to two bits and the bias to three; matrix and wraps
    // are stored as given.
    t->indStage = static_cast<uint8_t>(indStage & 3);
    t->indFormat = static_cast<uint8_t>(format & 3);
    t->indBias = static_cast<uint8_t>(bias & 7);
    t->indMtx = static_cast<uint8_t>(mtx);
    t->indWrapS = static_cast<uint8_t>(wrapS);
    t->indWrapT = static_cast<uint8_t>(wrapT);
    t->indAddPrev = addPrev;
    t->indAlpha = static_cast<uint8_t>(alphaSel & 3);
    // The flag is not stored in the stage; asking for it only produces the report.
    if (utcLod)
        GX::ReportOnce("GX: indirect stages choose their level of detail from the final coordinate on the host");
}

void GXSetTevDirect(GXTevStageID stage)
{
    // No matrix, no wrap and no carried offset leave the stage with its ordinary coordinate.
    GXSetTevIndirect(stage, GX_INDTEXSTAGE0, GX_ITF_8, GX_ITB_NONE, GX_ITM_OFF, GX_ITW_OFF, GX_ITW_OFF, false, false,
                     GX_ITBA_OFF);
}

void GXSetTevIndWarp(GXTevStageID stage, GXIndTexStageID indStage, bool signedOffset, bool replaceMode,
                     GXIndTexMtxID mtx)
{
    // GX_ITW_0 wraps the stage's own coordinate to zero, so in replace mode the offset alone
    // selects the texel; otherwise it is added to the coordinate.
    const GXIndTexWrap wrap = replaceMode ? GX_ITW_0 : GX_ITW_OFF;
    GXSetTevIndirect(stage, indStage, GX_ITF_8, signedOffset ? GX_ITB_STU : GX_ITB_NONE, mtx, wrap, wrap, false,
                     false, GX_ITBA_OFF);
}

void GXSetTevIndBumpST(GXTevStageID stage, GXIndTexStageID indStage, GXIndTexMtxID mtx)
{
    // Three stages: the first two turn the S and T offsets into coordinate
    // offsets along their own coordinates (binormal, tangent), the third adds
    // them to its coordinate.
    GXSetTevIndirect(stage, indStage, GX_ITF_8, GX_ITB_ST, GX::DynamicMatrix(mtx, GX_ITM_S0), GX_ITW_0, GX_ITW_0,
                     false, false, GX_ITBA_OFF);
    // addPrev starts with this second stage so that the T part is summed with the S part; the
    // first stage must not inherit an older offset. The preset occupies three consecutive stages:
    // starting at 3 it overwrites the indirect settings of 3, 4 and 5.
    GXSetTevIndirect(static_cast<GXTevStageID>(stage + 1), indStage, GX_ITF_8, GX_ITB_ST,
                     GX::DynamicMatrix(mtx, GX_ITM_T0), GX_ITW_0, GX_ITW_0, true, false, GX_ITBA_OFF);
    GXSetTevIndirect(static_cast<GXTevStageID>(stage + 2), indStage, GX_ITF_8, GX_ITB_NONE, GX_ITM_OFF, GX_ITW_OFF,
                     GX_ITW_OFF, true, false, GX_ITBA_OFF);
}

void GXSetTevIndBumpXYZ(GXTevStageID stage, GXIndTexStageID indStage, GXIndTexMtxID mtx)
{
    // One stage suffices because a single static matrix takes all three biased components, and the
    // unwrapped coordinate receives the offset.
    GXSetTevIndirect(stage, indStage, GX_ITF_8, GX_ITB_STU, mtx, GX_ITW_OFF, GX_ITW_OFF, false, false, GX_ITBA_OFF);
}

void GXSetTevIndRepeat(GXTevStageID stage)
{
    // The stage's own coordinate is wrapped to zero and no matrix is used, so what remains is the
    // value carried from the previous stage.
    GXSetTevIndirect(stage, GX_INDTEXSTAGE0, GX_ITF_8, GX_ITB_NONE, GX_ITM_OFF, GX_ITW_0, GX_ITW_0, true, false,
                     GX_ITBA_OFF);
}
