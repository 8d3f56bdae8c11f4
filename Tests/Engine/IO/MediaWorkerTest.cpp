// The media worker's buckets, stepped by hand: commands go straight to the
// worker's parser, and each ProcessBuckets call is one pass of its loop.
#include "Engine/IO/MediaHandlerLFS.h"

#include "Tests/Engine/IO/DiscFixture.h"
#include "Tests/fixtures/TempDir.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

namespace {

using IO::MediaCmd;
using IO::MediaFile;
using IO::MediaObject;

// Tests how the media worker queues, orders and completes jobs, without a thread, so that the
// state between two steps can be checked. The helpers build a command, mark its file busy as a
// real request would, and hand it to the parser, which either ends the request at once or leaves a
// task for the buckets. One pass of ProcessBuckets does the work and a later one puts the final
// status into the file, so a served request needs at least two passes. RunBegin has to come before
// the first command and RunEnd after the last.
class MediaWorkerTest : public Fixtures::FakeDiscTest
{
protected:
    void SetUp() override
    {
        FakeDiscTest::SetUp();
        worker.RunBegin();
    }
    void TearDown() override
    {
        worker.RunEnd();
        FakeDiscTest::TearDown();
    }

    // A file of 100 bytes on the disc under the name.
    void AddFile(const std::string& name) { drive.AddFile(name, Fixtures::PatternBytes(100)); }

    // The name reaches the worker unqualified, so a test has to give the drive and this call the
    // same "./" name.
    void Open(MediaFile& file, const char* name, MediaObject::enPriority priority)
    {
        MediaCmd cmd{};
        cmd.cmdType = IO::MEDIA_CMD_FILE_OPEN;
        cmd.owner = &file;
        std::snprintf(cmd.open.filename, sizeof cmd.open.filename, "%s", name);
        cmd.open.openFlags = 1;
        cmd.open.priority = priority;
        Send(cmd);
    }

    void Read(MediaFile& file, char* buffer, int count)
    {
        MediaCmd cmd{};
        cmd.cmdType = IO::MEDIA_CMD_FILE_READDATA;
        cmd.owner = &file;
        cmd.read.tgtBuffer = buffer;
        cmd.read.numBytesToRead = count;
        Send(cmd);
    }

    void Simple(MediaFile& file, IO::enMediaCmdType type)
    {
        MediaCmd cmd{};
        cmd.cmdType = type;
        cmd.owner = &file;
        Send(cmd);
    }

    // What a request and its commit do to the owner, then the worker's parse.
    void Send(const MediaCmd& cmd)
    {
        // An abort keeps the code of the failure it follows; other requests start without one.
        if (cmd.cmdType != IO::MEDIA_CMD_FILE_ABORT)
            cmd.owner->error.errCode = IO::ERR_NONE;
        // Busy has to be set before the parse. The parser may end the request at once, and setting
        // it afterwards would overwrite that result and leave the file busy.
        cmd.owner->opStatus = IO::STATUS_BUSY;
        worker.ParseCmd(&cmd);
    }

    IO::MediaThreadLFS worker;
};

TEST_F(MediaWorkerTest, StreamJobsAllStepEachPassAndStarveNormalOnes)
{
    std::unique_ptr<MediaFile> streams[IO::MediaThreadLFS::kStreamJobs];
    for (int i = 0; i < IO::MediaThreadLFS::kStreamJobs; ++i)
    {
        const std::string name = "./stream" + std::to_string(i);
        AddFile(name);
        streams[i] = std::make_unique<MediaFile>();
        Open(*streams[i], name.c_str(), MediaObject::PRIORITY_STREAM);
    }
    AddFile("./normal");
    MediaFile normal;
    Open(normal, "./normal", MediaObject::PRIORITY_NORMAL);

    // Pass 1 opens the stream files without telling them. Pass 2 tells them, which empties the
    // stream bucket, so the normal open runs in that same pass. Pass 3 tells the normal file.
    worker.ProcessBuckets();
    for (auto& stream : streams)
    {
        EXPECT_EQ(stream->GetSize(), 100) << "every stream job is stepped in one pass";
        EXPECT_EQ(stream->GetStatus(), IO::STATUS_BUSY) << "and told on the next";
    }
    EXPECT_EQ(normal.GetSize(), -1) << "no normal job moves while a stream job has a task";

    worker.ProcessBuckets();
    for (auto& stream : streams)
        EXPECT_EQ(stream->GetStatus(), IO::STATUS_READY);
    EXPECT_EQ(normal.GetSize(), 100) << "the stream bucket has no task left";
    worker.ProcessBuckets();
    EXPECT_EQ(normal.GetStatus(), IO::STATUS_READY);

    // A stream read keeps the normal bucket waiting again.
    alignas(32) char buffer[32];
    Read(*streams[0], buffer, 32);
    Read(normal, buffer, 32);
    // Only the stream read runs in this pass. The next one completes it and then starts the normal
    // read, which brings the count to 2.
    worker.ProcessBuckets();
    EXPECT_EQ(drive.ReadCount(), 1);
    worker.ProcessBuckets();
    EXPECT_EQ(drive.ReadCount(), 2);
}

TEST_F(MediaWorkerTest, TheNormalBucketServesOneJobPerPassInQueueOrder)
{
    MediaFile files[3];
    for (int i = 0; i < 3; ++i)
    {
        const std::string name = "./n" + std::to_string(i);
        AddFile(name);
        Open(files[i], name.c_str(), MediaObject::PRIORITY_NORMAL);
    }
    // After pass 0 only file 0 has a size, after pass 1 files 0 and 1, after pass 2 all three. The
    // fourth pass is needed to tell the last file its result.
    for (int pass = 0; pass < 3; ++pass)
    {
        worker.ProcessBuckets();
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(files[i].GetSize(), i <= pass ? 100 : -1) << "pass " << pass << " file " << i;
    }
    worker.ProcessBuckets();
    for (MediaFile& file : files)
        EXPECT_EQ(file.GetStatus(), IO::STATUS_READY);
}

TEST_F(MediaWorkerTest, AnAbortLeavesTheObjectReadyEvenAfterAnError)
{
    AddFile("./a");
    MediaFile file;
    Open(file, "./a", MediaObject::PRIORITY_NORMAL);
    worker.ProcessBuckets();
    worker.ProcessBuckets();
    ASSERT_EQ(file.GetStatus(), IO::STATUS_READY);

    drive.FailRead(0, DVD_RESULT_FATAL_ERROR);
    alignas(32) char buffer[32];
    Read(file, buffer, 32);
    worker.ProcessBuckets(); // the read fails; the object is not told yet
    EXPECT_EQ(file.error.errCode, IO::ERR_READ_FAIL);
    // The abort arrives between the failure and the pass that would report it, so the pending
    // error is dropped and the file is ready as soon as the parse returns.
    Simple(file, IO::MEDIA_CMD_FILE_ABORT);
    EXPECT_EQ(file.GetStatus(), IO::STATUS_READY);

    // An abort with nothing to drop ends too, and so does one whose task had not
    // reached the queue: that task is dropped.
    Simple(file, IO::MEDIA_CMD_FILE_ABORT);
    EXPECT_EQ(file.GetStatus(), IO::STATUS_READY);
    Read(file, buffer, 32);
    Simple(file, IO::MEDIA_CMD_FILE_ABORT);
    EXPECT_EQ(file.GetStatus(), IO::STATUS_READY);
    // Two passes would be enough to start and report a read that had survived the abort; the count
    // stays at the one that failed.
    worker.ProcessBuckets();
    worker.ProcessBuckets();
    EXPECT_EQ(drive.ReadCount(), 1) << "the dropped read never starts";
}

TEST_F(MediaWorkerTest, RequestsForAFileWithoutAJobEndAtOnceWithAnError)
{
    const struct
    {
        IO::enMediaCmdType type;
        IO::enErrorCode code;
    } cases[] = {
        {IO::MEDIA_CMD_FILE_READDATA, IO::ERR_READ_FAIL},
        {IO::MEDIA_CMD_FILE_SEEK, IO::ERR_SEEK_FAIL},
        {IO::MEDIA_CMD_FILE_CLOSE, IO::ERR_CLOSE_FAIL},
        {IO::MEDIA_CMD_FILE_WRITEDATA, IO::ERR_WRITE_FAIL},
    };
    for (const auto& c : cases)
    {
        // A file that was never opened has no job, so the parser itself ends the request with the
        // code that matches its type, and no pass is run before the check.
        MediaFile file;
        Simple(file, c.type);
        EXPECT_EQ(file.GetStatus(), IO::STATUS_ERROR) << std::hex << c.type;
        EXPECT_EQ(file.error.errCode, c.code) << std::hex << c.type;
    }
}

TEST_F(MediaWorkerTest, OpensBeyondTheBucketOrOfUnknownPriorityFail)
{
    AddFile("./f");
    // One file more than the stream bucket holds. The last open fails in the parser, and the
    // passes below show that the accepted ones still finish.
    std::unique_ptr<MediaFile> files[IO::MediaThreadLFS::kStreamJobs + 1];
    for (auto& file : files)
    {
        file = std::make_unique<MediaFile>();
        Open(*file, "./f", MediaObject::PRIORITY_STREAM);
    }
    EXPECT_EQ(files[IO::MediaThreadLFS::kStreamJobs]->GetStatus(), IO::STATUS_ERROR);
    EXPECT_EQ(files[IO::MediaThreadLFS::kStreamJobs]->error.errCode, IO::ERR_OPEN_FAIL);

    MediaFile odd;
    // No bucket serves this priority, so no pass would ever reach such a job; the parser has to
    // end the open itself.
    Open(odd, "./f", MediaObject::PRIORITY_NOMORE);
    EXPECT_EQ(odd.GetStatus(), IO::STATUS_ERROR) << "not left busy for ever";
    EXPECT_EQ(odd.error.errCode, IO::ERR_OPEN_FAIL);
    worker.ProcessBuckets();
    worker.ProcessBuckets();
    for (int i = 0; i < IO::MediaThreadLFS::kStreamJobs; ++i)
        EXPECT_EQ(files[i]->GetStatus(), IO::STATUS_READY) << i;
    for (int i = 0; i < IO::MediaThreadLFS::kStreamJobs; ++i)
        Simple(*files[i], IO::MEDIA_CMD_FILE_CLOSE);
    worker.ProcessBuckets();
    worker.ProcessBuckets();
    EXPECT_EQ(drive.OpenFiles(), 0);
}

TEST_F(MediaWorkerTest, WritesAreRefusedOnTheReadOnlyDisc)
{
    AddFile("./w");
    MediaFile file;
    Open(file, "./w", MediaObject::PRIORITY_NORMAL);
    worker.ProcessBuckets();
    worker.ProcessBuckets();
    // The file has a job, so this write goes through the buckets and its error is read after two
    // passes. The job survives the refusal, and the close that follows succeeds.
    Simple(file, IO::MEDIA_CMD_FILE_WRITEDATA);
    worker.ProcessBuckets();
    worker.ProcessBuckets();
    EXPECT_EQ(file.GetStatus(), IO::STATUS_ERROR);
    EXPECT_EQ(file.error.errCode, IO::ERR_WRITE_FAIL);
    EXPECT_EQ(drive.OpenFiles(), 1) << "the file stays open";
    Simple(file, IO::MEDIA_CMD_FILE_CLOSE);
    worker.ProcessBuckets();
    worker.ProcessBuckets();
    EXPECT_EQ(file.GetStatus(), IO::STATUS_READY);
    EXPECT_EQ(file.mediaData, nullptr);
    EXPECT_EQ(drive.OpenFiles(), 0);
}

} // namespace
