// The SaveLoad widget on the console's save service: the scene's state written
// to the autosave slot and read back, the results as events to the object that
// asked, a skipped write counted as done and a failed one reported.
#include "Core/x/xCounter.h"
#include "Core/x/xSerial.h"
#include "Engine/Util/FourCC.h"
#include "Engine/Util/RTTID.h"
#include "Game/Frame/zGlobals.h"
#include "Game/Frame/zSaveLoad.h"
#include "Game/Frame/zScene.h"
#include "Tests/Engine/TRC/SaveServiceFixture.h"
#include "Tests/fixtures/LogicWorld.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

namespace {

using Fixtures::ReceivedEvent;

class zSaveLoadTest : public Fixtures::SaveServiceTest
{
protected:
    void SetUp() override
    {
        SaveServiceTest::SetUp();
        BootCheck();
        world = std::make_unique<Fixtures::LogicWorld>();
        ASSERT_TRUE(xSerialStartup(kSaveStateAreas, g_xser_sizeinfo));
        xSerialWipeMainBuffer();
        scene = Memory::New<zScene>(Memory::GlobalHeapMain, eMemMgrTag_Scene);
        scene->sceneID = Util::FourCC("TS03");
        globals.sceneCur = scene;
        globals.autoSaveSlot = 1;

        counter = world->Add<xCounter>(0x10, "Counter", {{"base", {{"baseFlags", 3}}}, {"Value", 4}});
        widget = world->Add(0x20, "SaveLoad");
        asker = world->Add(0x30, "Counter");
        ASSERT_NE(counter, nullptr);
        ASSERT_NE(widget, nullptr);
        ASSERT_NE(asker, nullptr);
        scene->baseInfo[counter->typeID].PushBack(counter);
        Fixtures::LogicWorld::Watch(asker);
        // The start-up check just wrote the slot files: the next write would be
        // too soon.
        service.ForceNextSave();
    }

    void TearDown() override
    {
        Run();
        globals.sceneCur = nullptr;
        globals.autoSaveSlot = 0;
        Memory::Delete(Memory::GlobalHeapMain, scene);
        xSerialShutdown();
        world.reset();
        SaveServiceTest::TearDown();
    }

    // The widget gets the event from the asking object; the service runs the
    // request to its end.
    std::vector<uint32_t> Ask(uint32_t event)
    {
        world->received.clear();
        zEntEvent(asker, widget, event, nullptr);
        Run();
        std::vector<uint32_t> events;
        for (const ReceivedEvent& e : world->received)
            events.push_back(e.event);
        return events;
    }

    std::unique_ptr<Fixtures::LogicWorld> world;
    zScene* scene = nullptr;
    xCounter* counter = nullptr;
    xBase* widget = nullptr;
    xBase* asker = nullptr;
};

TEST_F(zSaveLoadTest, ASaveWritesTheSceneToTheAutosaveSlotAndALoadBringsItBack)
{
    EXPECT_EQ(widget->typeID, zSaveLoad::kType);
    counter->count = 7;
    EXPECT_EQ(Ask(eEventSaveLoadRequestSave), (std::vector<uint32_t>{eEventSaveLoadDone, eEventSaveLoadSaveDone}));
    EXPECT_FALSE(globals.AutoSaving);
    EXPECT_FALSE(g_bufferLock);

    // The slot file holds the save-state buffer as its payload.
    const std::vector<unsigned char> slot = Bytes("default1.sav");
    ASSERT_EQ(slot.size(), static_cast<size_t>(kFileSize));
    EXPECT_EQ(std::memcmp(slot.data() + sizeof(TRC::SaveDataHeader), xSerialBuffer(), kSaveStateBufferSize), 0);
    EXPECT_EQ(slot[1], 0) << "not empty";

    // Another state in memory; the load puts the saved one back into the scene.
    counter->count = 1;
    xSerialWipeMainBuffer();
    EXPECT_EQ(Ask(eEventSaveLoadRequestLoad),
              (std::vector<uint32_t>{eEventSaveLoadDone, eEventSaveLoadLoadDone, eEventSaveLoadLoaded}));
    EXPECT_EQ(counter->count, 7);
}

TEST_F(zSaveLoadTest, AWriteTooSoonAfterTheLastIsSkippedAndCountsAsDone)
{
    Ask(eEventSaveLoadRequestSave);
    const std::vector<unsigned char> first = Bytes("default1.sav");
    counter->count = 2;
    EXPECT_EQ(Ask(eEventSaveLoadRequestSave), (std::vector<uint32_t>{eEventSaveLoadDone, eEventSaveLoadSaveDone}));
    EXPECT_EQ(Bytes("default1.sav"), first) << "skipped: the slot keeps the first save";

    // Forced, the next write goes through.
    Ask(eEventSaveLoadForceNextSave);
    EXPECT_EQ(Ask(eEventSaveLoadRequestSave), (std::vector<uint32_t>{eEventSaveLoadDone, eEventSaveLoadSaveDone}));
    EXPECT_NE(Bytes("default1.sav"), first);
}

TEST_F(zSaveLoadTest, AFailedSaveOrLoadIsReportedToTheAsker)
{
    globals.autoSaveSlot = 0; // no such slot: the service refuses
    EXPECT_EQ(Ask(eEventSaveLoadRequestSave), (std::vector<uint32_t>{eEventSaveLoadFailed, eEventSaveLoadSaveFailed}));
    EXPECT_EQ(Ask(eEventSaveLoadRequestLoad),
              (std::vector<uint32_t>{eEventSaveLoadFailed, eEventSaveLoadLoadFailed, eEventSaveLoadLoaded}));
    EXPECT_FALSE(g_bufferLock);
    EXPECT_EQ(zSaveDataNS::requestor, nullptr);
}

TEST_F(zSaveLoadTest, ARefreshOfTheSlotsIsAnnouncedOnceNotAtEveryLaterRequest)
{
    EXPECT_EQ(Ask(eEventSaveLoadRequestRefreshInfo), (std::vector<uint32_t>{eEventSaveLoadRequestRefreshInfo}));
    EXPECT_EQ(Ask(eEventSaveLoadRequestSave), (std::vector<uint32_t>{eEventSaveLoadDone, eEventSaveLoadSaveDone}));
}

TEST_F(zSaveLoadTest, ABusyServiceIgnoresTheWidget)
{
    service.StartBootupCheck(Record);
    ASSERT_TRUE(service.IsSaveSystemBusy());
    world->received.clear();
    zEntEvent(asker, widget, eEventSaveLoadRequestSave, nullptr);
    EXPECT_EQ(zSaveDataNS::requestor, nullptr);
    EXPECT_FALSE(g_bufferLock);
    Run();
    EXPECT_TRUE(world->received.empty());
    EXPECT_FALSE(Exists("default1.sav") && Bytes("default1.sav")[1] == 0) << "nothing was saved";
}

} // namespace
