// Index display lists: ready display lists of the graphics processor whose
// vertices are attribute indices (and direct values). A list is a run of draw
// commands, each a command byte (the primitive, vertex format 0), a big-endian
// 16-bit vertex count and the vertices, `stride` bytes each; no-op bytes (zero)
// pad it to a multiple of 32 bytes. Build memory makes lists of one draw; asset
// lists may hold several (one per matrix palette of skinned geometry).
#pragma once

#include "Engine/Graphics/Primitive.h"
#include "Shared/Assets/BigEndian.h"

#include <cstdint>
#include <string>

namespace Graphics {

// The console's draw commands (vertex format 0) of each primitive kind.
enum PrimitiveType : uint8_t
{
    PRIMTYPE_POINTLIST = 0xB8,
    PRIMTYPE_LINELIST = 0xA8,
    PRIMTYPE_LINESTRIP = 0xB0,
    PRIMTYPE_TRIANGLELIST = 0x90,
    PRIMTYPE_TRIANGLESTRIP = 0x98,
    PRIMTYPE_TRIANGLEFAN = 0xA0,
    PRIMTYPE_QUADLIST = 0x80, // four vertices a quad (particle batches)
};

// The primitive of an asset's `prim` value (0 points, 1 lines, 2 line strip, 3
// triangles, 4 strip, 5 fan); false for any other value.
bool PrimitiveTypeFromAsset(unsigned prim, PrimitiveType& out);

// Bytes of a list of one draw of `count` vertices of `stride` bytes: the 4-byte
// header (a no-op, the draw command, the count) and the vertices, rounded up to
// 32. 0 when that passes what a list size can hold (2^20 bytes).
uint32_t IndexListBytes(uint32_t count, uint32_t stride);

// Writes the header of a one-draw list: a no-op, the draw command of `type`, the
// vertex count.
void WriteIndexListHeader(uint8_t* list, PrimitiveType type, uint16_t count);

// One draw of a list.
struct IndexListDraw
{
    PrimitiveType type;
    uint16_t count;
    const uint8_t* vertices; // count x stride bytes
};

// Walks the draws of the list of `size` bytes, calling draw(const IndexListDraw&)
// for each in order. False, with the reason in `error`, when a byte is neither a
// no-op nor a draw command of vertex format 0, or a draw's vertices run past the
// list's end.
template <class F>
bool ForEachIndexListDraw(const uint8_t* list, uint32_t size, uint32_t stride, F&& draw, std::string* error);

// The primitive kind of a draw command byte; false for other bytes.
bool PrimitiveTypeOfCommand(uint8_t command, PrimitiveType& out);

template <class F>
bool ForEachIndexListDraw(const uint8_t* list, uint32_t size, uint32_t stride, F&& draw, std::string* error)
{
    uint32_t at = 0;
    while (at < size)
    {
        const uint8_t command = list[at];
        if (command == 0)
        {
            ++at;
            continue;
        }
        PrimitiveType type;
        if (!PrimitiveTypeOfCommand(command, type))
        {
            if (error)
                *error = "byte " + std::to_string(at) + " of the index list is neither a no-op nor a draw command";
            return false;
        }
        if (size - at < 3)
        {
            if (error)
                *error = "the draw command at byte " + std::to_string(at) + " has no vertex count";
            return false;
        }
        const uint16_t count = Endian::LoadBig<uint16_t>(list + at + 1);
        const uint64_t bytes = uint64_t{count} * stride;
        if (bytes > size - at - 3)
        {
            if (error)
                *error = "the draw at byte " + std::to_string(at) + " of " + std::to_string(count) +
                         " vertices runs past the index list's " + std::to_string(size) + " bytes";
            return false;
        }
        draw(IndexListDraw{type, count, list + at + 3});
        at += 3 + static_cast<uint32_t>(bytes);
    }
    return true;
}

} // namespace Graphics
