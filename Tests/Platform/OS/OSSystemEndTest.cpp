#include "Platform/OS/OS.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <string>

namespace {

class OSSystemEndTest : public ::testing::Test
{
protected:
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
    OSPressResetButton();
    EXPECT_EQ(OSGetSystemEnd(), OS_END_RESTART);
    OSPressPowerButton();
    EXPECT_EQ(OSGetSystemEnd(), OS_END_RESTART) << "the first end recorded holds";
    EXPECT_TRUE(OSPowerButtonPressed());

    OSResetSystemEnd();
    OSPressPowerButton();
    EXPECT_EQ(OSGetSystemEnd(), OS_END_SHUTDOWN);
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
    sigaction(SIGINT, nullptr, &oldInt);
    sigaction(SIGTERM, nullptr, &oldTerm);
    sigaction(SIGUSR1, nullptr, &oldUsr1);

    OSInit();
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
        char arg1[] = "--gtest_list_tests";
        char arg2[] = "--gtest_filter=OSSystemEndTest.ARestart*";
        char* argv[] = {arg0, arg1, arg2, nullptr};
        OSRestart(0);
        OSCarryOutSystemEnd(argv);
        _exit(3); // the restart failed
    }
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
    for (void (*end)() : {+[] { OSShutdownSystem(); }, +[] { OSReturnToMenu(); }, +[] { OSReturnToDataManager(); }})
    {
        OSResetSystemEnd();
        end();
        OSCarryOutSystemEnd(argv); // returns: the process exits normally
        EXPECT_NE(OSGetSystemEnd(), OS_END_NONE);
    }
}

} // namespace
