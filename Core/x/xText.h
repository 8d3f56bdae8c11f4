// The older engine's text look-up: a text id is a string-table key hash; the
// loaded string table answers (NGStrings).
#pragma once

#include "Engine/UI/NGStrings.h"

// The text of a key hash and its length in bytes; null when the table has no
// such key (the fixed fallback text while no table is loaded).
inline const char* xTextFindString(unsigned id, unsigned* length = nullptr)
{
    return NGStrings::FindString(id, length);
}

// The text of a key, hashed up to its NUL or a "}".
inline const char* xTextFindString(const char* key, unsigned* length = nullptr)
{
    return NGStrings::FindString(key, length);
}
