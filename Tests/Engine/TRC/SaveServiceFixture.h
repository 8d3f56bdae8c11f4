// The save service on a private save directory, with a test game interface, an
// empty message-box queue and a clock that moves only when told to.
#pragma once

#include "Engine/System/Time.h"
#include "Engine/TRC/MsgBox.h"
#include "Engine/TRC/SaveData.h"
#include "Engine/TRC/Shutdown.h"
#include "Engine/TRC/TRCModule.h"
#include "Platform/OS/OS.h"
#include "Tests/fixtures/SaveDir.h"
#include "Tests/fixtures/TestGameInterface.h"

#include <gtest/gtest.h>

#include <cstring>
#include <mutex>
#include <string>
#include <vector>

namespace Fixtures {

class SaveServiceTest : public SaveDirTest
{
protected:
    static constexpr int kFileSize = TRC::SaveData::kFileSize;
    static constexpr int kPayloadSize = TRC::SaveData::kPayloadSize;

    void SetUp() override
    {
        SaveDirTest::SetUp();
        clock.ticks = 1'000'000'000'000;
        OSSetClock(&clock);
        System::TimePrivate::Init();
        TRC::MsgBoxManager::Instance() = TRC::MsgBoxManager();
        TRC::trcModule.RegisterGameInterface(&game);
        ResetService();
        service.Startup();
        results.clear();
        OSSetReportSink(
            [](const char* text, void* self) {
                SaveServiceTest* test = static_cast<SaveServiceTest*>(self);
                std::lock_guard<std::mutex> guard(test->reportLock);
                test->reports += text;
            },
            this);
    }

    void TearDown() override
    {
        Run();
        OSSetReportSink(nullptr, nullptr);
        TRC::trcModule.RegisterGameInterface(nullptr);
        TRC::MsgBoxManager::Instance() = TRC::MsgBoxManager();
        TRC::ClearShutdown();
        OSResetSystemEnd();
        ResetService();
        OSSetClock(nullptr);
        System::TimePrivate::Init();
        SaveDirTest::TearDown();
    }

    // The service as the program starts it: idle, empty headers, first run.
    static void ResetService()
    {
        TRC::SaveData& data = TRC::g_saveData;
        data.curRequest = 0;
        data.stepDone = true;
        data.needBannerRefresh = true;
        for (TRC::SaveDataHeader& header : data.headerData)
            header.Init();
        data.lastSaveTime = System::Time();
        data.curCB = nullptr;
        data.bannerImage = nullptr;
        data.bannerIcon[0] = nullptr;
        data.checkSaveEvent = nullptr;
        TRC::trcModule.saveLoad.lastSlotIdx = 0;
    }

    // Frames of the console-requirement module (the flash layer's work done
    // before each) until the service is idle.
    void Run(int maxFrames = 1000)
    {
        for (int i = 0; i < maxFrames && service.IsSaveSystemBusy(); ++i)
        {
            NANDHostWaitIdle();
            TRC::trcModule.Update(2);
        }
        EXPECT_FALSE(service.IsSaveSystemBusy()) << "the request did not end";
    }
    // Frames of the message boxes alone.
    static void Frames(int n)
    {
        for (int i = 0; i < n; ++i)
            TRC::MsgBoxManager::Instance().Update();
    }

    static void Record(int result) { results.push_back(result); }

    // The payload of a save: version v of a recognisable pattern.
    static std::vector<char> Payload(unsigned version, int size = kPayloadSize)
    {
        const std::vector<unsigned char> bytes = PatternBytes(static_cast<size_t>(size), version);
        return std::vector<char>(bytes.begin(), bytes.end());
    }

    // The slot file the service writes for a payload and the header the game gave.
    static std::vector<unsigned char> SlotImage(const std::vector<char>& payload, TRC::SaveDataHeader header)
    {
        header.empty = 0;
        header.saveDataCRC = OSCalcCRC32(payload.data(), static_cast<uint32_t>(payload.size()));
        header.headerCRC = header.CalculateHeaderCRC();
        std::vector<unsigned char> image(kFileSize, 0);
        std::memcpy(image.data(), &header, sizeof header);
        std::memcpy(image.data() + sizeof header, payload.data(), payload.size());
        return image;
    }
    static std::vector<unsigned char> EmptySlotImage()
    {
        std::vector<unsigned char> image(kFileSize, 0);
        const TRC::SaveDataHeader header = TRC::EmptySaveDataHeader();
        std::memcpy(image.data(), &header, sizeof header);
        return image;
    }
    static TRC::SaveDataHeader GameHeader(uint8_t scene, uint8_t percent)
    {
        TRC::SaveDataHeader header = TRC::EmptySaveDataHeader();
        header.sceneIdx = scene;
        header.percentComplete = percent;
        header.lives = 3;
        header.happinessPoints = 0x01020304;
        return header;
    }

    // A started save set: the start-up check has run on the empty directory.
    void BootCheck()
    {
        service.StartBootupCheck(Record);
        Run();
        ASSERT_EQ(results, std::vector<int>{TRC::SAVELOAD_DONE}) << reports;
        results.clear();
    }

    void Save(int slot, const std::vector<char>& payload, const TRC::SaveDataHeader& header)
    {
        service.ForceNextSave();
        service.SaveData(slot, payload.data(), static_cast<int>(payload.size()), header, Record, false);
        Run();
    }

    bool BoxQueued(TRC::eSaveErrorMsgBoxType type) const
    {
        const TRC::SaveErrorMsgBox& box = TRC::g_saveData.saveErrorMsgBox;
        return TRC::MsgBoxManager::Instance().IsQueued(&box) && box.type == type;
    }

    std::string Reports()
    {
        std::lock_guard<std::mutex> guard(reportLock);
        return reports;
    }

    TRC::SaveLoad& service = TRC::trcModule.saveLoad;
    OSFakeClock clock;
    TestGameInterface game;
    std::mutex reportLock;
    std::string reports;
    static inline std::vector<int> results;
};

} // namespace Fixtures
