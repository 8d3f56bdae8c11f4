// Media files against a running handler thread, on the fake drive; and the name
// qualification with the content root.
#include "Engine/IO/MediaHandlerLFS.h"

#include "Engine/Memory/Allocators.h"
#include "Engine/System/Game.h"
#include "Tests/Engine/IO/DiscFixture.h"
#include "Tests/fixtures/ContentRoot.h"
#include "Tests/fixtures/TempDir.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <string>
#include <thread>

namespace {

using IO::MediaFile;
using IO::MediaObject;

using Fixtures::ScopedContentRoot;

// Checks how names are joined to the content root and how asynchronous media requests behave from
// the call to the final status. The name tests call the qualifying function directly. The fixture
// tests run a handler with its own worker thread over a fake drive: a request marks its file busy,
// the worker carries it out, and the test polls or sleeps before it looks at the result. Drive
// states, planned read results and the shutdown flag force waits and failures. The last test sends
// such requests to real files between a game's startup and shutdown.
TEST(MediaQualify, NamesLandUnderTheContentRoot)
{
    struct Case
    {
        const char* root;
        char delimiter;
        const char* name;
        const char* qualified;
    };
    const Case cases[] = {
        {"/r", '/', "/a/b", "/r/a/b"}, // a leading separator joins the root directly
        {"/r", '/', "a\\b/c", "/r/a/b/c"},
        {"/r", '/', "\\a", "/r/a"},
        {".", '/', "boot.ini", "./boot.ini"},
        {"", '/', "boot.ini", "./boot.ini"}, // an empty root is the current directory,
        {"", '/', "/packs/a.pak", "./packs/a.pak"}, // never the top of the file system
        {"C:", '\\', "packs/level.pak", "C:\\packs\\level.pak"},
        {"/r", '/', "a..b/...", "/r/a..b/..."}, // dots that climb nowhere
    };
    for (const Case& c : cases)
    {
        // FullyQualify takes the delimiter from here and not from the name, so "packs/level.pak"
        // under "C:" comes out with backslashes.
        ScopedContentRoot root(c.root, c.delimiter);
        char buffer[IO::kMediaFileNameCapacity];
        ASSERT_TRUE(IO::MediaCmdOpen::FullyQualify(buffer, sizeof buffer, c.name)) << c.name;
        EXPECT_STREQ(buffer, c.qualified);
    }
}

// A refusal also leaves an empty string in the buffer, so no half-built path remains. Climbing is
// refused even where the name would end at the root itself, as with "a/..".
TEST(MediaQualify, NamesThatClimbOutOrDoNotFitAreRefused)
{
    ScopedContentRoot root("/r", '/');
    const std::string fits(IO::kMediaFileNameCapacity - 1 - 3, 'n'); // "/r/" and the name fill 255
    const std::string tooLong = fits + "n";
    const char* refused[] = {"../x", "a/../../x", "a\\..\\x", "..", "a/..", tooLong.c_str(), nullptr};
    for (const char* name : refused)
    {
        char buffer[IO::kMediaFileNameCapacity];
        EXPECT_FALSE(IO::MediaCmdOpen::FullyQualify(buffer, sizeof buffer, name)) << (name ? name : "null");
        EXPECT_EQ(buffer[0], 0);
    }
    char buffer[IO::kMediaFileNameCapacity];
    EXPECT_TRUE(IO::MediaCmdOpen::FullyQualify(buffer, sizeof buffer, fits.c_str()));
    EXPECT_EQ(std::strlen(buffer), static_cast<size_t>(IO::kMediaFileNameCapacity - 1));
}

// GetReadSize rounds up to a multiple of 32: 33 becomes 64, and 2049 becomes 65 * 32 = 2080.
TEST(MediaQualify, ReadSizesAreWholeUnits)
{
    const int cases[][2] = {{0, 0}, {1, 32}, {32, 32}, {33, 64}, {64, 64}, {2049, 2080}};
    for (const auto& c : cases)
        EXPECT_EQ(MediaFile::GetReadSize(c[0]), c[1]) << c[0];
    // Rounding up would give 0x80000000, one more than the largest int, so a negative size reports
    // the overflow and has to be checked before allocating.
    EXPECT_LT(MediaFile::GetReadSize(0x7FFFFFF0), 0) << "no buffer that size";
}

// A registry with the local-file handler and its running thread.
class MediaFileTest : public Fixtures::FakeDiscTest
{
protected:
    // The registry has to exist before the handler is added, and the handler has to be in it
    // before StartHandlers starts its thread. The files carry the "./" that qualification puts in
    // front of "a.bin".
    void SetUp() override
    {
        FakeDiscTest::SetUp();
        bytes = Fixtures::PatternBytes(100);
        drive.AddFile("./a.bin", bytes);
        drive.AddFile("./short.bin", Fixtures::PatternBytes(33));
        ASSERT_TRUE(IO::MediaMogul::Create());
        handler = Memory::New<IO::MediaHandlerLFS>(Memory::GlobalHeap, eMemMgrTag_IO);
        ASSERT_TRUE(IO::MediaMogul::Get()->AddHandler(IO::MEDIA_TGT_HDLOCAL, handler));
        IO::MediaMogul::Get()->StartHandlers();
        ASSERT_TRUE(handler->IsRunning());
    }

    void TearDown() override
    {
        // Done returns once the worker has ended, so the handler is deleted when its thread no
        // longer runs. The halt test has already called Done by then, so a second call must do no
        // harm.
        IO::MediaMogul::Done();
        Memory::Delete(Memory::GlobalHeap, handler);
        FakeDiscTest::TearDown();
    }

    // Polls as the loaders do, once per "frame", until the file is not busy.
    static IO::enOpStatus Wait(MediaFile& file)
    {
        // The limit keeps a stuck request from hanging the run: after 20 seconds the status
        // returned is still busy and the caller's comparison fails.
        const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (file.GetStatus() == IO::STATUS_BUSY && std::chrono::steady_clock::now() < give_up)
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        return file.GetStatus();
    }

    void Open(MediaFile& file, const char* name = "a.bin")
    {
        ASSERT_TRUE(file.OpenAsync(name, 1, IO::MEDIA_TGT_HDLOCAL, MediaObject::PRIORITY_NORMAL));
        ASSERT_EQ(Wait(file), IO::STATUS_READY);
    }

    IO::MediaHandlerLFS* handler = nullptr;
    std::vector<unsigned char> bytes;
};

TEST_F(MediaFileTest, StatusIsBusyFromTheRequestUntilItCompletes)
{
    MediaFile file;
    EXPECT_EQ(file.GetStatus(), IO::STATUS_READY);
    drive.SetState(DVD_STATE_NO_DISK); // the open waits for the disc
    ASSERT_TRUE(file.OpenAsync("a.bin", 1, IO::MEDIA_TGT_HDLOCAL, MediaObject::PRIORITY_NORMAL));
    EXPECT_EQ(file.GetStatus(), IO::STATUS_BUSY);
    // Gives the worker time to take up the request, so that busy now means waiting for the disc
    // and not merely an unread command.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(file.GetStatus(), IO::STATUS_BUSY);
    drive.SetState(DVD_STATE_END);
    EXPECT_EQ(Wait(file), IO::STATUS_READY);
    EXPECT_EQ(file.GetSize(), 100);
    EXPECT_EQ(file.fileData.offset, 0);

    alignas(32) char buffer[32];
    drive.SetState(DVD_STATE_MOTOR_STOPPED); // the read waits for the drive
    ASSERT_TRUE(file.ReadAsync(buffer, 32));
    EXPECT_EQ(file.GetStatus(), IO::STATUS_BUSY);
    drive.SetState(DVD_STATE_END);
    EXPECT_EQ(Wait(file), IO::STATUS_READY);
    EXPECT_EQ(std::memcmp(buffer, bytes.data(), 32), 0);

    ASSERT_TRUE(file.CloseAsync());
    EXPECT_EQ(Wait(file), IO::STATUS_READY);
    EXPECT_EQ(drive.OpenFiles(), 0);
}

TEST_F(MediaFileTest, ASeekFromTheEndPlacesTheNextRead)
{
    MediaFile file;
    Open(file);
    // An offset from the end counts backwards: 100 - 16 = 84. The 32-byte read that follows gets
    // the last 16 bytes of the file and then zeros.
    ASSERT_TRUE(file.SeekAsync(MediaFile::ORIGIN_END, 16));
    ASSERT_EQ(Wait(file), IO::STATUS_READY);
    alignas(32) char buffer[32];
    ASSERT_TRUE(file.ReadAsync(buffer, MediaFile::GetReadSize(16)));
    ASSERT_EQ(Wait(file), IO::STATUS_READY);
    EXPECT_EQ(std::memcmp(buffer, bytes.data() + 84, 16), 0) << "the read starts at byte 84";
    for (int i = 16; i < 32; ++i)
        EXPECT_EQ(buffer[i], 0) << i;

    ASSERT_TRUE(file.SeekAsync(MediaFile::ORIGIN_START, 8));
    ASSERT_EQ(Wait(file), IO::STATUS_READY);
    ASSERT_TRUE(file.SeekAsync(MediaFile::ORIGIN_CURR, 24));
    ASSERT_EQ(Wait(file), IO::STATUS_READY);
    ASSERT_TRUE(file.ReadAsync(buffer, 32));
    ASSERT_EQ(Wait(file), IO::STATUS_READY);
    EXPECT_EQ(std::memcmp(buffer, bytes.data() + 32, 32), 0);
}

TEST_F(MediaFileTest, AWholeUnitReadOfAShortFileEndsInZeros)
{
    MediaFile file;
    Open(file, "short.bin");
    ASSERT_EQ(file.GetSize(), 33);
    alignas(32) char buffer[64];
    // The fill value proves that the zeros in bytes 33 to 63 were written by the read and were not
    // there before.
    std::memset(buffer, 0x7F, sizeof buffer);
    ASSERT_TRUE(file.ReadAsync(buffer, MediaFile::GetReadSize(file.GetSize())));
    ASSERT_EQ(Wait(file), IO::STATUS_READY);
    const std::vector<unsigned char> expected = Fixtures::PatternBytes(33);
    EXPECT_EQ(std::memcmp(buffer, expected.data(), 33), 0);
    for (int i = 33; i < 64; ++i)
        EXPECT_EQ(buffer[i], 0) << i;
}

TEST_F(MediaFileTest, ShortOrFailedReadsAreErrorsAndLeaveThePosition)
{
    MediaFile file;
    Open(file);
    alignas(32) char buffer[96];
    // The first argument is the number of the read, counted from zero, and the second its result:
    // read 0 delivers 16 of the 32 bytes, read 1 fails outright.
    drive.FailRead(0, 16);
    drive.FailRead(1, DVD_RESULT_FATAL_ERROR);
    for (int i = 0; i < 2; ++i)
    {
        ASSERT_TRUE(file.ReadAsync(buffer, 32));
        EXPECT_EQ(Wait(file), IO::STATUS_ERROR) << i;
        EXPECT_EQ(file.error.errCode, IO::ERR_READ_FAIL) << i;
    }
    // The short read moved the position by what arrived, the failed one not at all.
    ASSERT_TRUE(file.ReadAsync(buffer, 32));
    ASSERT_EQ(Wait(file), IO::STATUS_READY);
    // Success clears the code left by the failures. The position is now 16 + 32 = 48, so the 96
    // bytes asked for next would end at 144, beyond the 128 that a size of 100 rounds up to.
    EXPECT_EQ(file.error.errCode, IO::ERR_NONE);
    EXPECT_EQ(std::memcmp(buffer, bytes.data() + 16, 32), 0);

    ASSERT_TRUE(file.ReadAsync(buffer, 96)); // from 48: past the last unit, which ends at 128
    EXPECT_EQ(Wait(file), IO::STATUS_ERROR);
    EXPECT_EQ(file.error.errCode, IO::ERR_READ_FAIL);
}

// A true result only means that the request was accepted; the outcome is in the status and the
// error code. With no open file behind the object, the read, the seek and even the close end with
// their own error codes.
TEST_F(MediaFileTest, AFailedOpenDetachesTheFileAndLaterRequestsFailAtOnce)
{
    MediaFile file;
    ASSERT_TRUE(file.OpenAsync("missing.bin", 1, IO::MEDIA_TGT_HDLOCAL, MediaObject::PRIORITY_NORMAL));
    EXPECT_EQ(Wait(file), IO::STATUS_ERROR);
    EXPECT_EQ(file.error.errCode, IO::ERR_OPEN_FAIL);
    EXPECT_NE(Reports().find("File open failed: ./missing.bin"), std::string::npos);

    alignas(32) char buffer[32];
    ASSERT_TRUE(file.ReadAsync(buffer, 32));
    EXPECT_EQ(Wait(file), IO::STATUS_ERROR);
    EXPECT_EQ(file.error.errCode, IO::ERR_READ_FAIL);
    ASSERT_TRUE(file.SeekAsync(MediaFile::ORIGIN_START, 0));
    EXPECT_EQ(Wait(file), IO::STATUS_ERROR);
    EXPECT_EQ(file.error.errCode, IO::ERR_SEEK_FAIL);
    ASSERT_TRUE(file.CloseAsync());
    EXPECT_EQ(Wait(file), IO::STATUS_ERROR);
    EXPECT_EQ(file.error.errCode, IO::ERR_CLOSE_FAIL);

    MediaFile never;
    EXPECT_TRUE(never.ReadAsync(buffer, 32));
    EXPECT_EQ(never.GetStatus(), IO::STATUS_ERROR) << "no handler: over at once";
    EXPECT_EQ(never.error.errCode, IO::ERR_READ_FAIL);
}

// Both opens return false but leave different traces: a refused name sets the error status and
// code, while a target without a handler leaves the status ready. A caller therefore has to check
// the return value and not the status alone.
TEST_F(MediaFileTest, RefusedNamesAndUnservedTargetsSendNothing)
{
    MediaFile file;
    EXPECT_FALSE(file.OpenAsync("../x", 1, IO::MEDIA_TGT_HDLOCAL, MediaObject::PRIORITY_NORMAL));
    EXPECT_EQ(file.GetStatus(), IO::STATUS_ERROR);
    EXPECT_EQ(file.error.errCode, IO::ERR_OPEN_FAIL);
    EXPECT_NE(Reports().find("leave the content root"), std::string::npos);

    MediaFile other;
    EXPECT_FALSE(other.OpenAsync("a.bin", 1, IO::MEDIA_TGT_DVDROM, MediaObject::PRIORITY_NORMAL));
    EXPECT_EQ(other.GetStatus(), IO::STATUS_READY) << "the status stays as it was";
    EXPECT_EQ(other.handler, nullptr);
    // Without this pause a count of zero could just mean that the worker had not yet reached a
    // command.
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(drive.OpenCount(), 0);
}

// Unlike a failed read, a failed seek also closes the file and clears mediaData, so the object has
// to be opened again before further use.
TEST_F(MediaFileTest, AFailedSeekClosesTheFile)
{
    MediaFile file;
    Open(file);
    ASSERT_TRUE(file.SeekAsync(MediaFile::ORIGIN_START, -8));
    EXPECT_EQ(Wait(file), IO::STATUS_ERROR);
    EXPECT_EQ(file.error.errCode, IO::ERR_SEEK_FAIL);
    EXPECT_EQ(drive.OpenFiles(), 0) << "nothing stays open behind a caller that gives up";
    EXPECT_EQ(file.mediaData, nullptr);

    MediaFile again;
    Open(again);
    // Offset 0 is valid, so it is the shutdown flag alone that makes this seek fail.
    TRC::shutdown = true;
    ASSERT_TRUE(again.SeekAsync(MediaFile::ORIGIN_START, 0));
    EXPECT_EQ(Wait(again), IO::STATUS_ERROR);
    EXPECT_EQ(again.error.errCode, IO::ERR_SEEK_FAIL);
    TRC::shutdown = false;
    EXPECT_EQ(drive.OpenFiles(), 0);
}

TEST_F(MediaFileTest, AbortOfAnIdleFileEnds)
{
    MediaFile file;
    Open(file);
    // There is nothing to cancel, but the abort still has to complete, or its caller would wait on
    // a busy file for ever.
    ASSERT_TRUE(file.AbortAsync());
    EXPECT_EQ(Wait(file), IO::STATUS_READY);
    alignas(32) char buffer[32];
    ASSERT_TRUE(file.ReadAsync(buffer, 32));
    EXPECT_EQ(Wait(file), IO::STATUS_READY) << "the file is still usable";
}

TEST_F(MediaFileTest, OpeningAgainClosesTheEarlierFile)
{
    MediaFile file;
    Open(file);
    Open(file, "short.bin");
    EXPECT_EQ(file.GetSize(), 33);
    // The second open reuses the same object, so the first file has to be closed on the way;
    // nothing would refer to it afterwards.
    EXPECT_EQ(drive.OpenFiles(), 1);
    ASSERT_TRUE(file.CloseAsync());
    EXPECT_EQ(Wait(file), IO::STATUS_READY);
    EXPECT_EQ(drive.OpenFiles(), 0);
}

TEST_F(MediaFileTest, ACallerCanSleepUntilCompletion)
{
    MediaFile file;
    // Set before the request, so that its completion signals the wait state. The status is already
    // final when Wait returns, which is why no polling follows.
    file.haveWaitState = true;
    ASSERT_TRUE(file.OpenAsync("a.bin", 1, IO::MEDIA_TGT_HDLOCAL, MediaObject::PRIORITY_STREAM));
    file.waitState.Wait();
    EXPECT_EQ(file.GetStatus(), IO::STATUS_READY);
    alignas(32) char buffer[96];
    ASSERT_TRUE(file.ReadAsync(buffer, 96));
    file.waitState.Wait();
    EXPECT_EQ(file.GetStatus(), IO::STATUS_READY);
    EXPECT_EQ(std::memcmp(buffer, bytes.data(), 96), 0);
}

TEST_F(MediaFileTest, ADestroyedOpenFileIsClosed)
{
    {
        MediaFile file;
        Open(file);
        EXPECT_EQ(drive.OpenFiles(), 1);
    }
    // Checked with no wait in between, so the destructor has to see the close through before it
    // returns.
    EXPECT_EQ(drive.OpenFiles(), 0);
}

TEST_F(MediaFileTest, SettlingWaitsForEveryRequestSentSoFar)
{
    MediaFile first, second;
    Open(first);
    // Keeps the first read unfinished for a while, so that WaitSettled has something to wait for.
    // The open sent behind it has to be done as well when that call returns.
    drive.SetState(DVD_STATE_MOTOR_STOPPED, 40); // the reads wait for 40 drive queries
    alignas(32) char a[32], b[64];
    ASSERT_TRUE(first.ReadAsync(a, 32));
    ASSERT_TRUE(second.OpenAsync("a.bin", 1, IO::MEDIA_TGT_HDLOCAL, MediaObject::PRIORITY_STREAM));
    IO::MediaMogul::Get()->WaitSettled();
    EXPECT_EQ(first.GetStatus(), IO::STATUS_READY);
    EXPECT_EQ(second.GetStatus(), IO::STATUS_READY);
    EXPECT_EQ(std::memcmp(a, bytes.data(), 32), 0);

    // Requests sent after a settle are waited for at the next one.
    ASSERT_TRUE(second.ReadAsync(b, 64));
    IO::MediaMogul::Get()->WaitSettled();
    EXPECT_EQ(second.GetStatus(), IO::STATUS_READY);
    EXPECT_EQ(std::memcmp(b, bytes.data(), 64), 0);
    IO::MediaMogul::Get()->WaitSettled(); // nothing outstanding: returns at once
}

TEST_F(MediaFileTest, RequestsCutShortByTheEndOfTheRunAreNoDiscFailures)
{
    MediaFile file;
    Open(file);
    alignas(32) char buffer[32];
    drive.SetState(DVD_STATE_MOTOR_STOPPED); // the read waits for the drive
    ASSERT_TRUE(file.ReadAsync(buffer, 32));
    // Lets the worker enter its wait for the drive first, so that the flag interrupts a read
    // already begun.
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    TRC::shutdown = true; // the power button: the waiting read gives up
    EXPECT_EQ(Wait(file), IO::STATUS_ERROR);
    EXPECT_EQ(file.error.errCode, IO::ERR_READ_FAIL);
    ASSERT_TRUE(file.SeekAsync(MediaFile::ORIGIN_START, 8));
    EXPECT_EQ(Wait(file), IO::STATUS_ERROR);
    EXPECT_EQ(file.error.errCode, IO::ERR_SEEK_FAIL);
    EXPECT_EQ(Reports().find("failed"), std::string::npos) << Reports();

    // The same failures while the run goes on are reported.
    TRC::shutdown = false;
    drive.SetState(DVD_STATE_END);
    // The failed seek has closed the file, so the read below needs a new open, made after the flag
    // is cleared.
    Open(file);
    // ReadCount is also the number of the next read, so the failure hits the one just below,
    // however many came before.
    drive.FailRead(drive.ReadCount(), DVD_RESULT_FATAL_ERROR);
    ASSERT_TRUE(file.ReadAsync(buffer, 32));
    EXPECT_EQ(Wait(file), IO::STATUS_ERROR);
    EXPECT_NE(Reports().find("File read failed"), std::string::npos) << Reports();
}

TEST_F(MediaFileTest, AHaltFinishesTheWorkAndClosesWhatWasLeftOpen)
{
    MediaFile kept, reading;
    Open(kept);
    Open(reading);
    alignas(32) char buffer[32];
    ASSERT_TRUE(reading.ReadAsync(buffer, 32));
    // The read may still be queued at this point. The worker finishes it before it ends, and both
    // files, the idle one included, are then closed and counted in the report.
    IO::MediaMogul::Done(); // returns once the worker has ended
    EXPECT_EQ(reading.GetStatus(), IO::STATUS_READY) << "the queued read was done first";
    EXPECT_EQ(std::memcmp(buffer, bytes.data(), 32), 0);
    EXPECT_EQ(drive.OpenFiles(), 0);
    EXPECT_EQ(kept.mediaData, nullptr);
    EXPECT_NE(Reports().find("closed 2 file(s)"), std::string::npos) << Reports();
    EXPECT_TRUE(kept.ReadAsync(buffer, 32));
    EXPECT_EQ(kept.GetStatus(), IO::STATUS_ERROR) << "no handler any more";
}

TEST(MediaModules, TheGameBringsTheHandlerUpAndDownAroundItsFrames)
{
    Fixtures::TempDir dir;
    // These 6149 bytes give a buffer of 193 * 32 = 6176. The read below takes 4096 bytes from
    // offset 2048, which are the second and third blocks of 2048.
    const std::vector<unsigned char> bytes = Fixtures::PatternBytes(2048 * 3 + 5);
    dir.Write("packs/level.pak", bytes);

    System::Game game;
    ScopedContentRoot root(dir.path.string());
    game.Startup();
    {
        // The inner block destroys the file before Shutdown, while the handler is still up.
        MediaFile file;
        ASSERT_TRUE(file.OpenAsync("packs/level.pak", 1, IO::MEDIA_TGT_HDLOCAL, MediaObject::PRIORITY_NORMAL));
        while (file.GetStatus() == IO::STATUS_BUSY)
            game.Step();
        ASSERT_EQ(file.GetStatus(), IO::STATUS_READY);
        std::vector<char> buffer(static_cast<size_t>(MediaFile::GetReadSize(file.GetSize())));
        ASSERT_TRUE(file.SeekAsync(MediaFile::ORIGIN_START, 2048));
        while (file.GetStatus() == IO::STATUS_BUSY)
            game.Step();
        ASSERT_TRUE(file.ReadAsync(buffer.data(), 2 * 2048));
        while (file.GetStatus() == IO::STATUS_BUSY)
            game.Step();
        ASSERT_EQ(file.GetStatus(), IO::STATUS_READY);
        EXPECT_EQ(std::memcmp(buffer.data(), bytes.data() + 2048, 2 * 2048), 0);
        ASSERT_TRUE(file.CloseAsync());
        while (file.GetStatus() == IO::STATUS_BUSY)
            game.Step();
    }
    game.Shutdown();
}

} // namespace
