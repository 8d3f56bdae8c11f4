// Checked narrowing of tool-side sizes to stored fields.
#include "Tools/Pack/ByteWriter.h"

#include <cstdint>
#include <stdexcept>
#include <string>

namespace Tools {

int32_t ToStored32(int64_t value, const char* what)
{
    if (value < INT32_MIN || value > INT32_MAX)
        throw std::runtime_error(std::string(what) + " of " + std::to_string(value) +
                                 " does not fit a stored 32-bit field");
    return int32_t(value);
}

} // namespace Tools
