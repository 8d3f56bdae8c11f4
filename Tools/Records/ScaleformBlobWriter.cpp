// Writing movie blobs.
#include "Tools/Records/ScaleformBlobWriter.h"

#include "Schema/World/ScaleformAsset.h"

#include <cstring>

namespace Tools {

// Lays a movie out in one buffer: room for the header, the movie's name, the texture uids, their
// names, then the movie bytes. The names are checked before anything is written, and the header
// goes into its reserved place last, once both offsets are known.
Bytes WriteScaleformBlob(const ScaleformBlobDesc& desc, const std::string& where)
{
    if (desc.name.empty())
        Fail(where, "a movie needs a name");
    if (desc.name.find('\0') != std::string::npos || desc.name.find('/') != std::string::npos)
        Fail(where, "the movie name \"" + desc.name + "\" holds no NUL and no \"/\"");
    for (const auto& texture : desc.textures)
    {
        if (texture.second.empty() || texture.second.find('\0') != std::string::npos)
            Fail(where, "a texture of the movie needs a name without NUL characters");
    }
    ByteWriter out;
    out.AppendZeros(sizeof(World::ScaleformAsset));
    out.Append(desc.name.data(), desc.name.size() + 1);
    out.Align(8);
    // Counted from the start of the blob, header included, as is dataOffset.
    const size_t listOffset = out.Size();
    for (const auto& texture : desc.textures)
    {
        be<uint64_t> uid;
        uid = texture.first;
        out.Append(uid);
    }
    // A second pass over the same list, so the i-th name belongs to the i-th uid.
    for (const auto& texture : desc.textures)
        out.Append(texture.second.data(), texture.second.size() + 1);
    // Names have arbitrary lengths: if they end at 53, the movie starts at 56.
    out.Align(4);
    const size_t dataOffset = out.Size();
    out.Append(desc.movie.data(), desc.movie.size());

    World::ScaleformAsset header{};
    header.textureListOffset = uint32_t(ToStored32(int64_t(listOffset), "texture list offset"));
    header.numTextures = uint32_t(desc.textures.size());
    header.isFont = desc.isFont ? 1u : 0u;
    header.dataOffset = uint32_t(ToStored32(int64_t(dataOffset), "movie offset"));
    out.Put(0, header);
    return std::move(out.bytes);
}

} // namespace Tools
