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

// Both kinds of lock: the plain one and the one that favours its first thread.
void InitLock(System::CriticalSection& cs, bool biased)
{
    if (biased)
        cs.InitBiased();
    else
        cs.Init();
}

TEST(CriticalSection, TheOwnerEntersAgainAndOthersWaitForTheLastExit)
{
    for (bool biased : {false, true})
    {
        SCOPED_TRACE(biased ? "biased" : "plain");
        System::CriticalSection cs;
        InitLock(cs, biased);
        cs.Enter();
        cs.Enter();
        EXPECT_EQ(cs.refcount, 2);
        EXPECT_EQ(cs.owner.load(), biased ? nullptr : OSGetCurrentThread()) << "a hold by favour names no owner";

        std::atomic<int> inside{0};
        std::atomic<int> leave{0};
        std::thread other([&] {
            cs.Enter();
            inside = 1;
            WaitFor(leave, 1);
            cs.Exit();
        });
        std::this_thread::sleep_for(20ms);
        EXPECT_EQ(inside.load(), 0);
        cs.Exit();
        std::this_thread::sleep_for(20ms);
        EXPECT_EQ(inside.load(), 0) << "one exit of two still holds the lock";
        cs.Exit();
        EXPECT_TRUE(WaitFor(inside, 1)) << "the second exit lets the other thread in";
        EXPECT_FALSE(cs.IsBiased()) << "another thread's entry ends the favour for good";

        // The first thread, favoured no more, now waits for the other one.
        std::atomic<int> back{0};
        std::thread first([&] {
            cs.Enter();
            back = 1;
            cs.Exit();
        });
        std::this_thread::sleep_for(20ms);
        EXPECT_EQ(back.load(), 0);
        leave = 1;
        EXPECT_TRUE(WaitFor(back, 1));
        other.join();
        first.join();
        EXPECT_EQ(cs.refcount, 0);
        EXPECT_EQ(cs.owner.load(), nullptr);
    }
}

TEST(CriticalSection, ABiasedLockFavoursTheFirstThreadToEnter)
{
    System::CriticalSection cs;
    cs.InitBiased();
    EXPECT_TRUE(cs.IsBiased()) << "the host offers the process-wide barrier";
    for (int i = 0; i < 3; ++i)
    {
        System::CriticalSectionScope hold(cs);
        EXPECT_EQ(cs.refcount, 1);
    }
    EXPECT_TRUE(cs.IsBiased()) << "one thread alone keeps the favour";
    std::thread([&] { System::CriticalSectionScope hold(cs); }).join();
    EXPECT_FALSE(cs.IsBiased());

    System::CriticalSection plain;
    plain.Init();
    EXPECT_FALSE(plain.IsBiased());
}

// The short entry of the favoured thread: granted only to that thread while it
// is outside the lock (a nested entry is Enter's to count), refused for good
// once another thread has ended the favour, and excluding that thread while it
// holds.
TEST(CriticalSection, OnlyTheFavouredThreadOutsideTheLockEntersByFavour)
{
    System::CriticalSection plain;
    plain.Init();
    EXPECT_FALSE(plain.TryEnterByFavour()) << "a plain lock favours nobody";

    System::CriticalSection cs;
    cs.InitBiased();
    cs.Enter(); // claims the favour
    EXPECT_FALSE(cs.TryEnterByFavour()) << "already inside: the nested entry is Enter's";
    cs.Exit();
    ASSERT_TRUE(cs.TryEnterByFavour());
    EXPECT_EQ(cs.refcount, 0) << "the short entry keeps no count";
    bool otherEntered = true;
    std::thread([&] { otherEntered = cs.TryEnterByFavour(); }).join();
    EXPECT_FALSE(otherEntered) << "the lock does not favour another thread";

    // Another thread's Enter ends the favour but waits for the short hold.
    std::atomic<int> inside{0};
    std::atomic<int> leave{0};
    std::thread other([&] {
        System::CriticalSectionScope hold(cs);
        inside = 1;
        WaitFor(leave, 1);
    });
    std::this_thread::sleep_for(20ms);
    EXPECT_EQ(inside.load(), 0) << "the favoured thread still holds the lock";
    cs.ExitByFavour();
    EXPECT_TRUE(WaitFor(inside, 1));
    EXPECT_FALSE(cs.TryEnterByFavour()) << "the favour has ended";
    leave = 1;
    other.join();
    EXPECT_FALSE(cs.TryEnterByFavour());
    System::CriticalSectionScope hold(cs); // the mutex, for every thread
    EXPECT_EQ(cs.refcount, 1);
}

TEST(CriticalSection, GuardsACounterSharedByManyThreads)
{
    for (bool biased : {false, true})
    {
        SCOPED_TRACE(biased ? "biased" : "plain");
        System::CriticalSection cs;
        InitLock(cs, biased);
        long counter = 0;
        // The first thread starts alone and is favoured; the others join while
        // it counts, so the favour ends in the middle of its run.
        std::atomic<int> started{0};
        std::thread threads[4];
        for (int n = 0; n < 4; ++n)
            threads[n] = std::thread([&, n] {
                if (n > 0)
                    WaitFor(started, 1);
                for (int i = 0; i < 20000; ++i)
                {
                    System::CriticalSectionScope outer(cs);
                    System::CriticalSectionScope inner(cs);
                    ++counter;
                    if (n == 0 && i == 1000)
                        started = 1;
                }
            });
        for (std::thread& t : threads)
            t.join();
        EXPECT_EQ(counter, 80000);
    }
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
