// Model instance articles: sizing and carving the one block, the model with
// its own parameter blocks, instance parameters, per-renderable lighting and
// shadow settings, render customizers, and the shadow caches.
#include "Engine/World/ModelInstanceArticle.h"

#include "Engine/Entities/ModelEntities.h"
#include "Engine/Entities/RenderCustomizers.h"
#include "Engine/Graphics/LightingServices.h"
#include "Engine/Graphics/Sampler.h"
#include "Engine/Graphics/Scene.h"
#include "Engine/Graphics/SceneGraph.h"
#include "Engine/Memory/BlockLayout.h"
#include "Engine/World/EntityManager.h"
#include "Platform/OS/OS.h"

#include <algorithm>
#include <cstring>

namespace World {

namespace {

// Builds an instance of a model in one block of memory that the caller supplies, and later takes
// it apart. GetCreateInfo activates the entities the instance needs and measures the block; Create
// carves the block in the same order, fills it and attaches the renderables, or gives the
// references back when it fails. ShadowCacheFill, SetTransform and ApplyRenderCustomizers work on
// the finished article. At the end Detach takes it out of the scene, Deactivate drops the
// references and Destroy ends the model. Sizing and creation must make the same choices in the
// same order, or the pieces no longer fit the block.
const ModelInstanceParamData* NoMatch = nullptr;

// A sampler payload: the texture uid (high word first), the state word, the bias.
struct SamplerPayload
{
    uint64_t texture;
    Graphics::SamplerContext context;
};

// False for a payload shorter than a sampler.
bool ReadSamplerPayload(const InstanceParam& entry, SamplerPayload& out)
{
    // A sampler needs four words, 16 bytes: two for the uid, one for the state and one for the
    // bias.
    if (entry.WordCount() < 4)
        return false;
    const be<uint32_t>* words = const_cast<InstanceParam&>(entry).Words().data();
    // Words 0x00000012 and 0x00000034 give the uid 0x0000001200000034.
    out.texture = uint64_t{words[0].get()} << 32 | words[1].get();
    out.context.wad = words[2].get();
    // The word holds the bits of a float, so it is copied rather than converted: 0x3F800000
    // becomes 1.0.
    const uint32_t bias = words[3].get();
    std::memcpy(&out.context.mipmaplodbias, &bias, sizeof bias);
    return true;
}

const Graphics::Effect* RenderableEffect(const Graphics::ModelPrototype& proto, int renderable)
{
    // A renderable has no material of its own: the map gives its geometry's index, and that
    // geometry's builder gives the material.
    const Graphics::Material* material = proto.GetBuilder(proto.renderableGeomMap[renderable])->GetMaterial();
    return material ? material->effect : nullptr;
}

int RenderableParamSize(const Graphics::ModelPrototype& proto, int renderable)
{
    const Graphics::Effect* effect = RenderableEffect(proto, renderable);
    // Both sizing and creation take block sizes from here, so their offsets agree. A data size of
    // 20 gives 32; a renderable without an effect gives 0.
    return effect ? RoundUp16(effect->params[Graphics::Effect::EXPOSURE_RENDERABLE].dataSize) : 0;
}

// The handle of a record's customizer, or null when no customizer of that uid
// is loaded.
EntityHandleBase* CustomizerHandle(const PackCustomizerInfo& info)
{
    EntityManager* entities = GetEntityManager();
    EntityHandleBase* handle = entities ? entities->FindHandle(info.customizerUID.Get()) : nullptr;
    // The type is checked here because callers cast the handle's entity to a customizer without a
    // further test. No reference is taken.
    return handle && Util::IsType(handle->typeID, RTTID_RENDERCUSTOMIZERBASE) ? handle : nullptr;
}

// Calls fn(entity, record, match) for each match of each customizer record of
// the asset whose entity is live: the prototype's records of its key.
template <class Fn>
void ForEachCustomizerMatch(const Graphics::ModelPrototype& proto, const ModelInstanceAsset& asset, Fn fn)
{
    for (uint32_t i = 0; i < asset.renderCustomizerCount.get(); ++i)
    {
        const PackCustomizerInfo& info = asset.renderCustomizers.Get()[i];
        EntityHandleBase* handle = CustomizerHandle(info);
        // An entity that is not live gives no matches. This agrees with GetCreateInfo, which does
        // not count a customizer whose entity could not be made.
        auto* entity = handle ? static_cast<RenderCustomizerBaseEntity*>(handle->entity) : nullptr;
        const ModelInstanceParamData* first = NoMatch;
        // The lookup returns the number of matches and points `first` at them; they lie one after
        // another, so first[k] reaches each.
        const int matches = entity ? proto.InstanceParamLookup(info.instanceParamKey.get(), first) : 0;
        for (int k = 0; k < matches; ++k)
            fn(*entity, info, first[k]);
    }
}

// The pieces of an article's block after the model: the texture list, the
// renderables' parameter blocks, the customizer list and each customizer's
// state. Measured by GetCreateInfo and carved by Create with the same walk.
struct ArticleBlock
{
    uint8_t* model = nullptr;
    void* textureList = nullptr;
    uint8_t* params = nullptr;
    RenderCustomizerInfo* customizers = nullptr;

    // The order of these calls is the layout. The model comes first, so the alignment of the whole
    // block serves it. The customizers' state is not taken here, because its size comes from each
    // live entity; both callers take it right afterwards.
    void Carve(Memory::BlockLayout& layout, const ModelInstanceArticle::CreateInfo& info)
    {
        model = layout.Take<uint8_t>(size_t(info.modelCreateSize), size_t(info.modelCreateAlign));
        textureList = layout.Take(size_t(info.paramCargoInfo.bufferSize), alignof(void*));
        params = layout.Take<uint8_t>(size_t(info.allParamDataBufferSize), 16);
        customizers = layout.Take<RenderCustomizerInfo>(size_t(info.validRenderCustomizerCount), 16);
    }
};

} // namespace

// --- Sizing ------------------------------------------------------------------------------

void ModelInstanceArticle::GetCreateInfo(CreateInfo& info, const ModelInstanceAsset& asset,
                                         EntityHandleBase* protoHandle, EntityHandleBase* lightKitHandle, int* outSize,
                                         eShadow* shadow)
{
    info = CreateInfo();
    // A handle passed by the caller wins over the uid stored in the asset; the light kit below
    // follows the same rule.
    const uint64_t protoUid = protoHandle ? protoHandle->blobUID : asset.modelPrototypeID.Get();
    EntityHandleBase* proto = ActivateUid(protoUid, RTTID_MODEL, nullptr, "a model prototype");
    if (proto)
    {
        auto* protoEnt = static_cast<ModelPrototypeEntity*>(proto->entity);
        const Graphics::ModelPrototype& prototype = protoEnt->proto;
        info.protoEnt = protoEnt;
        info.modelCreateSize = prototype.createSize;
        info.modelCreateAlign = prototype.createAlign;
        // Data sizes of 20 and 40 bytes become 32 and 48, so the parameter blocks start at 0 and
        // 32 and need 80 bytes in all. Create repeats this walk to place them.
        int running = 0;
        for (int r = 0; r < prototype.renderableCount; ++r)
            running = RoundUp16(running) + RenderableParamSize(prototype, r);
        info.allParamDataBufferSize = running;

        const InstanceParam* entry = asset.instanceParams.Get();
        // Entries differ in length, so the next one is reached through Next() and not by index.
        for (uint32_t i = 0; i < asset.instanceParamCount.get(); ++i, entry = entry->Next())
        {
            const ModelInstanceParamData* first = NoMatch;
            SamplerPayload sampler;
            // Type 3 is a sampler. The count goes up once for each entry, not for each match: one
            // texture bound to three renderables needs one slot in the list. Create applies the
            // same tests before it fills a slot.
            if (prototype.InstanceParamLookup(entry->key.get(), first) > 0 && first->paramType.get() == 3 &&
                ReadSamplerPayload(*entry, sampler) && sampler.texture != 0)
                ++info.paramCargoInfo.textureCount;
        }
        info.paramCargoInfo.bufferSize = info.paramCargoInfo.textureCount * int(sizeof(TextureResourceEntity*));
        // At least 16, because the parameter blocks, the customizer list and the customizers'
        // state are all placed at multiples of 16.
        info.memAlign = std::max(16, info.modelCreateAlign);

        const uint64_t kitUid = lightKitHandle ? lightKitHandle->blobUID : asset.lightKitID.Get();
        // The prototype is activated before the kit, and without a prototype no kit or customizer
        // is touched, so there is nothing else to give back.
        if (EntityHandleBase* kit = ActivateUid(kitUid, RTTID_LIGHTKIT, proto, "its light kit"))
            info.lightKitEnt = static_cast<LightKitEntity*>(kit->entity);

        // Each match of a customizer takes a reference on its entity (the first makes it).
        for (uint32_t i = 0; i < asset.renderCustomizerCount.get(); ++i)
        {
            const PackCustomizerInfo& packInfo = asset.renderCustomizers.Get()[i];
            EntityHandleBase* handle = CustomizerHandle(packInfo);
            const ModelInstanceParamData* first = NoMatch;
            const int matches = handle ? prototype.InstanceParamLookup(packInfo.instanceParamKey.get(), first) : 0;
            for (int k = 0; k < matches; ++k)
                handle->Activate();
            // The entity could not be made, so its references are returned at once. Create and
            // ReleaseCreateInfo pass over entities that are not live and would leave these
            // references held.
            if (matches > 0 && !handle->entity)
            {
                for (int k = 0; k < matches; ++k)
                    handle->Deactivate();
                continue;
            }
            info.validRenderCustomizerCount += matches;
        }
        // A layout without memory only adds up sizes. It goes through the same pieces as Create,
        // including the padding between them, so memSize is what Create will use.
        Memory::BlockLayout measure;
        ArticleBlock().Carve(measure, info);
        ForEachCustomizerMatch(prototype, asset, [&](RenderCustomizerBaseEntity& entity, auto&, auto&) {
            measure.Take(size_t(entity.GetInstanceDataSize()), 16);
        });
        info.memSize = int(measure.Size());
    }
    // Adds this article to a running total, padding first. With a total of 100, an alignment of 32
    // and a memSize of 500, the article starts at 128 and the total becomes 628.
    if (outSize)
    {
        *outSize = (*outSize + info.memAlign - 1) / info.memAlign * info.memAlign + info.memSize;
        eShadow kind = shadow ? *shadow : eDontCastShadow;
        // ShadowCacheSize overwrites `kind` with the asset's type on each path, so the caller's
        // value is output only. The cache's size is added even when the caller passes no `shadow`.
        ShadowCacheSize(kind, asset, *outSize);
        if (shadow)
            *shadow = kind;
    }
}

// Gives back what GetCreateInfo took, for an article that was not made. Textures are not among it:
// Create activates those only after the model exists.
void ModelInstanceArticle::ReleaseCreateInfo(const CreateInfo& info, const ModelInstanceAsset& asset)
{
    if (!info.protoEnt)
        return;
    // One reference is returned for each match, just as one was taken for each match.
    ForEachCustomizerMatch(info.protoEnt->proto, asset,
                           [](RenderCustomizerBaseEntity& entity, auto&, auto&) { entity.handle->Deactivate(); });
    if (info.lightKitEnt)
        info.lightKitEnt->handle->Deactivate();
    // The prototype goes last, because the walk above still looks up keys in it.
    info.protoEnt->handle->Deactivate();
}

void ModelInstanceArticle::ShadowCacheSize(eShadow& shadow, const ModelInstanceAsset& asset, int& size)
{
    const uint16_t stored = asset.shadowType.get();
    if (stored > eCastSimpleShadowIfNeeded)
    {
        OSReportOncePerCause("ModelInstanceArticle: model 0x%016llX: shadow type %u is none of 0-3; it casts no shadow\n",
                             static_cast<unsigned long long>(asset.modelPrototypeID.Get()), unsigned(stored));
        // The size is left alone here, as no cache will be needed.
        shadow = eDontCastShadow;
        return;
    }
    shadow = eShadow(stored);
    // Only the two simple kinds need a cache. The total is first rounded up to a multiple of 4, so
    // 630 becomes 632 before the cache is added.
    if (shadow == eCastSimpleShadow || shadow == eCastSimpleShadowIfNeeded)
        size = ((size + 3) & ~3) + int(sizeof(Graphics::ShadowSimpleCache));
}

// --- Creation -----------------------------------------------------------------------------

namespace {

// The texture a sampler parameter of the effect binds for a renderable: the
// parameter is looked for at the level the effect found it.
const Graphics::Texture* BoundTexture(const Graphics::Renderable3D& renderable, uint16_t handle, uint8_t level)
{
    if (handle == Graphics::Effect::kNoParam)
        return nullptr;
    const Graphics::Geometry* geometry = renderable.geom;
    // The handle is a byte offset that means something only in the block of its own level: the
    // material's, the geometry's or, for any other level, the renderable's.
    const Graphics::Effect::ParamData* block = level == Graphics::Effect::EXPOSURE_MATERIAL
                                                   ? (geometry->material ? geometry->material->paramData : nullptr)
                                               : level == Graphics::Effect::EXPOSURE_GEOMETRY ? geometry->paramData
                                                                                               : renderable.paramData;
    if (!block)
        return nullptr;
    Graphics::Sampler sampler;
    // The sampler is copied out of the block by its byte offset; the texture may be null if none
    // was bound.
    std::memcpy(&sampler, reinterpret_cast<const uint8_t*>(block) + handle, sizeof sampler);
    return sampler.texture;
}

} // namespace

// Scales the effect's two alpha multipliers by the alpha scales of the diffuse and light textures.
// It multiplies in place, so a second call on the same block scales again. Create calls it after
// the instance's parameters are written, so that textures bound by the instance count. Multipliers
// 0.5 and 1.0 with a diffuse scale of 0.5 and no light map become 0.25 and 0.
void ApplyTextureAlphaScale(Graphics::Renderable3D& renderable)
{
    const Graphics::Effect* effect = renderable.geom->effect;
    if (!effect || effect->alphaMulHandle == Graphics::Effect::kNoParam || !renderable.paramData)
        return;
    const Graphics::Texture* diffuse = BoundTexture(renderable, effect->diffuseMapHandle, effect->diffuseMapExposure);
    const Graphics::Texture* light = BoundTexture(renderable, effect->lightMapHandle, effect->lightMapExposure);
    // Without a diffuse texture, geometry flag 4 decides whether the first multiplier is kept or
    // becomes zero.
    const float a = diffuse ? diffuse->alphaScale : (renderable.geom->flags & 4) ? 1.0f : 0.0f;
    const float b = light ? light->alphaScale : 0.0f;
    float* alpha = renderable.paramData->GetArray<float>(effect->alphaMulHandle);
    alpha[0] *= a;
    alpha[1] *= b;
}

namespace {

Math::Vector4 ShadowColor(uint32_t rgba)
{
    // Red is the top byte and alpha the lowest: 0xFF000080 gives red 1, green and blue 0, and
    // alpha about 0.5.
    return Math::Vector4(float(rgba >> 24) / 255.0f, float((rgba >> 16) & 0xFF) / 255.0f,
                         float((rgba >> 8) & 0xFF) / 255.0f, float(rgba & 0xFF) / 255.0f);
}

// The instance's shadow settings over the prototype's.
void ApplyShadowSettings(Graphics::Renderable3D& renderable, const ModelInstanceAsset& asset,
                         const ModelPrototypeAsset& proto)
{
    // Maps bits of the asset to renderable flags, which are only added and not cleared. Asset
    // flags 0x9 have bits 0 and 3 and add 0x2080. Bit 2 is absent because it sets a filter
    // instead, below.
    static const struct
    {
        uint16_t bit;
        unsigned flag;
    } kFlags[] = {{1 << 0, 0x80}, {1 << 1, 0x100}, {1 << 3, 0x2000}, {1 << 4, 0x4000}};
    const uint16_t shadowFlags = asset.shadowFlags.get();
    for (const auto& f : kFlags)
    {
        if (shadowFlags & f.bit)
            renderable.projectShadowFlags |= f.flag;
    }
    if (shadowFlags & (1 << 2))
        renderable.SetViewAttribSpaceFilter(6, 7);
    const uint32_t color = asset.shadowColorOverride.get();
    // The override counts only when its alpha is not zero: 0xFF000000 is passed over and the
    // prototype's colour is used.
    renderable.shadowColor = ShadowColor((color & 0xFF) ? color : proto.shadowColor.get());
    const float castDepth = asset.shadowMaxDepthOverride.get();
    // The first positive depth wins: the instance's, then the prototype's, then 10. The start
    // depth below has no such constant and may stay at zero.
    renderable.shadowCastDepth = castDepth > 0.0f                     ? castDepth
                                 : proto.shadowMaxDepth.get() > 0.0f ? proto.shadowMaxDepth.get()
                                                                      : 10.0f;
    const float startDepth = asset.shadowStartDepthOverride.get();
    renderable.shadowCastStartDepth = startDepth > 0.0f ? startDepth : proto.shadowStartDepth.get();
    renderable.shadowCastBlurDepth = proto.shadowBlurDepth.get();
    // Zero means no override, so an instance cannot ask for a blur of zero over a prototype that
    // has one.
    const uint32_t minBlur = asset.shadowMinBlurOverride.get(), maxBlur = asset.shadowMaxBlurOverride.get();
    renderable.shadowMinBlur = uint16_t(minBlur ? minBlur : proto.shadowMinBlur.get());
    renderable.shadowMaxBlur = uint16_t(maxBlur ? maxBlur : proto.shadowMaxBlur.get());
    renderable.shadowPriority = proto.shadowPriority.get();
}

} // namespace

// Needs the info that GetCreateInfo filled from the same asset, and memory of at least
// info.memSize bytes aligned to info.memAlign. It takes over the references held by the info:
// Deactivate returns them later, or this method does so itself on failure.
void ModelInstanceArticle::Create(void* memory, const CreateInfo& info, const ModelInstanceAsset& asset,
                                  bool temporary)
{
    protoEnt = info.protoEnt;
    if (!protoEnt)
        return;
    memoryPtr = memory;
    temporaryNodes = temporary;
    Memory::BlockLayout layout(memory, size_t(info.memSize));
    ArticleBlock block;
    block.Carve(layout, info);
    paramCargo.Create(block.textureList, info.paramCargoInfo);
    paramCargo.textureCount = 0; // counted up as the parameters bind their textures
    lightKitEnt = info.lightKitEnt;
    projectShadowCache = 0xFFFFFFFF;
    simpleShadowCachePtr = nullptr;
    sceneRefCount = 0;

    Graphics::ModelPrototype& proto = protoEnt->proto;
    // A block too small for the layout and a model that cannot be made end the same way, before
    // any texture is activated.
    if (layout.Failed() ||
        !proto.CreateModel(model, block.model, info.modelCreateSize, Math::_matIdentity, temporary, nullptr))
    {
        // Nothing was made: the article stays empty.
        ReleaseCreateInfo(info, asset);
        // The prototype's reference has just been given back, so the pointer must not be kept.
        protoEnt = nullptr;
        return;
    }

    // Every renderable gets its own copy of its parameter block.
    int running = 0;
    for (int r = 0; r < model.renderableCount; ++r)
    {
        Graphics::Renderable3D* renderable = model.GetRenderable(r);
        const int size = RenderableParamSize(proto, r);
        running = RoundUp16(running);
        // The copy replaces the block the model was created with, so the values written below
        // belong to this article alone.
        if (renderable->paramData && size > 0)
        {
            std::memcpy(block.params + running, renderable->paramData, size_t(size));
            renderable->paramData = reinterpret_cast<Graphics::Effect::ParamData*>(block.params + running);
        }
        // The offset moves on even when nothing was copied, which keeps the later blocks where the
        // sizing put them.
        running += size;
    }

    // The instance's parameter values, into every renderable its key matches.
    const InstanceParam* entry = asset.instanceParams.Get();
    for (uint32_t i = 0; i < asset.instanceParamCount.get(); ++i, entry = entry->Next())
    {
        const ModelInstanceParamData* first = NoMatch;
        const int n = proto.InstanceParamLookup(entry->key.get(), first);
        if (n == 0)
            continue;
        SamplerPayload sampler{};
        const bool isSampler = first->paramType.get() == 3;
        Graphics::Texture* texture = nullptr;
        // The last test keeps the texture list within the slots measured for it.
        if (isSampler && ReadSamplerPayload(*entry, sampler) && sampler.texture != 0 &&
            paramCargo.textureCount < info.paramCargoInfo.textureCount)
        {
            EntityHandleBase* handle = ActivateUid(sampler.texture, RTTID_TEXTURE, protoEnt->handle, "a texture");
            auto* textureEnt = handle ? static_cast<TextureResourceEntity*>(handle->entity) : nullptr;
            // The slot is used even when the texture could not be activated. The sampler is then
            // written with a null texture but with its own state and bias.
            paramCargo.textureEnts[paramCargo.textureCount++] = textureEnt;
            texture = textureEnt ? textureEnt->GetTexture() : nullptr;
        }
        for (int k = 0; k < n; ++k)
        {
            const ModelInstanceParamData& match = first[k];
            Graphics::Renderable3D* renderable = model.GetRenderable(match.rendIndex.get());
            const Graphics::Effect* effect = renderable->geom->effect;
            const int paramSize = RenderableParamSize(proto, match.rendIndex.get());
            const int index = match.paramIndex.get();
            const Graphics::Effect::ParamFormatTable* formats =
                effect ? &effect->params[Graphics::Effect::EXPOSURE_RENDERABLE] : nullptr;
            // An index outside the format table gets the block's end as its offset, so any value
            // with at least one word fails the size test below.
            const int offset = formats && index < formats->count ? formats->formats[index].offset : paramSize;
            // A sampler takes the size of the runtime structure, not of its four-word payload.
            const int bytes = isSampler ? int(sizeof(Graphics::Sampler)) : int(entry->WordCount()) * 4;
            // With a block of 32 bytes and an offset of 24, two words just fit, while three would
            // end at 36 and are refused. The entry's other matches are still tried.
            if (!renderable->paramData || offset + bytes > paramSize || (isSampler && entry->WordCount() < 4))
            {
                OSReport("Render assets: model 0x%016llX: instance parameter 0x%016llX does not fit renderable %d's "
                         "parameter %d; left out\n",
                         UidOf(protoEnt->handle), static_cast<unsigned long long>(entry->key.get()),
                         match.rendIndex.get(), index);
                continue;
            }
            uint8_t* at = reinterpret_cast<uint8_t*>(renderable->paramData) + offset;
            if (isSampler)
            {
                Graphics::Sampler value;
                value.Assign(texture, sampler.context);
                std::memcpy(at, &value, sizeof value);
                continue;
            }
            const std::span<be<uint32_t>> words = const_cast<InstanceParam*>(entry)->Words();
            for (size_t w = 0; w < words.size(); ++w)
            {
                // Each word is turned from big-endian storage into the machine's order, and then
                // its bits are copied, whether they hold an integer or a float.
                const uint32_t word = words[w].get();
                std::memcpy(at + 4 * w, &word, 4);
            }
        }
    }

    const ModelPrototypeAsset& protoAsset = *protoEnt->asset;
    const uint16_t lightMask = protoAsset.lightMask.get();
    for (int r = 0; r < model.renderableCount; ++r)
    {
        Graphics::Renderable3D& renderable = *model.GetRenderable(r);
        renderable.parentInstance = this;
        // A stored light mask is a number counted from 1, not a set of bits: 3 adds 0x4. Zero adds
        // the lowest four bits, 0xF.
        renderable.lightState.lightMask |= lightMask ? uint16_t(1u << (lightMask - 1)) : uint16_t(0xF);
        renderable.viewportVisibleMask = Graphics::Viewport::VISIBILITY_MASK_DEFAULT;
        const Graphics::Material* material = renderable.geom->material;
        // The renderable points into the kit entity's own data, so the article must hold its
        // reference on the kit for as long as this is in use.
        if (lightKitEnt && material && (material->materialFlags & Graphics::Material::kKitByLightMask))
            renderable.lightState.kit = &lightKitEnt->kit.data;
        // The pointer leads to a field of this article, so the article must not move while its
        // renderables exist.
        if (!temporary)
            renderable.projectShadowCachePtr = &projectShadowCache;
        ApplyShadowSettings(renderable, asset, protoAsset);
        renderable.InitLocalColorMultiplier();
        ApplyTextureAlphaScale(renderable);
    }

    // The customizers, in the order GetCreateInfo took them.
    renderCustomizers = block.customizers;
    int created = 0;
    ForEachCustomizerMatch(proto, asset, [&](RenderCustomizerBaseEntity& entity, const PackCustomizerInfo& packInfo,
                                             const ModelInstanceParamData& match) {
        // The state is taken before the count is checked, so the layout advances exactly as it did
        // in the sizing.
        void* state = layout.Take(size_t(entity.GetInstanceDataSize()), 16);
        if (created < info.validRenderCustomizerCount)
            renderCustomizers[created++] = {entity.CreateInstanceData(state, *this, packInfo, match), &entity};
    });
    // The count covers entries whose instance data is null: ApplyRenderCustomizers skips those,
    // but Deactivate must still return their references.
    model.renderCustomizerCount = uint16_t(created);

    model.CommitWorldTransformAttached();
    if (Graphics::Skeleton* skeleton = GetSkeleton())
    {
        // The model's joint and morph-weight buffers reach its skinned geometry
        // only when an evaluation advances them: until it is animated, the
        // geometry draws its stored shape (a new model's weights are not a pose).
        skeleton->InitWiiVBones(model);
    }
    // Attaching comes last, when parameters, shadow settings and transforms are in place. A
    // temporary renderable also gets the callback that will end it.
    for (int r = 0; r < model.renderableCount; ++r)
    {
        Graphics::Renderable3D* renderable = model.GetRenderable(r);
        if (temporary)
            renderable->AttachTemporary(&DetachCallback);
        else
            renderable->Attach();
    }
}

// --- Shadows ------------------------------------------------------------------------------

void ModelInstanceArticle::ShadowCacheFill(eShadow shadow, uint64_t fallbackTexture,
                                           Memory::StackAllocator& allocator, bool rotate)
{
    if (!Valid())
        return;
    const bool simple = shadow == eCastSimpleShadow || shadow == eCastSimpleShadowIfNeeded;
    if (simple)
    {
        const ModelPrototypeAsset& proto = *protoEnt->asset;
        const uint64_t texture = proto.shadowTextureID.Get() ? proto.shadowTextureID.Get() : fallbackTexture;
        // The caller's allocator needs the room that ShadowCacheSize added. Without a texture or
        // memory no cache is made, but the visibility and flags below are still set.
        void* memory = texture ? allocator.Alloc(sizeof(Graphics::ShadowSimpleCache)) : nullptr;
        if (memory)
        {
            Graphics::ShadowSimpleParams params;
            // One stored dimension that is not zero is enough for both to be taken as stored.
            // Otherwise each is twice the calculated one, so 1.5 gives 3.
            const bool sized = proto.shadowTextureLength.get() != 0.0f || proto.shadowTextureWidth.get() != 0.0f;
            params.textureLength = sized ? proto.shadowTextureLength.get() : 2.0f * proto.shadowCalculatedLength.get();
            params.textureWidth = sized ? proto.shadowTextureWidth.get() : 2.0f * proto.shadowCalculatedWidth.get();
            // A shadow that may turn gets a square of the longer side: 3 by 2 becomes 3 by 3.
            if (rotate)
                params.textureLength = params.textureWidth = std::max(params.textureLength, params.textureWidth);
            params.textureOffsetX = proto.shadowTextureOffsetX.get();
            params.textureOffsetZ = proto.shadowTextureOffsetZ.get();
            params.rotate = proto.shadowRotate.get();
            // R, G and B move toward white by the alpha; alpha stays.
            const uint32_t color = proto.shadowColor.get();
            // Colour 0x00000080 has alpha 128, so each zero channel becomes 255 - 128 = 127 and
            // the result is 0x7F7F7F80. Alpha 255 keeps the colour and alpha 0 gives white.
            const int alpha = int(color & 0xFF);
            uint32_t faded = uint32_t(alpha);
            for (int shift = 8; shift <= 24; shift += 8)
            {
                const int c = int((color >> shift) & 0xFF);
                faded |= uint32_t(255 + alpha * (c - 255) / 255) << shift;
            }
            params.shadowColor = faded;
            auto* cache = static_cast<Graphics::ShadowSimpleCache*>(memory);
            Graphics::SimpleShadow_CacheInit(cache, this, texture, &params);
            // The article keeps the cache so that Deactivate can release the texture handle in it.
            // The allocator's memory must therefore last until then.
            simpleShadowCachePtr = cache;
            for (int r = 0; r < model.renderableCount; ++r)
                model.GetRenderable(r)->simpleShadowCachePtr = cache;
        }
    }
    if (shadow == eDontCastShadow)
        return;
    const uint16_t mask = Graphics::Viewport::VISIBILITY_MASK_DEFAULT | Graphics::Viewport::VISIBILITY_MASK_SHADOW;
    // A kind that is neither of the simple ones gives 0 and leaves the renderables' shadow flags
    // alone; only their visibility changes.
    const unsigned flag = shadow == eCastSimpleShadow ? 0x800u : shadow == eCastSimpleShadowIfNeeded ? 0x1000u : 0u;
    for (int r = 0; r < model.renderableCount; ++r)
    {
        Graphics::Renderable3D* renderable = model.GetRenderable(r);
        renderable->AmendViewportVisibleMask(mask);
        // The current flags are passed along with the new one, so those set by ApplyShadowSettings
        // stay.
        if (flag)
            renderable->AmendProjectShadowFlag(renderable->projectShadowFlags | flag);
    }
}

// --- Per frame ------------------------------------------------------------------------------

void ModelInstanceArticle::SetTransform(const Math::Matrix43& m)
{
    if (!Valid())
        return;
    // Setting the root alone is not enough: the commit carries the new transform on to the
    // attached parts.
    model.SetRootTransform(m);
    model.CommitWorldTransformAttached();
}

void ModelInstanceArticle::ApplyRenderCustomizers(uint32_t mask)
{
    if (!Valid())
        return;
    for (int i = 0; i < model.renderCustomizerCount; ++i)
    {
        RenderCustomizerInfo& info = renderCustomizers[i];
        // A customizer runs only if its typeID shares a bit with the mask, so a mask of 0 runs
        // none.
        if (info.instanceData && (info.renderCustomizerEntity->typeID & mask))
            info.renderCustomizerEntity->Apply(info.instanceData);
    }
}

// --- End ------------------------------------------------------------------------------------

void ModelInstanceArticle::Detach()
{
    // A temporary article's nodes are detached by the scene graph at the end of
    // their frame.
    if (!Valid() || temporaryNodes)
        return;
    for (int r = 0; r < model.renderableCount; ++r)
    {
        Graphics::Renderable3D* renderable = model.GetRenderable(r);
        // Renderables already out of the scene are passed over, so a partly detached model is
        // handled too.
        if (renderable->Attached())
            renderable->Detach();
    }
    // Geometries are detached through the builder that has the same index in the prototype, after
    // the renderables that draw them.
    for (int g = 0; g < model.modelProto->geomCount; ++g)
        model.modelProto->GetBuilder(g)->DetachGeometry(model.geoms[g]);
}

// Returns the references that GetCreateInfo and Create took, and the shadow texture's. It clears
// none of the pointers, so it must run once for each successful Create, while the article's block
// and the shadow cache are still in memory.
void ModelInstanceArticle::Deactivate()
{
    if (!Valid())
        return;
    paramCargo.Deactivate();
    // A customizer matched several times appears several times here, once for each reference
    // taken.
    for (int i = 0; i < model.renderCustomizerCount; ++i)
        renderCustomizers[i].renderCustomizerEntity->handle->Deactivate();
    if (simpleShadowCachePtr)
        ReleaseHandle(simpleShadowCachePtr->textureHandle);
    if (lightKitEnt)
        lightKitEnt->handle->Deactivate();
    // The prototype is released last, after everything that was activated on its behalf.
    protoEnt->handle->Deactivate();
}

void ModelInstanceArticle::Destroy()
{
    if (!Valid())
        return;
    if (!temporaryNodes)
    {
        // For an ordinary article the model ends its own renderables and geometries.
        model.Destroy();
        return;
    }
    // The renderables went with the frame's temporary nodes (DetachCallback);
    // only the geometries are left to give back.
    for (int g = 0; g < model.modelProto->geomCount; ++g)
        model.modelProto->GetBuilder(g)->DestroyGeometry(model.geoms[g]);
}

// The scene graph calls this for each renderable of a temporary article. It leaves the scene
// before its destructor runs, so the scene keeps no pointer to it. The destructor is called
// directly because the storage is not freed here.
void ModelInstanceArticle::DetachCallback(Graphics::Node* node)
{
    auto* renderable = static_cast<Graphics::Renderable3D*>(node);
    if (renderable->scene)
        renderable->scene->RemoveRenderable(renderable);
    renderable->~Renderable3D();
}

Graphics::Skeleton* ModelInstanceArticle::GetSkeleton() const
{
    return protoEnt ? protoEnt->GetSkeleton() : nullptr;
}

// --- The article pools ------------------------------------------------------------

Util::PoolAllocator<ModelInstanceArticle> ModelInstanceArticlePool::articles;
Util::PoolAllocatorBase ModelInstanceArticlePool::blocks;

namespace {

// The count is widened before it is multiplied, so the product is not worked out as an int. Both
// totals serve for allocating and for freeing, which must agree.
constexpr unsigned long kArticleBytes =
    static_cast<unsigned long>(ModelInstanceArticlePool::kArticleCount) * Util::PoolAllocator<ModelInstanceArticle>::kBlockSize;
constexpr unsigned long kBlockPoolBytes =
    static_cast<unsigned long>(ModelInstanceArticlePool::kBlockCount) * ModelInstanceArticlePool::kBlockBytes;

} // namespace

bool ModelInstanceArticlePool::Init()
{
    // Both pools are set together or not at all, so the article buffer alone shows whether this
    // has been done.
    if (articles.buffer)
        return true;
    auto* articleStorage = Memory::NewArray<uint8_t>(Memory::GlobalHeap, eMemMgrTag_World, kArticleBytes,
                                                     alignof(ModelInstanceArticle));
    auto* blockStorage = Memory::NewArray<uint8_t>(Memory::GlobalHeap, eMemMgrTag_World, kBlockPoolBytes, 16);
    // If either allocation fails, both are given back and the pools stay unset, so a later call
    // can try again.
    if (!articleStorage || !blockStorage)
    {
        OSReport("ModelInstanceArticlePool: no room for %d articles and %d blocks of %d bytes\n", kArticleCount,
                 kBlockCount, kBlockBytes);
        Memory::DeleteArray(Memory::GlobalHeap, articleStorage, kArticleBytes);
        Memory::DeleteArray(Memory::GlobalHeap, blockStorage, kBlockPoolBytes);
        return false;
    }
    articles.SetPool(articleStorage, kArticleCount);
    blocks.SetPool(blockStorage, kBlockBytes, kBlockCount);
    return true;
}

// Frees the storage without deactivating or destroying any article, so those still in use must be
// ended first. Clearing the pools afterwards lets Init allocate them anew.
void ModelInstanceArticlePool::Destroy()
{
    Memory::DeleteArray(Memory::GlobalHeap, articles.buffer, kArticleBytes);
    Memory::DeleteArray(Memory::GlobalHeap, blocks.buffer, kBlockPoolBytes);
    articles.SetPool(nullptr, 0);
    blocks.SetPool(nullptr, 0, 0);
}

} // namespace World
