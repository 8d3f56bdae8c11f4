// Graphics::Material binds an effect to a render mode and parameter values;
// Graphics::RenderMode is a draw layer, a sort order and render-state changes.
// Attached materials register with the material depot, which builds each one's
// pass list (draw-order buckets and shader keys).
#pragma once

#include "Engine/Graphics/Effect.h"
#include "Engine/Graphics/RenderState.h"
#include "Schema/World/ShaderAsset.h"

#include <cstdint>

namespace Graphics {

// Draw layers, in draw order.
enum SpaceLayer : int
{
    SPACE_LAYER_INVALID = -1,
    SPACE_LAYER_SKYDOME = 0,
    SPACE_LAYER_BACKDROP = 1,
    SPACE_LAYER_OCCLUDE = 2,
    SPACE_LAYER_OPAQUE = 3,
    SPACE_LAYER_DECAL = 4,
    SPACE_LAYER_TRANSPARENT = 5,
    SPACE_LAYER_SCREEN_FX = 6,
    SPACE_LAYER_UI = 7,
    MAX_SPACE_LAYER = 8,
};

// One pass a material draws: its draw-order bucket, how its draws sort within
// the bucket (0 none, 1 near first, 2 far first, 3 by descending world z), its
// pass index and the key of its shader reference.
struct PassInfo
{
    uint16_t bucket;
    uint8_t sortMethod;
    uint8_t passIndex;
    uint32_t shaderRefKey;
};

// A material's passes, built by the material depot; `passes` holds numPasses.
struct MaterialLookup
{
    uint8_t numPasses;
    uint8_t shadowMapPass;
    uint8_t stencilShadowPass;
    uint8_t pad;
    PassInfo passes[1];
};

class RenderMode : public Node
{
public:
    RenderMode() : Node(T_RenderMode) {}

    // `states`: the render-mode asset's deltas, read in place.
    void Create(SpaceLayer layer, int order, const World::StateDelta* states, int count)
    {
        spaceLayer = layer;
        sortOrder = order;
        renderStates = states;
        renderStateCount = count;
    }
    // Opens a render-mode scope and makes the mode's changes in it; the caller
    // ends the scope (RenderState::EndRenderMode).
    void ApplyRenderStates() const;

    SpaceLayer spaceLayer = SPACE_LAYER_OPAQUE;
    int sortOrder = 0;
    const World::StateDelta* renderStates = nullptr;
    int renderStateCount = 0;
};

class Material : public Node, public Util::NodeHeader
{
public:
    // Bits of materialFlags.
    static constexpr uint16_t kKitByLightMask = 0x1;   // the renderable's light kit follows its light mask
    static constexpr uint16_t kReceivesShadows = 0x2;  // it may receive projected shadows

    Material() : Node(T_Material) { prev = next = nullptr; }

    // The passes the depot built, or null before it did.
    const PassInfo* Passes() const { return matLookup ? matLookup->passes : nullptr; }

    // Registers with the material depot, and leaves it.
    void RenderAttach() override;
    void RenderDetach() override;

    MaterialLookup* matLookup = nullptr;
    uint8_t skipDepthFirst = 0;
    uint16_t materialFlags = 0;
    Effect* effect = nullptr;
    RenderMode* renderMode = nullptr;
    Effect::ParamData* paramData = nullptr;
    float depthBias = 0.0f; // distance-sort bias
};

} // namespace Graphics
