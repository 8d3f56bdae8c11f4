#include "Engine/TRC/Shutdown.h"

#include "Platform/OS/OS.h"
#include "Platform/VI/VI.h"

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

// Before anything else a pending shut-down blanks the picture: black, the
// television format's interlaced mode, black again, a retrace after each flush.
TEST_F(ShutdownTest, APendingShutdownBlanksTheVideoFirst)
{
    const struct
    {
        VITVFormat format;
        VITVMode mode;
    } cases[] = {
        {VI_PAL, VI_TVMODE_PAL_INT}, {VI_EURGB60, VI_TVMODE_EURGB60_INT},
        {VI_NTSC, VI_TVMODE_NTSC_INT}, {VI_MPAL, VI_TVMODE_NTSC_INT},
    };
    static bool s_blackWhenAsked;
    for (const auto& c : cases)
    {
        TRC::ClearShutdown();
        OSResetSystemEnd();
        VIInit();
        VIHostSetTvFormat(c.format);
        VIConfigure(&GXNtsc480ProgSoft);
        VIFlush();
        VIWaitForRetrace();
        s_blackWhenAsked = false;
        TRC::SetShutdownCallback([] {
            s_blackWhenAsked = VIIsBlack();
            return true;
        });
        TRC::ProcessShutdown();
        EXPECT_EQ(VIGetRetraceCount(), 1u) << "nothing without a request";
        EXPECT_FALSE(VIIsBlack());

        TRC::PowerCallback();
        TRC::ProcessShutdown();
        EXPECT_TRUE(s_blackWhenAsked) << "blanked before the game is asked";
        EXPECT_EQ(VIGetRetraceCount(), 3u);
        EXPECT_EQ(VIHostGetTvMode(), c.mode) << c.format;
        EXPECT_EQ(OSGetSystemEnd(), OS_END_SHUTDOWN);
    }
    VIHostSetTvFormat(-1);
    VIInit();
}

} // namespace
