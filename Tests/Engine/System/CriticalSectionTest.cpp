#include "Engine/System/CriticalSection.h"
#include "Engine/System/SyncEvent.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace {

using namespace std::chrono_literals;

// Waits (bounded) until the flag is set.
bool WaitFor(const std::atomic<int>& value, int expected)
{
    for (int i = 0; i < 2000 && value.load() != expected; ++i)
        std::this_thread::sleep_for(1ms);
    return value.load() == expected;
}

TEST(CriticalSection, TheOwnerEntersAgainAndOthersWaitForTheLastExit)
{
    System::CriticalSection cs;
    cs.Init();
    cs.Enter();
    cs.Enter();
    EXPECT_EQ(cs.refcount, 2);

    std::atomic<int> inside{0};
    std::thread other([&] {
        cs.Enter();
        inside = 1;
        cs.Exit();
    });
    std::this_thread::sleep_for(20ms);
    EXPECT_EQ(inside.load(), 0);
    cs.Exit();
    std::this_thread::sleep_for(20ms);
    EXPECT_EQ(inside.load(), 0) << "one exit of two still holds the lock";
    cs.Exit();
    EXPECT_TRUE(WaitFor(inside, 1)) << "the second exit lets the other thread in";
    other.join();
    EXPECT_EQ(cs.refcount, 0);
    EXPECT_EQ(cs.owner.load(), nullptr);
}

TEST(CriticalSection, GuardsACounterSharedByManyThreads)
{
    System::CriticalSection cs;
    long counter = 0;
    std::thread threads[4];
    for (std::thread& t : threads)
        t = std::thread([&] {
            for (int i = 0; i < 20000; ++i)
            {
                System::CriticalSectionScope outer(cs);
                System::CriticalSectionScope inner(cs);
                ++counter;
            }
        });
    for (std::thread& t : threads)
        t.join();
    EXPECT_EQ(counter, 80000);
}

TEST(SyncEvent, OneSignalReleasesOneWaiter)
{
    System::SyncEvent event;
    event.Create();
    std::atomic<int> released{0};
    std::thread waiters[2];
    for (std::thread& t : waiters)
        t = std::thread([&] {
            event.Wait();
            ++released;
        });
    std::this_thread::sleep_for(20ms);
    EXPECT_EQ(released.load(), 0);
    event.Signal();
    EXPECT_TRUE(WaitFor(released, 1));
    std::this_thread::sleep_for(20ms);
    EXPECT_EQ(released.load(), 1) << "the signal is used up by the first waiter";
    event.Signal();
    EXPECT_TRUE(WaitFor(released, 2));
    for (std::thread& t : waiters)
        t.join();
}

TEST(SyncEvent, ASignalBeforeTheWaitIsKept)
{
    System::SyncEvent event;
    event.Create();
    event.Signal();
    event.Wait(); // returns at once
    EXPECT_FALSE(event.signalled);
}

} // namespace
