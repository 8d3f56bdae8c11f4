// Graphics::Shader: what draws a run of renderables that share a shader
// reference. The render loop begins a shader once per run of equal keys, hands
// it the run's renderables as one array and ends it when the next run needs
// another shader.
#pragma once

#include "Engine/Graphics/Node.h"

#include <cstdint>

namespace Graphics {

class Effect;
class Renderable;
class Viewport;

class Shader : public Node
{
public:
    enum RenderStage
    {
        RENDER_STAGE_DEPTH_FIRST = 0,
        RENDER_STAGE_SHADOW_MAP = 1,
        RENDER_STAGE_STENCIL_SHADOW = 2,
        RENDER_STAGE_COLOR = 3,
        MAX_RENDER_STAGE = 4,
    };

    // What a shader keeps per geometry (an effect carves one per reference).
    struct GeometryContext
    {
    };

    explicit Shader(NodeTypeEnum nodeType) : Node(nodeType) {}

    // Bytes of the shader's per-geometry context and its alignment; a shader
    // that keeps none takes 0 bytes.
    virtual int GetGeometrySize(int& align) const
    {
        align = 4;
        return 0;
    }
    // Makes the context in `memory` (size bytes) from the geometry's data.
    virtual GeometryContext* CreateGeometryContext(const uint8_t* /*data*/, void* /*memory*/, int /*size*/)
    {
        return nullptr;
    }

    virtual void BeginRender() = 0;
    // Draws `count` renderables with reference `refIndex` of `effect`.
    virtual void Render(const Effect* effect, uint8_t refIndex, Renderable** list, int count, Viewport* viewport) = 0;
    virtual void EndRender() = 0;

    int featureFlags = 0;
    int vertexStreamCount = 0;
    int vertexChannelCount = 0;
};

} // namespace Graphics
