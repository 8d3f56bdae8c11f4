// The fuzz targets' option --write-seeds=DIR, which writes their seed inputs
// from the tools instead of fuzzing. A target hands its seeds to a
// FuzzSeedWriter; the program ends with status 1 when any of them could not be
// written whole, or the target found one unfit, so a broken seed set never
// passes for a written one.
#pragma once

#include "Shared/Assets/BigEndian.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <initializer_list>
#include <optional>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

class FuzzSeedWriter
{
public:
    // Creates the directory (and its parents) when it does not exist.
    explicit FuzzSeedWriter(std::filesystem::path dir) : dir_(std::move(dir))
    {
        std::error_code error;
        std::filesystem::create_directories(dir_, error);
        if (error)
            Fail("cannot create " + dir_.string() + ": " + error.message());
    }

    // Writes the seed file `name` in the directory.
    void Write(const std::string& name, const std::vector<uint8_t>& bytes)
    {
        const std::filesystem::path path = dir_ / name;
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        out.close();
        if (!out)
            Fail("cannot write " + path.string());
    }

    // A seed the target cannot make, or one that does not do what it is for.
    void Fail(const std::string& why)
    {
        std::fprintf(stderr, "fuzz seeds: %s\n", why.c_str());
        ok_ = false;
    }

    bool Ok() const { return ok_; }

private:
    std::filesystem::path dir_;
    bool ok_ = true;
};

// A seed input laid out as a switch byte, big-endian floats, then a record blob.
inline std::vector<uint8_t> FuzzSeedInput(uint8_t switches, std::initializer_list<float> floats,
                                          const std::vector<uint8_t>& blob)
{
    std::vector<uint8_t> bytes = {switches};
    for (float f : floats)
    {
        uint8_t be[4];
        Endian::StoreBig(be, f);
        bytes.insert(bytes.end(), be, be + 4);
    }
    bytes.insert(bytes.end(), blob.begin(), blob.end());
    return bytes;
}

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

// The targets' start: with the option given, `write` writes the seeds into its
// directory and the program ends (status 1 when a seed failed). Without it:
// returns.
inline void FuzzWriteSeedsOnRequest(int argc, char** argv, const std::function<void(FuzzSeedWriter&)>& write)
{
    const auto dir = FuzzSeedsDirectory(argc, argv);
    if (!dir)
        return;
    FuzzSeedWriter seeds(*dir);
    if (seeds.Ok())
        write(seeds);
    std::exit(seeds.Ok() ? 0 : 1);
}
