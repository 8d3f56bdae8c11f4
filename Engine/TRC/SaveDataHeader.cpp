// The save slot header.
#include "Engine/TRC/SaveDataHeader.h"

#include "Platform/OS/OS.h"

#include <cstring>

namespace TRC {

void SaveDataHeader::Init()
{
    std::memset(this, 0, sizeof *this);
    version = kVersion;
    empty = 1;
    // Taken last because the CRC covers the version and empty bytes; computed before they are set,
    // it would not match the finished header.
    headerCRC = CalculateHeaderCRC();
}

uint32_t SaveDataHeader::CalculateHeaderCRC() const
{
    return OSCalcCRC32(this, 4);
}

SaveDataHeader EmptySaveDataHeader()
{
    SaveDataHeader header;
    header.Init();
    return header;
}

} // namespace TRC
