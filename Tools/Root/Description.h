// The readable description of a game root (JSON, see Tools/README.md) and the
// build that turns it into files: boot.ini, qx09.ini, the domain directory and
// the pack files.
//
// A blob's bytes come from its description: raw ("hex", "text", "file",
// "zeros") or a stored record ("record": its fields, the blob's "type" naming
// the record type), written from the record's own declaration.
#pragma once

#include "Tools/Pack/PackWriter.h"
#include "Tools/Root/GameRoot.h"

#include <nlohmann/json.hpp>

#include <filesystem>
#include <string>

namespace Tools {

using Json = nlohmann::ordered_json;

struct BuildContext
{
    std::filesystem::path sourceDir; // where the description's "file" paths start
};

// Builds the game root that `description` names. Throws std::runtime_error
// naming the place in the description that is wrong ("packs[0].domains[1]: ...").
GameRoot BuildGameRoot(const Json& description, const BuildContext& context);

// Reads and builds a description file; "file" paths start at its folder.
GameRoot BuildGameRootFromFile(const std::filesystem::path& descriptionFile);

// The file names the program looks for at the root.
constexpr const char* kGameIniFile = "qx09.ini";

} // namespace Tools
