// Build memory: the rounding and slack of vertex and index requests, exact fits,
// full halves that hand out nothing, the index list's header and zeroed tail, and
// the halves alternating at the end of each rendered frame.
#include "Engine/Graphics/BuildMemory.h"
#include "Engine/Graphics/IndexList.h"
#include "Engine/System/Module.h"
#include "Tests/fixtures/BuildHalves.h"
#include "Tests/fixtures/RegisteredModule.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

using Graphics::BuildBuffer;

// Each case calls the free allocator on its own, with the amount already used passed in, so no
// case depends on the one before. A request is rounded up to 32 and given 32 more, and it is
// refused if used plus that total passes the capacity: 64 used and 161 asked make 64 + 192 + 32 =
// 288, past 256. A size of 0 still takes the slack, and a negative size is refused.
TEST(BuildMemory, VertexRequestsAreRoundedTo32WithSlack)
{
    struct Case
    {
        int used, size;
        int consumed; // -1: refused
    } const cases[] = {
        {0, 1, 64},    // 32 rounded + 32 slack
        {0, 32, 64},   {0, 33, 96},  {0, 0, 32},
        {0, 224, 256}, // ends exactly at the area's end
        {0, 225, -1},  // one byte more
        {64, 160, 192}, {64, 161, -1}, {0, -1, -1},
    };
    // Left uninitialised, since the checks compare addresses and offsets and never read the bytes.
    uint8_t area[256];
    for (const Case& c : cases)
    {
        Graphics::VertexBuffer vb;
        const int consumed = Graphics::Alloc(area, c.used, 256, c.size, vb);
        EXPECT_EQ(consumed, c.consumed) << "used " << c.used << ", size " << c.size;
        // A refused request returns -1, and its buffer is not looked at.
        if (consumed >= 0)
        {
            EXPECT_EQ(vb.handle, area + c.used);
            EXPECT_EQ(vb.offset, c.used);
        }
    }
}

TEST(BuildMemory, IndexListsCarryTheirHeaderAndAZeroedTail)
{
    // Filled with 0xFF so that bytes the allocator zeroes can be told from bytes it leaves alone.
    std::vector<uint16_t> area(72, 0xFFFF);
    Graphics::IndexBuffer ib;
    EXPECT_EQ(Graphics::Alloc(area.data(), 0, 64, 3, ib, 2, Graphics::PRIMTYPE_TRIANGLELIST), 16)
        << "3 x 2 + 4 = 10 bytes round up to 32, 16 u16";
    const uint8_t* list = reinterpret_cast<const uint8_t*>(area.data());
    EXPECT_EQ(ib.handle.displayList, list);
    // The list's size in bytes sits from bit 12 upward and the length of the header, 4, in the low
    // bits.
    EXPECT_EQ(ib.handle.headerAndSize, 32u << 12 | 4);
    EXPECT_EQ(ib.handle.Size(), 32u);
    EXPECT_EQ(ib.firstIndex, 0);
    // The last two bytes are the vertex count, 3, high byte first.
    const uint8_t header[] = {0x00, 0x90, 0x00, 0x03};
    EXPECT_EQ(0, std::memcmp(list, header, 4));
    // The zeroes start right after the header, so they also cover the six bytes that the three
    // indices would fill.
    for (int i = 4; i < 32; ++i)
        EXPECT_EQ(list[i], 0) << "byte " << i << " of the tail reads as a no-op";
    EXPECT_EQ(reinterpret_cast<const uint8_t*>(area.data())[32], 0xFF) << "nothing past the list";

    // 40 u16 taken: a list of 20 vertices (44 bytes, 32 u16) ends exactly at 72
    // and does not fit in 71; one of 14 (32 bytes) takes 16.
    EXPECT_EQ(Graphics::Alloc(area.data(), 40, 71, 20, ib, 2, Graphics::PRIMTYPE_TRIANGLESTRIP), -1);
    // The amounts here are in u16, not bytes: 44 bytes round up to 64, which is 32 u16, and 40 +
    // 32 = 72. The used amount is passed in each time, so the calls do not add up.
    EXPECT_EQ(Graphics::Alloc(area.data(), 40, 72, 20, ib, 2, Graphics::PRIMTYPE_TRIANGLESTRIP), 32);
    EXPECT_EQ(Graphics::Alloc(area.data(), 40, 72, 14, ib, 2, Graphics::PRIMTYPE_TRIANGLESTRIP), 16);
    EXPECT_EQ(Graphics::Alloc(area.data(), 0, 64, 70000, ib, 2, Graphics::PRIMTYPE_TRIANGLESTRIP), -1)
        << "a count past 16 bits";
}

// The buffer itself keeps the running amounts here, so the order of the requests matters: 160
// taken, then a refusal that must leave 160, then 64 + 32 = 96 more, which fills the 256 exactly.
TEST(BuildMemory, AFullHalfHandsOutNothingAndKeepsItsAmounts)
{
    Fixtures::BuildHalves small;
    BuildBuffer& buffer = small.buffer;
    Graphics::VertexBuffer vb;
    uint8_t* first = buffer.Alloc(vb, 100); // 128 + 32
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first, small.vertices[0]);
    EXPECT_EQ(buffer.current.vertexSize, 160);
    EXPECT_EQ(buffer.Alloc(vb, 65), nullptr) << "96 + 32 past 256";
    EXPECT_EQ(buffer.current.vertexSize, 160) << "no partial allocation";
    EXPECT_EQ(buffer.Alloc(vb, 64), small.vertices[0] + 160);
    EXPECT_EQ(buffer.current.vertexSize, 256);

    Graphics::IndexBuffer ib;
    // The returned pointer is where the caller writes its indices, not the start of the list. The
    // small list takes one block of 32 bytes, counted as 16 u16.
    uint8_t* indices = buffer.Alloc(ib, 3, 6, Graphics::PRIMTYPE_TRIANGLEFAN);
    ASSERT_NE(indices, nullptr);
    EXPECT_EQ(indices, reinterpret_cast<uint8_t*>(small.indices[0]) + 4) << "just after the header";
    EXPECT_EQ(buffer.current.indexCount, 16);

    // Upload records the amounts reached so far in the upload fields and leaves the same half
    // active.
    buffer.Upload();
    EXPECT_EQ(buffer.current.active, 0);
    EXPECT_EQ(buffer.current.vertexSizeUpload, 256);
    EXPECT_EQ(buffer.current.indexCountUpload, 16);
}

TEST(BuildMemory, TheHalvesAlternateEachRenderedFrameUnlessSuppressed)
{
    System::Module* module = Fixtures::RegisteredModule("BuildMemory");
    ASSERT_NE(module, nullptr);
    Fixtures::BuildHalves small;
    // A reference to the global buffer, not a copy: the assignments and checks through it act on
    // the buffer that AllocRenderVertexBuffer uses. The copy in before is what gets put back at
    // the end.
    BuildBuffer& saved = Graphics::g_renderBuildBuffer;
    const BuildBuffer before = saved;
    saved = small.buffer;

    Graphics::VertexBuffer vb;
    std::vector<uint8_t*> starts;
    for (int frame = 0; frame < 4; ++frame)
    {
        // 16 bytes round up to 32 and take 32 of slack, so each allocation moves the amount by 64.
        starts.push_back(Graphics::AllocRenderVertexBuffer(vb, 16));
        EXPECT_EQ(saved.current.vertexSize, 64) << "each frame starts empty";
        module->RenderFrameEnd(0);
    }
    EXPECT_EQ(starts, (std::vector<uint8_t*>{small.vertices[0], small.vertices[1], small.vertices[0],
                                              small.vertices[1]}));
    EXPECT_EQ(saved.current.active, 1);

    // Suppressed, the same half fills frame after frame.
    Graphics::hackSuppressRenderSwap = true;
    std::vector<uint8_t*> kept;
    // With nothing emptied between frames, 64 bytes go each time: starts at 0, 64, 128 and 192 use
    // up the 256, and the fifth request gets null.
    for (int frame = 0; frame < 5; ++frame)
    {
        kept.push_back(Graphics::AllocRenderVertexBuffer(vb, 16));
        module->RenderFrameEnd(0);
    }
    // The flag is global, so it is cleared before the checks and does not reach other tests.
    Graphics::hackSuppressRenderSwap = false;
    EXPECT_EQ(kept, (std::vector<uint8_t*>{small.vertices[0], small.vertices[0] + 64, small.vertices[0] + 128,
                                            small.vertices[0] + 192, nullptr}));
    saved = before;
}

} // namespace
