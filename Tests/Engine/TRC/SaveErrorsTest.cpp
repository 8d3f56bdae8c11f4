/*
 * Puts the save service through failed reads and writes, short quotas and a pending shutdown, and
 * checks what the caller, the player and the disk see afterwards. A request goes in through the
 * service, Run steps the module until it is idle, and then the codes passed to Record, the queued
 * error box and the directory are compared. Results, the box queue and the shutdown flags outlive
 * a single request, so loops reset what they use before each case. Tests that need existing slot
 * files call BootCheck first.
 */
#include "Engine/TRC/SaveData.h"

#include "Tests/Engine/TRC/SaveServiceFixture.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

using Fixtures::SaveServiceTest;

// Counts the process's descriptors through Linux's /proc. The iterator's own descriptor is open
// while it walks and is counted too, so the number means something only when compared with another
// call's.
int OpenFileCount()
{
    int count = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/fd"))
        ++count;
    return count;
}

TEST_F(SaveServiceTest, AFailedWriteShowsItsBoxFailsWith7AndLeavesTheSlotAndNoCopy)
{
    // Where box is false the type column is not compared; those results must fail without queueing
    // a box at all.
    struct Case
    {
        int32_t result;
        bool box;
        TRC::eSaveErrorMsgBoxType type;
    } const cases[] = {
        {NAND_RESULT_ALLOC_FAILED, true, TRC::eSEMBT_NAND11},
        {NAND_RESULT_BUSY, true, TRC::eSEMBT_NAND11},
        {NAND_RESULT_CORRUPT, true, TRC::eSEMBT_NAND08},
        {NAND_RESULT_ECC_CRIT, true, TRC::eSEMBT_NAND07},
        {NAND_RESULT_MAXBLOCKS, true, TRC::eSEMBT_NAND05},
        {NAND_RESULT_MAXFILES, true, TRC::eSEMBT_NAND06},
        {NAND_RESULT_AUTHENTICATION, true, TRC::eSEMBT_NAND07},
        {NAND_RESULT_ACCESS, false, TRC::eSEMBT_NAND02},
        {NAND_RESULT_INVALID, false, TRC::eSEMBT_NAND02},
        {NAND_RESULT_FATAL_ERROR, false, TRC::eSEMBT_NAND02},
    };
    BootCheck();
    Save(1, Payload(1), GameHeader(1, 1));
    // The failing save below carries payload 2 and another header, so a slot overwritten even in
    // part would differ from this image.
    const std::vector<unsigned char> before = Bytes("default1.sav");
    for (const Case& c : cases)
    {
        // Each result is injected with both values of the flag, and the outcome must be the same.
        for (bool atIssue : {false, true})
        {
            // Record appends to a static list, so codes of the previous pass would otherwise break
            // the exact comparison below.
            results.clear();
            TRC::MsgBoxManager::Instance() = TRC::MsgBoxManager();
            NANDHostFailNext(NAND_OP_WRITE, c.result, 1, atIssue);
            Save(1, Payload(2), GameHeader(2, 2));
            EXPECT_EQ(results, std::vector<int>{TRC::SAVELOAD_FAILED}) << c.result;
            EXPECT_EQ(TRC::MsgBoxManager::Instance().queueSize, c.box ? 1 : 0) << c.result;
            // Reads as "if a box is expected, it is this type". The queue size check above already
            // covers the rows without one.
            EXPECT_TRUE(!c.box || BoxQueued(c.type)) << c.result;
            EXPECT_EQ(Bytes("default1.sav"), before) << c.result;
            // The full directory listing is compared, so a leftover temporary file under any name
            // fails the test.
            EXPECT_EQ(Names(), (std::vector<std::string>{"banner.bin", "default1.sav", "default2.sav",
                                                         "default3.sav"}))
                << "the safe write's copy is cancelled after " << c.result;
        }
    }
}

TEST_F(SaveServiceTest, AFailedReadClosesTheSlotFile)
{
    BootCheck();
    Save(2, Payload(4), GameHeader(1, 1));
    // Failing the open covers the path where no slot file was obtained; failing the read covers
    // the one where an open file has to be released.
    for (const NANDHostOp op : {NAND_OP_READ, NAND_OP_OPEN})
    {
        for (int32_t result : {NAND_RESULT_ACCESS, NAND_RESULT_ECC_CRIT})
        {
            results.clear();
            TRC::MsgBoxManager::Instance() = TRC::MsgBoxManager();
            // Taken before the request, so the later count must come back to the same number; a
            // handle leaked on the error path would make it one higher.
            const int open = OpenFileCount();
            NANDHostFailNext(op, result);
            std::vector<char> back(kPayloadSize);
            service.LoadData(2, back.data(), kPayloadSize, Record);
            Run();
            EXPECT_EQ(results, std::vector<int>{TRC::SAVELOAD_FAILED}) << op << " " << result;
            EXPECT_EQ(OpenFileCount(), open) << op << " " << result;
            // The equality checks both directions: the ECC failure must queue this box, and the
            // access failure must not.
            EXPECT_EQ(BoxQueued(TRC::eSEMBT_NAND07), result == NAND_RESULT_ECC_CRIT);
        }
    }
}

TEST_F(SaveServiceTest, TooLittleSpaceAtStartUpShowsItsBoxReports2Then7AndSwitchesSavingOff)
{
    // The quota gives the shortage to simulate. With 5 blocks and 3 files both short, the blocks
    // box wins, so a single box type is expected per row.
    struct Case
    {
        uint32_t blocks, files;
        TRC::eSaveErrorMsgBoxType box;
    } const cases[] = {
        {5, 0, TRC::eSEMBT_NAND02},  // blocks short
        {0, 3, TRC::eSEMBT_NAND03},  // files short
        {5, 3, TRC::eSEMBT_NAND02},  // both: the blocks box
    };
    for (const Case& c : cases)
    {
        results.clear();
        TRC::MsgBoxManager::Instance() = TRC::MsgBoxManager();
        NANDHostSetQuota(c.blocks, c.files);
        service.StartBootupCheck(Record);
        // The previous pass ended with saving switched off, so from the second row on this shows
        // that starting the check turns it on again.
        EXPECT_TRUE(service.saveEnabled);
        Run();
        // One request calls back twice: first with the reason, then with the final failure. A
        // caller must not take the first code as the end.
        EXPECT_EQ(results, (std::vector<int>{TRC::SAVELOAD_NO_SPACE, TRC::SAVELOAD_FAILED}));
        EXPECT_TRUE(BoxQueued(c.box));
        EXPECT_FALSE(service.saveEnabled);
        EXPECT_TRUE(Names().empty()) << "nothing was written";
    }
}

TEST_F(SaveServiceTest, TheSpaceCheckAnswersForANewSlotFileAndTellsTheUserInterface)
{
    // Static, so that the lambda below can reach it without a capture. It therefore survives a
    // repeated run of the test and is cleared first.
    static std::vector<bool> events;
    events.clear();
    TRC::g_saveData.checkSaveEvent = [](bool successful) { events.push_back(successful); };
    BootCheck();

    service.CheckSpace(1, kPayloadSize, Record); // the file exists
    Run();
    // With its file gone, slot 2 makes the next check count the space for creating one.
    std::filesystem::remove(saveDir + "/default2.sav");
    service.CheckSpace(2, kPayloadSize, Record); // room for a new one
    Run();
    NANDHostSetQuota(1, 0);
    service.CheckSpace(2, kPayloadSize, Record); // no room
    Run();
    EXPECT_EQ(results, (std::vector<int>{TRC::SAVELOAD_DONE, TRC::SAVELOAD_DONE, TRC::SAVELOAD_NO_SPACE}));
    // The event differs from the result code: the second check ends in SAVELOAD_DONE, yet the
    // event gets false because the slot file does not exist. True came only for the file already
    // there.
    EXPECT_EQ(events, (std::vector<bool>{true, false, false}));
    EXPECT_TRUE(BoxQueued(TRC::eSEMBT_NAND02));
    EXPECT_FALSE(service.saveEnabled);
}

TEST_F(SaveServiceTest, ErrorBoxAnswersGoOnOrLeaveTheProgram)
{
    using Response = TRC::TRCMsgBox::ResponseType;
    struct Case
    {
        TRC::eSaveErrorMsgBoxType type;
        Response answer;
        const std::atomic<bool>* target; // null: the program goes on
    } const cases[] = {
        {TRC::eSEMBT_NAND02, TRC::TRCMsgBox::Response_Yes, nullptr},
        {TRC::eSEMBT_NAND02, TRC::TRCMsgBox::Response_No, &TRC::dataMgrOnShutdown},
        {TRC::eSEMBT_NAND03, TRC::TRCMsgBox::Response_No, &TRC::dataMgrOnShutdown},
        {TRC::eSEMBT_NAND03, TRC::TRCMsgBox::Response_Preempted, nullptr},
        {TRC::eSEMBT_NAND05, TRC::TRCMsgBox::Response_OK, &TRC::wiiMenuOnShutdown},
        {TRC::eSEMBT_NAND06, TRC::TRCMsgBox::Response_OK, &TRC::wiiMenuOnShutdown},
        {TRC::eSEMBT_NAND06, TRC::TRCMsgBox::Response_Preempted, nullptr},
    };
    for (const Case& c : cases)
    {
        // A pending shutdown would carry over into the next row and make a "goes on" answer look
        // like a request to leave.
        TRC::ClearShutdown();
        TRC::SaveErrorMsgBox box;
        box.Init(c.type);
        EXPECT_EQ(box.image, TRC::TRCMsgBox::Image_Danger);
        EXPECT_EQ(box.inputType, TRC::TRCMsgBox::InputTypePrimary);
        box.Close(c.answer);
        EXPECT_EQ(TRC::IsShutdownInProgress(), c.target != nullptr) << c.type << " " << c.answer;
        // The in-progress check above cannot tell the targets apart, so the flag of the expected
        // one is read as well.
        EXPECT_TRUE(!c.target || c.target->load()) << c.type;
    }

    TRC::SaveErrorMsgBox status;
    status.Init(TRC::eSEMBT_NAND02);
    // A second Init on the same box changes the prompt to no buttons but leaves the yes text of
    // the first type, so a text may be stale when the prompt does not use it.
    status.Init(TRC::eSEMBT_NAND08);
    EXPECT_EQ(status.promptType, TRC::TRCMsgBox::Button_None);
    EXPECT_EQ(status.msgType, TRC::TRCMsgBox::MsgType_SaveLoad_Status);
    EXPECT_STREQ(status.yesText, "=MNUS_SAVELOAD_WII_CONTINUE") << "texts a type does not set are kept";
}

TEST_F(SaveServiceTest, DuringAShutdownReadsAndChecksStartNothing)
{
    // Sets the shutdown pending without carrying it out; the fixture's TearDown clears it again.
    TRC::PowerCallback();
    std::vector<char> back(16);
    service.StartBootupCheck(Record);
    service.EnumerateFiles(Record);
    service.LoadData(1, back.data(), 16, Record);
    service.CheckSpace(1, 16, Record);
    // No Run comes before this, so the service must be idle straight after the calls. The callback
    // is not told of the refusal either, as the empty results show.
    EXPECT_FALSE(service.IsSaveSystemBusy());
    EXPECT_TRUE(results.empty());
    EXPECT_TRUE(Names().empty());
}

} // namespace
