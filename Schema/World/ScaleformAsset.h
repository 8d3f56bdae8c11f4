// The movie blob (type ScaleformAsset): a Flash movie and the engine textures
// its images name. All offsets are big-endian and count from the blob's first
// byte:
//   0  header (below), then at 16 the NUL-terminated movie name (the key by
//      which the player and the game ask for the movie);
//   textureListOffset: numTextures u64 texture uids, then numTextures
//      NUL-terminated texture names back to back, in the same order;
//   dataOffset: the movie file, to the blob's end.
#pragma once

#include "Shared/Assets/BigEndian.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace World {

struct ScaleformAsset
{
    be<uint32_t> textureListOffset; // where the uids start
    be<uint32_t> numTextures;
    be<uint32_t> isFont; // a font movie when its low byte is not 0
    be<uint32_t> dataOffset; // where the movie file starts

    const char* Name() const { return reinterpret_cast<const char*>(this + 1); }
};
static_assert(sizeof(ScaleformAsset) == 16, "the movie blob's header is 16 bytes");

struct ScaleformBlobAsset
{
    ScaleformAsset assetData;
};
static_assert(sizeof(ScaleformBlobAsset) == 16);

// Whether `size` bytes at `blob` are a whole movie blob: the name ends inside
// the blob, the uids and every texture name (with its NUL) lie inside it, and
// the movie starts no later than its end (a movie of 0 bytes when it starts at
// the end). False with the reason in `error`. The uids are not read when the
// list is empty.
bool CheckScaleformBlob(const void* blob, size_t size, std::string* error);

} // namespace World
