// The scene graph: its lists and the render loop. Each frame the registered
// scenes are snapshotted, batched (culled, light-refreshed, sorted), their
// dynamic geometry built, and the batches drawn in order: a view is started once
// for consecutive batches with the same view and target, entries are drawn in
// runs of equal shader keys, and special keys switch blending and draw shadow
// receivers at fixed places.
#include "Engine/Graphics/SceneGraph.h"

#include "Engine/Graphics/BuildMemory.h"
#include "Engine/Graphics/Display.h"
#include "Engine/Graphics/Effect.h"
#include "Engine/Graphics/Geometry.h"
#include "Engine/Graphics/LightKit.h"
#include "Engine/Graphics/LightingServices.h"
#include "Engine/Graphics/MaterialDepot.h"
#include "Engine/Graphics/MovieQueue.h"
#include "Engine/Graphics/RenderState.h"
#include "Engine/Graphics/RenderTarget.h"
#include "Engine/Graphics/Renderable.h"
#include "Engine/Graphics/Sampler.h"
#include "Engine/Graphics/Scene.h"
#include "Engine/Graphics/Shader.h"
#include "Engine/Memory/Allocators.h"
#include "Engine/Scaleform/FlashDisplay.h"
#include "Engine/System/Module.h"
#include "Platform/OS/OS.h"

#include <cstring>

namespace Graphics {

// None of the four lists has storage until Startup gives it a pool of fixed capacity, and Shutdown
// takes it away, so scenes and nodes can be added only between the two. Update hooks walk
// scenesUpdate; drawing and the frame hooks walk scenesRender.
Util::PoolArray<Scene*> SceneGraph::scenesUpdate;
Util::PoolArray<Scene*> SceneGraph::scenesRender;
Util::PoolArray<TempNodeRef> SceneGraph::tempNodes;
Util::PoolArray<Node*> SceneGraph::tailDetachNodes;
// When off, views and viewports are still started and finished and the Flash display still runs;
// only the batches' entries are skipped, and their drawn counts stay at zero.
bool SceneGraph::renderGameComponents = true;
bool SceneGraph::renderScaleformComponents = true;
bool SceneGraph::perfGlobalsEnableScaleformComponents = true;
int SceneGraph::framesRendered = 0;
int gperf_shadows = 0;

namespace {

template <class T>
void AllocList(Util::PoolArray<T>& list, int capacity)
{
    list.SetPool(Memory::NewArray<T>(Memory::GlobalHeapDefault, eMemMgrTag_Graphics, capacity, 16), capacity);
}

// Passes the pool's own capacity back to DeleteArray, then drops the pointer so that the list no
// longer refers to freed memory.
template <class T>
void FreeList(Util::PoolArray<T>& list)
{
    Memory::DeleteArray(Memory::GlobalHeapDefault, list.pool, static_cast<unsigned long>(list.poolSize));
    list.SetPool(nullptr, 0);
}

// Appends to a scene-graph list; a full list refuses, said once per list.
template <class T>
void Append(Util::PoolArray<T>& list, const T& item, const char* what, bool& reported)
{
    // PushBack is evaluated first, so `reported` silences only the message: after a report, items
    // are still appended whenever a slot is free.
    if (list.PushBack(item) || reported)
        return;
    reported = true;
    OSReport("Graphics: more than %d %s; the rest are left out\n", list.Capacity(), what);
}

// Nothing resets these, so a list that fills, empties and fills again stays silent the second
// time.
bool s_updateScenesFull = false, s_renderScenesFull = false, s_tempNodesFull = false;

// count elements on the stack; none when it has no room.
template <class T>
Util::PoolArray<T> StackArray(Memory::StackAllocator& stack, int count)
{
    // The storage is raw: no constructor runs, so an element holds nothing meaningful until it is
    // pushed. The array does not own it; the caller releases it by moving the stack's mark back.
    T* storage = count > 0 ? static_cast<T*>(stack.Alloc(sizeof(T) * size_t(count))) : nullptr;
    return Util::PoolArray<T>(storage, storage ? count : 0);
}

// Draws the special draw-order marker `key`.
void ApplySpecialRef(Viewport* viewport, unsigned key)
{
    switch (key)
    {
    // The two blend markers set state that later runs draw with until another marker changes it.
    case MaterialDepot::kSpecialTransparent:
        RenderState::SetMacro_AlphaBlendTransparent(viewport->hackTransparentDepthWrite);
        break;
    case MaterialDepot::kSpecialDefaultBlend:
        RenderState::SetMacro_AlphaBlendDefault();
        break;
    // Both pointers were set by DrawBatch for this batch's scene; either may be null, and its
    // receivers are then left out.
    case MaterialDepot::kSpecialReceivers:
        if (ProjectFXLight::g_current)
            ProjectFXLight::g_current->DrawReceivers(viewport);
        if (ProjectShadowView::g_current)
            ProjectShadowView::g_current->DrawReceivers(viewport);
        break;
    default:
        break;
    }
}

// The renderables of a run, gathered over the run's own entries (which are not
// read again); their draw's fade and vertex level of detail set.
Renderable** GatherRun(Space::RenderEntry* run, int count)
{
    // The pointer list is packed over the entries front to back. An entry contains a pointer, so
    // it is at least as large as one, and slot k never reaches entry k + 1: with 4-byte pointers,
    // slot 2 fills bytes 8-11 while entry 3 starts at byte 12 or later.
    uint8_t* out = reinterpret_cast<uint8_t*>(run);
    for (int k = 0; k < count; ++k)
    {
        // A copy, because the write below overlaps this entry when k is 0.
        const Space::RenderEntry e = run[k];
        // Fade and vertex level of detail live on the renderable, not in the list, so they hold
        // only until another entry of the same renderable is gathered. The run has to be drawn
        // before the next one is gathered.
        e.rend->hackAlphaFade = e.alphaFade;
        e.rend->hackVertLOD = e.vertLOD;
        std::memcpy(out + k * sizeof(Renderable*), &e.rend, sizeof(Renderable*));
    }
    return reinterpret_cast<Renderable**>(out);
}

// The entries of a batch in runs of keys that agree above their low byte.
void DrawEntries(const Scene::ViewBatch& batch)
{
    Shader* current = nullptr;
    bool lastNormal = false;
    Space::RenderEntry* entries = batch.entryList;
    for (int i = 0; i < batch.entryCount;)
    {
        // Read before GatherRun overwrites the entry with pointers.
        const uint32_t runKey = entries[i].renderRefKey;
        int end = i + 1;
        // The low byte is left out of the comparison: 0x00012301 and 0x00012302 share a run,
        // 0x00012401 starts another. The first key's low byte then picks the shader for the whole
        // run.
        while (end < batch.entryCount && (entries[end].renderRefKey & 0xFFFFFF00u) == (runKey & 0xFFFFFF00u))
            ++end;
        if (runKey >= MaterialDepot::kSpecialKeyBase)
        {
            // The open shader is closed before a marker changes blending or draws receivers. With
            // `current` null, the next normal run calls BeginRender again even if it uses the same
            // shader.
            if (current)
                current->EndRender();
            current = nullptr;
            ApplySpecialRef(batch.viewport, runKey);
            lastNormal = false;
        }
        else
        {
            Renderable** list = GatherRun(entries + i, end - i);
            const uint8_t refIndex = static_cast<uint8_t>(runKey & 0xFF);
            const Effect* effect = list[0]->geom->effect;
            // An index past the effect's shader list gives no shader; the run is skipped and the
            // shader already open stays open.
            Shader* shader = refIndex < effect->shaderListSize ? effect->shaderList[refIndex].shader : nullptr;
            if (shader)
            {
                // Neighbouring runs with the same shader share one BeginRender and EndRender pair.
                if (shader != current)
                {
                    if (current)
                        current->EndRender();
                    shader->BeginRender();
                    current = shader;
                }
                shader->Render(effect, refIndex, list, end - i, batch.viewport);
                lastNormal = true;
            }
        }
        i = end;
    }
    // `current` is local, so a shader still open is closed here and none carries over into the
    // next batch.
    if (lastNormal && current)
        current->EndRender();
}

// The render loop's current view and target.
struct DrawState
{
    View* view = nullptr;
    RenderTarget* target = nullptr;

    // Does nothing when no view is open, so it can be called repeatedly. The null view differs
    // from any batch's view, which makes the next DrawBatch start its view again even if the
    // target is unchanged.
    void FinishView()
    {
        if (view)
            view->Finish();
        view = nullptr;
    }
};

// A full-screen movie in the user-interface viewport: its countdown, or its
// playing. True when a countdown ran (the Flash display is skipped then).
bool PlayFullScreenMovie(DrawState& state)
{
    Display::ClearForFMV();
    MovieData* movie = GetMovie();
    // The delay callback is asked only once the countdown has reached zero. In either case the
    // view stays open and the movie stays queued.
    if (GetMovieStartCountdown(movie) != 0 || (movie->delaycbFn && movie->delaycbFn()))
    {
        DoMovieStartCountdown(movie);
        return true;
    }
    // The view is finished before the movie's callback takes over. That callback is called once
    // per queued movie: eMovieAbortAll empties the queue, any other result removes just this
    // movie.
    state.FinishView();
    if (movie->cbFn(movie) == eMovieAbortAll)
        ClearMovieQueue();
    else
        PopMovie();
    return false;
}

void DrawBatch(const Scene::ViewBatch& batch, DrawState& state)
{
    // Set for every batch, to null when the scene has no collider, so that a receivers marker
    // cannot draw with the previous scene's shadow view or effect light.
    const RenderSceneCollider* collider = batch.scene->GetRenderSceneCollider();
    ProjectShadowView::g_current = collider ? collider->psview : nullptr;
    ProjectFXLight::g_current = collider ? collider->pfxLight : nullptr;

    Viewport* viewport = batch.viewport;
    View* view = viewport->parent;
    RenderTarget* target = batch.space->target;
    // Batches of one view should stay adjacent: the order A, A, B starts two views, while A, B, A
    // starts three.
    if (view != state.view || target != state.target)
    {
        state.FinishView();
        view->Start(*batch.scene, target);
        state.view = view;
        state.target = target;
    }
    viewport->Start(target);
    viewport->Refresh(target);
    view->SetViewport(viewport);

    // An empty batch skips only this block; its view and viewport have been started, and the movie
    // and Flash steps below still run.
    if (batch.entryCount > 0 && SceneGraph::renderGameComponents)
    {
        DrawEntries(batch);
        batch.space->drawn[viewport->GetCategory()] += batch.renderableCount;
    }

    const bool ui = viewport->viewportIndex == Viewport::VIEWPORT_UI;
    bool countdownRan = false;
    if (ui && HasMovie() && IsMovieFullScreen())
        countdownRan = PlayFullScreenMovie(state);
    Scaleform::FlashDisplay& flash = Scaleform::GetFlashDisplay();
    if (ui && SceneGraph::renderScaleformComponents && SceneGraph::perfGlobalsEnableScaleformComponents &&
        !countdownRan)
    {
        flash.display(viewport->visibleMask);
        // The Flash player changes the hardware behind the caches.
        RenderState::InvalidateCache(false);
        SamplerState::InvalidateCache();
    }
    else
    {
        // Reached by every batch that does not display Flash, including those of viewports other
        // than the user interface.
        flash.skipDisplay();
    }
    viewport->Finish();
}

// DrawBatch only adds to these counts, since one space can feed several batches, so they are
// zeroed before the frame's first batch.
void ResetDrawnCounts()
{
    for (Scene* scene : SceneGraph::scenesRender)
    {
        for (View* view : scene->views)
        {
            for (Space& space : view->spaces)
                std::fill(std::begin(space.drawn), std::end(space.drawn), 0);
        }
    }
}

void ReportNoStack()
{
    static bool reported = false;
    if (!reported)
    {
        reported = true;
        OSReport("Graphics: the main thread has no stack allocator; frames are not drawn\n");
    }
}

// Passes engine events on: step and update events go to scenesUpdate, render frame events to
// scenesRender. Drawing itself is not among the events; SceneGraph::RenderFrame is called
// directly.
class SceneGraphModule : public System::Module
{
public:
    SceneGraphModule()
    {
        events.stage[0] = EB_STARTUP | EB_SHUTDOWN | EB_STEP_BEGIN | EB_STEP_END | EB_UPDATE | EB_RENDER_STARTUP |
                          EB_RENDER_SHUTDOWN | EB_RENDER_FRAME_BEGIN | EB_RENDER_FRAME_END;
    }

    const System::RelativePriority* GetPriority(int& count) const override
    {
        // Mirrored relations: the depot and light kits are created after Display's render start-up
        // and released before its render shutdown.
        static const System::RelativePriority kRelations[] = {
            {System::PRIORITY_AFTER, "Display", EB_RENDER_STARTUP},
            {System::PRIORITY_BEFORE, "Display", EB_RENDER_SHUTDOWN},
        };
        return Relations(kRelations, count);
    }

    void Startup(int) override { SceneGraph::Startup(); }
    void Shutdown(int) override { SceneGraph::Shutdown(); }

    void RenderStartup(int) override
    {
        MaterialDepot::g_instance = Memory::New<MaterialDepot>(Memory::GlobalHeapDefault, eMemMgrTag_Graphics);
        LightKitData::RenderStartup();
        ReportLightingStandIns();
    }

    void RenderShutdown(int) override
    {
        SceneGraph::RenderShutdownKits();
        Memory::Delete(Memory::GlobalHeapDefault, MaterialDepot::g_instance);
        MaterialDepot::g_instance = nullptr;
    }

    void StepBegin(int) override
    {
        for (Scene* scene : SceneGraph::scenesUpdate)
            scene->StepBegin();
    }

    void Update(int) override
    {
        for (Scene* scene : SceneGraph::scenesUpdate)
            scene->Update();
    }

    void StepEnd(int) override
    {
        for (Scene* scene : SceneGraph::scenesUpdate)
            scene->StepEnd();
    }

    void RenderFrameBegin(int) override
    {
        for (Scene* scene : SceneGraph::scenesRender)
            scene->RenderFrameBegin();
    }

    void RenderFrameEnd(int) override { SceneGraph::RenderFrameEnd(); }
};

SceneGraphModule s_sceneGraphModule;
System::ModuleRegistrator s_sceneGraphRegistrator(&s_sceneGraphModule, "Graphics::SceneGraphModule");

} // namespace

void SceneGraph::Startup()
{
    AllocList(tempNodes, kMaxTempNodes);
    AllocList(tailDetachNodes, kMaxTailDetachNodes);
    AllocList(scenesUpdate, kMaxScenes);
    AllocList(scenesRender, kMaxScenes);
    framesRendered = 0;
    LightKitData::Startup();
    LightKitManager::g_instance = Memory::New<LightKitManager>(Memory::GlobalHeapDefault, eMemMgrTag_Graphics);
}

void SceneGraph::Shutdown()
{
    // RenderShutdownKits walks scenesUpdate, so render shutdown has to run before the lists are
    // freed here.
    FreeList(tempNodes);
    FreeList(tailDetachNodes);
    FreeList(scenesUpdate);
    FreeList(scenesRender);
    Memory::Delete(Memory::GlobalHeapDefault, LightKitManager::g_instance);
    LightKitManager::g_instance = nullptr;
}

void SceneGraph::RenderShutdownKits()
{
    // Scenes stay listed for updates until the scene graph shuts down, after
    // render shutdown; a scene's neutral kit refills its slots when a light-kit
    // scene is unapplied.
    for (Scene* scene : scenesUpdate)
        scene->initialKit.DropLookup(LightKitData::g_defaultTex);
    // Comes after the loop, which needs g_defaultTex to still identify the texture being dropped.
    LightKitData::RenderShutdown();
}

void SceneGraph::AddUpdateScene(Scene* scene)
{
    Append(scenesUpdate, scene, "update scenes", s_updateScenesFull);
}

// Duplicates are not checked: a scene added twice is batched twice, and RemoveRenderScene takes
// out one listing per call.
void SceneGraph::AddRenderScene(Scene* scene)
{
    Append(scenesRender, scene, "render scenes", s_renderScenesFull);
}

void SceneGraph::RemoveRenderScene(Scene* scene)
{
    for (int i = 0; i < scenesRender.Size(); ++i)
    {
        if (scenesRender[i] == scene)
        {
            // Removing B from A, B, C, D leaves A, D, C. Batches are gathered in list order, so a
            // removal can change the order in which the remaining scenes are drawn. A scene that
            // is not listed changes nothing.
            scenesRender[i] = scenesRender[scenesRender.Size() - 1];
            --scenesRender.size;
            return;
        }
    }
}

void SceneGraph::AttachTemporaryNode(Node* node, Node::DetachCallback detachCB)
{
    // A node refused by a full list is not detached at the end of the frame and its callback is
    // not called.
    Append(tempNodes, TempNodeRef{node, detachCB}, "temporary nodes in a frame", s_tempNodesFull);
}

void SceneGraph::RenderFrameEnd()
{
    // The scenes' hooks run while the temporary nodes are still attached.
    for (Scene* scene : scenesRender)
        scene->RenderFrameEnd();
    for (const TempNodeRef& temp : tempNodes)
    {
        // The callback comes last and the node is not touched after it, so the callback may
        // release the node. It must not attach new temporary nodes: this loop would not reach them
        // and the Clear below would drop them.
        temp.node->Detach();
        if (temp.detachCB)
            temp.detachCB(temp.node);
    }
    tempNodes.Clear();
    for (Node* node : tailDetachNodes)
        node->Detach();
    tailDetachNodes.Clear();
}

void SceneGraph::RenderFrame()
{
    Memory::StackAllocator* stack = Memory::GetThreadStackAllocator();
    if (!stack)
    {
        ReportNoStack();
        return;
    }
    ++framesRendered;
    // Every scene is snapshotted before the depot's refresh, which takes the whole scene list, so
    // this loop cannot be merged with the counting loop below.
    for (Scene* scene : scenesRender)
        scene->UpdateRendLists();
    if (MaterialDepot::g_instance)
        MaterialDepot::g_instance->Refresh(scenesRender);
    if (LightKitManager::g_instance)
        LightKitManager::g_instance->RefreshLightKitList();
    ResetDrawnCounts();

    int batchTotal = 0, renderableTotal = 0;
    for (Scene* scene : scenesRender)
    {
        scene->UpdateDynamicBounds();
        scene->UpdateLightArrays();
        int n = 0;
        scene->GetMaxBatchSize(n);
        batchTotal += n;
        // Dynamic counts of 3, 0, 2 and 1 reserve 6 slots, enough as long as each dynamic
        // renderable is queued once a frame.
        for (int dyn : scene->rendDyns)
            renderableTotal += dyn;
    }

    // Every per-frame array lives on the main thread's stack allocator and goes
    // in one step at the end.
    uint8_t* const mark = stack->mark;
    // The mark was saved before this alignment, so restoring it also gives back the padding.
    stack->PushAlign(16);
    Util::PoolArray<Scene::ViewBatch> batches = StackArray<Scene::ViewBatch>(*stack, batchTotal);
    Util::PoolArray<Renderable*> dynamicRenderables = StackArray<Renderable*>(*stack, renderableTotal);
    // The render entries take what is left but a reserve for the spaces' scratch.
    stack->PushAlign(8);
    // With 1 MiB free, 1048576 - 163840 = 884736 bytes go to entries. The comparison guards the
    // unsigned subtraction, which would wrap to a huge capacity if less than the reserve were
    // free.
    const size_t freeBytes = stack->GetFreeSize();
    const int entryCapacity =
        freeBytes > kEntryReserve ? int((freeBytes - kEntryReserve) / sizeof(Space::RenderEntry)) : 0;
    Space::RenderEntry* entryStart = reinterpret_cast<Space::RenderEntry*>(stack->mark);
    // Claims the block by moving the mark, so scratch taken from this stack during GetBatches lies
    // above the entries.
    stack->mark += size_t(entryCapacity) * sizeof(Space::RenderEntry);
    Util::PoolArray<Space::RenderEntry> entries(entryStart, entryCapacity);

    for (Scene* scene : scenesRender)
        scene->GetBatches(batches, entries, dynamicRenderables);
    for (Scene* scene : scenesRender)
    {
        if (RenderSceneCollider* collider = scene->GetRenderSceneCollider())
            collider->Collide();
    }
    // Once all scenes are batched, the unused tail of the entry block is returned. The end is
    // rounded up to 16 bytes, 0x1234 becoming 0x1240, so no entry in use is cut off.
    const uintptr_t used = reinterpret_cast<uintptr_t>(entryStart + entries.Size());
    stack->mark = reinterpret_cast<uint8_t*>((used + 15) & ~uintptr_t(15));

    for (Renderable* rend : dynamicRenderables)
    {
        Geometry* geom = rend->geom;
        // Geometry without a builder is drawn as it stands. All building is done before the upload
        // and the first draw.
        if (geom->builder)
            geom->builder->Build(geom);
    }
    ScreenRenderTargetWii::DelayedFlip();
    g_renderBuildBuffer.Upload();

    // One state spans the batches of all scenes, so a view can stay open from one batch to the
    // next.
    DrawState state;
    for (const Scene::ViewBatch& batch : batches)
        DrawBatch(batch, state);
    // These hooks run while the last batch's view is still open, unless a movie finished it.
    for (Scene* scene : scenesRender)
        scene->RenderFrame();
    state.FinishView();

    // Releases the batches, entries and dynamic list together; no pointer into them may be kept
    // past this frame.
    stack->mark = mark;
}

} // namespace Graphics
