/*
 * Drives the disc wrapper's open, read, seek, close and test-read calls through a fake drive that
 * each test puts into a chosen state. A test scripts the drive, makes the call, then checks the
 * handle's position, the drive's counters and the collected reports. The shutdown and forced-check
 * flags are globals shared with the wrapper, and the base fixture clears both before and after
 * each test. Where a call has to be interrupted while it waits, a second thread raises the
 * shutdown flag and is joined before the test ends.
 */
#include "Engine/IO/DVDWrap.h"

#include "Tests/Engine/IO/DiscFixture.h"
#include "Tests/fixtures/TempDir.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <thread>

namespace {

class DVDWrapTest : public Fixtures::FakeDiscTest
{
protected:
    void SetUp() override
    {
        FakeDiscTest::SetUp();
        // One byte more than a 32-byte unit, so a 64-byte read covers the whole file and leaves 31
        // bytes of padding to check.
        bytes = Fixtures::PatternBytes(33);
        drive.AddFile("./a.bin", bytes);
    }

    // Sets the shutdown flag after a moment, from another thread, as the reset
    // button would while the caller waits.
    std::thread ShutdownSoon()
    {
        // The caller must join the returned thread: destroying a std::thread that is still
        // joinable ends the process. Between the two, use EXPECT rather than ASSERT, since ASSERT
        // returns early.
        return std::thread([] {
            std::this_thread::sleep_for(std::chrono::milliseconds(30));
            TRC::shutdown = true;
        });
    }

    std::vector<unsigned char> bytes;
};

TEST_F(DVDWrapTest, WithNoDiscAnOpenWaitsAndRetriesUntilTheDriveIsGood)
{
    // With a count the state passes by itself and the drive turns good; without one, as in the
    // shutdown tests, it stays until the test sets another.
    drive.SetState(DVD_STATE_NO_DISK, 3);
    IO::FileHandleData handle;
    // A stale position, so that the zero checked below can only come from the open.
    handle.curPos = 77;
    EXPECT_TRUE(IO::DVDWrap::Open("./a.bin", &handle));
    EXPECT_EQ(handle.curPos, 0);
    EXPECT_EQ(handle.length, 33u);
    EXPECT_EQ(drive.OpenCount(), 2) << "one failed open, one after the drive was good";
    EXPECT_NE(Reports().find("no disc"), std::string::npos) << "the error is shown while the open waits";
    EXPECT_TRUE(IO::DVDWrap::Close(&handle));
}

TEST_F(DVDWrapTest, AnOpenThatFailedForWantOfTheDiscIsRetriedWhenTheDiscIsBackBeforeTheCheck)
{
    // Only the first open fails. The drive's state is good again when the wrapper looks at it, so
    // a good state after a failed open must not by itself be taken for a missing file.
    drive.SetStateForOpens(DVD_STATE_NO_DISK, 1);
    IO::FileHandleData handle;
    EXPECT_TRUE(IO::DVDWrap::Open("./a.bin", &handle));
    EXPECT_EQ(drive.OpenCount(), 2);
    EXPECT_TRUE(IO::DVDWrap::Close(&handle));
}

TEST_F(DVDWrapTest, AShutdownEndsTheRetriesWithFailure)
{
    drive.SetState(DVD_STATE_NO_DISK);
    IO::FileHandleData handle;
    // Started before the open, because the open blocks this thread and nothing but the flag ends
    // its wait.
    std::thread reset = ShutdownSoon();
    EXPECT_FALSE(IO::DVDWrap::Open("./a.bin", &handle));
    reset.join();
}

TEST_F(DVDWrapTest, AMissingFileOnAGoodDriveFailsWithoutRetry)
{
    IO::FileHandleData handle;
    EXPECT_FALSE(IO::DVDWrap::Open("./missing.bin", &handle));
    EXPECT_EQ(drive.OpenCount(), 1);
}

TEST_F(DVDWrapTest, ReadsAdvanceThePositionOnlyByWhatArrived)
{
    // Reads are numbered from zero: read 0 succeeds, read 1 returns the fatal error and read 2
    // delivers 16 of its 32 bytes. The position therefore goes 0, 64, 64, 80.
    drive.FailRead(1, DVD_RESULT_FATAL_ERROR);
    drive.FailRead(2, 16);
    IO::FileHandleData handle;
    ASSERT_TRUE(IO::DVDWrap::Open("./a.bin", &handle));
    // Disc reads need a buffer aligned to 32 bytes and a length in whole 32-byte units.
    alignas(32) unsigned char buffer[64];

    EXPECT_EQ(IO::DVDWrap::Read(&handle, buffer, 64, 0), 64);
    EXPECT_EQ(std::memcmp(buffer, bytes.data(), 33), 0);
    for (int i = 33; i < 64; ++i)
        EXPECT_EQ(buffer[i], 0) << i;
    // The position counts the padding too, so it stands at 64 although the file has 33 bytes.
    EXPECT_EQ(handle.curPos, 64);
    EXPECT_EQ(drive.LastReadPriority(), 2);

    EXPECT_EQ(IO::DVDWrap::Read(&handle, buffer, 32, 0), DVD_RESULT_FATAL_ERROR);
    EXPECT_EQ(handle.curPos, 64) << "a failed read does not move the position back";
    EXPECT_EQ(IO::DVDWrap::Read(&handle, buffer, 32, 0), 16);
    EXPECT_EQ(handle.curPos, 80);

    // The last argument is the priority handed to the drive; plain Read passes 2.
    EXPECT_EQ(IO::DVDWrap::ReadPrio(&handle, buffer, 32, 0, 1), 32);
    EXPECT_EQ(drive.LastReadPriority(), 1);
    EXPECT_EQ(IO::DVDWrap::Read(&handle, buffer, -32, 0), DVD_RESULT_FATAL_ERROR);
    EXPECT_TRUE(IO::DVDWrap::Close(&handle));
}

TEST_F(DVDWrapTest, AShutdownWhileAReadWaitsCancelsIt)
{
    IO::FileHandleData handle;
    ASSERT_TRUE(IO::DVDWrap::Open("./a.bin", &handle));
    drive.SetState(DVD_STATE_MOTOR_STOPPED);
    alignas(32) unsigned char buffer[64];
    // The fill value shows whether the drive wrote to the buffer at all.
    std::memset(buffer, 0xEE, sizeof buffer);
    std::thread reset = ShutdownSoon();
    EXPECT_EQ(IO::DVDWrap::Read(&handle, buffer, 64, 0), DVD_RESULT_CANCELED);
    reset.join();
    EXPECT_EQ(handle.curPos, 0) << "the cancelled read leaves the position";

    drive.SetState(DVD_STATE_END);
    // Polling the now good drive gives a request that was still queued its chance to complete and
    // overwrite the fill.
    drive.GetDriveStatus();
    EXPECT_EQ(buffer[0], 0xEE) << "the request was cancelled, not served later";
    // The flag is still raised here, so the next read has to be turned away even though the drive
    // is good.
    const int reads = drive.ReadCount();
    EXPECT_EQ(IO::DVDWrap::Read(&handle, buffer, 64, 0), DVD_RESULT_CANCELED);
    EXPECT_EQ(drive.ReadCount(), reads) << "no read starts during a shutdown";
}

TEST_F(DVDWrapTest, AReadWaitsOutTheDriveAndOnlyRealErrorsAreShown)
{
    struct Case
    {
        int32_t state;
        const char* shown; // null: nothing shown
    };
    const Case cases[] = {
        {DVD_STATE_COVER_OPEN, nullptr}, // an open cover counts as ready
        {DVD_STATE_MOTOR_STOPPED, nullptr},
        {DVD_STATE_WRONG_DISK, "wrong disc"},
        {DVD_STATE_RETRY, "could not be read"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.state);
        // Reports pile up over the whole test, so each case starts from an empty string.
        reports.clear();
        IO::FileHandleData handle;
        ASSERT_TRUE(IO::DVDWrap::Open("./a.bin", &handle));
        // Set after the open, so that only the read meets the bad state.
        drive.SetState(c.state, 3);
        alignas(32) unsigned char buffer[32];
        EXPECT_EQ(IO::DVDWrap::Read(&handle, buffer, 32, 0), 32);
        EXPECT_EQ(buffer[0], bytes[0]);
        if (c.shown)
        {
            EXPECT_NE(Reports().find(c.shown), std::string::npos) << Reports();
        }
        else
        {
            EXPECT_EQ(Reports(), "");
        }
        EXPECT_TRUE(IO::DVDWrap::Close(&handle));
    }
}

TEST_F(DVDWrapTest, SeeksSetThePositionWithinTheDiscsRange)
{
    IO::FileHandleData handle;
    ASSERT_TRUE(IO::DVDWrap::Open("./a.bin", &handle));
    EXPECT_TRUE(IO::DVDWrap::Seek(&handle, 32, false));
    EXPECT_EQ(handle.curPos, 32);
    // From 32, a seek to 8 gives 8 and not 40: the offset counts from the start whichever value
    // the flag has.
    EXPECT_TRUE(IO::DVDWrap::Seek(&handle, 8, true));
    EXPECT_EQ(handle.curPos, 8);
    // A refused seek leaves the position at 8.
    EXPECT_FALSE(IO::DVDWrap::Seek(&handle, -1, false));
    EXPECT_FALSE(IO::DVDWrap::Seek(&handle, 1L << 40, false));
    EXPECT_EQ(handle.curPos, 8);
    TRC::shutdown = true;
    EXPECT_FALSE(IO::DVDWrap::Seek(&handle, 0, false));
    EXPECT_EQ(handle.curPos, 8);
    TRC::shutdown = false;
    EXPECT_TRUE(IO::DVDWrap::Close(&handle));
}

TEST_F(DVDWrapTest, ClosingAClosedFileFailsAtOnce)
{
    IO::FileHandleData handle;
    ASSERT_TRUE(IO::DVDWrap::Open("./a.bin", &handle));
    EXPECT_TRUE(IO::DVDWrap::Close(&handle));
    EXPECT_FALSE(IO::DVDWrap::Close(&handle));
}

TEST_F(DVDWrapTest, AForcedTestReadShowsAPendingDriveError)
{
    drive.SetState(DVD_STATE_RETRY, 2);
    // Returns the error that was met, even though the drive has recovered by the time the call is
    // over.
    EXPECT_EQ(IO::DVDWrap::ForceTestRead("./a.bin"), TRC::WiiDVD_RetryError);
    EXPECT_NE(Reports().find("could not be read"), std::string::npos);
    EXPECT_FALSE(TRC::doForcedDVDCheck);

    EXPECT_EQ(IO::DVDWrap::ForceTestRead("./a.bin"), TRC::WiiDVD_Ready) << "a good drive";
    // Ready does not prove that the file exists: a file that cannot be opened gives the same
    // answer.
    EXPECT_EQ(IO::DVDWrap::ForceTestRead("./missing.bin"), TRC::WiiDVD_Ready) << "no file, no probe";
}

TEST_F(DVDWrapTest, TheDelayedTestReadLeavesTheErrorForTheFrameLoop)
{
    // A disc that is in but cannot be read still opens its files.
    drive.SetState(DVD_STATE_RETRY);
    EXPECT_EQ(IO::DVDWrap::ForceTestReadDelayedError("./a.bin"), TRC::WiiDVD_RetryError);
    // Instead of reporting, the delayed form raises this flag; a later probe that finds the drive
    // good lowers it again.
    EXPECT_TRUE(TRC::doForcedDVDCheck);
    EXPECT_EQ(Reports(), "") << "nothing shown yet";
    drive.SetState(DVD_STATE_END);
    EXPECT_EQ(IO::DVDWrap::ForceTestReadDelayedError("./a.bin"), TRC::WiiDVD_Ready);
    EXPECT_FALSE(TRC::doForcedDVDCheck);
}

TEST_F(DVDWrapTest, AnInstalledErrorScreenTakesOverTheWait)
{
    // Statics, because a lambda without captures can still reach them. They outlive the test,
    // hence the reset of the counter before use.
    static int shown;
    static TRC::WiiDVDError shownError;
    shown = 0;
    TRC::SetDiscErrorScreen([](DVDFileInfo*, TRC::WiiDVDError error) {
        ++shown;
        shownError = error;
    });
    drive.SetState(DVD_STATE_WRONG_DISK, 2);
    EXPECT_EQ(TRC::WaitForGoodDVDState(nullptr, true), TRC::WiiDVD_WrongDisk);
    TRC::SetDiscErrorScreen(nullptr);
    // Called once for the whole wait, not once per poll, and the wrapper's own report stays
    // silent.
    EXPECT_EQ(shown, 1);
    EXPECT_EQ(shownError, TRC::WiiDVD_WrongDisk);
    EXPECT_EQ(Reports(), "");
}

} // namespace
