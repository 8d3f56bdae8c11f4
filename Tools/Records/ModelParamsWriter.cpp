// Writing model-parameter blobs.
#include "Tools/Records/ModelParamsWriter.h"

#include "Core/x/xStrHash.h"
#include "Schema/Sext/ModelParams.h"

#include <cstddef>
#include <map>
#include <utility>

namespace Tools {

// Builds the blob front to back: a header, zeroed entries, then one record per parameter in the
// order given. Each parameter is checked before its bytes are appended, and the 16-bit limit on
// the whole area is checked at the end. Failures go through Fail with the parameter's path, or
// with `where` alone when there is no name to add.
Bytes WriteModelParamsBlob(const ModelParamsDesc& desc, const std::string& where)
{
    ByteWriter out;
    Sext::ModelInfoHeader header{};
    header.tag = Sext::kModelInfoTag;
    header.count = desc.entryCount;
    out.Append(header);
    out.AppendZeros(size_t(desc.entryCount) * sizeof(Sext::ModelInfoEntry));
    const size_t areaStart = out.Size();

    // Keeps the first name seen for each hash so that a clash can be reported with both names. The
    // same name given twice clashes too.
    std::map<uint32_t, std::string> names; // by hash
    for (const auto& [name, value] : desc.params)
    {
        const std::string at = where + "." + name;
        if (name.empty())
            Fail(where, "a model parameter needs a name");
        const uint32_t hash = xStrHash(name.c_str());
        const auto [earlier, added] = names.emplace(hash, name);
        if (!added)
            Fail(at, "has the name hash of \"" + earlier->second + "\" before it, so it would never be found");
        if (value.find('\0') != std::string::npos)
            Fail(at, "a value is text without NUL characters");
        // The value area holds 3 + 4 x WordLength bytes, the NUL among them.
        const size_t words = (value.size() + 1) / 4;
        // Dividing downwards still leaves room for the NUL: 6 characters give 7 / 4 = 1 word, an
        // area of exactly 7 bytes, and 7 characters give 2 words, 11 bytes.
        if (words > xModelAssetParam::kMaxWordLength)
            Fail(at, "a value is at most " + std::to_string(3 + 4 * xModelAssetParam::kMaxWordLength - 1) +
                         " characters, not " + std::to_string(value.size()));
        xModelAssetParam record{};
        record.HashID = hash;
        record.WordLength = uint8_t(words);
        const size_t at0 = out.Append(&record, offsetof(xModelAssetParam, String));
        out.Append(value.data(), value.size());
        out.AppendZeros(at0 + record.RecordSize() - out.Size());
    }
    if (out.Size() - areaStart > Sext::kModelParamAreaMax)
        Fail(where, "the parameters take " + std::to_string(out.Size() - areaStart) + " bytes, more than the " +
                        std::to_string(Sext::kModelParamAreaMax) + " their 16-bit size can count");
    return std::move(out.bytes);
}

} // namespace Tools
