// CRC-32 through zlib, whose crc32 is the standard one the console computes.
#include "Platform/OS/OS.h"

#include <zlib.h>

uint32_t OSCalcCRC32(const void* data, uint32_t length)
{
    return static_cast<uint32_t>(crc32(0L, static_cast<const Bytef*>(data), length));
}
