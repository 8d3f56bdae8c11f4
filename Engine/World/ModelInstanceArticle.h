// World::ModelInstanceArticle: one placed model as the world uses it, the live
// Graphics::Model of a prototype entity with everything one placement adds: a
// copy of every renderable's parameter block, the instance's parameter values
// (and the textures they bind), its light kit, its render customizers and its
// shadow settings, all in one block the owner allocates. The owner sizes the
// block (GetCreateInfo), calls Create, and later Detach, Destroy and
// Deactivate (the model goes back to its builders before the references to its
// prototype, which owns them, are let go). The render core keeps the article's count of the scenes that show
// it and releases the simple-shadow link when the last one lets it go.
#pragma once

#include "Engine/Entities/ShaderEntities.h"
#include "Engine/Graphics/Model.h"
#include "Engine/Graphics/Renderable.h"
#include "Engine/Memory/StackAllocator.h"
#include "Engine/Util/PoolAllocator.h"
#include "Schema/World/ModelInstanceAsset.h"

#include <cstdint>

namespace Graphics {
struct ShadowSimpleCache;
}

namespace World {

class LightKitEntity;
class ModelPrototypeEntity;
class RenderCustomizerBaseEntity;
struct RenderCustomizerData;

// One created customizer: its state for one matched parameter and its entity.
struct RenderCustomizerInfo
{
    RenderCustomizerData* instanceData;
    RenderCustomizerBaseEntity* renderCustomizerEntity;
};

class ModelInstanceArticle
{
public:
    enum eShadow
    {
        eDontCastShadow = 0,
        eCastShadow = 1,
        eCastSimpleShadow = 2,
        eCastSimpleShadowIfNeeded = 3,
    };

    struct CreateInfo
    {
        int memSize = 0;
        int memAlign = 1;
        ModelPrototypeEntity* protoEnt = nullptr; // none: an empty article
        int modelCreateSize = 0, modelCreateAlign = 1;
        int allParamDataBufferSize = 0;
        int validRenderCustomizerCount = 0;
        LightKitEntity* lightKitEnt = nullptr;
        ShaderEntity::ParamCargo::CreateInfo paramCargoInfo;
    };

    // Sizes the block for `asset`, taking a reference on its prototype, its
    // light kit and each matched customizer (found from the asset's uids, or
    // the handles given). An asset without a prototype gives an empty info.
    // With `outSize`, it becomes itself rounded up to memAlign plus memSize,
    // then ShadowCacheSize is applied with `shadow`.
    static void GetCreateInfo(CreateInfo& info, const ModelInstanceAsset& asset, EntityHandleBase* protoHandle,
                              EntityHandleBase* lightKitHandle, int* outSize, eShadow* shadow);
    // Gives back the references GetCreateInfo took, for an article that is not
    // made after all.
    static void ReleaseCreateInfo(const CreateInfo& info, const ModelInstanceAsset& asset);
    // `shadow` becomes the asset's shadow type; a simple shadow adds its
    // cache to `size` (rounded up to 4 first). A stored type outside 0-3 is
    // said once per model and value and casts no shadow.
    static void ShadowCacheSize(eShadow& shadow, const ModelInstanceAsset& asset, int& size);

    // Builds the article in `memory` (info.memSize bytes at info.memAlign).
    // `temporary` attaches the renderables for one frame.
    void Create(void* memory, const CreateInfo& info, const ModelInstanceAsset& asset, bool temporary);
    // The shadow of kind `shadow`: a simple shadow's cache from `allocator`
    // (its texture the prototype's, else `fallbackTexture`; none of either:
    // no cache); viewport and shadow flags of the renderables.
    void ShadowCacheFill(eShadow shadow, uint64_t fallbackTexture, Memory::StackAllocator& allocator, bool rotate);

    void SetTransform(const Math::Matrix43& m);
    // Applies each customizer whose entity's type id shares a bit with `mask`.
    void ApplyRenderCustomizers(uint32_t mask);
    // Detaches the renderables and geometries (a temporary article's the scene
    // graph detaches at the end of their frame).
    void Detach();
    // Releases everything Create and GetCreateInfo took.
    void Deactivate();
    // The model back to its builders; a temporary article's renderables are
    // destroyed by the scene graph already (DetachCallback), so only its
    // geometries are.
    void Destroy();
    // The end of a temporary renderable: out of its scene, destroyed.
    static void DetachCallback(Graphics::Node* node);

    Graphics::Model* GetModel() { return Valid() ? &model : nullptr; }
    bool Valid() const { return protoEnt != nullptr; }
    bool HaveSkeleton() const { return GetSkeleton() != nullptr; }
    Graphics::Skeleton* GetSkeleton() const;

    uint32_t projectShadowCache = 0xFFFFFFFF; // the renderables' project-shadow slot; 0xFFFFFFFF none
    Graphics::ShadowSimpleCache* simpleShadowCachePtr = nullptr;
    // Used while this model receives a simple shadow (its renderable is set).
    Graphics::Renderable3DLink simpleShadowCastOn;
    int sceneRefCount = 0; // scenes that show the article
    ModelPrototypeEntity* protoEnt = nullptr;
    ShaderEntity::ParamCargo paramCargo; // textures bound by instance parameters
    Graphics::Model model;
    LightKitEntity* lightKitEnt = nullptr;
    RenderCustomizerInfo* renderCustomizers = nullptr; // model.renderCustomizerCount of them
    void* memoryPtr = nullptr;
    bool temporaryNodes = false; // the renderables were attached for one frame
};

// The article pools the world module keeps from its start-up to its shut-down:
// room for 1,200 articles and 300 blocks of 368 bytes. Nothing takes from them:
// every owner allocates its article's block itself.
class ModelInstanceArticlePool
{
public:
    static constexpr int kArticleCount = 1200;
    static constexpr int kBlockCount = 300;
    static constexpr int kBlockBytes = 368;

    // Both pools from the global heap (tag eMemMgrTag_World); false, reported,
    // when the heap has no room (both are then empty). Nothing when made already.
    static bool Init();
    // Frees both; nothing when they are not made.
    static void Destroy();

    static Util::PoolAllocator<ModelInstanceArticle> articles;
    static Util::PoolAllocatorBase blocks;
};

// Scales a renderable's two alpha multipliers (when its effect has them) by
// the alpha scales of the textures its diffuse map and light map bind; an
// absent diffuse map counts 0, or 1 when the geometry's flags have bit 2.
void ApplyTextureAlphaScale(Graphics::Renderable3D& renderable);

} // namespace World
