// Parsing of the host options ("--name" or "--name=value").
#include "Platform/OS/HostOptions.h"

#include "Platform/OS/OS.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string_view>
#include <system_error>

namespace Host {
namespace {

Options s_options;

constexpr const char* kRestartVariable = "QX_RESTART_RUN";

enum class ValueKind { NONE, TEXT, COUNT, SIZE, FRAMES };

// A parsed value: the text, its numbers for COUNT (n[0]) and SIZE (n[0] x n[1]),
// and for FRAMES the frames, ascending, each once.
struct Value
{
    std::string_view text;
    int n[2];
    std::vector<int> frames;
};

struct OptionSpec
{
    const char* name;
    ValueKind kind;
    void (*apply)(Options&, const Value& value);
};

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
};

// A whole number >= 0 that fills `text` exactly.
bool ParseCount(std::string_view text, int& out)
{
    const char* end = text.data() + text.size();
    auto [ptr, ec] = std::from_chars(text.data(), end, out);
    return !text.empty() && ec == std::errc() && ptr == end && out >= 0;
}

// Frames >= 1 separated by commas ("60,120"); sorted, each kept once.
bool ParseFrames(std::string_view text, std::vector<int>& out)
{
    out.clear();
    while (true)
    {
        const size_t comma = text.find(',');
        int frame = 0;
        if (!ParseCount(text.substr(0, comma), frame) || frame == 0)
            return false;
        out.push_back(frame);
        if (comma == std::string_view::npos)
            break;
        text.remove_prefix(comma + 1);
    }
    std::sort(out.begin(), out.end());
    out.erase(std::unique(out.begin(), out.end()), out.end());
    return true;
}

void ApplyOption(Options& options, std::string_view arg)
{
    const size_t eq = arg.find('=');
    const std::string_view name = arg.substr(2, eq == std::string_view::npos ? std::string_view::npos : eq - 2);
    const bool hasValue = eq != std::string_view::npos;
    const std::string_view value = hasValue ? arg.substr(eq + 1) : std::string_view();

    for (const OptionSpec& spec : kOptions)
    {
        if (name != spec.name)
            continue;
        Value parsed{value, {0, 0}, {}};
        switch (spec.kind)
        {
        case ValueKind::NONE:
            if (hasValue)
            {
                OSReport("qx: option --%s takes no value; ignored\n", spec.name);
                return;
            }
            break;
        case ValueKind::TEXT:
            if (!hasValue || value.empty())
            {
                OSReport("qx: option --%s needs a value (--%s=...); ignored\n", spec.name, spec.name);
                return;
            }
            break;
        case ValueKind::COUNT:
            if (!hasValue || !ParseCount(value, parsed.n[0]))
            {
                OSReport("qx: option --%s needs a whole number >= 0; ignored\n", spec.name);
                return;
            }
            break;
        case ValueKind::FRAMES:
            if (!hasValue || !ParseFrames(value, parsed.frames))
            {
                OSReport("qx: option --%s needs frames >= 1 separated by commas (e.g. 60,120); ignored\n",
                         spec.name);
                return;
            }
            break;
        case ValueKind::SIZE:
        {
            const size_t x = value.find('x');
            if (!hasValue || x == std::string_view::npos || !ParseCount(value.substr(0, x), parsed.n[0]) ||
                !ParseCount(value.substr(x + 1), parsed.n[1]) || parsed.n[0] == 0 || parsed.n[1] == 0)
            {
                OSReport("qx: option --%s needs a size WxH (e.g. 1280x720); ignored\n", spec.name);
                return;
            }
            if (parsed.n[0] > kMaxWindowSide || parsed.n[1] > kMaxWindowSide)
            {
                OSReport("qx: option --%s=%.*s: no window can be larger than %dx%d\n", spec.name,
                         static_cast<int>(value.size()), value.data(), kMaxWindowSide, kMaxWindowSide);
                options.refused = true;
                return;
            }
            break;
        }
        }
        spec.apply(options, parsed);
        return;
    }
    OSReport("qx: unknown option '%.*s' ignored\n", static_cast<int>(arg.size()), arg.data());
}

// Whether two output paths name one file: the same file when it exists, else
// the same place once made absolute and normal.
bool SameFile(const std::string& a, const std::string& b)
{
    namespace fs = std::filesystem;
    std::error_code same;
    if (fs::equivalent(a, b, same))
        return true;
    auto place = [](const std::string& path, bool& ok) {
        std::error_code error;
        fs::path normal = fs::weakly_canonical(fs::absolute(path, error), error);
        ok = ok && !error;
        return normal;
    };
    bool ok = true;
    const fs::path pa = place(a, ok);
    const fs::path pb = place(b, ok);
    return ok && pa == pb;
}

} // namespace

Options ParseOptions(int argc, char** argv)
{
    Options options;
    options.headless = false;
    for (int i = 1; i < argc; ++i)
    {
        if (std::strncmp(argv[i], "--", 2) == 0)
            ApplyOption(options, argv[i]);
    }
    if (!options.screenshot.empty() && !options.dumpState.empty() && SameFile(options.screenshot, options.dumpState))
    {
        OSReport("qx: --screenshot and --dump-state name the same file (%s)\n", options.screenshot.c_str());
        options.refused = true;
    }
    // The files of a frame list go beside the file of their option.
    if (!options.screenshotFrames.empty() && options.screenshot.empty())
    {
        OSReport("qx: --screenshot-frames needs --screenshot=FILE.png (the pictures go beside it); ignored\n");
        options.screenshotFrames.clear();
    }
    if (!options.dumpFrames.empty() && options.dumpState.empty())
    {
        OSReport("qx: --dump-frames needs --dump-state=FILE (the dumps go beside it); ignored\n");
        options.dumpFrames.clear();
    }
    return options;
}

std::string FrameFileName(const std::string& path, int frame)
{
    const std::filesystem::path file(path);
    char number[16];
    std::snprintf(number, sizeof number, "-%04d", frame);
    std::filesystem::path named = file;
    named.replace_filename(file.stem().string() + number + file.extension().string());
    return named.string();
}

void HandOverToRestart(int framesRun, int inputFrame)
{
    char text[32];
    std::snprintf(text, sizeof text, "%d %d", framesRun, inputFrame);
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
    if (space != std::string_view::npos && ParseCount(value.substr(0, space), frames) &&
        ParseCount(value.substr(space + 1), inputFrame))
    {
        options.framesBefore = frames;
        options.inputFrame = inputFrame;
    }
    else
        OSReport("qx: %s is not what a reset hands on; ignored\n", kRestartVariable);
    unsetenv(kRestartVariable);
}

const Options& GetOptions()
{
    return s_options;
}

void SetOptions(const Options& options)
{
    s_options = options;
}

} // namespace Host
