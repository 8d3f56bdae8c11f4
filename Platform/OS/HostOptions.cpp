// The command line of qx: the host options ("--name" or "--name=value"), the
// forms of the game root, the questions (--help, --version) and the refusals.
#include "Platform/OS/HostOptions.h"

#include "Platform/OS/OS.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string_view>
#include <system_error>

namespace Host {
namespace {

// Turns the command line into an Options record and keeps the one the program reads. ParseOptions
// answers questions first, then walks the arguments, passing options of the kOptions table to
// ApplyOption, and last checks the outputs and the root. A fault at any stage goes through Refuse,
// which reports the first one and sets refused, so later stages stop or stay silent. ParseOptions
// only returns its result: s_options changes in SetOptions, and GetOptions gives a reference to
// it. Two frame counts pass across a restart in an environment variable.
Options s_options;

// Written by HandOverToRestart, read and removed by TakeOverFromRestart.
constexpr const char* kRestartVariable = "QX_RESTART_RUN";

// The form of value an option takes; NONE refuses even an empty one ("--headless="). A new kind
// needs its own case in ApplyOption, or its value would be applied unparsed.
enum class ValueKind { NONE, TEXT, COUNT, SIZE, FRAMES };

// A parsed value: the text, its numbers for COUNT (n[0]) and SIZE (n[0] x n[1]),
// and for FRAMES the frames, ascending, each once.
struct Value
{
    // A view into the argument itself, so an apply function that keeps the text must copy it.
    std::string_view text;
    int n[2];
    std::vector<int> frames;
};

// One row of the option table. The name is without its dashes, and apply runs only once the value
// has passed the check of its kind.
struct OptionSpec
{
    const char* name;
    ValueKind kind;
    void (*apply)(Options&, const Value& value);
};

// ApplyOption searches this table by exact name. Giving an option twice is no fault: each apply
// overwrites, so "--frames=10 --frames=20" leaves 20.
const OptionSpec kOptions[] = {
    {"headless", ValueKind::NONE, [](Options& o, const Value&) { o.headless = true; }},
    {"frames", ValueKind::COUNT, [](Options& o, const Value& v) { o.frames = v.n[0]; }},
    {"dump-state", ValueKind::TEXT, [](Options& o, const Value& v) { o.dumpState = v.text; }},
    {"input", ValueKind::TEXT, [](Options& o, const Value& v) { o.input = v.text; }},
    {"window", ValueKind::SIZE,
     [](Options& o, const Value& v) {
         o.windowWidth = v.n[0];
         o.windowHeight = v.n[1];
     }},
    {"save-dir", ValueKind::TEXT, [](Options& o, const Value& v) { o.saveDir = v.text; }},
    {"deterministic", ValueKind::NONE, [](Options& o, const Value&) { o.deterministic = true; }},
    {"screenshot", ValueKind::TEXT, [](Options& o, const Value& v) { o.screenshot = v.text; }},
    {"screenshot-frames", ValueKind::FRAMES, [](Options& o, const Value& v) { o.screenshotFrames = v.frames; }},
    {"dump-frames", ValueKind::FRAMES, [](Options& o, const Value& v) { o.dumpFrames = v.frames; }},
    {"audio-capture", ValueKind::TEXT, [](Options& o, const Value& v) { o.audioCapture = v.text; }},
};

// A whole number >= 0 that fills `text` exactly.
bool ParseCount(std::string_view text, int& out)
{
    const char* end = text.data() + text.size();
    auto [ptr, ec] = std::from_chars(text.data(), end, out);
    // from_chars stops at the first character that does not fit, so ptr == end is what refuses
    // "60x". It reads a minus sign but no plus: "-5" parses and falls to the last test, "+5" fails
    // at once, and a number too large for int sets ec.
    return !text.empty() && ec == std::errc() && ptr == end && out >= 0;
}

// Frames >= 1 separated by commas ("60,120"); sorted, each kept once.
bool ParseFrames(std::string_view text, std::vector<int>& out)
{
    out.clear();
    while (true)
    {
        // Without a comma this is npos, and the substr below then takes all that is left.
        const size_t comma = text.find(',');
        int frame = 0;
        // An empty piece fails ParseCount, so "60,", ",60" and the empty text are all refused.
        // ParseCount lets 0 through, hence the separate test.
        if (!ParseCount(text.substr(0, comma), frame) || frame == 0)
            return false;
        out.push_back(frame);
        if (comma == std::string_view::npos)
            break;
        text.remove_prefix(comma + 1);
    }
    // unique only drops neighbours that are equal, so the sort has to come first: "120,60,60"
    // becomes 60, 60, 120 and then 60, 120.
    std::sort(out.begin(), out.end());
    out.erase(std::unique(out.begin(), out.end()), out.end());
    return true;
}

// Reports why the command line cannot be followed, once (the first fault is
// the one named), and marks the options refused.
void Refuse(Options& options, const char* format, ...) __attribute__((format(printf, 2, 3)));
// The format attribute stands on a separate declaration because GCC does not take it after the
// declarator of a definition. It lets the compiler check each caller's arguments against the
// format string.
void Refuse(Options& options, const char* format, ...)
{
    // Callers can therefore run one check after another without testing refused in between; only
    // the first fault is printed.
    if (options.refused)
        return;
    char text[1024];
    va_list args;
    va_start(args, format);
    // A report longer than the buffer is cut, not overrun.
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    OSReport("qx: %s\n", text);
    options.refused = true;
}

std::string Quoted(std::string_view text)
{
    return OSQuoted(text.data(), text.size()).c_str();
}

void ApplyOption(Options& options, std::string_view arg)
{
    const size_t eq = arg.find('=');
    // For "--window=1280x720" eq is 8, so the name is the 6 characters after the dashes, "window".
    // The caller has made sure that arg starts with two dashes.
    const std::string_view name = arg.substr(2, eq == std::string_view::npos ? std::string_view::npos : eq - 2);
    const bool hasValue = eq != std::string_view::npos;
    const std::string_view value = hasValue ? arg.substr(eq + 1) : std::string_view();

    for (const OptionSpec& spec : kOptions)
    {
        if (name != spec.name)
            continue;
        // The numbers start at 0 and are filled in only by the kinds that have them.
        Value parsed{value, {0, 0}, {}};
        switch (spec.kind)
        {
        case ValueKind::NONE:
            if (hasValue)
                return Refuse(options, "option --%s takes no value", spec.name);
            break;
        case ValueKind::TEXT:
            // "--input" and "--input=" are refused alike, so an empty string in the options means
            // that the option was not given.
            if (!hasValue || value.empty())
                return Refuse(options, "option --%s needs a value (--%s=...)", spec.name, spec.name);
            break;
        case ValueKind::COUNT:
            if (!hasValue || !ParseCount(value, parsed.n[0]))
                return Refuse(options, "option --%s needs a whole number >= 0 (--%s=N)", spec.name, spec.name);
            break;
        case ValueKind::FRAMES:
            if (!hasValue || !ParseFrames(value, parsed.frames))
                return Refuse(options, "option --%s needs frames >= 1 separated by commas (e.g. --%s=60,120)",
                              spec.name, spec.name);
            break;
        case ValueKind::SIZE:
        {
            const size_t x = value.find('x');
            // The order matters: x is known to be a position before it splits the value.
            // "1280x720" splits at 4 into 1280 and 720; a side of 0 is refused.
            if (!hasValue || x == std::string_view::npos || !ParseCount(value.substr(0, x), parsed.n[0]) ||
                !ParseCount(value.substr(x + 1), parsed.n[1]) || parsed.n[0] == 0 || parsed.n[1] == 0)
                return Refuse(options, "option --%s needs a size WxH (e.g. --%s=1280x720)", spec.name, spec.name);
            // A size that is well formed but too large gets its own message, as the one about the
            // form WxH would mislead.
            if (parsed.n[0] > kMaxWindowSide || parsed.n[1] > kMaxWindowSide)
                return Refuse(options, "option --%s=%s: no window can be larger than %dx%d", spec.name,
                              Quoted(value).c_str(), kMaxWindowSide, kMaxWindowSide);
            break;
        }
        }
        // Reached only with a value that fits its kind; the cases above return on a fault.
        spec.apply(options, parsed);
        return;
    }
    Refuse(options, "unknown option '%s' (qx --help lists the options)", Quoted(arg).c_str());
}

// Whether two output paths name one file: the same file when it exists, else
// the same place once made absolute and normal.
bool SameFile(const std::string& a, const std::string& b)
{
    namespace fs = std::filesystem;
    // A path that does not exist yet sets this error instead of throwing, and the comparison by
    // place below decides.
    std::error_code same;
    if (fs::equivalent(a, b, same))
        return true;
    auto place = [](const std::string& path, bool& ok) {
        std::error_code error;
        // weakly_canonical resolves the part of the path that exists and tidies the rest by its
        // text, so "out/a.png" and "out/../out/a.png" are one place even before the file is
        // written.
        fs::path normal = fs::weakly_canonical(fs::absolute(path, error), error);
        ok = ok && !error;
        return normal;
    };
    bool ok = true;
    const fs::path pa = place(a, ok);
    const fs::path pb = place(b, ok);
    // If either place cannot be worked out, the two count as different and nothing is refused.
    return ok && pa == pb;
}

// Whether `text` ends in `end` (lower case) after something, ignoring ASCII letter case.
bool EndsWithNoCase(std::string_view text, std::string_view end)
{
    // The comparison runs backwards from both ends, and the strict size test keeps it inside text.
    // Only the characters of text are lowered, so `end` must be in lower case already: "SHOT.PNG"
    // matches ".png", while ".png" alone does not.
    return text.size() > end.size() &&
           std::equal(end.rbegin(), end.rend(), text.rbegin(),
                      [](char lower, char c) { return std::tolower(static_cast<unsigned char>(c)) == lower; });
}

// An output file of an option: named with its format's extension, in a folder
// that exists, so that the run does not end without the file it was asked for.
void CheckOutput(Options& options, const char* option, const std::string& path, const char* extension,
                 const char* format)
{
    namespace fs = std::filesystem;
    // An empty path is an option that was not given.
    if (path.empty() || options.refused)
        return;
    if (!EndsWithNoCase(path, extension))
        return Refuse(options, "--%s=%s: the file is %s; its name must end in %s", option, Quoted(path).c_str(),
                      format, extension);
    const fs::path folder = fs::path(path).parent_path();
    std::error_code error;
    // A bare file name has an empty parent path and goes to the current folder, which needs no
    // check.
    if (!folder.empty() && !fs::is_directory(folder, error))
        return Refuse(options, "--%s=%s: the folder %s does not exist", option, Quoted(path).c_str(),
                      Quoted(folder.string()).c_str());
    // A folder may carry the right extension too, and could not be written as a file.
    if (fs::is_directory(path, error))
        return Refuse(options, "--%s=%s: that is a folder", option, Quoted(path).c_str());
}

// Where the demo's game root is: the build writes it beside qx.
std::string DemoRootPlace()
{
    std::error_code error;
    // The link names the running program wherever it was started from, so the search does not
    // depend on the current folder.
    const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error);
    const std::filesystem::path demo = program.parent_path() / "demo-root";
    // error still holds the outcome of read_symlink when it is tested; is_regular_file reuses it
    // only after that test has passed.
    if (!error && std::filesystem::is_regular_file(demo / "boot.ini", error))
        return "the demo's game root is " + Quoted(demo.string());
    return "the demo's game root is built beside qx as demo-root (scripts/run-demo builds and runs it)";
}

// The root must be a directory qx can list and read: the console's rule that a
// missing or damaged file inside it is reported and the run goes on holds only
// inside a root.
void CheckRoot(Options& options)
{
    const std::string root = options.root.empty() ? "." : options.root;
    struct stat info;
    if (stat(root.c_str(), &info) != 0)
    {
        const int error = errno;
        // ENOTDIR means that a part before the last is a file, so the root cannot exist there
        // either.
        if (error == ENOENT || error == ENOTDIR)
            return Refuse(options, "the game root '%s' does not exist", Quoted(root).c_str());
        return Refuse(options, "the game root '%s' cannot be read: %s", Quoted(root).c_str(), std::strerror(error));
    }
    if (!S_ISDIR(info.st_mode))
        return Refuse(options, "the game root '%s' is not a directory", Quoted(root).c_str());
    DIR* dir = opendir(root.c_str());
    // opendir proves the right to list, and access adds the right to search: a folder with r but
    // without x shows its names, yet none of its files can be opened.
    if (!dir || access(root.c_str(), R_OK | X_OK) != 0)
    {
        // Kept before closedir, which may change errno.
        const int error = errno;
        if (dir)
            closedir(dir);
        return Refuse(options, "the game root '%s' cannot be read: %s", Quoted(root).c_str(), std::strerror(error));
    }
    closedir(dir);
    // A folder with neither of the disc's first two files is not a game root
    // (an empty folder, or the checkout when qx runs with no argument): the
    // game would find nothing to load and wait for its first domain for ever.
    // A root missing only one of them is the disc's own fault to report.
    std::error_code error;
    // Refused only when both files are missing.
    if (!std::filesystem::exists(root + "/boot.ini", error) && !std::filesystem::exists(root + "/domainUID.dir", error))
        return Refuse(options, "%s'%s' is not a game root (it has neither boot.ini nor domainUID.dir); %s",
                      options.root.empty() ? "the current folder " : "",
                      Quoted(options.root.empty() ? std::filesystem::current_path(error).string() : root).c_str(),
                      DemoRootPlace().c_str());
}

bool Starts(std::string_view arg, std::string_view start)
{
    return arg.substr(0, start.size()) == start;
}

} // namespace

Options ParseOptions(int argc, char** argv)
{
    // Everything is collected in this local record, and s_options stays as it was until
    // SetOptions.
    Options options;
    options.headless = false;
    options.verbose = false;
    // It is enough that the variable is set; its value is not looked at.
    options.picturesAsDrawn = std::getenv(kPicturesAsDrawnVariable) != nullptr;
    // A question is answered whatever else the line holds.
    for (int i = 1; i < argc; ++i)
    {
        const std::string_view arg = argv[i];
        options.help = options.help || arg == "--help" || arg == "-h";
        options.version = options.version || arg == "--version";
    }
    // Returns before any other argument, output or root is looked at, so "qx --help" works from
    // any folder and beside a faulty option.
    if (options.help || options.version)
        return options;

    for (int i = 1; i < argc && !options.refused; ++i)
    {
        const std::string_view arg = argv[i];
        // The order of the tests matters: the exact forms and the ones for the root come before
        // the general "--" and "-" tests, which would refuse them as unknown. A root given again
        // replaces the earlier one.
        if (Starts(arg, "-path="))
            options.root = arg.substr(6);
        else if (arg == "-path" || arg == "--path")
        {
            if (i + 1 >= argc)
                Refuse(options, "%s needs the game root after it (-path=ROOT or -path ROOT)", argv[i]);
            else
                options.root = argv[++i];
        }
        else if (Starts(arg, "--path="))
            options.root = arg.substr(7);
        else if (Starts(arg, "-server="))
            continue; // the console's server address: nothing to serve on the host
        else if (arg == "--verbose")
            options.verbose = true;
        else if (arg == "--quiet")
            options.quiet = true;
        else if (Starts(arg, "--"))
            ApplyOption(options, arg);
        else if (Starts(arg, "-"))
            Refuse(options, "unknown option '%s' (qx --help lists the options)", Quoted(arg).c_str());
        else
            options.root = arg;
    }
    // The checks below compare options with each other, so they need a line that was read to its
    // end.
    if (options.refused)
        return options;
    // Two outputs with one name would overwrite each other.
    if (!options.screenshot.empty() && !options.dumpState.empty() && SameFile(options.screenshot, options.dumpState))
        Refuse(options, "--screenshot and --dump-state name the same file (%s)", Quoted(options.screenshot).c_str());
    for (const std::string* other : {&options.screenshot, &options.dumpState})
    {
        if (!options.audioCapture.empty() && !other->empty() && SameFile(options.audioCapture, *other))
            Refuse(options, "--audio-capture names the same file as another output (%s)",
                   Quoted(options.audioCapture).c_str());
    }
    // The files of a frame list go beside the file of their option.
    if (!options.screenshotFrames.empty() && options.screenshot.empty())
        Refuse(options, "--screenshot-frames needs --screenshot=FILE.png (the pictures go beside it)");
    if (!options.dumpFrames.empty() && options.dumpState.empty())
        Refuse(options, "--dump-frames needs --dump-state=FILE.json (the dumps go beside it)");
    CheckOutput(options, "screenshot", options.screenshot, ".png", "a PNG picture");
    CheckOutput(options, "dump-state", options.dumpState, ".json", "a JSON state dump");
    CheckOutput(options, "audio-capture", options.audioCapture, ".wav", "a WAV sound file");
    // The root is looked at only when the line itself has no fault.
    if (!options.refused)
        CheckRoot(options);
    return options;
}

// Nothing ties this text to kOptions or to the defaults: an option added or changed there needs
// its line here changed by hand.
void PrintUsage(FILE* out)
{
    std::fputs("usage: qx [ROOT | -path=ROOT] [OPTION]...\n"
               "Runs the game from ROOT, a folder laid out as the console's disc (boot.ini, domainUID.dir,\n"
               "pack files, qx09.ini), in a window; the current folder when no root is given.\n"
               "\n"
               "  -path=ROOT              the game root (also --path=ROOT, -path ROOT or ROOT alone)\n"
               "  -server=ADDRESS         the console program's server option: accepted and ignored\n"
               "  --headless              no window and no host controllers; draws offscreen\n"
               "  --deterministic         a reproducible run: virtual clock, file work settled each frame\n"
               "  --frames=N              press the power button after N frames (0, the default: no limit)\n"
               "  --window=WxH            the size of the game window (default 1280x720)\n"
               "  --input=SCRIPT          drive the controllers from an input script\n"
               "  --save-dir=DIR          keep the save files in DIR (default $XDG_DATA_HOME/qx)\n"
               "  --screenshot=FILE.png   write the picture on the screen after the last frame\n"
               "  --screenshot-frames=LIST  also write it at these frames of play (e.g. 60,120), beside FILE\n"
               "  --dump-state=FILE.json  write a JSON summary of the engine's state after the run\n"
               "  --dump-frames=LIST      also write it at these frames of play, beside FILE\n"
               "  --audio-capture=FILE.wav  write the sound the run plays (48 kHz stereo, 16-bit)\n"
               "  --verbose               list the duties of every subsystem not built yet\n"
               "  --quiet                 leave out the console program's own debug reports\n"
               "  -h, --help              print this help and exit\n"
               "  --version               print the version and the commit qx was built from, and exit\n"
               "\n"
               "A command line qx cannot follow is refused in one line with exit code 2.\n",
               out);
}

std::vector<std::string> GameArguments(int argc, char** argv, const Options& options)
{
    // The original arguments stay in place and the root is added last in one form, whichever form
    // it came in: "qx ROOT" becomes qx, ROOT, -path=ROOT. An empty root adds nothing.
    std::vector<std::string> args(argv, argv + argc);
    if (!options.root.empty())
        args.push_back("-path=" + options.root);
    return args;
}

std::string FrameFileName(const std::string& path, int frame)
{
    const std::filesystem::path file(path);
    char number[16];
    // Four digits are a minimum, not a limit: 60 gives "-0060" and 12345 gives "-12345". The
    // longest int still fits the buffer.
    std::snprintf(number, sizeof number, "-%04d", frame);
    std::filesystem::path named = file;
    // The number goes between stem and extension and the folder is kept: "out/shot.png" at frame
    // 60 becomes "out/shot-0060.png".
    named.replace_filename(file.stem().string() + number + file.extension().string());
    return named.string();
}

void HandOverToRestart(int framesRun, int inputFrame)
{
    char text[32];
    std::snprintf(text, sizeof text, "%d %d", framesRun, inputFrame);
    // The environment outlives an exec, which the program's memory does not. The last argument
    // replaces a value left by an earlier reset.
    setenv(kRestartVariable, text, 1);
}

void TakeOverFromRestart(Options& options)
{
    const char* text = std::getenv(kRestartVariable);
    if (!text)
        return;
    const std::string_view value = text;
    const size_t space = value.find(' ');
    int frames = 0, inputFrame = 0;
    // Both numbers must parse before either is used: "600 595" splits at 3 into framesBefore 600
    // and inputFrame 595, while "600" alone changes nothing and is reported.
    if (space != std::string_view::npos && ParseCount(value.substr(0, space), frames) &&
        ParseCount(value.substr(space + 1), inputFrame))
    {
        options.framesBefore = frames;
        options.inputFrame = inputFrame;
    }
    else
        OSReport("qx: %s is not what a reset hands on; ignored\n", kRestartVariable);
    // Removed whether it parsed or not, so that a program started from this run does not inherit
    // it. It comes last because value points into the environment's own string.
    unsetenv(kRestartVariable);
}

const Options& GetOptions()
{
    // A reference, not a copy: a holder sees what a later SetOptions stores. Before the first
    // SetOptions it shows a default Options.
    return s_options;
}

void SetOptions(const Options& options)
{
    // A plain assignment without a lock, so it must not overlap a reader on another thread.
    s_options = options;
}

} // namespace Host
