// qxpack: builds a game root from its readable description.
//
//   qxpack BUILD.json OUTDIR
//
// Writes boot.ini, qx09.ini, domainUID.dir and the pack files the description
// names under OUTDIR (made when missing; files of the same names are replaced).
#include "Tools/Root/Description.h"

#include <CLI/CLI.hpp>

#include <cstdio>
#include <exception>

int main(int argc, char** argv)
{
    CLI::App app{"Builds a game root from its description (see Tools/README.md)."};
    std::string description;
    std::string outDir;
    bool quiet = false;
    app.add_option("description", description, "the game root's description (JSON)")->required();
    app.add_option("outdir", outDir, "the folder the game root is written to")->required();
    app.add_flag("-q,--quiet", quiet, "print nothing on success");
    CLI11_PARSE(app, argc, argv);

    try
    {
        const Tools::GameRoot root = Tools::BuildGameRootFromFile(description);
        root.WriteTo(outDir);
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
