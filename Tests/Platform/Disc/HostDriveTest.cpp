/*
 * Checks disc access backed by host files: how a read divides into copied bytes and a zero tail,
 * when completion is reported, and which paths open. The split is first tried as plain arithmetic
 * through PlanRead, then through HostDrive reads of files in a temporary directory, and then the
 * DVD calls are shown to reach whichever drive SetDrive installed. The fixture's tests share one
 * global completion record, which the callback fills in. A file must be open before it is read or
 * sought.
 */
#include "Platform/Disc/HostDrive.h"

#include "Tests/fixtures/DiscCompletion.h"
#include "Tests/fixtures/TempDir.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstring>
#include <vector>

namespace {

TEST(DiscPlanRead, AFileFillsWholeUnitsWithAZeroTail)
{
    struct Case
    {
        uint32_t fileLength;
        int32_t offset, length;
        int32_t copy, zero;
    };
    // A read ends at the asked end or at the file length rounded up to 32 bytes, whichever comes
    // first. For length 100, offset 84 and 32 bytes asked, the end is 116: 16 bytes are copied up
    // to 100 and 16 zeros follow. A negative offset or length yields nothing.
    const Case cases[] = {
        {33, 0, 64, 33, 31},  // the last unit's tail reads as zeros
        {33, 0, 33, 33, 0},   // no more than asked
        {33, 0, 128, 33, 31}, // nothing past the last unit: short
        {64, 0, 64, 64, 0},
        {33, 32, 32, 1, 31},
        {33, 40, 32, 0, 24}, // inside the tail
        {33, 64, 32, 0, 0},  // past the file
        {0, 0, 32, 0, 0},
        {100, 84, 32, 16, 16},
        {33, -4, 32, 0, 0},
        {33, 0, -32, 0, 0},
    };
    for (const Case& c : cases)
    {
        const Disc::ReadExtent e = Disc::PlanRead(c.fileLength, c.offset, c.length);
        EXPECT_EQ(e.copy, c.copy) << c.fileLength << " " << c.offset << " " << c.length;
        EXPECT_EQ(e.zero, c.zero) << c.fileLength << " " << c.offset << " " << c.length;
    }
}

using Fixtures::g_discCompletion;
using Fixtures::RecordDiscCompletion;

class HostDriveTest : public ::testing::Test
{
protected:
    // The tests expect exact call counts, so each starts from a blank record.
    void SetUp() override { g_discCompletion = {}; }

    // Reads at offset into a buffer of 0xEE bytes; returns the buffer.
    std::vector<unsigned char> Read(DVDFileInfo& file, int32_t length, int32_t offset, size_t bufferSize = 128)
    {
        // The filler is neither zero nor left by chance, so a zeroed tail can be told from bytes
        // the read never touched.
        std::vector<unsigned char> buffer(bufferSize, 0xEE);
        EXPECT_TRUE(drive.ReadAsync(&file, buffer.data(), length, offset, RecordDiscCompletion, 2));
        // This holds only because the completion runs inside ReadAsync; a drive that completed
        // later would need a wait here.
        EXPECT_EQ(g_discCompletion.file, &file);
        return buffer;
    }

    Fixtures::TempDir dir;
    Disc::HostDrive drive;
};

TEST_F(HostDriveTest, AReadOfAShortFileReportsTheWholeUnitWithZeros)
{
    const std::vector<unsigned char> bytes = Fixtures::PatternBytes(33);
    DVDFileInfo file;
    ASSERT_TRUE(drive.Open(dir.Write("a.bin", bytes).c_str(), &file));
    EXPECT_EQ(file.length, 33u);

    std::vector<unsigned char> buffer = Read(file, 64, 0);
    EXPECT_EQ(g_discCompletion.calls, 1) << "the host drive completes before the call returns";
    EXPECT_EQ(g_discCompletion.result, 64);
    EXPECT_EQ(std::memcmp(buffer.data(), bytes.data(), 33), 0);
    for (int i = 33; i < 64; ++i)
        EXPECT_EQ(buffer[i], 0) << i;
    EXPECT_EQ(buffer[64], 0xEE) << "nothing past the asked length";
    EXPECT_EQ(file.cb.state, DVD_STATE_END);

    // An odd length is not rounded up: all 33 bytes come from the file and byte 33 keeps its
    // filler.
    buffer = Read(file, 33, 0);
    EXPECT_EQ(g_discCompletion.result, 33);
    EXPECT_EQ(buffer[33], 0xEE);

    Read(file, 128, 0);
    EXPECT_EQ(g_discCompletion.result, 64) << "a read past the last unit comes out short";

    // One file byte is left at offset 32, so the result of 32 is that byte and 31 zeros.
    buffer = Read(file, 32, 32);
    EXPECT_EQ(g_discCompletion.result, 32);
    EXPECT_EQ(buffer[0], bytes[32]);
    EXPECT_EQ(buffer[1], 0);
    EXPECT_TRUE(drive.Close(&file));
}

TEST_F(HostDriveTest, OpensOnlyRegularFilesAndRefusesRequestsWithoutOne)
{
    DVDFileInfo file;
    EXPECT_FALSE(drive.Open((dir.path / "missing").c_str(), &file));
    EXPECT_FALSE(drive.Open(dir.path.c_str(), &file)) << "a directory is no disc file";
    EXPECT_FALSE(drive.Open(nullptr, &file));

    // With a file properly open, the next three refusals can come only from the negative offset,
    // the negative length and the null buffer.
    ASSERT_TRUE(drive.Open(dir.Write("b.bin", Fixtures::PatternBytes(64)).c_str(), &file));
    unsigned char buffer[64];
    EXPECT_FALSE(drive.ReadAsync(&file, buffer, 32, -32, RecordDiscCompletion, 2));
    EXPECT_FALSE(drive.ReadAsync(&file, buffer, -1, 0, RecordDiscCompletion, 2));
    EXPECT_FALSE(drive.ReadAsync(&file, nullptr, 32, 0, RecordDiscCompletion, 2));
    EXPECT_TRUE(drive.Close(&file));
    EXPECT_FALSE(drive.Close(&file)) << "a closed file does not close again";
    EXPECT_FALSE(drive.ReadAsync(&file, buffer, 32, 0, RecordDiscCompletion, 2));
    EXPECT_FALSE(drive.SeekAsync(&file, 0, RecordDiscCompletion, 2));
    // The record is not reset within the test, so this covers every refused read and seek above.
    EXPECT_EQ(g_discCompletion.calls, 0) << "a request that does not start never completes";
}

TEST_F(HostDriveTest, SeeksCompleteWithGoodAndTheDriveIsAlwaysReady)
{
    DVDFileInfo file;
    ASSERT_TRUE(drive.Open(dir.Write("c.bin", Fixtures::PatternBytes(100)).c_str(), &file));
    EXPECT_TRUE(drive.SeekAsync(&file, 64, RecordDiscCompletion, 2));
    EXPECT_EQ(g_discCompletion.calls, 1);
    EXPECT_EQ(g_discCompletion.result, DVD_RESULT_GOOD);
    EXPECT_FALSE(drive.SeekAsync(&file, -1, RecordDiscCompletion, 2));
    EXPECT_EQ(drive.GetDriveStatus(), DVD_STATE_END);
    EXPECT_EQ(drive.GetCommandBlockStatus(&file.cb), DVD_STATE_END);
    // The seek already completed inside its call, so there is nothing left to cancel.
    EXPECT_EQ(drive.Cancel(&file.cb), 0);
    EXPECT_TRUE(drive.Close(&file));
}

TEST(DiscDrive, TheCallsGoToTheInstalledDrive)
{
    Fixtures::TempDir dir;
    const std::string path = dir.Write("d.bin", Fixtures::PatternBytes(40));

    // Forwards to the real Open after counting, so the file can still be read and closed as usual.
    class CountingDrive : public Disc::HostDrive
    {
    public:
        bool Open(const char* p, DVDFileInfo* f) override
        {
            ++opens;
            return HostDrive::Open(p, f);
        }
        int opens = 0;
    } counting;

    DVDFileInfo file;
    Disc::SetDrive(&counting);
    EXPECT_TRUE(DVDOpen(path.c_str(), &file));
    EXPECT_TRUE(DVDClose(&file));
    // Null brings the host drive back. It must happen before the test ends, because the installed
    // pointer refers to a local object.
    Disc::SetDrive(nullptr);
    EXPECT_EQ(counting.opens, 1);
    EXPECT_TRUE(DVDOpen(path.c_str(), &file)) << "the host drive again";
    EXPECT_EQ(counting.opens, 1);
    EXPECT_TRUE(DVDClose(&file));
}

TEST(HostDrive, OpensOnlyRegularFilesAndSaysWhyNot)
{
    Fixtures::TempDir temp;
    const std::string regular = temp.Write("file.bin", Fixtures::PatternBytes(40));
    const std::string fifo = (temp.path / "fifo").string();
    // A plain read-only open of a FIFO waits for a writer, and none comes here, so Open must
    // refuse it without blocking.
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const struct
    {
        std::string path;
        Host::FileFailure failure;
    } cases[] = {
        {regular, Host::FileFailure::NONE},
        {fifo, Host::FileFailure::FIFO},
        {temp.path.string(), Host::FileFailure::DIRECTORY},
        {(temp.path / "missing").string(), Host::FileFailure::NOT_FOUND},
    };
    Disc::HostDrive drive;
    for (const auto& c : cases)
    {
        DVDFileInfo file;
        EXPECT_EQ(drive.Open(c.path.c_str(), &file), c.failure == Host::FileFailure::NONE) << c.path;
        EXPECT_EQ(file.openFailure, c.failure) << c.path;
        // A hostFile of zero or more marks an open file, so refused paths skip the length check
        // and the close.
        if (file.hostFile >= 0)
        {
            EXPECT_EQ(file.length, 40u);
            drive.Close(&file);
        }
    }
}

} // namespace
