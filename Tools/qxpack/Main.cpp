// qxpack: builds a game root from its readable description.
//
//   qxpack BUILD.json OUTDIR [--quiet] [--map FILE]
//   qxpack --help | --version
//
// Writes boot.ini, qx09.ini, domainUID.dir and the pack files the description
// names under OUTDIR (made when missing; files of the same names are replaced).
// With --map, FILE lists where every blob lies in its pack file. A command
// line it cannot follow, like a description it cannot build, exits with 1.
#include "Core/x/xStrHash.h"
#include "Engine/Util/RTTIDTable.h"
#include "Schema/RecordType.h"
#include "Tools/Root/Description.h"
#include "qx/BuildInfo.h"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <cstdio>
#include <exception>
#include <fstream>
#include <stdexcept>

namespace {

// The name of a blob's type: its record type's, else that of the type whose
// key is the hash of its name (a raw blob's), else the key in hex.
std::string TypeName(int32_t typeId)
{
    if (const Schema::RecordType* record = Schema::FindRecordType(static_cast<uint32_t>(typeId)))
        return record->name;
    const auto row = std::find_if(std::begin(Util::g_rttidTypeRows), std::end(Util::g_rttidTypeRows),
                                  [&](const Util::RTTID_TypeRow& r) {
                                      return r.schemaName && xStrHash(r.schemaName) == static_cast<uint32_t>(typeId);
                                  });
    if (row != std::end(Util::g_rttidTypeRows))
        return row->schemaName;
    char hex[16];
    std::snprintf(hex, sizeof hex, "0x%08X", static_cast<uint32_t>(typeId));
    return hex;
}

// One line a blob: its pack file's path from the root, the offset of its first
// byte in the file and its size (decimal), its uid and its type's name.
void WriteBlobMap(const Tools::GameRoot& root, const std::string& file)
{
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    if (!out)
        throw std::runtime_error("cannot write the map " + file);
    for (const auto& [pack, places] : root.BlobPlaces())
    {
        for (const Tools::BlobPlace& blob : places)
        {
            char uid[24];
            std::snprintf(uid, sizeof uid, "0x%016llX", static_cast<unsigned long long>(blob.uid));
            out << pack << ' ' << blob.offset << ' ' << blob.size << ' ' << uid << ' ' << TypeName(blob.typeId)
                << '\n';
        }
    }
    if (!out.flush())
        throw std::runtime_error("cannot write the map " + file);
}

} // namespace

int main(int argc, char** argv)
{
    CLI::App app{"Builds a game root from its description (see Tools/README.md)."};
    std::string description;
    std::string outDir;
    std::string map;
    bool quiet = false;
    app.add_option("description", description, "the game root's description (JSON)")->required();
    app.add_option("outdir", outDir, "the folder the game root is written to")->required();
    app.add_flag("-q,--quiet", quiet, "print nothing on success");
    app.add_option("--map", map, "also list where every blob lies in its pack file");
    app.set_version_flag("--version", "qxpack " QX_VERSION " (commit " QX_COMMIT ")",
                         "print the version and the commit qxpack was built from, and exit");
    try
    {
        app.parse(argc, argv);
    }
    catch (const CLI::ParseError& error)
    {
        // --help and --version answer with 0; CLI11's own codes for a command
        // line it refuses are not the tool's: every mistake exits with 1.
        return app.exit(error) == 0 ? 0 : 1;
    }

    try
    {
        const Tools::GameRoot root = Tools::BuildGameRootFromFile(description);
        root.WriteTo(outDir);
        if (!map.empty())
            WriteBlobMap(root, map);
        if (!quiet)
        {
            for (const auto& [path, bytes] : root.Files())
                std::printf("qxpack: %s/%s (%zu bytes)\n", outDir.c_str(), path.c_str(), bytes.size());
        }
    }
    catch (const std::exception& error)
    {
        std::fprintf(stderr, "qxpack: error: %s\n", error.what());
        return 1;
    }
    return 0;
}
