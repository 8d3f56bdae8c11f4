// The older engine's models: creation in one block, showing and hiding in the
// primary scene, the per-frame push of Mat and Scale to the renderer model,
// part requests, colour and texture blends, and the handles and weak pointers
// that hold models.
#include "Core/x/xOGModel.h"

#include "Core/x/xAnimPlay.h"
#include "Core/x/xStrHash.h"
#include "Core/x/xUIDMgr.h"
#include "Engine/Entities/ModelEntities.h"
#include "Engine/Entities/TextureEntities.h"
#include "Engine/Graphics/Sampler.h"
#include "Engine/Memory/Allocators.h"
#include "Engine/System/Globals.h"
#include "Engine/World/World.h"
#include "Platform/OS/OS.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

namespace World {

namespace {

constexpr float kRootEpsilon = 0.00001f; // a root value this close to its target is unchanged

bool InUnitRange(float v)
{
    // NaN fails both comparisons, so it counts as out of range and callers keep their stored
    // value.
    return v >= 0.0f && v <= 1.0f;
}

// The identity compared bit for bit: only an exact identity shares g_identity.
bool IsExactIdentity(const Math::Matrix43& m)
{
    static const Math::Matrix43 identity = Math::_matIdentity;
    // -0.0 and 0.0 differ in their bits, so a matrix holding -0.0 is not taken for the identity.
    // It then uses the model's own transform, which draws the same and only loses the sharing.
    return std::memcmp(&m, &identity, sizeof(m)) == 0;
}

// Mat's rows scaled by Scale (unscaled when Scale.x is exactly 0), turned
// first by `modelOnly` when given, as the renderer's root transform.
Math::Matrix43 ScaledRoot(const xModelInstance& model, const xMat3x3* modelOnly)
{
    xMat4x3 m = model.Mat;
    // Scale.x alone decides. A new model has Scale (0, 0, 0) and so draws at the size of Mat; (2,
    // 1, 1) doubles the left row, while (0, 2, 2) scales nothing.
    if (model.Scale.x != 0.0f)
    {
        m.left *= model.Scale.x;
        m.up *= model.Scale.y;
        m.at *= model.Scale.z;
    }
    if (modelOnly)
    {
        // Each row of the extra rotation, expressed in the model's axes.
        const xMat4x3 axes = m;
        // Reads the copy in axes because m's rows are overwritten one after another. A row (0, 1,
        // 0) yields the model's up axis, already scaled; the position is not touched.
        auto row = [&axes](const xVec3& r) { return axes.left * r.x + axes.up * r.y + axes.at * r.z; };
        m.left = row(modelOnly->left);
        m.up = row(modelOnly->up);
        m.at = row(modelOnly->at);
    }
    Math::Matrix43 out;
    xMat4x3ToNGMatrix(out, &m);
    return out;
}

bool SameWithin(const Math::Matrix43& a, const Math::Matrix43& b)
{
    for (int r = 0; r < 3; ++r)
    {
        for (int c = 0; c < 4; ++c)
        {
            // The tolerance is absolute and applies to each of the twelve values. UpdateRender
            // compares with the last root it stored, so slow drift adds up: steps of 0.000004 are
            // held back twice and go out on the third, at 0.000012.
            if (std::fabs(a.v[r].data[c] - b.v[r].data[c]) > kRootEpsilon)
                return false;
        }
    }
    return true;
}

// The uid of the asset named `name` (0 when none is loaded).
uint64_t UIDOfName(const char* name)
{
    return xUIDMgrFindUID(xStrHash(name));
}

void SetSampler(Graphics::Renderable3D& r, const char* name, Graphics::Texture* texture)
{
    const uint16_t handle = r.geom->effect->FindParam(Graphics::Effect::EXPOSURE_RENDERABLE, name);
    // An effect without a sampler of this name is left as it is, so callers can offer a texture to
    // renderables with different effects.
    if (handle != Graphics::Effect::kNoParam)
        r.paramData->GetArray<Graphics::Sampler>(handle)->texture = texture;
}

} // namespace

// Shared by all models; 0 means not looked up yet or not found.
uint64_t xOGModel::defaultModelRef = 0;
uint64_t xOGModel::simpleShadowID = 0;
uint64_t xOGModel::simpleShadowSquareID = 0;

// Looks the ids up again by name hash, replacing those of the scene before. An asset that is not
// loaded leaves 0, which Create handles for the two shadow textures.
void xOGModel::SceneSetup()
{
    defaultModelRef = UIDOfName("DefaultModelRef");
    simpleShadowID = UIDOfName("Simple_Shadow_Texture");
    simpleShadowSquareID = UIDOfName("Simple_Shadow_Square_Texture");
}

// Works out the size of the whole block first, allocates once, then carves the block in the order
// record, article data, shadow cache. The model comes back hidden and on no updater's list; Show
// or an updater check lists it later.
xOGModel* xOGModel::Create(const ModelInstanceAsset& asset, ModelInstanceArticle::eShadow shadow)
{
    ModelInstanceArticle::CreateInfo info;
    int size = static_cast<int>(sizeof(xOGModel));
    // size goes in as the bytes of the record alone and by address; what comes back is the length
    // used for the allocation and the carving below.
    ModelInstanceArticle::GetCreateInfo(info, asset, nullptr, nullptr, &size, &shadow);
    if (!info.protoEnt)
    {
        // Every object placing the model meets this: said once a prototype.
        OSReportOncePerCause("qx: a model instance without a loaded prototype (0x%016llX) makes no model\n",
                             static_cast<unsigned long long>(asset.modelPrototypeID.Get()));
        return nullptr;
    }
    void* block = Memory::AllocGlobalHeap(static_cast<unsigned long>(size), Memory::GlobalHeap, alignof(xOGModel),
                                          eMemMgrTag_xOGEntModel, false);
    if (!block)
    {
        // No article exists yet that could let go of what GetCreateInfo took, so it is given back
        // here.
        ModelInstanceArticle::ReleaseCreateInfo(info, asset);
        OSReport("qx: no memory for a model of %d bytes\n", size);
        return nullptr;
    }
    // The block is carved as a stack: the record, then the article's data at
    // its alignment, then the simple-shadow cache.
    Memory::StackAllocator carve;
    carve.Create(block, size);
    // The record has to be the first thing carved: Destroy frees the block through the model's own
    // address.
    auto* model = new (carve.Alloc(sizeof(xOGModel))) xOGModel();
    carve.PushAlign(static_cast<unsigned long>(info.memAlign));
    void* articleData = carve.Alloc(static_cast<size_t>(info.memSize));

    model->Mat = g_I3;
    // Zero reads as "no scaling" in ScaledRoot, not as a model shrunk to nothing.
    model->Scale = {0.0f, 0.0f, 0.0f};
    model->Anim = nullptr;
    model->renderCustomizerMask = 0xFFFFFFFF;
    model->visModel = {};
    model->updater = &g_modelUpdateDefault;
    // The updater's list holds nodes, so the node needs its way back to the model before it can be
    // listed.
    model->updateNode.model = model;
    model->castShadow = shadow;
    model->mMemSize = size;

    model->mModelArt.Create(articleData, info, asset, false);
    model->renderModel = model->mModelArt.GetModel();

    // Covers a scene whose SceneSetup has not run or found nothing; a successful lookup is kept
    // for the models that follow.
    if (!simpleShadowID)
        simpleShadowID = UIDOfName("Simple_Shadow_Texture");
    uint64_t shadowTexture = simpleShadowID;
    unsigned flags = 0;
    // The first renderable's flags speak for the whole model. A model without renderables keeps 0
    // and gets the plain shadow texture.
    if (model->renderModel && model->renderModel->renderableCount > 0)
        flags = model->renderModel->GetRenderable(0)->projectShadowFlags;
    if (flags & 0x2000)
        shadowTexture = simpleShadowSquareID ? simpleShadowSquareID : UIDOfName("Simple_Shadow_Square_Texture");
    model->mModelArt.ShadowCacheFill(shadow, shadowTexture, carve, (flags & 0x4000) != 0);
    return model;
}

// Takes the model out of everything that can still reach it, then frees it. The order matters:
// hiding needs the renderer model, and the memory goes last. The model must not be used after this
// call.
void xOGModel::DeferDestroy()
{
    if (Graphics::Model* render = GetRenderModel(); render && WorldPrivate::primaryScene)
        render->Hide(WorldPrivate::primaryScene);
    mModelArt.Detach();
    // The node lies inside the model's block, so leaving it listed would leave the updater walking
    // freed memory.
    if (Listed())
        updateNode.updater->Remove(&updateNode);
    if (Anim)
        xAnimPoolFree(Anim);
    Anim = nullptr;
    DeallocAnimationInstances();
    Destroy();
}

void xOGModel::Destroy()
{
    // The renderer model goes back to its builders before the references to
    // the prototype that owns them are let go.
    mModelArt.Destroy();
    mModelArt.Deactivate();
    // The record was built by placement new, so its destructor is called by hand before the block
    // is freed. The article's data and the shadow cache lie in the same block and go with it.
    this->~xOGModel();
    Memory::FreeGlobalHeap(this, Memory::GlobalHeap);
}

xOGModel* xOGModel::FromInstance(xModelInstance* model)
{
    // The constructor of xOGModel sets isOGModel; the downcast is valid only for a state that
    // carries it.
    return model && model->isOGModel ? static_cast<xOGModel*>(model) : nullptr;
}

// Part requests are dropped, so the model appears as its prototype has it. The renderer model is
// shown before the last two calls because both do nothing while no renderable is visible.
void xOGModel::Show()
{
    Graphics::Model* render = GetRenderModel();
    if (lodScale == 0.0f)
    {
        AutoLODScale();
    }
    visModel.visCount = 0;
    visModel.disableVisibilityAnim = false;
    if (render && WorldPrivate::primaryScene)
        render->Show(WorldPrivate::primaryScene);
    UpdaterCheckShow();
    // Pushes the current Mat at once; changes made while the model was hidden have not reached the
    // renderer model.
    UpdateRender();
}

// The updater check comes after the renderer's hide, since it delists only a model with no visible
// renderables left.
void xOGModel::Hide()
{
    visModel.disableVisibilityAnim = true;
    if (Graphics::Model* render = GetRenderModel(); render && WorldPrivate::primaryScene)
        render->Hide(WorldPrivate::primaryScene);
    UpdaterCheckHide();
}

// Uses m as given, without Scale, and also works on a hidden model, which UpdateRender skips.
void xOGModel::SetTransform(const xMat4x3& m)
{
    Graphics::Model* render = GetRenderModel();
    if (!render)
        return;
    Math::Matrix43 root;
    xMat4x3ToNGMatrix(root, &m);
    render->SetRootTransform(root);
    render->CommitWorldTransformAttached();
}

// Compares the wanted root with the stored one and sends it by one of two routes: through the
// commit when the model has child transforms, or straight into the shared first transform when it
// has none. Customizers and the texture blend follow.
void xOGModel::UpdateRender(const xMat3x3* modelOnly)
{
    // A hidden model does no work here, so its texture blend also stands still until it is shown
    // again.
    if (!AnyVisible())
        return;
    Graphics::Model& render = mModelArt.model;
    const Math::Matrix43 target = ScaledRoot(*this, modelOnly);
    const bool children = render.GetChildTransformCount() > 0;
    bool pushRoot;
    if (SameWithin(target, render.rootTransform))
    {
        // Child transforms are committed even when the root has not changed.
        if (children)
            render.CommitWorldTransformAttached();
        pushRoot = render.XformIsDirty(0);
    }
    else
    {
        render.rootTransform = target;
        if (children)
        {
            render.XformSetDirty(0);
            render.CommitWorldTransformAttached();
        }
        // With children the commit above has already carried the new root, so only a model without
        // them needs the direct push.
        pushRoot = !children;
    }
    if (pushRoot)
    {
        // One transform shared by every renderable; the exact identity shares
        // the renderer's own.
        Graphics::Renderable3DTransform& first = render.xforms->data[0];
        first.worldMat = render.rootTransform;
        first.RefreshScale();
        Graphics::Renderable3DTransform* shared =
            IsExactIdentity(render.rootTransform) ? &Graphics::Renderable3DTransform::g_identity : &first;
        for (int i = 0; i < render.renderableCount; ++i)
            render.GetRenderable(i)->SetTransform(shared, false);
        // Cleared once the renderables have the transform, so that an unchanged root is not pushed
        // again next time.
        render.DirtyTransformBitsClean();
    }
    if (render.renderCustomizerCount > 0)
        mModelArt.ApplyRenderCustomizers(renderCustomizerMask);
    if (blendTimeCurrent >= 0.0f)
    {
        // The time is taken off at each call, so a second call in the same frame moves the blend
        // on twice.
        blendTimeCurrent -= Globals::dt;
        float f = blendEnd;
        // With blendTime 2, start 0, end 1 and a first step of 0.5, 1.5 seconds are left and f is
        // 0.25. Once the time drops below 0, f is exactly blendEnd, written one last time before
        // the blend stops. The test for 0 avoids dividing by it when both the blend time and dt
        // are 0.
        if (blendTimeCurrent >= 0.0f && blendTime != 0.0f)
            f = blendStart + (blendEnd - blendStart) * (blendTime - blendTimeCurrent) / blendTime;
        SetTextureBlendFactor(f);
        overrideAnimTexMerge = 1;
    }
}

void xOGModel::UpdaterSwitch(xOGModelUpdater* newUpdater, void* parent)
{
    if (newUpdater == updater)
        return;
    // Leaves the old list through the node's own updater before the new one is stored. A null
    // newUpdater is allowed: UpdaterCheckShow then leaves the model unlisted.
    if (Listed())
        updateNode.updater->Remove(&updateNode);
    updater = newUpdater;
    updateParent = parent;
    UpdaterCheckShow();
}

void xOGModel::UpdaterCheck()
{
    // The two conditions exclude each other, so at most one of the calls changes the list, and a
    // model already listed correctly is left alone.
    UpdaterCheckHide();
    UpdaterCheckShow();
}

void xOGModel::UpdaterCheckHide()
{
    if (Listed() && !AnyVisible())
        updateNode.updater->Remove(&updateNode);
}

void xOGModel::UpdaterCheckShow()
{
    if (!Listed() && AnyVisible() && updater)
        updater->Add(&updateNode);
}

void xOGModel::SetLODScale(float s)
{
    // An unset scale counts as 1, so a first request for 1 marks it as set and returns without
    // touching the renderer model.
    if (lodScale == 0.0f)
        lodScale = 1.0f;
    if (s == lodScale)
        return;
    lodScale = s;
    if (Graphics::Model* render = GetRenderModel())
        render->AmendLODScale(s);
}

void xOGModel::AutoLODScale()
{
    if (lodScale != 0.0f)
        return;
    // Works on squared lengths and takes one root at the end. Starting at 1 means a shrunken model
    // never goes below 1: a longest axis of 3 gives 9 and then 3, one of 0.5 gives 1.
    float largest = 1.0f;
    for (const xVec3* row : {&Mat.left, &Mat.up, &Mat.at})
        largest = std::max(largest, row->x * row->x + row->y * row->y + row->z * row->z);
    float s = std::sqrt(largest);
    // Rounding in a pure rotation can give slightly more than 1; this snaps it back so that
    // SetLODScale sees no change.
    if (s < 1.0001f)
        s = 1.0f;
    SetLODScale(s);
}

bool xOGModel::RequestPart(uint8_t part, uint8_t request, uint8_t dropped)
{
    xModelVisibility::Part* entry = visModel.GetPartVisibility(part);
    if (!entry)
    {
        OSReport("qx: a model takes requests for 16 parts; part %u is refused\n", part);
        return false;
    }
    // Drops the opposite bit before setting the new one, so a part never holds both requests.
    // Hiding a part at 0x10 gives 0x20; other bits of the mask survive.
    entry->stateMask = static_cast<uint8_t>((entry->stateMask & ~dropped) | request);
    return true;
}

bool xOGModel::HidePart(uint8_t part)
{
    if (!RequestPart(part, 0x20, 0x10))
        return false;
    UpdaterCheckHide();
    return true;
}

bool xOGModel::ShowPart(uint8_t part)
{
    // Showing a part may be the first time the model is seen, so the level-of-detail scale is
    // settled here as in Show.
    AutoLODScale();
    if (!RequestPart(part, 0x10, 0x20))
        return false;
    UpdaterCheckShow();
    return true;
}

bool xOGModel::ResetPart(uint8_t part)
{
    if (!RequestPart(part, 0, 0x30))
        return false;
    UpdaterCheckShow();
    return true;
}

void xOGModel::SetColorMultiplier(float r, float g, float b, float a)
{
    float* stored[4] = {&colorMultiplier.x(), &colorMultiplier.y(), &colorMultiplier.z(), &colorMultiplier.w()};
    const float given[4] = {r, g, b, a};
    for (int i = 0; i < 4; ++i)
    {
        // Each component is judged alone, so a caller can pass -1 for "keep": (0.5, -1, -1, 1)
        // changes only red and alpha.
        if (InUnitRange(given[i]))
            *stored[i] = given[i];
    }
    Graphics::Model* render = GetRenderModel();
    for (int i = 0; render && i < render->renderableCount; ++i)
    {
        Graphics::Renderable3D* rend = render->GetRenderable(i);
        // The whole stored colour goes out, kept components included, even when none was accepted.
        if (rend->colorMulHandle != Graphics::Renderable::kNoHandle)
            rend->AmendColorMultiplier(colorMultiplier);
    }
}

namespace {

// The four floats an instance record gives renderable r's colour multiplier
// (at `handle` of its renderable-level block); null when none targets it.
const be<uint32_t>* InstanceColorMultiplier(const ModelInstanceAsset& asset, const Graphics::ModelPrototype& proto,
                                            int r, uint16_t handle, const Graphics::Effect& effect)
{
    const InstanceParam* entry = asset.instanceParams.Get();
    const Graphics::Effect::ParamFormatTable& formats = effect.params[Graphics::Effect::EXPOSURE_RENDERABLE];
    // Entries vary in length, so the walk goes through Next() and cannot index. The first match
    // wins.
    for (uint32_t i = 0; i < asset.instanceParamCount.get(); ++i, entry = entry->Next())
    {
        const ModelInstanceParamData* first = nullptr;
        const int n = proto.InstanceParamLookup(entry->key.get(), first);
        // One key can stand for several renderables and parameters. Entries with fewer than four
        // words cannot hold a colour and are passed over.
        for (int k = 0; k < n && entry->WordCount() >= 4; ++k)
        {
            const int index = first[k].paramIndex.get();
            // The index is checked against the table's count before the table is read. The handle
            // is the parameter's offset in the block, so equal offsets mean the same parameter.
            if (first[k].rendIndex.get() == r && first[k].paramType.get() != 3 && index < formats.count &&
                formats.formats[index].offset == handle)
                return const_cast<InstanceParam*>(entry)->Words().data();
        }
    }
    return nullptr;
}

} // namespace

// Looks for each renderable's value in the instance record, then in the builder's parameters, and
// falls back to white. The model's own colorMultiplier is not changed, so a later SetColorMulAlpha
// or SetColorMultiplier sends the stored components again.
void xOGModel::ResetColorMultiplier(const ModelInstanceAsset& asset, bool alphaOnly)
{
    Graphics::Model* render = GetRenderModel();
    for (int r = 0; render && r < render->renderableCount; ++r)
    {
        Graphics::Renderable3D* rend = render->GetRenderable(r);
        const uint16_t handle = rend->colorMulHandle;
        if (handle == Graphics::Renderable::kNoHandle || !rend->paramData || !rend->geom || !rend->geom->effect)
            continue;
        float value[4] = {1, 1, 1, 1};
        if (const be<uint32_t>* words = InstanceColorMultiplier(asset, *render->modelProto, r, handle, *rend->geom->effect))
        {
            for (int c = 0; c < 4; ++c)
            {
                // The record is big-endian: the word is put in host order as an integer, and only
                // then are its bits read as a float.
                const uint32_t word = words[c].get();
                std::memcpy(&value[c], &word, 4);
            }
        }
        else if (const Graphics::Builder* builder = rend->geom->builder; builder && builder->rendParamData)
            std::memcpy(value, builder->rendParamData->GetArray<float>(handle), sizeof value);
        // The value becomes the renderable's own multiplier: the block's value,
        // which the renderable's colour scales, and the colour it draws with.
        float* param = rend->paramData->GetArray<float>(handle);
        if (alphaOnly)
        {
            // The block's value is written before the amend, which then scales it by 1; red, green
            // and blue are left alone.
            param[3] = value[3];
            rend->AmendColorMulAlpha(1.0f);
        }
        else
        {
            std::memcpy(param, value, sizeof value);
            rend->AmendColorMultiplier(Math::vec4One);
        }
    }
}

void xOGModel::SetColorMulAlpha(float a)
{
    // An alpha outside the range is not stored, but the stored one is still sent to the
    // renderables.
    if (InUnitRange(a))
        colorMultiplier.w() = a;
    Graphics::Model* render = GetRenderModel();
    for (int i = 0; render && i < render->renderableCount; ++i)
    {
        Graphics::Renderable3D* rend = render->GetRenderable(i);
        if (rend->colorMulHandle != Graphics::Renderable::kNoHandle)
            rend->SetColorMulAlpha(colorMultiplier.w());
    }
}

void xOGModel::SetTextureBlendFactor(float f)
{
    f = std::clamp(f, 0.0f, 1.0f);
    Graphics::Model* render = GetRenderModel();
    for (int i = 0; render && i < render->renderableCount; ++i)
    {
        Graphics::Renderable3D* rend = render->GetRenderable(i);
        if (rend->textureBlendFactorHandle != Graphics::Renderable::kNoHandle)
            rend->SetTextureBlendFactor(f);
    }
}

void xOGModel::SetModelBlendFactor(float f, int32_t override)
{
    // Does not stop a blend started by StartTextureBlend: while one runs, the next UpdateRender of
    // a visible model replaces both values.
    SetTextureBlendFactor(f);
    overrideAnimTexMerge = override;
}

void xOGModel::StartTextureBlend(float time, float start, float end, uint64_t first, uint64_t second)
{
    // Setting the time left is what starts the blend; the factor itself first changes in the next
    // UpdateRender. With a negative time no blend runs, but the textures are still put in place.
    blendTime = blendTimeCurrent = time;
    blendStart = start;
    blendEnd = end;
    SetTextureParamFromUID(first, second, true);
}

void xOGModel::SetTextureParamFromUID(uint64_t first, uint64_t second, bool blend)
{
    Graphics::Texture* diffuse = FindTextureResource(first);
    Graphics::Model* render = GetRenderModel();
    // Without the diffuse texture nothing is changed, not even the specular map. A missing
    // specular texture only leaves that map as it was.
    if (!diffuse || !render)
        return;
    Graphics::Texture* specular = FindTextureResource(second);
    for (int i = 0; i < render->renderableCount; ++i)
    {
        Graphics::Renderable3D& rend = *render->GetRenderable(i);
        if (specular)
            SetSampler(rend, blend ? "specularMap1" : "specularMap", specular);
        SetSampler(rend, blend ? "diffuseMap1" : "diffuseMap", diffuse);
    }
}

void xOGModel::SwapXModel(xOGModel& other)
{
    Mat = other.Mat;
    // Ownership moves here and nothing held before is given back, so this model must not yet have
    // a player or reference animations of its own. SwapRenderModel meets this by passing a newly
    // created model.
    Anim = other.Anim;
    Flags = other.Flags;
    renderCustomizerMask = other.renderCustomizerMask;
    visModel = other.visModel;
    boundRefModelInstanceAnimationCount = other.boundRefModelInstanceAnimationCount;
    referenceAnimations = other.referenceAnimations;
    enabledReferenceAnimations = other.enabledReferenceAnimations;
    disabledReferenceAnimations = other.disabledReferenceAnimations;
    nextReferenceAnimationLODUpdate = other.nextReferenceAnimationLODUpdate;
    numAnimationsEnabled = other.numAnimationsEnabled;
    if (Anim)
    {
        // The player now animates this model, sized by its skeleton.
        Anim->ModelInst = this;
        Anim->BoneCount = static_cast<uint16_t>(xModelGetBoneCount(this));
        Anim->MorphCount = static_cast<uint16_t>(xModelGetMorphCount(this));
    }
    // The other model must forget what it handed over; otherwise its DeferDestroy would free the
    // player and animations now used here.
    other.Anim = nullptr;
    other.referenceAnimations = other.enabledReferenceAnimations = other.disabledReferenceAnimations = nullptr;
    other.nextReferenceAnimationLODUpdate = nullptr;
    other.boundRefModelInstanceAnimationCount = 0;
    other.numAnimationsEnabled = 0;
}

// --- Handles and weak pointers ------------------------------------------------------

void (*xOGModelHandle::deferDestroy)(xOGModel*) = [](xOGModel* model) { model->DeferDestroy(); };

xOGModelRef::~xOGModelRef()
{
    if (!autoptr)
        return;
    // Every weak pointer taken from this reference now reads as not set.
    autoptr->mData->mParent = nullptr;
    // Comes after mParent is cleared, because the shared record may go together with its last
    // pointer.
    Memory::Delete(Memory::GlobalHeap, autoptr);
    autoptr = nullptr;
}

// Makes the pointer on first use and returns the same one afterwards. It belongs to this
// reference, so callers copy it and do not delete it.
xOGModelRefPtr* xOGModelRef::GetWeakPtr()
{
    if (autoptr)
        return autoptr;
    // The count starts at 1 for autoptr itself, which takes the record by direct assignment and
    // not through incRef.
    auto* shared = Memory::New<xOGModelRefPtr::Shared>(Memory::GlobalHeap, eMemMgrTag_xOGEntModel,
                                                       xOGModelRefPtr::Shared{this, 1});
    autoptr = shared ? Memory::New<xOGModelRefPtr>(Memory::GlobalHeap, eMemMgrTag_xOGEntModel) : nullptr;
    if (!autoptr)
    {
        Memory::Delete(Memory::GlobalHeap, shared);
        OSReport("qx: no memory for a model's weak pointer\n");
        return nullptr;
    }
    autoptr->mData = shared;
    return autoptr;
}

xOGModelHandle::~xOGModelHandle()
{
    Destroy();
}

void xOGModelHandle::Destroy()
{
    if (data && deferDestroy)
        deferDestroy(data);
    // Forgetting the model makes a second call harmless, such as the destructor's after an
    // explicit Destroy.
    data = nullptr;
}

// Builds the replacement completely, moves the state across and destroys the old model last.
// Pointers to the old model are invalid after a successful swap.
bool xOGModelHandle::SwapRenderModel(const ModelInstanceAsset& asset)
{
    xOGModel* old = data;
    if (!old)
        return false;
    xOGModel* fresh = xOGModel::Create(asset, old->castShadow);
    // Nothing has been moved yet, so a failure leaves the old model in use.
    if (!fresh)
        return false;
    if (old->lodScale != 0.0f)
        fresh->SetLODScale(old->lodScale);
    fresh->SwapXModel(*old);
    fresh->SetColorMultiplier(old->colorMultiplier.x(), old->colorMultiplier.y(), old->colorMultiplier.z(),
                              old->colorMultiplier.w());
    Graphics::Model* from = old->GetRenderModel();
    Graphics::Model* to = fresh->GetRenderModel();
    // Places the new renderer model where the old one stood before it is shown, without waiting
    // for an UpdateRender.
    if (from && to && !SameWithin(from->rootTransform, to->rootTransform))
    {
        to->rootTransform = from->rootTransform;
        to->XformSetDirty(0);
        to->CommitWorldTransformAttached();
    }
    // Shown where the old one was shown, with no part requests left.
    Graphics::Scene* scene = nullptr;
    // One shown renderable is enough to name the scene. If none is shown, scene stays null and the
    // new model stays hidden.
    for (int i = 0; from && i < from->renderableCount && !scene; ++i)
        scene = from->GetRenderable(i)->showScene;
    if (scene && to)
        to->Show(scene);
    // SwapXModel copied the old part requests; they are dropped here.
    fresh->visModel.visCount = 0;
    // The owner's choice of updater carries over.
    fresh->updater = old->updater;
    fresh->updateParent = old->updateParent;
    // The updater was assigned directly because the new model is on no list yet; this call lists
    // it if it is now visible.
    fresh->UpdaterCheck();
    deferDestroy(old);
    data = fresh;
    return true;
}

xOGModelRefPtr& xOGModelRefPtr::operator=(const xOGModelRefPtr& other)
{
    // Also covers self-assignment, where decRef could free the record just before it is taken
    // again.
    if (mData == other.mData)
        return *this;
    decRef();
    mData = other.mData;
    incRef();
    return *this;
}

xOGModelRefPtr& xOGModelRefPtr::operator=(const xOGModelRef* ref)
{
    const xOGModelRefPtr* weak = ref ? const_cast<xOGModelRef*>(ref)->GetWeakPtr() : nullptr;
    // A null reference, or no memory for its weak pointer, leaves this pointer not set.
    if (!weak)
    {
        decRef();
        return *this;
    }
    return *this = *weak;
}

void xOGModelRefPtr::incRef()
{
    if (mData)
        ++mData->mRefCount;
}

void xOGModelRefPtr::decRef()
{
    if (!mData)
        return;
    // The count covers weak pointers only: the last one frees the shared record, never the model.
    if (--mData->mRefCount == 0)
        Memory::Delete(Memory::GlobalHeap, mData);
    mData = nullptr;
}

} // namespace World

void xModelSetLightKit(World::xOGModel* model, const World::LightKitEntity* kit)
{
    Graphics::Model* render = model->GetRenderModel();
    // A null kit is passed on as null to each renderable, which replaces the kit set before.
    for (int i = 0; render && i < render->renderableCount; ++i)
        render->GetRenderable(i)->SetLightKit(kit ? &kit->kit.data : nullptr);
}
