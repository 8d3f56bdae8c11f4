#include "Engine/TRC/Shutdown.h"

#include "Platform/OS/OS.h"

#include <gtest/gtest.h>

#include <string>

namespace {

class ShutdownTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        OSSetReportSink([](const char* text, void* out) { *static_cast<std::string*>(out) += text; }, &reports);
    }
    void TearDown() override
    {
        OSSetReportSink(nullptr, nullptr);
        TRC::SetShutdownCallback(nullptr);
        TRC::ClearShutdown();
        OSResetSystemEnd();
    }

    std::string reports;
};

TEST_F(ShutdownTest, EachRequestEndsTheProgramItsOwnWay)
{
    struct Case
    {
        void (*request)();
        OSSystemEnd end;
        const char* report;
    };
    const Case cases[] = {
        {TRC::ResetCallback, OS_END_RESTART, "OSRestart called!\n"},
        {TRC::PowerCallback, OS_END_SHUTDOWN, "OSShutdownSystem called!\n"},
        {TRC::WiiMenuCallback, OS_END_RETURN_TO_MENU, "OSReturnToMenu called!\n"},
        {TRC::WiiDataMgrCallback, OS_END_DATA_MANAGER, "OSReturnToDataManager called!\n"},
    };
    for (const Case& c : cases)
    {
        TRC::ClearShutdown();
        OSResetSystemEnd();
        reports.clear();

        TRC::ProcessShutdown();
        EXPECT_EQ(OSGetSystemEnd(), OS_END_NONE) << "nothing without a request";
        c.request();
        EXPECT_TRUE(TRC::IsShutdownInProgress());
        EXPECT_EQ(OSGetSystemEnd(), OS_END_NONE) << "a request only sets flags";
        TRC::ProcessShutdown();
        EXPECT_EQ(OSGetSystemEnd(), c.end) << c.report;
        EXPECT_EQ(reports, c.report);
        TRC::ProcessShutdown();
        EXPECT_EQ(reports, c.report) << "the end is carried out once";
    }
}

TEST_F(ShutdownTest, ALaterRequestDoesNotChangeThePendingTarget)
{
    TRC::PowerCallback();
    TRC::ResetCallback();
    TRC::WiiMenuCallback();
    EXPECT_FALSE(TRC::restartOnShutdown);
    EXPECT_FALSE(TRC::wiiMenuOnShutdown);
    TRC::ProcessShutdown();
    EXPECT_EQ(OSGetSystemEnd(), OS_END_SHUTDOWN);
}

int g_asked = 0;
bool g_agree = false;

TEST_F(ShutdownTest, TheProgramRunsOnWhileTheShutdownCallbackRefuses)
{
    g_asked = 0;
    g_agree = false;
    EXPECT_EQ(TRC::SetShutdownCallback([] {
                  ++g_asked;
                  return g_agree;
              }),
              nullptr);
    TRC::ResetCallback();
    for (int frame = 0; frame < 3; ++frame)
        TRC::ProcessShutdown();
    EXPECT_EQ(g_asked, 3) << "asked again every frame";
    EXPECT_EQ(OSGetSystemEnd(), OS_END_NONE);

    g_agree = true;
    TRC::ProcessShutdown();
    EXPECT_EQ(g_asked, 4);
    EXPECT_EQ(OSGetSystemEnd(), OS_END_RESTART);
}

} // namespace
