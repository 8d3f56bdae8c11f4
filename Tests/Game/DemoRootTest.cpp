// The program on the demo game root, read from host files as a user runs it:
// the first domain loads and the state dump lists it with its handles.
#include "Game/GameMain.h"

#include "Platform/OS/HostOptions.h"
#include "Platform/OS/OS.h"
#include "Tests/fixtures/TempDir.h"
#include "Tools/Root/Description.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

namespace {

TEST(DemoRoot, TheFirstDomainLoadsAndTheStateDumpListsIt)
{
    const char* source = std::getenv("QX_SOURCE_DIR");
    ASSERT_NE(source, nullptr) << "the tests run with QX_SOURCE_DIR set";
    Fixtures::TempDir dir;
    Tools::BuildGameRootFromFile(std::filesystem::path(source) / "Content/demo/demo.json").WriteTo(dir.path / "root");

    Host::Options options;
    options.headless = true;
    options.frames = 3000; // the headless loop does not wait for the display: frames are short
    options.dumpState = (dir.path / "state.json").string();
    Host::SetOptions(options);
    std::string reports;
    OSSetReportSink([](const char* text, void* out) { *static_cast<std::string*>(out) += text; }, &reports);
    const std::string path = "-path=" + (dir.path / "root").string();
    char arg0[] = "qx";
    char* argv[] = {arg0, const_cast<char*>(path.c_str())};
    const int rc = GameMain(2, argv);
    OSSetReportSink(nullptr, nullptr);
    OSReleasePowerButton();
    Host::SetOptions(Host::Options());

    EXPECT_EQ(rc, 0);
    EXPECT_EQ(reports.find("could not be read"), std::string::npos) << reports;
    EXPECT_EQ(reports.find("skipped"), std::string::npos) << reports;
    std::ifstream in(dir.path / "state.json");
    std::stringstream dump;
    dump << in.rdbuf();
    EXPECT_NE(dump.str().find(R"("domains":[{"name":"level01","status":"ACTIVE","refMask":"0x4")"),
              std::string::npos)
        << dump.str();
    EXPECT_NE(dump.str().find(R"({"uid":"0x100000010","type":91,"typeName":"Timer","size":40,)"), std::string::npos)
        << dump.str();
}

} // namespace
