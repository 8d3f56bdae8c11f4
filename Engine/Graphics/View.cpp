// Views and the material space: starting and finishing a view on its target,
// the windowed movies over the screen view, and the material space's culled,
// light-refreshed and keyed render entries.
#include "Engine/Graphics/View.h"

#include "Engine/Graphics/Display.h"
#include "Engine/Graphics/Effect.h"
#include "Engine/Graphics/Geometry.h"
#include "Engine/Graphics/Material.h"
#include "Engine/Graphics/MaterialDepot.h"
#include "Engine/Graphics/MovieQueue.h"
#include "Engine/Graphics/RenderTarget.h"
#include "Engine/Graphics/Renderable.h"
#include "Engine/Graphics/Scene.h"
#include "Platform/OS/OS.h"

#include <algorithm>
#include <cstring>

namespace Graphics {

// --- Views ---------------------------------------------------------------------------------

void View::AddViewport(Viewport* viewport)
{
    viewport->parent = this;
    viewports.PushBack(viewport);
}

void View::Start(Scene&, RenderTarget* renderTarget)
{
    // The target is held from here until Finish clears it; SetViewport and Finish go through it,
    // so they belong between the two.
    target = renderTarget;
    target->Start();
}

void View::SetViewport(Viewport* viewport)
{
    target->SetViewport(viewport);
    Display::SetViewport(viewport);
}

void View::Finish()
{
    target->Finish();
    Display::SetViewport(nullptr);
    target = nullptr;
}

int View::GetViewportCount(Viewport::ViewportIndex index)
{
    int n = 0;
    for (Viewport& viewport : viewports)
        n += viewport.viewportIndex == index ? 1 : 0;
    return n;
}

Viewport* View::GetViewport(Viewport::ViewportIndex index, int n)
{
    for (Viewport& viewport : viewports)
    {
        // The count drops only on a viewport of the wanted index, because the second test runs
        // only after the first holds. With n = 1 the first match is passed over and the second
        // returned.
        if (viewport.viewportIndex == index && n-- == 0)
            return &viewport;
    }
    return nullptr;
}

void ScreenView::Finish()
{
    target->Finish();
    // Windowed movies are drawn over the finished picture, in queue order.
    if (HasMovie() && !IsMovieFullScreen())
    {
        for (int i = 0; MovieData* movie = GetMovie(i); ++i)
        {
            // Looking one entry ahead finds the end of the queue. Of three movies, numbered 0 to
            // 2, only number 2 is marked last, and the callback sees both values already set.
            movie->last = !GetMovie(i + 1);
            movie->surfaceIndex = i;
            movie->cbFn(movie);
        }
    }
    Display::SetViewport(nullptr);
    target = nullptr;
}

// --- The material space ---------------------------------------------------------------------

uint32_t MaterialDepotSpace::SortField(float value)
{
    // Zero of either sign sorts as +0 (between the positive and negative values).
    if (value == 0.0f)
        value = 0.0f;
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    // Larger values give smaller fields, so an ascending sort runs from high to low. 2.0
    // (0x40000000) becomes 0x3FFFFFFF and 1.0 (0x3F800000) becomes 0x407FFFFF. Negative floats
    // keep their bits, which already grow as the value falls and lie above those of the positive
    // ones.
    return value >= 0.0f ? bits ^ 0x7FFFFFFFu : bits;
}

namespace {

// The distance value of an entry by sort method m (1 near first, 2 far first,
// 3 by world z), before it becomes a key field.
float SortValue(int m, const RenderableSceneRef& slot, const Viewport& viewport, float depthBias)
{
    const Renderable3D* r3d = static_cast<const Renderable3D*>(slot.rend);
    if (m == 3)
        return r3d->GetWorldMatrix().GetPos().z();
    Math::Vector d;
    Math::Sub(d, Math::Vector(slot.boundSphere), viewport.cameraMat.GetPos());
    const Math::Vector z = viewport.cameraMat.GetRowInternal(2);
    const float d2 = Math::Dot3(d, d);
    const float dz = Math::Dot3(d, z);
    float s;
    if (depthBias == 0.0f)
    {
        // Behind the camera: small negative values, so they come last.
        s = dz >= 0.0f ? d2 : -d2 * 0.0001f;
    }
    else
    {
        const float len = Math::sqrt(d2);
        if (dz < 0.0f)
        {
            // Squaring loses the sign, so it is put back by hand. With a bias of 1, a length of 50
            // gives t = -0.5 and s = 0.25, while 200 gives t = 1 and s = -1. For a positive bias
            // this meets the other branch at length 0, where both give the bias squared.
            const float t = 0.01f * len - depthBias;
            s = t < 0.0f ? t * t : -t * t;
        }
        else
        {
            // A bias of 2 at a distance of 3 gives 25, the same as an unbiased object 5 away.
            s = (depthBias + len) * (depthBias + len);
        }
    }
    // SortField puts high values first, so near first needs the negation: squared distances 4 and
    // 9 become -4 and -9, and -4 leads.
    return m == 1 ? -s : s;
}

void ReportEntriesFull()
{
    // The flag is static and is not reset, so the report appears once per run, not once per frame.
    static bool reported = false;
    if (!reported)
    {
        reported = true;
        OSReport("Graphics: the frame's render entries are full; further draws of the frame are dropped\n");
    }
}

} // namespace

// Walks the scene's lists that share a bit with visibleMask, culls each slot, refreshes its lights
// and queues it as dynamic where its flags ask for that, then pushes one keyed entry per pass. The
// result counts the renderables that reached their passes, not the entries.
int MaterialDepotSpace::GetBatches(Viewport* viewport, Util::PoolArray<RenderEntry>& entries,
                                   Util::PoolArray<Renderable*>& dynamicRenderables, Scene* scene,
                                   uint16_t visibleMask, uint32_t keyMask)
{
    int slotCount = 0;
    for (int list = 0; list < Scene::kListCount; ++list)
        slotCount += (scene->rendMasks[list] & visibleMask) ? scene->rendCounts[list] : 0;
    // Leaving here also skips the special refs added at the end.
    if (slotCount == 0)
        return 0;

    const FrustumPlanes& frust = viewport->GetFrustumPlanes();
    // A slot needs at least one filter bit in common with the space, so a spaceFilter of 0 culls
    // everything.
    const uint32_t filter = uint32_t(spaceFilter & 7) << RenderableSceneRef::kSpaceFilterShift;
    int renderables = 0;
    for (int list = 0; list < Scene::kListCount; ++list)
    {
        if (!(scene->rendMasks[list] & visibleMask))
            continue;
        RenderableSceneRef* slots = scene->rendLists[list];
        for (int i = 0; i < scene->rendCounts[list]; ++i)
        {
            RenderableSceneRef& slot = slots[i];
            uint32_t f = slot.flags;
            float fade = 1.0f;
            uint8_t vertLOD = 0;
            // The list mask only rules out whole lists, so each slot's own flags are tested too,
            // ahead of the costlier frustum test. Without LOD, fade and vertLOD keep their
            // defaults of 1 and 0.
            const bool culled = !(f & filter) || !(f & visibleMask) ||
                                (viewport->isLodEnabled ? frust.CullLOD(slot.boundSphere, slot.lodData, fade, vertLOD)
                                                        : frust.Cull(slot.boundSphere));
            if (culled)
            {
                // Culled slots are masked as well, so flag bits outside keyMask do not outlast the
                // call for them either.
                slot.flags = f & keyMask;
                continue;
            }
            Renderable* rend = slot.rend;
            if ((f & RenderableSceneRef::kLightRefresh) && !(f & RenderableSceneRef::kLightRefreshed))
            {
                Renderable3D* r3d = static_cast<Renderable3D*>(rend);
                r3d->RefreshLightState(slot.boundSphere, *viewport);
                // The old count bits are cleared first, or they would mix with the new ones. The
                // field holds half the light count, rounded down: 5 lights store 2.
                f = (f & ~RenderableSceneRef::kLightCountBits) | RenderableSceneRef::kLightRefreshed |
                    uint32_t(r3d->lightState.pointSpotCount / 2) << RenderableSceneRef::kLightCountShift;
            }
            if ((f & RenderableSceneRef::kDynamic) && !(f & RenderableSceneRef::kQueued))
            {
                f |= RenderableSceneRef::kQueued;
                dynamicRenderables.PushBack(rend);
            }
            // Whether a refreshed or queued mark survives to a later call depends on keyMask. The
            // pass choice below still reads the unmasked f.
            slot.flags = f & keyMask;

            // The passes of this case: by the lights found and whether the draw
            // is see-through; a depth-first pass the effect does not require is
            // left out.
            if (!slot.lodFeat || !slot.passes)
                continue;
            const int lightIndex = (f >> RenderableSceneRef::kLightCountShift) & 3;
            // A slot that is fading takes the see-through passes even without the alpha flag.
            const int alphaIndex = fade < 1.0f || (f & RenderableSceneRef::kAlpha) ? 1 : 0;
            fade = std::min(fade, 1.0f);
            const EffectLodFeatureEntry& lookup = slot.lodFeat->entries[0][lightIndex][alphaIndex];
            const int skip = lookup.hasDepthFirst && !lookup.requireDepthFirst ? 1 : 0;
            const int sortable = (f >> 20) & 3;
            const Material* material = rend->geom->material;
            // The skip drops the first pass but does not move the end: offset 4, count 3 and skip
            // 1 give passes 5 and 6.
            for (int p = lookup.offset + skip; p < lookup.offset + lookup.count; ++p)
            {
                const PassInfo& pass = slot.passes[p];
                // The bucket sits from bit 48 up and outranks the distance, which fills bits 8 to
                // 39 above the pass index.
                uint64_t key = uint64_t(pass.bucket) << 48 | pass.passIndex;
                // The slot and the pass must agree on a method. Sortable 1 with method 3 gives 1,
                // but with method 2 gives 0, and the distance bits stay zero.
                if (const int m = sortable & pass.sortMethod)
                    key |= uint64_t(SortField(SortValue(m, slot, *viewport, material ? material->depthBias : 0.0f)))
                           << 8;
                if (!entries.PushBack({key, rend, pass.shaderRefKey, fade, vertLOD}))
                {
                    ReportEntriesFull();
                    // This ends only the current renderable's passes; later slots are still
                    // culled, refreshed and queued.
                    break;
                }
            }
            ++renderables;
        }
    }
    // Special refs go into the same entries but are not part of the returned count.
    if (MaterialDepot::g_instance)
        MaterialDepot::g_instance->AddSpecialRefs(entries);
    return renderables;
}

} // namespace Graphics
