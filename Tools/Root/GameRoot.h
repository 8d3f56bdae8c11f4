// A game root as the tools build it: files by their path from the root.
#pragma once

#include "Tools/Pack/ByteWriter.h"

#include <filesystem>
#include <map>
#include <string>

namespace Tools {

class GameRoot
{
public:
    // Adds a file. Throws std::runtime_error when the path is empty, absolute,
    // has an empty, "." or ".." part (it would leave the root or alias another
    // file) or is present already.
    void Add(const std::string& path, Bytes bytes);

    // The file's bytes, or null.
    const Bytes* Find(const std::string& path) const;

    const std::map<std::string, Bytes>& Files() const { return files; }

    // Writes every file under `directory`, making folders as needed. Throws
    // std::runtime_error when a file cannot be written.
    void WriteTo(const std::filesystem::path& directory) const;

private:
    std::map<std::string, Bytes> files;
};

// Checks a path from a root (see GameRoot::Add); throws naming `what`.
void CheckRelativePath(const std::string& path, const std::string& what);

} // namespace Tools
