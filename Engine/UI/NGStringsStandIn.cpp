// The string tables until the text subsystem is built: none is loaded.
#include "Engine/UI/NGStrings.h"

namespace NGStrings {

const char wrongLangagePacked[] = "Text not available in this language";

const char* FindString(const char*, unsigned*)
{
    return nullptr;
}

const char* FindString(unsigned, unsigned*)
{
    return nullptr;
}

} // namespace NGStrings
