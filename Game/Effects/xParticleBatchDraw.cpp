// The game's target of the particle batcher: the active 3D viewports' cameras,
// and per system and viewport one frame of immediate geometry (quads) on the
// system's prototype, added to the primary scene for that viewport alone.
#include "Core/x/xGlobals.h"
#include "Engine/Entities/ImmediateGeometry.h"
#include "Engine/Graphics/RenderFrame.h"
#include "Engine/World/World.h"
#include "Game/Effects/xParticleBatch.h"
#include "Game/Frame/zViewport.h"

#include <optional>
#include <vector>

namespace xParticleBatchLocal {

// Open builds an immediate-geometry context and lends out its vertex and index memory; Close
// commits that context and adds the result to the primary scene. Only one context is held, so a
// draw must be finished before the next Open replaces it. Views has to run earlier in the frame,
// because it records the visibility masks that Close looks up by view.
class GameTarget final : public xParticleBatchTarget
{
public:
    float FrameTime() override { return xglobals->update_dt; }

    int Views(View* out, int max) override
    {
        int n = 0;
        for (int i = 0; i < zViewportNS::kViewportCount && n < max; ++i)
        {
            if (!zViewportGetIsActive(i))
                continue;
            const Graphics::Viewport* viewport = zViewportGet3DViewport(i);
            if (!viewport)
                continue;
            out[n++] = {viewport->cameraMat, static_cast<uint16_t>(viewport->visibleMask & ~1u)};
            // Stored by output slot, not viewport number: if only viewports 1 and 2 are active,
            // they fill slots 0 and 1, matching Draw::view.
            masks_[n - 1] = out[n - 1].mask;
        }
        return n;
    }

    bool Open(const Draw& draw, void** vertices, be<uint16_t>** indices) override
    {
        // Ten quads need 40 vertices, 40 indices and 10 primitives.
        context_.emplace(draw.entity, 0, 4 * draw.quads, draw.quads, 4 * draw.quads, false, nullptr, &xform_,
                         Graphics::PRIMTYPE_QUADLIST);
        if (context_->state == World::STATE_ERROR)
            return false;
        *vertices = context_->verts;
        *indices = context_->indices;
        Graphics::RenderLoopEnterCS();
        return true;
    }

    void Close(const Draw& draw, int) override
    {
        Graphics::RenderLoopExitCS();
        Graphics::Renderable3D* renderable = context_->Commit();
        if (!renderable)
            return;
        // The vertices were built for one camera, so the other viewports must not show them.
        renderable->SetViewportVisibleMask(masks_[draw.view]);
        if (draw.overrideTexture)
            World::OverrideDiffuseMap(*renderable, draw.overrideTexture);
        if (Graphics::Scene* scene = World::WorldPrivate::primaryScene)
            context_->AddToScene(scene, renderable);
    }

    void* SortMemory(size_t bytes) override
    {
        // Grows but never shrinks; each draw overwrites the groups of the one before.
        if (sort_.size() < bytes)
            sort_.resize(bytes);
        return sort_.data();
    }

private:
    std::optional<World::ImmediateContext<Sext::ImmediateVertex>> context_;
    Graphics::Renderable3DTransform* xform_ = nullptr;
    uint16_t masks_[kParticleBatchMaxViews] = {};
    std::vector<uint8_t> sort_;
};

GameTarget s_gameTarget;

} // namespace xParticleBatchLocal

xParticleBatchTarget* xParticleBatchGameTarget()
{
    return &xParticleBatchLocal::s_gameTarget;
}
