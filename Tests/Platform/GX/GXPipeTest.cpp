// The graphics library's arithmetic, vertex paths, program cache, reports,
// copies and screenshots, drawn through GL and the CPU reference.
#include "GXTestScene.h"
#include "Platform/OS/OS.h"
#include "Platform/VI/VI.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace GXTest {
namespace {

// Draws the square from (lo, lo) to (hi, hi) with vertex colour `left` at its
// corners at x lo and `right` at those at x hi.
void ShadedQuad(float lo, float hi, GXColor left, GXColor right)
{
    GXClearVtxDesc();
    GXSetVtxDesc(GX_VA_POS, GX_DIRECT);
    GXSetVtxDesc(GX_VA_CLR0, GX_DIRECT);
    GXSetVtxAttrFmt(GX_VTXFMT0, GX_VA_POS, GX_POS_XYZ, GX_F32, 0);
    GXSetVtxAttrFmt(GX_VTXFMT0, GX_VA_CLR0, GX_CLR_RGBA, GX_RGBA8, 0);
    GXBegin(GX_QUADS, GX_VTXFMT0, 4);
    const float corners[4][2] = {{lo, lo}, {lo, hi}, {hi, hi}, {hi, lo}};
    for (const auto& c : corners)
    {
        const GXColor& v = c[0] == lo ? left : right;
        GXPosition3f32(c[0], c[1], 0);
        GXColor4u8(v.r, v.g, v.b, v.a);
    }
    GXEnd();
}

// Draws a quad over the scene with colour `vertex` at every corner.
void FlatQuad(GXColor vertex)
{
    ShadedQuad(0, 1, vertex, vertex);
}

// The reference's ties inside the square of the scene from a quarter to three
// quarters of its size.
int TiesInTheMiddle()
{
    const std::vector<uint8_t>& ties = GX::HostReference()->EdgeTies();
    int marked = 0;
    for (int y = kSize / 4; y < 3 * kSize / 4; ++y)
    {
        for (int x = kSize / 4; x < 3 * kSize / 4; ++x)
            marked += ties[size_t(y) * GX::kEfbWidth + x] != 0;
    }
    return marked;
}

// One stage that combines the four given colour registers and writes PREV.
void OneStage(GXTevOp op, GXTevScale scale, bool clamp)
{
    GXSetNumTexGens(0);
    GXSetNumChans(1);
    GXSetChanCtrl(GX_COLOR0A0, false, GX_SRC_REG, GX_SRC_VTX, 0, GX_DF_NONE, GX_AF_NONE);
    GXSetNumTevStages(1);
    GXSetTevOrder(GX_TEVSTAGE0, GX_TEXCOORD_NULL, GX_TEXMAP_NULL, GX_COLOR0A0);
    // a = C0, b = C1, c = RASC, d = C2
    GXSetTevColorIn(GX_TEVSTAGE0, GX_CC_C0, GX_CC_C1, GX_CC_RASC, GX_CC_C2);
    GXSetTevColorOp(GX_TEVSTAGE0, op, GX_TB_ZERO, scale, clamp, GX_TEVPREV);
    GXSetTevAlphaIn(GX_TEVSTAGE0, GX_CA_ZERO, GX_CA_ZERO, GX_CA_ZERO, GX_CA_RASA);
    GXSetTevAlphaOp(GX_TEVSTAGE0, GX_TEV_ADD, GX_TB_ZERO, GX_CS_SCALE_1, true, GX_TEVPREV);
}

TEST_F(PipeTest, CombinerArithmetic)
{
    struct Case
    {
        const char* what;
        GXTevOp op;
        GXTevScale scale;
        int a, b, c, d;
        int expected; // red of the result
    };
    const Case cases[] = {
        // d + ((1 - c) a + c b), c = 64/255: (100 x 192 + 20 x 64 + 128) >> 8 = 80.
        {"ADD", GX_TEV_ADD, GX_CS_SCALE_1, 100, 20, 64, 30, 110},
        {"ADD with scale 2 clamps at 255", GX_TEV_ADD, GX_CS_SCALE_2, 100, 20, 64, 90, 255},
        {"ADD with scale 2 below the clamp", GX_TEV_ADD, GX_CS_SCALE_2, 100, 20, 64, 20, 200},
        {"SUB gives d - ((1 - c) a + c b)", GX_TEV_SUB, GX_CS_SCALE_1, 100, 20, 64, 200, 120},
        {"SUB clamps at 0", GX_TEV_SUB, GX_CS_SCALE_1, 100, 20, 64, 50, 0},
        {"c = 255 takes b whole", GX_TEV_ADD, GX_CS_SCALE_1, 100, 37, 255, 0, 37},
        {"divide by 2", GX_TEV_ADD, GX_CS_DIVIDE_2, 0, 0, 0, 201, 100},
        {"compare R8 greater passes c", GX_TEV_COMP_R8_GT, GX_CS_SCALE_1, 100, 20, 64, 30, 94},
        {"compare R8 equal fails", GX_TEV_COMP_R8_EQ, GX_CS_SCALE_1, 100, 20, 64, 30, 30},
    };
    for (const Case& k : cases)
    {
        SCOPED_TRACE(k.what);
        SetUp();
        OrthoScene();
        OneStage(k.op, k.scale, true);
        GXSetTevColor(GX_TEVREG0, GXColor{uint8_t(k.a), 0, 0, 255});
        GXSetTevColor(GX_TEVREG1, GXColor{uint8_t(k.b), 0, 0, 255});
        GXSetTevColor(GX_TEVREG2, GXColor{uint8_t(k.d), 0, 0, 255});
        FlatQuad(GXColor{uint8_t(k.c), 0, 0, 255});
        uint8_t gl[4], ref[4];
        ReadPixel(kSize / 2, kSize / 2, gl, ref);
        EXPECT_EQ(gl[0], k.expected) << "GL";
        EXPECT_EQ(ref[0], k.expected) << "reference";
    }
}

// One colour channel of `material` and `ambient` colour, its alpha unlit,
// passed through one stage; positions and normals sent directly. The caller
// sets the colour channel's lights.
void LitChannelScene(GXColor material, GXColor ambient)
{
    GXSetNumChans(1);
    GXSetChanCtrl(GX_ALPHA0, false, GX_SRC_REG, GX_SRC_REG, 0, GX_DF_NONE, GX_AF_NONE);
    GXSetChanMatColor(GX_COLOR0A0, material);
    GXSetChanAmbColor(GX_COLOR0A0, ambient);
    GXSetNumTexGens(0);
    GXSetNumTevStages(1);
    GXSetTevOrder(GX_TEVSTAGE0, GX_TEXCOORD_NULL, GX_TEXMAP_NULL, GX_COLOR0A0);
    GXSetTevOp(GX_TEVSTAGE0, GX_PASSCLR);
    GXClearVtxDesc();
    GXSetVtxDesc(GX_VA_POS, GX_DIRECT);
    GXSetVtxDesc(GX_VA_NRM, GX_DIRECT);
    GXSetVtxAttrFmt(GX_VTXFMT0, GX_VA_POS, GX_POS_XYZ, GX_F32, 0);
    GXSetVtxAttrFmt(GX_VTXFMT0, GX_VA_NRM, GX_NRM_XYZ, GX_F32, 0);
}

// The square from (lo, lo) to (hi, hi) at z 0, facing +z.
void DrawFacingQuad(float lo, float hi)
{
    GXBegin(GX_QUADS, GX_VTXFMT0, 4);
    const float corners[4][2] = {{lo, lo}, {lo, hi}, {hi, hi}, {hi, lo}};
    for (const auto& c : corners)
    {
        GXPosition3f32(c[0], c[1], 0);
        GXNormal3f32(0, 0, 1);
    }
    GXEnd();
}

TEST_F(PipeTest, PointLightWithDistanceAttenuation)
{
    // A light on the axis through the quad's centre: every corner has the same
    // distance and angle, so the quad is one colour, the lit vertex colour.
    const float distances[] = {0.5f, 1.0f, 2.0f};
    const float radius = 4.0f;
    for (float d : distances)
    {
        SCOPED_TRACE(d);
        SetUp();
        OrthoScene();
        const Mtx view = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, -1.5f}};
        GXLoadPosMtxImm(view, GX_PNMTX0);
        GXLightObj light;
        GXInitLightColor(&light, GXColor{255, 180, 90, 255});
        GXInitLightPos(&light, 0.5f, 0.5f, -1.5f + d);
        // The renderer's point lights: angle (scale, 0, 0), distance (1, -5/r, 14/r^2).
        GXInitLightAttn(&light, 0.9f, 0, 0, 1, -5.0f / radius, 14.0f / (radius * radius));
        GXInitLightDir(&light, 0, 0, -1);
        GXLoadLightObjImm(&light, GX_LIGHT0);
        LitChannelScene(GXColor{200, 220, 240, 255}, GXColor{20, 30, 40, 255});
        GXSetChanCtrl(GX_COLOR0, true, GX_SRC_REG, GX_SRC_REG, GX_LIGHT0, GX_DF_CLAMP, GX_AF_SPOT);
        DrawFacingQuad(0.4f, 0.6f);

        // The console's formula at a corner, 0.1 off the axis in x and y: angle
        // attenuation 0.9 whatever the angle, distance attenuation
        // 1 / (1 - 5 d / r + 14 d^2 / r^2), diffuse N.L.
        const float dist = std::sqrt(d * d + 0.02f);
        const float att = 0.9f / (1 - 5.0f / radius * dist + 14.0f / (radius * radius) * dist * dist);
        const float diffuse = d / dist;
        const float lightColor[3] = {1.0f, 180 / 255.0f, 90 / 255.0f};
        const float amb[3] = {20 / 255.0f, 30 / 255.0f, 40 / 255.0f}, mat[3] = {200, 220, 240};
        uint8_t gl[4], ref[4];
        ReadPixel(kSize / 2, kSize / 2, gl, ref);
        for (int c = 0; c < 3; ++c)
        {
            const float lit = std::min(1.0f, amb[c] + att * diffuse * lightColor[c]);
            const int expected = static_cast<int>(std::floor(mat[c] * lit + 0.5f));
            EXPECT_NEAR(ref[c], expected, 1) << "reference, channel " << c;
            EXPECT_NEAR(gl[c], expected, 1) << "GL, channel " << c;
        }
    }
}

// A lit colour within a small step of the middle between two steps may round
// either way in GL's float arithmetic: the reference marks the pixels it
// reaches (as it marks pixel centres on an edge). Lit by its
// ambient colour alone, a material of 128 red lights 128/255 of a step at an
// ambient of 1 (0.002 past the middle of 0 and 1) and 256/255 at 2 (clear of
// any middle); green and blue are dark.
TEST_F(PipeTest, ALitColourOnARoundingTieMarksThePixelsItReaches)
{
    const struct
    {
        uint8_t ambient;
        int lit; // the reference's rounding
        bool tied;
    } cases[] = {{1, 1, true}, {2, 1, false}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(int(c.ambient));
        SetUp();
        OrthoScene();
        LitChannelScene(GXColor{128, 0, 0, 255}, GXColor{c.ambient, 0, 0, 255});
        GXSetChanCtrl(GX_COLOR0, true, GX_SRC_REG, GX_SRC_REG, 0, GX_DF_NONE, GX_AF_NONE);
        DrawFacingQuad(0.25f, 0.75f);
        uint8_t gl[4], ref[4];
        ReadPixel(kSize / 2, kSize / 2, gl, ref);
        EXPECT_EQ(ref[0], c.lit);
        EXPECT_NEAR(gl[0], c.lit, 1);
        const int marked = TiesInTheMiddle();
        // Untied, only the centres on the diagonal between the quad's two
        // triangles are marked.
        if (c.tied)
            EXPECT_EQ(marked, kSize * kSize / 4) << "every pixel of the quad";
        else
            EXPECT_LE(marked, kSize / 2) << "the pixels on the diagonal at most";
    }
}

// An interpolated colour in the middle between two steps may round either way
// in GL's float interpolation: the reference marks its pixels. Red running
// from 0 to 32 over a quad 32 pixels wide is a whole step and a half at every
// pixel centre; running from 0 to 64 it is whole.
TEST_F(PipeTest, AnInterpolatedColourInTheMiddleBetweenTwoStepsMarksItsPixels)
{
    for (const int right : {32, 64})
    {
        SCOPED_TRACE(right);
        SetUp();
        OrthoScene();
        OneStage(GX_TEV_ADD, GX_CS_SCALE_1, true);
        GXSetTevColorIn(GX_TEVSTAGE0, GX_CC_ZERO, GX_CC_ZERO, GX_CC_ZERO, GX_CC_RASC);
        ShadedQuad(0.25f, 0.75f, GXColor{0, 0, 0, 255}, GXColor{static_cast<uint8_t>(right), 0, 0, 255});
        const int marked = TiesInTheMiddle();
        if (right == 32)
            EXPECT_EQ(marked, kSize * kSize / 4) << "every pixel of the quad";
        else
            EXPECT_LE(marked, kSize / 2) << "the pixels on the diagonal at most";
    }
}

// Which lights a channel takes is a number of the draw: draws lit by different
// lights share one program and still light as the reference does.
TEST_F(PipeTest, DrawsLitByDifferentLightsShareAProgram)
{
    OrthoScene();
    const Mtx view = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, -1.5f}};
    GXLoadPosMtxImm(view, GX_PNMTX0);
    const struct
    {
        GXLightID id;
        GXColor color;
        float x;
    } lights[] = {{GX_LIGHT0, {255, 40, 40, 255}, 0.3f}, {GX_LIGHT5, {40, 40, 255, 255}, 0.7f}};
    for (const auto& l : lights)
    {
        GXLightObj light;
        GXInitLightColor(&light, l.color);
        GXInitLightPos(&light, l.x, 0.5f, -1.0f);
        GXInitLightAttn(&light, 1, 0, 0, 1, 0, 0);
        GXInitLightDir(&light, 0, 0, -1);
        GXLoadLightObjImm(&light, l.id);
    }
    LitChannelScene(GXColor{255, 255, 255, 255}, GXColor{0, 0, 0, 255});

    int made = -1;
    std::vector<std::array<uint8_t, 4>> seen;
    for (uint32_t mask : {uint32_t(GX_LIGHT0), uint32_t(GX_LIGHT5), uint32_t(GX_LIGHT0 | GX_LIGHT5)})
    {
        SCOPED_TRACE(mask);
        GXSetChanCtrl(GX_COLOR0, true, GX_SRC_REG, GX_SRC_REG, mask, GX_DF_CLAMP, GX_AF_SPOT);
        DrawFacingQuad(0.2f, 0.8f);
        if (made < 0)
            made = GX::HostGL()->ProgramsMade();
        EXPECT_EQ(GX::HostGL()->ProgramsMade(), made) << "one program for every mask";
        ExpectFramesAgree("lights by mask");
        uint8_t gl[4], ref[4];
        ReadPixel(kSize / 2, kSize / 2, gl, ref);
        seen.push_back({gl[0], gl[1], gl[2], gl[3]});
    }
    EXPECT_GT(seen[0][0], seen[0][2]) << "the red light alone";
    EXPECT_GT(seen[1][2], seen[1][0]) << "the blue light alone";
    EXPECT_GT(seen[2][0] + seen[2][2], seen[0][0] + seen[0][2]) << "both";
}

// Positions and colours in big-endian arrays, drawn three ways.
struct IndexedMesh
{
    std::vector<uint8_t> positions; // s16, 6 fraction bits
    std::vector<uint8_t> colors;    // RGBA8
    std::vector<uint16_t> indices;

    IndexedMesh()
    {
        const int n = 5; // vertices per side
        for (int j = 0; j < n; ++j)
        {
            for (int i = 0; i < n; ++i)
            {
                const int16_t p[3] = {int16_t(i * 64 / (n - 1)), int16_t(j * 64 / (n - 1)), int16_t(-(i * j))};
                for (int16_t v : p)
                {
                    positions.push_back(uint8_t(uint16_t(v) >> 8));
                    positions.push_back(uint8_t(v));
                }
                const uint8_t c[4] = {uint8_t(40 + 50 * i), uint8_t(230 - 45 * j), uint8_t(60 * ((i + j) % 4)), 255};
                colors.insert(colors.end(), c, c + 4);
            }
        }
        for (int j = 0; j + 1 < n; ++j)
        {
            for (int i = 0; i + 1 < n; ++i)
            {
                const uint16_t a = uint16_t(j * n + i);
                const uint16_t q[6] = {a, uint16_t(a + n), uint16_t(a + n + 1), a, uint16_t(a + n + 1), uint16_t(a + 1)};
                indices.insert(indices.end(), q, q + 6);
            }
        }
    }

    void Describe(GXAttrType type) const
    {
        GXClearVtxDesc();
        GXSetVtxDesc(GX_VA_POS, type);
        GXSetVtxDesc(GX_VA_CLR0, type);
        GXSetVtxAttrFmt(GX_VTXFMT1, GX_VA_POS, GX_POS_XYZ, GX_S16, 6);
        GXSetVtxAttrFmt(GX_VTXFMT1, GX_VA_CLR0, GX_CLR_RGBA, GX_RGBA8, 0);
        GXSetArray(GX_VA_POS, positions.data(), 6);
        GXSetArray(GX_VA_CLR0, colors.data(), 4);
    }

    void DrawDirect() const
    {
        Describe(GX_DIRECT);
        GXBegin(GX_TRIANGLES, GX_VTXFMT1, uint16_t(indices.size()));
        for (uint16_t i : indices)
        {
            const uint8_t* p = &positions[i * 6];
            GXPosition3s16(int16_t(p[0] << 8 | p[1]), int16_t(p[2] << 8 | p[3]), int16_t(p[4] << 8 | p[5]));
            const uint8_t* c = &colors[i * 4];
            GXColor4u8(c[0], c[1], c[2], c[3]);
        }
        GXEnd();
    }

    // A display list of indices (one per attribute and vertex), recorded
    // through the library.
    std::vector<uint8_t> RecordList(GXAttrType type) const
    {
        std::vector<uint8_t> list(1024);
        Describe(type);
        GXBeginDisplayList(list.data(), uint32_t(list.size()));
        GXBegin(GX_TRIANGLES, GX_VTXFMT1, uint16_t(indices.size()));
        for (uint16_t i : indices)
        {
            for (int attr = 0; attr < 2; ++attr)
            {
                if (type == GX_INDEX8)
                    GXPosition1x8(uint8_t(i));
                else
                    GXPosition1x16(i);
            }
        }
        GXEnd();
        list.resize(GXEndDisplayList());
        return list;
    }
};

// One stage that shows the texture of `map`, read at the vertex positions.
void ReplaceWithTexture(GXTexMapID map)
{
    GXSetNumTexGens(1);
    GXSetTexCoordGen(GX_TEXCOORD0, GX_TG_MTX2x4, GX_TG_POS, GX_IDENTITY);
    GXSetNumChans(1);
    GXSetNumTevStages(1);
    GXSetTevOrder(GX_TEVSTAGE0, GX_TEXCOORD0, map, GX_COLOR0A0);
    GXSetTevOp(GX_TEVSTAGE0, GX_REPLACE);
}

std::vector<uint8_t> ReadScene()
{
    std::vector<uint8_t> rgba(size_t(kSize) * kSize * 4);
    GX::HostGL()->ReadEfb(0, 0, kSize, kSize, rgba.data(), nullptr);
    return rgba;
}

// The scene as the fixture clears it: black, opaque.
// A frame cleared to black in RGB8: no colour, and no alpha in the bits an
// RGBA6 draw would read as alpha.
std::vector<uint8_t> EmptyScene()
{
    return std::vector<uint8_t>(size_t(kSize) * kSize * 4, 0);
}

TEST_F(PipeTest, DisplayListsWith8And16BitIndicesDrawAsDirectWrites)
{
    const IndexedMesh mesh;
    OrthoScene();
    PassColor();
    mesh.DrawDirect();
    const std::vector<uint8_t> direct = ReadScene();
    ExpectFramesAgree("direct writes");

    for (GXAttrType type : {GX_INDEX8, GX_INDEX16})
    {
        SCOPED_TRACE(type == GX_INDEX8 ? "8-bit indices" : "16-bit indices");
        SetUp();
        OrthoScene();
        PassColor();
        const std::vector<uint8_t> list = mesh.RecordList(type);
        ASSERT_FALSE(list.empty());
        EXPECT_EQ(list.size() % 32, 0u);
        // Nothing is drawn while recording; the call draws.
        EXPECT_EQ(ReadScene(), EmptyScene());
        mesh.Describe(type);
        GXCallDisplayList(list.data(), uint32_t(list.size()));
        EXPECT_EQ(ReadScene(), direct);
        ExpectFramesAgree("display list");
    }
}

TEST_F(PipeTest, BadDisplayListsAreReportedAndStop)
{
    const IndexedMesh mesh;
    OrthoScene();
    PassColor();
    std::vector<uint8_t> list = mesh.RecordList(GX_INDEX16);
    OSReportRepeatCounts(); // causes said by earlier tests are forgotten
    std::string reports;
    OSSetReportSink([](const char* text, void* out) { *static_cast<std::string*>(out) += text; }, &reports);
    mesh.Describe(GX_INDEX16);
    const std::vector<uint8_t> unknown = {0x61, 0x12, 0x34, 0x56, 0x78, 0, 0, 0};
    // Drawn in three frames: each fault is said once, and counted at the end.
    for (int frame = 0; frame < 3; ++frame)
    {
        GXCallDisplayList(list.data(), 40); // the draw's vertices run past the end
        GXCallDisplayList(unknown.data(), uint32_t(unknown.size()));
    }
    const std::string said = reports;
    reports.clear();
    OSReportRepeatCounts();
    OSSetReportSink(nullptr, nullptr);
    for (const char* fault : {"runs past the end of its display list", "command 0x61 is not understood"})
    {
        EXPECT_NE(said.find(fault), std::string::npos) << said;
        EXPECT_EQ(said.find(fault), said.rfind(fault)) << "said once: " << said;
        EXPECT_NE(reports.find(std::string("met 2 more times: GX: ")), std::string::npos) << reports;
        EXPECT_NE(reports.find(fault), std::string::npos) << reports;
    }
    EXPECT_EQ(ReadScene(), EmptyScene()) << "nothing was drawn";
}

TEST_F(PipeTest, AConfigurationSeenBeforeMakesNoNewProgram)
{
    OrthoScene();
    PassColor();
    FlatQuad(GXColor{10, 20, 30, 255});
    const int made = GX::HostGL()->ProgramsMade();
    // Numbers change, the code does not.
    GXSetTevColor(GX_TEVREG0, GXColor{1, 2, 3, 4});
    GXSetChanMatColor(GX_COLOR0A0, GXColor{9, 9, 9, 9});
    FlatQuad(GXColor{40, 50, 60, 255});
    EXPECT_EQ(GX::HostGL()->ProgramsMade(), made);
    // A settings change of an unused stage changes nothing either.
    GXSetTevColorIn(GX_TEVSTAGE5, GX_CC_C0, GX_CC_C1, GX_CC_C2, GX_CC_ZERO);
    FlatQuad(GXColor{40, 50, 60, 255});
    EXPECT_EQ(GX::HostGL()->ProgramsMade(), made);
    // A new operation is a new program, once.
    GXSetTevColorOp(GX_TEVSTAGE0, GX_TEV_ADD, GX_TB_ZERO, GX_CS_SCALE_2, true, GX_TEVPREV);
    FlatQuad(GXColor{40, 50, 60, 255});
    FlatQuad(GXColor{70, 50, 60, 255});
    EXPECT_EQ(GX::HostGL()->ProgramsMade(), made + 1);
}

TEST_F(PipeTest, StateTheHostCannotExpressIsReportedOnceAndDrawn)
{
    std::string reports;
    OSSetReportSink([](const char* text, void* out) { *static_cast<std::string*>(out) += text; }, &reports);
    OrthoScene();
    PassColor();
    GXSetAlphaCompare(GX_GREATER, 10, GX_AOP_AND, GX_ALWAYS, 0);
    GXSetZCompLoc(true);
    GXSetClipMode(1);
    for (int i = 0; i < 3; ++i)
        FlatQuad(GXColor{90, 80, 70, 255});
    GXSetClipMode(1);
    OSSetReportSink(nullptr, nullptr);
    auto count = [&](const char* what) {
        size_t n = 0;
        for (size_t at = reports.find(what); at != std::string::npos; at = reports.find(what, at + 1))
            ++n;
        return n;
    };
    EXPECT_EQ(count("depth compared before texturing"), 1u) << reports;
    EXPECT_EQ(count("clipping cannot be switched off"), 1u) << reports;
    uint8_t gl[4], ref[4];
    ReadPixel(kSize / 2, kSize / 2, gl, ref);
    EXPECT_EQ(gl[0], 90);
    EXPECT_EQ(ref[0], 90);
}

// A decal drawn over its own surface: with a strict depth test the second of
// two coplanar quads loses every pixel, unless a depth offset or scale brings
// it nearer. GL and the reference agree on every pixel.
TEST_F(PipeTest, ADepthOffsetDrawsACoplanarQuadOverItsSurface)
{
    const float step = 1.0f / 16777215.0f; // one unit of the 24-bit depth
    const struct
    {
        const char* name;
        GXCompare compare;
        float scale, offset;
        uint8_t winner; // red of the picture: 200 the first quad, 60 the second
    } cases[] = {
        {"no offset, strict test: the first stays", GX_LESS, 1.0f, 0.0f, 200},
        {"no offset, less-or-equal: the second wins the tie", GX_LEQUAL, 1.0f, 0.0f, 60},
        {"an offset of four units toward the eye", GX_LESS, 1.0f, -4 * step, 60},
        {"an offset away from the eye", GX_LESS, 1.0f, 4 * step, 200},
        {"an offset toward the eye, the test greater", GX_GREATER, 1.0f, -4 * step, 200},
        // The quads lie halfway (depth 0.5, 1 + z/w with z/w = -0.5): the scale
        // moves them toward the far end or the near one.
        {"a halved depth scale", GX_LESS, 0.5f, 0.0f, 200},
        {"a doubled depth scale", GX_LESS, 2.0f, 0.0f, 60},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        ClearFrame(GXColor{0, 0, 0, 255});
        OrthoScene();
        PassColor();
        GXSetZMode(true, GX_LEQUAL, true);
        GXSetZScaleOffset(1.0f, 0.0f);
        FlatQuad(GXColor{200, 40, 40, 255});
        GXSetZMode(true, c.compare, true);
        GXSetZScaleOffset(c.scale, c.offset);
        FlatQuad(GXColor{60, 220, 60, 255});
        GXSetZScaleOffset(1.0f, 0.0f);
        const std::vector<uint8_t> gl = ReadScene();
        std::vector<uint8_t> ref(gl.size());
        GX::HostReference()->ReadEfb(0, 0, kSize, kSize, ref.data(), nullptr);
        int glWrong = 0, refWrong = 0;
        for (size_t i = 0; i < gl.size(); i += 4)
        {
            glWrong += gl[i] != c.winner;
            refWrong += ref[i] != c.winner;
        }
        EXPECT_EQ(glWrong, 0) << "pixels of GL not drawn by the expected quad";
        EXPECT_EQ(refWrong, 0) << "pixels of the reference not drawn by the expected quad";
    }
}

// The unit square, tilted in perspective, drawn through the scene's view scaled
// by `eye` about the eye: the same pixels at `eye` times the distance. `first`
// is the corner the quad starts from, so that two draws split it along
// different diagonals.
void TiltedSquare(float eye, int first, GXColor color)
{
    Mtx view;
    for (int r = 0; r < 3; ++r)
    {
        for (int c = 0; c < 4; ++c)
            view[r][c] = eye * GX::State().posMtx[GX_PNMTX0 + r][c];
    }
    GXLoadPosMtxImm(view, GX_PNMTX1);
    GXSetCurrentMtx(GX_PNMTX1);
    GXClearVtxDesc();
    GXSetVtxDesc(GX_VA_POS, GX_DIRECT);
    GXSetVtxDesc(GX_VA_CLR0, GX_DIRECT);
    GXSetVtxAttrFmt(GX_VTXFMT0, GX_VA_POS, GX_POS_XYZ, GX_F32, 0);
    GXSetVtxAttrFmt(GX_VTXFMT0, GX_VA_CLR0, GX_CLR_RGBA, GX_RGBA8, 0);
    GXBegin(GX_QUADS, GX_VTXFMT0, 4);
    const float corners[4][2] = {{0, 0}, {0, 1}, {1, 1}, {1, 0}};
    for (int i = 0; i < 4; ++i)
    {
        const auto& c = corners[(first + i) % 4];
        GXPosition3f32(c[0], c[1], 0);
        GXColor4u8(color.r, color.g, color.b, color.a);
    }
    GXEnd();
    GXSetCurrentMtx(GX_PNMTX0);
}

// A decal in co-planar mode takes the depth plane of the last triangle drawn
// before the mode was set: drawn twice as far as its surface (or half as far)
// over the same pixels, and split along the other diagonal, it wins every
// pixel of the surface. Without the mode its own depth decides. GL and the
// reference agree on every pixel.
TEST_F(PipeTest, ACoPlanarDecalTakesTheDepthOfItsSurface)
{
    const GXColor surface{200, 40, 40, 255}, decal{60, 220, 60, 255};
    const struct
    {
        const char* name;
        bool coPlanar;
        float surfaceEye, decalEye; // distances, as multiples of the scene's
        GXCompare compare;
        uint8_t winner; // red of every pixel of the surface afterwards
    } cases[] = {
        {"co-planar, behind, less-or-equal: the decal wins", true, 1.0f, 2.0f, GX_LEQUAL, decal.r},
        {"co-planar, in front, less-or-equal: the decal wins", true, 2.0f, 1.0f, GX_LEQUAL, decal.r},
        {"co-planar, behind, strict: the decal wins", true, 1.0f, 2.0f, GX_LESS, decal.r},
        {"co-planar, behind, greater: the surface stays", true, 1.0f, 2.0f, GX_GREATER, surface.r},
        {"plain, behind, less-or-equal: depth keeps the surface", false, 1.0f, 2.0f, GX_LEQUAL, surface.r},
        {"plain, in front, strict: depth lets the decal win", false, 2.0f, 1.0f, GX_LESS, decal.r},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        SetUp();
        PerspectiveScene();
        PassColor();
        GXSetZMode(true, GX_LEQUAL, true);
        TiltedSquare(c.surfaceEye, 0, surface);
        const std::vector<uint8_t> before = ReadScene();
        GXSetCoPlanar(c.coPlanar);
        GXSetZMode(true, c.compare, true);
        TiltedSquare(c.decalEye, 1, decal);
        GXSetCoPlanar(false);
        const std::vector<uint8_t> gl = ReadScene();
        std::vector<uint8_t> ref(gl.size());
        GX::HostReference()->ReadEfb(0, 0, kSize, kSize, ref.data(), nullptr);
        int covered = 0, glWrong = 0, refWrong = 0;
        for (size_t i = 0; i < gl.size(); i += 4)
        {
            if (before[i] != surface.r)
                continue;
            ++covered;
            glWrong += gl[i] != c.winner;
            refWrong += ref[i] != c.winner;
        }
        EXPECT_GT(covered, kSize * kSize / 8) << "the surface covers a good part of the frame";
        EXPECT_EQ(glWrong, 0) << "pixels of GL not drawn by the expected quad";
        EXPECT_EQ(refWrong, 0) << "pixels of the reference not drawn by the expected quad";
    }
}

// The reference is the last triangle before the mode, not one drawn in it, and
// leaving the mode gives triangles their own depth again.
TEST_F(PipeTest, TheCoPlanarReferenceIsTheLastTriangleBeforeTheMode)
{
    const GXColor surface{200, 40, 40, 255}, decal{60, 220, 60, 255}, later{20, 20, 180, 255};
    PerspectiveScene();
    PassColor();
    GXSetZMode(true, GX_LEQUAL, true);
    TiltedSquare(1.0f, 0, surface);
    const std::vector<uint8_t> before = ReadScene();
    GXSetCoPlanar(true);
    TiltedSquare(3.0f, 1, decal); // far behind: wins only through the plane
    TiltedSquare(3.0f, 2, later); // the plane is still the surface's
    GXSetCoPlanar(false);
    const std::vector<uint8_t> mode = ReadScene();
    TiltedSquare(1.5f, 0, surface); // behind the drawn depth: loses everywhere
    const std::vector<uint8_t> after = ReadScene();
    int covered = 0, notLater = 0, changedAfter = 0;
    for (size_t i = 0; i < before.size(); i += 4)
    {
        if (before[i] != surface.r)
            continue;
        ++covered;
        notLater += mode[i] != later.r;
        changedAfter += after[i] != mode[i];
    }
    EXPECT_GT(covered, kSize * kSize / 8);
    EXPECT_EQ(notLater, 0);
    EXPECT_EQ(changedAfter, 0);
    ExpectFramesAgree("co-planar draws", 1, false);
}

// Points and lines, over a drawn background: GL and the CPU reference agree on
// every pixel but a line's ends, where GL's own rule decides.
TEST_F(PipeTest, PointsAndLinesAgreeWithTheReference)
{
    OrthoScene();
    PassColor();
    FlatQuad(GXColor{30, 40, 50, 255});
    GXClearVtxDesc();
    GXSetVtxDesc(GX_VA_POS, GX_DIRECT);
    GXSetVtxDesc(GX_VA_CLR0, GX_DIRECT);
    GXSetVtxAttrFmt(GX_VTXFMT0, GX_VA_POS, GX_POS_XYZ, GX_F32, 0);
    GXSetVtxAttrFmt(GX_VTXFMT0, GX_VA_CLR0, GX_CLR_RGBA, GX_RGBA8, 0);
    // Positions in pixels of the scene's square (y up), a little off the
    // pixel grid so that no centre lies on an edge.
    auto vertex = [](float x, float y, GXColor c) {
        GXPosition3f32(x / kSize, y / kSize, -0.1f); // nearer than the background
        GXColor4u8(c.r, c.g, c.b, c.a);
    };
    const GXColor red{220, 30, 30, 255}, green{40, 210, 60, 255}, blue{50, 60, 230, 255};
    const struct
    {
        uint8_t sixths;
        float x, y;
    } points[] = {{6, 5.3f, 5.2f}, {18, 12.4f, 6.3f}, {24, 22.2f, 7.1f}, {36, 34.6f, 8.4f}};
    for (const auto& p : points)
    {
        GXSetPointSize(p.sixths, 0);
        GXBegin(GX_POINTS, GX_VTXFMT0, 1);
        vertex(p.x, p.y, red);
        GXEnd();
    }
    const struct
    {
        uint8_t sixths;
        GXPrimitive prim;
        std::vector<std::array<float, 2>> at;
    } lines[] = {
        {6, GX_LINES, {{3.2f, 20.3f}, {60.1f, 27.6f}}},                       // x-major, one pixel
        {18, GX_LINES, {{4.3f, 35.2f}, {58.4f, 41.9f}}},                      // x-major, three pixels
        {12, GX_LINES, {{50.3f, 50.2f}, {56.6f, 12.7f}}},                     // y-major, two pixels
        {6, GX_LINESTRIP, {{8.2f, 46.3f}, {30.3f, 60.1f}, {44.4f, 47.2f}}}, // a strip of two
    };
    for (const auto& l : lines)
    {
        GXSetLineWidth(l.sixths, 0);
        GXBegin(l.prim, GX_VTXFMT0, uint16_t(l.at.size()));
        for (size_t i = 0; i < l.at.size(); ++i)
            vertex(l.at[i][0], l.at[i][1], i % 2 ? blue : green);
        GXEnd();
    }
    ExpectFramesAgree("points and lines");
    // Each point and line is there: the reference's pixels under them.
    std::vector<uint8_t> ref(size_t(kSize) * kSize * 4);
    GX::HostReference()->ReadEfb(0, 0, kSize, kSize, ref.data(), nullptr);
    auto at = [&](float x, float y) { return &ref[(size_t(kSize - 1 - int(y)) * kSize + size_t(x)) * 4]; };
    for (const auto& p : points)
        EXPECT_EQ(at(p.x, p.y)[0], red.r) << "the point at " << p.x << ", " << p.y;
    EXPECT_NE(at(31.0f, 23.9f)[2], 50) << "the middle of the first line";
}

TEST_F(PipeTest, CopiesMakeDisplayBuffersAndTextures)
{
    OrthoScene();
    PassColor();
    FlatQuad(GXColor{200, 100, 50, 255});
    static uint8_t xfb[4], texture[4];
    GXSetDispCopySrc(0, 0, kSize, kSize);
    GXSetDispCopyYScale(1.0f);
    GXCopyDisp(xfb, false);
    GX::Picture gl, ref;
    ASSERT_TRUE(GX::HostGL()->ReadDisplay(xfb, gl));
    ASSERT_TRUE(GX::HostReference()->ReadDisplay(xfb, ref));
    EXPECT_EQ(gl.width, kSize);
    EXPECT_EQ(gl.height, kSize);
    EXPECT_EQ(gl.pixels, ref.pixels);
    EXPECT_EQ(gl.pixels[0], 200);

    // A texture copy (halved) drawn back through a texture object at its address.
    GXSetTexCopySrc(0, 0, kSize, kSize);
    GXSetTexCopyDst(kSize / 2, kSize / 2, GX_TF_RGBA8, true);
    GXSetCopyClear(GXColor{64, 0, 0, 255}, 0x00FFFFFF);
    GXCopyTex(texture, true);
    uint8_t cleared[4], clearedRef[4];
    ReadPixel(1, 1, cleared, clearedRef);
    EXPECT_EQ(cleared[0], 64) << "the copy clears to the copy clear colour";
    EXPECT_EQ(clearedRef[0], 64);
    GXTexObj obj;
    GXInitTexObj(&obj, texture, kSize / 2, kSize / 2, GX_TF_RGBA8, GX_CLAMP, GX_CLAMP, false);
    GXInitTexObjLOD(&obj, GX_NEAR, GX_NEAR, 0, 0, 0, false, false, GX_ANISO_1);
    GXLoadTexObj(&obj, GX_TEXMAP3);
    ReplaceWithTexture(GX_TEXMAP3);
    FlatQuad(GXColor{0, 0, 0, 255});
    uint8_t drawn[4], drawnRef[4];
    ReadPixel(kSize / 2, kSize / 2, drawn, drawnRef);
    EXPECT_EQ(drawn[0], 200);
    EXPECT_EQ(drawnRef[0], 200);
}

TEST_F(PipeTest, ADrawWithTheUniformsOfTheDrawBeforeUploadsNone)
{
    OrthoScene();
    PassColor();
    FlatQuad(GXColor{10, 20, 30, 255});
    const int uploads = GX::HostGL()->UniformUploads();
    FlatQuad(GXColor{40, 50, 60, 255}); // new vertices, the same uniforms
    EXPECT_EQ(GX::HostGL()->UniformUploads(), uploads);
    GXSetChanMatColor(GX_COLOR0A0, GXColor{9, 9, 9, 9});
    FlatQuad(GXColor{70, 80, 90, 255});
    EXPECT_EQ(GX::HostGL()->UniformUploads(), uploads + 1);
    uint8_t gl[4], ref[4];
    ReadPixel(kSize / 2, kSize / 2, gl, ref);
    EXPECT_EQ(gl[0], 70);
    EXPECT_EQ(std::vector<uint8_t>(gl, gl + 4), std::vector<uint8_t>(ref, ref + 4));
}

// Draws stream their uniforms and vertices through rings of two buffers that
// take turns: the first draws after each turn, the one that goes back to the
// buffer used first among them, draw what they were given.
TEST_F(PipeTest, DrawsKeepTheirUniformsAndVerticesWhileTheRingsTakeTurns)
{
    OrthoScene();
    PassColor();
    // The material colour, a uniform, is what each draw shows.
    GXSetChanCtrl(GX_COLOR0A0, false, GX_SRC_REG, GX_SRC_REG, 0, GX_DF_NONE, GX_AF_NONE);
    // Each case draws until its ring has turned three times, checking the
    // pixel drawn right after each turn.
    const struct
    {
        const char* what;
        int (GX::GLPipe::*turns)() const;
        uint16_t vertices; // a quad over the scene, then quads of one point
    } cases[] = {
        {"uniforms", &GX::GLPipe::UniformRingTurns, 4},
        {"vertices", &GX::GLPipe::VertexRingTurns, 65532},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        const int start = (GX::HostGL()->*c.turns)();
        int checked = 0;
        for (int i = 0; i < 2000 && (GX::HostGL()->*c.turns)() < start + 3; ++i)
        {
            const int before = (GX::HostGL()->*c.turns)();
            const GXColor colour{uint8_t(i * 7), uint8_t(i / 37), uint8_t(255 - i % 200), 255};
            GXSetChanMatColor(GX_COLOR0A0, colour);
            GXClearVtxDesc();
            GXSetVtxDesc(GX_VA_POS, GX_DIRECT);
            GXSetVtxAttrFmt(GX_VTXFMT0, GX_VA_POS, GX_POS_XYZ, GX_F32, 0);
            GXBegin(GX_QUADS, GX_VTXFMT0, c.vertices);
            const float corners[4][2] = {{0, 0}, {0, 1}, {1, 1}, {1, 0}};
            for (const auto& corner : corners)
                GXPosition3f32(corner[0], corner[1], 0);
            for (int v = 4; v < c.vertices; ++v)
                GXPosition3f32(0, 0, 0);
            GXEnd();
            if ((GX::HostGL()->*c.turns)() == before)
                continue;
            uint8_t gl[4], ref[4];
            ReadPixel(kSize / 2, kSize / 2, gl, ref);
            EXPECT_EQ(std::vector<uint8_t>(gl, gl + 3), std::vector<uint8_t>({colour.r, colour.g, colour.b}))
                << "draw " << i;
            EXPECT_EQ(std::vector<uint8_t>(gl, gl + 4), std::vector<uint8_t>(ref, ref + 4));
            ++checked;
        }
        EXPECT_EQ(checked, 3);
    }
}

// A clear of a rectangle (a copy with clear) clears the whole frame buffer only
// where that gives the same pixels: all that was drawn lies inside the
// rectangle and the rest holds what the clear writes. Each case draws the
// scene's square, clears, and compares a region twice the square's size with
// the reference.
TEST_F(PipeTest, AClearOfARectangleKeepsWhatLiesOutside)
{
    const GXColor black{0, 0, 0, 255}, red{200, 0, 0, 255};
    const struct
    {
        const char* what;
        GXColor clear;
        int rect[4];
        bool whole;
    } cases[] = {
        {"black around everything drawn: the whole buffer", black, {0, 0, kSize, kSize}, true},
        {"another colour: the rectangle only", red, {0, 0, kSize, kSize}, false},
        {"half of what was drawn: the rectangle only", black, {0, 0, kSize / 2, kSize}, false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        SetUp();
        OrthoScene();
        PassColor();
        FlatQuad(GXColor{30, 160, 220, 255});
        const int before = GX::HostGL()->WholeClears();
        static uint8_t xfb[4];
        GXSetCopyClear(c.clear, 0x00FFFFFF);
        GXSetDispCopySrc(uint16_t(c.rect[0]), uint16_t(c.rect[1]), uint16_t(c.rect[2]), uint16_t(c.rect[3]));
        GXCopyDisp(xfb, true);
        EXPECT_EQ(GX::HostGL()->WholeClears() - before, c.whole ? 1 : 0);
        std::vector<uint8_t> gl(size_t(kSize) * kSize * 16), ref(gl.size());
        std::vector<uint32_t> glDepth(size_t(kSize) * kSize * 4), refDepth(glDepth.size());
        GX::HostGL()->ReadEfb(0, 0, kSize * 2, kSize * 2, gl.data(), glDepth.data());
        GX::HostReference()->ReadEfb(0, 0, kSize * 2, kSize * 2, ref.data(), refDepth.data());
        EXPECT_EQ(gl, ref);
        EXPECT_EQ(glDepth, refDepth);
    }
}

// A draw calls GL only for the state that changed since the draw before it.
// Clears, copies and reads change some of that state on their own: the draw
// after one sets its state again. Each case draws the scene's square with a
// state, lets an operation pass, and draws a smaller square with the same
// state; GL's frame buffer, colour and depth, is the reference's.
TEST_F(PipeTest, ADrawAfterAClearOrACopySetsItsStateAgain)
{
    const struct
    {
        const char* what;
        std::function<void()> state;
    } states[] = {
        {"colour not written", [] { GXSetColorUpdate(false); }},
        {"depth not written", [] { GXSetZMode(true, GX_ALWAYS, false); }},
        {"a logic op", [] { GXSetBlendMode(GX_BM_LOGIC, GX_BL_ONE, GX_BL_ZERO, GX_LO_INV); }},
        {"a smaller scissor", [] { GXSetScissor(kSize / 4, kSize / 4, kSize / 2, kSize / 2); }},
        {"a texture", [] { ReplaceWithTexture(GX_TEXMAP0); }},
    };
    static uint8_t xfb[4], copied[64 * 64 * 4];
    const struct
    {
        const char* what;
        std::function<void()> run;
    } operations[] = {
        {"a clear", [] { ClearFrame(GXColor{20, 90, 160, 255}); }},
        {"a display copy", [] {
             GXSetDispCopySrc(0, 0, kSize, kSize);
             GXCopyDisp(xfb, false);
         }},
        {"a texture copy", [] {
             GXSetTexCopySrc(0, 0, kSize, kSize);
             GXSetTexCopyDst(kSize, kSize, GX_TF_RGBA8, false);
             GXCopyTex(copied, false);
         }},
        {"a read", [] { ReadScene(); }},
    };
    for (const auto& state : states)
    {
        for (const auto& operation : operations)
        {
            SCOPED_TRACE(std::string(state.what) + ", then " + operation.what);
            SetUp();
            OrthoScene();
            PassColor();
            LoadTexture(SmoothImage(8, 8, 1), GX_TEXMAP0, GX_NEAR);
            state.state();
            FlatQuad(GXColor{200, 40, 10, 255});
            operation.run();
            ShadedQuad(0.25f, 0.75f, GXColor{90, 250, 30, 255}, GXColor{90, 250, 30, 255});
            std::vector<uint8_t> gl(size_t(kSize) * kSize * 4), ref(gl.size());
            std::vector<uint32_t> glDepth(size_t(kSize) * kSize), refDepth(glDepth.size());
            GX::HostGL()->ReadEfb(0, 0, kSize, kSize, gl.data(), glDepth.data());
            GX::HostReference()->ReadEfb(0, 0, kSize, kSize, ref.data(), refDepth.data());
            EXPECT_EQ(gl, ref);
            EXPECT_EQ(glDepth, refDepth);
        }
    }
}

TEST_F(PipeTest, DisplayCopiesCanBeLeftOut)
{
    OrthoScene();
    PassColor();
    FlatQuad(GXColor{200, 100, 50, 255});
    static uint8_t skipped[4], kept[4];
    GXSetDispCopySrc(0, 0, kSize, kSize);
    GX::HostSetDisplayCopies(false);
    GXCopyDisp(skipped, false);
    GX::HostSetDisplayCopies(true);
    GXCopyDisp(kept, false);
    GX::Picture picture;
    EXPECT_FALSE(GX::HostGL()->ReadDisplay(skipped, picture));
    ASSERT_TRUE(GX::HostGL()->ReadDisplay(kept, picture));
    EXPECT_EQ(picture.pixels[0], 200);
    EXPECT_EQ(picture.pixels[3], 255) << "the display buffer reads opaque";
}

// A host opened for each test: GL stores one row of the frame buffer, and the
// clear to black before the test (its display copy left out) stores none. The
// scene's camera looks at its square, and draws show their vertex colours.
class StoredRowsTest : public PipeTest
{
protected:
    void SetUp() override
    {
        hasGL_ = GX::HostOpen(nullptr, true);
        GX::HostSetDisplayCopies(false);
        PipeTest::SetUp();
        GX::HostSetDisplayCopies(true);
        OrthoScene();
        PassColor();
    }

    // Every pixel of the two frame buffers, colour and depth, compared exactly.
    static void ExpectWholeFramesEqual(const std::string& what)
    {
        const size_t pixels = size_t(GX::kEfbWidth) * GX::kEfbHeight;
        std::vector<uint8_t> gl(pixels * 4), ref(pixels * 4);
        std::vector<uint32_t> glDepth(pixels), refDepth(pixels);
        GX::HostGL()->ReadEfb(0, 0, GX::kEfbWidth, GX::kEfbHeight, gl.data(), glDepth.data());
        GX::HostReference()->ReadEfb(0, 0, GX::kEfbWidth, GX::kEfbHeight, ref.data(), refDepth.data());
        int bad = 0;
        std::string first;
        for (size_t i = 0; i < pixels; ++i)
        {
            if (std::equal(&gl[i * 4], &gl[i * 4 + 4], &ref[i * 4]) && glDepth[i] == refDepth[i])
                continue;
            if (bad++ == 0)
                first = "(" + std::to_string(i % GX::kEfbWidth) + ", " + std::to_string(i / GX::kEfbWidth) + ") GL " +
                        Rgba(&gl[i * 4]) + " depth " + std::to_string(glDepth[i]) + ", reference " +
                        Rgba(&ref[i * 4]) + " depth " + std::to_string(refDepth[i]);
        }
        EXPECT_EQ(bad, 0) << what << ": " << bad << " pixels differ, first at " << first;
    }
};

// Moves the scene's square down to row `top` of the frame buffer.
void SceneAtRow(int top)
{
    GXSetViewport(0, float(top), kSize, kSize, 0, 1);
    GXSetScissor(0, uint32_t(top), kSize, kSize);
}

// Clears a rectangle through a copy with clear whose display copy is left
// out, so that only the clear reaches the frame buffer.
void ClearOnly(GXColor color, int x, int y, int w, int h)
{
    static uint8_t xfb[4];
    GX::HostSetDisplayCopies(false);
    GXSetCopyClear(color, 0x00FFFFFF);
    GXSetDispCopySrc(uint16_t(x), uint16_t(y), uint16_t(w), uint16_t(h));
    GXCopyDisp(xfb, true);
    GX::HostSetDisplayCopies(true);
}

TEST_F(StoredRowsTest, FramesInTheUpperRowsStoreOnlyThose)
{
    EXPECT_EQ(GX::HostGL()->StoredRows(), 1) << "a clear of the whole frame buffer stores no row";
    static uint8_t xfb[4];
    GXSetDispCopySrc(0, 0, kSize, kSize);
    GXSetDispCopyYScale(1.0f);
    GXSetCopyClear(GXColor{0, 0, 0, 255}, 0x00FFFFFF);
    for (int frame = 0; frame < 2; ++frame)
    {
        SCOPED_TRACE(frame);
        DrawGrid();
        ExpectFramesAgree("the scene");
        GX::Picture gl, ref;
        GXCopyDisp(xfb, true);
        ASSERT_TRUE(GX::HostGL()->ReadDisplay(xfb, gl));
        ASSERT_TRUE(GX::HostReference()->ReadDisplay(xfb, ref));
        EXPECT_EQ(gl.pixels, ref.pixels);
        EXPECT_EQ(GX::HostGL()->StoredRows(), kSize);
    }
}

// Each case draws the scene's square in the upper rows, then reaches lower
// rows in one way; the whole frame buffer then reads as the reference's, the
// pixels drawn before the rows were stored and the rows never drawn included.
TEST_F(StoredRowsTest, UsesOfLowerRowsStoreThemKeepingEveryPixel)
{
    const GXColor black{0, 0, 0, 255}, red{200, 0, 0, 255}, blue{0, 40, 220, 255};
    static uint8_t xfb[4], texture[4];
    const struct
    {
        const char* what;
        std::function<void()> use;
        int rows; // stored after the use
    } cases[] = {
        {"a draw", [&] { SceneAtRow(300); FlatQuad(red); }, 300 + kSize},
        {"two draws, the second lower", [&] {
             SceneAtRow(300);
             FlatQuad(red);
             SceneAtRow(440);
             FlatQuad(blue);
         },
         440 + kSize},
        {"a clear to other values", [&] { ClearOnly(red, 0, 300, kSize, kSize); }, 300 + kSize},
        {"a clear to the values the rows hold", [&] { ClearOnly(black, 0, 300, kSize, kSize); }, kSize},
        {"a clear of everything to other values",
         [&] {
             ClearOnly(red, 0, 0, GX::kEfbWidth, GX::kEfbHeight);
             FlatQuad(blue);
         },
         kSize},
        {"a read of a row never drawn",
         [&] {
             uint8_t gl[4], ref[4];
             ReadPixel(10, 500, gl, ref);
             EXPECT_EQ(std::vector<uint8_t>(gl, gl + 4), std::vector<uint8_t>(ref, ref + 4));
         },
         501},
        {"a display copy",
         [&] {
             SceneAtRow(400);
             FlatQuad(red);
             GXSetDispCopySrc(0, 380, kSize, kSize);
             GXSetDispCopyYScale(1.0f);
             GXCopyDisp(xfb, false);
             GX::Picture gl, ref;
             ASSERT_TRUE(GX::HostGL()->ReadDisplay(xfb, gl));
             ASSERT_TRUE(GX::HostReference()->ReadDisplay(xfb, ref));
             EXPECT_EQ(gl.pixels, ref.pixels);
         },
         400 + kSize},
        {"a texture copy with clear",
         [&] {
             GXSetTexCopySrc(0, 420, kSize, kSize);
             GXSetTexCopyDst(kSize, kSize, GX_TF_RGBA8, false);
             GXSetCopyClear(blue, 0x00123456);
             GXCopyTex(texture, true);
         },
         420 + kSize},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        SetUp();
        FlatQuad(GXColor{30, 160, 220, 255});
        ASSERT_EQ(GX::HostGL()->StoredRows(), kSize);
        c.use();
        EXPECT_EQ(GX::HostGL()->StoredRows(), c.rows);
        ExpectWholeFramesEqual(c.what);
        EXPECT_EQ(GX::HostGL()->StoredRows(), GX::kEfbHeight);
    }
}

// A texture copied from rows below those stored, drawn back over the scene:
// its rows keep their order.
TEST_F(StoredRowsTest, ATextureCopiedFromLowerRowsDrawsAsTheReference)
{
    SceneAtRow(400);
    DrawGrid();
    static uint8_t texture[4];
    GXSetTexCopySrc(0, 400, kSize, kSize);
    GXSetTexCopyDst(kSize, kSize, GX_TF_RGBA8, false);
    GXCopyTex(texture, false);
    EXPECT_EQ(GX::HostGL()->StoredRows(), 400 + kSize);
    GXTexObj obj;
    GXInitTexObj(&obj, texture, kSize, kSize, GX_TF_RGBA8, GX_CLAMP, GX_CLAMP, false);
    GXInitTexObjLOD(&obj, GX_NEAR, GX_NEAR, 0, 0, 0, false, false, GX_ANISO_1);
    GXLoadTexObj(&obj, GX_TEXMAP3);
    OrthoScene();
    ReplaceWithTexture(GX_TEXMAP3);
    FlatQuad(GXColor{0, 0, 0, 255});
    ExpectFramesAgree("the copy drawn back");
    uint8_t top[4], bottom[4], unused[4];
    ReadPixel(kSize / 2, 2, top, unused);
    ReadPixel(kSize / 2, kSize - 3, bottom, unused);
    EXPECT_NE(top[1], bottom[1]) << "the grid's green changes from its top to its bottom";
}

// A suite whose context was prepared on a thread of its own before the host
// opened, as a headless run of the program does.
class PreparedPipeTest : public PipeTest
{
protected:
    static void SetUpTestSuite()
    {
        setenv("LIBGL_ALWAYS_SOFTWARE", "1", 1);
        GX::HostPrepareOffscreen();
        closedWhilePrepared_ = !GX::HostHasGL() && GX::HostProgramsMade() == 0;
        windowWantedGL_ = GX::HostWindowWantsGL();
        PipeTest::SetUpTestSuite();
    }

    static inline bool closedWhilePrepared_ = false;
    static inline bool windowWantedGL_ = true;
};

TEST_F(PreparedPipeTest, APreparedContextIsTakenOverAndDrawsAsTheReference)
{
    EXPECT_TRUE(closedWhilePrepared_) << "the host answers as closed while its context is being made";
    EXPECT_FALSE(windowWantedGL_) << "a software rasteriser's pictures are shown through the window's surface";
    EXPECT_TRUE(GX::HostWindowWantsGL()) << "taken over, no prepared context is left to decide";
    OrthoScene();
    PassColor();
    FlatQuad(GXColor{200, 100, 50, 255});
    std::vector<uint8_t> gl(size_t(kSize) * kSize * 4), ref(gl.size());
    GX::HostGL()->ReadEfb(0, 0, kSize, kSize, gl.data(), nullptr);
    GX::HostReference()->ReadEfb(0, 0, kSize, kSize, ref.data(), nullptr);
    EXPECT_EQ(gl[0], 200);
    EXPECT_EQ(gl, ref);
}

// Letting the context go hands its flush to the host's flushing thread, or
// flushes on the spot where that is turned off. Either way, the next thread to
// take the context sees the whole frame, and closing completes a flush that was
// handed over.
TEST_F(PipeTest, AFrameLetGoIsDrawnWholeBeforeAnotherThreadTakesTheContext)
{
    const struct
    {
        const char* what;
        bool flushThread;
    } cases[] = {
        {"flushed by the host's thread", true},
        {"flushed when let go", false},
    };
    const size_t frameBytes = size_t(kSize) * kSize * 4;
    std::vector<std::vector<uint8_t>> frames;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        GX::HostClose();
        GX::HostSetFlushThread(c.flushThread);
        ASSERT_TRUE(GX::HostOpen(nullptr, true));
        ClearFrame(GXColor{0, 0, 0, 255});
        const int handedBefore = GX::HostFlushesHandedOver();
        const int handOver = c.flushThread ? 1 : 0;

        // The context goes back and forth: this thread draws and lets it go,
        // the taker (spinning, so that it asks while the flush may still be
        // pending) takes it, reads the frame and lets it go.
        constexpr int kRounds = 6;
        std::atomic<int> turn{0}; // even: this thread draws; odd: the taker reads
        std::vector<int> handedWhenTaken(kRounds, -1);
        std::vector<uint8_t> taken(frameBytes);
        std::thread taker([&] {
            for (int round = 0; round < kRounds; ++round)
            {
                while (turn.load() != 2 * round + 1)
                    std::this_thread::yield();
                GX::HostAcquireContext();
                handedWhenTaken[round] = GX::HostFlushesHandedOver();
                GX::HostGL()->ReadEfb(0, 0, kSize, kSize, taken.data(), nullptr);
                GX::HostReleaseContext();
                turn.store(2 * round + 2);
            }
        });
        OrthoScene();
        PassColor();
        for (int round = 0; round < kRounds; ++round)
        {
            // Many quads under the grid, so that drawing the frame on the
            // flush takes a while.
            GX::HostAcquireContext();
            for (int i = 0; i < 40; ++i)
                FlatQuad(GXColor{uint8_t(i), uint8_t(round), 90, 255});
            DrawGrid(16);
            GX::HostReleaseContext();
            turn.store(2 * round + 1);
            while (turn.load() != 2 * round + 2)
                std::this_thread::yield();
        }
        taker.join();

        // Counted when the taker had the context: every release of a frame
        // before its take (the taker's own releases queue nothing to draw).
        for (int round = 0; round < kRounds; ++round)
            EXPECT_EQ(handedWhenTaken[round], handedBefore + (round + 1) * handOver)
                << "round " << round << ": the flush is done before the context is taken";
        ExpectFramesAgree(c.what);
        std::vector<uint8_t> gl(frameBytes);
        GX::HostGL()->ReadEfb(0, 0, kSize, kSize, gl.data(), nullptr);
        EXPECT_EQ(taken, gl) << "the taker read the finished frame";
        frames.push_back(gl);

        // Closed right after a frame is let go: its flush completes first.
        const int handedAtClose = GX::HostFlushesHandedOver();
        GX::HostAcquireContext();
        DrawGrid(16);
        GX::HostReleaseContext();
        GX::HostClose();
        EXPECT_EQ(GX::HostFlushesHandedOver(), handedAtClose + handOver);
    }
    EXPECT_EQ(frames[0], frames[1]) << "the same frame whoever flushed it";
    GX::HostSetFlushThread(true);
    ASSERT_TRUE(GX::HostOpen(nullptr, true));
}

// A frame that only clears the whole buffer, as frames do while a domain loads
// and no picture is kept, leaves its clear queued rather than having it drawn:
// the next frame's clear replaces it. Reading the buffer still sees it.
TEST_F(PipeTest, FramesThatOnlyClearAreNotDrawnUntilARead)
{
    GX::HostSetDisplayCopies(false);
    const int before = GX::HostFlushesHandedOver();
    GX::HostAcquireContext();
    OrthoScene();
    PassColor();
    DrawGrid(16);
    GX::HostReleaseContext();
    GX::HostAcquireContext();
    const int afterDrawing = GX::HostFlushesHandedOver();
    EXPECT_EQ(afterDrawing, before + 1) << "a frame that draws is flushed";
    GX::HostReleaseContext();
    for (int frame = 0; frame < 3; ++frame)
    {
        GX::HostAcquireContext();
        ClearFrame(GXColor{200, uint8_t(40 * frame), 30, 255});
        GX::HostReleaseContext();
    }
    GX::HostAcquireContext();
    EXPECT_EQ(GX::HostFlushesHandedOver(), afterDrawing) << "frames that only clear are not flushed";
    ExpectFramesAgree("the last clear", 0, false);
    std::vector<uint8_t> pixel(4);
    GX::HostGL()->ReadEfb(kSize / 2, kSize / 2, 1, 1, pixel.data(), nullptr);
    // In RGB8 the alpha is what the blue's low six bits give an RGBA6 read:
    // 30 of 63.
    EXPECT_EQ(pixel, (std::vector<uint8_t>{200, 80, 30, 30 * 255 / 63})) << "the read sees the last clear";
    GX::HostReleaseContext();
    GX::HostSetDisplayCopies(true);
}

TEST_F(PipeTest, TexturesAreDecodedOnceAndAgainOnlyWhenInvalidatedWithNewBytes)
{
    auto flat = [](uint8_t red) {
        Tools::RgbaImage img;
        img.width = img.height = 8;
        img.pixels.assign(size_t(8) * 8 * 4, 255);
        for (size_t i = 0; i < img.pixels.size(); i += 4)
            img.pixels[i] = red;
        return Tools::EncodeTexture(img, GX_TF_RGBA8);
    };
    Tools::Bytes image = flat(200);
    GXTexObj obj;
    GXInitTexObj(&obj, image.data(), 8, 8, GX_TF_RGBA8, GX_CLAMP, GX_CLAMP, false);
    GXInitTexObjLOD(&obj, GX_NEAR, GX_NEAR, 0, 0, 0, false, false, GX_ANISO_1);
    OrthoScene();
    ReplaceWithTexture(GX_TEXMAP0);
    const int before = GX::HostGL()->TextureUploads();
    // Draws the texture and gives the red the GL and the reference pipe drew.
    auto draw = [&] {
        GXLoadTexObj(&obj, GX_TEXMAP0);
        FlatQuad(GXColor{0, 0, 0, 255});
        uint8_t gl[4], ref[4];
        ReadPixel(kSize / 2, kSize / 2, gl, ref);
        EXPECT_EQ(gl[0], ref[0]);
        return gl[0];
    };
    EXPECT_EQ(draw(), 200);
    EXPECT_EQ(draw(), 200);
    EXPECT_EQ(GX::HostGL()->TextureUploads(), before + 1) << "the same texture drawn twice";

    GXInvalidateTexAll();
    EXPECT_EQ(draw(), 200);
    EXPECT_EQ(GX::HostGL()->TextureUploads(), before + 1) << "invalidated, but its bytes are the same";

    // New bytes are seen once the texture cache is invalidated, as on the console.
    const Tools::Bytes changed = flat(100);
    std::copy(changed.begin(), changed.end(), image.begin());
    EXPECT_EQ(draw(), 200) << "not invalidated: the cached texels";
    GXInvalidateTexAll();
    EXPECT_EQ(draw(), 100);
    EXPECT_EQ(GX::HostGL()->TextureUploads(), before + 2);
}

TEST_F(PipeTest, TheCurrentPictureIsTheFrameBufferTheVideoShows)
{
    OrthoScene();
    PassColor();
    FlatQuad(GXColor{30, 160, 220, 255});
    static uint8_t shownXfb[4], laterXfb[4];
    GXSetDispCopySrc(0, 0, kSize, kSize);
    GXSetDispCopyYScale(GXGetYScaleFactor(kSize, kSize * 2));
    GXCopyDisp(shownXfb, false);
    FlatQuad(GXColor{250, 10, 10, 255});
    GXSetDispCopyYScale(1.0f);
    GXCopyDisp(laterXfb, true);

    // Nothing on show yet: the last display copy.
    VIInit();
    GX::Picture picture;
    ASSERT_TRUE(GX::HostCurrentPicture(picture));
    EXPECT_EQ(picture.height, kSize);
    EXPECT_EQ(picture.At(kSize / 2, kSize / 2)[0], 250);

    VISetNextFrameBuffer(shownXfb);
    VIFlush();
    VIWaitForRetrace();
    ASSERT_TRUE(GX::HostCurrentPicture(picture));
    VIInit();
    EXPECT_EQ(picture.width, kSize);
    EXPECT_EQ(picture.height, kSize * 2) << "the display copy's vertical scale";
    const uint8_t* centre = picture.At(kSize / 2, kSize);
    EXPECT_EQ(centre[0], 30);
    EXPECT_EQ(centre[1], 160);
    EXPECT_EQ(centre[2], 220);
    EXPECT_EQ(centre[3], 255) << "the display buffer has no alpha";
}

TEST(PresentRect, TheWholePictureFitsCentredWithItsAspectKept)
{
    const struct
    {
        int pictureW, pictureH, windowW, windowH;
        GX::PresentRect expected;
    } cases[] = {
        {640, 480, 640, 480, {0, 0, 640, 480}},      // the same size
        {640, 480, 1280, 960, {0, 0, 1280, 960}},    // scaled up
        {640, 480, 1920, 1080, {240, 0, 1440, 1080}}, // a wider window: bars left and right
        {640, 456, 640, 1000, {0, 272, 640, 456}},   // a taller window: bars above and below
        {640, 480, 0, 0, {0, 0, 0, 0}},              // a minimised window
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.windowW) + "x" + std::to_string(c.windowH));
        const GX::PresentRect r = GX::FitPicture(c.pictureW, c.pictureH, c.windowW, c.windowH);
        EXPECT_EQ(r.x, c.expected.x);
        EXPECT_EQ(r.y, c.expected.y);
        EXPECT_EQ(r.w, c.expected.w);
        EXPECT_EQ(r.h, c.expected.h);
    }
}

} // namespace
} // namespace GXTest
