// Graphics::MaterialDepot: decides the order in which everything is drawn.
// Attached effects and materials register with it; when the set changes it
// rebuilds the shader-reference keys, the effects' pass lookups and one
// draw-order bucket per material pass, with seven checkpoint markers whose
// buckets place the special draw-order keys of the render loop.
#pragma once

#include "Engine/Graphics/Effect.h"
#include "Engine/Graphics/Material.h"
#include "Engine/Graphics/View.h"
#include "Engine/Util/PoolArray.h"
#include "Shared/Container/NodeList.h"

#include <cstdint>

namespace Graphics {

class Scene;

class MaterialDepot
{
public:
    static constexpr int kCheckpointCount = 7;
    static constexpr int kBufferWords = 75776;

    // Special draw-order keys: a run key at or above kSpecialKeyBase is a marker.
    static constexpr uint32_t kSpecialKeyBase = 0xFC000000;
    static constexpr uint32_t kSpecialSkyStart = 0xFC000200;
    static constexpr uint32_t kSpecialSkyEnd = 0xFC000400;
    static constexpr uint32_t kSpecialTransparent = 0xFC000600; // start of the decals
    static constexpr uint32_t kSpecialDefaultBlend = 0xFC000800; // end of the colour stage
    static constexpr uint32_t kSpecialReceivers = 0xFC000A00;   // end of the decals

    // Once a frame from the render loop: rebuilds when an effect or material
    // was attached or detached since the last frame.
    void Refresh(Util::PoolArray<Scene*>& scenes);
    // Appends the special references at the buckets of their checkpoints (those
    // whose bucket is 0 are left out).
    void AddSpecialRefs(Util::PoolArray<Space::RenderEntry>& entries) const;

    static MaterialDepot* g_instance;

    Util::NodeList<Effect> effects;
    Util::NodeList<Material> materials;
    bool dirty = true;
    uint16_t bucketCheckpoints[kCheckpointCount] = {};
    unsigned bufferUsage = 0, threadStackUsage = 0;
    unsigned maxBufferUsage = 0, maxThreadStackUsage = 0;
    uint32_t buffer[kBufferWords];
};

} // namespace Graphics
