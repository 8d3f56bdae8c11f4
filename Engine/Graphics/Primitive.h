// Vertex and index buffers as the graphics processor reads them, and the small
// holders that point them at memory owned by someone else (an asset's raw blob).
#pragma once

#include <cstdint>

namespace Graphics {

// A vertex stream: its data and the byte offset of this buffer's first vertex.
struct VertexBuffer
{
    void* handle = nullptr;
    int offset = 0;
    int size = 0; // bytes readable from handle: a draw's arrays never reach past them
};

// A ready display list of indices: its address, and its byte size << 12 with the
// header length in the low bits.
struct IndexBufferHandle
{
    uint8_t* displayList = nullptr;
    uint32_t headerAndSize = 0;

    uint32_t Size() const { return headerAndSize >> 12; }
};

struct IndexBuffer
{
    IndexBufferHandle handle;
    int firstIndex = 0;
};

// Points a vertex buffer at caller memory. ownBufferSize stays 0: no holder in
// this program allocates its memory, so unbinding never frees.
class FixedVertexBuffer
{
public:
    void Create() { *this = FixedVertexBuffer(); }
    void BindBuffer(void* memory, int size);
    void UnbindBuffer() { Create(); }
    void* GetReadBuffer() const { return buffer; }

    int ownBufferSize = 0;
    VertexBuffer bufferObj;
    void* buffer = nullptr;
    int size = 0; // bytes bound
};

class FixedIndexBuffer
{
public:
    void Create() { *this = FixedIndexBuffer(); }
    // The handle's size word holds size << 12.
    void BindBuffer(void* memory, int size);
    void UnbindBuffer() { Create(); }
    uint16_t* GetReadBuffer() const { return buffer; }

    int ownBufferSize = 0;
    IndexBuffer bufferObj;
    uint16_t* buffer = nullptr;
};

} // namespace Graphics
