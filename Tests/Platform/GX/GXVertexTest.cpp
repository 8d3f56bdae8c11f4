// The vertex decoder: every component type with its fraction bits, every
// colour format, normals with binormal and tangent, and matrix indices, as
// the host vertices a back end receives.
#include "Platform/GX/GX.h"
#include "Platform/GX/GXBackend.h"
#include "Platform/GX/GXState.h"
#include "Shared/Assets/BigEndian.h"
#include "Tests/fixtures/QuietBackend.h"
#include "Tests/fixtures/ReportCapture.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

// A back end that keeps the host vertices of the last draw.
class VertexCapture : public Fixtures::QuietBackend
{
public:
    void Draw(const GX::Pipe&, const GX::DrawCall& draw) override
    {
        // The layout is copied by value and the vertex bytes below are copied too, so a test can
        // read them after GXEnd without depending on how long the pointers in the draw stay valid.
        layout = *draw.layout;
        count = draw.count;
        // The size in bytes is count times stride, so two vertices of 16 bytes give 32. The
        // assignment replaces what an earlier draw left.
        vertices.assign(draw.vertices, draw.vertices + size_t(draw.count) * draw.layout->stride);
    }

    // The offset is in bytes from the start of the captured buffer and i counts floats from there.
    // For a later vertex the caller adds vertex times stride to the offset. The copy through
    // memcpy avoids reading a float through a byte pointer that may not be aligned for it.
    float Float(int offset, int i) const
    {
        float v;
        std::memcpy(&v, &vertices[size_t(offset) + size_t(i) * 4], 4);
        return v;
    }

    GX::VertexLayout layout{};
    // Only Draw writes this, so a skipped draw leaves the number of the draw before it. A test
    // that expects no draw has to set it to 0 first.
    uint32_t count = 0;
    std::vector<uint8_t> vertices;
};

// The GX calls work on state held outside the fixture, so each test starts from a reset state and
// an empty vertex descriptor, with the capture as the second back end. The tests then describe
// attributes, send a stream between GXBegin and GXEnd, and read the capture.
class VertexDecode : public ::testing::Test
{
protected:
    void SetUp() override
    {
        GX::ResetState();
        GXClearVtxDesc();
        GX::SetBackends(nullptr, &capture);
    }
    // The capture is a member and dies with the fixture, so its pointer is withdrawn here, before
    // it could dangle.
    void TearDown() override { GX::SetBackends(nullptr, nullptr); }

    VertexCapture capture;
};

// Big-endian bytes of a run of values of one type.
template <class T>
std::vector<uint8_t> BigBytes(std::initializer_list<T> values)
{
    std::vector<uint8_t> out;
    for (T v : values)
    {
        uint8_t b[sizeof(T)];
        // The most significant byte goes first, whatever the host's order: the 16-bit value 0x0180
        // becomes the bytes 01 80.
        Endian::StoreBig(b, v);
        out.insert(out.end(), b, b + sizeof(T));
    }
    return out;
}

// One row of the format table. Colour rows leave the floats empty and fill rgba; the other rows do
// the reverse, and the attribute decides which of the two is compared.
struct DecodeCase
{
    const char* name;
    GXAttr attr;
    GXCompCnt cnt;
    GXCompType type;
    // The number of low bits that are fraction: the decoded value is the raw integer divided by 2
    // to this power, so 64 with 6 bits is 1.
    uint8_t frac;
    std::vector<uint8_t> element; // one array element
    std::vector<float> floats;    // expected components (positions, normals, coordinates)
    std::array<uint8_t, 4> rgba;  // expected colour
};

TEST_F(VertexDecode, EveryFormatGivesTheValuesItHolds)
{
    // The raw values are picked so that the results are exact in a float and can be compared
    // without a tolerance. For example 0x180 is 384, and 384 / 256 is 1.5; the byte 0x80 as s8 is
    // -128. Colour channels widen to eight bits: the nibble 1 of 0x1234 becomes 0x11, and 31 in a
    // five-bit channel becomes 255.
    const DecodeCase cases[] = {
        {"position f32", GX_VA_POS, GX_POS_XYZ, GX_F32, 0, BigBytes<float>({1.5f, -2.0f, 0.25f}), {1.5f, -2, 0.25f}, {}},
        {"position s16, 6 fraction bits", GX_VA_POS, GX_POS_XYZ, GX_S16, 6, BigBytes<int16_t>({64, -128, 32}),
         {1, -2, 0.5f}, {}},
        {"position u16, 8 fraction bits", GX_VA_POS, GX_POS_XYZ, GX_U16, 8, BigBytes<uint16_t>({0x180, 0x40, 0xFFFF}),
         {1.5f, 0.25f, 65535 / 256.0f}, {}},
        {"position s8", GX_VA_POS, GX_POS_XYZ, GX_S8, 0, {0xFF, 0x02, 0x80}, {-1, 2, -128}, {}},
        {"position xy u8, 1 fraction bit (z is 0)", GX_VA_POS, GX_POS_XY, GX_U8, 1, {3, 5}, {1.5f, 2.5f, 0}, {}},
        {"normal s8 (6 fraction bits whatever the format says)", GX_VA_NRM, GX_NRM_XYZ, GX_S8, 0, {0x40, 0xC0, 0x20},
         {1, -1, 0.5f}, {}},
        {"normal s16 (14 fraction bits)", GX_VA_NRM, GX_NRM_XYZ, GX_S16, 3, BigBytes<int16_t>({0x4000, -0x2000, 0}),
         {1, -0.5f, 0}, {}},
        {"coordinate s only, u8 with 2 fraction bits (t is 0)", GX_VA_TEX0, GX_TEX_S, GX_U8, 2, {6}, {1.5f, 0}, {}},
        {"coordinate st, s16 with 4 fraction bits", GX_VA_TEX0, GX_TEX_ST, GX_S16, 4, BigBytes<int16_t>({-24, 40}),
         {-1.5f, 2.5f}, {}},
        {"coordinate st f32", GX_VA_TEX0, GX_TEX_ST, GX_F32, 0, BigBytes<float>({0.75f, -3.0f}), {0.75f, -3}, {}},
        {"colour rgb565", GX_VA_CLR0, GX_CLR_RGB, GX_RGB565, 0, BigBytes<uint16_t>({0xF81F}), {}, {255, 0, 255, 255}},
        {"colour rgb8", GX_VA_CLR0, GX_CLR_RGB, GX_RGB8, 0, {10, 20, 30}, {}, {10, 20, 30, 255}},
        {"colour rgbx8", GX_VA_CLR0, GX_CLR_RGB, GX_RGBX8, 0, {10, 20, 30, 99}, {}, {10, 20, 30, 255}},
        {"colour rgba4", GX_VA_CLR0, GX_CLR_RGBA, GX_RGBA4, 0, BigBytes<uint16_t>({0x1234}), {},
         {0x11, 0x22, 0x33, 0x44}},
        // r 63, g 0, b 32, a 1 in six bits each: 6-bit values widen as v << 2 | v >> 4.
        {"colour rgba6", GX_VA_CLR0, GX_CLR_RGBA, GX_RGBA6, 0, {0xFC, 0x08, 0x01}, {}, {255, 0, 130, 4}},
        {"colour rgba8", GX_VA_CLR1, GX_CLR_RGBA, GX_RGBA8, 0, {1, 2, 3, 4}, {}, {1, 2, 3, 4}},
    };
    for (const DecodeCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        // The element is third in its array, so the index and the stride count.
        std::vector<uint8_t> array(c.element.size() * 2, 0xAA);
        // Two elements of 0xAA filler come first, so index 2 starts at twice the stride: byte 24
        // for a 12-byte position. A decoder that ignored the index or used a wrong stride would
        // read filler.
        array.insert(array.end(), c.element.begin(), c.element.end());
        // Without this the attribute of the previous case would still be described, and the stream
        // sent below would no longer match the descriptor.
        GXClearVtxDesc();
        // A case about another attribute still gets a position, sent directly in the stream, and
        // only the attribute under test goes through an array.
        if (c.attr != GX_VA_POS)
        {
            GXSetVtxDesc(GX_VA_POS, GX_DIRECT);
            GXSetVtxAttrFmt(GX_VTXFMT3, GX_VA_POS, GX_POS_XYZ, GX_F32, 0);
        }
        GXSetVtxDesc(c.attr, GX_INDEX16);
        GXSetVtxAttrFmt(GX_VTXFMT3, c.attr, c.cnt, c.type, c.frac);
        // The elements are packed, so the stride equals the element's size; the largest here is 12
        // bytes, well within the uint8_t.
        GXSetArray(c.attr, array.data(), static_cast<uint8_t>(c.element.size()));
        GXBegin(GX_POINTS, GX_VTXFMT3, 1);
        if (c.attr != GX_VA_POS)
            GXPosition3f32(0, 0, 0);
        GXPosition1x16(2); // the index of whichever attribute comes next in the stream
        GXEnd();

        // The checks below index into the captured bytes, so the test stops here if the draw did
        // not arrive as one vertex.
        ASSERT_EQ(capture.count, 1u);
        const GX::VertexLayout& l = capture.layout;
        if (c.attr == GX_VA_CLR0 || c.attr == GX_VA_CLR1)
        {
            // Colours are compared as four bytes, while the other attributes are compared as
            // floats.
            const int at = l.clr[c.attr - GX_VA_CLR0];
            // A negative offset would turn into a huge index in the cast to size_t below, so it
            // has to end the test first.
            ASSERT_GE(at, 0);
            for (int i = 0; i < 4; ++i)
                EXPECT_EQ(capture.vertices[size_t(at) + i], c.rgba[i]) << "channel " << i;
            continue;
        }
        const int at = c.attr == GX_VA_POS ? l.pos : c.attr == GX_VA_NRM ? l.nrm : l.tex[c.attr - GX_VA_TEX0];
        ASSERT_GE(at, 0);
        // The expected list also names components the element lacks: an XY position has three
        // entries with z 0, and an S coordinate has two with t 0.
        for (size_t i = 0; i < c.floats.size(); ++i)
            EXPECT_EQ(capture.Float(at, int(i)), c.floats[i]) << "component " << i;
    }
}

// The host's bounded arrays: an index whose element reaches past the bytes
// the array was given skips the draw (said once), whatever the element's size;
// each array is a heap block of exactly its bytes, so a read past it would be
// caught by the address checker.
TEST_F(VertexDecode, AnIndexPastItsBoundedArraySkipsTheDraw)
{
    // An element fits when index * stride + element size is at most the array's bytes. Position
    // index 1 needs 12 + 12 = 24 and fits in 24 but not in 23. The wide-stride coordinate needs 16
    // + 8 = 24, so it is drawn although two full strides would take 32.
    const struct
    {
        const char* name;
        GXAttr attr;
        GXCompCnt cnt;
        GXCompType type;
        uint8_t stride;
        size_t bytes;
        uint16_t index;
        bool drawn;
    } cases[] = {
        {"the last whole position", GX_VA_POS, GX_POS_XYZ, GX_F32, 12, 24, 1, true},
        {"a position past the end", GX_VA_POS, GX_POS_XYZ, GX_F32, 12, 24, 2, false},
        {"a position cut short by the end", GX_VA_POS, GX_POS_XYZ, GX_F32, 12, 23, 1, false},
        {"the largest index into one element", GX_VA_POS, GX_POS_XYZ, GX_F32, 255, 255, 0xFFFF, false},
        {"nine normal components of one index", GX_VA_NRM, GX_NRM_NBT, GX_F32, 36, 36, 0, true},
        {"nine normal components one byte short", GX_VA_NRM, GX_NRM_NBT, GX_F32, 36, 35, 0, false},
        {"the last colour", GX_VA_CLR0, GX_CLR_RGBA, GX_RGBA8, 4, 8, 1, true},
        {"a colour past the end", GX_VA_CLR0, GX_CLR_RGBA, GX_RGBA8, 4, 8, 2, false},
        {"coordinates read from a stride wider than the element", GX_VA_TEX0, GX_TEX_ST, GX_F32, 16, 24, 1, true},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        // The message is given once until the reports are forgotten, so without this only the
        // first refused case would show it.
        GX::ForgetReports();
        Fixtures::ReportCapture reports;
        // The parentheses after the size zero the block, so the drawn cases read defined bytes.
        const std::unique_ptr<uint8_t[]> array(new uint8_t[c.bytes]());
        GXClearVtxDesc();
        if (c.attr != GX_VA_POS)
        {
            GXSetVtxDesc(GX_VA_POS, GX_DIRECT);
            GXSetVtxAttrFmt(GX_VTXFMT3, GX_VA_POS, GX_POS_XYZ, GX_F32, 0);
        }
        // The descriptor names the nine-component normal GX_VA_NBT, while the format and the array
        // are set under GX_VA_NRM.
        GXSetVtxDesc(c.attr == GX_VA_NRM ? GX_VA_NBT : c.attr, GX_INDEX16);
        GXSetVtxAttrFmt(GX_VTXFMT3, c.attr, c.cnt, c.type, 0);
        GXSetArray(c.attr, array.get(), c.stride, c.bytes);
        // A refused draw never reaches the capture, so a count of 1 from the case before would
        // look like a draw.
        capture.count = 0;
        GXBegin(GX_POINTS, GX_VTXFMT3, 1);
        if (c.attr != GX_VA_POS)
            GXPosition3f32(0, 0, 0);
        GXPosition1x16(c.index);
        GXEnd();
        EXPECT_EQ(capture.count, c.drawn ? 1u : 0u);
        // This checks both directions: a refused draw must give the message, and a good draw must
        // not.
        EXPECT_EQ(reports.text.find("past the end of its vertex array") != std::string::npos, !c.drawn)
            << reports.text;
    }
}

TEST_F(VertexDecode, NormalsWithBinormalAndTangentByOneIndexOrThree)
{
    // Three rows of an f32 normal array: 0, 10, 20, ... so each value names its place.
    std::vector<uint8_t> rows;
    for (int i = 0; i < 9; ++i)
    {
        const std::vector<uint8_t> v = BigBytes<float>({float(i * 10)});
        rows.insert(rows.end(), v.begin(), v.end());
    }
    GXSetVtxDesc(GX_VA_POS, GX_DIRECT);
    GXSetVtxAttrFmt(GX_VTXFMT2, GX_VA_POS, GX_POS_XYZ, GX_F32, 0);
    GXSetVtxDesc(GX_VA_NBT, GX_INDEX8);

    // One index: nine components from one element of 36 bytes.
    GXSetVtxAttrFmt(GX_VTXFMT2, GX_VA_NRM, GX_NRM_NBT, GX_F32, 0);
    GXSetArray(GX_VA_NRM, rows.data(), 36);
    GXBegin(GX_POINTS, GX_VTXFMT2, 1);
    GXPosition3f32(0, 0, 0);
    GXNormal1x8(0);
    GXEnd();
    // The flag in the host layout says that nine floats, not three, start at the normal's offset.
    ASSERT_TRUE(capture.layout.nbt);
    for (int i = 0; i < 9; ++i)
        EXPECT_EQ(capture.Float(capture.layout.nrm, i), float(i * 10)) << "one index, component " << i;

    // Three indices into an array of 12-byte vectors, in the order tangent row,
    // normal row, binormal row: each vector comes from its own index.
    GXSetVtxAttrFmt(GX_VTXFMT2, GX_VA_NRM, GX_NRM_NBT3, GX_F32, 0);
    // The same 36 bytes now count as three elements: index 0 holds 0, 10, 20, index 1 holds 30,
    // 40, 50 and index 2 holds 60, 70, 80. The indices 1, 2, 0 sent below therefore give the
    // expected order.
    GXSetArray(GX_VA_NRM, rows.data(), 12);
    GXBegin(GX_POINTS, GX_VTXFMT2, 1);
    GXPosition3f32(0, 0, 0);
    GXNormal1x8(1);
    GXNormal1x8(2);
    GXNormal1x8(0);
    GXEnd();
    const float expected[9] = {30, 40, 50, 60, 70, 80, 0, 10, 20};
    for (int i = 0; i < 9; ++i)
        EXPECT_EQ(capture.Float(capture.layout.nrm, i), expected[i]) << "three indices, component " << i;

    // Direct: nine s16 components with 14 fraction bits in a row.
    GXSetVtxDesc(GX_VA_NBT, GX_DIRECT);
    GXSetVtxAttrFmt(GX_VTXFMT2, GX_VA_NRM, GX_NRM_NBT, GX_S16, 0);
    GXBegin(GX_POINTS, GX_VTXFMT2, 1);
    GXPosition3f32(0, 0, 0);
    // 0x4000 is 16384, which is 1 with 14 fraction bits. Each shift halves it, so the three
    // vectors start with 1, 0.5 and 0.25 and can be told apart.
    for (int i = 0; i < 3; ++i)
        GXNormal3s16(int16_t(0x4000 >> i), int16_t(-0x4000 >> i), 0);
    GXEnd();
    const float direct[9] = {1, -1, 0, 0.5f, -0.5f, 0, 0.25f, -0.25f, 0};
    for (int i = 0; i < 9; ++i)
        EXPECT_EQ(capture.Float(capture.layout.nrm, i), direct[i]) << "direct, component " << i;
}

TEST_F(VertexDecode, MatrixIndicesLandInTheirSlots)
{
    GXSetVtxDesc(GX_VA_PNMTXIDX, GX_DIRECT);
    GXSetVtxDesc(GX_VA_TEX2MTXIDX, GX_DIRECT);
    GXSetVtxDesc(GX_VA_POS, GX_DIRECT);
    GXSetVtxAttrFmt(GX_VTXFMT0, GX_VA_POS, GX_POS_XYZ, GX_F32, 0);
    GXBegin(GX_POINTS, GX_VTXFMT0, 2);
    // The stream order is position matrix index, texture matrix index, then position. Vertex 0
    // sends 3 and 30, vertex 1 sends 6 and 31, so a mix-up between vertices or slots shows.
    for (uint8_t v = 0; v < 2; ++v)
    {
        GXMatrixIndex1u8(uint8_t(3 * (v + 1)));
        GXMatrixIndex1u8(uint8_t(30 + v));
        GXPosition3f32(float(v), 2, 3);
    }
    GXEnd();
    ASSERT_EQ(capture.count, 2u);
    const GX::VertexLayout& l = capture.layout;
    ASSERT_GE(l.mtxIdx, 0);
    for (int v = 0; v < 2; ++v)
    {
        // Byte 0 of the slots is the position matrix index and byte 4 + n is that of texture
        // matrix n. A slot that the descriptor leaves out reads as 0.
        const uint8_t* idx = &capture.vertices[size_t(v) * l.stride + l.mtxIdx];
        EXPECT_EQ(idx[0], 3 * (v + 1)) << "position matrix index of vertex " << v;
        EXPECT_EQ(idx[4 + 2], 30 + v) << "texture matrix 2 index of vertex " << v;
        EXPECT_EQ(idx[4 + 0], 0) << "texture matrix 0 index not described";
        // The position's x equals the vertex number, which shows that the index bytes ahead of it
        // were consumed in full.
        EXPECT_EQ(capture.Float(int(v * l.stride + l.pos), 0), float(v));
    }
}

TEST_F(VertexDecode, VerticesWrittenThroughTheRedirectedPipeReadAsArrays)
{
    // Interleaved position (3 f32) and colour (u32) written through the
    // write-gather pipe into memory, as the particle batcher fills its buffer.
    const float positions[3][3] = {{1.5f, -2, 0.25f}, {-7, 8.5f, 3}, {0, 0.125f, -1}};
    const uint32_t colours[3] = {0x11223344, 0xAABBCCDD, 0x00FF00FF};
    uint8_t memory[3 * 16];
    GXWGPipe* pipe = GXRedirectWriteGatherPipe(memory);
    for (int v = 0; v < 3; ++v)
    {
        for (float c : positions[v])
            pipe->f32(c);
        pipe->u32(colours[v]);
    }
    // Three vertices of 12 + 4 bytes must move the write pointer exactly 48 bytes, to the end of
    // the buffer.
    EXPECT_EQ(pipe->next, memory + sizeof memory);
    // The redirection ends before the draw, so that the draw's own stream does not go into the
    // buffer it reads from.
    GXRestoreWriteGatherPipe();

    GXSetVtxDesc(GX_VA_POS, GX_INDEX8);
    GXSetVtxDesc(GX_VA_CLR0, GX_INDEX8);
    GXSetVtxAttrFmt(GX_VTXFMT1, GX_VA_POS, GX_POS_XYZ, GX_F32, 0);
    GXSetVtxAttrFmt(GX_VTXFMT1, GX_VA_CLR0, GX_CLR_RGBA, GX_RGBA8, 0);
    GXSetArray(GX_VA_POS, memory, 16);
    // Both arrays lie in one buffer with a stride of 16; the colours start after the 12 bytes of
    // the first position.
    GXSetArray(GX_VA_CLR0, memory + 12, 16);
    GXBegin(GX_POINTS, GX_VTXFMT1, 3);
    // The order differs from the order in memory, so a decoder that counted vertices instead of
    // reading indices would fail.
    for (uint8_t v : {2, 0, 1})
    {
        GXPosition1x8(v);
        GXColor1x8(v);
    }
    GXEnd();
    ASSERT_EQ(capture.count, 3u);
    const GX::VertexLayout& l = capture.layout;
    const int order[3] = {2, 0, 1};
    for (int i = 0; i < 3; ++i)
    {
        const int v = order[i];
        for (int c = 0; c < 3; ++c)
            EXPECT_EQ(capture.Float(i * l.stride + l.pos, c), positions[v][c]) << "vertex " << i;
        const uint8_t* rgba = &capture.vertices[size_t(i) * l.stride + l.clr[0]];
        // The pipe stored the u32 with its high byte first, so 0x11223344 has red 0x11 and alpha
        // 0x44. Putting the bytes together from red down gives the written number on any host.
        EXPECT_EQ(uint32_t(rgba[0]) << 24 | uint32_t(rgba[1]) << 16 | uint32_t(rgba[2]) << 8 | rgba[3], colours[v])
            << "vertex " << i;
    }
}

} // namespace
