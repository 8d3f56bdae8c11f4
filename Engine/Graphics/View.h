// Views and spaces. A view is an ordered render pass over a scene: it owns
// spaces (sources of render entries) and viewports (rectangles with a camera)
// and draws into a render target. Each frame the scene turns every ready (view,
// space, viewport) into a batch of sorted render entries.
#pragma once

#include "Engine/Graphics/Node.h"
#include "Engine/Graphics/Viewport.h"
#include "Engine/Util/PoolArray.h"
#include "Shared/Container/NodeList.h"

#include <cstdint>

namespace Graphics {

class Renderable;
class RenderTarget;
class Scene;

class Space : public Node, public Util::NodeHeader
{
public:
    // Which spaces take a renderable: bits matched against a space's spaceFilter.
    struct RenderAttrib
    {
        uint8_t spaceFilter;
    };

    // One draw of one pass of a renderable. bucketKey: bits 48-63 the pass's
    // draw-order bucket, 8-39 the sort value, 0-7 the pass index.
    struct RenderEntry
    {
        uint64_t bucketKey;
        Renderable* rend;
        uint32_t renderRefKey;
        float alphaFade;
        uint8_t vertLOD;
    };

    explicit Space(NodeTypeEnum nodeType) : Node(nodeType) { prev = next = nullptr; }

    // Appends the entries of `scene` that `viewport` shows; renderables whose
    // geometry must be built this frame go to dynamicRenderables. Every slot
    // looked at stores its flags masked with keyMask. Returns how many
    // renderables were given entries.
    virtual int GetBatches(Viewport* viewport, Util::PoolArray<RenderEntry>& entries,
                           Util::PoolArray<Renderable*>& dynamicRenderables, Scene* scene, uint16_t visibleMask,
                           uint32_t keyMask) = 0;

    int spaceFilter = 0;
    Scene* scene = nullptr;
    RenderTarget* target = nullptr;
    // Renderables drawn in the last frame, by viewport category (the state dump's).
    int drawn[Viewport::CATEGORY_COUNT] = {};
};

// The space of materials: entries culled, light-refreshed and keyed by the
// material depot's buckets and the distance sort.
class MaterialDepotSpace : public Space
{
public:
    MaterialDepotSpace() : Space(T_MaterialDepotSpace) {}

    int GetBatches(Viewport* viewport, Util::PoolArray<RenderEntry>& entries,
                   Util::PoolArray<Renderable*>& dynamicRenderables, Scene* scene, uint16_t visibleMask,
                   uint32_t keyMask) override;

    // The 32-bit sort field of a distance value: ascending fields are
    // descending values.
    static uint32_t SortField(float value);
};

class View : public Node
{
public:
    explicit View(NodeTypeEnum nodeType) : Node(nodeType) {}

    void Create() {}
    // Links a space or a viewport into the view (the viewport's parent becomes it).
    void AddSpace(Space* space) { spaces.PushBack(space); }
    void AddViewport(Viewport* viewport);

    virtual void Start(Scene& scene, RenderTarget* renderTarget);
    virtual void SetViewport(Viewport* viewport);
    virtual void Finish();

    int GetViewportCount(Viewport::ViewportIndex index);
    Viewport* GetViewport(Viewport::ViewportIndex index, int n = 0);

    int hackRenderOrder = 0; // views draw in ascending order
    Util::NodeList<Space> spaces;
    Util::NodeList<Viewport> viewports;
    bool ready = false; // only ready views are drawn
    RenderTarget* target = nullptr; // while started
};

class ScreenView : public View
{
public:
    ScreenView() : View(T_ScreenView) {}
    // Also draws the windowed movies over the finished picture.
    void Finish() override;
};

} // namespace Graphics
