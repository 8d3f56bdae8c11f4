// Graphics::Scene: one set of things drawn together (renderables, views,
// dynamic lights, light kits, an optional shadow collider). The renderables sit
// in slots of four lists by visibility; each frame the scene snapshots the
// lists and turns every ready (view, space, viewport) into a sorted batch.
#pragma once

#include "Engine/Graphics/LightKit.h"
#include "Engine/Graphics/Node.h"
#include "Engine/Graphics/View.h"
#include "Engine/Math/Vector.h"
#include "Engine/Util/PoolArray.h"
#include "Shared/Container/NodeList.h"

#include <cstdint>

namespace Graphics {

class LightPointSpot;
class Renderable;
class RenderSceneCollider;
struct EffectLodFeatureLookup;
struct PassInfo;

// A renderable's slot in its scene.
struct RenderableSceneRef
{
    // Bits of `flags` (0-15: the viewport visibility mask; 16-18: the view
    // attribute's space filter; 22-23: half the point and spot lights found).
    static constexpr uint32_t kVisibleBits = 0xFFFF;
    static constexpr int kSpaceFilterShift = 16;
    static constexpr uint32_t kSpaceFilterBits = 0x7u << 16;
    static constexpr uint32_t kSkipDepthFirst = 1u << 19;
    static constexpr uint32_t kDistanceSort = 3u << 20; // both set for every 3D renderable
    static constexpr int kLightCountShift = 22;
    static constexpr uint32_t kLightCountBits = 3u << 22;
    static constexpr uint32_t kUpdated = 1u << 24;
    static constexpr uint32_t kLightRefresh = 1u << 25;   // a 3D renderable lit when drawn
    static constexpr uint32_t kLightRefreshed = 1u << 26; // this frame
    static constexpr uint32_t kDynamic = 1u << 27;        // geometry built every frame
    static constexpr uint32_t kQueued = 1u << 28;         // queued for building this frame
    static constexpr uint32_t kAlpha = 1u << 29;          // the colour multiplier's alpha is not 1
    static constexpr uint32_t kIdentity = 1u << 30;       // the world transform is the shared identity
    // The last batch of each viewport category clears the per-frame bits.
    static constexpr uint32_t kLastBatchKeyMask = 0xEBFFFFFF;

    // Rewrites the flags, technique, bound and passes from the renderable.
    void UpdateAll(uint16_t visibleMask, Space::RenderAttrib viewAttrib, float alpha);
    void UpdateTechnique();
    // The technique's lookup, the material's passes and its depth-first bit
    // again (after the material depot rebuilt them).
    void UpdateMaterial();
    void UpdateViewAttrib(Space::RenderAttrib viewAttrib);
    void UpdateIsAlpha(float alpha);

    uint32_t flags = 0;
    Renderable* rend = nullptr;
    const EffectLodFeatureLookup* lodFeat = nullptr;
    const PassInfo* passes = nullptr;
    Math::Vector4 boundSphere{0, 0, 0, 0};
    Math::Vector4 lodData{0, 0, 0, 0};
};

// A region of slots filled from the bottom (lo) and from the top (hi); each
// sub-list keeps its dynamic entries first.
struct QuadArray
{
    void Init(RenderableSceneRef* slots, int slotCount, uint16_t hiFilterBits, uint16_t loMaskBits,
              uint16_t hiMaskBits);
    // False when every slot is taken.
    bool Insert(Renderable* rend, bool dynamic);
    void Remove(Renderable* rend, bool dynamic);

    RenderableSceneRef* lo = nullptr;
    RenderableSceneRef* hi = nullptr;
    int loCount = 0, loDyn = 0, hiCount = 0, hiDyn = 0;
    int capacity = 0;
    uint16_t hiFilter = 0, loMask = 0, hiMask = 0;
};

struct RenderableHolder
{
    static constexpr uint16_t kThreeDMask = 0x0F0D;

    void Init(RenderableSceneRef* slots3D, int count3D, RenderableSceneRef* slotsOther, int countOther);
    bool Insert(Renderable* rend, bool dynamic);
    void Remove(Renderable* rend, bool dynamic);

    QuadArray reg_cast; // 3D renderables
    QuadArray other_ui; // everything else
    uint16_t threeDMask = kThreeDMask;
};

// A scene component receives the scene's per-frame hooks.
class SceneComponent : public Node, public Util::NodeHeader
{
public:
    explicit SceneComponent(NodeTypeEnum nodeType) : Node(nodeType) {}
    virtual void StepBegin() {}
    virtual void Update() {}
    virtual void StepEnd() {}
    virtual void RenderFrameBegin() {}
    virtual void RenderFrame() {}
    virtual void RenderFrameEnd() {}
};

class Scene : public Node
{
public:
    static constexpr int kListCount = 4;
    static constexpr int kKitCount = 5;
    static constexpr int kDebugDrawSlots = 2000;

    // One batch: the entries one space gives one viewport, sorted.
    struct ViewBatch
    {
        Viewport* viewport;
        Space* space;
        Scene* scene;
        Space::RenderEntry* entryList;
        int entryCount;
        int renderableCount; // renderables among the entries
    };

    // A dynamic light as the frame reads it (spot direction negated).
    struct PointSpotData
    {
        Math::Vector4 color, posInvRadius, spotDirection;
    };

    Scene() : Node(T_Scene) {}

    // Bytes of the block Create carves its arrays from.
    static int GetCreateSize(int views, int renderables3D, int otherRenderables, int lights);
    // False (after a report) when `size` is below GetCreateSize.
    bool Create(void* memory, int size, int views, int renderables3D, int otherRenderables, int lights);
    void Destroy();
    // Joins the scene graph: updated and, once attached, drawn.
    void AttachAll();
    void RenderAttach() override;
    void RenderDetach() override;

    void StepBegin();
    void Update();
    void StepEnd();
    void RenderFrameBegin();
    void RenderFrame();
    void RenderFrameEnd();

    void AddView(View* view) { views.PushBack(view); }
    void AmendAddView(View* view) { AddView(view); }
    void AddComponent(SceneComponent* component) { components.PushBack(component); }
    void AddRenderable(Renderable* rend);
    void AmendAddRenderable(Renderable* rend) { AddRenderable(rend); }
    void RemoveRenderable(Renderable* rend);
    void AddLightPointSpot(LightPointSpot* light);
    void RemoveLightPointSpot(LightPointSpot* light);
    // Each non-null kit is copied over the scene's kit of that slot (slots 1-4:
    // NPC, player, object and environment kits); nested applications count.
    void ApplyLightKitScene(const LightKitData* const kits[kKitCount]);
    void UnapplyLightKitScene();
    void AmendApplyLightKitScene(const LightKitData* const kits[kKitCount]) { ApplyLightKitScene(kits); }
    void AmendUnapplyLightKitScene() { UnapplyLightKitScene(); }
    void SetRenderSceneCollider(RenderSceneCollider* collider) { rsceneCollider = collider; }
    RenderSceneCollider* GetRenderSceneCollider() const { return rsceneCollider; }

    // The frame's steps (the render loop calls them in this order).
    void UpdateRendLists();
    void UpdateDynamicBounds();
    void UpdateLightArrays();
    // Batches this frame's views will make; refreshes every viewport drawn.
    void GetMaxBatchSize(int& n);
    void GetBatches(Util::PoolArray<ViewBatch>& batches, Util::PoolArray<Space::RenderEntry>& entries,
                    Util::PoolArray<Renderable*>& dynamicRenderables);

    // Whether a view makes batches this frame.
    static bool ViewDraws(View* view);

    bool autoRefresh = true;
    bool needRefresh = true;
    Util::PoolArray<View*> views;
    Util::PoolArray<LightPointSpot*> lightsPointSpot;   // projectScale 0
    Util::PoolArray<LightPointSpot*> fxLightsPointSpot; // projected effect lights
    Space* hackWorldSpace = nullptr;                    // kept for the caller
    Util::NodeList<SceneComponent> components;
    RenderSceneCollider* rsceneCollider = nullptr;
    RenderableHolder rendurablez;
    RenderableSceneRef* rendLists[kListCount] = {};
    int rendCounts[kListCount] = {};
    int rendDyns[kListCount] = {};
    uint16_t rendMasks[kListCount] = {};
    // Renderables held for debug drawing, kDebugDrawSlots of them carved from the
    // scene's block; the game holds none.
    Util::PoolArray<Renderable*> renderThreadDebugDraw;
    int lightKitSceneApplied = 0;
    LightKitData initialKit;
    LightKitData kitArray[kKitCount];
    PointSpotData pointSpotData[Viewport::kMaxSceneLights] = {};
};

} // namespace Graphics
