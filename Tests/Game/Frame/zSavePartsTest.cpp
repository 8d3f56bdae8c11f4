// The save state's parts and kinds of later subsystems: written as zeros of
// their owners' widths while the owners are not built, so that the bits after
// them lie where they will lie, and read back by the savers that come in their
// places; the writers of later kinds installed from outside.
#include "Core/x/xSerial.h"
#include "Engine/TRC/TRCModule.h"
#include "Engine/Util/FourCC.h"
#include "Engine/Util/RTTID.h"
#include "Game/Frame/zGlobals.h"
#include "Game/Frame/zSaveLoad.h"
#include "Game/Frame/zScene.h"
#include "Game/Frame/zSceneKinds.h"
#include "Game/Frame/zSceneSave.h"
#include "Tests/Core/x/xMemLevelFixture.h"
#include "Tests/fixtures/ReportCapture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

using Util::FourCC;

// Bit n of a client's area: bit n % 32 of its big-endian word n / 32.
int AreaBit(uint32_t tag, int n)
{
    const st_SERIAL_CLIENTINFO* client = xSerialFindClient(tag);
    const uint8_t* word = client->membuf + 4 * (n / 32);
    const uint32_t value = uint32_t{word[0]} << 24 | uint32_t{word[1]} << 16 | uint32_t{word[2]} << 8 | word[3];
    return static_cast<int>(value >> (n % 32) & 1);
}

// The bytes written from bit `at` of a client's area (each byte from its bit 0 up).
std::vector<uint8_t> AreaBytes(uint32_t tag, int at, int count)
{
    std::vector<uint8_t> bytes(static_cast<size_t>(count));
    for (int i = 0; i < 8 * count; ++i)
        bytes[static_cast<size_t>(i / 8)] |= static_cast<uint8_t>(AreaBit(tag, at + i) << (i % 8));
    return bytes;
}

struct ReadPart
{
    int part;
    int bits;
    bool allZero;
    bool lastRequestSucceeded;
};

std::vector<ReadPart> s_read;

// A saver of a later subsystem reading back its part: its owner's width.
template <int Part>
void RecordLoad(xSerial* serial, bool lastRequestSucceeded)
{
    bool allZero = true;
    for (int i = 0; i < g_savePartTable[Part].bits; ++i)
    {
        int bit = 0;
        allZero = allZero && serial->Read_b1(&bit) == 0;
    }
    s_read.push_back({Part, g_savePartTable[Part].bits, allZero, lastRequestSucceeded});
}

void WriteNothing(xSerial*) {}

class zSavePartsTest : public xMemLevelTest
{
protected:
    void SetUp() override
    {
        xMemLevelTest::SetUp();
        Util::RTTID_TableInit();
        scene = Memory::New<zScene>(Memory::GlobalHeapMain, eMemMgrTag_Scene);
        ASSERT_NE(scene, nullptr);
        scene->sceneID = FourCC("TS03");
        globals.sceneCur = scene;
        ASSERT_TRUE(xSerialStartup(kSaveStateAreas, g_xser_sizeinfo));
        s_read.clear();
        saved = globals;
    }

    void TearDown() override
    {
        for (int part = 0; part < SAVE_PART_COUNT; ++part)
            zSaveRemovePart(static_cast<zSavePart>(part));
        zSceneRemoveSaveKind(86);
        globals = saved;
        xSerialShutdown();
        Memory::Delete(Memory::GlobalHeapMain, scene);
        xMemLevelTest::TearDown();
    }

    zScene* scene = nullptr;
    zGlobals saved;
};

TEST_F(zSavePartsTest, StandInsWriteZerosOfTheirOwnersWidthsAndRecordingSaversReadThemBack)
{
    // Every area starts all ones, so the zeros below were written.
    std::memset(xSerialBuffer(), 0xFF, static_cast<size_t>(xSerialBufferSize()));
    globals.option_subtitles = 0x11223344;
    globals.gameTimer = 0x0102030405060708;
    zSceneSave(scene, false);

    // Marker, then (inventory 240 bits, hero's health 32 bits) as zeros; past
    // them the area is untouched.
    const struct
    {
        const char* tag;
        int from; // first bit of the stand-ins
        int to;   // one past their last bit
    } zeros[] = {
        {"PLYE", 1, 1 + 240 + 32},
        // Cinematics 4096 bits, four volumes 128, rumble 8.
        {"GLBL", 0, 4096 + 128 + 8},
        // 50 award bytes and four 16-bit counters.
        {"ACHI", 1, 1 + 400 + 64},
    };
    for (const auto& area : zeros)
    {
        const uint32_t tag = FourCC(area.tag);
        int nonZero = 0;
        for (int n = area.from; n < area.to; ++n)
            nonZero += AreaBit(tag, n);
        EXPECT_EQ(nonZero, 0) << area.tag;
        if (area.from == 1)
        {
            EXPECT_EQ(AreaBit(tag, 0), 1) << area.tag << ": the marker";
            EXPECT_EQ(AreaBit(tag, area.to), 1) << area.tag << ": the bit after the stand-ins is untouched";
        }
    }
    // The subtitle switch and the play time follow the globals' stand-ins.
    EXPECT_EQ(AreaBytes(FourCC("GLBL"), 4232, 4), (std::vector<uint8_t>{0x11, 0x22, 0x33, 0x44}));
    EXPECT_EQ(AreaBytes(FourCC("GLBL"), 4232 + 32 + 16, 8),
              (std::vector<uint8_t>{0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08}));

    // The savers of the later subsystems in the stand-ins' places read zeros,
    // in the state's order, and the values after them come back.
    const std::pair<zSavePart, zSavePartLoadFn> readers[] = {
        {SAVE_PART_PLAYER_INVENTORY, RecordLoad<SAVE_PART_PLAYER_INVENTORY>},
        {SAVE_PART_HERO_MAX_HP, RecordLoad<SAVE_PART_HERO_MAX_HP>},
        {SAVE_PART_CINEMATICS, RecordLoad<SAVE_PART_CINEMATICS>},
        {SAVE_PART_VOLUMES, RecordLoad<SAVE_PART_VOLUMES>},
        {SAVE_PART_RUMBLE, RecordLoad<SAVE_PART_RUMBLE>},
        {SAVE_PART_ACHIEVEMENTS, RecordLoad<SAVE_PART_ACHIEVEMENTS>},
    };
    for (const auto& [part, load] : readers)
        ASSERT_TRUE(zSaveInstallPart(part, WriteNothing, load));
    globals.option_subtitles = 0;
    globals.gameTimer = 0;
    zSceneLoad(scene, false);
    ASSERT_EQ(s_read.size(), std::size(readers));
    for (size_t i = 0; i < s_read.size(); ++i)
    {
        EXPECT_EQ(s_read[i].part, static_cast<int>(i));
        EXPECT_TRUE(s_read[i].allZero) << g_savePartTable[i].name;
        EXPECT_TRUE(s_read[i].lastRequestSucceeded) << "the save before counts as succeeded";
    }
    EXPECT_EQ(globals.option_subtitles, 0x11223344);
    EXPECT_EQ(globals.gameTimer, 0x0102030405060708);
}

TEST_F(zSavePartsTest, APartOrKindTakesOneWriterAndReaderAndOnlyTheKindsTheStateCarries)
{
    ASSERT_TRUE(zSaveInstallPart(SAVE_PART_RUMBLE, WriteNothing, RecordLoad<SAVE_PART_RUMBLE>));
    const zSceneSaveFn saveKind = [](xBase*, xSerial* serial) { serial->Write(static_cast<unsigned short>(0xBEEF)); };
    const zSceneSaveFn loadKind = [](xBase* object, xSerial* serial) {
        unsigned short value = 0;
        serial->Read(&value);
        object->id = value;
    };
    const struct
    {
        const char* what;
        std::function<bool()> install;
        const char* report;
    } cases[] = {
        {"a second rumble part",
         [] { return zSaveInstallPart(SAVE_PART_RUMBLE, WriteNothing, RecordLoad<SAVE_PART_RUMBLE>); },
         "the save part 'rumble switch' of rumble is installed already"},
        {"a part without a reader", [] { return zSaveInstallPart(SAVE_PART_VOLUMES, WriteNothing, nullptr); },
         "the save part 'master volumes' of sound needs both a writer and a reader"},
        {"an NPC kind", [&] { return zSceneInstallSaveKind(57, saveKind, loadKind); },
         "carries no objects of type 57"},
        {"counters", [&] { return zSceneInstallSaveKind(76, saveKind, loadKind); },
         "the kind Counter has its writer and reader already"},
    };
    for (const auto& c : cases)
    {
        Fixtures::ReportCapture reports;
        EXPECT_FALSE(c.install()) << c.what;
        EXPECT_NE(reports.text.find(c.report), std::string::npos) << c.what << ": " << reports.text;
    }

    // Platforms: a persistent one is written and read by the installed kind.
    ASSERT_TRUE(zSceneInstallSaveKind(86, saveKind, loadKind));
    World::xOGEntity platform(nullptr);
    platform.typeID = 86;
    platform.baseType = 86;
    platform.baseFlags = XBASE_ENABLED | XBASE_PERSISTENT;
    scene->baseInfo[86].PushBack(&platform);
    zSceneSave(scene, false);
    platform.id = 0;
    zSceneLoad(scene, false);
    EXPECT_EQ(platform.id, 0xBEEFu);
    scene->baseInfo[86].Remove(&platform);
}

} // namespace
