/*
 * Turns command lines into Host::Options and checks both the fields that come out and the text
 * reported on the way. Parse runs one command line with the process-wide report sink pointed at a
 * string, so a test sees the options and the complaints together. Tests that need a game root or
 * output folders use a fixture that makes a temporary folder, puts a boot.ini in it and makes it
 * the current folder until the test ends. The longer tests are tables: every row is parsed afresh,
 * and failures name the row by its first argument.
 */
#include "Platform/OS/HostOptions.h"

#include "Platform/OS/OS.h"
#include "Tests/fixtures/TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

// What one parse gave: the options and the text reported while it ran, joined in one string.
struct Parsed
{
    Host::Options options;
    std::string reports;
};

// Takes the arguments by value because the program name is put in front of them and argv points
// into these very strings, which must live until ParseOptions returns.
Parsed Parse(std::vector<std::string> args)
{
    // The program name takes argv[0]; refusals are expected to begin with "qx: ". It goes in
    // before any pointer is taken, since inserting moves the strings.
    args.insert(args.begin(), "qx");
    std::vector<char*> argv;
    // By reference: with a copy in the loop variable, each pointer would dangle as soon as its
    // turn ended.
    for (std::string& a : args)
        argv.push_back(a.data());
    Parsed parsed;
    // The lambda captures nothing, so it converts to a plain function pointer, and the string to
    // fill travels as the second argument. Text is appended, so a second report would show up as a
    // second line.
    OSSetReportSink([](const char* text, void* out) { *static_cast<std::string*>(out) += text; }, &parsed.reports);
    parsed.options = Host::ParseOptions(static_cast<int>(argv.size()), argv.data());
    // The sink is taken out before returning, or later reports would be written through a pointer
    // to a local string.
    OSSetReportSink(nullptr, nullptr);
    return parsed;
}

// Outputs and roots in a folder of the test's own, which is a game root (it
// has a boot.ini) and the current folder while the test runs.
class HostOptionsFiles : public ::testing::Test
{
protected:
    // The boot.ini and the change of folder come before each test body, so an empty root and
    // relative output names both resolve in the test's folder.
    void SetUp() override
    {
        // The stream is a temporary: it is closed at the end of the statement, so the file is
        // complete before anything parses.
        std::ofstream(dir.path / "boot.ini") << "FirstDomain=common\n";
        was = std::filesystem::current_path();
        std::filesystem::current_path(dir.path);
    }
    // Runs before the fixture's members are destroyed, so the process has left the folder by the
    // time dir goes away.
    void TearDown() override { std::filesystem::current_path(was); }

    // In("") is the folder itself with a separator at its end, since joining an empty name to a
    // path adds one. The tests compare roots with that exact spelling.
    std::string In(const std::string& name) const { return (dir.path / name).string(); }
    Fixtures::TempDir dir;
    std::filesystem::path was;
};

TEST_F(HostOptionsFiles, KnownOptionsAreReadAndGameOptionsLeftAlone)
{
    // The folder exists and holds a boot.ini, so the root and both output paths can be accepted.
    // pads.txt is not created here, so accepting it shows that the parse does not ask for the
    // input file to exist.
    const Parsed p = Parse({"-path=" + In(""), "--headless", "--frames=12", "-server=x",
                            "--dump-state=" + In("out.json"), "--input=pads.txt", "--window=640x480",
                            "--save-dir=/saves",
                            "--screenshot=" + In("shot.png"), "--quiet", "--verbose"});
    EXPECT_TRUE(p.options.headless);
    EXPECT_EQ(p.options.frames, 12);
    EXPECT_EQ(p.options.dumpState, In("out.json"));
    EXPECT_EQ(p.options.input, "pads.txt");
    EXPECT_EQ(p.options.windowWidth, 640);
    EXPECT_EQ(p.options.windowHeight, 480);
    EXPECT_EQ(p.options.saveDir, "/saves");
    EXPECT_EQ(p.options.screenshot, In("shot.png"));
    EXPECT_EQ(p.options.root, In(""));
    EXPECT_TRUE(p.options.quiet);
    EXPECT_TRUE(p.options.verbose);
    EXPECT_FALSE(p.options.refused);
    // No report at all also means that "-server=x", an option for the game, drew no complaint,
    // whereas "-bogus" is refused further down.
    EXPECT_EQ(p.reports, "");
}

TEST_F(HostOptionsFiles, TheCommandLineOpensAWindowWhereEmbeddersDoNot)
{
    // With no arguments the root stays empty and the current folder counts, which the fixture has
    // made a game root.
    const Parsed p = Parse({});
    EXPECT_FALSE(p.options.headless);
    EXPECT_EQ(p.options.windowWidth, 1280);
    EXPECT_EQ(p.options.windowHeight, 720);
    EXPECT_EQ(p.options.input, "");
    EXPECT_EQ(p.options.root, "") << "the game's default, the current directory";
    EXPECT_FALSE(p.options.verbose) << "the command line names the stand-ins in one line";
    EXPECT_FALSE(p.options.refused) << p.reports;
    // A default-constructed Options is what embedders start from; headless and verbose are true
    // there and false after parsing an empty command line.
    EXPECT_TRUE(Host::Options().headless);
    EXPECT_TRUE(Host::Options().verbose) << "embedders get the stand-ins' duties";
}

TEST_F(HostOptionsFiles, EveryFormOfTheRootNamesItAndTheGameGetsItAsPath)
{
    const std::string root = In("");
    // Each row spells the root another way: joined with "=", as the following argument, or bare,
    // in any place on the line. The last two rows name a root twice to show that the later one
    // counts.
    const struct
    {
        std::vector<std::string> args;
        std::string root; // as the options hold it
    } cases[] = {
        {{"-path=" + root}, root},
        {{"--path=" + root}, root},
        {{"-path", root}, root},
        {{"--path", root, "--headless"}, root},
        {{root}, root},
        {{"--headless", root, "--frames=3"}, root},
        {{"-path=/elsewhere", root}, root}, // the later wins, as with two "-path="
        {{root, "-path="}, ""},             // a bare "-path=" is the current directory
    };
    for (const auto& c : cases)
    {
        const Parsed p = Parse(c.args);
        EXPECT_FALSE(p.options.refused) << c.args[0] << ": " << p.reports;
        EXPECT_EQ(p.options.root, c.root) << c.args[0];
        // The game reads "-path=" alone: the root comes last in that form.
        std::vector<std::string> args = c.args;
        // A second argv is built here because the one in Parse pointed into strings that are gone
        // by now.
        args.insert(args.begin(), "qx");
        std::vector<char*> argv;
        for (std::string& a : args)
            argv.push_back(a.data());
        const std::vector<std::string> game =
            Host::GameArguments(static_cast<int>(argv.size()), argv.data(), p.options);
        // With a root, the last argument must be the joined form whatever the user wrote:
        // "--headless", root, "--frames=3" ends in "-path=" plus the root. With an empty root the
        // last argument given stays last, here the bare "-path=".
        EXPECT_EQ(game.back(), c.root.empty() ? args.back() : "-path=" + c.root) << c.args[0];
    }
}

// Needs no fixture: a question is answered without a valid game root, so the current folder does
// not matter.
TEST(HostOptions, HelpAndVersionAreAnsweredWhateverElseTheLineHolds)
{
    // The last two rows mix the question with an unknown option or a root called /nonexistent.
    // Neither may be reported, even when it stands before the question.
    const struct
    {
        std::vector<std::string> args;
        bool help, version;
    } cases[] = {
        {{"--help"}, true, false},
        {{"-h"}, true, false},
        {{"--version"}, false, true},
        {{"--bogus", "-h"}, true, false},
        {{"-path=/nonexistent", "--version"}, false, true},
    };
    for (const auto& c : cases)
    {
        const Parsed p = Parse(c.args);
        EXPECT_EQ(p.options.help, c.help) << c.args[0];
        EXPECT_EQ(p.options.version, c.version) << c.args[0];
        EXPECT_EQ(p.reports, "") << c.args[0] << ": nothing is refused when a question is asked";
    }
}

TEST_F(HostOptionsFiles, WhatNoRunCanFollowIsRefusedInOneLineNamingIt)
{
    // Two names that exist but cannot be a root: a regular file, and a folder with neither of the
    // files that mark a game root. "missing" is left uncreated on purpose.
    std::ofstream(In("file")) << "x";
    std::filesystem::create_directory(In("empty"));
    // The size rows sit on both sides of the limit: 16385 is refused in either dimension, while
    // 16384x16384 is accepted in a later test. The largest 32-bit int must be refused for its size
    // and not as a malformed number. The row with ".." spells one file in two ways, so comparing
    // the two strings would not find the clash.
    const struct
    {
        std::vector<std::string> args;
        // A fragment that must occur somewhere in the report, so a row may give only the part that
        // matters to it.
        std::string report;
    } cases[] = {
        {{"--bogus"}, "unknown option '--bogus'"},
        {{"--frame=10"}, "unknown option '--frame=10'"},
        {{"-bogus"}, "unknown option '-bogus'"},
        {{"--frames=abc"}, "--frames needs a whole number"},
        {{"--frames=-3"}, "--frames needs a whole number"},
        {{"--frames=7x"}, "--frames needs a whole number"},
        {{"--frames", "10"}, "--frames needs a whole number >= 0 (--frames=N)"},
        {{"--headless=yes"}, "--headless takes no value"},
        {{"--dump-state"}, "--dump-state needs a value"},
        {{"--dump-state="}, "--dump-state needs a value"},
        {{"--input"}, "--input needs a value"},
        {{"--window=640"}, "--window needs a size WxH"},
        {{"--window=0x480"}, "--window needs a size WxH"},
        {{"--window=640x"}, "--window needs a size WxH"},
        {{"--window=x480"}, "--window needs a size WxH"},
        {{"--window=640x480x2"}, "--window needs a size WxH"},
        {{"--window=-640x480"}, "--window needs a size WxH"},
        {{"--window=foo"}, "--window needs a size WxH"},
        {{"--window=2147483647x2147483647"}, "no window can be larger than 16384x16384"},
        {{"--window=16385x720"}, "no window can be larger"},
        {{"--window=1280x16385"}, "no window can be larger"},
        {{"--save-dir="}, "--save-dir needs a value"},
        {{"--screenshot"}, "--screenshot needs a value"},
        {{"-path"}, "-path needs the game root after it"},
        {{"-path=" + In("missing")}, "the game root '" + In("missing") + "' does not exist"},
        {{In("file")}, "the game root '" + In("file") + "' is not a directory"},
        {{"-path=" + In("file/below")}, "does not exist"},
        {{In("empty")}, "'" + In("empty") + "' is not a game root (it has neither boot.ini nor domainUID.dir); "
                        "the demo's game root is "},
        {{"--screenshot=" + In("missing/x.png")}, "--screenshot=" + In("missing/x.png") + ": the folder " +
                                                      In("missing") + " does not exist"},
        {{"--screenshot=" + In("x.jpg")}, "its name must end in .png"},
        {{"--screenshot=" + In("")}, "its name must end in .png"},
        {{"--dump-state=" + In("x.txt")}, "its name must end in .json"},
        {{"--dump-state=" + In("missing/x.json")}, "the folder " + In("missing") + " does not exist"},
        {{"--screenshot=" + In("x.png"), "--dump-state=" + In("../" + dir.path.filename().string() + "/x.png")},
         "--screenshot and --dump-state name the same file"},
        {{"--screenshot-frames=60"}, "--screenshot-frames needs --screenshot"},
        {{"--dump-frames=60"}, "--dump-frames needs --dump-state"},
        {{"--screenshot=" + In("s.png"), "--screenshot-frames=60,,120"}, "--screenshot-frames needs frames >= 1"},
        {{"--screenshot=" + In("s.png"), "--screenshot-frames=0"}, "needs frames >= 1"},
        {{"--screenshot=" + In("s.png"), "--screenshot-frames=60,"}, "needs frames >= 1"},
        {{"--screenshot=" + In("s.png"), "--screenshot-frames=-60"}, "needs frames >= 1"},
        {{"--screenshot=" + In("s.png"), "--screenshot-frames"}, "needs frames >= 1"},
        {{"--dump-state=" + In("d.json"), "--dump-frames=1x"}, "--dump-frames needs frames >= 1"},
        // The first fault is the one named.
        {{"--bogus", "--frames=x", "-path=/nonexistent"}, "unknown option '--bogus'"},
    };
    for (const auto& c : cases)
    {
        const Parsed p = Parse(c.args);
        EXPECT_TRUE(p.options.refused) << c.args[0];
        // Searching backwards from position 0 can only match at the start, so this asks whether
        // the report begins with "qx: ".
        EXPECT_EQ(p.reports.rfind("qx: ", 0), 0u) << c.args[0] << ": " << p.reports;
        EXPECT_NE(p.reports.find(c.report), std::string::npos) << c.args[0] << ": " << p.reports;
        // Exactly one newline means one fault in one line, even for the last row, which holds
        // three.
        EXPECT_EQ(std::count(p.reports.begin(), p.reports.end(), '\n'), 1) << c.args[0] << ": " << p.reports;
    }
}

TEST_F(HostOptionsFiles, OutputsAreAcceptedInFoldersThatExistWithTheirFormatsNames)
{
    // The rows are only strings at this point; the "disc" folder is made below, before the loop
    // parses them. Endings match in either case, as X.PNG and X.Json show.
    const std::vector<std::vector<std::string>> accepted = {
        {"--window=16384x16384"},
        {"--screenshot=" + In("x.png"), "--dump-state=" + In("x.json")},
        {"--screenshot=" + In("X.PNG"), "--dump-state=" + In("X.Json")},
        {"--screenshot=shot.png", "--dump-state=state.json"}, // the current folder
        {In("disc")}, // a root with only one of the disc's first files: the game reports the other
    };
    std::filesystem::create_directory(In("disc"));
    // The folder gets no boot.ini: either of the two files is enough to make it a game root.
    std::ofstream(In("disc/domainUID.dir")) << "x";
    for (const auto& args : accepted)
    {
        const Parsed p = Parse(args);
        EXPECT_FALSE(p.options.refused) << args[0] << ": " << p.reports;
        EXPECT_EQ(p.reports, "") << args[0];
    }
}

TEST_F(HostOptionsFiles, FrameListsAreReadSortedOnceEach)
{
    // 60 is given twice and out of order, and must come out once and in its place.
    const Parsed p = Parse({"--screenshot=" + In("s.png"), "--screenshot-frames=240,60,120,60",
                            "--dump-state=" + In("d.json"), "--dump-frames=5"});
    // The parentheses keep the preprocessor from splitting the macro's argument at the commas
    // inside the braces.
    EXPECT_EQ(p.options.screenshotFrames, (std::vector<int>{60, 120, 240}));
    EXPECT_EQ(p.options.dumpFrames, std::vector<int>{5});
    EXPECT_EQ(p.reports, "");
}

// The frame is padded to four digits and longer numbers are kept whole: 60 gives 0060, 12345 stays
// as it is. The extension is looked for in the last part of the path only, so the dot in "a.b" is
// left alone and "dump" simply gets "-0007".
TEST(HostOptions, AFrameFileLiesBesideItsOptionsFileWithTheFrameInItsName)
{
    EXPECT_EQ(Host::FrameFileName("out/shot.png", 60), "out/shot-0060.png");
    EXPECT_EQ(Host::FrameFileName("state.json", 12345), "state-12345.json");
    EXPECT_EQ(Host::FrameFileName("/tmp/a.b/dump", 7), "/tmp/a.b/dump-0007");
}

TEST(HostOptions, OneFileNamedByTwoPathsIsRefusedForBothOutputs)
{
    // A symbolic link and its target are one file.
    Fixtures::TempDir dir;
    // The target has to exist so that the link leads to a real file.
    std::ofstream(dir.path / "shot.png") << "x";
    // The link ends in .json and its target in .png, so each option's rule on endings is met and
    // only following the link shows that they are one file.
    std::filesystem::create_symlink(dir.path / "shot.png", dir.path / "link.json");
    const Parsed p = Parse({"--screenshot=" + (dir.path / "shot.png").string(),
                            "--dump-state=" + (dir.path / "link.json").string()});
    EXPECT_TRUE(p.options.refused) << p.reports;
    // Being refused does not tell which fault was met, so the text is checked too.
    EXPECT_NE(p.reports.find("--screenshot and --dump-state name the same file"), std::string::npos) << p.reports;
}

} // namespace
