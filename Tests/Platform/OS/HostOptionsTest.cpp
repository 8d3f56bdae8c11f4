#include "Platform/OS/HostOptions.h"

#include "Platform/OS/OS.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

struct Parsed
{
    Host::Options options;
    std::string reports;
};

Parsed Parse(std::vector<std::string> args)
{
    args.insert(args.begin(), "qx");
    std::vector<char*> argv;
    for (std::string& a : args)
        argv.push_back(a.data());
    Parsed parsed;
    OSSetReportSink([](const char* text, void* out) { *static_cast<std::string*>(out) += text; }, &parsed.reports);
    parsed.options = Host::ParseOptions(static_cast<int>(argv.size()), argv.data());
    OSSetReportSink(nullptr, nullptr);
    return parsed;
}

TEST(HostOptions, KnownOptionsAreReadAndGameOptionsLeftAlone)
{
    const Parsed p = Parse({"-path=/r", "--headless", "--frames=12", "-server=x", "--dump-state=out.json",
                            "--input=pads.txt", "--window=640x480", "--save-dir=/saves",
                            "--screenshot=shot.png"});
    EXPECT_TRUE(p.options.headless);
    EXPECT_EQ(p.options.frames, 12);
    EXPECT_EQ(p.options.dumpState, "out.json");
    EXPECT_EQ(p.options.input, "pads.txt");
    EXPECT_EQ(p.options.windowWidth, 640);
    EXPECT_EQ(p.options.windowHeight, 480);
    EXPECT_EQ(p.options.saveDir, "/saves");
    EXPECT_EQ(p.options.screenshot, "shot.png");
    EXPECT_EQ(p.reports, "");
}

TEST(HostOptions, TheCommandLineOpensAWindowWhereEmbeddersDoNot)
{
    const Parsed p = Parse({});
    EXPECT_FALSE(p.options.headless);
    EXPECT_EQ(p.options.windowWidth, 1280);
    EXPECT_EQ(p.options.windowHeight, 720);
    EXPECT_EQ(p.options.input, "");
    EXPECT_TRUE(Host::Options().headless);
}

TEST(HostOptions, UnknownOptionsAndBadValuesAreReportedAndIgnored)
{
    struct Case
    {
        const char* arg;
        const char* report;
    } const cases[] = {
        {"--bogus", "unknown option '--bogus'"},
        {"--frames=abc", "--frames needs a whole number"},
        {"--frames=-3", "--frames needs a whole number"},
        {"--frames=7x", "--frames needs a whole number"},
        {"--frames", "--frames needs a whole number"},
        {"--headless=yes", "--headless takes no value"},
        {"--dump-state", "--dump-state needs a value"},
        {"--dump-state=", "--dump-state needs a value"},
        {"--input", "--input needs a value"},
        {"--window=640", "--window needs a size WxH"},
        {"--window=0x480", "--window needs a size WxH"},
        {"--window=640x", "--window needs a size WxH"},
        {"--window=x480", "--window needs a size WxH"},
        {"--window=640x480x2", "--window needs a size WxH"},
        {"--window=-640x480", "--window needs a size WxH"},
        {"--save-dir=", "--save-dir needs a value"},
        {"--screenshot", "--screenshot needs a value"},
    };
    for (const Case& c : cases)
    {
        const Parsed p = Parse({c.arg});
        EXPECT_NE(p.reports.find(c.report), std::string::npos) << c.arg << ": " << p.reports;
        EXPECT_FALSE(p.options.headless) << c.arg;
        EXPECT_EQ(p.options.frames, 0) << c.arg;
        EXPECT_EQ(p.options.dumpState, "") << c.arg;
        EXPECT_EQ(p.options.input, "") << c.arg;
        EXPECT_EQ(p.options.windowWidth, 1280) << c.arg;
        EXPECT_FALSE(p.options.refused) << c.arg;
    }
}

TEST(HostOptions, OptionsNoRunCanFollowAreRefused)
{
    struct Case
    {
        std::vector<std::string> args;
        const char* report; // empty: accepted
    } const cases[] = {
        {{"--window=2147483647x2147483647"}, "no window can be larger than 16384x16384"},
        {{"--window=16385x720"}, "no window can be larger"},
        {{"--window=1280x16385"}, "no window can be larger"},
        {{"--window=16384x16384"}, ""},
        {{"--screenshot=out/x.png", "--dump-state=out/x.png"}, "--screenshot and --dump-state name the same file"},
        {{"--screenshot=out/x.png", "--dump-state=out/../out/./x.png"}, "name the same file"},
        {{"--screenshot=out/x.png", "--dump-state=out/x.json"}, ""},
    };
    for (const Case& c : cases)
    {
        const Parsed p = Parse(c.args);
        const bool refused = *c.report != '\0';
        EXPECT_EQ(p.options.refused, refused) << c.args[0] << ": " << p.reports;
        if (refused)
            EXPECT_NE(p.reports.find(c.report), std::string::npos) << c.args[0] << ": " << p.reports;
        else
            EXPECT_EQ(p.reports, "") << c.args[0];
    }
}

TEST(HostOptions, FrameListsAreReadSortedOnceEachAndNeedTheirFile)
{
    struct Case
    {
        std::vector<std::string> args;
        std::vector<int> pictures, dumps;
        const char* report; // empty: none
    } const cases[] = {
        {{"--screenshot=s.png", "--screenshot-frames=240,60,120,60", "--dump-state=d.json", "--dump-frames=5"},
         {60, 120, 240},
         {5},
         ""},
        {{"--screenshot-frames=60"}, {}, {}, "--screenshot-frames needs --screenshot"},
        {{"--dump-frames=60"}, {}, {}, "--dump-frames needs --dump-state"},
        {{"--screenshot=s.png", "--screenshot-frames=60,,120"}, {}, {}, "--screenshot-frames needs frames >= 1"},
        {{"--screenshot=s.png", "--screenshot-frames=0"}, {}, {}, "needs frames >= 1"},
        {{"--screenshot=s.png", "--screenshot-frames=60,"}, {}, {}, "needs frames >= 1"},
        {{"--screenshot=s.png", "--screenshot-frames=-60"}, {}, {}, "needs frames >= 1"},
        {{"--screenshot=s.png", "--screenshot-frames"}, {}, {}, "needs frames >= 1"},
        {{"--dump-state=d.json", "--dump-frames=1x"}, {}, {}, "--dump-frames needs frames >= 1"},
    };
    for (const Case& c : cases)
    {
        const Parsed p = Parse(c.args);
        EXPECT_EQ(p.options.screenshotFrames, c.pictures) << c.args[0];
        EXPECT_EQ(p.options.dumpFrames, c.dumps) << c.args[0];
        if (*c.report)
            EXPECT_NE(p.reports.find(c.report), std::string::npos) << c.args[0] << ": " << p.reports;
        else
            EXPECT_EQ(p.reports, "") << c.args[0];
    }
}

TEST(HostOptions, AFrameFileLiesBesideItsOptionsFileWithTheFrameInItsName)
{
    EXPECT_EQ(Host::FrameFileName("out/shot.png", 60), "out/shot-0060.png");
    EXPECT_EQ(Host::FrameFileName("state.json", 12345), "state-12345.json");
    EXPECT_EQ(Host::FrameFileName("/tmp/a.b/dump", 7), "/tmp/a.b/dump-0007");
}

TEST(HostOptions, OneFileNamedByTwoPathsIsRefusedForBothOutputs)
{
    // A symbolic link and its target are one file.
    const std::filesystem::path dir = std::filesystem::temp_directory_path() / ("qx-options-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    std::ofstream(dir / "shot.png") << "x";
    std::filesystem::create_symlink(dir / "shot.png", dir / "link.json");
    const Parsed p = Parse({"--screenshot=" + (dir / "shot.png").string(), "--dump-state=" + (dir / "link.json").string()});
    std::filesystem::remove_all(dir);
    EXPECT_TRUE(p.options.refused) << p.reports;
}

} // namespace
