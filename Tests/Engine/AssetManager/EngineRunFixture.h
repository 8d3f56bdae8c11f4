// The whole engine on a game root that the content tools build from a
// description, read through the fake drive: boot strapper, coordinator,
// domains, streams and queries all run as they do in the program.
#pragma once

#include "Engine/AssetManager/Domain.h"
#include "Engine/AssetManager/DynaMem.h"
#include "Engine/AssetManager/Overseer.h"
#include "Engine/System/Game.h"
#include "Engine/World/EntityManager.h"
#include "Tests/Engine/IO/DiscFixture.h"
#include "Tests/fixtures/ContentRoot.h"
#include "Tools/Root/Description.h"

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <thread>

namespace Fixtures {

inline bool StepGameUntil(System::Game& game, const std::function<bool()>& done, double seconds = 60.0)
{
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (!done())
    {
        if (std::chrono::steady_clock::now() > giveUp)
            return false;
        game.Step();
        std::this_thread::yield();
    }
    return true;
}

class EngineRun : public FakeDiscTest
{
protected:

    void TearDown() override
    {
        if (game)
            Stop();
        FakeDiscTest::TearDown();
    }

    static Tools::GameRoot Build(const Tools::Json& description)
    {
        return Tools::BuildGameRoot(description, Tools::BuildContext{});
    }

    // Puts every file of the game root on the drive, under the content root.
    void Install(const Tools::GameRoot& files) { Install(files.Files()); }
    void Install(const std::map<std::string, Tools::Bytes>& files)
    {
        for (const auto& [path, bytes] : files)
            drive.AddFile(root + "/" + path, bytes);
    }

    // Starts the engine on the root: the boot files are read before this returns.
    void Start()
    {
        System::Game::LoadDefaultStartupConfig();
        contentRoot.emplace(root);
        game = std::make_unique<System::Game>();
        game->Startup();
    }

    // Steps frames until `done` holds; false when it still does not after
    // `seconds` of wall-clock time. Frames do not wait for a display, so the
    // budget is time: the media handler's thread must get its turn.
    bool StepUntil(const std::function<bool()>& done, double seconds = 60.0)
    {
        return StepGameUntil(*game, done, seconds);
    }

    void Steps(int frames)
    {
        for (int frame = 0; frame < frames; ++frame)
            game->Step();
    }

    void Stop()
    {
        game->Shutdown();
        game.reset();
        contentRoot.reset();
    }

    static Domains::Domain* FindDomain(const char* cleanName)
    {
        Domains::DomainMgr* domains = Domains::GetDomainMgr();
        return domains ? domains->FindDomain(cleanName) : nullptr;
    }

    static Overseer::LoadSet* FirstLoadSet()
    {
        Overseer::Coordinator* coordinator = Overseer::GetCoordinator();
        return coordinator ? coordinator->loadSetList.Front() : nullptr;
    }

    static bool Standby()
    {
        const Overseer::LoadSet* set = FirstLoadSet();
        return set && set->status == Overseer::LSTAT_STANDBY;
    }

    static World::EntityHandleBase* Handle(uint64_t uid) { return World::GetEntityManager()->FindHandle(uid); }

    // The blob's bytes as text.
    static std::string BlobText(uint64_t uid)
    {
        const World::EntityHandleBase* handle = Handle(uid);
        if (!handle || !handle->BlobData())
            return {};
        return std::string(static_cast<const char*>(handle->BlobData()), size_t(handle->blobSize));
    }

    static int MainVolumeBytes()
    {
        return Domains::DynaMemMgr::Get()->GetVolume(Domains::MEMVOL_IDX_MAIN)->AllocatedBytes();
    }

    std::string root = "/game"; // the content root, on the drive
    std::unique_ptr<System::Game> game;
    std::optional<ScopedContentRoot> contentRoot;
};

} // namespace Fixtures
