// The engine on the demo game root, built from Content/demo by the content
// tools and read from host files as a user's run reads it: the first domain
// loads, and the state dump lists it with its handles.
#include "Engine/System/StateDump.h"
#include "Tests/Engine/AssetManager/EngineRunFixture.h"
#include "Tests/fixtures/ContentRoot.h"
#include "Tests/fixtures/TempDir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace {

TEST(DemoRoot, TheFirstDomainLoadsAndTheStateDumpListsIt)
{
    const char* source = std::getenv("QX_SOURCE_DIR");
    ASSERT_NE(source, nullptr) << "the tests run with QX_SOURCE_DIR set";
    Fixtures::TempDir dir;
    Tools::BuildGameRootFromFile(std::filesystem::path(source) / "Content/demo/demo.json").WriteTo(dir.path);

    std::string reports;
    OSSetReportSink([](const char* text, void* out) { *static_cast<std::string*>(out) += text; }, &reports);
    Fixtures::ScopedContentRoot root(dir.path.string());
    System::Game game;
    game.Startup();
    const bool standby = Fixtures::StepGameUntil(game, [] {
        const Overseer::LoadSet* set = Overseer::GetCoordinator()->loadSetList.Front();
        return set && set->status == Overseer::LSTAT_STANDBY;
    });
    const std::string dump = System::BuildStateDump();
    game.Shutdown();
    OSSetReportSink(nullptr, nullptr);

    EXPECT_TRUE(standby) << reports;
    EXPECT_EQ(reports.find("could not be read"), std::string::npos) << reports;
    EXPECT_EQ(reports.find("skipped"), std::string::npos) << reports;
    EXPECT_NE(dump.find(R"("domains":[{"name":"common","status":"ACTIVE","refMask":"0x4","lang":"0x0","assets":3,"since":)"),
              std::string::npos)
        << dump;
    EXPECT_NE(dump.find(R"({"uid":"0x200000002","type":1,"typeName":"Unknown","size":6,"lang":"0x0","live":false})"),
              std::string::npos)
        << dump;
}

} // namespace
