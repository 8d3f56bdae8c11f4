// A game root as the tools build it: files by their path from the root.
#pragma once

#include "Tools/Pack/ByteWriter.h"
#include "Tools/Pack/PackWriter.h"

#include <filesystem>
#include <map>
#include <string>
#include <vector>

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

    // Where the blobs of a pack file added by its path lie in it.
    void AddBlobPlaces(const std::string& pack, std::vector<BlobPlace> places) { blobs[pack] = std::move(places); }
    const std::map<std::string, std::vector<BlobPlace>>& BlobPlaces() const { return blobs; }

    // Writes every file under `directory`, which is made when missing; the
    // files it holds that the root does not write stay. The root is built in a
    // temporary folder beside it and put in its place at once, so a failure
    // leaves the old folder whole, and nothing is written through a symbolic
    // link in it. Throws std::runtime_error when the root cannot be written.
    void WriteTo(const std::filesystem::path& directory) const;

private:
    std::map<std::string, Bytes> files;
    std::map<std::string, std::vector<BlobPlace>> blobs; // by pack path
};

// Checks a path from a root (see GameRoot::Add); throws naming `what`.
void CheckRelativePath(const std::string& path, const std::string& what);

// Throws naming `what` when `file` is there but not a regular file (symbolic
// links followed): a FIFO would block its reader, a device may never end.
void CheckRegularFile(const std::filesystem::path& file, const std::string& what);

} // namespace Tools
