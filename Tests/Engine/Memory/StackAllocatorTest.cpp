/*
 * Exercises memory that is released by position rather than block by block: each thread's stack,
 * and the update and render frames that a frame step empties. The tests read the allocators' own
 * positions, so they prove exact rounding and alignment and not just that a pointer came back.
 * Fixtures swap global allocators or the clock and put them back, since later tests share them.
 * The last part turns to the typed helpers on the global heap, where construction, destruction and
 * the memory returned must agree.
 */
#include "Engine/Memory/Allocators.h"

#include "Engine/Graphics/RenderFrame.h"
#include "Engine/System/Game.h"
#include "Engine/System/Module.h"
#include "Engine/System/ModuleManager.h"
#include "Platform/OS/OS.h"
#include "Tests/fixtures/Address.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace Memory;
using Fixtures::Addr;

// Counts its live instances.
struct Counted
{
    Counted() { ++live; }
    ~Counted() { --live; }
    static inline int live = 0;
    char pad[24];
};

class ThreadStackTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        CreateThreadStack(4096, 0);
        stack = GetThreadStackAllocator();
        ASSERT_NE(stack, nullptr);
    }
    void TearDown() override { DestroyThreadStack(); }

    // Bytes from the start of the buffer to the mark, the stack's current top.
    size_t Used() const { return static_cast<size_t>(stack->mark - stack->buffer); }

    StackAllocator* stack = nullptr;
};

TEST_F(ThreadStackTest, SizesRoundUpTo16OnBothSides)
{
    EXPECT_EQ(Addr(stack->buffer) % 16, 0u);
    EXPECT_EQ(static_cast<size_t>(stack->bufferEnd - stack->buffer), 4096u);
    struct Case
    {
        unsigned long size;
        size_t moved;
    } const cases[] = {{1, 16}, {16, 16}, {17, 32}, {100, 112}};
    // The release gets the unrounded size and must round it the same way: 17 moves the mark by 32
    // on both sides. Otherwise the mark would not come back to 0 for the next case.
    for (const Case& c : cases)
    {
        void* p = AllocThreadStack(c.size);
        EXPECT_EQ(Addr(p), Addr(stack->buffer));
        EXPECT_EQ(Used(), c.moved) << c.size;
        FreeThreadStack(c.size);
        EXPECT_EQ(Used(), 0u) << c.size;
    }
}

TEST_F(ThreadStackTest, ASentryReleasesEverythingSinceItWasTaken)
{
    AllocThreadStack(48);
    {
        // The sentry remembers the mark at 48. The three requests add 48 (40 bytes of ints), 32
        // (24 bytes of doubles) and 208, so the mark stands at 336 until the scope ends and puts
        // it back, with no release of their own.
        ThreadStackMarkSentry sentry;
        EXPECT_NE(NewArray<int>(ThreadStack, eMemMgrTag_System, 10), nullptr);
        EXPECT_NE(NewArray<double>(ThreadStack, eMemMgrTag_System, 3), nullptr);
        EXPECT_NE(AllocThreadStack(200), nullptr);
        EXPECT_GT(Used(), 48u);
    }
    EXPECT_EQ(Used(), 48u);
}

TEST_F(ThreadStackTest, ArraysReleasedInReverseOrderRestoreTheTop)
{
    int* a = NewArray<int>(ThreadStack, eMemMgrTag_System, 5);
    Counted* b = NewArray<Counted>(ThreadStack, eMemMgrTag_System, 3);
    EXPECT_EQ(Counted::live, 3);
    // Five ints are 20 bytes, rounded up to 32, so the next array starts 32 bytes further on.
    EXPECT_EQ(Addr(b), Addr(a) + 32);
    // The stack only moves its mark back by a size, so the last array must go first.
    DeleteArray(ThreadStack, b, 3);
    EXPECT_EQ(Counted::live, 0);
    DeleteArray(ThreadStack, a, 5);
    EXPECT_EQ(Used(), 0u);
}

TEST_F(ThreadStackTest, ARequestPastTheEndIsRefusedAndLeavesTheTop)
{
    std::string report;
    OSSetReportSink([](const char* t, void* c) { *static_cast<std::string*>(c) += t; }, &report);
    EXPECT_NE(AllocThreadStack(4000), nullptr);
    // 4000 is a multiple of 16 and leaves 96 bytes. 100 would round to 112; the 97 below goes to
    // the allocator directly, is not rounded, and is still one byte too many.
    EXPECT_EQ(AllocThreadStack(100), nullptr);
    EXPECT_EQ(NewArray<char>(*stack, eMemMgrTag_System, 97), nullptr);
    // The sink points at the local string, so it must be removed before the string goes out of
    // scope.
    OSSetReportSink(nullptr, nullptr);
    EXPECT_EQ(Used(), 4000u);
    EXPECT_NE(report.find("refused"), std::string::npos);
    EXPECT_NE(AllocThreadStack(96), nullptr) << "the last 96 bytes are still there";
}

TEST_F(ThreadStackTest, ExplicitAllocatorsDoNotRoundAndPushAlignSkipsToTheBoundary)
{
    char* a = NewArray<char>(*stack, eMemMgrTag_System, 3);
    char* b = NewArray<char>(*stack, eMemMgrTag_System, 5);
    EXPECT_EQ(b, a + 3);
    // The buffer is only known to be aligned to 16, so the skip is computed from the address: a
    // mark 8 bytes past a boundary skips 56. The outer remainder turns a full 64 into 0 when the
    // mark is already on a boundary.
    const int skip = static_cast<int>((64 - Addr(stack->mark) % 64) % 64);
    EXPECT_EQ(stack->PushAlign(64), skip);
    EXPECT_EQ(Addr(stack->mark) % 64, 0u);
    EXPECT_EQ(stack->PushAlign(64), 0);
}

TEST(ThreadStack, AThreadWithSizeZeroHasNone)
{
    // A thread of its own starts without a stack and leaves the test runner's thread untouched.
    std::thread([] {
        CreateThreadStack(0, 0);
        EXPECT_EQ(GetThreadStackAllocator(), nullptr);
        EXPECT_EQ(AllocThreadStack(16), nullptr);
        EXPECT_EQ(aaThreadStack.Alloc(16, eMemMgrTag_System), nullptr);
        CreateThreadStack(256, 0);
        EXPECT_NE(GetThreadStackAllocator(), nullptr) << "each thread has its own";
        DestroyThreadStack();
    }).join();
}

// A frame allocator over a buffer of the test's own, put in place of the update
// frame's for the test's life.
class UpdateFrameTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Saved whole, with buffer, size and position, because the allocator is a global that
        // outlives this fixture's storage.
        saved = updateFrameAllocator;
        updateFrameAllocator = {storage, 1024, 0};
    }
    void TearDown() override { updateFrameAllocator = saved; }

    // The frame's 1024 bytes start 64 bytes past a 512-byte boundary: aligned to
    // 64, and never to 512, wherever the fixture lands.
    alignas(512) uint8_t block[64 + 1024];
    uint8_t* const storage = block + 64;
    SingleBufferAllocator saved;
};

TEST_F(UpdateFrameTest, AlignedArraysStartAndEndOnTheAlignment)
{
    // Puts the position at 5, so the aligned request has to skip to 64. Its 70 bytes then round up
    // to 128, which ends it at 192.
    updateFrameAllocator.Alloc(5);
    unsigned char* p = NewArray<unsigned char>(UpdateFrame, eMemMgrTag_System, 70, 64);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(Addr(p) % 64, 0u);
    EXPECT_EQ(updateFrameAllocator.pos, 64 + 128);
    // Below 16 counts as 16; 0 counts as 1.
    unsigned char* q = NewArray<unsigned char>(UpdateFrame, eMemMgrTag_System, 3, 0);
    EXPECT_EQ(Addr(q), Addr(storage) + 192);
    EXPECT_EQ(updateFrameAllocator.pos, 208);
    // The position 208 is not a multiple of 32, so the block starts at 224.
    void* raw = operator new(10, UpdateFrame, 32, eMemMgrTag_System);
    EXPECT_EQ(Addr(raw), Addr(storage) + 224);
}

TEST_F(UpdateFrameTest, TheUnalignedFormRoundsTheSizeTo16AtTheCurrentPosition)
{
    // Leaves the position at 4. Only sizes are rounded here, not the start: 20 bytes take 32 and
    // end at 36, then 1 byte takes 16 and ends at 52.
    updateFrameAllocator.Alloc(4);
    char* p = NewArray<char>(UpdateFrame, eMemMgrTag_System, 20);
    EXPECT_EQ(Addr(p), Addr(storage) + 4);
    EXPECT_EQ(updateFrameAllocator.pos, 4 + 32);
    EXPECT_EQ(aaUpdateFrame.Alloc(1, eMemMgrTag_System), storage + 36);
    EXPECT_EQ(updateFrameAllocator.pos, 52);
}

TEST_F(UpdateFrameTest, RequestsThatDoNotFitGiveNull)
{
    EXPECT_EQ(NewArray<char>(UpdateFrame, eMemMgrTag_System, 1000, 512), nullptr)
        << "1024 bytes from the first 512-byte boundary, 448 bytes in, do not fit";
    // 1010 rounds up to 1024, the whole frame, so this fits only if the refused request before it
    // moved nothing. The next single byte then finds no room.
    EXPECT_NE(NewArray<char>(UpdateFrame, eMemMgrTag_System, 1010, 16), nullptr);
    EXPECT_EQ(NewArray<char>(UpdateFrame, eMemMgrTag_System, 1, 16), nullptr);
    // With a 64-bit long, 2^62 - 1 elements of 8 bytes wrap to 2^64 - 8, and rounding that up to
    // 16 would wrap again to 0, a size that seems to fit. The product has to be checked before it
    // is used.
    EXPECT_EQ(NewArray<uint64_t>(UpdateFrame, eMemMgrTag_System, ~0ul / 4, 16), nullptr) << "size overflow";
}

// --- Frame step ----------------------------------------------------------------------

class FrameAllocators : public ::testing::Test
{
protected:
    void SetUp() override
    {
        OSSetClock(&clock);
        System::Game::LoadDefaultStartupConfig();
    }
    // The clock is a member of the fixture, so it is detached before it is destroyed.
    void TearDown() override { OSSetClock(nullptr); }
    OSFakeClock clock;
};

TEST_F(FrameAllocators, TheUpdateFrameIsEmptiedByEveryFrameStep)
{
    System::Game game;
    game.Startup();
    const unsigned long size = 0xF0000;
    EXPECT_EQ(updateFrameAllocator.bufferSize, static_cast<int>(size));
    EXPECT_EQ(updateFrameAllocator.Alloc(size), updateFrameAllocator.buffer) << "the whole frame at position 0";
    EXPECT_EQ(updateFrameAllocator.Alloc(1), nullptr);
    updateFrameAllocator.Reset();
    EXPECT_EQ(updateFrameAllocator.Alloc(size + 1), nullptr);

    // Fills the frame again, so that the same request after the step can succeed only if the step
    // emptied it.
    updateFrameAllocator.Alloc(size);
    clock.AdvanceSeconds(1.0 / 60.0);
    game.Step();
    EXPECT_EQ(updateFrameAllocator.Alloc(size), updateFrameAllocator.buffer);
    EXPECT_EQ(renderFrameAllocator.Alloc(1), nullptr) << "the render frame has no room";
    game.Shutdown();
    EXPECT_EQ(updateFrameAllocator.buffer, nullptr);
}

TEST_F(FrameAllocators, TheMainThreadsStackLivesFromStartupToShutdown)
{
    System::Game game;
    game.Startup();
    // Startup ran on this thread, so the stack it made is the one found here.
    StackAllocator* stack = GetThreadStackAllocator();
    ASSERT_NE(stack, nullptr);
    EXPECT_EQ(stack->bufferEnd - stack->buffer, System::config->mem.system.threadStack);
    game.Shutdown();
    EXPECT_EQ(GetThreadStackAllocator(), nullptr);
}

// Sees, in each event of the render side, whether the render lock is held by the
// calling thread.
class RenderLockProbe : public System::Module
{
public:
    RenderLockProbe()
    {
        name = "Test::RenderLockProbe";
        events.stage[0] = EB_SWAP_UPDATE | EB_RENDER_FRAME_END | EB_SWAP_RENDER;
    }
    void SwapUpdate(int) override { Record("SwapUpdate"); }
    void RenderFrameEnd(int) override
    {
        Record("RenderFrameEnd");
        renderFramePos = renderFrameAllocator.pos;
    }
    void SwapRender(int) override
    {
        Record("SwapRender");
        swapRenderPos = renderFrameAllocator.pos;
    }
    void Record(const char* event)
    {
        const System::CriticalSection& cs = Graphics::renderThreadCriticalSection;
        // Records "+" only when this thread is the owner and the count is positive; a lock held by
        // another thread gives "-".
        seen.push_back(std::string(event) + (cs.owner.load() == OSGetCurrentThread() && cs.refcount > 0 ? "+" : "-"));
    }
    std::vector<std::string> seen;
    // Both positions start at -1, which no event records, so an event that did not run cannot pass
    // for an empty frame at 0.
    int renderFramePos = -1;
    int swapRenderPos = -1;
};

// The order matters: SwapUpdate runs without the lock, RenderFrameEnd runs under it and still sees
// the 32 bytes in use, then the frame is emptied before SwapRender, still under the lock. The
// final count of 0 shows that the lock was released.
TEST(RenderFrame, FrameStepEndHoldsTheRenderLockAndEmptiesTheRenderFrame)
{
    Graphics::RenderModule::InitCriticalSection();
    RenderLockProbe probe;
    System::Module* modules[] = {&probe};
    System::ModuleManager::Create(modules, 1);
    alignas(16) uint8_t storage[64];
    const SingleBufferAllocator saved = renderFrameAllocator;
    renderFrameAllocator = {storage, 64, 0};
    renderFrameAllocator.Alloc(32);
    Graphics::FrameStepEnd();
    // The global must stop pointing at the local storage before the test returns.
    renderFrameAllocator = saved;
    System::ModuleManager::Destroy();
    EXPECT_EQ(probe.seen, (std::vector<std::string>{"SwapUpdate-", "RenderFrameEnd+", "SwapRender+"}));
    EXPECT_EQ(probe.renderFramePos, 32);
    EXPECT_EQ(probe.swapRenderPos, 0);
    EXPECT_EQ(Graphics::renderThreadCriticalSection.refcount, 0);
}

// --- Typed helpers on the global heap ----------------------------------------------

struct Base
{
    virtual ~Base() { ++destroyed; }
    static inline int destroyed = 0;
    long baseData[10];
};
struct Other
{
    virtual ~Other() = default;
    long otherData[10];
};
// Other comes first, so the Base part does not start at the object's own address, and deleting
// through it must find the true start. The two arrays also make the object larger than the biggest
// pool block, 48 bytes, so it comes from an arena, whose free total can show whether all of it
// went back.
struct Derived : Other, Base
{
    explicit Derived(int v) : value(v) {}
    int value;
};

TEST(TypedHelpers, DeleteThroughASecondBaseFreesTheWholeObject)
{
    GlobalHeaps& heaps = GetGlobalHeaps();
    const size_t freeBefore = heaps.physical.mem2.GetTotalFreeSize();
    Derived* d = New<Derived>(GlobalHeap, eMemMgrTag_AI, 7);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->value, 7);
    Base* asBase = d;
    ASSERT_NE(static_cast<void*>(asBase), static_cast<void*>(d));
    // The count is static, so it is cleared before the one deletion it should see.
    Base::destroyed = 0;
    Delete(GlobalHeap, asBase);
    EXPECT_EQ(Base::destroyed, 1);
    EXPECT_EQ(heaps.physical.mem2.GetTotalFreeSize(), freeBefore);
    // Deleting null is allowed and does nothing.
    Delete<Base>(GlobalHeap, nullptr);
}

TEST(TypedHelpers, NewArrayConstructsAndDeleteArrayDestroys)
{
    Counted* a = NewArray<Counted>(GlobalHeapSecondary, eMemMgrTag_UI, 6, 0);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(Counted::live, 6);
    // An alignment of 0 still gives a block aligned to 16.
    EXPECT_EQ(Addr(a) % 16, 0u);
    DeleteArray(GlobalHeapSecondary, a, 6);
    EXPECT_EQ(Counted::live, 0);
    EXPECT_EQ(NewArray<int>(GlobalHeap, eMemMgrTag_UI, 0), nullptr);
    EXPECT_EQ(NewArray<uint64_t>(GlobalHeap, eMemMgrTag_UI, ~0ul / 2), nullptr) << "size overflow";

    int* pooled = static_cast<int*>(aaEntityPool.Alloc(8, eMemMgrTag_EntityMisc));
    // The size reported is that of the pool block, not of the request: 8 bytes are too many for a
    // 4-byte block and take one of 16. The two ints released below are those same 8 bytes.
    EXPECT_EQ(GetMemorySize(pooled), 16);
    DeleteArray(EntityPool, pooled, 2);
}

} // namespace
