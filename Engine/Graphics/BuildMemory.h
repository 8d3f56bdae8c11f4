// Build memory: the per-frame vertex and index data of dynamic geometry (skinned
// vertices, immediate geometry), carved linearly from one of two alternating
// halves. Data allocated in frame n lives until the end of frame n + 1, when its
// half is reused; nothing is freed on its own.
#pragma once

#include "Engine/Graphics/IndexList.h"
#include "Engine/Graphics/Primitive.h"

#include <cstdint>

namespace Graphics {

// A vertex area of `size` bytes from `base`, of which `used` are taken, `max` in
// all. Rounds size up to 32 and keeps 32 bytes of slack after it: -1 when used +
// size + 32 passes max; else `out` points at base + used and the result is the
// bytes consumed (size + 32).
int Alloc(uint8_t* base, int used, int max, int size, VertexBuffer& out);

// A one-draw index list of `count` vertices of `stride` bytes in an index area of
// `maxCount` u16 from `base`, `usedCount` taken: -1 when it does not fit; else the
// list (header written, last 32 bytes zeroed) is set in `out` and the result is
// the u16 consumed.
int Alloc(uint16_t* base, int usedCount, int maxCount, int count, IndexBuffer& out, int stride,
          PrimitiveType primType);

// Two halves of vertex and index memory; the halves alternate every rendered frame.
class BuildBuffer
{
public:
    static constexpr int kHalves = 2;
    static constexpr int kVertexMaxSize = 0x160000; // bytes of a vertex half
    static constexpr int kIndexMaxCount = 0x20000;  // u16 of an index half

    struct BufferStruct
    {
        int active = 0;
        int buf = 0; // the half in use, 0 or 1
        uint8_t* vertexMem = nullptr;
        uint16_t* indexMem = nullptr;
        int vertexSize = 0; // bytes used
        int indexCount = 0; // u16 used
        int vertexSizeUpload = 0;
        int indexCountUpload = 0;
    };

    // Uses the given halves (32-byte aligned) of the given sizes and starts on
    // half 0.
    void Init(uint8_t* const vertexMems[kHalves], int vertexMaxSize, uint16_t* const indexMems[kHalves],
              int indexMaxCount);
    // Forgets the halves; every allocation fails until the next Init.
    void Clear();

    // Where to write `size` bytes of vertices (`vb` set), or null when the half is full.
    uint8_t* Alloc(VertexBuffer& vb, int size);
    // Where to write the vertices of a one-draw list (just after its header; `ib`
    // set), or null when the half is full.
    uint8_t* Alloc(IndexBuffer& ib, int count, int stride, PrimitiveType primType);

    void Activate() { current.active = 1; }
    // Hands the frame's amounts to the graphics processor.
    void Upload();
    // Moves to the other half and empties it.
    void Swap();

    uint8_t* vertexMems[kHalves] = {};
    uint16_t* indexMems[kHalves] = {};
    int vertexMaxSize = 0;
    int indexMaxCount = 0;
    int initFlags = 0;
    BufferStruct current;
};

// The render frame's build memory, made at render start-up.
extern BuildBuffer g_renderBuildBuffer;
// Keeps the same half frame after frame (a debugging switch).
extern bool hackSuppressRenderSwap;

// Vertex memory of the render build buffer; null when it is full.
uint8_t* AllocRenderVertexBuffer(VertexBuffer& vb, int size);

} // namespace Graphics
