// Four-character tags (scene ids, pack section kinds, module and save-client
// tags) packed into 32 bits with the first character in the most significant
// byte, as the big-endian console stored and compared them.
#pragma once

#include <cstdint>

namespace Util {

constexpr uint32_t FourCC(char a, char b, char c, char d)
{
    return static_cast<uint32_t>(static_cast<unsigned char>(a)) << 24 |
           static_cast<uint32_t>(static_cast<unsigned char>(b)) << 16 |
           static_cast<uint32_t>(static_cast<unsigned char>(c)) << 8 |
           static_cast<uint32_t>(static_cast<unsigned char>(d));
}

// The first four characters of a text of at least four characters.
constexpr uint32_t FourCC(const char* text)
{
    return FourCC(text[0], text[1], text[2], text[3]);
}

} // namespace Util
