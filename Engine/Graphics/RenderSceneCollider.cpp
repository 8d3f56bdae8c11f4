// The render-scene collider: once a frame, after the scene's batches are
// gathered, one walk over the scene's renderables lets the projected-shadow
// caches, the blob shadows searching for ground and the effect lights find
// what they fall on.
#include "Engine/Graphics/LightingServices.h"

#include "Engine/Graphics/ReceiverCollision.h"
#include "Engine/Graphics/Renderable.h"
#include "Engine/Graphics/Scene.h"
#include "Platform/OS/OS.h"

#include <algorithm>
#include <iterator>

namespace Graphics {

// Connects one scene with its shadow view and effect-light projector, so that both find their
// receivers in a single pass over the scene's lists. Create sets the scene that Collide needs, and
// without one Collide returns at once. AddViewport fills the list from which RenderingMask builds
// the visibility mask of a pass. Collide prepares the clients, hands them the renderables and then
// lets the shadow view finish.
void RenderSceneCollider::Create(Scene* scene, ProjectShadowView* shadowView, ProjectFXLight* fxLight)
{
    parentScene = scene;
    psview = shadowView;
    pfxLight = fxLight;
    viewportCount = 0;
    scene->SetRenderSceneCollider(this);
}

// Adding a viewport twice changes nothing, and a full list reports and leaves the new one out.
void RenderSceneCollider::AddViewport(Viewport* viewport)
{
    Viewport** end = viewportList + viewportCount;
    if (std::find(viewportList, end, viewport) != end)
        return;
    if (viewportCount == std::size(viewportList))
    {
        OSReport("Graphics: the scene collider holds %u viewports; one more is not added\n", viewportCount);
        return;
    }
    viewportList[viewportCount++] = viewport;
}

// Joins the masks of the viewports now rendering: masks 1 and 4 give 5, and a viewport that isn't
// rendering adds nothing.
unsigned RenderSceneCollider::RenderingMask() const
{
    unsigned mask = 0;
    for (uint32_t i = 0; i < viewportCount; ++i)
    {
        if (viewportList[i]->rendering)
            mask |= viewportList[i]->visibleMask;
    }
    return mask;
}

void RenderSceneCollider::Collide()
{
    if (!parentScene)
        return;
    const unsigned mask = RenderingMask();

    // The blob shadows that won a ground search this frame, with their rays' boxes.
    SimpleShadow::ShadowSimpleCollisionQueue* slots[SimpleShadow::kCollisionSlots] = {};
    BroadBound rayBoxes[SimpleShadow::kCollisionSlots];
    int slotCount = 0;
    if (psview)
    {
        psview->FlushQueueSimple();
        psview->PreProcess();
        for (SimpleShadow::ShadowSimpleCollisionQueue& slot : psview->mySimpleShadows.sCollQueue)
        {
            if (!slot.cache)
                continue;
            // The box and its slot share one packed index, so an empty queue entry leaves no gap:
            // with only the second entry filled, it lands at index 0 and slotCount is 1.
            rayBoxes[slotCount] = SegmentBox(slot.cache->ray.upper, slot.cache->ray.lower);
            slots[slotCount++] = &slot;
        }
    }
    if (pfxLight)
        pfxLight->PreProcess();

    const bool shadowCaches = psview && psview->cacheCount > 0;
    const bool fxCaches = pfxLight && pfxLight->cacheCount > 0;
    for (int list = 0; list < Scene::kListCount; ++list)
    {
        for (int i = 0; i < parentScene->rendCounts[list]; ++i)
        {
            RenderableSceneRef& ref = parentScene->rendLists[list][i];
            for (int s = 0; s < slotCount; ++s)
            {
                if (RefBoxOverlaps(ref, rayBoxes[s]))
                    slots[s]->cache->Collide(ref, mask);
            }
            // One bound around the shadow caches rejects a distant renderable with a single test;
            // the effect lights get each reference without a box test here.
            if (shadowCaches && RefBoxOverlaps(ref, psview->cacheAllBound))
                psview->CacheCollide(ref, mask);
            if (fxCaches)
                pfxLight->CacheCollide(ref, mask);
        }
    }
    if (psview)
        psview->PostProcess();
}

} // namespace Graphics
