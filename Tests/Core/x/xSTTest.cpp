// The scene-pack service on the whole loader: packs named from scene ids,
// loaded as load sets, their tables of contents sorted by type and uid, and the
// look-ups across packs.
#include "Core/x/xMemMgr.h"
#include "Core/x/xST.h"
#include "Core/x/xStrHash.h"
#include "Core/x/xUIDMgr.h"
#include "Engine/Util/FourCC.h"
#include "Engine/Util/RTTID.h"
#include "Tests/Engine/AssetManager/EngineRunFixture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Util::FourCC;

// A plain parcel of blobs, each {"uid", "type", ...}.
Tools::Json PackOf(const std::string& path, const std::string& domain, const std::vector<Tools::Json>& blobs)
{
    Tools::Json parcel = {{"kind", "P"}, {"blobs", blobs}};
    Tools::Json entry = {{"name", domain}, {"parcels", Tools::Json::array({parcel})}};
    return {{"path", path}, {"domains", Tools::Json::array({entry})}};
}

Tools::Json Blob(uint64_t uid, const char* type)
{
    if (std::string(type) == "raw")
        return {{"uid", uid}, {"text", "data"}};
    if (std::string(type) == "Dispatcher")
        return {{"uid", uid}, {"type", type}, {"record", Tools::Json::object()}};
    return {{"uid", uid}, {"type", type}, {"record", {{"Value", 2}}}};
}

// A "UID Reference" record naming `target`.
Tools::Json NameBlob(uint64_t uid, const char* name, uint64_t target)
{
    return {{"uid", uid}, {"type", "UIDReference"}, {"record", {{"nameHash", xStrHash(name)}, {"target", target}}}};
}

class xSTTest : public Fixtures::EngineRun
{
protected:
    // The engine starts the scene-pack service (the older engine's module does);
    // the test's memory level opens after the start, which sets the levels up.
    void SetUp() override
    {
        EngineRun::SetUp();
        Tools::Json root = Tools::Json::object();
        root["packs"] = Tools::Json::array({
            PackOf("packs/xy01.pak", "XY01.VO",
                   {Blob(0x30, "Timer"), Blob(0x12, "Counter"), Blob(0x10, "Timer"), Blob(0x11, "raw"),
                    Blob(0x05, "Counter"), Blob(0x01, "Dispatcher")}),
            PackOf("packs/xy01us.pak", "XY01EN_US.VO", {Blob(0x40, "raw"), NameBlob(0x70, "Door", 0x41)}),
            PackOf("packs/dd00.pak", "levels/dd00",
                   {Blob(0x21, "Timer"), Blob(0x20, "Timer"), Blob(0x22, "raw"), NameBlob(0x50, "Door", 0x42),
                    NameBlob(0x51, "Lamp", 0x43)}),
        });
        StartOn(root);
    }
    void TearDown() override
    {
        StopLevel();
        EngineRun::TearDown();
    }

    void StartOn(const Tools::Json& root)
    {
        Install(Build(root));
        Start();
        xSTSetLocalizationCode("EN_US");
        level = xMemPushBase();
    }
    void StopLevel()
    {
        if (level > 0)
            xMemPopBase(level);
        level = 0;
    }

    static bool Loaded() { return xSTLoadStep(0) >= 1.0f; }

    static uint32_t Type(const char* name) { return static_cast<uint32_t>(Util::RTTID_FindName(name)); }

    static std::vector<uint64_t> Uids(const st_STRAN_SCENE* pack)
    {
        std::vector<uint64_t> uids;
        for (int i = 0; i < pack->numAssets; ++i)
            uids.push_back(pack->assetList[i]->blobUID);
        return uids;
    }

    int level = 0;
};

TEST_F(xSTTest, PacksAreNamedFromTheSceneIdAndLoadedIntoSortedTables)
{
    ASSERT_EQ(xSTPreLoadScene(FourCC("XY01"), nullptr, XST_KIND_MAIN, nullptr), kXSTLoadStarted) << Reports();
    ASSERT_EQ(xSTPreLoadScene(FourCC("XY01"), nullptr, XST_KIND_LOCALISED, nullptr), kXSTLoadStarted) << Reports();
    ASSERT_EQ(xSTPreLoadScene(FourCC("DD00"), nullptr, XST_KIND_MAIN, "levels/dd00"), kXSTLoadStarted) << Reports();
    EXPECT_FLOAT_EQ(xSTLoadStep(0), 0.0f);
    ASSERT_TRUE(StepUntil(Loaded)) << Reports();

    ASSERT_EQ(XST_cnt_locked(), 3);
    const st_STRAN_SCENE* main = XST_find_bySID(FourCC("XY01"), XST_KIND_MAIN);
    const st_STRAN_SCENE* localised = XST_find_bySID(FourCC("XY01"), XST_KIND_LOCALISED);
    ASSERT_NE(main, nullptr);
    ASSERT_NE(localised, nullptr);
    EXPECT_STREQ(main->fnam, "XY01.VO");
    EXPECT_STREQ(localised->fnam, "XY01EN_US.VO");
    EXPECT_EQ(main->lockid, 0);
    EXPECT_EQ(localised->lockid, 1);
    EXPECT_EQ(XST_nth_locked(2)->lockid, 2);
    EXPECT_TRUE(main->initialized);

    // By type index (raw data 1, Counter 76, Dispatcher 78, Timer 91), then uid.
    EXPECT_EQ(Uids(main), (std::vector<uint64_t>{0x11, 0x05, 0x12, 0x01, 0x10, 0x30}));
    struct Run
    {
        uint32_t type;
        int start;
        int count;
    };
    const Run runs[] = {{Util::RTTID_UNKNOWN, 0, 1}, {Type("Counter"), 1, 2}, {Type("Dispatcher"), 3, 1}, {Type("Timer"), 4, 2}};
    ASSERT_EQ(main->numTypes, 4);
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_EQ(main->typeList[i].type, runs[i].type) << i;
        EXPECT_EQ(main->typeList[i].start, runs[i].start) << i;
        EXPECT_EQ(main->typeList[i].count, runs[i].count) << i;
    }

    // Counts and the n-th asset run through the packs in slot order.
    EXPECT_EQ(xSTAssetCountByType(Type("Timer")), 4);
    EXPECT_EQ(xSTAssetCountByType(Util::RTTID_UNKNOWN), 3);
    EXPECT_EQ(xSTAssetCountByType(Type("Group")), 0);
    const uint64_t timers[] = {0x10, 0x30, 0x20, 0x21};
    for (int n = 0; n < 4; ++n)
    {
        ASSERT_NE(xSTFindHandleByType(Type("Timer"), n), nullptr) << n;
        EXPECT_EQ(xSTFindHandleByType(Type("Timer"), n)->blobUID, timers[n]) << n;
    }
    EXPECT_EQ(xSTFindHandleByType(Type("Timer"), 4), nullptr);
    EXPECT_EQ(xSTFindHandleByType(Type("Timer"), -1), nullptr);
    uint32_t size = 0;
    EXPECT_EQ(xSTFindAssetByType(Type("Timer"), 2, &size), World::GetEntityManager()->FindAsset(0x20));
    EXPECT_EQ(size, 40u);

    // The n-th asset of the first pack of a scene.
    uint32_t type = 0;
    uint64_t uid = 0;
    EXPECT_EQ(xSTFindAssetByScene(FourCC("XY01"), 3, &size, &type, &uid), World::GetEntityManager()->FindAsset(0x01));
    EXPECT_EQ(type, Type("Dispatcher"));
    EXPECT_EQ(uid, 0x01u);
    EXPECT_EQ(xSTFindAssetByScene(FourCC("XY01"), 6, nullptr, nullptr, nullptr), nullptr);
    EXPECT_EQ(xSTFindAssetByScene(FourCC("QQ01"), 0, nullptr, nullptr, nullptr), nullptr);
    EXPECT_EQ(xSTQueueSceneAssets(FourCC("DD00"), XST_KIND_MAIN), 1);
    EXPECT_EQ(xSTQueueSceneAssets(FourCC("DD00"), XST_KIND_LOCALISED), 0);
}

TEST_F(xSTTest, UnloadingTakesTheChosenPartsOfASceneAway)
{
    ASSERT_EQ(xSTPreLoadScene(FourCC("XY01"), nullptr, XST_KIND_MAIN, nullptr), kXSTLoadStarted);
    ASSERT_EQ(xSTPreLoadScene(FourCC("XY01"), nullptr, XST_KIND_LOCALISED, nullptr), kXSTLoadStarted);
    ASSERT_TRUE(StepUntil(Loaded)) << Reports();

    xSTUnLoadSceneMany(FourCC("XY01"), 2); // bit 1 does nothing
    EXPECT_EQ(XST_cnt_locked(), 2);
    xSTUnLoadSceneMany(FourCC("XY01"), 4);
    EXPECT_EQ(XST_cnt_locked(), 1);
    EXPECT_EQ(XST_find_bySID(FourCC("XY01"), XST_KIND_LOCALISED), nullptr);
    xSTUnLoadSceneMany(FourCC("XY01"), 5); // the localised pack is gone already
    EXPECT_EQ(XST_cnt_locked(), 0);
    ASSERT_TRUE(StepUntil([] { return !FindDomain("xy01.vo") && !FindDomain("xy01en_us.vo"); })) << Reports();
    EXPECT_EQ(xSTAssetCountByType(Type("Timer")), 0);

    // The freed slot is the next one taken.
    ASSERT_EQ(xSTPreLoadScene(FourCC("DD00"), nullptr, XST_KIND_MAIN, "levels/dd00"), kXSTLoadStarted);
    EXPECT_EQ(XST_nth_locked(0)->lockid, 0);
}

TEST_F(xSTTest, NamesAreFoundPackByPackInSlotOrder)
{
    // The localised pack takes slot 0: its "Door" wins over the one of the
    // later pack, though that record's uid is lower.
    ASSERT_EQ(xSTPreLoadScene(FourCC("XY01"), nullptr, XST_KIND_LOCALISED, nullptr), kXSTLoadStarted) << Reports();
    ASSERT_EQ(xSTPreLoadScene(FourCC("DD00"), nullptr, XST_KIND_MAIN, "levels/dd00"), kXSTLoadStarted) << Reports();
    ASSERT_TRUE(StepUntil(Loaded)) << Reports();
    const struct
    {
        const char* name;
        uint64_t uid;
    } loaded[] = {{"Door", 0x41}, {"door", 0x41}, {"Lamp", 0x43}, {"Nowhere", 0}};
    for (const auto& c : loaded)
        EXPECT_EQ(xUIDMgrFindUID(xStrHash(c.name)), c.uid) << c.name;

    // Without that pack the other "Door" answers; without packs no name is
    // known, though the records may still be in memory.
    xSTUnLoadSceneMany(FourCC("XY01"), 4);
    EXPECT_EQ(xUIDMgrFindUID(xStrHash("Door")), 0x42u);
    xSTUnLoadSceneMany(FourCC("DD00"), 1);
    EXPECT_EQ(xUIDMgrFindUID(xStrHash("Lamp")), 0u);
}

TEST_F(xSTTest, APackTheDirectoryDoesNotKnowIsRefusedAndItsSlotFreed)
{
    EXPECT_EQ(xSTPreLoadScene(FourCC("QQ01"), nullptr, XST_KIND_MAIN, nullptr), 0);
    EXPECT_NE(Reports().find("knows no pack file for 'QQ01.VO'"), std::string::npos) << Reports();
    EXPECT_EQ(XST_cnt_locked(), 0);
    EXPECT_FLOAT_EQ(xSTLoadStep(0), 1.00001f) << "nothing waits";
}

TEST_F(xSTTest, APackAnotherLoadSetBroughtInAlreadyIsNotHandedOffAgain)
{
    // The boot configuration's first domain is the pack of scene XY01.
    StopLevel();
    Stop();
    Tools::Json root = Tools::Json::object();
    root["bootIni"] = {{"FirstDomain", "XY01.VO"}};
    root["packs"] = Tools::Json::array({PackOf("packs/xy01.pak", "XY01.VO", {Blob(0x10, "Timer")})});
    StartOn(root);
    ASSERT_TRUE(StepUntil(Standby)) << Reports();
    const Domains::Domain* domain = FindDomain("xy01.vo");
    ASSERT_NE(domain, nullptr);
    const int activeSince = domain->statusFrame;

    ASSERT_EQ(xSTPreLoadScene(FourCC("XY01"), nullptr, XST_KIND_MAIN, nullptr), kXSTLoadStarted);
    ASSERT_TRUE(StepUntil(Loaded)) << Reports();
    EXPECT_EQ(domain->domStatus, Domains::Domain::ACTIVE);
    EXPECT_EQ(domain->statusFrame, activeSince) << "active since the first set handed it off";
    EXPECT_EQ(xSTAssetCountByType(Type("Timer")), 1);
}

TEST_F(xSTTest, TheThirtyThirdRegistrationFails)
{
    // The loader keeps 16 load sets; give it room for more, so that the 32
    // scene-pack slots are what runs out. No frame is stepped: the sets stay
    // queued and request nothing.
    Overseer::Coordinator* coordinator = Overseer::GetCoordinator();
    std::vector<Util::PoolList<Overseer::LoadSet>::Node> nodes(40);
    coordinator->loadSetList.SetPool(nodes.data(), static_cast<int>(nodes.size()));
    for (int i = 0; i < kXSTSlotCount; ++i)
        ASSERT_EQ(xSTPreLoadScene(FourCC("XY01"), nullptr, XST_KIND_MAIN, nullptr), kXSTLoadStarted) << i;
    EXPECT_EQ(xSTPreLoadScene(FourCC("XY01"), nullptr, XST_KIND_MAIN, nullptr), 0);
    EXPECT_NE(Reports().find("all 32 scene-pack slots are in use"), std::string::npos) << Reports();
    EXPECT_EQ(XST_cnt_locked(), kXSTSlotCount);
    EXPECT_EQ(coordinator->loadSetList.Size(), kXSTSlotCount);
    XST_unlock_all();
    coordinator->loadSetList.Clear();
    EXPECT_EQ(XST_cnt_locked(), 0);
    StopLevel();
    Stop(); // while the pool lives
}

} // namespace
