// Writing model-parameter blobs: the model-info header, its entries (zero) and
// one parameter record per named value, in the layout of
// Schema/Sext/ModelParams.h.
#pragma once

#include "Tools/Pack/ByteWriter.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace Tools {

struct ModelParamsDesc
{
    uint32_t entryCount = 0; // 56-byte entries before the parameters, written as zeros
    // Name and value, in the order they are stored.
    std::vector<std::pair<std::string, std::string>> params;
};

// The blob. Throws naming `where` for an empty name, a name whose hash another
// parameter has already (a look-up would never find the second), a value
// holding a NUL or longer than a record can hold (1,022 characters), or a
// parameter area past 65,535 bytes.
Bytes WriteModelParamsBlob(const ModelParamsDesc& desc, const std::string& where);

} // namespace Tools
