// Full-screen movies of the level data.
#include "Game/UI/zFMV.h"

#include <cstdio>

void zFMVFileGetName(char* name, unsigned int index)
{
    std::snprintf(name, 12, "V%u", index);
}
