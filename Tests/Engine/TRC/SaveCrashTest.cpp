// A process killed in the middle of a save leaves the slot file whole: the old
// version or the new one.
#include "Engine/TRC/SaveData.h"

#include "Tests/Engine/TRC/SaveServiceFixture.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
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

} // namespace
