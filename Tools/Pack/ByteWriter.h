// Byte buffers of the content tools: stored records are filled as structs and
// copied in, raw bytes appended, sizes padded.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <vector>

namespace Tools {

// A writer's refusal: names the place in the description and what is wrong.
[[noreturn]] inline void Fail(const std::string& where, const std::string& what)
{
    throw std::runtime_error(where + ": " + what);
}

using Bytes = std::vector<uint8_t>;

// Rounds `value` up to a multiple of `align` (> 0).
constexpr int64_t RoundUp(int64_t value, int64_t align)
{
    return (value + align - 1) / align * align;
}

// Narrows a size or offset to a stored 32-bit field; throws when it does not fit.
int32_t ToStored32(int64_t value, const char* what);

class ByteWriter
{
public:
    size_t Size() const { return bytes.size(); }

    size_t Append(const void* data, size_t size)
    {
        const size_t at = bytes.size();
        const auto* p = static_cast<const uint8_t*>(data);
        bytes.insert(bytes.end(), p, p + size);
        return at;
    }

    template <class T>
    size_t Append(const T& record)
    {
        static_assert(std::is_trivially_copyable_v<T>);
        return Append(&record, sizeof(T));
    }

    // Appends `count` zero bytes; returns where they start.
    size_t AppendZeros(size_t count)
    {
        const size_t at = bytes.size();
        bytes.resize(at + count);
        return at;
    }

    // Appends zeros up to the next multiple of `align`.
    void Align(size_t align) { AppendZeros(size_t(RoundUp(int64_t(bytes.size()), int64_t(align))) - bytes.size()); }

    // Overwrites the record at `offset`.
    template <class T>
    void Put(size_t offset, const T& record)
    {
        static_assert(std::is_trivially_copyable_v<T>);
        std::memcpy(bytes.data() + offset, &record, sizeof(T));
    }

    Bytes bytes;
};

} // namespace Tools
