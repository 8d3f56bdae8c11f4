/*
 * Checks how a shutdown request becomes the end of the program. A request callback records a
 * target, and ProcessShutdown, called once a frame, blanks the picture, asks the registered
 * callback, and on agreement recalibrates the pads and ends the system. The request flags, the
 * callback and the recorded system end are global, so the fixture and the loops reset them between
 * cases.
 */
#include "Engine/TRC/Shutdown.h"

#include "Platform/OS/OS.h"
#include "Platform/Pad/Pad.h"
#include "Platform/VI/VI.h"
#include "Tests/fixtures/ScriptedPads.h"

#include <gtest/gtest.h>

#include <string>

namespace {

class ShutdownTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The sink gets the address of this fixture's string, so TearDown has to remove it before
        // the fixture is destroyed.
        OSSetReportSink([](const char* text, void* out) { *static_cast<std::string*>(out) += text; }, &reports);
    }
    void TearDown() override
    {
        OSSetReportSink(nullptr, nullptr);
        // A callback left registered would be asked in the next test as well, and one that refuses
        // would keep that test's shutdown from ending.
        TRC::SetShutdownCallback(nullptr);
        TRC::ClearShutdown();
        OSResetSystemEnd();
    }

    std::string reports;
};

TEST_F(ShutdownTest, EachRequestEndsTheProgramItsOwnWay)
{
    // Pairs a request with the system end it must lead to and the exact report text printed on the
    // way.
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
        // Needed per row because the first pending target wins: without it the second row would
        // still carry the restart of the first.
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
        // The report is compared again after a second call; a repeated end would append the line
        // twice.
        TRC::ProcessShutdown();
        EXPECT_EQ(reports, c.report) << "the end is carried out once";
    }
}

TEST_F(ShutdownTest, ALaterRequestDoesNotChangeThePendingTarget)
{
    // Power comes first and must survive both later requests, so neither of their flags may be
    // set.
    TRC::PowerCallback();
    TRC::ResetCallback();
    TRC::WiiMenuCallback();
    EXPECT_FALSE(TRC::restartOnShutdown);
    EXPECT_FALSE(TRC::wiiMenuOnShutdown);
    TRC::ProcessShutdown();
    EXPECT_EQ(OSGetSystemEnd(), OS_END_SHUTDOWN);
}

// At namespace scope so that the captureless callback lambdas can use them. Tests set them before
// use, since values stay from one test to the next.
int g_asked = 0;
bool g_agree = false;

TEST_F(ShutdownTest, TheProgramRunsOnWhileTheShutdownCallbackRefuses)
{
    g_asked = 0;
    g_agree = false;
    // Registering returns the callback it replaces; null here confirms that no earlier test left
    // one behind.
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
    // No new request is made: the pending one outlasts the three refusals, and the fourth question
    // ends the program.
    TRC::ProcessShutdown();
    EXPECT_EQ(g_asked, 4);
    EXPECT_EQ(OSGetSystemEnd(), OS_END_RESTART);
}

// Before anything else a pending shut-down blanks the picture: black, the
// television format's interlaced mode, black again, a retrace after each flush.
TEST_F(ShutdownTest, APendingShutdownBlanksTheVideoFirst)
{
    // VI_MPAL has no mode of its own here and shares the NTSC interlaced one.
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
        // Starts from a progressive mode, so the interlaced mode expected later can only come from
        // the shutdown.
        VIConfigure(&GXNtsc480ProgSoft);
        VIFlush();
        VIWaitForRetrace();
        // The callback runs inside ProcessShutdown, so it notes there whether the picture was
        // already black; checking after the call could not prove the order.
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
        // One retrace from the setup plus two from blanking: 1 + 2 = 3.
        EXPECT_EQ(VIGetRetraceCount(), 3u);
        EXPECT_EQ(VIHostGetTvMode(), c.mode) << c.format;
        EXPECT_EQ(OSGetSystemEnd(), OS_END_SHUTDOWN);
    }
    // The last row leaves its own format set and the picture black, so the video state is set up
    // anew for whatever test runs next.
    VIHostSetTvFormat(-1);
    VIInit();
}

// Once the game agrees to end, every GameCube pad is recalibrated: the pads
// answer at once, reading their sticks and triggers from where they rest now;
// while the game refuses, nothing is recalibrated.
TEST_F(ShutdownTest, TheEndRecalibratesEveryGameCubePadOnceTheGameAgrees)
{
    Fixtures::ScriptedPads pads;
    std::string error;
    // Ports 0 and 3 get pads that rest off centre, at stick 12, -9 and trigger 40, 25. Ports 1 and
    // 2 stay empty.
    ASSERT_TRUE(pads.Open("0 0 connect gamecube\n0 3 connect gamecube\n"
                          "0 0 stick gamecube 12 -9\n0 3 trigger gamecube 40 25\n",
                          error))
        << error;
    PADPortStatus status[PAD_MAX_PORTS];
    PADRead(status); // before the first step no pad answers: every port waits for a reset
    KPADHostStep();

    g_agree = false;
    TRC::SetShutdownCallback([] { return g_agree; });
    TRC::PowerCallback();
    // The callback refuses, so this call must return before it reaches the recalibration.
    TRC::ProcessShutdown();
    PADRead(status);
    EXPECT_EQ(status[0].error, WPAD_RESULT_NO_CONTROLLER) << "refused: no recalibration, so no reset";
    EXPECT_EQ(status[3].error, WPAD_RESULT_NO_CONTROLLER);

    g_agree = true;
    TRC::ProcessShutdown();
    ASSERT_EQ(OSGetSystemEnd(), OS_END_SHUTDOWN);
    PADRead(status);
    for (const int port : {0, 3})
    {
        ASSERT_EQ(status[port].error, WPAD_RESULT_OK) << "port " << port;
        // The resting position has become the origin: a stick held at 12, -9 now reads 0, 0, and
        // the triggers at 40 and 25 read 0.
        EXPECT_EQ(status[port].stickX, 0) << "port " << port;
        EXPECT_EQ(status[port].stickY, 0) << "port " << port;
        EXPECT_EQ(status[port].triggerL, 0) << "port " << port;
        EXPECT_EQ(status[port].triggerR, 0) << "port " << port;
    }
    EXPECT_EQ(status[1].error, WPAD_RESULT_NO_CONTROLLER) << "no pad on the port";
}

} // namespace
