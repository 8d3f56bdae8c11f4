// The model-parameter blob: the tuning values a character reads by name from
// its model's asset. A 20-byte header, `count` 56-byte entries that belong to
// the model (skipped by the parameter look-ups), then the parameter area: packed
// records of a name hash and a NUL-terminated value, at most 0xFFFF bytes.
// Shared by the look-ups and the content tools' writer.
#pragma once

#include "Shared/Assets/BigEndian.h"

#include <cstdint>

namespace Sext {

// The header's tag, the bytes "FNIM" read as one big-endian word.
constexpr uint32_t kModelInfoTag = 0x464E494D;

struct ModelInfoHeader
{
    be<uint32_t> tag;
    be<uint32_t> count;   // 56-byte entries after the header
    uint8_t notRead[12];
};
static_assert(sizeof(ModelInfoHeader) == 20);

struct ModelInfoEntry
{
    uint8_t notRead[56];
};
static_assert(sizeof(ModelInfoEntry) == 56);

// The largest parameter area the 16-bit byte count can describe.
constexpr uint32_t kModelParamAreaMax = 0xFFFF;

} // namespace Sext

// One parameter record: 8 + 4 x `WordLength` bytes, its value NUL-terminated
// within the `String` area of 3 + 4 x `WordLength` bytes.
struct xModelAssetParam
{
    be<uint32_t> HashID; // xStrHash of the parameter's name
    uint8_t WordLength;  // 4-byte words of the value area beyond its first 3 bytes
    char String[3];

    static constexpr uint32_t kMaxWordLength = 0xFF;

    uint32_t RecordSize() const { return 8 + 4 * uint32_t(WordLength); }
    uint32_t StringSize() const { return 3 + 4 * uint32_t(WordLength); }
    // The value area (StringSize() bytes), which runs on past `String`.
    const char* Value() const { return reinterpret_cast<const char*>(this) + 5; }
};
static_assert(sizeof(xModelAssetParam) == 8);
