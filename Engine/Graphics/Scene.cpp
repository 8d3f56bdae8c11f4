// Render scenes: the renderable slots and their four lists, lights and light
// kits, and the frame's snapshot, bounds, light data and batches.
#include "Engine/Graphics/Scene.h"

#include "Engine/Graphics/LightingServices.h"

#include "Engine/Graphics/LightPointSpot.h"
#include "Engine/Graphics/Material.h"
#include "Engine/Graphics/RenderTarget.h"
#include "Engine/Graphics/Renderable.h"
#include "Engine/Graphics/SceneGraph.h"
#include "Engine/Graphics/SkinBuilder.h"
#include "Engine/Memory/Allocators.h"
#include "Engine/Memory/Rounding.h"
#include "Engine/World/ModelInstanceArticle.h"
#include "Platform/OS/OS.h"

#include <algorithm>
#include <new>

namespace Graphics {

namespace {

// Moves the slot at src into dst (a hole) and tells the renderable.
void MoveSlot(RenderableSceneRef* dst, RenderableSceneRef* src)
{
    // The hole can already be the slot that would fill it, as when a list's end entry is removed;
    // then nothing has to move.
    if (dst == src)
        return;
    *dst = *src;
    if (dst->rend)
        dst->rend->sceneRef = dst;
}

// The scene's initial kit: a grey specular light from above and behind.
void InitInitialKit(LightKitData& kit)
{
    kit.specColor.Assign(0.45f, 0.45f, 0.45f, 1.0f);
    // This is (2.5, 1, -5) scaled to unit length.
    kit.specDir.Assign(0.44022545f, 0.17609018f, -0.8804509f, 1.0f);
    for (Math::Vector4& v : kit.lookupVec)
        v = Math::vec4Zero;
    for (Math::Vector4& c : kit.lookupColor)
        c = Math::vec4Zero;
    kit.lookup = LightKitData::g_defaultTex;
}

} // namespace

// --- Slots ------------------------------------------------------------------------------

void RenderableSceneRef::UpdateAll(uint16_t visibleMask, Space::RenderAttrib viewAttrib, float alpha)
{
    const Geometry* geom = rend->geom;
    const Material* material = geom->material;
    // Plain assignment drops every earlier flag, so all the other bits must be added after this
    // line. The visibility mask fills the low sixteen bits.
    flags = visibleMask | uint32_t(viewAttrib.spaceFilter & 7) << kSpaceFilterShift |
            (material && material->skipDepthFirst ? kSkipDepthFirst : 0u);
    UpdateTechnique();
    if (rend->GetNodeType() == Node::T_Renderable3D)
    {
        const Renderable3D* r3d = static_cast<const Renderable3D*>(rend);
        flags |= kDistanceSort | kLightRefresh;
        r3d->ComputeBoundSphere(boundSphere);
        lodData = r3d->lodData;
        if (r3d->GetWorldMatrix().IsIdentity())
            flags |= kIdentity;
    }
    else
    {
        // Without bounds of its own, the renderable gets a sphere so large that it holds any
        // position a scene would use.
        boundSphere.Assign(0, 0, 0, 1e38f);
        FrustumPlanes::InitLodData(lodData, 0.0f, 4.0f, 1e19f);
    }
    if (geom->IsDynamic())
        flags |= kDynamic;
    passes = material ? material->Passes() : nullptr;
    flags |= kUpdated;
    // This changes only the alpha bit, so it has to follow the assignment of flags above.
    UpdateIsAlpha(alpha);
}

void RenderableSceneRef::UpdateTechnique()
{
    // The pointer is taken for the technique active now, so it goes stale when activeTechIndex
    // changes, until this runs again. An effect without the table gives null.
    const Effect* effect = rend->geom->effect;
    lodFeat = effect->depotLodFeat ? &effect->depotLodFeat[rend->activeTechIndex] : nullptr;
}

void RenderableSceneRef::UpdateMaterial()
{
    UpdateTechnique();
    const Material* material = rend->geom->material;
    passes = material ? material->Passes() : nullptr;
    // Only the material's own bit is replaced; visibility, alpha and the other flags stay as they
    // were.
    flags = (flags & ~kSkipDepthFirst) | (material && material->skipDepthFirst ? kSkipDepthFirst : 0u);
}

void RenderableSceneRef::UpdateViewAttrib(Space::RenderAttrib viewAttrib)
{
    // The old filter is cleared first, or the two would merge: filter 1 followed by 2 would read
    // as 3.
    flags = (flags & ~kSpaceFilterBits) | uint32_t(viewAttrib.spaceFilter & 7) << kSpaceFilterShift;
}

void RenderableSceneRef::UpdateIsAlpha(float alpha)
{
    // Any value but exactly 1 counts as alpha, including one above 1.
    if (alpha != 1.0f)
        flags |= kAlpha;
    else
        flags &= ~kAlpha;
}

// One block serves two lists: lo grows up from its start and hi grows down from its end, so either
// can use whatever room the other leaves. An empty hi points one past the last slot.
void QuadArray::Init(RenderableSceneRef* slots, int slotCount, uint16_t hiFilterBits, uint16_t loMaskBits,
                     uint16_t hiMaskBits)
{
    lo = slots;
    hi = slots + slotCount;
    loCount = loDyn = hiCount = hiDyn = 0;
    capacity = slotCount;
    hiFilter = hiFilterBits;
    loMask = loMaskBits;
    hiMask = hiMaskBits;
}

bool QuadArray::Insert(Renderable* rend, bool dynamic)
{
    // A full block refuses the renderable before anything is changed.
    if (loCount + hiCount >= capacity)
        return false;
    RenderableSceneRef* slot;
    if (rend->viewportVisibleMask & hiFilter)
    {
        --hi;
        // Dynamic entries stay first: a static one takes the slot after the
        // dynamic ones, whose last entry moves to the new first slot.
        slot = dynamic ? hi : hi + hiDyn;
        MoveSlot(hi, slot);
        if (dynamic)
            ++hiDyn;
        ++hiCount;
    }
    else
    {
        // A static entry is appended. A dynamic one takes the first static entry's slot, and that
        // entry moves to the end: D, S1, S2 becomes D, E, S2, S1 when E is added. Static order is
        // therefore not kept.
        slot = dynamic ? lo + loDyn : lo + loCount;
        if (dynamic)
        {
            MoveSlot(lo + loCount, slot);
            ++loDyn;
        }
        ++loCount;
    }
    *slot = RenderableSceneRef();
    // Only the link between slot and renderable is made here; Scene::AddRenderable fills in the
    // rest through UpdateAll.
    slot->rend = rend;
    rend->sceneRef = slot;
    return true;
}

// Closes the gap with at most two moves, keeping dynamic entries first and each list unbroken.
// `dynamic` must be what Insert was given, or the dynamic counts no longer match the entries.
void QuadArray::Remove(Renderable* rend, bool dynamic)
{
    RenderableSceneRef* hole = rend->sceneRef;
    // The address tells the lists apart, since hi runs to the end of the block and lo ends before
    // it.
    if (hole >= hi)
    {
        if (!dynamic)
        {
            // The first static entry fills the hole; the first entry fills its place.
            MoveSlot(hole, hi + hiDyn);
            hole = hi + hiDyn;
        }
        else
        {
            // The entry at hi is dynamic too and can fill the hole directly. The count drops by
            // one as hi rises by one, so the first static entry stays at hi + hiDyn.
            --hiDyn;
        }
        MoveSlot(hole, hi);
        hole = hi;
        ++hi;
        --hiCount;
    }
    else
    {
        if (dynamic)
        {
            // The last dynamic entry fills the hole; the last entry fills its place.
            MoveSlot(hole, lo + loDyn - 1);
            hole = lo + loDyn - 1;
            --loDyn;
        }
        // Removing D from D, E, S2, S1 first moves E to the front, then S1 into E's old slot,
        // leaving E, S1, S2.
        MoveSlot(hole, lo + loCount - 1);
        hole = lo + loCount - 1;
        --loCount;
    }
    *hole = RenderableSceneRef();
    rend->sceneRef = nullptr;
}

void RenderableHolder::Init(RenderableSceneRef* slots3D, int count3D, RenderableSceneRef* slotsOther, int countOther)
{
    // Within the 3D region, the renderables with a shadow visibility bit go to the hi list; in the
    // other region, those with a user-interface bit do.
    reg_cast.Init(slots3D, count3D, Viewport::VISIBILITY_MASK_SHADOW, 0x0F09, 0x0F0D);
    other_ui.Init(slotsOther, countOther, Viewport::VISIBILITY_MASK_UI_BITS, 0xF000, 0x00F2);
}

bool RenderableHolder::Insert(Renderable* rend, bool dynamic)
{
    // One bit of threeDMask is enough: a renderable that also has other bits still goes to the 3D
    // region.
    return ((rend->viewportVisibleMask & threeDMask) ? reg_cast : other_ui).Insert(rend, dynamic);
}

void RenderableHolder::Remove(Renderable* rend, bool dynamic)
{
    RenderableSceneRef* slot = rend->sceneRef;
    // The region is found from the slot's address and not from the visibility mask, which may have
    // changed since the renderable was inserted.
    QuadArray& region = slot >= reg_cast.lo && slot < reg_cast.lo + reg_cast.capacity ? reg_cast : other_ui;
    region.Remove(rend, dynamic);
}

// --- Scene ------------------------------------------------------------------------------

int Scene::GetCreateSize(int viewCount, int renderables3D, int otherRenderables, int lights)
{
    // The terms follow the order in which Create cuts up the block, with the same rounding, so the
    // two must change together. Lights count twice because either light list may have to hold all
    // of them.
    return Memory::RoundUp(viewCount * int(sizeof(View*)), 16) +
           (renderables3D + otherRenderables) * int(sizeof(RenderableSceneRef)) +
           Memory::RoundUp(2 * lights * int(sizeof(LightPointSpot*)), 16) + kDebugDrawSlots * int(sizeof(Renderable*)) +
           15; // room to align the block's start
}

bool Scene::Create(void* memory, int size, int viewCount, int renderables3D, int otherRenderables, int lights)
{
    // A missing or short block is refused before any member is touched.
    if (!memory || size < GetCreateSize(viewCount, renderables3D, otherRenderables, lights))
    {
        OSReport("Graphics: a scene of %d views, %d + %d renderables and %d lights needs %d bytes; %d given\n",
                 viewCount, renderables3D, otherRenderables, lights,
                 GetCreateSize(viewCount, renderables3D, otherRenderables, lights), size);
        return false;
    }
    autoRefresh = needRefresh = true;
    rsceneCollider = nullptr;
    // Rounds up to a multiple of 16: an address ending in 4 moves on by 12 bytes. The 15 spare
    // bytes in GetCreateSize cover the largest such step.
    uint8_t* p = reinterpret_cast<uint8_t*>((reinterpret_cast<uintptr_t>(memory) + 15) & ~uintptr_t(15));
    views.SetPool(reinterpret_cast<View**>(p), viewCount);
    p += Memory::RoundUp(viewCount * int(sizeof(View*)), 16);
    RenderableSceneRef* slots = reinterpret_cast<RenderableSceneRef*>(p);
    // The memory is raw, so each slot is constructed before the lists use it.
    for (int i = 0; i < renderables3D + otherRenderables; ++i)
        new (slots + i) RenderableSceneRef();
    // Both regions share one run of slots, the other renderables starting right after the 3D ones.
    rendurablez.Init(slots, renderables3D, slots + renderables3D, otherRenderables);
    p += (renderables3D + otherRenderables) * int(sizeof(RenderableSceneRef));
    LightPointSpot** lightSlots = reinterpret_cast<LightPointSpot**>(p);
    lightsPointSpot.SetPool(lightSlots, lights);
    fxLightsPointSpot.SetPool(lightSlots + lights, lights);
    p += Memory::RoundUp(2 * lights * int(sizeof(LightPointSpot*)), 16);
    renderThreadDebugDraw.SetPool(reinterpret_cast<Renderable**>(p), kDebugDrawSlots);

    InitInitialKit(initialKit);
    for (LightKitData& kit : kitArray)
    {
        kit = initialKit;
        // The manager is given the address of the scene's own kit, and Destroy later removes the
        // same addresses.
        if (LightKitManager::g_instance)
            LightKitManager::g_instance->AddLightKit(&kit);
    }
    lightKitSceneApplied = 0;
    return true;
}

void Scene::Destroy()
{
    // Only the light kits are unregistered here; the block given to Create is not freed.
    if (!LightKitManager::g_instance)
        return;
    for (LightKitData& kit : kitArray)
        LightKitManager::g_instance->RemoveLightKit(&kit);
}

void Scene::AttachAll()
{
    SceneGraph::AddUpdateScene(this);
    Attach();
    // The components come last, after the scene has joined the update list and run Attach.
    for (SceneComponent& component : components)
        component.RenderAttach();
}

void Scene::RenderAttach()
{
    SceneGraph::AddRenderScene(this);
}

void Scene::RenderDetach()
{
    SceneGraph::RemoveRenderScene(this);
}

// This and the five hooks down to RenderFrameEnd pass the call to the components in their stored
// order and do nothing else.
void Scene::StepBegin()
{
    for (SceneComponent& c : components)
        c.StepBegin();
}

void Scene::Update()
{
    for (SceneComponent& c : components)
        c.Update();
}

void Scene::StepEnd()
{
    for (SceneComponent& c : components)
        c.StepEnd();
}

void Scene::RenderFrameBegin()
{
    for (SceneComponent& c : components)
        c.RenderFrameBegin();
}

void Scene::RenderFrame()
{
    for (SceneComponent& c : components)
        c.RenderFrame();
}

void Scene::RenderFrameEnd()
{
    for (SceneComponent& c : components)
        c.RenderFrameEnd();
}

void Scene::AddRenderable(Renderable* rend)
{
    Geometry* geom = rend->geom;
    const bool dynamic = geom->IsDynamic();
    // On failure the renderable's scene is not set to this one, so a later RemoveRenderable does
    // not look for a slot that was never given.
    if (!rendurablez.Insert(rend, dynamic))
    {
        OSReport("Graphics: a scene's renderable slots are full; a renderable is not shown\n");
        return;
    }
    // This scene has not been following the skin's pose, so a bound left from earlier cannot be
    // relied on.
    if (dynamic && geom->GetNodeType() == T_SkinGeometry)
        static_cast<SkinGeometry*>(geom)->dirtyBound = true;
    rend->scene = this;
    // Insert has just set sceneRef, which this needs. The w of the colour multiplier is the alpha.
    rend->sceneRef->UpdateAll(rend->viewportVisibleMask, rend->viewAttrib, rend->localColorMul.w());
    if (rend->GetNodeType() != T_Renderable3D)
        return;
    Renderable3D* r3d = static_cast<Renderable3D*>(rend);
    if (!r3d->lightState.kit)
    {
        // A material that follows the light mask takes the kit of the mask's
        // lowest bit of the four (NPC, player, object, environment).
        int index = 0;
        const Material* material = geom->material;
        if (material && (material->materialFlags & 1))
        {
            // The loop ends at the first bit found: a lightMask of 6 has bits 1 and 2 set and
            // gives kit 2. With none of the bits set, kit 0 remains.
            for (int i = 1; i < kKitCount && !index; ++i)
            {
                if (r3d->lightState.lightMask & (1u << (i - 1)))
                    index = i;
            }
        }
        // The renderable points into kitArray, so kits that ApplyLightKitScene copies there later
        // reach it without another assignment.
        r3d->lightState.kit = &kitArray[index];
    }
    // Counts the instance's renderables that are in a scene; RemoveRenderable uses it to notice
    // the last one leaving.
    if (r3d->parentInstance)
        ++r3d->parentInstance->sceneRefCount;
}

void Scene::RemoveRenderable(Renderable* rend)
{
    if (rend->scene != this)
        return;
    // The flag is read from the slot because it was set along with the insertion, while the
    // geometry could answer differently by now. It must be read before Remove clears the slot.
    rendurablez.Remove(rend, (rend->sceneRef->flags & RenderableSceneRef::kDynamic) != 0);
    rend->scene = nullptr;
    if (rend->GetNodeType() != T_Renderable3D)
        return;
    Renderable3D* r3d = static_cast<Renderable3D*>(rend);
    // Only a kit of this scene is dropped, so that the next scene chooses its own; a kit assigned
    // from elsewhere is kept.
    if (r3d->lightState.kit >= kitArray && r3d->lightState.kit < kitArray + kKitCount)
        r3d->lightState.kit = nullptr;
    r3d->UnlinkShadowLinks();
    r3d->projectShadowCache = 0xFFFFFFFF;
    if (r3d->simpleShadowCachePtr && rsceneCollider && rsceneCollider->psview)
        rsceneCollider->psview->ForgetCaster(r3d->simpleShadowCachePtr);
    if (World::ModelInstanceArticle* article = r3d->parentInstance)
    {
        --article->sceneRefCount;
        Renderable3DLink& link = article->simpleShadowCastOn;
        // The instance's simple shadow is shared by its renderables, so the link goes only when
        // the last of them has left.
        if (article->sceneRefCount <= 0 && link.rend)
            link.Unlink();
    }
}

void Scene::AddLightPointSpot(LightPointSpot* light)
{
    // projectScale alone picks the list, here and in RemoveLightPointSpot. It must not change
    // between zero and non-zero while the light is in the scene, or removal searches the wrong
    // list.
    Util::PoolArray<LightPointSpot*>& list = light->projectScale == 0.0f ? lightsPointSpot : fxLightsPointSpot;
    if (!list.PushBack(light))
    {
        OSReport("Graphics: a scene's %d light slots are full; a light is not shown\n", list.Capacity());
        return;
    }
    light->scene = this;
    light->sceneIndex = static_cast<uint16_t>(list.Size() - 1);
}

void Scene::RemoveLightPointSpot(LightPointSpot* light)
{
    Util::PoolArray<LightPointSpot*>& list = light->projectScale == 0.0f ? lightsPointSpot : fxLightsPointSpot;
    for (int i = 0; i < list.Size(); ++i)
    {
        if (list[i] != light)
            continue;
        // The last light fills the gap and takes over its index: removing A from A, B, C leaves C,
        // B with C at index 0. A light that is not found changes nothing.
        list[i] = list[list.Size() - 1];
        list[i]->sceneIndex = static_cast<uint16_t>(i);
        --list.size;
        light->scene = nullptr;
        return;
    }
}

void Scene::ApplyLightKitScene(const LightKitData* const kits[kKitCount])
{
    // Applications are counted, not stacked: undoing an inner one leaves the latest kits in place
    // until the count reaches zero.
    ++lightKitSceneApplied;
    for (int i = 0; i < kKitCount; ++i)
    {
        // A null entry leaves that kit as it is.
        if (kits[i])
            kitArray[i] = *kits[i];
    }
}

void Scene::UnapplyLightKitScene()
{
    // An undo without a matching application is ignored, so the count cannot go negative.
    if (lightKitSceneApplied <= 0)
        return;
    if (--lightKitSceneApplied == 0)
    {
        for (LightKitData& kit : kitArray)
            kit = initialKit;
    }
}

// --- The frame ----------------------------------------------------------------------------

void Scene::UpdateRendLists()
{
    // The lists are numbered 0 and 1 for the 3D region's lo and hi, 2 and 3 for the other
    // region's. Inserting or removing moves entries and hi itself, so the snapshot must be taken
    // again afterwards.
    const QuadArray* regions[2] = {&rendurablez.reg_cast, &rendurablez.other_ui};
    for (int r = 0; r < 2; ++r)
    {
        const QuadArray& q = *regions[r];
        rendLists[2 * r] = q.lo;
        rendCounts[2 * r] = q.loCount;
        rendDyns[2 * r] = q.loDyn;
        rendMasks[2 * r] = q.loMask;
        rendLists[2 * r + 1] = q.hi;
        rendCounts[2 * r + 1] = q.hiCount;
        rendDyns[2 * r + 1] = q.hiDyn;
        rendMasks[2 * r + 1] = q.hiMask;
    }
}

void Scene::UpdateDynamicBounds()
{
    constexpr unsigned long kScratchBytes = 8192;
    // 512 spheres of four floats fill the 8192 bytes exactly, so the two constants must change
    // together.
    constexpr int kScratchSpheres = 512;
    void* scratch = Memory::AllocThreadStack(kScratchBytes);
    for (int list = 0; list < kListCount; ++list)
    {
        // Dynamic entries lead each list, so the count from UpdateRendLists is enough to skip the
        // static ones.
        for (int i = 0; i < rendDyns[list]; ++i)
        {
            RenderableSceneRef& slot = rendLists[list][i];
            // The low flag bits are the visibility mask; a slot with neither of the lowest two set
            // keeps its old sphere.
            if (!(slot.flags & 3) || slot.rend->geom->GetNodeType() != T_SkinGeometry)
                continue;
            Renderable3D* r3d = static_cast<Renderable3D*>(slot.rend);
            static_cast<SkinGeometry*>(r3d->geom)
                ->ComputeBounds(slot.boundSphere, r3d->worldBound, r3d->xform->worldMat, scratch, kScratchSpheres);
        }
    }
    if (scratch)
        Memory::FreeThreadStack(kScratchBytes);
}

void Scene::UpdateLightArrays()
{
    // Lights beyond the limit are left out in list order, and those in fxLightsPointSpot are not
    // copied here.
    const int count = std::min(lightsPointSpot.Size(), int(Viewport::kMaxSceneLights));
    for (int i = 0; i < count; ++i)
    {
        const LightPointSpot& light = *lightsPointSpot[i];
        PointSpotData& data = pointSpotData[i];
        data.color = light.color;
        data.posInvRadius = light.posInvRadius;
        data.spotDirection = light.spotDirection;
        // The direction is stored reversed; its fourth component is kept.
        for (int c = 0; c < 3; ++c)
            data.spotDirection.data[c] = -data.spotDirection.data[c];
    }
}

bool Scene::ViewDraws(View* view)
{
    const bool shadowView = view->GetNodeType() == T_ProjectShadowView;
    // gperf_shadows holds back only the projected-shadow view, which draws at 0 or 1; other views
    // ignore it.
    return view->ready && (!shadowView || gperf_shadows == 0 || gperf_shadows == 1) && !view->spaces.Empty() &&
           !view->viewports.Empty();
}

namespace {

// A space draws into a target; one without a target makes no batches.
bool SpaceDraws(const Space& space)
{
    return space.target != nullptr;
}

} // namespace

// Besides counting, this brings each drawing viewport up to date with its space's target. It
// applies the same tests as GetBatches: one view with 3 spaces and 2 rendering viewports counts 6,
// even if some batches turn out empty.
void Scene::GetMaxBatchSize(int& n)
{
    n = 0;
    for (View* view : views)
    {
        if (!ViewDraws(view))
            continue;
        for (Space& space : view->spaces)
        {
            if (!SpaceDraws(space))
                continue;
            space.target->FrameHook();
            for (Viewport& viewport : view->viewports)
            {
                if (!viewport.rendering)
                    continue;
                viewport.Refresh(space.target);
                ++n;
            }
        }
    }
}

void Scene::GetBatches(Util::PoolArray<ViewBatch>& batches, Util::PoolArray<Space::RenderEntry>& entries,
                       Util::PoolArray<Renderable*>& dynamicRenderables)
{
    // With neither flag set, the caller's arrays are left as they were.
    if (!needRefresh && !autoRefresh)
        return;
    // A copy is sorted, so the order of the scene's own views is kept.
    Util::StackPoolArray<View*> ordered(views.Size(), eMemMgrTag_Graphics);
    for (View* view : views)
    {
        ordered.PushBack(view);
        // The projected-shadow view chooses its casters before anything is drawn.
        if (view->GetNodeType() == T_ProjectShadowView && view->ready)
            static_cast<ProjectShadowView*>(view)->GatherCasters();
    }
    // Views of equal hackRenderOrder stay in the order in which the scene lists them.
    std::stable_sort(ordered.begin(), ordered.end(),
                     [](const View* a, const View* b) { return a->hackRenderOrder < b->hackRenderOrder; });

    // Calls fn(space, viewport, batch number from 1) in batch order.
    auto forEachBatch = [&ordered](auto fn) {
        int number = 0;
        for (View* view : ordered)
        {
            if (!ViewDraws(view))
                continue;
            for (Space& space : view->spaces)
            {
                if (!SpaceDraws(space))
                    continue;
                for (Viewport& viewport : view->viewports)
                {
                    if (viewport.rendering)
                        fn(space, viewport, ++number);
                }
            }
        }
    };
    // The last batch of each viewport category re-arms the slots' per-frame bits.
    int lastOfCategory[Viewport::CATEGORY_COUNT] = {};
    // Later numbers overwrite earlier ones: categories X, Y, X leave 3 for X and 2 for Y. An
    // absent category keeps 0, which no batch has.
    forEachBatch([&](Space&, Viewport& viewport, int number) { lastOfCategory[viewport.GetCategory()] = number; });
    forEachBatch([&](Space& space, Viewport& viewport, int number) {
        viewport.UpdateLightArrays(this);
        const int first = entries.Size();
        const uint32_t keyMask = number == lastOfCategory[viewport.GetCategory()]
                                     ? RenderableSceneRef::kLastBatchKeyMask
                                     : 0xFFFFFFFFu;
        const int renderables =
            space.GetBatches(&viewport, entries, dynamicRenderables, this, viewport.visibleMask, keyMask);
        const int count = entries.Size() - first;
        // The batch keeps a pointer into `entries`, so that array must stay in place while the
        // batches are in use. An empty batch gets null instead of an index past the end.
        Space::RenderEntry* list = count ? &entries[first] : nullptr;
        // Sorting stays within this batch's own entries, and those with equal keys may end up in
        // any order.
        std::sort(list, list + count, [](const Space::RenderEntry& a, const Space::RenderEntry& b) {
            return a.bucketKey < b.bucketKey;
        });
        batches.PushBack({&viewport, &space, this, list, count, renderables});
    });
}

} // namespace Graphics
