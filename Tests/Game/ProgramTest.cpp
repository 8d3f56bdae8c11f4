// qx as a user runs it, on roots and inputs a careless user (or an attacker)
// gives it: files that would block or never end, button signals while the
// program restarts, names that are not UTF-8. Each run has a time limit.
#include "Platform/HBM/HBMLayout.h"
#include "Tests/fixtures/ProgramRun.h"
#include "Tests/fixtures/TempDir.h"
#include "Tools/Ini/IniWriter.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;
using Fixtures::ProgramRun;

// Generous for a loaded two-core machine running qx under sanitizers.
constexpr double kRunLimitSeconds = 120.0;

class ProgramTest : public ::testing::Test
{
protected:
    void SetUp() override { CopyRoot(); }

    // A copy of the demo root, afresh.
    void CopyRoot() const
    {
        fs::remove_all(Root());
        fs::copy(Fixtures::DemoRootPath(), Root(), fs::copy_options::recursive);
    }

    fs::path Root() const { return temp.path / "root"; }
    std::string DumpPath() const { return (temp.path / "dump.json").string(); }

    // The root headless and deterministic for `frames` frames, with the given
    // extra arguments.
    std::vector<std::string> Arguments(int frames, std::vector<std::string> extra = {}) const
    {
        std::vector<std::string> args{"-path=" + Root().string(), "--headless", "--deterministic",
                                      "--frames=" + std::to_string(frames),
                                      "--save-dir=" + (temp.path / "saves").string(), "--dump-state=" + DumpPath()};
        args.insert(args.end(), extra.begin(), extra.end());
        return args;
    }

    // Replaces a file of the root by a FIFO or a directory.
    void ReplaceByFifo(const std::string& file) const
    {
        fs::remove(Root() / file);
        ASSERT_EQ(mkfifo((Root() / file).c_str(), 0600), 0);
    }
    void ReplaceByDirectory(const std::string& file) const
    {
        fs::remove(Root() / file);
        fs::create_directory(Root() / file);
    }

    // The state dump, read by a strict JSON reader (which also checks UTF-8).
    nlohmann::json Dump() const
    {
        std::ifstream in(DumpPath(), std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        return nlohmann::json::parse(text.str());
    }

    Fixtures::TempDir temp;
};

// Runs qx to its end within the limit: it must end by itself, with exit code 0.
ProgramRun RunToItsEnd(Fixtures::RunningProgram& qx)
{
    const ProgramRun run = qx.Wait(kRunLimitSeconds);
    EXPECT_FALSE(run.timedOut) << "qx did not end within " << kRunLimitSeconds << " s:\n" << run.errors;
    EXPECT_EQ(run.exitCode, 0) << "signal " << run.signal << "\n" << run.errors;
    return run;
}

ProgramRun RunToItsEnd(const std::vector<std::string>& args)
{
    Fixtures::RunningProgram qx(args);
    return RunToItsEnd(qx);
}

TEST_F(ProgramTest, RootFilesThatAreNotRegularFilesAreReportedAndTheRunEnds)
{
    const std::string root = Root().string();
    const std::string fifo = "not a regular file (a FIFO)";
    const std::string directory = "not a regular file (a directory)";
    const struct
    {
        const char* file;
        bool isFifo; // else a directory
        std::string report;
    } cases[] = {
        {"boot.ini", true, "Loader: 'boot.ini' could not be read from the game root '" + root + "': " + fifo},
        {"domainUID.dir", true, "Loader: 'domainUID.dir' could not be read from the game root '" + root + "': " + fifo},
        {"packs/common.pak", true, "File open failed: " + root + "/packs/common.pak { SysErr: " + fifo + " }"},
        {"packs/common.pak", false, "File open failed: " + root + "/packs/common.pak { SysErr: " + directory + " }"},
        {"qx09.ini", true, "qx09.ini: cannot be read from the game root '" + root + "': " + fifo},
        {"qx09.ini", false, "qx09.ini: cannot be read from the game root '" + root + "': " + directory},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::string(c.file) + (c.isFifo ? " as a FIFO" : " as a directory"));
        CopyRoot();
        c.isFifo ? ReplaceByFifo(c.file) : ReplaceByDirectory(c.file);
        const ProgramRun run = RunToItsEnd(Arguments(300));
        EXPECT_NE(run.errors.find(c.report), std::string::npos) << run.errors;
        EXPECT_EQ(run.errors.find("not found in the game root"), std::string::npos) << run.errors;
        EXPECT_NE(run.errors.find("qx: 300 frames stepped"), std::string::npos) << run.errors;
    }
}

TEST_F(ProgramTest, ADomainWhosePackCannotBeReadIsDumpedAsFailed)
{
    ReplaceByFifo("packs/common.pak");
    const ProgramRun run = RunToItsEnd(Arguments(300));
    const nlohmann::json domains = Dump()["domains"];
    ASSERT_GE(domains.size(), 1u) << domains;
    EXPECT_EQ(domains[0]["name"], "common") << "the first domain of boot.ini";
    EXPECT_EQ(domains[0]["status"], "FAILED");
    EXPECT_EQ(domains[0]["assets"], 0);
    for (size_t i = 1; i < domains.size(); ++i)
        EXPECT_NE(domains[i]["status"], "FAILED") << "the game's own packs load: " << domains;
    EXPECT_NE(run.errors.find("Domains: domain 'common' loaded nothing from 'packs/common.pak'"), std::string::npos)
        << run.errors;
}

TEST_F(ProgramTest, InputScriptsThatAreNotRegularFilesAreReportedAndIgnored)
{
    const std::string fifo = (temp.path / "script.fifo").string();
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const struct
    {
        std::string script;
        const char* kind;
    } cases[] = {
        {"/dev/zero", "not a regular file (a character device)"},
        {fifo, "not a regular file (a FIFO)"},
        {temp.path.string(), "not a regular file (a directory)"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.script);
        const ProgramRun run = RunToItsEnd(Arguments(30, {"--input=" + c.script}));
        EXPECT_NE(run.errors.find("--input=" + c.script + ": cannot read the file: " + c.kind +
                                  "; the script is ignored"),
                  std::string::npos)
            << run.errors;
    }
}

TEST_F(ProgramTest, ANameThatIsNotUtf8IsDumpedAsValidJson)
{
    // boot.ini names a domain by the bytes FF FE, which no directory lists.
    std::ofstream(Root() / "boot.ini", std::ios::binary)
        << Tools::IniWriter(Tools::IniDialect::Engine).Set("", "FirstDomain", "\xFF\xFE").Text();
    const ProgramRun run = RunToItsEnd(Arguments(300));
    EXPECT_NE(run.errors.find("Loader: domain '\\xFF\\xFE' is not in the domain directory"), std::string::npos)
        << "the report quotes the name's bytes escaped:\n"
        << run.errors;
    nlohmann::json domains;
    ASSERT_NO_THROW(domains = Dump()["domains"]);
    // The boot scene of qx09.ini loads its own domain beside it.
    std::vector<nlohmann::json> failed;
    for (const nlohmann::json& domain : domains)
    {
        if (domain["status"] == "FAILED")
            failed.push_back(domain);
    }
    ASSERT_EQ(failed.size(), 1u) << domains;
    EXPECT_EQ(failed[0]["name"], "\u00FF\u00FE") << "each stray byte is the character of its value";
    EXPECT_EQ(failed[0]["failure"], "it is not in the domain directory");
}

TEST_F(ProgramTest, ButtonPressesWhileTheProgramRestartsDoNotKillIt)
{
    // Runs until the power button: pairs of reset presses 10 ms apart (the
    // second one often lands while the program executes itself again), then
    // power, which may land in a restart as well.
    Fixtures::RunningProgram qx({"-path=" + Root().string(), "--headless", "--deterministic",
                                 "--save-dir=" + (temp.path / "saves").string()});
    ASSERT_TRUE(qx.WaitUntilHandling(SIGUSR1, kRunLimitSeconds)) << qx.Wait(0).errors;
    for (int round = 0; round < 6; ++round)
    {
        qx.Signal(SIGUSR1);
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        qx.Signal(SIGUSR1);
        std::this_thread::sleep_for(std::chrono::milliseconds(25 * round));
    }
    qx.Signal(SIGTERM);
    const ProgramRun run = RunToItsEnd(qx);
    EXPECT_NE(run.errors.find("OSRestart called!"), std::string::npos) << run.errors;
    EXPECT_NE(run.errors.find("OSShutdownSystem called!"), std::string::npos) << run.errors;
}

// An input script that opens the home-button menu at frame 10 with the pointer
// on `button`, then presses A at frame 14 when `choose`.
std::string HomeMenuScript(int button, bool choose)
{
    const HBM::LayoutBox box = HBM::DefaultLayout().buttons[button];
    std::ostringstream script;
    script << "0 0 connect remote\n0 0 pointer " << box.x * 1.3684211 / 415.0 << " " << -box.y / 228.0
           << "\n10 0 buttons remote HOME\n11 0 buttons remote\n";
    if (choose)
        script << "14 0 buttons remote A\n15 0 buttons remote\n";
    return script.str();
}

TEST_F(ProgramTest, FramesAreCountedWhileTheHomeMenuIsOpen)
{
    // Nothing closes the menu: the power button at frame 100 does (after the
    // menu's black-out of 30 frames), and the run ends.
    const fs::path script = temp.path / "home.txt";
    std::ofstream(script) << HomeMenuScript(HBM::LAYOUT_CLOSE, false);
    const ProgramRun run = RunToItsEnd(Arguments(100, {"--input=" + script.string()}));
    for (const char* line : {"OSShutdownSystem called!\n", "qx: 11 frames stepped"})
        EXPECT_NE(run.errors.find(line), std::string::npos) << line << " in:\n" << run.errors;
    EXPECT_NE(run.errors.find("qx: 130 frames in all: 119 in the home-button menu"), std::string::npos)
        << run.errors;
}

TEST_F(ProgramTest, AResetFromTheHomeMenuGoesOnWithTheFramesAndTheScriptLeft)
{
    // The restarted program neither replays the script from its start (which
    // would reset again, forever) nor runs another 100 frames.
    const fs::path script = temp.path / "reset.txt";
    std::ofstream(script) << HomeMenuScript(HBM::LAYOUT_RESET, true);
    const ProgramRun run = RunToItsEnd(Arguments(100, {"--input=" + script.string()}));
    const size_t restart = run.errors.find("OSRestart called!");
    ASSERT_NE(restart, std::string::npos) << run.errors;
    EXPECT_EQ(run.errors.find("OSRestart called!", restart + 1), std::string::npos) << run.errors;
    EXPECT_NE(run.errors.find("Reset.\n"), std::string::npos) << run.errors;
    EXPECT_NE(run.errors.find("OSShutdownSystem called!", restart), std::string::npos) << run.errors;
    // The first program ran 11 frames and the menu's 4; the second the rest.
    EXPECT_NE(run.errors.find("qx: 100 frames in all: 0 in the home-button menu, 15 before a reset"),
              std::string::npos)
        << run.errors;
}

TEST_F(ProgramTest, AWindowNoScreenCanHaveIsRefusedAtOnce)
{
    const ProgramRun run =
        Fixtures::RunProgram({"-path=" + Root().string(), "--window=2147483647x2147483647"}, kRunLimitSeconds);
    EXPECT_FALSE(run.timedOut);
    EXPECT_EQ(run.exitCode, Host::kRefusedExitCode) << run.errors;
    EXPECT_NE(run.errors.find("no window can be larger than 16384x16384"), std::string::npos) << run.errors;
    EXPECT_EQ(run.errors.find("runtime error"), std::string::npos) << run.errors;
}

TEST_F(ProgramTest, TheHomeMenusConsoleMenuButtonQuits)
{
    // Home at frame 10 opens the menu; the pointer rests on its "Console Menu"
    // button (16:9: the 4:3 layout spread by 1.368); A chooses it.
    const fs::path script = temp.path / "home.txt";
    std::ofstream(script) << HomeMenuScript(HBM::LAYOUT_MENU, true);
    const ProgramRun run = RunToItsEnd(Arguments(300, {"--input=" + script.string()}));
    for (const char* line : {"Select Btn:1\n", "Return to WiiMenu.\n", "OSReturnToMenu called!\n",
                             "qx: 11 frames stepped"})
        EXPECT_NE(run.errors.find(line), std::string::npos) << line << " in:\n" << run.errors;
}

} // namespace
