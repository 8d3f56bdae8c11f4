// World::xOGModel: every model the older engine's game code shows. The older
// model state (xModelInstance) is followed by a running texture blend, the
// colour multiplier and an embedded model instance article that owns the
// renderer model. Game code moves a model only through Mat and Scale; once a
// frame its updater pushes them to the renderer model (UpdateRender). The model
// and its article's data live in one global-heap block, owned by a handle.
#pragma once

#include "Core/x/xModel.h"
#include "Core/x/xOGModelHandle.h"
#include "Core/x/xOGModelUpdater.h"
#include "Engine/Math/Vector.h"
#include "Engine/World/ModelInstanceArticle.h"

#include <cstdint>

namespace World {

class LightKitEntity;
class ModelPrototypeEntity;

class xOGModel : public xModelInstance
{
public:
    // A new, hidden model of `asset` in one block of its own; null (reported)
    // when the asset has no prototype or the heap is full.
    static xOGModel* Create(const ModelInstanceAsset& asset, ModelInstanceArticle::eShadow shadow);
    // The simple-shadow textures' and the default model's ids of the scene.
    static void SceneSetup();
    // The model as the xOGModel it was made as; null for any other model state.
    static xOGModel* FromInstance(xModelInstance* model);

    // Out of the scene and its updater, its animation player and reference
    // animations given back, then destroyed.
    void DeferDestroy();
    // The article's model back to its builders and the block freed.
    void Destroy();

    void Show();
    void Hide();
    // Some renderable of the model is shown in a scene.
    bool IsShown() const { return AnyVisible(); }
    // The renderer model placed at m at once; Mat stays, so the next
    // UpdateRender places it from Mat and Scale again.
    void SetTransform(const xMat4x3& m);
    // Mat and Scale into the renderer model, customizers and the texture blend;
    // `modelOnly` (when given) turns the drawn model in its own frame first.
    void UpdateRender(const xMat3x3* modelOnly = nullptr);

    void UpdaterSwitch(xOGModelUpdater* updater, void* parent);
    // Listed exactly while the renderer model has visible renderables.
    void UpdaterCheck();
    void UpdaterCheckHide();
    void UpdaterCheckShow();

    void SetLODScale(float s);
    // The largest axis length of Mat as the level-of-detail scale, once.
    void AutoLODScale();
    // Requests on one part; false (reported) when 16 other parts have entries.
    bool HidePart(uint8_t part);
    bool ShowPart(uint8_t part);
    // Both requests on the part dropped: it shows as its model has it.
    bool ResetPart(uint8_t part);

    // Components outside [0, 1] keep their stored value.
    void SetColorMultiplier(float r, float g, float b, float a);
    void SetColorMulAlpha(float a);
    // Every renderable's colour multiplier back to what `asset` gives it (its
    // instance parameter for the multiplier, else the material's value); only
    // the alpha with alphaOnly.
    void ResetColorMultiplier(const ModelInstanceAsset& asset, bool alphaOnly);
    // Clamped to [0, 1].
    void SetTextureBlendFactor(float f);
    void SetModelBlendFactor(float f, int32_t override);
    // A blend over `time` seconds from `start` to `end` between two textures.
    void StartTextureBlend(float time, float start, float end, uint64_t first, uint64_t second);
    // Texture entity `first` into the diffuse map and `second` (when loaded)
    // into the specular map; the second map of each with `blend`.
    void SetTextureParamFromUID(uint64_t first, uint64_t second, bool blend);
    // Takes over other's placement, animation and reference animations.
    void SwapXModel(xOGModel& other);

    ModelPrototypeEntity* GetPrototype() const { return mModelArt.protoEnt; }
    ModelInstanceArticle* GetModelArticle() { return &mModelArt; }
    Graphics::Model* GetRenderModel() { return mModelArt.GetModel(); }

    // --- Reference-model animations ------------------------------------------------
    // One per reference-model instance of the prototype, all enabled; false
    // (none kept) when the pool runs short.
    bool AllocAnimationInstances();
    void DeallocAnimationInstances();
    // The instance animation of instance `first` of the reference model; null
    // when there is none.
    RefInstanceAnimation* GetRefAnimation(uint64_t referenceID, uint32_t first);
    // The range bound to the animation; returns how many instances.
    int BindRefModelAnimation(const struct xRefModelAnimationData& data);
    // count < 0: to the last instance. Returns how many were unbound.
    int UnbindRefModelAnimation(uint64_t referenceID, uint32_t first, int32_t count);
    // Once a frame from the reference animations' update: over the limit the
    // first enabled instance animation is disabled and one ordering step runs;
    // else up to 4 instances measure their distance from viewport 0's camera
    // and are disabled beyond their reference model's level of detail, enabled
    // within it while below the limit.
    void UpdateReferenceAnimationLOD();
    void RefAnimationEnable(RefInstanceAnimation* ia);
    void RefAnimationDisable(RefInstanceAnimation* ia);

    static uint64_t defaultModelRef;
    static uint64_t simpleShadowID;
    static uint64_t simpleShadowSquareID;

    float blendTime = 0.0f;          // seconds
    float blendTimeCurrent = -1.0f;  // seconds left; below 0: no blend runs
    float blendStart = 0.0f, blendEnd = 0.0f;
    Math::Vector4 colorMultiplier{1, 1, 1, 1};
    ModelInstanceArticle mModelArt;
    xOGModelUpdater* updater = nullptr;
    void* updateParent = nullptr;
    xOGModelUpdateNode updateNode;
    float lodScale = 0.0f; // 0: not yet set
    ModelInstanceArticle::eShadow castShadow = ModelInstanceArticle::eDontCastShadow;
    int32_t mMemSize = 0; // bytes of the model's block

private:
    xOGModel() { isOGModel = true; }
    ~xOGModel() = default;
    // Sets the request bit on the part's entry and clears the other; false
    // (reported) when no entry is left for it.
    bool RequestPart(uint8_t part, uint8_t request, uint8_t dropped);
    bool Listed() const { return updateNode.updater != nullptr; }
    bool AnyVisible() const { return mModelArt.Valid() && mModelArt.model.visibleCount > 0; }
    // The instance numbers of a reference model's range; false without one.
    bool RefRange(uint64_t referenceID, uint32_t first, int32_t count, int& begin, int& end,
                  const Graphics::ModelPrototype::ReferenceModelEntry** entry);
};

// What BindRefModelAnimation binds.
struct xRefModelAnimationData
{
    uint64_t animationID;
    uint64_t referenceID;      // which reference model of the model
    uint32_t firstBoundInstance;
    int32_t numBoundInstances; // negative: to the last instance
    bool looping;
    bool randomizeStartTime;
};

} // namespace World

// The per-scene pools of reference animations: the 50 unique entries cleared
// and 1,000 instance animations from the current memory level.
void xModelPoolInit();
// The kit's data on every renderable of the model.
void xModelSetLightKit(World::xOGModel* model, const World::LightKitEntity* kit);
