// The demo root's level domain in the engine, in process: once it is active,
// each of its blobs whose kind has a create function has its live entity;
// unloading it destroys them and gives back what they took, and a second load
// and unload leaves the heaps as the first did. The root is the demo's
// description built without its boot scene, so that only the test loads the
// level.
#include "Core/x/xMemMgr.h"
#include "Engine/AssetManager/Domain.h"
#include "Engine/Physics/HavokShapeBuilder.h"
#include "Engine/Util/RTTID.h"
#include "Game/Frame/zMain.h"
#include "Tests/Engine/AssetManager/EngineRunFixture.h"
#include "Tests/fixtures/ContentRoot.h"
#include "Tests/fixtures/RenderAssetWorld.h"
#include "Tests/fixtures/TempDir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace DemoDomainUnloadTest {

constexpr const char* kLevel = "level01";

int MainVolumeBytes()
{
    return Domains::DynaMemMgr::Get()->GetVolume(Domains::MEMVOL_IDX_MAIN)->AllocatedBytes();
}

// The game has booted to its front end, which waits (there is no boot scene),
// and no load is under way: the main volume holds what stays.
bool Settled()
{
    for (const Overseer::LoadSet& set : Overseer::GetCoordinator()->loadSetList)
    {
        if (set.status != Overseer::LSTAT_STANDBY)
            return false;
    }
    for (const Domains::Domain* domain : Domains::GetDomainMgr()->domainList)
    {
        if (domain->domStatus != Domains::Domain::ACTIVE)
            return false;
    }
    return EngineOG::zMainOGModuleInstance.gameState == eGameInit;
}

bool HasCreateFunction(const World::EntityHandleBase& handle)
{
    return (handle.blobFlags & Domains::Blobloid::BLOB_FLAG_CREATE) &&
           Util::g_rttidDataTable[handle.typeID].createCB != nullptr;
}

TEST(DemoDomainUnload, TheLevelsEntitiesGoWithItsUnloadAndGiveBackWhatTheyTook)
{
    const char* source = std::getenv("QX_SOURCE_DIR");
    ASSERT_NE(source, nullptr) << "the tests run with QX_SOURCE_DIR set";
    const std::filesystem::path demo = std::filesystem::path(source) / "Content/demo";
    Tools::Json description = Tools::Json::parse(std::ifstream(demo / "demo.json"));
    description["gameIni"].erase("BOOT");
    Fixtures::TempDir dir;
    Tools::BuildGameRoot(description, {demo}).WriteTo(dir.path);

    std::string reports;
    OSSetReportSink([](const char* text, void* out) { *static_cast<std::string*>(out) += text; }, &reports);
    Fixtures::ScopedContentRoot root(dir.path.string());
    System::Game game;
    game.Startup();
    ASSERT_TRUE(Fixtures::StepGameUntil(game, Settled)) << reports;

    const int volumeBefore = MainVolumeBytes();
    size_t freeAfterFirst = 0;
    for (int round = 0; round < 2; ++round)
    {
        SCOPED_TRACE(round);
        // The level's objects take their lists from the memory level open while
        // they load, which a scene opens at its start and closes at its exit:
        // so does each round.
        const int memoryLevel = xMemPushBase();
        Overseer::LoadSet* set = Overseer::GetCoordinator()->GetNewLoadSet();
        ASSERT_NE(set, nullptr);
        ASSERT_TRUE(set->AddDomain(kLevel, 0));
        set->StartLoad();
        ASSERT_TRUE(Fixtures::StepGameUntil(game, [set] { return set->status == Overseer::LSTAT_STANDBY; }))
            << reports;

        const Domains::Domain* domain = Domains::GetDomainMgr()->FindDomain(kLevel);
        const uint32_t levelBit = domain->domainPriv->refMask;
        std::vector<uint64_t> uids;
        int renderKinds = 0;
        for (int i = 0; i < domain->GetAssetCount(); ++i)
        {
            const uint64_t uid = domain->GetAssetIDFromList(i);
            const World::EntityHandleBase* handle = World::GetEntityManager()->FindHandle(uid);
            ASSERT_NE(handle, nullptr) << std::hex << uid;
            uids.push_back(uid);
            // The player start binds the player the roster made for the
            // scene; the level loaded alone has none, and binds nothing.
            if (!HasCreateFunction(*handle) || handle->typeID == uint32_t(Util::RTTID_FindName("PlayerOG")))
                continue;
            EXPECT_NE(handle->entity, nullptr) << std::hex << uid << " " << Util::g_rttidDataTable[handle->typeID].tidName;
            renderKinds += handle->typeID == World::RTTID_TEXTURE || handle->typeID == World::RTTID_MODEL;
        }
        EXPECT_GT(renderKinds, 0) << "the level holds the demo's render chain";

        set->Unload();
        ASSERT_TRUE(Fixtures::StepGameUntil(game, [] { return !Domains::GetDomainMgr()->FindDomain(kLevel); }))
            << reports;
        ASSERT_TRUE(Fixtures::StepGameUntil(game, Settled)) << reports;
        xMemPopBase(memoryLevel);
        // A blob the common domain shares stays, without the level's reference.
        for (const uint64_t uid : uids)
        {
            const World::EntityHandleBase* handle = World::GetEntityManager()->FindHandle(uid);
            EXPECT_TRUE(!handle || !(handle->domRefMaskList & levelBit)) << std::hex << uid;
        }
        EXPECT_EQ(MainVolumeBytes(), volumeBefore) << "every blob's block is back";
        // The level's bodies left the physics world with their objects; the
        // shape cache keeps the shapes it scaled for them (and their sources)
        // until a scene's exit lets go of it, as here.
        CHavokShapeBuilder::getInstance().Release();
        // The first round may leave pools and lists grown; the second gives back all it took.
        if (round == 0)
            freeAfterFirst = Fixtures::RenderAssetWorld::HeapFree();
        else
            EXPECT_EQ(Fixtures::RenderAssetWorld::HeapFree(), freeAfterFirst);
    }
    game.Shutdown();
    OSSetReportSink(nullptr, nullptr);
    EXPECT_EQ(reports.find("Render assets:"), std::string::npos) << reports;
}

} // namespace DemoDomainUnloadTest
