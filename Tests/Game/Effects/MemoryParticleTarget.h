// A particle-batcher target over plain memory: a fixed frame time and views,
// each system's frame geometry in buffers kept per draw.
#pragma once

#include "Game/Effects/xParticleBatch.h"
#include "Shared/Assets/BigEndian.h"

#include <vector>

namespace Fixtures {

// Lends the batcher plain memory for one draw at a time. Open sizes and zeroes the shared vertex
// and index buffers, the caller fills them, and Close copies them into a new entry of drawn, so a
// draw must be closed before the next is opened. Entries pile up from frame to frame, the newest
// at the back.
class MemoryTarget final : public xParticleBatchTarget
{
public:
    struct Drawn
    {
        int view;
        int quads;
        std::vector<uint8_t> vertices;
        std::vector<uint16_t> indices;
    };

    float FrameTime() override { return frameTime; }
    int Views(View* out, int max) override
    {
        for (int i = 0; i < views && i < max; ++i)
            out[i] = {camera, static_cast<uint16_t>(0x100u << i)};
        return views;
    }
    bool Open(const Draw& draw, void** v, be<uint16_t>** i) override
    {
        vertexMem.assign(static_cast<size_t>(draw.quads) * 4 * 24, 0);
        indexMem.assign(static_cast<size_t>(draw.quads) * 4, be<uint16_t>{});
        *v = vertexMem.data();
        *i = indexMem.data();
        return true;
    }
    void Close(const Draw& draw, int written) override
    {
        // The count is what was written, while both buffers keep the size Open gave them, so a
        // reader must stop after 4 * quads vertices.
        Drawn d{draw.view, written, vertexMem, {}};
        for (const be<uint16_t>& index : indexMem)
            d.indices.push_back(index.get());
        drawn.push_back(std::move(d));
    }
    void* SortMemory(size_t bytes) override
    {
        sortMem.resize(bytes);
        return sortMem.data();
    }

    float frameTime = 1.0f / 60.0f;
    int views = 1;
    Math::Matrix43 camera = Math::_matIdentity;
    std::vector<uint8_t> vertexMem;
    std::vector<be<uint16_t>> indexMem;
    std::vector<uint8_t> sortMem;
    std::vector<Drawn> drawn;
};

} // namespace Fixtures
