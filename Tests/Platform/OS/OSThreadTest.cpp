/*
 * Runs the OS layer's threads, mutexes and condition variables with real concurrency. Body is the
 * entry point of the test threads and leaves what it saw in a Probe, which the test reads after
 * joining. Threads are created suspended, so each one is resumed before it is joined.
 */
#include "Platform/OS/OS.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace {

struct Probe
{
    std::atomic<int> ran{0};
    OSThread* self = nullptr;
};

void* Body(void* arg)
{
    auto* probe = static_cast<Probe*>(arg);
    probe->self = OSGetCurrentThread();
    probe->ran = 1;
    return probe;
}

TEST(OSThread, CreatedSuspendedRunsFromTheFirstResume)
{
    Probe probe;
    OSThread thread;
    // The stack's upper end is what gets passed below, since stacks grow downwards.
    alignas(16) static unsigned char stack[0x8000];
    ASSERT_TRUE(OSCreateThread(&thread, Body, &probe, stack + sizeof stack, sizeof stack, 16, 0));
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(probe.ran.load(), 0) << "a new thread waits for its resume";
    EXPECT_EQ(OSGetThreadPriority(&thread), 16);
    // The result is the suspend count before the call: 1 for a new thread.
    EXPECT_EQ(OSResumeThread(&thread), 1);
    void* result = nullptr;
    ASSERT_TRUE(OSJoinThread(&thread, &result));
    EXPECT_EQ(result, &probe);
    EXPECT_EQ(probe.ran.load(), 1);
    EXPECT_EQ(probe.self, &thread) << "the thread sees its own record";
    EXPECT_NE(OSGetCurrentThread(), &thread);
    EXPECT_EQ(OSGetCurrentThread(), OSGetCurrentThread());
}

TEST(OSThread, PrioritiesOutsideTheRangeAreRefused)
{
    OSThread thread;
    Probe probe;
    // The nearest values outside 0 to 31.
    for (int32_t bad : {-1, 32})
        EXPECT_FALSE(OSCreateThread(&thread, Body, &probe, nullptr, 0, bad, 0)) << bad;
    ASSERT_TRUE(OSCreateThread(&thread, Body, &probe, nullptr, 0, 31, 0));
    EXPECT_FALSE(OSSetThreadPriority(&thread, 40));
    EXPECT_TRUE(OSSetThreadPriority(&thread, 0));
    EXPECT_EQ(OSGetThreadPriority(&thread), 0);
    OSResumeThread(&thread);
    EXPECT_TRUE(OSJoinThread(&thread, nullptr));
}

TEST(OSCond, WaitReturnsAfterASignal)
{
    OSMutex mutex;
    OSCond cond;
    bool ready = false;
    std::thread signaller([&] {
        OSLockMutex(&mutex);
        ready = true;
        OSSignalCond(&cond);
        OSUnlockMutex(&mutex);
    });
    OSLockMutex(&mutex);
    // The signal may come before the wait begins, so the flag decides and not the wake-up.
    while (!ready)
        OSWaitCond(&cond, &mutex);
    OSUnlockMutex(&mutex);
    signaller.join();
    EXPECT_TRUE(ready);
    EXPECT_TRUE(OSTryLockMutex(&mutex));
    OSUnlockMutex(&mutex);
}

} // namespace
