// A process killed in the middle of a save leaves the slot file whole: the old
// version or the new one; killed in the middle of the first save of an empty
// save directory, it leaves no save or the complete one, and never damaged
// data.
#include "Engine/TRC/SaveData.h"

#include "Tests/Engine/TRC/SaveServiceFixture.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <thread>
#include <vector>

namespace {

using Fixtures::SaveServiceTest;

// The child: saves versions a and b to slot 1 in turn until it is killed.
[[noreturn]] void SaveForever(const std::vector<char>& a, const std::vector<char>& b, int ready)
{
    OSSetReportSink([](const char*, void*) {}, nullptr);
    TRC::SaveLoad& service = TRC::trcModule.saveLoad;
    bool signalled = false;
    for (unsigned round = 0;; ++round)
    {
        const std::vector<char>& payload = round % 2 ? b : a;
        service.ForceNextSave();
        service.SaveData(1, payload.data(), static_cast<int>(payload.size()), TRC::EmptySaveDataHeader(), nullptr,
                         false);
        while (service.IsSaveSystemBusy())
        {
            service.Update();
            std::this_thread::yield();
        }
        if (!signalled)
        {
            // The parent starts its clock once saves are under way.
            const char byte = 1;
            signalled = write(ready, &byte, 1) == 1;
        }
    }
}

TEST_F(SaveServiceTest, KillingTheProgramDuringASaveLeavesTheOldOrTheNewSlotFile)
{
    BootCheck();
    const std::vector<char> a = Payload(11);
    const std::vector<char> b = Payload(12);
    Save(1, a, TRC::EmptySaveDataHeader());
    const std::vector<unsigned char> imageA = SlotImage(a, TRC::EmptySaveDataHeader());
    const std::vector<unsigned char> imageB = SlotImage(b, TRC::EmptySaveDataHeader());
    ASSERT_EQ(Bytes("default1.sav"), imageA);
    NANDHostWaitIdle();

    int killedDuringCopy = 0;
    for (int delayMs : {1, 3, 7, 13, 21, 34, 55})
    {
        int ready[2];
        ASSERT_EQ(pipe(ready), 0);
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0)
        {
            close(ready[0]);
            SaveForever(a, b, ready[1]);
        }
        close(ready[1]);
        char byte;
        ASSERT_EQ(read(ready[0], &byte, 1), 1) << "the child saves";
        close(ready[0]);
        std::this_thread::sleep_for(std::chrono::milliseconds(delayMs));
        ASSERT_EQ(kill(child, SIGKILL), 0);
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);

        const std::vector<unsigned char> slot = Bytes("default1.sav");
        EXPECT_TRUE(slot == imageA || slot == imageB) << "torn slot file of " << slot.size() << " bytes after "
                                                       << delayMs << " ms";
        killedDuringCopy += Names().size() > 4;
        // The next start removes what the killed write left.
        ASSERT_EQ(NANDInit(), NAND_RESULT_OK);
        EXPECT_EQ(Names(), (std::vector<std::string>{"banner.bin", "default1.sav", "default2.sav", "default3.sav"}));
    }
    RecordProperty("KilledWhileACopyWasOpen", killedDuringCopy);
}

// The child: the start-up check on an empty save directory (every slot
// file's first write), then the first save of slot 1; exits 0 when done.
[[noreturn]] void FirstSave(const std::vector<char>& payload)
{
    OSSetReportSink([](const char*, void*) {}, nullptr);
    TRC::SaveLoad& service = TRC::trcModule.saveLoad;
    auto run = [&] {
        while (service.IsSaveSystemBusy())
        {
            NANDHostWaitIdle();
            TRC::trcModule.Update(2);
        }
    };
    service.StartBootupCheck(nullptr);
    run();
    service.ForceNextSave();
    service.SaveData(1, payload.data(), static_cast<int>(payload.size()), TRC::EmptySaveDataHeader(), nullptr, false);
    run();
    _exit(0);
}

TEST_F(SaveServiceTest, KillingTheFirstSaveAtAnyMomentLeavesNoSaveOrTheWholeOneAndNeverDamagedData)
{
    const std::vector<char> payload = Payload(21);
    const std::vector<unsigned char> saved = SlotImage(payload, TRC::EmptySaveDataHeader());
    const std::vector<unsigned char> empty = EmptySlotImage();

    // How long the whole first save takes here: the kills are spread over it.
    auto firstSave = [&] {
        const pid_t child = fork();
        if (child == 0)
            FirstSave(payload);
        return child;
    };
    const auto start = std::chrono::steady_clock::now();
    const pid_t timed = firstSave();
    ASSERT_GE(timed, 0);
    int status = 0;
    ASSERT_EQ(waitpid(timed, &status, 0), timed);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    const auto whole = std::chrono::steady_clock::now() - start;
    ASSERT_EQ(Bytes("default1.sav"), saved);

    constexpr int kKills = 60;
    int killedMidway = 0;
    for (int i = 0; i < kKills; ++i)
    {
        SCOPED_TRACE(i);
        std::filesystem::remove_all(saveDir);
        const pid_t child = firstSave();
        ASSERT_GE(child, 0);
        std::this_thread::sleep_for(whole * i / kKills);
        kill(child, SIGKILL);
        ASSERT_EQ(waitpid(child, &status, 0), child);
        killedMidway += WIFSIGNALED(status);

        // The next run: its flash layer starts, its start-up check finds the
        // set, and no slot reads as damaged.
        ASSERT_EQ(NANDInit(), NAND_RESULT_OK);
        TRC::MsgBoxManager::Instance() = TRC::MsgBoxManager();
        ResetService();
        results.clear();
        service.StartBootupCheck(Record);
        Run();
        EXPECT_EQ(results, std::vector<int>{TRC::SAVELOAD_DONE}) << Reports();
        EXPECT_EQ(TRC::MsgBoxManager::Instance().queueSize, 0) << "no damaged-data box";
        const std::vector<unsigned char> slot = Bytes("default1.sav");
        // No save: an empty slot file, or the empty slot's image written by
        // either run's start-up check.
        EXPECT_TRUE(slot == saved || slot == empty || slot.empty()) << "slot 1 holds " << slot.size() << " bytes";
        EXPECT_EQ(Names(), (std::vector<std::string>{"banner.bin", "default1.sav", "default2.sav", "default3.sav"}));
    }
    RecordProperty("KilledBeforeTheEnd", killedMidway);
}

} // namespace
