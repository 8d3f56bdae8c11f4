/*
 * Checks that the fake disc drive opens, serves, delays, fails and cancels reads as its scripted
 * state demands. Each test starts with a fresh drive that holds one file of 100 patterned bytes.
 * Reads report to a completion callback that fills one global record, which the tests inspect for
 * the number of calls and the last result. A read either completes inside `ReadAsync` or waits
 * until the drive is ready again or the read is cancelled.
 */
#include "Platform/Disc/FakeDrive.h"

#include "Tests/fixtures/DiscCompletion.h"
#include "Tests/fixtures/TempDir.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

using Fixtures::g_discCompletion;
using Fixtures::RecordDiscCompletion;

class FakeDriveTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The record is global and would otherwise carry the previous test's calls into this one.
        g_discCompletion = {};
        bytes = Fixtures::PatternBytes(100);
        drive.AddFile("disc/file", bytes);
    }

    std::vector<unsigned char> bytes;
    Disc::FakeDrive drive;
};

TEST_F(FakeDriveTest, EachDriveStateOpensReadsOrWaitsAsTheDiscWould)
{
    struct Case
    {
        int32_t state;
        bool opens;
        bool readWaits;
        int32_t readResult; // when the read does not wait
    };
    // Opening and reading are judged separately: with the cover open a file still opens but its
    // read waits, while a fatal error refuses the open and completes the read at once with the
    // error. In waiting rows the last column is not used.
    const Case cases[] = {
        {DVD_STATE_END, true, false, 64},
        {DVD_STATE_NO_DISK, false, true, 0},
        {DVD_STATE_WRONG_DISK, false, true, 0},
        {DVD_STATE_COVER_OPEN, true, true, 0},
        {DVD_STATE_MOTOR_STOPPED, true, true, 0},
        {DVD_STATE_RETRY, true, true, 0},
        {DVD_STATE_FATAL_ERROR, false, false, DVD_RESULT_FATAL_ERROR},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.state);
        g_discCompletion = {};
        drive.SetState(c.state);
        DVDFileInfo probe;
        EXPECT_EQ(drive.Open("disc/file", &probe), c.opens);
        if (c.opens)
            drive.Close(&probe);

        // Some states refuse to open a file, so it is opened while the drive is ready and the
        // state is set afterwards, just before the read.
        drive.SetState(DVD_STATE_END);
        DVDFileInfo file;
        ASSERT_TRUE(drive.Open("disc/file", &file));
        drive.SetState(c.state);
        unsigned char buffer[64];
        ASSERT_TRUE(drive.ReadAsync(&file, buffer, 64, 0, RecordDiscCompletion, 1));
        EXPECT_EQ(drive.GetDriveStatus(), c.state);
        if (c.readWaits)
        {
            EXPECT_EQ(g_discCompletion.calls, 0);
            EXPECT_EQ(drive.GetCommandBlockStatus(&file.cb), DVD_STATE_WAITING);
            drive.SetState(DVD_STATE_END);
            EXPECT_EQ(drive.GetCommandBlockStatus(&file.cb), DVD_STATE_END) << "served once the drive is ready";
            EXPECT_EQ(g_discCompletion.result, 64);
        }
        else
            EXPECT_EQ(g_discCompletion.result, c.readResult);
        // Holds for both kinds of row: a read that had to wait also completes exactly once.
        EXPECT_EQ(g_discCompletion.calls, 1);
        drive.SetState(DVD_STATE_END);
        EXPECT_TRUE(drive.Close(&file));
    }
}

TEST_F(FakeDriveTest, AStateHeldForSomeQueriesClearsByItself)
{
    // The 2 counts status queries: two report the missing disc and the third finds the drive
    // ready.
    drive.SetState(DVD_STATE_NO_DISK, 2);
    EXPECT_EQ(drive.GetDriveStatus(), DVD_STATE_NO_DISK);
    EXPECT_EQ(drive.GetDriveStatus(), DVD_STATE_NO_DISK);
    EXPECT_EQ(drive.GetDriveStatus(), DVD_STATE_END);
    EXPECT_EQ(drive.StatusQueryCount(), 3);
}

TEST_F(FakeDriveTest, CancelEndsAWaitingRequestAndItNeverArrives)
{
    DVDFileInfo file;
    ASSERT_TRUE(drive.Open("disc/file", &file));
    drive.SetState(DVD_STATE_MOTOR_STOPPED);
    unsigned char buffer[64];
    // The fill marks bytes that no read has touched.
    std::memset(buffer, 0xEE, sizeof buffer);
    ASSERT_TRUE(drive.ReadAsync(&file, buffer, 64, 0, RecordDiscCompletion, 2));
    EXPECT_EQ(drive.Cancel(&file.cb), 0);
    EXPECT_EQ(g_discCompletion.calls, 1);
    EXPECT_EQ(g_discCompletion.result, DVD_RESULT_CANCELED);
    EXPECT_EQ(file.cb.state, DVD_STATE_CANCELED);
    drive.SetState(DVD_STATE_END);
    // With the drive ready again, a request that was still held would have its chance to arrive
    // here.
    drive.GetDriveStatus();
    EXPECT_EQ(g_discCompletion.calls, 1);
    EXPECT_EQ(buffer[0], 0xEE) << "a cancelled read writes nothing";
}

TEST_F(FakeDriveTest, ChosenReadsFailOrComeOutShort)
{
    // Reads are numbered from 0, so the second comes out 16 bytes long and the third fails; the
    // first and fourth are untouched.
    drive.FailRead(1, 16);
    drive.FailRead(2, DVD_RESULT_FATAL_ERROR);
    DVDFileInfo file;
    ASSERT_TRUE(drive.Open("disc/file", &file));
    unsigned char buffer[64];

    const int32_t expected[] = {64, 16, DVD_RESULT_FATAL_ERROR, 64};
    for (int call = 0; call < 4; ++call)
    {
        std::memset(buffer, 0xEE, sizeof buffer);
        ASSERT_TRUE(drive.ReadAsync(&file, buffer, 64, 0, RecordDiscCompletion, 2));
        EXPECT_EQ(g_discCompletion.result, expected[call]) << call;
        if (expected[call] > 0)
        {
            EXPECT_EQ(std::memcmp(buffer, bytes.data(), static_cast<size_t>(expected[call])), 0) << call;
            if (expected[call] < 64)
            {
                EXPECT_EQ(buffer[expected[call]], 0xEE) << "only the reported bytes arrive";
            }
        }
        else
        {
            EXPECT_EQ(buffer[0], 0xEE) << call;
        }
    }
    EXPECT_EQ(drive.ReadCount(), 4);
    EXPECT_EQ(drive.LastReadPriority(), 2);
}

TEST_F(FakeDriveTest, ServesTheSameUnitsAsTheHostDrive)
{
    DVDFileInfo file;
    ASSERT_TRUE(drive.Open("disc/file", &file));
    unsigned char buffer[64];
    // The file has 36 bytes left at offset 64, yet 64 are reported: its length counts as rounded
    // up to units of 32, and 100 bytes become 128. The last 28 bytes arrive as zeros.
    ASSERT_TRUE(drive.ReadAsync(&file, buffer, 64, 64, RecordDiscCompletion, 2));
    EXPECT_EQ(g_discCompletion.result, 64) << "100 bytes fill four units";
    EXPECT_EQ(std::memcmp(buffer, bytes.data() + 64, 36), 0);
    for (int i = 36; i < 64; ++i)
        EXPECT_EQ(buffer[i], 0) << i;
    EXPECT_FALSE(drive.Open("disc/other", &file));
}

} // namespace
