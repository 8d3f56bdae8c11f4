// Display lists drawn through matrix palettes at once (CallPaletteLists)
// against the same palettes loaded and called one by one: GL's pixels are
// the same to the byte, and the reference's too; the pipe ends with the same
// matrices; GL draws each run of triangles once instead of each primitive.
// The lists hold every kind of triangle primitive, a line strip between them
// and a second vertex format; their texture coordinates come from lit,
// skinned positions through each vertex's texture matrix, in a perspective
// view.
#include "Platform/GX/GXPaletteDraw.h"
#include "Tests/Platform/GX/GXTestScene.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <vector>

namespace {

using PaletteDraw = GXTest::PipeTest;
using GXTest::kSize;

// A recorded display list.
struct List
{
    alignas(32) uint8_t bytes[4096];
    uint32_t size = 0;
};

// The position of grid point (i, j) of an n x n grid over the unit square,
// bent in z.
void GridPoint(int i, int j, int n, float out[3])
{
    out[0] = float(i) / n;
    out[1] = float(j) / n;
    out[2] = -0.3f * out[0] * out[1];
}

constexpr int kGrid = 6;

// One vertex: position matrix `slot` and texture matrix 0 beside it (its
// texture matrix), position (floats in format 0, 8.8 fixed point in format
// 1), normal, colour.
void Vertex(GXVtxFmt fmt, uint8_t slot, int i, int j)
{
    float p[3];
    GridPoint(i, j, kGrid, p);
    GXMatrixIndex1u8(slot);
    GXMatrixIndex1u8(static_cast<uint8_t>(GX_TEXMTX0 + slot));
    if (fmt == GX_VTXFMT0)
        GXPosition3f32(p[0], p[1], p[2]);
    else
        GXPosition3s16(static_cast<int16_t>(std::lround(p[0] * 256)), static_cast<int16_t>(std::lround(p[1] * 256)),
                       static_cast<int16_t>(std::lround(p[2] * 256)));
    const float nx = 0.3f * (p[0] - 0.5f), len = std::sqrt(nx * nx + 1.0f);
    GXNormal3f32(nx / len, 0, 1.0f / len);
    GXColor4u8(static_cast<uint8_t>(90 + 120 * p[0]), static_cast<uint8_t>(200 - 100 * p[1]), 120, 255);
}

void Vertex0(uint8_t slot, int i, int j)
{
    Vertex(GX_VTXFMT0, slot, i, j);
}

void Formats()
{
    GXClearVtxDesc();
    GXSetVtxDesc(GX_VA_PNMTXIDX, GX_DIRECT);
    GXSetVtxDesc(GX_VA_TEX0MTXIDX, GX_DIRECT);
    GXSetVtxDesc(GX_VA_POS, GX_DIRECT);
    GXSetVtxDesc(GX_VA_NRM, GX_DIRECT);
    GXSetVtxDesc(GX_VA_CLR0, GX_DIRECT);
    GXSetVtxAttrFmt(GX_VTXFMT0, GX_VA_POS, GX_POS_XYZ, GX_F32, 0);
    GXSetVtxAttrFmt(GX_VTXFMT1, GX_VA_POS, GX_POS_XYZ, GX_S16, 8);
    for (GXVtxFmt fmt : {GX_VTXFMT0, GX_VTXFMT1})
    {
        GXSetVtxAttrFmt(fmt, GX_VA_NRM, GX_NRM_XYZ, GX_F32, 0);
        GXSetVtxAttrFmt(fmt, GX_VA_CLR0, GX_CLR_RGBA, GX_RGBA8, 0);
    }
}

// Three lists over a 6 x 6 grid, two rows each, two matrices a list (slots 0
// and 3, the upper row's vertices in slot 3): rows 0-1 a strip and a fan;
// rows 2-3 quads, triangles and a line strip; rows 4-5 a strip, then
// triangles and a fan in format 1.
void RecordLists(List lists[3])
{
    Formats();
    GXBeginDisplayList(lists[0].bytes, sizeof lists[0].bytes);
    GXBegin(GX_TRIANGLESTRIP, GX_VTXFMT0, 2 * 4);
    for (int i = 0; i < 4; ++i)
    {
        Vertex0(3, i, 1);
        Vertex0(0, i, 0);
    }
    GXEnd();
    GXBegin(GX_TRIANGLEFAN, GX_VTXFMT0, 4);
    Vertex0(0, 3, 0);
    Vertex0(0, 6, 0);
    Vertex0(3, 6, 1);
    Vertex0(3, 3, 1);
    GXEnd();
    lists[0].size = GXEndDisplayList();

    GXBeginDisplayList(lists[1].bytes, sizeof lists[1].bytes);
    GXBegin(GX_QUADS, GX_VTXFMT0, 4 * 3);
    for (int i = 0; i < 3; ++i)
    {
        Vertex0(0, i, 2);
        Vertex0(3, i, 3);
        Vertex0(3, i + 1, 3);
        Vertex0(0, i + 1, 2);
    }
    GXEnd();
    GXBegin(GX_TRIANGLES, GX_VTXFMT0, 6);
    for (const auto& c : {std::array<int, 3>{3, 2, 0}, {6, 2, 0}, {6, 3, 3}, {3, 2, 0}, {6, 3, 3}, {3, 3, 3}})
        Vertex0(static_cast<uint8_t>(c[2]), c[0], c[1]);
    GXEnd();
    GXBegin(GX_LINESTRIP, GX_VTXFMT0, 3);
    Vertex0(0, 0, 2);
    Vertex0(3, 3, 3);
    Vertex0(3, 6, 3);
    GXEnd();
    lists[1].size = GXEndDisplayList();

    GXBeginDisplayList(lists[2].bytes, sizeof lists[2].bytes);
    GXBegin(GX_TRIANGLESTRIP, GX_VTXFMT0, 2 * 3);
    for (int i = 0; i < 3; ++i)
    {
        Vertex0(3, i, 5);
        Vertex0(0, i, 4);
    }
    GXEnd();
    GXBegin(GX_TRIANGLES, GX_VTXFMT1, 3);
    Vertex(GX_VTXFMT1, 0, 2, 4);
    Vertex(GX_VTXFMT1, 3, 3, 5);
    Vertex(GX_VTXFMT1, 3, 2, 5);
    GXEnd();
    GXBegin(GX_TRIANGLEFAN, GX_VTXFMT1, 5);
    Vertex(GX_VTXFMT1, 0, 2, 4);
    Vertex(GX_VTXFMT1, 0, 4, 4);
    Vertex(GX_VTXFMT1, 0, 6, 4);
    Vertex(GX_VTXFMT1, 3, 6, 5);
    Vertex(GX_VTXFMT1, 3, 3, 5);
    GXEnd();
    lists[2].size = GXEndDisplayList();
}

// A texture read through each vertex's texture matrix from the model
// positions, times the lit colour (TwoLights).
void Material()
{
    GXSetNumChans(1);
    GXSetNumTexGens(1);
    GXSetTexCoordGen(GX_TEXCOORD0, GX_TG_MTX3x4, GX_TG_POS, GX_TEXMTX0);
    GXSetNumTevStages(1);
    GXSetTevOrder(GX_TEVSTAGE0, GX_TEXCOORD0, GX_TEXMAP0, GX_COLOR0A0);
    GXSetTevOp(GX_TEVSTAGE0, GX_MODULATE);
}

// Six joints: position matrices from the view, texture and normal matrices.
struct Joints
{
    Mtx pos[6], tex[6], nrm[6];

    Joints()
    {
        for (int k = 0; k < 6; ++k)
        {
            const float a = 0.12f * float(k) - 0.3f, c = std::cos(a), s = std::sin(a);
            // The grid in the middle of the view, each joint turned and moved a little.
            const Mtx p = {{c, -s, 0, 0.05f * k - 0.6f}, {s, c, 0.2f, 0.03f * k - 0.6f}, {0, -0.2f, 1, -1.7f + 0.05f * k}};
            const Mtx t = {{0.9f + 0.1f * k, 0.1f, 0, 0.05f * k}, {-0.1f, 0.9f, 0.2f, 0.1f}, {0, 0, 1, 0}};
            const Mtx n = {{c, -s, 0, 0}, {s, c, 0, 0}, {0, 0, 1, 0}};
            std::memcpy(pos[k], p, sizeof p);
            std::memcpy(tex[k], t, sizeof t);
            std::memcpy(nrm[k], n, sizeof n);
        }
    }
};

TEST_F(PaletteDraw, OneDrawGivesThePixelsAndMatricesOfThePalettesOneByOne)
{
    PerspectiveScene();
    LoadTexture(SmoothImage(16, 16, 2), GX_TEXMAP0);
    Material();
    TwoLights(GX_SRC_VTX);
    GXSetChanAmbColor(GX_COLOR0A0, GXColor{90, 90, 90, 255});
    List lists[3];
    RecordLists(lists);
    // As the render core does when it loads a material: the palette draw's
    // program too (both formats decode to the same vertices).
    GX::PrepareDraw(GX_VTXFMT0);
    const Joints joints;
    const GX::PaletteEntry entries[3][2] = {{{0, 0}, {1, 3}}, {{2, 0}, {3, 3}}, {{4, 0}, {5, 3}}};
    GX::Palette palettes[3];
    for (int p = 0; p < 3; ++p)
        palettes[p] = GX::Palette{entries[p], 2, lists[p].bytes, lists[p].size};

    const int drawsBefore = GX::HostGL()->DrawCalls();
    for (int p = 0; p < 3; ++p)
    {
        for (const GX::PaletteEntry& e : entries[p])
        {
            GXLoadPosMtxImm(joints.pos[e.matrix], e.slot);
            GXLoadTexMtxImm(joints.tex[e.matrix], GX_TEXMTX0 + e.slot, GX_MTX3x4);
            GXLoadNrmMtxImm(joints.nrm[e.matrix], e.slot);
        }
        GXCallDisplayList(lists[p].bytes, lists[p].size);
    }
    EXPECT_EQ(GX::HostGL()->DrawCalls() - drawsBefore, 8) << "one GL draw a primitive";
    // GL against itself and the reference against itself, to the byte: the
    // joints' lists meet at different matrices and overlap, where GL and the
    // reference settle depth ties each its own way.
    std::vector<uint8_t> oneByOne(size_t(kSize) * kSize * 4), reference(oneByOne.size());
    GX::HostGL()->ReadEfb(0, 0, kSize, kSize, oneByOne.data(), nullptr);
    GX::HostReference()->ReadEfb(0, 0, kSize, kSize, reference.data(), nullptr);
    int lit = 0;
    for (size_t i = 0; i < oneByOne.size(); i += 4)
        lit += oneByOne[i] | oneByOne[i + 1] | oneByOne[i + 2] ? 1 : 0;
    EXPECT_GT(lit, kSize * kSize / 4) << "the scene drew almost nothing";
    const GX::Pipe before = GX::State();

    // Other matrices in the slots first: the palettes load their own.
    PerspectiveScene();
    GXLoadTexMtxImm(joints.tex[5], GX_TEXMTX0, GX_MTX3x4);
    GXLoadTexMtxImm(joints.tex[5], GX_TEXMTX0 + 3, GX_MTX3x4);
    ClearFrame(GXColor{0, 0, 0, 255});
    GX::HostReference()->ClearEdgeTies();
    const int draws = GX::HostGL()->DrawCalls();
    GX::CallPaletteLists(GX::PaletteSet{joints.pos, joints.tex, joints.nrm, palettes, 3});
    // The line strip ends a draw: the first list and the second's triangles
    // are one draw, the line one, the third list one.
    EXPECT_EQ(GX::HostGL()->DrawCalls() - draws, 3) << "GL draws";
    std::vector<uint8_t> atOnce(oneByOne.size()), referenceAgain(oneByOne.size());
    GX::HostGL()->ReadEfb(0, 0, kSize, kSize, atOnce.data(), nullptr);
    GX::HostReference()->ReadEfb(0, 0, kSize, kSize, referenceAgain.data(), nullptr);
    EXPECT_TRUE(atOnce == oneByOne) << "GL's pixels differ from the palettes drawn one by one";
    EXPECT_TRUE(referenceAgain == reference) << "the reference's pixels differ";
    const GX::Pipe& after = GX::State();
    EXPECT_EQ(std::memcmp(after.posMtx, before.posMtx, sizeof before.posMtx), 0) << "position and texture matrices";
    EXPECT_EQ(std::memcmp(after.nrmMtx, before.nrmMtx, sizeof before.nrmMtx), 0) << "normal matrices";
}

TEST_F(PaletteDraw, PositionsOnlyLoadNoTextureOrNormalMatrices)
{
    OrthoScene();
    PassColor();
    List lists[3];
    RecordLists(lists);
    const Joints joints;
    const Mtx marker = {{7, 0, 0, 0}, {0, 7, 0, 0}, {0, 0, 7, 0}};
    GXLoadTexMtxImm(marker, GX_TEXMTX0, GX_MTX3x4);
    GXLoadNrmMtxImm(marker, GX_PNMTX0);
    const GX::PaletteEntry entries[2] = {{0, 0}, {1, 3}};
    const GX::Palette palette{entries, 2, lists[0].bytes, lists[0].size};
    GX::CallPaletteLists(GX::PaletteSet{joints.pos, nullptr, nullptr, &palette, 1});
    const GX::Pipe& pipe = GX::State();
    EXPECT_EQ(pipe.posMtx[GX_TEXMTX0][0], 7.0f) << "the texture matrix stays";
    EXPECT_EQ(pipe.nrmMtx[0][0], 7.0f) << "the normal matrix stays";
    EXPECT_EQ(std::memcmp(pipe.posMtx[3], joints.pos[1], sizeof(Mtx)), 0) << "slot 3 holds the second entry's";
}

} // namespace
