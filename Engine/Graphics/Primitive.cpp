// Binding the vertex and index holders to caller memory.
#include "Engine/Graphics/Primitive.h"

namespace Graphics {

// Points the vertex and index holders at caller memory without copying it, so that memory must
// outlive the binding.
void FixedVertexBuffer::BindBuffer(void* memory, int bytes)
{
    ownBufferSize = 0;
    buffer = memory;
    size = bytes;
    bufferObj.handle = memory;
    bufferObj.offset = 0;
    bufferObj.size = bytes;
}

void FixedIndexBuffer::BindBuffer(void* memory, int bytes)
{
    ownBufferSize = 0;
    buffer = static_cast<uint16_t*>(memory);
    bufferObj.handle.displayList = static_cast<uint8_t*>(memory);
    // Sizes must stay below 1 << 20 to survive the shift: 0x300 bytes pack as 0x300000, with
    // header length 0.
    bufferObj.handle.headerAndSize = static_cast<uint32_t>(bytes) << 12;
    bufferObj.firstIndex = 0;
}

} // namespace Graphics
