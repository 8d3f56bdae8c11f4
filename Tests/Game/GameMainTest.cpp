// The whole program in-process: main's entry routine with host options.
#include "Game/GameMain.h"

#include "Engine/System/Globals.h"
#include "Engine/TRC/Shutdown.h"
#include "Platform/OS/HostOptions.h"
#include "Platform/OS/OS.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>

namespace {

TEST(GameMain, RunsTheGivenFramesAndDumpsTheModuleOrder)
{
    // mkstemp replaces the six X's in place, so the path must be a writable array rather than a
    // pointer to a literal.
    char dumpPath[] = "/tmp/qx-dump-XXXXXX";
    const int fd = mkstemp(dumpPath);
    // A fatal assertion is harmless here: it returns before any process-wide option, sink or
    // callback has been set, so nothing is left to undo.
    ASSERT_GE(fd, 0);
    close(fd);

    Host::Options options;
    options.headless = true;
    options.frames = 5;
    options.dumpState = dumpPath;
    Host::SetOptions(options);

    std::string reports;
    // The lambda captures nothing, so it converts to a plain function pointer; the string travels
    // through the second argument and must outlive the sink.
    OSSetReportSink([](const char* text, void* out) { *static_cast<std::string*>(out) += text; }, &reports);
    // As main installs them: the frame limit presses the power button, and the
    // run ends through the console-requirement code's shut-down.
    OSSetResetCallback(TRC::ResetCallback);
    OSSetPowerCallback(TRC::PowerCallback);
    char arg0[] = "qx";
    char arg1[] = "-path=/nonexistent-root";
    char* argv[] = {arg0, arg1};
    const int rc = GameMain(2, argv);
    // Read before OSResetSystemEnd below clears it. All the shared state is put back before the
    // first expectation, so that the next test in this process starts afresh.
    const OSSystemEnd end = OSGetSystemEnd();
    OSSetReportSink(nullptr, nullptr);
    OSSetResetCallback(nullptr);
    OSSetPowerCallback(nullptr);
    OSReleasePowerButton();
    OSResetSystemEnd();
    TRC::ClearShutdown();
    Host::SetOptions(Host::Options());

    EXPECT_EQ(rc, 0);
    EXPECT_EQ(Globals::updateFrameNumber, 5);
    EXPECT_EQ(end, OS_END_SHUTDOWN);
    EXPECT_NE(reports.find("OSShutdownSystem called!"), std::string::npos) << reports;
    EXPECT_NE(reports.find("qx: 5 frames stepped"), std::string::npos) << reports;

    std::ifstream in(dumpPath);
    std::stringstream text;
    text << in.rdbuf();
    std::remove(dumpPath);
    const std::string dump = text.str();
    EXPECT_NE(dump.find("\"modules\":{\"Startup\":[["), std::string::npos) << dump;
    EXPECT_NE(dump.find("\"Time\""), std::string::npos) << dump;
    // The brackets are part of the match: GlobalsModule has to be the first entry listed under
    // ThreadStart, not merely present.
    EXPECT_NE(dump.find("\"ThreadStart\":[[\"GlobalsModule\"]"), std::string::npos) << dump;
}

// At namespace scope because the shutdown callback is a lambda without captures and could not
// reach a local.
int g_refusals = 0;

TEST(GameMain, AResetEndsTheRunForARestartOnceTheGameAgrees)
{
    Host::Options options;
    options.headless = true;
    options.saveDir = "/nonexistent-saves";
    Host::SetOptions(options);
    std::string reports;
    OSSetReportSink([](const char* text, void* out) { *static_cast<std::string*>(out) += text; }, &reports);
    OSSetResetCallback(TRC::ResetCallback);
    // The game keeps running for three frames (a save being written), then agrees.
    g_refusals = 3;
    // The decrement comes after the comparison: calls seeing 3, 2 and 1 refuse, and the fourth
    // sees 0 and agrees.
    TRC::SetShutdownCallback([] { return g_refusals-- <= 0; });

    // Pressed before GameMain starts, so the request is already waiting when the run begins.
    OSPressResetButton();
    char arg0[] = "qx";
    char* argv[] = {arg0};
    const int rc = GameMain(1, argv);
    const OSSystemEnd end = OSGetSystemEnd();
    OSSetReportSink(nullptr, nullptr);
    OSSetResetCallback(nullptr);
    TRC::SetShutdownCallback(nullptr);
    OSResetSystemEnd();
    TRC::ClearShutdown();
    Host::SetOptions(Host::Options());

    EXPECT_EQ(rc, 0);
    EXPECT_EQ(end, OS_END_RESTART);
    EXPECT_EQ(Globals::updateFrameNumber, 4) << "three refused frames, then the final one";
    EXPECT_NE(reports.find("OSRestart called!"), std::string::npos) << reports;
}

} // namespace
