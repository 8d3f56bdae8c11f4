// qx's command line as a desktop user meets it: questions answered and lines
// it cannot follow refused at once, without starting the game; the forms of the
// root; and what a start says on standard error, by default, --verbose and
// --quiet.
#include "Tests/fixtures/DemoRun.h"
#include "Tests/fixtures/ProgramRun.h"
#include "Tests/fixtures/TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace CommandLineRunTest {

int Lines(const std::string& text)
{
    return static_cast<int>(std::count(text.begin(), text.end(), '\n'));
}

TEST(CommandLineRun, QuestionsAndRefusalsEndAtOnceWithOneLineAndNoGame)
{
    Fixtures::TempDir dir;
    std::ofstream(dir.path / "file") << "not a root";
    const std::string root = Fixtures::DemoRootPath();
    const struct
    {
        std::vector<std::string> args;
        int exitCode;
        const char* says; // on standard output for an answer, standard error for a refusal
    } cases[] = {
        {{"--help"}, 0, "usage: qx [ROOT | -path=ROOT] [OPTION]..."},
        {{"-h"}, 0, "usage: qx [ROOT | -path=ROOT] [OPTION]..."},
        {{"--version"}, 0, "qx 0."},
        {{"--bogus"}, 2, "qx: unknown option '--bogus' (qx --help lists the options)"},
        {{"--frames", "10"}, 2, "qx: option --frames needs a whole number >= 0 (--frames=N)"},
        {{"--frame=10"}, 2, "qx: unknown option '--frame=10'"},
        {{"--window=foo"}, 2, "qx: option --window needs a size WxH"},
        {{"-path=/nonexistent"}, 2, "qx: the game root '/nonexistent' does not exist"},
        {{"-path=" + (dir.path / "file").string()}, 2, "is not a directory"},
        {{"--screenshot=/missing/x.png"}, 2, "qx: --screenshot=/missing/x.png: the folder /missing does not exist"},
        {{"--screenshot=" + (dir.path / "x.jpg").string()}, 2, "the file is a PNG picture; its name must end in .png"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.args[0]);
        // Headless on the demo root, so that a run that did start would show it.
        std::vector<std::string> args = {root, "--headless", "--save-dir=" + (dir.path / "saves").string()};
        args.insert(args.end(), c.args.begin(), c.args.end());
        // A game that started would run on into the timeout and make its save folder.
        const Fixtures::ProgramRun run = Fixtures::RunProgram(args, 60.0);
        EXPECT_FALSE(run.timedOut);
        EXPECT_FALSE(std::filesystem::exists(dir.path / "saves")) << "no game started";
        EXPECT_EQ(run.exitCode, c.exitCode) << run.errors;
        if (c.exitCode == 0)
        {
            EXPECT_EQ(run.errors, "");
            EXPECT_EQ(run.output.rfind(c.says, 0), 0u) << run.output;
        }
        else
        {
            EXPECT_EQ(run.output, "");
            EXPECT_EQ(Lines(run.errors), 1) << run.errors;
            EXPECT_NE(run.errors.find(c.says), std::string::npos) << run.errors;
        }
        EXPECT_FALSE(std::filesystem::exists(dir.path / "saves")) << "no game started";
    }
    // The help names every option, a line each.
    const Fixtures::ProgramRun help = Fixtures::RunProgram({"--help"}, 60.0);
    for (const char* option : {"-path=ROOT", "-server=", "--headless", "--deterministic", "--frames=N", "--window=WxH",
                               "--input=SCRIPT", "--save-dir=DIR", "--screenshot=FILE.png", "--screenshot-frames=LIST",
                               "--dump-state=FILE.json", "--dump-frames=LIST", "--verbose", "--quiet", "-h, --help",
                               "--version"})
        EXPECT_NE(help.output.find("\n  " + std::string(option)), std::string::npos) << option << "\n" << help.output;
}

// The console controls a line of an input script plays ("buttons remote A":
// "remote A"; a stick at half tilt: the stick and its half way), in the names
// the help's controls give them; none for a line that plays no control.
std::vector<std::string> ControlsOfLine(const std::string& command, const std::vector<std::string>& values)
{
    std::vector<std::string> controls;
    const auto number = [&](size_t i) { return i < values.size() ? std::stof(values[i]) : 0.0f; };
    if (command == "buttons remote")
    {
        const std::pair<const char*, const char*> names[] = {
            {"A", "remote A"},    {"B", "remote B"},        {"1", "remote 1"},        {"2", "remote 2"},
            {"PLUS", "remote +"}, {"MINUS", "remote -"},    {"HOME", "remote HOME"},  {"UP", "remote d-pad"},
            {"DOWN", "remote d-pad"}, {"LEFT", "remote d-pad"}, {"RIGHT", "remote d-pad"}, {"C", "Nunchuk C"},
            {"Z", "Nunchuk Z"}};
        for (const std::string& value : values)
        {
            const auto* found = std::find_if(std::begin(names), std::end(names),
                                             [&](const auto& n) { return value == n.first; });
            if (found == std::end(names))
                ADD_FAILURE() << "a button the test does not know: " << value;
            else
                controls.push_back(found->second);
        }
    }
    else if (command == "stick nunchuk")
    {
        const float tilt = std::hypot(number(0), number(1));
        if (tilt > 0.0f)
            controls.push_back("Nunchuk stick");
        if (tilt > 0.3f && tilt < 0.7f)
            controls.push_back("Nunchuk stick half way");
    }
    else if (command == "acc remote" || command == "acc nunchuk")
    {
        // Gravity alone (a length of 1 g) is a remote held still; more is a swing.
        const float x = number(0), y = number(1), z = number(2);
        if (std::abs(std::sqrt(x * x + y * y + z * z) - 1.0f) > 0.5f)
        {
            if (command == "acc nunchuk")
                controls.push_back("Nunchuk swing");
            else
                controls.push_back(std::abs(x) > std::abs(y) ? "remote swing sideways" : "remote swing");
        }
    }
    else if (command == "pointer")
        controls.push_back("pointer");
    else if (command != "connect remote" && command != "disconnect remote" && command != "attach")
        ADD_FAILURE() << "a command the test does not know: " << command;
    return controls;
}

TEST(CommandLineRun, TheHelpNamesTheKeysOfEveryControlTheDemoScriptsPlay)
{
    // Every control each port plays in the demo's input scripts.
    std::set<std::pair<int, std::string>> used;
    const std::filesystem::path content = Fixtures::DemoContentPath("");
    int scripts = 0;
    for (const auto& entry : std::filesystem::directory_iterator(content))
    {
        if (entry.path().extension() != ".input")
            continue;
        ++scripts;
        std::ifstream in(entry.path());
        std::string line;
        while (std::getline(in, line))
        {
            line = line.substr(0, line.find('#'));
            std::istringstream words(line);
            std::string frame, port, verb, object, word;
            if (!(words >> frame >> port >> verb))
                continue;
            std::vector<std::string> values;
            if (verb != "pointer" && words >> object)
                verb += " " + object;
            while (words >> word)
                values.push_back(word);
            for (const std::string& control : ControlsOfLine(verb, values))
                used.insert({std::stoi(port), control});
        }
    }
    ASSERT_GT(scripts, 0) << "no input scripts in " << content;

    const Fixtures::ProgramRun help = Fixtures::RunProgram({"--help"}, 60.0);
    ASSERT_EQ(help.exitCode, 0);
    for (const auto& [port, control] : used)
    {
        SCOPED_TRACE("port " + std::to_string(port) + ": " + control);
        // The port's part of the help, from its heading to the next one.
        const std::string heading = "\nport " + std::to_string(port) + ",";
        const size_t begin = help.output.find(heading);
        ASSERT_NE(begin, std::string::npos) << help.output;
        const size_t end = help.output.find("\nport ", begin + heading.size());
        std::istringstream part(help.output.substr(begin + 1, end == std::string::npos ? end : end - begin - 1));
        // A line with the control and, after it, its keys and its game
        // controller's button (columns two blanks or more apart).
        bool keyed = false;
        std::string line;
        while (std::getline(part, line) && !keyed)
        {
            const size_t at = line.find("  " + control + "  ");
            if (at == std::string::npos)
                continue;
            const std::string text = line.substr(at + control.size() + 2);
            std::vector<std::string> columns;
            size_t i = text.find_first_not_of(' ');
            while (i != std::string::npos)
            {
                const size_t gap = text.find("  ", i);
                columns.push_back(text.substr(i, gap == std::string::npos ? gap : gap - i));
                i = gap == std::string::npos ? gap : text.find_first_not_of(' ', gap);
            }
            keyed = columns.size() == 2;
        }
        EXPECT_TRUE(keyed) << help.output;
    }
}

// A folder that is not a game root, named or the current one (the checkout,
// when qx runs there with no argument), is refused at once in one line that
// says where the demo's root is, rather than a run that loads nothing.
TEST(CommandLineRun, AFolderThatIsNotAGameRootIsRefusedNamingTheDemoRoot)
{
    Fixtures::TempDir dir;
    std::filesystem::create_directory(dir.path / "empty");
    const std::string demo = std::filesystem::canonical(Fixtures::DemoRootPath()).string();
    const char* source = std::getenv("QX_SOURCE_DIR");
    ASSERT_NE(source, nullptr) << "the tests run with QX_SOURCE_DIR set";
    const struct
    {
        const char* name;
        std::string folder; // the current folder of the run
        std::vector<std::string> args;
        std::string named;
    } cases[] = {
        {"an empty folder", dir.path.string(), {(dir.path / "empty").string()}, "'" + (dir.path / "empty").string() + "'"},
        {"the checkout with no argument", source, {}, "the current folder '" + std::filesystem::canonical(source).string() + "'"},
    };
    const std::filesystem::path was = std::filesystem::current_path();
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        std::filesystem::current_path(c.folder);
        std::vector<std::string> args = c.args;
        args.insert(args.end(), {"--headless", "--save-dir=" + (dir.path / "saves").string()});
        // Refused before any game starts, so it never runs into the timeout.
        const Fixtures::ProgramRun run = Fixtures::RunProgram(args, 60.0);
        std::filesystem::current_path(was);
        EXPECT_FALSE(run.timedOut);
        EXPECT_EQ(run.exitCode, 2) << run.errors;
        EXPECT_EQ(run.output, "");
        EXPECT_EQ(run.errors, "qx: " + c.named + " is not a game root (it has neither boot.ini nor domainUID.dir); "
                                 "the demo's game root is " + demo + "\n");
        EXPECT_FALSE(std::filesystem::exists(dir.path / "saves")) << "no game started";
    }
}

// The state dump of a deterministic run of the demo root named by `rootArgs`.
std::string DumpOfARun(const Fixtures::TempDir& dir, const std::string& name, std::vector<std::string> rootArgs)
{
    const std::string dump = (dir.path / (name + ".json")).string();
    rootArgs.insert(rootArgs.end(), {"--headless", "--deterministic", "--frames=120", "--dump-state=" + dump,
                                     "--save-dir=" + (dir.path / "saves").string()});
    const Fixtures::ProgramRun run = Fixtures::RunProgram(rootArgs);
    EXPECT_EQ(run.exitCode, 0) << name << ": " << run.errors;
    std::ifstream in(dump);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

TEST(CommandLineRun, EveryFormOfTheRootRunsThatRoot)
{
    Fixtures::TempDir dir;
    const std::string root = Fixtures::DemoRootPath();
    const std::string expected = DumpOfARun(dir, "console form", {"-path=" + root});
    ASSERT_NE(expected.find("\"common\""), std::string::npos) << "the demo's first domain is loaded";
    const struct
    {
        const char* name;
        std::vector<std::string> args;
    } forms[] = {
        {"--path=ROOT", {"--path=" + root}},
        {"-path ROOT", {"-path", root}},
        {"ROOT", {root}},
    };
    for (const auto& form : forms)
        EXPECT_EQ(DumpOfARun(dir, form.name, form.args), expected) << form.name;
}

// What a start of the demo root writes on standard error.
std::string ErrorsOfAStart(const Fixtures::TempDir& dir, const std::vector<std::string>& extra)
{
    std::vector<std::string> args = {Fixtures::DemoRootPath(), "--headless", "--deterministic", "--frames=400",
                                     "--save-dir=" + (dir.path / "saves").string()};
    args.insert(args.end(), extra.begin(), extra.end());
    const Fixtures::ProgramRun run = Fixtures::RunProgram(args);
    EXPECT_EQ(run.exitCode, 0) << run.errors;
    return run.errors;
}

TEST(CommandLineRun, AStartSaysWhatStandsInInOneLineUnlessAskedForMoreOrLess)
{
    Fixtures::TempDir dir;
    const std::string plain = ErrorsOfAStart(dir, {});
    EXPECT_LE(Lines(plain), 10) << plain;
    EXPECT_EQ(plain.rfind("qx: not built yet: ", 0), 0u) << "the first line\n" << plain;
    // It names what is not built (cinematics, the user interface) and none of
    // the subsystems that are.
    const std::string line = plain.substr(0, plain.find('\n'));
    std::set<std::string> named;
    const size_t from = std::strlen("qx: not built yet: "), to = line.find(" (--verbose");
    for (size_t at = from; to != std::string::npos && at < to;)
    {
        const size_t comma = std::min(line.find(", ", at), to);
        named.insert(line.substr(at, comma - at));
        at = comma + 2;
    }
    EXPECT_EQ(named.count("cinematics"), 1u) << line;
    EXPECT_EQ(named.count("user interface"), 1u) << line;
    for (const char* built : {"players", "hero", "cameras", "enemies", "combat", "driven links", "sound", "rumble"})
        EXPECT_EQ(named.count(built), 0u) << built << " in " << line;
    EXPECT_NE(plain.find(" (--verbose lists their duties)\n"), std::string::npos) << plain;
    EXPECT_EQ(plain.find("goes on without these duties"), std::string::npos) << plain;
    EXPECT_NE(plain.find("OSShutdownSystem called!\n"), std::string::npos) << "the console's own reports by default";
    // The last line: wall time, and the game time of a deterministic run apart.
    EXPECT_NE(plain.find("qx: 400 frames stepped in "), std::string::npos) << plain;
    EXPECT_NE(plain.find(" s (6.667 s of game time)\n"), std::string::npos) << plain;

    const std::string verbose = ErrorsOfAStart(dir, {"--verbose"});
    for (const char* list : {"qx: the scene goes on without these duties of cinematics (not built yet): ",
                             "qx: user interface: not built yet, a stand-in answers for ",
                             "Graphics: not built yet, drawn without: "})
        EXPECT_NE(verbose.find(list), std::string::npos) << list << "\n" << verbose;
    EXPECT_EQ(verbose.find("qx: not built yet: "), std::string::npos) << verbose;
    // A built subsystem with a stand-in for one of its services says which.
    EXPECT_NE(verbose.find("qx: a drivable camera rides its platform outside the driven-link tree"), std::string::npos)
        << verbose;
    // The cameras' line-of-sight bar makes no collision query by design: it is
    // not listed among what stands in.
    EXPECT_EQ(verbose.find("line-of-sight"), std::string::npos) << verbose;
    // Every NPC behaviour action is built: none is listed.
    EXPECT_EQ(verbose.find("NPC behaviour actions not built yet"), std::string::npos) << verbose;

    const std::string quiet = ErrorsOfAStart(dir, {"--quiet"});
    EXPECT_EQ(quiet.find("OSShutdownSystem called!"), std::string::npos) << quiet;
    EXPECT_NE(quiet.find("qx: 400 frames stepped in "), std::string::npos) << quiet;
    EXPECT_LE(Lines(quiet), Lines(plain) - 1) << quiet;
}

} // namespace CommandLineRunTest
