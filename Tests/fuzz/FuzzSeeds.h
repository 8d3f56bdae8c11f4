// The fuzz targets' option --write-seeds=DIR, which writes their seed inputs
// from the tools instead of fuzzing.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <vector>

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

// With the option given: writes the seeds into its directory and ends the
// program (status 1 when the writer fails). Without it: returns.
inline void FuzzWriteSeedsOnRequest(int argc, char** argv, const std::function<bool(const std::string&)>& write)
{
    if (const auto dir = FuzzSeedsDirectory(argc, argv))
        std::exit(write(*dir) ? 0 : 1);
}

// Writes one seed file; false when it is not written whole.
inline bool FuzzWriteSeed(const std::filesystem::path& path, const std::vector<uint8_t>& bytes)
{
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    return bool(out);
}
