// Writing string-table blobs.
#include "Tools/Records/StringTableWriter.h"

#include "Engine/Util/StringHash.h"
#include "Schema/World/StringsAsset.h"

#include <map>

namespace Tools {

// Turns key and text pairs into a count, the sorted key hashes, one offset per hash and the
// NUL-ended texts. A map keyed by hash does the sorting and exposes collisions. One pass over it
// appends the hashes while it gathers offsets and texts, which follow once the hashes are
// complete.
Bytes WriteStringTable(const std::vector<std::pair<std::string, std::string>>& texts, const std::string& where)
{
    // By hash, ascending as unsigned numbers: the order the look-up searches.
    std::map<uint32_t, const std::pair<std::string, std::string>*> byHash;
    for (const auto& text : texts)
    {
        const std::string at = where + "." + text.first;
        if (text.first.empty())
            Fail(where, "a text needs a key");
        if (text.first.find('}') != std::string::npos)
            Fail(at, "a key holds no \"}\": a look-up hashes the key only up to it");
        if (text.second.find('\0') != std::string::npos)
            Fail(at, "a text holds no NUL character");
        // On a collision emplace keeps the earlier entry, whose key the error can then name.
        const auto [earlier, added] = byHash.emplace(Util::StringHashBB(text.first.c_str()), &text);
        if (!added)
            Fail(at, "has the key hash of \"" + earlier->second->first + "\", so one of them would never be found");
    }
    ByteWriter out;
    World::StringsBlobAsset header{};
    header.count = uint32_t(byHash.size());
    out.Append(header);
    std::string data;
    std::vector<be<uint32_t>> offsets;
    for (const auto& [hash, text] : byHash)
    {
        be<uint32_t> stored;
        stored = hash;
        out.Append(stored);
        be<uint32_t> offset;
        // Counted from the start of the text data, not of the blob: "Yes" and "No", in that hash
        // order, get 0 and 4.
        offset = uint32_t(ToStored32(int64_t(data.size()), "string offset"));
        offsets.push_back(offset);
        data += text->second;
        data += '\0';
    }
    for (const be<uint32_t>& offset : offsets)
        out.Append(offset);
    out.Append(data.data(), data.size());
    return std::move(out.bytes);
}

} // namespace Tools
