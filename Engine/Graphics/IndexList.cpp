// Index display lists and primitive kinds.
#include "Engine/Graphics/IndexList.h"

#include <iterator>

namespace Graphics {

// Maps asset values and command bytes to primitive kinds, and sizes and writes the header of a
// one-draw list. The converters leave `out` untouched on failure.
bool PrimitiveTypeFromAsset(unsigned prim, PrimitiveType& out)
{
    static constexpr PrimitiveType kByAsset[] = {PRIMTYPE_POINTLIST,    PRIMTYPE_LINELIST,      PRIMTYPE_LINESTRIP,
                                                 PRIMTYPE_TRIANGLELIST, PRIMTYPE_TRIANGLESTRIP, PRIMTYPE_TRIANGLEFAN};
    if (prim >= std::size(kByAsset))
        return false;
    out = kByAsset[prim];
    return true;
}

bool PrimitiveTypeOfCommand(uint8_t command, PrimitiveType& out)
{
    switch (command)
    {
    // Quad lists are not among the cases, so a walk refuses their command byte.
    case PRIMTYPE_POINTLIST:
    case PRIMTYPE_LINELIST:
    case PRIMTYPE_LINESTRIP:
    case PRIMTYPE_TRIANGLELIST:
    case PRIMTYPE_TRIANGLESTRIP:
    case PRIMTYPE_TRIANGLEFAN: out = static_cast<PrimitiveType>(command); return true;
    default: return false;
    }
}

uint32_t IndexListBytes(uint32_t count, uint32_t stride)
{
    // Ten vertices of 3 bytes give 30 + 4 = 34, rounded up to 64.
    const uint64_t bytes = (uint64_t{count} * stride + 4 + 31) / 32 * 32;
    return bytes >= (1u << 20) ? 0 : static_cast<uint32_t>(bytes);
}

void WriteIndexListHeader(uint8_t* list, PrimitiveType type, uint16_t count)
{
    // Three triangle-list vertices give 0x00900003, stored as bytes 00 90 00 03.
    Endian::StoreBig<uint32_t>(list, uint32_t{count} | uint32_t{type} << 16);
}

} // namespace Graphics
