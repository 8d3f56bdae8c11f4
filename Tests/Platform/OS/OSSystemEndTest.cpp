/*
 * Checks how the program's end is chosen and carried out. A button press or a signal runs the
 * installed callback or, without one, records an end itself; the first end recorded holds until it
 * is reset. Presses that come after a restart is recorded are kept for the next program as pending
 * signals. All this state belongs to the process, so the fixture clears it around each test, and
 * the test that really restarts does so in a forked child.
 */
#include "Platform/OS/OS.h"

#include <gtest/gtest.h>

#include <pthread.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <string>

namespace {

class OSSystemEndTest : public ::testing::Test
{
protected:
    // Clearing beforehand as well keeps an end or a callback left by other code in the process out
    // of the first test.
    void SetUp() override { TearDown(); }
    void TearDown() override
    {
        OSSetResetCallback(nullptr);
        OSSetPowerCallback(nullptr);
        OSReleasePowerButton();
        OSResetSystemEnd();
    }
};

TEST_F(OSSystemEndTest, WithoutCallbacksTheButtonsRestartAndShutDownAndTheFirstEndHolds)
{
    OSPressPowerButton();
    EXPECT_EQ(OSGetSystemEnd(), OS_END_SHUTDOWN);
    EXPECT_TRUE(OSPowerButtonPressed());
    OSPressResetButton();
    EXPECT_EQ(OSGetSystemEnd(), OS_END_SHUTDOWN) << "the first end recorded holds";

    // Without this reset the recorded shutdown would still hold and the restart below could not be
    // recorded.
    OSResetSystemEnd();
    OSReleasePowerButton();
    OSPressResetButton();
    EXPECT_EQ(OSGetSystemEnd(), OS_END_RESTART);
}

// The presses held for a restarted program, as the restart leaves them: pending
// on the calling thread, the button signals blocked.
struct HeldPresses
{
    bool reset;
    bool power;
};

// Hands the held presses over as a restart would, reads which signals are pending, then puts the
// mask and handlers back. SIGUSR1 stands for reset and SIGTERM for power.
HeldPresses PendingAfterRestartHandOver()
{
    sigset_t before;
    // With no new set given, this only reads the current mask.
    pthread_sigmask(SIG_SETMASK, nullptr, &before);
    OSPassButtonsToRestart();
    sigset_t pending;
    sigpending(&pending);
    const HeldPresses held{sigismember(&pending, SIGUSR1) == 1, sigismember(&pending, SIGTERM) == 1};
    // Drop them unhandled, then let the signals in as before.
    struct sigaction ignore = {}, oldUsr1, oldTerm;
    // Setting a signal to be ignored discards a pending one even while it is blocked. This must
    // come before the mask is restored, or a SIGTERM under its default action would end the test
    // process.
    ignore.sa_handler = SIG_IGN;
    sigaction(SIGUSR1, &ignore, &oldUsr1);
    sigaction(SIGTERM, &ignore, &oldTerm);
    pthread_sigmask(SIG_SETMASK, &before, nullptr);
    sigaction(SIGUSR1, &oldUsr1, nullptr);
    sigaction(SIGTERM, &oldTerm, nullptr);
    return held;
}

// Global because the callbacks are lambdas without captures and cannot reach a test's locals; each
// test sets its counters to zero first.
std::atomic<int> g_buttonCalls{0};

TEST_F(OSSystemEndTest, PressesOnceARestartIsRecordedAreHeldForTheRestartedProgram)
{
    g_buttonCalls = 0;
    OSSetResetCallback([] { ++g_buttonCalls; });
    OSSetPowerCallback([] { ++g_buttonCalls; });
    OSRestart(0);
    OSPressPowerButton();
    OSPressResetButton();
    EXPECT_EQ(g_buttonCalls, 0) << "the program that is ending does not act on them";
    EXPECT_FALSE(OSPowerButtonPressed());
    const HeldPresses held = PendingAfterRestartHandOver();
    EXPECT_TRUE(held.reset);
    EXPECT_TRUE(held.power);

    // Nothing held: nothing pending.
    const HeldPresses none = PendingAfterRestartHandOver();
    // The first hand-over used up both presses, so the second finds none.
    EXPECT_FALSE(none.reset || none.power);
}

std::atomic<int> g_resets{0};
std::atomic<int> g_powers{0};

TEST_F(OSSystemEndTest, SignalsPressTheButtonsThroughTheInstalledCallbacks)
{
    g_resets = 0;
    g_powers = 0;
    OSSetResetCallback([] { ++g_resets; });
    OSSetPowerCallback([] { ++g_powers; });
    struct sigaction oldInt, oldTerm, oldUsr1;
    // The three actions are saved before OSInit, which installs its own, and restored before the
    // checks so that later tests run with the usual ones.
    sigaction(SIGINT, nullptr, &oldInt);
    sigaction(SIGTERM, nullptr, &oldTerm);
    sigaction(SIGUSR1, nullptr, &oldUsr1);

    OSInit();
    // raise returns only after a handler in this thread has finished, so the counts need no
    // waiting.
    raise(SIGUSR1);
    raise(SIGTERM);
    struct sigaction afterTerm;
    sigaction(SIGTERM, nullptr, &afterTerm);

    sigaction(SIGINT, &oldInt, nullptr);
    sigaction(SIGTERM, &oldTerm, nullptr);
    sigaction(SIGUSR1, &oldUsr1, nullptr);

    EXPECT_EQ(g_resets, 1);
    EXPECT_EQ(g_powers, 1);
    EXPECT_EQ(OSGetSystemEnd(), OS_END_NONE) << "the callbacks decide the end";
    EXPECT_EQ(afterTerm.sa_handler, SIG_DFL) << "a second SIGTERM ends the process at once";
}

TEST_F(OSSystemEndTest, ARestartExecutesTheProgramAgainWithItsArguments)
{
    int out[2];
    ASSERT_EQ(pipe(out), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0)
    {
        dup2(out[1], STDOUT_FILENO);
        close(out[0]);
        char arg0[] = "qx-restarted";
        // Makes the restarted test binary list its tests and exit, so it does not run this test
        // again.
        char arg1[] = "--gtest_list_tests";
        char arg2[] = "--gtest_filter=OSSystemEndTest.ARestart*";
        char* argv[] = {arg0, arg1, arg2, nullptr};
        OSRestart(0);
        OSCarryOutSystemEnd(argv);
        // Reached only if the program was not replaced. _exit leaves without running the parent's
        // exit handlers or flushing its copied buffers, and status 3 fails the check below.
        _exit(3); // the restart failed
    }
    // The parent's write end must be closed, or read would never see the end of the output.
    close(out[1]);
    std::string listed;
    char buffer[256];
    for (ssize_t n; (n = read(out[0], buffer, sizeof buffer)) > 0;)
        listed.append(buffer, static_cast<size_t>(n));
    close(out[0]);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_NE(listed.find("ARestartExecutesTheProgramAgainWithItsArguments"), std::string::npos) << listed;
}

TEST_F(OSSystemEndTest, OnlyARestartIsCarriedOutByTheEntryPoint)
{
    char arg0[] = "qx";
    char* argv[] = {arg0, nullptr};
    // The unary plus turns each lambda into a function pointer, giving the list a single element
    // type.
    for (void (*end)() : {+[] { OSShutdownSystem(); }, +[] { OSReturnToMenu(); }, +[] { OSReturnToDataManager(); }})
    {
        // The first end holds, so each turn has to start with none.
        OSResetSystemEnd();
        end();
        OSCarryOutSystemEnd(argv); // returns: the process exits normally
        EXPECT_NE(OSGetSystemEnd(), OS_END_NONE);
    }
}

} // namespace
