// The projected-shadow view's blob shadows: which casters get one this frame,
// their update and ground searches around the render-scene collider's pass,
// and their drawing at the shadow-receiver marker of each 3D viewport.
#include "Engine/Graphics/LightingServices.h"

#include "Engine/Graphics/RenderState.h"
#include "Engine/Graphics/Renderable.h"
#include "Engine/Graphics/Scene.h"
#include "Platform/GX/GX.h"

#include <algorithm>
#include <cmath>

namespace Graphics {

// Gives the chosen casters their blob shadows by way of one linked list of caches. GatherCasters
// filters the scene's 3D lists and links the caches, FlushQueueSimple empties that list and
// updates each shadow, and DrawReceivers draws the result per viewport. PreProcess and PostProcess
// open and close the collision slots. The flush has to come between gathering and PostProcess,
// because PostProcess drops the head of the list without unmarking the caches still in it.
ProjectShadowView* ProjectShadowView::g_current = nullptr;

namespace {

// Bits of projectShadowFlags read here.
constexpr unsigned kCastsAny = 0xF;
constexpr unsigned kAlwaysSimple = 0x800;
constexpr unsigned kSimpleIfNoTile = 0x1000;

// The shadow volume of a caster, a box under its bound sphere (x, y, z, r)
// reaching down by its cast depth d, lies inside every plane of the frustum.
bool VolumeInFrustum(const FrustumPlanes& frustum, const Math::Vector4& sphere, float depth)
{
    // The box hangs from the sphere's centre, not its top: with y 10, r 1 and d 3 the box centre
    // is at 8 and the half height is 2, so it spans 6 to 10.
    const float cx = sphere.x(), cy = sphere.y() - 0.5f * (sphere.w() + depth), cz = sphere.z();
    const float hx = sphere.w(), hy = 0.5f * (sphere.w() + depth), hz = sphere.w();
    for (const Math::Vector4& plane : frustum.planes)
    {
        const float reach = std::fabs(plane.x() * hx) + std::fabs(plane.y() * hy) + std::fabs(plane.z() * hz);
        // Fails only when the box lies wholly behind one plane: reach is its half extent along the
        // plane's normal, so a box that straddles the plane still passes.
        if (plane.x() * cx + plane.y() * cy + plane.z() * cz < plane.w() - reach)
            return false;
    }
    return true;
}

} // namespace

void ProjectShadowView::Create(Scene* scene)
{
    parentScene = scene;
    cacheCount = 0;
    simpleCacheList = nullptr;
    mySimpleShadows = SimpleShadow();
}

void ProjectShadowView::RenderAttach()
{
    ready = true;
}

void ProjectShadowView::RenderDetach()
{
    // Until the next attach GatherCasters still clears the draw queue and the mask, but links no
    // caster.
    ready = false;
}

void ProjectShadowView::GatherCasters()
{
    // Cleared ahead of the early return, so a detached view does not keep the queue of the frame
    // before.
    mySimpleShadows.ClearDrawQueue();
    frameMask = 0;
    const RenderSceneCollider* collider = parentScene ? parentScene->GetRenderSceneCollider() : nullptr;
    if (!collider || !ready)
        return;
    cacheCount = 0;
    frameMask = collider->RenderingMask();
    // New caches go behind those still listed. tail holds the address of the last null link, so an
    // empty list needs no special case.
    ShadowSimpleCache** tail = &simpleCacheList;
    while (*tail)
        tail = &(*tail)->frameListNext;
    // The 3D lists hold the casters: the slots visible in the shadow viewport.
    for (int list = 0; list < 2; ++list)
    {
        for (int i = 0; i < parentScene->rendCounts[list]; ++i)
        {
            RenderableSceneRef& ref = parentScene->rendLists[list][i];
            if (!(ref.flags & Viewport::VISIBILITY_MASK_SHADOW) || !(ref.flags & frameMask) ||
                !(ref.flags & RenderableSceneRef::kDistanceSort) || ref.rend->GetNodeType() != Node::T_Renderable3D)
                continue;
            Renderable3D& caster = *static_cast<Renderable3D*>(ref.rend);
            bool visible = false;
            for (uint32_t v = 0; v < collider->viewportCount && !visible; ++v)
            {
                const Viewport& viewport = *collider->viewportList[v];
                if (!viewport.rendering || !(ref.flags & viewport.visibleMask))
                    continue;
                visible = VolumeInFrustum(viewport.GetFrustumPlanes(), ref.boundSphere, caster.shadowCastDepth);
                if (visible && viewport.GetLodEnabled())
                {
                    const Math::Vector4& campos = viewport.GetFrustumPlanes().campos;
                    const float dx = ref.boundSphere.x() - campos.x(), dy = ref.boundSphere.y() - campos.y(),
                                dz = ref.boundSphere.z() - campos.z();
                    // Only a caster not yet fading keeps its shadow: with lodData x -1/64 and y 2,
                    // a distance of 8 gives exactly 1 and passes, while 10 gives 0.4375 and fails
                    // for this viewport.
                    visible = ref.lodData.x() * (dx * dx + dy * dy + dz * dz) + ref.lodData.y() >= 1.0f;
                }
            }
            if (!visible || !(caster.projectShadowFlags & kCastsAny))
                continue;
            // No atlas tiles are handed out yet, so a caster that may fall back
            // to a blob shadow always does.
            ShadowSimpleCache* cache = caster.simpleShadowCachePtr;
            // A cache already listed is passed over, so it is updated once and the first caster to
            // reach it stays firstRenderable. The mark for a free cache cannot be null, since null
            // is the link of the last cache in the list.
            if (!cache || !(caster.projectShadowFlags & (kAlwaysSimple | kSimpleIfNoTile)) ||
                cache->frameListNext != ShadowSimpleCache::kNotListed)
                continue;
            cache->frameListNext = nullptr;
            cache->firstRenderable = &caster;
            *tail = cache;
            tail = &cache->frameListNext;
        }
    }
}

void ProjectShadowView::ForgetCaster(ShadowSimpleCache* cache)
{
    // Walking the addresses of the links lets the head be unlinked like any other entry.
    for (ShadowSimpleCache** link = &simpleCacheList; *link; link = &(*link)->frameListNext)
    {
        if (*link == cache)
        {
            *link = cache->frameListNext;
            cache->frameListNext = ShadowSimpleCache::kNotListed;
            break;
        }
    }
    mySimpleShadows.Forget(cache);
}

void ProjectShadowView::FlushQueueSimple()
{
    for (ShadowSimpleCache* cache = simpleCacheList; cache;)
    {
        // Read before the mark below overwrites the link. The mark is what lets the next gathering
        // list this cache again.
        ShadowSimpleCache* next = cache->frameListNext;
        cache->frameListNext = ShadowSimpleCache::kNotListed;
        mySimpleShadows.UpdateSimpleShadow(cache->firstRenderable, parentScene, frameMask);
        cache = next;
    }
    simpleCacheList = nullptr;
}

void ProjectShadowView::PreProcess()
{
    // The inverted box is empty, so the first bound grown into it replaces both corners.
    cacheAllBound.lower = Math::Vector(1e38f, 1e38f, 1e38f);
    cacheAllBound.upper = Math::Vector(-1e38f, -1e38f, -1e38f);
    mySimpleShadows.PrepareCollisionSlots();
}

void ProjectShadowView::PostProcess()
{
    mySimpleShadows.FinishCollisionSlots();
    cacheCount = 0;
    simpleCacheList = nullptr;
}

void ProjectShadowView::DrawReceivers(Viewport* viewport)
{
    const RenderSceneCollider* collider = parentScene ? parentScene->GetRenderSceneCollider() : nullptr;
    // GatherCasters tests casters against this same viewport list, so a viewport outside it has
    // nothing of its own to draw.
    if (!viewport->rendering || !collider ||
        std::find(collider->viewportList, collider->viewportList + collider->viewportCount, viewport) ==
            collider->viewportList + collider->viewportCount)
        return;
    GXSetDither(false);
    RenderState::Flush();
    mySimpleShadows.Draw(viewport, nullptr);
    GXSetDither(true);
}

} // namespace Graphics
