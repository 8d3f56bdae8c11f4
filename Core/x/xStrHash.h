// The older engine's name hash: names events, asset types, behaviour types,
// blackboard keys and objects. Case-insensitive for ASCII letters (they hash as
// upper case); one of the string hashes of Engine/Util/StringHash.h.
#pragma once

#include "Engine/Util/StringHash.h"

#include <cstddef>
#include <cstdint>

constexpr uint32_t xStrHash(const char* s)
{
    return Util::StringHashUpper(s);
}

// Over at most n characters, stopping early at a terminator.
constexpr uint32_t xStrHash(const char* s, size_t n)
{
    return Util::StringHashUpper(s, n);
}
