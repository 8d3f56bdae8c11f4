// Writing movie blobs: the movie's name, font flag, the engine textures its
// images name (uid and name) and the movie file, in the layout of
// Schema/World/ScaleformAsset.h.
#pragma once

#include "Tools/Pack/ByteWriter.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace Tools {

struct ScaleformBlobDesc
{
    std::string name; // the key the game and the player ask for the movie by
    bool isFont = false;
    std::vector<std::pair<uint64_t, std::string>> textures; // uid, name
    Bytes movie; // the movie file
};

// The blob: header, name, uids (8-aligned), names, then the movie. Throws
// naming `where` for an empty name, a name or texture name holding a NUL or a
// "/" (the player looks a movie up by the part after the last "/").
Bytes WriteScaleformBlob(const ScaleformBlobDesc& desc, const std::string& where);

} // namespace Tools
