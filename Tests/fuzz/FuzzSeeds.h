// The fuzz targets' option --write-seeds=DIR, which writes their seed inputs
// from the tools instead of fuzzing.
#pragma once

#include <optional>
#include <string>

// The directory the option names, or nothing when it is not given.
inline std::optional<std::string> FuzzSeedsDirectory(int argc, char** argv)
{
    const std::string flag = "--write-seeds=";
    for (int i = 1; i < argc; ++i)
    {
        const std::string arg = argv[i];
        if (arg.rfind(flag, 0) == 0)
            return arg.substr(flag.size());
    }
    return std::nullopt;
}
