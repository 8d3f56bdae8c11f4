// The Flash renderer's fill and line styles and its drawing: each style
// becomes colour channels, texture coordinates and combiner stages of the
// graphics library (which turns them into GLSL), so that every pixel follows
// the player's colour arithmetic: the colour transform with multipliers taken
// as their low byte x 255 and truncated addends, alpha textures tinted by the
// vertex colour, the Gouraud kinds with the factor colour's blue as the second
// texture's weight, and the premultiply step for Multiply, Subtract and alpha
// compositing. Then indexed triangle lists, line strips and bitmap lists.
#include "Engine/Scaleform/GRendererWii.h"

#include <algorithm>
#include <cmath>

namespace {

using Style = GRendererWiiImpl::GFxFillStyle;

// The most vertices one draw of the graphics library takes.
constexpr int kMaxTrianglesPerDraw = 15000;
constexpr int kMaxVerticesPerDraw = 0xFFFF;

const GTextureWiiImpl* TextureOf(const GRenderer::FillTexture& fill)
{
    return dynamic_cast<const GTextureWiiImpl*>(fill.pTexture);
}

// The stages of one style, in order.
class TevStages
{
public:
    // One stage writing PREV: colour = d + lerp(a, b, c), alpha likewise,
    // clamped; `ras` picks the rasterised colour's swap table.
    void Add(GXTexCoordID coord, uint32_t map, GXChannelID chan, GXTevColorArg ca, GXTevColorArg cb,
             GXTevColorArg cc, GXTevColorArg cd, GXTevAlphaArg aa, GXTevAlphaArg ab, GXTevAlphaArg ac,
             GXTevAlphaArg ad, GXTevSwapSel ras = GX_TEV_SWAP0)
    {
        const auto stage = GXTevStageID(count++);
        GXSetTevOrder(stage, coord, map, chan);
        GXSetTevSwapMode(stage, ras, GX_TEV_SWAP0);
        GXSetTevColorIn(stage, ca, cb, cc, cd);
        GXSetTevColorOp(stage, GX_TEV_ADD, GX_TB_ZERO, GX_CS_SCALE_1, true, GX_TEVPREV);
        GXSetTevAlphaIn(stage, aa, ab, ac, ad);
        GXSetTevAlphaOp(stage, GX_TEV_ADD, GX_TB_ZERO, GX_CS_SCALE_1, true, GX_TEVPREV);
    }
    // colour = input x register 1 + register 0, alpha likewise (the colour
    // transform).
    void Transform(GXTexCoordID coord, uint32_t map, GXChannelID chan, GXTevColorArg color, GXTevAlphaArg alpha)
    {
        Add(coord, map, chan, GX_CC_ZERO, color, GX_CC_C1, GX_CC_C0, GX_CA_ZERO, alpha, GX_CA_A1, GX_CA_A0);
    }
    // The previous colour and its alpha times `alpha`.
    void ScaleAlpha(GXTexCoordID coord, uint32_t map, GXChannelID chan, GXTevAlphaArg alpha)
    {
        Add(coord, map, chan, GX_CC_ZERO, GX_CC_ZERO, GX_CC_ZERO, GX_CC_CPREV, GX_CA_ZERO, GX_CA_APREV, alpha,
            GX_CA_ZERO);
    }
    int count = 0;
};

// Loads the colour transform into the combiner's registers: register 0 the
// addends truncated to integers (signed 10-bit), register 1 each multiplier
// x 255 truncated to its low byte (so 2.0 gives 254).
void LoadCxform(const Cxform& cx)
{
    int16_t add[4];
    uint8_t mul[4];
    for (int i = 0; i < 4; ++i)
    {
        const float a = std::clamp(cx.M_[i][1], -1024.0f, 1023.0f);
        add[i] = int16_t(a);
        const float m = std::clamp(cx.M_[i][0] * 255.0f, -2147483520.0f, 2147483520.0f);
        mul[i] = uint8_t(int32_t(m) & 0xFF);
    }
    GXSetTevColorS10(GX_TEVREG0, GXColorS10{add[0], add[1], add[2], add[3]});
    GXSetTevColor(GX_TEVREG1, GXColor{mul[0], mul[1], mul[2], mul[3]});
}

// Texture coordinates `coord` from the vertex position through the fill's
// matrix, normalised by the texture's shown size, in texture matrix `slot`;
// the fill's wrap; the texture in `map`.
void SetTexgenState(const GTextureWiiImpl* texture, const GRenderer::FillTexture& fill, GXTexCoordID coord,
                    uint32_t slot, GXTexMapID map)
{
    const float w = float(texture->Width ? texture->Width : 1), h = float(texture->Height ? texture->Height : 1);
    const GMatrix2D& m = fill.TextureMatrix;
    const Mtx tm = {{m.M[0][0] / w, m.M[0][1] / w, 0, m.M[0][2] / w},
                    {m.M[1][0] / h, m.M[1][1] / h, 0, m.M[1][2] / h},
                    {0, 0, 1, 0}};
    GXLoadTexMtxImm(tm, slot, GX_MTX2x4);
    GXSetTexCoordGen(coord, GX_TG_MTX2x4, GX_TG_POS, slot);
    auto* wrapped = const_cast<GTextureWiiImpl*>(texture);
    wrapped->SetWrapMode(fill.WrapMode == GRenderer::Wrap_Clamp ? GX_CLAMP : GX_REPEAT);
    GXLoadTexObj(&texture->Tex, map);
}

// The texture's colour as a combiner input: an alpha texture counts as white.
GXTevColorArg TexColor(const GTextureWiiImpl* texture)
{
    return texture->IsAlpha ? GX_CC_ONE : GX_CC_TEXC;
}

// With a separate alpha texture: one more stage that multiplies the alpha by
// it (in map 1, from the same coordinates).
void AlphaTextureStage(TevStages& tev, const GTextureWiiImpl* texture, GXTexCoordID coord)
{
    if (!texture->IsTransparent)
        return;
    GXLoadTexObj(&texture->AlphaTex, GX_TEXMAP1);
    tev.ScaleAlpha(coord, GX_TEXMAP1, GX_COLOR_NULL, GX_CA_TEXA);
}

void VertexColorChannel(GXChannelID chan)
{
    GXSetChanCtrl(chan, false, GX_SRC_REG, GX_SRC_VTX, 0, GX_DF_NONE, GX_AF_NONE);
}

} // namespace

// --- Styles ----------------------------------------------------------------------------------

void Style::Disable()
{
    Mode = FM_None;
    Fill.pTexture = nullptr;
}

void Style::SetColor(GColor c)
{
    Mode = FM_Color;
    Color = c;
}

void Style::SetCxform(const Cxform& cx)
{
    BitmapColorTransform = cx;
    if (BitmapColorTransform.M_[Cxform::A][0] < 0)
        BitmapColorTransform.M_[Cxform::A][0] = 0;
}

void Style::SetBitmap(const FillTexture* fill, const Cxform& cx)
{
    Mode = FM_Bitmap;
    Fill = fill ? *fill : FillTexture();
    Color = GColor(0xFFFFFFFFu);
    SetCxform(cx);
}

void GRendererWiiImpl::LineStyleDisable()
{
    CurrentStyles[1].Disable();
}

void GRendererWiiImpl::LineStyleColor(GColor color)
{
    CurrentStyles[1].SetColor(CurrentCxform.Transform(color));
}

void GRendererWiiImpl::FillStyleDisable()
{
    CurrentStyles[0].Disable();
}

void GRendererWiiImpl::FillStyleColor(GColor color)
{
    CurrentStyles[0].SetColor(CurrentCxform.Transform(color));
}

void GRendererWiiImpl::FillStyleBitmap(const FillTexture* fill)
{
    CurrentStyles[0].SetBitmap(fill, CurrentCxform);
}

void GRendererWiiImpl::FillStyleGouraud(GouraudFillType type, const FillTexture* texture0,
                                        const FillTexture* texture1, const FillTexture*)
{
    GFxFillStyle& style = CurrentStyles[0];
    if (texture0 || texture1)
    {
        style.SetBitmap(texture0 ? texture0 : texture1, CurrentCxform);
        style.Fill2 = texture1 ? *texture1 : FillTexture();
    }
    else
    {
        // A style given only a third texture keeps none.
        style.SetCxform(CurrentCxform);
        style.Fill = FillTexture();
        style.Fill2 = FillTexture();
    }
    style.Mode = GFxFillStyle::FM_Gouraud;
    style.GouraudType = type;
}

bool Style::Apply(GRendererWiiImpl* r) const
{
    TevStages tev;
    int chans = 1, gens = 0;
    if (r->DrawingMasks)
    {
        // Mask shapes only write depth: a constant black of alpha 10; or,
        // when they change a level, the stored level (its depth's top byte,
        // 10 a level) as alpha, which must be that level's.
        GXSetNumChans(1);
        GXSetTevColor(GX_TEVREG0, GXColor{0, 0, 0, 10});
        if (r->MaskLevelTest >= 0)
        {
            GXSetNumTexGens(1);
            GXSetTexCoordGen(GX_TEXCOORD0, GX_TG_MTX2x4, GX_TG_POS, GX_TEXMTX2);
            GXLoadTexObj(&r->MaskLevelsTex, GX_TEXMAP0);
            tev.Add(GX_TEXCOORD0, GX_TEXMAP0, GX_COLOR0A0, GX_CC_ZERO, GX_CC_ZERO, GX_CC_ZERO, GX_CC_ZERO,
                    GX_CA_ZERO, GX_CA_ZERO, GX_CA_ZERO, GX_CA_TEXA);
            const int level = 10 * r->MaskLevelTest;
            GXSetAlphaCompare(GX_GEQUAL, uint8_t(std::max(level - 2, 0)), GX_AOP_AND, GX_LEQUAL,
                              uint8_t(std::min(level + 2, 255)));
        }
        else
        {
            GXSetNumTexGens(0);
            tev.Add(GX_TEXCOORD_NULL, GX_TEXMAP_NULL, GX_COLOR0A0, GX_CC_ZERO, GX_CC_ZERO, GX_CC_ZERO, GX_CC_ZERO,
                    GX_CA_ZERO, GX_CA_ZERO, GX_CA_ZERO, GX_CA_A0);
        }
        GXSetNumTevStages(1);
        return true;
    }

    const GTextureWiiImpl* tex = TextureOf(Fill);
    const bool identity = BitmapColorTransform.IsIdentity();
    // The colour transform on the previous stage's result (nothing for the identity).
    auto transformPrev = [&] {
        if (!identity)
            tev.Transform(GX_TEXCOORD_NULL, GX_TEXMAP_NULL, GX_COLOR0A0, GX_CC_CPREV, GX_CA_APREV);
    };
    LoadCxform(BitmapColorTransform);

    switch (Mode)
    {
    case FM_Color:
        GXSetChanCtrl(GX_COLOR0A0, false, GX_SRC_REG, GX_SRC_REG, 0, GX_DF_NONE, GX_AF_NONE);
        GXSetChanMatColor(GX_COLOR0A0, GXColor{Color.GetRed(), Color.GetGreen(), Color.GetBlue(), Color.GetAlpha()});
        tev.Add(GX_TEXCOORD_NULL, GX_TEXMAP_NULL, GX_COLOR0A0, GX_CC_ZERO, GX_CC_ZERO, GX_CC_ZERO, GX_CC_RASC,
                GX_CA_ZERO, GX_CA_ZERO, GX_CA_ZERO, GX_CA_RASA);
        break;

    case FM_Bitmap:
        if (!tex)
            break;
        SetTexgenState(tex, Fill, GX_TEXCOORD0, GX_TEXMTX0, GX_TEXMAP0);
        gens = 1;
        tev.Transform(GX_TEXCOORD0, GX_TEXMAP0, GX_COLOR_NULL, TexColor(tex), GX_CA_TEXA);
        AlphaTextureStage(tev, tex, GX_TEXCOORD0);
        break;

    case FM_BitmapText:
        if (!tex)
            break;
        VertexColorChannel(GX_COLOR0A0);
        GXSetTexCoordGen(GX_TEXCOORD0, GX_TG_MTX2x4, GX_TG_TEX0, GX_IDENTITY);
        const_cast<GTextureWiiImpl*>(tex)->SetWrapMode(GX_CLAMP);
        GXLoadTexObj(&tex->Tex, GX_TEXMAP0);
        gens = 1;
        if (tex->IsAlpha)
        {
            // Glyphs: the bitmap's colour, its alpha times the glyph's coverage.
            tev.Transform(GX_TEXCOORD_NULL, GX_TEXMAP_NULL, GX_COLOR0A0, GX_CC_RASC, GX_CA_RASA);
            tev.ScaleAlpha(GX_TEXCOORD0, GX_TEXMAP0, GX_COLOR_NULL, GX_CA_TEXA);
        }
        else
        {
            tev.Transform(GX_TEXCOORD0, GX_TEXMAP0, GX_COLOR_NULL, GX_CC_TEXC, GX_CA_TEXA);
        }
        AlphaTextureStage(tev, tex, GX_TEXCOORD0);
        break;

    case FM_Gouraud:
        VertexColorChannel(GX_COLOR0A0);
        VertexColorChannel(GX_COLOR1A1);
        if (!tex)
        {
            tev.Transform(GX_TEXCOORD_NULL, GX_TEXMAP_NULL, GX_COLOR0A0, GX_CC_RASC, GX_CA_RASA);
            if (r->VertexFmt == GRenderer::Vertex_XY16iCF32)
            {
                chans = 2;
                tev.ScaleAlpha(GX_TEXCOORD_NULL, GX_TEXMAP_NULL, GX_COLOR1A1, GX_CA_RASA);
            }
            break;
        }
        SetTexgenState(tex, Fill, GX_TEXCOORD0, GX_TEXMTX0, GX_TEXMAP0);
        gens = 1;
        switch (GouraudType)
        {
        case GFill_Color:
        case GFill_1Texture:
            // The factor colour arrives as the vertex colour (channel 0).
            if (identity)
            {
                tev.Add(GX_TEXCOORD0, GX_TEXMAP0, GX_COLOR0A0, GX_CC_ZERO, GX_CC_ZERO, GX_CC_ZERO, TexColor(tex),
                        GX_CA_ZERO, GX_CA_TEXA, GX_CA_RASA, GX_CA_ZERO);
            }
            else
            {
                tev.Transform(GX_TEXCOORD0, GX_TEXMAP0, GX_COLOR_NULL, TexColor(tex), GX_CA_TEXA);
                tev.ScaleAlpha(GX_TEXCOORD_NULL, GX_TEXMAP_NULL, GX_COLOR0A0, GX_CA_RASA);
            }
            AlphaTextureStage(tev, tex, GX_TEXCOORD0);
            break;
        case GFill_1TextureColor:
            chans = 2;
            tev.Add(GX_TEXCOORD_NULL, GX_TEXMAP_NULL, GX_COLOR0A0, GX_CC_ZERO, GX_CC_ZERO, GX_CC_ZERO, GX_CC_RASC,
                    GX_CA_ZERO, GX_CA_ZERO, GX_CA_ZERO, GX_CA_RASA);
            // lerp(vertex colour, texture, factor colour); the alpha's weight
            // is the factor's blue (swap table 1).
            tev.Add(GX_TEXCOORD0, GX_TEXMAP0, GX_COLOR1A1, GX_CC_CPREV, TexColor(tex), GX_CC_RASC, GX_CC_ZERO,
                    GX_CA_APREV, GX_CA_TEXA, GX_CA_RASA, GX_CA_ZERO, GX_TEV_SWAP1);
            AlphaTextureStage(tev, tex, GX_TEXCOORD0);
            transformPrev();
            tev.ScaleAlpha(GX_TEXCOORD_NULL, GX_TEXMAP_NULL, GX_COLOR1A1, GX_CA_RASA);
            break;
        default: // the two-texture kinds
        {
            chans = 2;
            tev.Add(GX_TEXCOORD0, GX_TEXMAP0, GX_COLOR_NULL, GX_CC_ZERO, GX_CC_ZERO, GX_CC_ZERO, TexColor(tex),
                    GX_CA_ZERO, GX_CA_ZERO, GX_CA_ZERO, GX_CA_TEXA);
            if (const GTextureWiiImpl* tex2 = TextureOf(Fill2))
            {
                SetTexgenState(tex2, Fill2, GX_TEXCOORD1, GX_TEXMTX1, GX_TEXMAP1);
                gens = 2;
                // lerp(texture 1, previous, factor colour), alpha weighted by the factor's blue.
                tev.Add(GX_TEXCOORD1, GX_TEXMAP1, GX_COLOR1A1, TexColor(tex2), GX_CC_CPREV, GX_CC_RASC, GX_CC_ZERO,
                        GX_CA_TEXA, GX_CA_APREV, GX_CA_RASA, GX_CA_ZERO, GX_TEV_SWAP1);
            }
            transformPrev();
            break;
        }
        }
        break;

    case FM_None:
        break;
    }

    if (tev.count == 0)
        return false; // no fill: nothing is drawn
    if (r->BlendMode == GRenderer::Blend_Multiply || r->BlendMode == GRenderer::Blend_Subtract ||
             r->RenderMode != 0)
    {
        // Premultiplied colour for the blends that take the source as it is.
        tev.Add(GX_TEXCOORD_NULL, GX_TEXMAP_NULL, GX_COLOR_NULL, GX_CC_ZERO, GX_CC_CPREV, GX_CC_APREV, GX_CC_ZERO,
                GX_CA_ZERO, GX_CA_ZERO, GX_CA_ZERO, GX_CA_APREV);
    }
    GXSetNumChans(uint8_t(chans));
    GXSetNumTexGens(uint8_t(gens));
    GXSetNumTevStages(uint8_t(tev.count));
    return true;
}

// --- Drawing ---------------------------------------------------------------------------------

void GRendererWiiImpl::SetVertexData(const void* vertices, int count, VertexFormat format, CacheProvider*)
{
    pVertexData = vertices;
    VertexCount = std::max(count, 0);
    VertexFmt = format;
}

void GRendererWiiImpl::SetIndexData(const void* indices, int count, IndexFormat format, CacheProvider*)
{
    pIndexData = indices;
    IndexCount = std::max(count, 0);
    IndexFmt = format;
}

void GRendererWiiImpl::DrawIndexedTriList(int baseVertex, int minVertex, int vertexCount, int startIndex,
                                          int triangleCount)
{
    // One draw of the graphics library holds at most 45000 vertices.
    while (triangleCount > kMaxTrianglesPerDraw)
    {
        DrawTriangles(baseVertex, startIndex, kMaxTrianglesPerDraw);
        startIndex += 3 * kMaxTrianglesPerDraw;
        triangleCount -= kMaxTrianglesPerDraw;
    }
    (void)minVertex;
    (void)vertexCount;
    DrawTriangles(baseVertex, startIndex, triangleCount);
}

void GRendererWiiImpl::DrawTriangles(int baseVertex, int startIndex, int triangleCount)
{
    MaskTextureSync();
    if (!ModeSet || !pVertexData || !pIndexData || IndexFmt != Index_16 || triangleCount <= 0)
        return;
    if (VertexFmt != Vertex_XY16i && VertexFmt != Vertex_XY16iC32 && VertexFmt != Vertex_XY16iCF32)
        return;
    // Every index must name a vertex of the data (the data's counts as given).
    const int indexCount = 3 * triangleCount;
    if (startIndex < 0 || baseVertex < 0 || startIndex > IndexCount || indexCount > IndexCount - startIndex)
        return;
    const auto* indices = static_cast<const uint16_t*>(pIndexData) + startIndex;
    for (int i = 0; i < indexCount; ++i)
    {
        if (baseVertex + int(indices[i]) >= VertexCount)
            return;
    }

    const GFxFillStyle& style = CurrentStyles[0];
    if (!style.Apply(this))
        return;
    ApplyMatrix(CurrentMatrix);
    GXInvalidateVtxCache();

    // The factor colour of a one-texture Gouraud fill goes as the only colour.
    const bool factorAsColor = VertexFmt == Vertex_XY16iCF32 && style.Mode == GFxFillStyle::FM_Gouraud &&
                               style.GouraudType == GFill_1Texture && !DrawingMasks;
    GXClearVtxDesc();
    GXSetVtxDesc(GX_VA_POS, GX_DIRECT);
    GXVtxFmt fmt = GX_VTXFMT0;
    if (VertexFmt == Vertex_XY16iC32 || factorAsColor)
    {
        GXSetVtxDesc(GX_VA_CLR0, GX_DIRECT);
        fmt = GX_VTXFMT2;
    }
    else if (VertexFmt == Vertex_XY16iCF32)
    {
        GXSetVtxDesc(GX_VA_CLR0, GX_DIRECT);
        GXSetVtxDesc(GX_VA_CLR1, GX_DIRECT);
        fmt = GX_VTXFMT3;
    }
    auto color = [](uint32_t argb) {
        GXColor4u8(uint8_t(argb >> 16), uint8_t(argb >> 8), uint8_t(argb), uint8_t(argb >> 24));
    };
    GXBegin(GX_TRIANGLES, fmt, uint16_t(indexCount));
    for (int i = 0; i < indexCount; ++i)
    {
        const int v = baseVertex + indices[i];
        switch (VertexFmt)
        {
        case Vertex_XY16i:
        {
            const auto& p = static_cast<const VertexXY16i*>(pVertexData)[v];
            GXPosition2s16(p.x, p.y);
            break;
        }
        case Vertex_XY16iC32:
        {
            const auto& p = static_cast<const VertexXY16iC32*>(pVertexData)[v];
            GXPosition2s16(p.x, p.y);
            color(p.color);
            break;
        }
        default:
        {
            const auto& p = static_cast<const VertexXY16iCF32*>(pVertexData)[v];
            GXPosition2s16(p.x, p.y);
            if (factorAsColor)
            {
                color(p.factor);
            }
            else
            {
                color(p.color);
                color(p.factor);
            }
            break;
        }
        }
    }
    GXEnd();

    RenderStats.Triangles += uint32_t(triangleCount);
    ++RenderStats.Primitives;
    TriangleCnt += uint64_t(triangleCount);
    ++DPTriangleCnt;
    GXSetAlphaCompare(GX_ALWAYS, 0, GX_AOP_AND, GX_ALWAYS, 0);
}

void GRendererWiiImpl::DrawLineStrip(int baseVertex, int lineCount)
{
    if (!ModeSet || !pVertexData || VertexFmt != Vertex_XY16i || lineCount <= 0 || baseVertex < 0 ||
        baseVertex >= VertexCount || lineCount > VertexCount - baseVertex - 1)
        return;
    MaskTextureSync();
    if (!CurrentStyles[1].Apply(this))
        return;
    ApplyMatrix(CurrentMatrix);
    GXClearVtxDesc();
    GXSetVtxDesc(GX_VA_POS, GX_DIRECT);
    const auto* vertices = static_cast<const VertexXY16i*>(pVertexData) + baseVertex;
    // Long strips go as several, each starting where the last ended.
    for (int first = 0; first < lineCount; first += kMaxVerticesPerDraw - 1)
    {
        const int lines = std::min(lineCount - first, kMaxVerticesPerDraw - 1);
        GXBegin(GX_LINESTRIP, GX_VTXFMT6, uint16_t(lines + 1));
        for (int i = first; i <= first + lines; ++i)
            GXPosition3s16(vertices[i].x, vertices[i].y, 0);
        GXEnd();
    }
    RenderStats.Lines += uint32_t(lineCount);
    ++RenderStats.Primitives;
    LineCnt += uint64_t(lineCount);
    ++DPLineCnt;
}

void GRendererWiiImpl::DrawBitmaps(BitmapDesc* list, int listSize, int startIndex, int count,
                                   const GTexture* texture, const GMatrix2D& m, CacheProvider*)
{
    if (!ModeSet || !list || !texture)
        return;
    MaskTextureSync();
    const auto* tex = dynamic_cast<const GTextureWiiImpl*>(texture);
    if (!tex || startIndex < 0 || count <= 0 || startIndex > listSize || count > listSize - startIndex)
        return;

    GFxFillStyle& style = CurrentStyles[2];
    style.Mode = GFxFillStyle::FM_BitmapText;
    style.Color = GColor(0xFFFFFFFFu);
    style.Fill.pTexture = const_cast<GTextureWiiImpl*>(tex);
    style.Fill.WrapMode = Wrap_Clamp;
    style.Fill.SampleMode = Sample_Linear;
    style.Fill.TextureMatrix.SetIdentity();
    style.SetCxform(CurrentCxform);
    if (!style.Apply(this))
        return;
    ApplyMatrix(m);

    // Glyphs of an alpha texture carry their bitmap's colour; a colour
    // texture's bitmaps carry none.
    const bool tinted = tex->IsAlpha && !DrawingMasks;
    GXClearVtxDesc();
    GXSetVtxDesc(GX_VA_POS, GX_DIRECT);
    if (tinted)
        GXSetVtxDesc(GX_VA_CLR0, GX_DIRECT);
    GXSetVtxDesc(GX_VA_TEX0, GX_DIRECT);
    constexpr int kBitmapsPerDraw = kMaxVerticesPerDraw / 4;
    for (int first = startIndex; first < startIndex + count; first += kBitmapsPerDraw)
    {
        const int n = std::min(startIndex + count - first, kBitmapsPerDraw);
        GXBegin(GX_QUADS, GX_VTXFMT4, uint16_t(4 * n));
        for (int i = first; i < first + n; ++i)
        {
            const BitmapDesc& b = list[i];
            const float corners[4][2] = {{b.Coords.Left, b.Coords.Top},
                                         {b.Coords.Right, b.Coords.Top},
                                         {b.Coords.Right, b.Coords.Bottom},
                                         {b.Coords.Left, b.Coords.Bottom}};
            const float uv[4][2] = {{b.TextureCoords.Left, b.TextureCoords.Top},
                                    {b.TextureCoords.Right, b.TextureCoords.Top},
                                    {b.TextureCoords.Right, b.TextureCoords.Bottom},
                                    {b.TextureCoords.Left, b.TextureCoords.Bottom}};
            for (int c = 0; c < 4; ++c)
            {
                GXPosition2f32(corners[c][0], corners[c][1]);
                if (tinted)
                    GXColor4u8(b.Color.GetRed(), b.Color.GetGreen(), b.Color.GetBlue(), b.Color.GetAlpha());
                GXTexCoord2f32(uv[c][0], uv[c][1]);
            }
        }
        GXEnd();
    }

    ++RenderStats.Primitives;
    RenderStats.Triangles += uint32_t(2 * count);
    ++DPTriangleCnt;
    TriangleCnt += uint64_t(2 * count);
    GXSetAlphaCompare(GX_ALWAYS, 0, GX_AOP_AND, GX_ALWAYS, 0);
    if (pRenderSync && tex->pTexData)
        const_cast<GTextureWiiImpl*>(tex)->LastUse = pRenderSync->SetFence();
}
