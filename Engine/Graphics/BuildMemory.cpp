// Build memory and the modules of the builders.
#include "Engine/Graphics/BuildMemory.h"

#include "Engine/Graphics/IndexList.h"
#include "Engine/Memory/GlobalHeap.h"
#include "Engine/System/Module.h"

#include <cstring>

namespace Graphics {

BuildBuffer g_renderBuildBuffer;
bool hackSuppressRenderSwap = false;

namespace {

constexpr int kBuildAlign = 32; // the console's cache line: every area stays aligned for it

} // namespace

// With used 0 and size 100, the size rounds up to 128 and the result is 160, the place where the
// next area starts. Size 0 succeeds and still consumes 32. Offsets stay aligned as long as the
// base and the used amount are multiples of 32.
int Alloc(uint8_t* base, int used, int max, int size, VertexBuffer& out)
{
    if (size < 0 || !base)
        return -1;
    const int64_t rounded = (int64_t{size} + kBuildAlign - 1) / kBuildAlign * kBuildAlign;
    // The sum is made in 64 bits so that a size near the int limit fails the test instead of
    // wrapping past it.
    if (int64_t{used} + rounded + kBuildAlign > max)
        return -1;
    out.handle = base + used;
    out.offset = used;
    out.size = size;
    return static_cast<int>(rounded) + kBuildAlign;
}

int Alloc(uint16_t* base, int usedCount, int maxCount, int count, IndexBuffer& out, int stride,
          PrimitiveType primType)
{
    // The list header takes a 16-bit count, so anything above 0xFFFF is refused before the cast
    // below could cut it.
    if (!base || count < 0 || count > 0xFFFF || stride < 0)
        return -1;
    const uint32_t bytes = IndexListBytes(static_cast<uint32_t>(count), static_cast<uint32_t>(stride));
    // The area is measured in u16 while the list size is in bytes, hence the halving. A size of 0
    // counts as failure.
    if (bytes == 0 || int64_t{usedCount} + bytes / 2 > maxCount)
        return -1;
    uint8_t* list = reinterpret_cast<uint8_t*>(base + usedCount);
    // The tail after the last index must read as no-ops.
    std::memset(list + bytes - kBuildAlign, 0, kBuildAlign);
    // Written after the tail is cleared, because in a list of just 32 bytes the tail would cover
    // the header too.
    WriteIndexListHeader(list, primType, static_cast<uint16_t>(count));
    out.handle.displayList = list;
    // The byte size sits above the low 12 bits, which hold 4, the same distance from the list
    // start at which BuildBuffer::Alloc lets vertices be written. A 64-byte list gives 0x40004.
    // The size has 20 bits; a full index half is 0x40000 bytes and fits.
    out.handle.headerAndSize = bytes << 12 | 4;
    out.firstIndex = 0;
    return static_cast<int>(bytes / 2);
}

// Only the pointers are kept; the memory stays the caller's to free, after the last use of the
// buffer.
void BuildBuffer::Init(uint8_t* const vertices[kHalves], int vertexSize, uint16_t* const indices[kHalves],
                       int indexCount)
{
    for (int i = 0; i < kHalves; ++i)
    {
        vertexMems[i] = vertices[i];
        indexMems[i] = indices[i];
    }
    vertexMaxSize = vertexSize;
    indexMaxCount = indexCount;
    current = BufferStruct{};
    current.buf = kHalves - 1; // the swap below starts on half 0
    Swap();
}

void BuildBuffer::Clear()
{
    *this = BuildBuffer{};
}

uint8_t* BuildBuffer::Alloc(VertexBuffer& vb, int size)
{
    const int used = Graphics::Alloc(current.vertexMem, current.vertexSize, vertexMaxSize, size, vb);
    if (used < 0)
        return nullptr;
    // Here the local is what this one allocation consumed, padding included, not the running
    // total. A failed request returns earlier and leaves the total as it was, so a smaller one may
    // still succeed.
    current.vertexSize += used;
    return current.vertexMem + vb.offset;
}

uint8_t* BuildBuffer::Alloc(IndexBuffer& ib, int count, int stride, PrimitiveType primType)
{
    const int used = Graphics::Alloc(current.indexMem, current.indexCount, indexMaxCount, count, ib, stride, primType);
    if (used < 0)
        return nullptr;
    current.indexCount += used;
    return ib.handle.displayList + 4;
}

// Records how much of the half is filled at this moment; later allocations do not change the
// recorded amounts. Swap zeroes them and sets the active flag again. The allocators do not test
// that flag.
void BuildBuffer::Upload()
{
    current.active = 0;
    current.vertexSizeUpload = current.vertexSize;
    current.indexCountUpload = current.indexCount;
}

void BuildBuffer::Swap()
{
    // Flips between 0 and 1, so the value must never be anything else.
    current.buf = 1 - current.buf;
    current.vertexMem = vertexMems[current.buf];
    current.indexMem = indexMems[current.buf];
    // Only the counters restart. The old bytes remain until overwritten, so pointers into this
    // half from its previous use now refer to space that will be handed out again.
    current.vertexSize = 0;
    current.indexCount = 0;
    current.vertexSizeUpload = 0;
    current.indexCountUpload = 0;
    current.active = 1;
}

uint8_t* AllocRenderVertexBuffer(VertexBuffer& vb, int size)
{
    return g_renderBuildBuffer.Alloc(vb, size);
}

namespace {

// Makes the render build buffer at render start-up from the second physical
// arena and swaps its halves at the end of every rendered frame.
class BuildMemoryModule : public System::Module
{
public:
    BuildMemoryModule() { events.stage[0] = EB_RENDER_STARTUP | EB_RENDER_SHUTDOWN | EB_RENDER_FRAME_END; }

    const System::RelativePriority* GetPriority(int& count) const override
    {
        // Start-up follows Display and shut-down precedes it, so the build memory exists only
        // while Display is up.
        static const System::RelativePriority kRelations[] = {
            {System::PRIORITY_AFTER, "Display", EB_RENDER_STARTUP},
            {System::PRIORITY_BEFORE, "Display", EB_RENDER_SHUTDOWN},
            {System::PRIORITY_BEFORE, "Graphics::SceneGraphModule", EB_STEP_BEGIN},
            {System::PRIORITY_AFTER, "Graphics::SceneGraphModule", EB_STEP_END},
        };
        return Relations(kRelations, count);
    }

    void RenderStartup(int) override
    {
        uint8_t* vertices[BuildBuffer::kHalves];
        uint16_t* indices[BuildBuffer::kHalves];
        for (int i = 0; i < BuildBuffer::kHalves; ++i)
        {
            // Each half takes 0x160000 bytes of vertices and 0x40000 of indices, 0x340000 for both
            // halves together.
            vertices[i] = static_cast<uint8_t*>(
                Memory::AllocPhysicalMemory(BuildBuffer::kVertexMaxSize, kBuildAlign, Memory::PHYS_MEM_SECONDARY));
            indices[i] = static_cast<uint16_t*>(Memory::AllocPhysicalMemory(
                BuildBuffer::kIndexMaxCount * 2, kBuildAlign, Memory::PHYS_MEM_SECONDARY));
        }
        g_renderBuildBuffer.Init(vertices, BuildBuffer::kVertexMaxSize, indices, BuildBuffer::kIndexMaxCount);
    }

    void RenderShutdown(int) override
    {
        g_renderBuildBuffer.current.active = 0;
        for (int i = 0; i < BuildBuffer::kHalves; ++i)
        {
            // The sizes and the arena must match those used at start-up.
            Memory::FreePhysicalMemory(g_renderBuildBuffer.vertexMems[i], BuildBuffer::kVertexMaxSize,
                                       Memory::PHYS_MEM_SECONDARY);
            Memory::FreePhysicalMemory(g_renderBuildBuffer.indexMems[i], BuildBuffer::kIndexMaxCount * 2,
                                       Memory::PHYS_MEM_SECONDARY);
        }
        // Comes after the loop, which still reads the pointers. With them null, every later
        // allocation fails.
        g_renderBuildBuffer.Clear();
    }

    void RenderFrameEnd(int) override
    {
        // While the switch is set the counters are not reset either, so allocations keep filling
        // the same half until it has no room.
        if (!hackSuppressRenderSwap)
            g_renderBuildBuffer.Swap();
    }
};

// Defined before its registrator, which takes its address; objects in one source file are
// constructed in order of definition.
BuildMemoryModule s_buildMemoryModule;
System::ModuleRegistrator s_buildMemoryRegistrator(&s_buildMemoryModule, "BuildMemory");

// The builders' module: takes start-up and shut-down and has nothing to do in
// either; registered for the module order.
class BuilderModule : public System::Module
{
public:
    BuilderModule() { events.stage[0] = EB_STARTUP | EB_SHUTDOWN; }

    const System::RelativePriority* GetPriority(int& count) const override
    {
        static const System::RelativePriority kRelations[] = {
            {System::PRIORITY_AFTER, "CoreTasking", EB_STARTUP},
            {System::PRIORITY_AFTER, "Tasking", EB_SHUTDOWN},
        };
        return Relations(kRelations, count);
    }
};

BuilderModule s_builderModule;
System::ModuleRegistrator s_builderRegistrator(&s_builderModule, "Builder");

} // namespace

} // namespace Graphics
