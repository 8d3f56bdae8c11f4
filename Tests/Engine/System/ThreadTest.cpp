/*
 * Checks the priority scale of engine threads, the life of one thread from creation to
 * destruction, and the start and stop of a job processor's slots. The thread test registers a
 * probe module before any thread exists, so that the start and stop events reach its list. The
 * body notes the OS thread and stack allocator it ran with, and the test reads those notes once
 * WaitForStop has returned.
 */
#include "Engine/System/Thread.h"

#include "Engine/Memory/StackAllocator.h"
#include "Engine/System/Module.h"
#include "Engine/System/ModuleManager.h"
#include "Engine/System/Tasking.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <string>
#include <vector>

namespace {

using System::Thread;

TEST(Thread, PrioritiesMapOntoTheOSScale)
{
    // Indexed by the priority itself, so it needs an entry for each value below MAX_TP. On the OS
    // scale 31 is the least urgent and 0 the most.
    const int expected[] = {31, 26, 21, 16, 11, 6, 0};
    for (int p = System::TP_IDLE; p < System::MAX_TP; ++p)
        EXPECT_EQ(Thread::MapPriority(static_cast<System::ThreadPriority>(p)), expected[p]);
    EXPECT_EQ(Thread::MapPriority(System::TP_INVALID), 16);
}

// Records the thread events it receives and on which thread.
class ThreadEventProbe : public System::Module
{
public:
    ThreadEventProbe()
    {
        name = "Test::ThreadEventProbe";
        events.stage[0] = EB_THREAD_START | EB_THREAD_STOP;
    }
    void ThreadStart(int) override { Record("ThreadStart"); }
    void ThreadStop(int) override { Record("ThreadStop"); }
    void Record(const char* event)
    {
        // The events concern another thread than the test's, so the list is guarded.
        std::lock_guard<std::mutex> lock(mutex);
        seen.push_back(event);
    }
    std::mutex mutex;
    std::vector<std::string> seen;
};

class Body : public Thread::Runnable
{
public:
    void Run() override
    {
        self = OSGetCurrentThread();
        // Asked on the running thread, so the answer is its own allocator; none counts as 0 bytes,
        // while -1 would mean that Run was never reached.
        Memory::StackAllocator* stack = Memory::GetThreadStackAllocator();
        stackSize = stack ? static_cast<int>(stack->bufferEnd - stack->buffer) : 0;
        ran = true;
    }
    OSThread* self = nullptr;
    int stackSize = -1;
    std::atomic<bool> ran{false};
};

TEST(Thread, RunsItsBodyBetweenThreadStartAndThreadStopThenSignalsItsStop)
{
    ThreadEventProbe probe;
    System::Module* modules[] = {&probe};
    System::ModuleManager::Create(modules, 1);

    struct Case
    {
        // A stack of 0 asks for the default, 0x8000 bytes; 0x10000 is taken as given.
        int stack, extra;
        unsigned expectedStack;
        int expectedExtra;
    } const cases[] = {{0, 0x20000, 0x8000, 0x20000}, {0x10000, 0, 0x10000, 0}};
    for (const Case& c : cases)
    {
        // One probe serves both cases, so each starts with an empty list.
        probe.seen.clear();
        Thread thread;
        ASSERT_TRUE(thread.Create("WiiDVDError", c.stack, c.extra, 0, 0, System::TP_HIGHEST));
        EXPECT_EQ(thread.startStackSize, c.expectedStack);
        EXPECT_EQ(thread.priority, 6);
        EXPECT_EQ(OSGetThreadPriority(thread.id), 6);
        Body body;
        thread.Start(&body);
        thread.WaitForStop();
        EXPECT_TRUE(body.ran);
        EXPECT_EQ(body.self, thread.id);
        EXPECT_EQ(body.stackSize, c.expectedExtra) << "the thread's own stack allocator";
        EXPECT_EQ(thread.runee, nullptr);
        thread.Destroy();
        EXPECT_EQ(thread.id, nullptr);
        EXPECT_EQ(probe.seen, (std::vector<std::string>{"ThreadStart", "ThreadStop"}));
    }
    System::ModuleManager::Destroy();
}

TEST(CoreJobProcessor, SlotsStartAndStop)
{
    System::CoreJobProcessor processor;
    ASSERT_TRUE(processor.AddSlot("Worker0", System::TP_NORMAL));
    ASSERT_TRUE(processor.AddSlot("Worker1", System::TP_BELOW_NORMAL));
    processor.Start();
    EXPECT_FALSE(processor.done);
    processor.Stop();
    EXPECT_TRUE(processor.done);
    EXPECT_EQ(processor.slotCount, 0);
    processor.Stop(); // nothing left to stop
}

} // namespace
