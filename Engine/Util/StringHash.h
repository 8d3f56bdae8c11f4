// The system's 32-bit string hashes, all of the family h = h * 131 + c (wrapping).
//
// They differ in how a byte becomes c (signed or unsigned, case folded or not)
// and in where the text ends; each name below says which. All are constexpr so
// that names can become constants at compile time:
//
//   StringHash              signed bytes, case-sensitive            ini and pack-table names
//   StringHashBB            as StringHash, a '}' also ends the text string-table keys
//   StringHashLower         signed, 'A'..'Z' counted as 'a'..'z'     domain-directory names
//   StringHashUpper         signed, a byte with bits 0x60 loses 0x20 xStrHash (older engine)
//   StringHashUpperUnsigned as StringHashUpper over unsigned bytes   pack-table string records
//
// StringHashUpper folds a-z onto A-Z, and with them the bytes 0x60..0x7F and
// 0xE0..0xFF, because it only tests the two bits.
#pragma once

#include <cstddef>
#include <cstdint>

namespace Util {

namespace StringHashDetail {

constexpr uint32_t Step(uint32_t h, int32_t c)
{
    return h * 131u + static_cast<uint32_t>(c);
}

constexpr int32_t Signed(char c)
{
    return static_cast<signed char>(c);
}

constexpr int32_t FoldUpper(int32_t c)
{
    return (c & 0x60) == 0x60 ? c - 0x20 : c;
}

constexpr bool IsAlnum(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

} // namespace StringHashDetail

constexpr uint32_t StringHash(const char* s)
{
    uint32_t h = 0;
    for (; *s; ++s)
        h = StringHashDetail::Step(h, StringHashDetail::Signed(*s));
    return h;
}

constexpr uint32_t StringHashBB(const char* s)
{
    uint32_t h = 0;
    for (; *s && *s != '}'; ++s)
        h = StringHashDetail::Step(h, StringHashDetail::Signed(*s));
    return h;
}

constexpr uint32_t StringHashLower(const char* s)
{
    uint32_t h = 0;
    for (; *s; ++s)
    {
        const int32_t c = StringHashDetail::Signed(*s);
        h = StringHashDetail::Step(h, (c >= 'A' && c <= 'Z') ? c + 0x20 : c);
    }
    return h;
}

// Over at most n characters, stopping early at a terminator.
constexpr uint32_t StringHashUpper(const char* s, size_t n)
{
    uint32_t h = 0;
    for (size_t i = 0; i < n && s[i]; ++i)
        h = StringHashDetail::Step(h, StringHashDetail::FoldUpper(StringHashDetail::Signed(s[i])));
    return h;
}

constexpr uint32_t StringHashUpper(const char* s)
{
    return StringHashUpper(s, SIZE_MAX);
}

constexpr uint32_t StringHashUpperUnsigned(const char* s)
{
    uint32_t h = 0;
    for (; *s; ++s)
        h = StringHashDetail::Step(h, StringHashDetail::FoldUpper(static_cast<unsigned char>(*s)));
    return h;
}

// An event's id: the StringHashUpper of its display name with every character
// other than an ASCII letter or digit left out ("Count Is" hashes as "CountIs").
// Families that state their own form (names with underscores for spaces) hash
// that form with StringHashUpper instead.
constexpr uint32_t EventId(const char* displayName)
{
    uint32_t h = 0;
    for (; *displayName; ++displayName)
    {
        if (StringHashDetail::IsAlnum(*displayName))
            h = StringHashDetail::Step(h, StringHashDetail::FoldUpper(*displayName));
    }
    return h;
}

// The id of a per-player event: the id of its first player's form (the display
// name ending in "P1") plus the player index (0 for the first player).
constexpr uint32_t PlayerEventId(const char* displayNameP1, uint32_t playerIndex)
{
    return EventId(displayNameP1) + playerIndex;
}

} // namespace Util
