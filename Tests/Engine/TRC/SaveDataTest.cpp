/*
 * Checks the save service by comparing the files it writes, byte for byte, with images built by
 * the test. A request such as SaveData or LoadData is started, Run carries it to its end or to a
 * question for the player, and the Record callback puts its outcome in results. A damaged slot
 * gives no result until its message box is answered, so empty results together with a queued box
 * mean a request that waits. Other tests change or delete slot files behind the service's back to
 * see how it takes them on the next request.
 */
#include "Engine/TRC/SaveData.h"

#include "Tests/Engine/TRC/SaveServiceFixture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <string>
#include <vector>

namespace {

using Fixtures::SaveServiceTest;
using TRC::SaveDataHeader;

TEST(SaveDataHeader, TheCRCIsTheStandardOneAndAnEmptyHeaderIsVersion3Empty)
{
    // The well-known check value of CRC-32 for these nine digits. The expected CRCs below are
    // computed with the same function, so this line ties them to the standard.
    EXPECT_EQ(OSCalcCRC32("123456789", 9), 0xCBF43926u);

    const SaveDataHeader empty = TRC::EmptySaveDataHeader();
    EXPECT_EQ(empty.version, 3);
    EXPECT_EQ(empty.empty, 1);
    const unsigned char first4[] = {3, 1, 0, 0};
    EXPECT_EQ(empty.headerCRC, OSCalcCRC32(first4, 4));
    EXPECT_EQ(empty.saveDataCRC, 0u);

    // Stored big-endian at fixed offsets; the header CRC covers the first four bytes only.
    SaveDataHeader header = empty;
    header.sceneIdx = 7;
    header.happinessPoints = 0x11223344;
    header.saveDataCRC = 0xA1B2C3D4;
    header.headerCRC = header.CalculateHeaderCRC();
    // The header takes 24 bytes, of which the first 20 are compared here: happinessPoints starts
    // at offset 12 and saveDataCRC at 16. The header CRC is checked by its value further down.
    unsigned char bytes[24];
    std::memcpy(bytes, &header, sizeof bytes);
    const unsigned char expected[] = {3, 1, 7, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x11, 0x22, 0x33, 0x44, 0xA1, 0xB2, 0xC3, 0xD4};
    EXPECT_EQ(std::memcmp(bytes, expected, sizeof expected), 0);
    const unsigned char changed[] = {3, 1, 7, 0};
    EXPECT_EQ(header.headerCRC, OSCalcCRC32(changed, 4));
    // lives lies at offset 9, beyond the four covered bytes, so the stored CRC still matches
    // without being computed again.
    header.lives = 9;
    EXPECT_EQ(header.headerCRC, header.CalculateHeaderCRC()) << "later bytes are not covered";
}

TEST_F(SaveServiceTest, TheStartUpCheckCreatesTheEmptySlotsAndThenTheBanner)
{
    service.StartBootupCheck(Record);
    // Frame by frame: the banner appears only after the three slot files are whole.
    for (int frame = 0; frame < 1000 && service.IsSaveSystemBusy(); ++frame)
    {
        // Lets outstanding file work finish before the next step, so that the files looked at
        // after each update are not in the middle of a write.
        NANDHostWaitIdle();
        TRC::trcModule.Update(2);
        if (Exists("banner.bin"))
        {
            for (const char* slot : {"default1.sav", "default2.sav", "default3.sav"})
                ASSERT_EQ(Bytes(slot).size(), static_cast<size_t>(kFileSize)) << slot << " before the banner";
        }
    }
    ASSERT_FALSE(service.IsSaveSystemBusy());
    EXPECT_EQ(results, std::vector<int>{TRC::SAVELOAD_DONE});

    EXPECT_EQ(Names(), (std::vector<std::string>{"banner.bin", "default1.sav", "default2.sav", "default3.sav"}));
    for (const char* slot : {"default1.sav", "default2.sav", "default3.sav"})
        EXPECT_EQ(Bytes(slot), EmptySlotImage()) << slot;
    for (int slot = 1; slot <= 3; ++slot)
    {
        ASSERT_NE(service.GetSaveDesc(slot), nullptr);
        EXPECT_EQ(service.GetSaveDesc(slot)->empty, 1);
    }
    // Slots are numbered 1 to 3; a number outside that range gives null, not the nearest slot.
    EXPECT_EQ(service.GetSaveDesc(0), nullptr);
    EXPECT_EQ(service.GetSaveDesc(4), nullptr);

    // The banner: its head, the game's comment as title, a one-space subtitle,
    // the first icon animated.
    const std::vector<unsigned char> banner = Bytes("banner.bin");
    ASSERT_EQ(banner.size(), 29344u);
    NANDBanner head;
    std::memcpy(&head, banner.data(), 160);
    EXPECT_EQ(head.signature, NAND_BANNER_SIGNATURE);
    EXPECT_EQ(head.iconSpeed & 0xF, 3);
    const std::string title = "Test Game";
    // Runs one past the title's last character to check the terminating zero as well.
    for (size_t i = 0; i <= title.size(); ++i)
        EXPECT_EQ(head.comment[0][i], i < title.size() ? title[i] : 0) << i;
    EXPECT_EQ(head.comment[1][0], ' ');
    EXPECT_EQ(head.comment[1][1], 0);
}

TEST_F(SaveServiceTest, TheStartUpCheckKeepsSlotFilesItFindsAndReadsTheirHeaders)
{
    BootCheck();
    const std::vector<char> payload = Payload(5);
    Save(2, payload, GameHeader(4, 50));
    // A single entry, from the save: BootCheck leaves nothing in results.
    ASSERT_EQ(results, std::vector<int>{TRC::SAVELOAD_DONE});
    results.clear();
    // With these two files gone and the service reset, the second check has to do both jobs in one
    // pass: create what is missing and leave the existing slot 2 alone.
    std::filesystem::remove(saveDir + "/banner.bin");
    std::filesystem::remove(saveDir + "/default3.sav");
    ResetService();
    service.Startup();

    BootCheck();
    EXPECT_EQ(Bytes("default2.sav"), SlotImage(payload, GameHeader(4, 50))) << "the save is kept";
    EXPECT_EQ(Bytes("default3.sav"), EmptySlotImage());
    EXPECT_EQ(Bytes("banner.bin").size(), 29344u);
    ASSERT_NE(service.GetSaveDesc(2), nullptr);
    EXPECT_EQ(service.GetSaveDesc(2)->empty, 0);
    // The reset service can know this value only from the header in the file.
    EXPECT_EQ(service.GetSaveDesc(2)->percentComplete, 50);
}

TEST_F(SaveServiceTest, ASaveWritesBothCRCsLoadsBackAndIsSpacedBy240Seconds)
{
    BootCheck();
    const std::vector<char> first = Payload(1);
    Save(2, first, GameHeader(3, 25));
    EXPECT_EQ(results, std::vector<int>{TRC::SAVELOAD_DONE});
    const std::vector<unsigned char> written = Bytes("default2.sav");
    EXPECT_EQ(written, SlotImage(first, GameHeader(3, 25)));
    SaveDataHeader stored;
    std::memcpy(&stored, written.data(), sizeof stored);
    EXPECT_EQ(stored.empty, 0);
    // The CRC covers the whole payload area of the slot; this payload fills it exactly.
    EXPECT_EQ(stored.saveDataCRC, OSCalcCRC32(first.data(), kPayloadSize));
    EXPECT_EQ(stored.headerCRC, stored.CalculateHeaderCRC());
    EXPECT_EQ(service.GetSaveDesc(2)->percentComplete, 25);

    results.clear();
    std::vector<char> back(kPayloadSize);
    service.LoadData(2, back.data(), kPayloadSize, Record);
    Run();
    EXPECT_EQ(results, std::vector<int>{TRC::SAVELOAD_DONE});
    EXPECT_EQ(back, first);

    // Within 240 s of the last write: nothing is written, and the caller hears so.
    results.clear();
    // The clock moves only 239 s past the first save, one second short of the interval. The load
    // in between does not count as a write.
    clock.AdvanceSeconds(239.0);
    const std::vector<char> second = Payload(2, 1000);
    service.SaveData(2, second.data(), 1000, GameHeader(3, 30), Record, false);
    Run();
    EXPECT_EQ(results, std::vector<int>{TRC::SAVELOAD_SKIPPED});
    EXPECT_EQ(Bytes("default2.sav"), written);

    // Once 240 s have passed it is written, the tail of the file zero.
    results.clear();
    // Now exactly 240 s after the first save, so the limit itself already allows a write. It also
    // shows that the skipped request did not start the interval again.
    clock.AdvanceSeconds(1.0);
    service.SaveData(2, second.data(), 1000, GameHeader(3, 30), Record, false);
    Run();
    EXPECT_EQ(results, std::vector<int>{TRC::SAVELOAD_DONE});
    // The new payload has 1000 bytes where the old one filled the slot. Nothing of the old one may
    // remain behind them.
    EXPECT_EQ(Bytes("default2.sav"), SlotImage(second, GameHeader(3, 30)));
}

TEST_F(SaveServiceTest, RequestsOutsideTheSlotsOrThePayloadAreRefused)
{
    BootCheck();
    // One byte more than a slot holds, so the requests that are too large still name memory that
    // really exists.
    const std::vector<char> payload = Payload(1, kPayloadSize + 1);
    std::vector<char> buffer(kPayloadSize + 1);
    struct Case
    {
        const char* what;
        void (*start)(TRC::SaveLoad&, std::vector<char>&);
    };
    // The cases are plain function pointers, so their lambdas cannot capture the payload. A static
    // variable can be used without capture; it is set again on each run because it points to a
    // local.
    static const std::vector<char>* data;
    data = &payload;
    const Case cases[] = {
        {"save to slot 0", [](TRC::SaveLoad& s, std::vector<char>&) {
             s.SaveData(0, data->data(), 10, TRC::EmptySaveDataHeader(), Record, false);
         }},
        {"save to slot 4", [](TRC::SaveLoad& s, std::vector<char>&) {
             s.SaveData(4, data->data(), 10, TRC::EmptySaveDataHeader(), Record, false);
         }},
        {"save of too much", [](TRC::SaveLoad& s, std::vector<char>&) {
             s.SaveData(1, data->data(), kPayloadSize + 1, TRC::EmptySaveDataHeader(), Record, false);
         }},
        {"load into too much", [](TRC::SaveLoad& s, std::vector<char>& b) {
             s.LoadData(1, b.data(), kPayloadSize + 1, Record);
         }},
        {"load of slot -1", [](TRC::SaveLoad& s, std::vector<char>& b) { s.LoadData(-1, b.data(), 10, Record); }},
        {"delete slot 9", [](TRC::SaveLoad& s, std::vector<char>&) { s.DeleteData(9, Record); }},
        {"space of slot 0", [](TRC::SaveLoad& s, std::vector<char>&) { s.CheckSpace(0, 10, Record); }},
        {"copy to slot 5", [](TRC::SaveLoad& s, std::vector<char>&) { s.CopyData(1, 5, Record); }},
    };
    const std::vector<unsigned char> before = Bytes("default1.sav");
    for (const Case& c : cases)
    {
        results.clear();
        // Without this a save could end as skipped because of the 240 s interval, which would hide
        // whether its arguments were refused.
        service.ForceNextSave();
        c.start(service, buffer);
        // No update runs in this loop: a refused request has called back with its failure before
        // it returns, and leaves nothing pending.
        EXPECT_FALSE(service.IsSaveSystemBusy()) << c.what;
        EXPECT_EQ(results, std::vector<int>{TRC::SAVELOAD_FAILED}) << c.what;
    }
    EXPECT_EQ(Bytes("default1.sav"), before);
}

TEST_F(SaveServiceTest, ADamagedPayloadShowsTheCorruptSaveBoxAndItsAnswersKeepOrDelete)
{
    // One answer to the box and what must follow from it. Yes keeps the damaged file and turns
    // saving off; No empties all three slots, not just the damaged one, and leaves saving on.
    struct Case
    {
        TRC::TRCMsgBox::ResponseType answer;
        int result;
        bool saveEnabled;
        bool slotsEmptied;
    } const cases[] = {
        {TRC::TRCMsgBox::Response_Yes, TRC::SAVELOAD_DAMAGED_KEPT, false, false},
        {TRC::TRCMsgBox::Response_No, TRC::SAVELOAD_DAMAGED_DELETED, true, true},
    };
    BootCheck();
    for (const Case& c : cases)
    {
        results.clear();
        // Assigning a fresh manager drops whatever box the previous case left in the queue.
        TRC::MsgBoxManager::Instance() = TRC::MsgBoxManager();
        const std::vector<char> payload = Payload(3);
        Save(1, payload, GameHeader(1, 10));
        // A sound save in another slot, there to show that the answer No empties it too.
        Save(3, payload, GameHeader(1, 10));
        results.clear();
        // One payload byte flipped in the file.
        std::vector<unsigned char> bytes = Bytes("default1.sav");
        // The first 24 bytes are the header, so this changes payload byte 1000. The header and its
        // own CRC stay valid, and only the payload's CRC can tell the damage.
        bytes[24 + 1000] ^= 0x40;
        temp.Write("saves/default1.sav", bytes);

        std::vector<char> back(kPayloadSize);
        service.LoadData(1, back.data(), kPayloadSize, Record);
        Run();
        EXPECT_TRUE(results.empty()) << "the request waits for the answer";
        EXPECT_NE(Reports().find("Save data CRC mismatch."), std::string::npos);
        // Run stops at the question; the box needs these two frames to get on screen before it can
        // be answered.
        Frames(2);
        ASSERT_EQ(game.shown, &TRC::g_saveData.saveErrorMsgBox);
        EXPECT_EQ(game.log.back(), "show =UI_TXT_DATA_CORRUPT");
        EXPECT_STREQ(TRC::g_saveData.saveErrorMsgBox.yesText, "=UI_TXT_DAMAGE_MC");
        EXPECT_STREQ(TRC::g_saveData.saveErrorMsgBox.noText, "=UI_TXT_CORRUPT_DATA");

        TRC::MsgBoxManager::Instance().Response(c.answer);
        Run();
        EXPECT_EQ(results, std::vector<int>{c.result});
        EXPECT_EQ(service.saveEnabled, c.saveEnabled);
        if (c.slotsEmptied)
        {
            for (const char* slot : {"default1.sav", "default2.sav", "default3.sav"})
                EXPECT_EQ(Bytes(slot), EmptySlotImage()) << slot;
        }
        else
        {
            EXPECT_EQ(Bytes("default1.sav"), bytes) << "the damaged data is kept";
        }
        // The answer Yes has turned saving off, and the next case has to save again.
        service.SetSaveEnabled(true);
    }
}

TEST_F(SaveServiceTest, EnumerationChecksHeadersOverTheirFirstFourBytesOnly)
{
    BootCheck();
    Save(1, Payload(1), GameHeader(2, 20));
    results.clear();
    // A later header byte changed: still good.
    std::vector<unsigned char> bytes = Bytes("default1.sav");
    // Byte 9 is lives, which GameHeader sets to 3; the flipped bit makes it 2.
    bytes[9] ^= 1;
    temp.Write("saves/default1.sav", bytes);
    service.EnumerateFiles(Record);
    Run();
    EXPECT_EQ(results, std::vector<int>{TRC::SAVELOAD_DONE});
    EXPECT_EQ(service.GetSaveDesc(1)->lives, 3 ^ 1);

    // A covered byte changed, or a file too short for its header: the damaged-data box.
    for (const std::vector<unsigned char>& damaged :
         {[&] { auto b = bytes; b[3] ^= 1; return b; }(), std::vector<unsigned char>(1, 3),
          std::vector<unsigned char>(20, 3)})
    {
        results.clear();
        TRC::MsgBoxManager::Instance() = TRC::MsgBoxManager();
        // Byte 3 is the last one the header CRC covers. The two short files hold 1 and 20 bytes,
        // both less than the 24 of a header.
        temp.Write("saves/default1.sav", damaged);
        service.EnumerateFiles(Record);
        Run();
        EXPECT_TRUE(results.empty());
        EXPECT_TRUE(BoxQueued(TRC::eSEMBT_NAND07)) << damaged.size() << " bytes";
    }
}

TEST_F(SaveServiceTest, AnEmptySlotOrAShortFileFailsTheDataCheckOnLoad)
{
    BootCheck();
    temp.Write("saves/default3.sav", std::vector<unsigned char>(kFileSize / 2, 7));
    // Slot 1 is the full-size empty slot made by the start-up check, slot 3 a file of half the
    // size. Both end at the damaged-data box, whereas a file of zero length fails without one.
    for (int slot : {1, 3})
    {
        results.clear();
        TRC::MsgBoxManager::Instance() = TRC::MsgBoxManager();
        std::vector<char> back(kPayloadSize);
        service.LoadData(slot, back.data(), kPayloadSize, Record);
        Run();
        EXPECT_TRUE(results.empty()) << slot;
        EXPECT_TRUE(BoxQueued(TRC::eSEMBT_NAND07)) << slot;
    }
}

// Bytes this process has written through write calls so far (all threads).
uint64_t BytesWritten()
{
    std::ifstream io("/proc/self/io");
    for (std::string line; std::getline(io, line);)
    {
        if (line.rfind("wchar:", 0) == 0)
            return std::stoull(line.substr(6));
    }
    return 0;
}

TEST_F(SaveServiceTest, ASlotLongerThanASlotIsDamagedAndNoWriteCopiesItsTail)
{
    BootCheck();
    const std::vector<char> payload = Payload(4);
    Save(2, payload, GameHeader(1, 10));
    results.clear();
    // A valid slot with a 16 MiB tail.
    std::vector<unsigned char> bytes = Bytes("default2.sav");
    ASSERT_EQ(bytes.size(), static_cast<size_t>(kFileSize));
    // 16 MiB is 16777216 bytes; with the slot's 87520 that makes the 16864736 named in the report
    // below.
    bytes.resize(bytes.size() + (16u << 20), 0x5A);
    temp.Write("saves/default2.sav", bytes);

    service.EnumerateFiles(Record);
    Run();
    EXPECT_TRUE(results.empty()) << "the request waits for the answer";
    EXPECT_TRUE(BoxQueued(TRC::eSEMBT_NAND07));
    EXPECT_NE(Reports().find("default2.sav is 16864736 bytes, longer than a slot (87520 bytes)"), std::string::npos)
        << Reports();

    TRC::MsgBoxManager::Instance() = TRC::MsgBoxManager();
    std::vector<char> back(kPayloadSize);
    service.LoadData(2, back.data(), kPayloadSize, Record);
    Run();
    EXPECT_TRUE(results.empty());
    EXPECT_TRUE(BoxQueued(TRC::eSEMBT_NAND07)) << "the load of the long slot";

    // Saves over it rewrite one slot's worth each: the tail is neither copied
    // nor kept.
    TRC::MsgBoxManager::Instance() = TRC::MsgBoxManager();
    results.clear();
    const uint64_t before = BytesWritten();
    // All of these saves are expected to be done although the test never moves the clock, so the
    // 240 s interval does not hold back the Save helper.
    for (int i = 0; i < 29; ++i)
        Save(2, payload, GameHeader(1, 10));
    const uint64_t written = BytesWritten() - before;
    EXPECT_EQ(results, std::vector<int>(29, TRC::SAVELOAD_DONE));
    // 29 x 87520 + 65536 = 2603616 bytes. Copying the 16 MiB tail even once would go far beyond
    // that, while the 64 KiB leave room for other writes of the process.
    EXPECT_LE(written, 29u * kFileSize + (64u << 10)) << "bytes written by 29 saves";
    EXPECT_EQ(Bytes("default2.sav"), SlotImage(payload, GameHeader(1, 10)));
}

TEST_F(SaveServiceTest, DeleteCopyAndTheGarbageName)
{
    BootCheck();
    const std::vector<char> payload = Payload(9);
    Save(1, payload, GameHeader(6, 60));
    results.clear();

    service.CopyData(1, 3, Record);
    Run();
    EXPECT_EQ(results, std::vector<int>{TRC::SAVELOAD_DONE});
    // The copy is exact, header included, and the service's own description of slot 3 is brought
    // up to date without another enumeration.
    EXPECT_EQ(Bytes("default3.sav"), Bytes("default1.sav"));
    EXPECT_EQ(service.GetSaveDesc(3)->percentComplete, 60);

    results.clear();
    service.DeleteData(1, Record); // written even within 240 s
    Run();
    EXPECT_EQ(results, std::vector<int>{TRC::SAVELOAD_DONE});
    EXPECT_EQ(Bytes("default1.sav"), EmptySlotImage());

    results.clear();
    std::vector<char> back(16);
    // This name fails too, but not within the call as a slot out of range does: the service is
    // busy first and reports the failure on the next update.
    TRC::g_saveData.Read("garbage.sav", TRC::EmptySaveDataHeader(), back.data(), 16, Record, nullptr);
    EXPECT_TRUE(service.IsSaveSystemBusy());
    TRC::trcModule.Update(2);
    EXPECT_EQ(results, std::vector<int>{TRC::SAVELOAD_FAILED}) << "on the next step";
}

TEST_F(SaveServiceTest, AMissingOrEmptySlotFileHoldsNoSaveAndFailsItsLoadWithoutABox)
{
    BootCheck();
    Save(1, Payload(5), GameHeader(3, 30));
    // A first save stopped between the slot file's creation and its write
    // leaves an empty file: no save, as a missing file is, never damaged data.
    std::filesystem::remove(saveDir + "/default2.sav");
    // A file that exists with zero bytes. One byte would be enough to make it a damaged slot, as
    // the enumeration test shows.
    temp.Write("saves/default3.sav", std::vector<unsigned char>());
    results.clear();
    service.EnumerateFiles(Record);
    Run();
    EXPECT_EQ(results, std::vector<int>{TRC::SAVELOAD_DONE});
    EXPECT_EQ(TRC::MsgBoxManager::Instance().queueSize, 0);
    // The two slots without a save do not disturb the one that has one.
    EXPECT_EQ(service.GetSaveDesc(1)->percentComplete, 30);
    for (int slot : {2, 3})
    {
        SCOPED_TRACE(slot);
        // There was no header to read, so this description is the service's own stand for an empty
        // slot.
        EXPECT_EQ(service.GetSaveDesc(slot)->empty, 1) << "an empty slot";
        results.clear();
        std::vector<char> back(100);
        service.LoadData(slot, back.data(), 100, Record);
        Run();
        // The load ends at once with a failure and asks the player nothing, since there is no data
        // that could be kept or deleted.
        EXPECT_EQ(results, std::vector<int>{TRC::SAVELOAD_FAILED});
        EXPECT_EQ(TRC::MsgBoxManager::Instance().queueSize, 0);
    }
}

} // namespace
