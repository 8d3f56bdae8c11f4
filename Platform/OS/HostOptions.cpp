// Parsing of the host options ("--name" or "--name=value").
#include "Platform/OS/HostOptions.h"

#include "Platform/OS/OS.h"

#include <charconv>
#include <cstring>
#include <string_view>

namespace Host {
namespace {

Options s_options;

enum class ValueKind { NONE, TEXT, COUNT };

struct OptionSpec
{
    const char* name;
    ValueKind kind;
    void (*apply)(Options&, std::string_view value, int count);
};

const OptionSpec kOptions[] = {
    {"headless", ValueKind::NONE, [](Options& o, std::string_view, int) { o.headless = true; }},
    {"frames", ValueKind::COUNT, [](Options& o, std::string_view, int n) { o.frames = n; }},
    {"dump-state", ValueKind::TEXT, [](Options& o, std::string_view v, int) { o.dumpState = v; }},
};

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
        int count = 0;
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
        {
            const char* end = value.data() + value.size();
            auto [ptr, ec] = std::from_chars(value.data(), end, count);
            if (!hasValue || ec != std::errc() || ptr != end || count < 0)
            {
                OSReport("qx: option --%s needs a whole number >= 0; ignored\n", spec.name);
                return;
            }
            break;
        }
        }
        spec.apply(options, value, count);
        return;
    }
    OSReport("qx: unknown option '%.*s' ignored\n", static_cast<int>(arg.size()), arg.data());
}

} // namespace

Options ParseOptions(int argc, char** argv)
{
    Options options;
    for (int i = 1; i < argc; ++i)
    {
        if (std::strncmp(argv[i], "--", 2) == 0)
            ApplyOption(options, argv[i]);
    }
    return options;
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
