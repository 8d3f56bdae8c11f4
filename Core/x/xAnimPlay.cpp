// Animation players: the pool, hard switches, transitions (chosen, started,
// queued, taken at the end), the per-frame update with its time split, the
// blend arithmetic and the evaluation into the model.
#include "Core/x/xAnimPlay.h"

#include "Core/x/xAnimFile.h"
#include "Core/x/xMath3.h"
#include "Core/x/xModel.h"
#include "Core/x/xOGModel.h"
#include "Core/x/xRand.h"
#include "Engine/Entities/TextureEntities.h"
#include "Engine/Graphics/Model.h"
#include "Engine/Graphics/Renderable.h"
#include "Engine/Graphics/Sampler.h"
#include "Engine/Graphics/Skeleton.h"
#include "Engine/Memory/Allocators.h"
#include "Engine/System/StateDump.h"
#include "Platform/OS/OS.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

namespace {

constexpr float kBlendStart = 1e-7f; // a new blend's factor: not 0, which means none
constexpr int kMaxSingles = 16;

xAnimEffectServices s_effectsStandIn;
xAnimEffectServices* s_effects = &s_effectsStandIn;

// One report per kind of fault for the whole run.
void ReportOnce(bool& reported, const char* text)
{
    if (!reported)
        OSReport("%s", text);
    reported = true;
}
bool s_reportedStatePool = false;
bool s_reportedNoDest = false;

float FileDuration(const xAnimState* state)
{
    return state && state->Data ? state->Data->Duration : 0.0f;
}

// duration x u for u = xrand_GenRandInt32() x 2^-32: in [0, duration).
float RandomStart(float duration)
{
    const float t = static_cast<float>(duration * (xrand_GenRandInt32() * 0x1p-32));
    return t < duration ? t : std::nextafter(duration, 0.0f);
}

// Absent conditionals pass; the exit guard is asked only when the entry passes.
bool ConditionalsPass(xAnimTransition* tran, xAnimSingle* single)
{
    void* object = single->Play->Object;
    if (tran->EntryConditional && !tran->EntryConditional(tran, single, object))
        return false;
    return !tran->ExitConditional || tran->ExitConditional(tran, single, object);
}

// --- Assignment with temporary copies -------------------------------------------------

void AssignState(xAnimSingle* single, xAnimState* state)
{
    xAnimState* old = single->State;
    if (state && (state->Flags & AnimState_CopyOnWrite))
    {
        if (xAnimState* copy = xAnimTempStateAlloc(state))
            state = copy;
        else
            ReportOnce(s_reportedStatePool,
                       "xAnimPlay: the temporary state pool is empty; a copy-on-write state is entered shared\n");
    }
    if (old && old != state && (old->Flags & AnimState_Temp))
        xAnimTempStateFree(old);
    single->State = state;
}

// A temporary transition goes back to its pool once neither field holds it.
void ReleaseTran(xAnimSingle* single, xAnimTransition* old)
{
    if (old && (old->Flags & AnimTran_Temp) && single->Sync != old && single->Tran != old)
        xAnimTempTransitionFree(old);
}

void SetSync(xAnimSingle* single, xAnimTransition* tran)
{
    xAnimTransition* old = single->Sync;
    single->Sync = tran;
    ReleaseTran(single, old);
}

void SetTran(xAnimSingle* single, xAnimTransition* tran)
{
    xAnimTransition* old = single->Tran;
    single->Tran = tran;
    ReleaseTran(single, old);
}

void EmptyPartner(xAnimSingle* partner)
{
    if (partner)
        AssignState(partner, nullptr);
}

void CallBeforeEnd(xAnimSingle* single, xAnimState* state)
{
    if (state && state->BeforeEndCB)
        state->BeforeEndCB(single->Play, state, single->Play->Object);
}

// The old state and its time go to the partner, which takes over the record
// as it is.
void CopyToPartner(xAnimSingle* single, xAnimSingle* partner)
{
    partner->State = single->State;
    partner->Time = single->Time;
    partner->CurrentSpeed = single->CurrentSpeed;
    partner->BilinearLerp[0] = single->BilinearLerp[0];
    partner->BilinearLerp[1] = single->BilinearLerp[1];
    partner->SoundEffect = single->SoundEffect;
    partner->VFXEffect = single->VFXEffect;
    partner->LastTime = single->LastTime;
}

// The destination's start time, while the layer still holds the old state.
void TransitionTimeInit(xAnimSingle* single, const xAnimTransition* tran)
{
    const xAnimFile* from = single->State ? single->State->Data : nullptr;
    const xAnimFile* to = tran->Dest->Data;
    const float fromDuration = from ? from->Duration : 0.0f;
    const float toDuration = to ? to->Duration : 0.0f;
    const bool mirrored = from && to && ((from->FileFlags ^ to->FileFlags) & xAnimFile_Reversed);
    switch (tran->Flags & AnimTran_TimeMask)
    {
    case AnimTran_TimeKeep:
        if (mirrored)
            single->Time = toDuration - single->Time;
        break;
    case AnimTran_TimeScale:
        // A source of no length has no place to scale from: the start.
        single->Time = fromDuration > 0.0f ? single->Time * toDuration / fromDuration : 0.0f;
        if (mirrored)
            single->Time = toDuration - single->Time;
        break;
    case AnimTran_TimeMirror:
        single->Time = fromDuration > 0.0f ? (1.0f - single->Time / fromDuration) * toDuration : 0.0f;
        break;
    default:
        if ((tran->Dest->Flags & AnimState_Randomize) && tran->DestTime == 0.0f)
            single->Time = RandomStart(toDuration);
        else
            single->Time = tran->DestTime;
        break;
    }
    single->LastTime = single->Time;
}

// Enters the transition's destination (after the old state went to the
// partner or was left); `blended` when the old state went to the partner.
void EnterDestination(xAnimSingle* single, xAnimTransition* tran, bool blended)
{
    xAnimPlay* play = single->Play;
    AssignState(single, tran->Dest);
    single->CurrentSpeed = single->State->Speed;
    single->BilinearLerp[0] = single->BilinearLerp[1] = 0.0f;
    xAnimTransition* queued = single->Sync;
    single->Sync = nullptr;
    if (queued != tran)
        ReleaseTran(single, queued);
    if (blended && (tran->Flags & AnimTran_FreezeDest))
        single->CurrentSpeed = 0.0f;
    if (single->State->BeforeEnterCB)
        single->State->BeforeEnterCB(play, single->State, play->Object);
    s_effects->Run(single);
    s_effects->SoundFXMandDialog(single);
    if (tran->Callback)
        tran->Callback(tran, single, play->Object);
    ReleaseTran(single, tran);
}

// Loop or stop at the end of the state's animation.
void EndBehaviour(xAnimSingle* single)
{
    xAnimState* state = single->State;
    const float d = FileDuration(state);
    if (single->Time <= d)
        return;
    if ((state->Flags & AnimState_EndMask) == AnimState_EndLoop)
    {
        if (d <= 0.0f)
        {
            single->Time = 0.0f; // nothing to loop over
            return;
        }
        const float n = std::floor(single->Time / d);
        single->Time -= n * d;
        single->LoopCount += static_cast<uint32_t>(n);
        return;
    }
    single->Time = d;
    single->CurrentSpeed = 0.0f;
    CallBeforeEnd(single, state);
}

// The time spent before the crossing point and the time left after it.
void SplitAt(const xAnimSingle* single, float dt, float h, float crossing, float* m, float* r)
{
    if (single->CurrentSpeed == 0.0f)
    {
        // Standing still, the whole step belongs to what follows.
        *r = dt;
        *m = 0.0f;
        return;
    }
    *r = (h - crossing) / single->CurrentSpeed;
    *m = std::max(dt - *r, 0.0f);
}

bool DestinationMissing(xAnimTransition* tran)
{
    if (tran->Dest)
        return false;
    ReportOnce(s_reportedNoDest, "xAnimPlay: a transition without a destination is not taken; the state holds\n");
    return true;
}

// The transition due in this step and the split of dt around it.
xAnimTransition* PendingTransition(xAnimSingle* single, const xAnimSingle* partner, float dt, float h,
                                   bool checkTransitions, float* m, float* r)
{
    xAnimState* state = single->State;
    const float d = FileDuration(state);
    if (xAnimTransition* queued = single->Sync)
    {
        if (DestinationMissing(queued))
        {
            SetSync(single, nullptr);
            return nullptr;
        }
        if (queued->SrcTime == 0.0f)
        {
            if (partner)
                return nullptr; // waits for the blend's end
            *r = dt;
            *m = 0.0f;
            return queued;
        }
        const float t = std::min(queued->SrcTime, d);
        float crossing;
        if (single->LastTime <= t && t <= h)
            crossing = t;
        else if (single->LastTime <= t + d && t + d <= h)
            crossing = t + d; // in the next cycle of a loop
        else
            return nullptr;
        SplitAt(single, dt, h, crossing, m, r);
        return queued;
    }
    const uint32_t end = state->Flags & AnimState_EndMask;
    if ((end != AnimState_EndTransition && end != AnimState_EndTranToSelf) || !state->Default)
        return nullptr;
    xAnimTransition* first = state->Default->T;
    float t = first->SrcTime;
    if (t == 0.0f || t > d)
        t = d;
    if (h < t || !checkTransitions || ((first->Flags & AnimTran_WaitForBlend) && partner))
        return nullptr;
    xAnimTransition* taken = first;
    for (xAnimTransitionList* node = state->Default; node; node = node->Next)
    {
        if (ConditionalsPass(node->T, single))
        {
            taken = node->T;
            break;
        }
    }
    if (DestinationMissing(taken))
        return nullptr;
    if (single->LastTime < t)
        SplitAt(single, dt, h, t, m, r);
    else
    {
        *r = dt;
        *m = 0.0f;
    }
    return taken;
}

void UpdateSingle(xAnimSingle* single, float dt, bool checkTransitions)
{
    xAnimPlay* play = single->Play;
    single->PhysDisp = Math::vec3Zero;
    single->YawDisp = 0.0f;
    if (!single->State)
        return;
    if (single->LastTime == -1.0f)
        s_effects->Run(single);
    single->LastTime = single->Time;
    const float h = single->Time + dt * single->CurrentSpeed;
    if (!single->State->Data)
    {
        if (single->State->StateCallback)
            single->State->StateCallback(single->State, single, play->Object);
        return;
    }
    xAnimSingle* partner = single->Blend && single->Blend->State ? single->Blend : nullptr;
    if (partner)
    {
        if (partner->LastTime == -1.0f)
            s_effects->Run(partner);
        partner->LastTime = partner->Time;
    }
    float m = dt, r = 0.0f;
    xAnimTransition* pending = PendingTransition(single, partner, dt, h, checkTransitions, &m, &r);

    bool blendEnds = false;
    float e = 0.0f;
    if (single->BlendFactor != 0.0f)
    {
        const float k = single->Tran ? single->Tran->BlendRecip : single->State->FadeRecip;
        if (k * (single->BlendFactor + m) > 1.0f)
        {
            e = single->BlendFactor + m - 1.0f / k; // past the blend's end
            if (e < 0.0f)
                e = 0.01f;
            m = std::max(m - e, 0.0f);
            blendEnds = true;
        }
    }

    for (;;)
    {
        if (single->State->Data)
        {
            single->Time += m * single->CurrentSpeed;
            if (single->BlendFactor != 0.0f)
                single->BlendFactor += m;
            EndBehaviour(single);
        }
        s_effects->Run(single);
        if (partner)
        {
            partner->Time += m * partner->CurrentSpeed;
            EndBehaviour(partner);
        }
        if (blendEnds)
        {
            blendEnds = false;
            single->BlendFactor = 0.0f;
            if (single->Tran && (single->Tran->Flags & AnimTran_FreezeDest))
                single->CurrentSpeed = single->State->Speed;
            if (partner || single->Tran)
            {
                if (partner)
                {
                    s_effects->Stop(partner);
                    EmptyPartner(partner);
                    partner = nullptr;
                }
                SetTran(single, nullptr);
                m = e;
                continue;
            }
            // A fade-out ended: the layer is empty.
            s_effects->Stop(single);
            AssignState(single, nullptr);
            return;
        }
        if (!pending)
            break;
        if (partner)
        {
            s_effects->Stop(partner);
            EmptyPartner(partner);
            single->BlendFactor = 0.0f;
            partner = nullptr;
        }
        const bool blended = pending->BlendRecip != 0.0f && single->Blend;
        xAnimState* old = single->State;
        if (!blended)
        {
            s_effects->Stop(single);
            SetTran(single, nullptr);
        }
        else
        {
            CopyToPartner(single, single->Blend);
            SetTran(single, pending);
            single->BlendFactor = kBlendStart;
            partner = single->Blend;
        }
        TransitionTimeInit(single, pending);
        single->LoopCount = 0;
        if (blended)
        {
            CallBeforeEnd(single, old);
            s_effects->Stop(single);
            single->State = nullptr; // the partner holds it now
        }
        EnterDestination(single, pending, blended);
        m = r;
        pending = nullptr;
    }

    // Fade-out start.
    xAnimState* state = single->State;
    if (!single->Tran && single->BlendFactor == 0.0f && (state->Flags & AnimState_EndMask) == AnimState_EndFadeOut)
    {
        const float d = FileDuration(state);
        if (state->Flags & AnimState_FadeAtEnd)
        {
            if (single->Time >= d)
                single->BlendFactor = kBlendStart;
        }
        else if (state->FadeRecip * (d - single->Time) < 1.0f)
            single->BlendFactor = kBlendStart;
    }
    if (state->StateCallback)
        state->StateCallback(state, single, play->Object);
}

// --- Pool ------------------------------------------------------------------------

uint32_t PlayerBytes(uint32_t singles, uint32_t blendFlags)
{
    const uint32_t partners = static_cast<uint32_t>(std::popcount(blendFlags & ((1u << singles) - 1u)));
    return static_cast<uint32_t>(sizeof(xAnimPlay) + (singles + partners) * sizeof(xAnimSingle));
}

// A player's block: the player, its layers, then one partner for each layer
// whose blend bit is set. The pool link (Next) is left as it is.
void InitPlayer(xAnimPlay* play, xMemPool* pool, uint32_t singles, uint32_t blendFlags)
{
    auto* layers = reinterpret_cast<xAnimSingle*>(play + 1);
    xAnimSingle* partner = layers + singles;
    play->NumSingle = static_cast<uint16_t>(singles);
    play->Single = layers;
    play->Pool = pool;
    for (uint32_t i = 0; i < singles; ++i)
    {
        layers[i] = {};
        layers[i].Play = play;
        if (blendFlags & (1u << i))
        {
            *partner = {};
            partner->Play = play;
            layers[i].Blend = partner++;
        }
    }
}

void AddPlayers(xMemPool* pool, uint32_t count, uint32_t singles, uint32_t blendFlags)
{
    const uint32_t bytes = PlayerBytes(singles, blendFlags);
    auto* buffer = static_cast<uint8_t*>(xMemAlloc(Memory::GlobalHeap, count * bytes, 0, eMemMgrTag_Anim));
    if (!buffer)
    {
        OSReport("xAnimPool: no memory for %u animation players\n", count);
        return;
    }
    for (uint32_t i = 0; i < count; ++i)
        InitPlayer(reinterpret_cast<xAnimPlay*>(buffer + size_t(i) * bytes), pool, singles, blendFlags);
    if (!pool->Buffer)
        pool->Buffer = buffer;
    xMemPoolAddElements(pool, buffer, count);
}

// --- Evaluation -----------------------------------------------------------------------

// The evaluation arrays of one pose.
struct xAnimWorkBlock
{
    Math::Quaternion rotations[kAnimMaxBones];
    Math::Vector translations[kAnimMaxBones];
    Math::Vector scales[kAnimMaxBones];
    float morphs[kAnimMaxMorphs];

    xAnimPose Pose(int bones, int morphCount)
    {
        return {translations, scales, rotations, bones, morphs, morphCount};
    }
};

const xAnimFile* FileOf(const xAnimSingle* single)
{
    return single->State ? single->State->Data : nullptr;
}

bool FileHasScale(const xAnimFile* file)
{
    const World::ComboAnimBlobAssetV2* blob = xAnimFileBlob(file);
    return blob && (blob->flags.get() & World::ComboAnimBlobAssetV2::FLAG_SCALE);
}

// One layer's pose at its time, blended from its partner's while a blend runs;
// both give their part visibility to `vis` when given.
void SingleEval(xAnimSingle* single, int bones, xAnimWorkBlock& out, xAnimWorkBlock& scratch, xModelVisibility* vis)
{
    const xAnimPlay* play = single->Play;
    xAnimFileEval(single->State->Data, single->Time, single->BilinearLerp, out.Pose(bones, play->MorphCount), vis);
    const xAnimSingle* partner = single->Blend;
    if (!partner || !partner->State || !partner->State->Data)
        return;
    xAnimFileEval(partner->State->Data, partner->Time, partner->BilinearLerp, scratch.Pose(bones, play->MorphCount),
                  vis);
    const float recip = single->Tran ? single->Tran->BlendRecip : 0.0f;
    const uint16_t* offsets = single->Tran ? single->Tran->BlendOffset : nullptr;
    xAnimBlend(single->BlendFactor, recip, offsets, nullptr, bones, scratch.translations, scratch.scales,
               scratch.rotations, out.translations, out.scales, out.rotations, out.translations, out.scales,
               out.rotations);
    xAnimBlendMorphs(single->BlendFactor * recip, play->MorphCount, scratch.morphs, out.morphs, out.morphs);
}

// An upper layer over the result: its blend weight, then added (additive
// layers) or blended over.
void LayerEval(xAnimSingle* single, int bones, xAnimWorkBlock& result, xAnimWorkBlock& layer,
               xAnimWorkBlock& scratch)
{
    SingleEval(single, bones, layer, scratch, nullptr);
    float f = 1.0f, k = 1.0f;
    const uint16_t* offsets = nullptr;
    const bool blending = single->BlendFactor != 0.0f && !(single->Blend && single->Blend->State);
    if (blending && single->Tran)
    {
        f = single->BlendFactor;
        k = single->Tran->BlendRecip;
        offsets = single->Tran->BlendOffset;
    }
    else if (blending)
    {
        f = -single->BlendFactor; // a fade-out
        k = single->State->FadeRecip;
        offsets = single->State->FadeOffset;
    }
    const float* boneBlend = single->State->BoneBlend;
    if ((single->SingleFlags & 3) != AnimSingle_Additive)
    {
        xAnimBlend(f, k, offsets, boneBlend, bones, result.translations, result.scales, result.rotations,
                   layer.translations, layer.scales, layer.rotations, result.translations, result.scales,
                   result.rotations);
        return;
    }
    xAnimBlend(f, k, offsets, boneBlend, bones, layer.translations, layer.scales, layer.rotations, nullptr, nullptr,
               nullptr, layer.translations, layer.scales, layer.rotations);
    for (int j = 0; j < bones; ++j)
    {
        for (int c = 0; c < 3; ++c)
        {
            result.translations[j].data[c] += layer.translations[j].data[c];
            result.scales[j].data[c] *= layer.scales[j].data[c];
        }
        xQuat a, b, o;
        std::memcpy(&a, &result.rotations[j], sizeof(a));
        std::memcpy(&b, &layer.rotations[j], sizeof(b));
        xQuatMul(&o, &a, &b);
        std::memcpy(&result.rotations[j], &o, sizeof(o));
    }
}

// Joint matrices, the owner's hook, the group transforms and the inverse bind.
void BuildJoints(xAnimPlay* play, Graphics::Model& model, const Graphics::Skeleton& skeleton, xAnimWorkBlock& pose,
                 int bones, bool withScale)
{
    Memory::ThreadStackMarkSentry scratch;
    const int groupCount = skeleton.GetGroupCount();
    Math::Matrix43* groups =
        groupCount > 0 ? Memory::NewArray<Math::Matrix43>(Memory::ThreadStack, eMemMgrTag_Anim, groupCount) : nullptr;
    if (groupCount > 0 && !groups)
    {
        OSReport("xAnimPlayEval: the thread's stack cannot hold %d groups; the pose is not evaluated\n", groupCount);
        return;
    }
    bool advanced = false;
    Math::Matrix43* joints = model.NextJointMatrices(advanced);
    if (advanced)
        skeleton.AmendSkinMatrices(joints, model);
    auto& bonesOf = const_cast<Graphics::Skeleton&>(skeleton);
    bonesOf.ProcessEvaluatedJoints(groups, joints, pose.translations, pose.rotations,
                                   withScale ? pose.scales : nullptr);
    if (play->AfterAnimMatrices)
        play->AfterAnimMatrices(play, joints, pose.rotations, pose.scales, pose.translations, bones);
    skeleton.SendTransformToRenderables(model, groups, joints);
}

// Child transforms first..first + count of the model from pose channels 0 on:
// scale, then rotation, then translation.
void ChildTransforms(Graphics::Model& model, int first, const xAnimWorkBlock& pose, int count)
{
    for (int i = 0; i < count; ++i)
    {
        Math::Matrix43 m;
        m.MakeQuaternion(pose.rotations[i]);
        Math::Mul(m, Math::MatrixOpScale, m, pose.scales[i]);
        m.SetPos(pose.translations[i]);
        model.SetChildTransform(first + i, m);
    }
}

void MorphWeights(xAnimPlay* play, Graphics::Model& model, const Graphics::Skeleton& skeleton,
                  const xAnimWorkBlock& pose, const xAnimFile* file)
{
    const int count = skeleton.GetMorphWeightTotal();
    if (count <= 0)
        return;
    bool advanced = false;
    float* weights = model.NextMorphWeights(advanced);
    if (advanced)
        skeleton.AmendMorphWeights(weights, model);
    const int filled = std::min({static_cast<int>(file->MorphCount), count, static_cast<int>(play->MorphCount)});
    for (int i = 0; i < count; ++i)
        weights[i] = i < filled ? pose.morphs[i] : 0.0f;
    if (play->AnimMorphWeights)
        play->AnimMorphWeights(play, weights, count);
}

// The texture merge's blend value: the layer's time over the merge window,
// clamped to [0, 1] (the window's start is not taken from the time); a window
// of no length gives 0.
float TexMergeValue(const xAnimFile* file, float time)
{
    const float window = file->TexMergeEndTime - file->TexMergeStartTime;
    if (window == 0.0f)
        return 0.0f;
    return std::clamp(time / window, 0.0f, 1.0f);
}

// The merge's blend value to every renderable with a blend parameter; with a
// merge window, the merged textures into the second samplers of every
// renderable whose effect has them (the specular one only when the diffuse
// one is found). The samplers keep their other settings.
void TexMerge(Graphics::Model& model, const xAnimFile* file, float time)
{
    const float blend = TexMergeValue(file, time);
    for (int i = 0; i < model.renderableCount; ++i)
        model.GetRenderable(i)->SetTextureBlendFactor(blend);
    if (!(file->TexMergeStartTime > 0.0f) && !(file->TexMergeEndTime > 0.0f))
        return;
    Graphics::Texture* diffuse = World::FindTextureResource(file->TexMergeTexture);
    if (!diffuse)
        return;
    Graphics::Texture* specular = World::FindTextureResource(file->TexMergeSpecularTexture);
    for (int i = 0; i < model.renderableCount; ++i)
    {
        Graphics::Renderable3D* r = model.GetRenderable(i);
        Graphics::Effect::ParamData* params = r->paramData;
        if (specular && r->textureBlendSpecularHandle != Graphics::Renderable::kNoHandle)
            params->GetArray<Graphics::Sampler>(r->textureBlendSpecularHandle)->texture = specular;
        if (r->textureBlendTextureHandle != Graphics::Renderable::kNoHandle)
            params->GetArray<Graphics::Sampler>(r->textureBlendTextureHandle)->texture = diffuse;
    }
}

// A blob that overrides the morphs is remembered by the model (and the layer
// then holds past every morph key); any other first blob of layer 0 takes the
// model's override, so that its own evaluation plays the override's weights.
void MorphOverrideHandOver(xModelInstance* model, xAnimSingle* base, const xAnimFile* file)
{
    World::ComboAnimBlobAssetV2* first = xAnimFileBlob(file);
    if (!model || !first)
        return;
    if (first->flags.get() &
        (World::ComboAnimBlobAssetV2::FLAG_MORPH_OVERRIDE | World::ComboAnimBlobAssetV2::FLAG_MORPH_OVERRIDE_2))
    {
        model->morphOverride = first;
        model->morphTime = file->Duration;
        model->currentMorphTime = 0.0f;
        base->Time = 100.0f;
        return;
    }
    if (!model->morphOverride)
    {
        xAnimBlobSetMorphData(first, nullptr);
        return;
    }
    const void* held = xAnimBlobMorphData(first);
    if (held == model->morphOverride)
        return;
    xAnimBlobSetMorphData(first, static_cast<const World::ComboAnimBlobAssetV2*>(model->morphOverride),
                          model->morphTime, model->currentMorphTime);
    if (!held)
        model->currentMorphTime = model->morphTime;
}

} // namespace

void xAnimSetEffectServices(xAnimEffectServices* services)
{
    s_effects = services ? services : &s_effectsStandIn;
}

xAnimEffectServices& xAnimEffects()
{
    return *s_effects;
}

bool xAnimEffectsStandIn()
{
    return s_effects == &s_effectsStandIn;
}

void xAnimPoolInit(xMemPool* pool, uint32_t count, uint32_t singles, uint32_t blendFlags)
{
    singles = std::min<uint32_t>(singles, kMaxSingles);
    blendFlags &= (1u << singles) - 1u;
    // The link is each player's Next, its first field; the pool grows by half.
    xMemPoolSetup(pool, nullptr, 0, 0, nullptr, static_cast<uint16_t>(PlayerBytes(singles, blendFlags)), 0,
                  static_cast<uint16_t>(count / 2));
    AddPlayers(pool, count, singles, blendFlags);
}

xAnimPlay* xAnimPoolAlloc(xMemPool* pool, void* object, xAnimTable* table, xModelInstance* model)
{
    if (!pool->FreeList && pool->Buffer && pool->NumRealloc)
    {
        // New players are laid out as the first one.
        const auto* first = static_cast<const xAnimPlay*>(pool->Buffer);
        uint32_t blendFlags = 0;
        for (uint32_t i = 0; i < first->NumSingle; ++i)
            blendFlags |= first->Single[i].Blend ? 1u << i : 0u;
        AddPlayers(pool, pool->NumRealloc, first->NumSingle, blendFlags);
    }
    auto* play = static_cast<xAnimPlay*>(xMemPoolAlloc(pool, eMemMgrTag_Anim));
    if (!play)
    {
        OSReport("xAnimPoolAlloc: no animation player is left\n");
        return nullptr;
    }
    if (!xAnimPlaySetup(play, object, table, model))
    {
        xMemPoolFree(pool, play);
        return nullptr;
    }
    return play;
}

void xAnimPoolFree(xAnimPlay* play)
{
    if (!play)
        return;
    for (int i = 0; i < play->NumSingle; ++i)
    {
        xAnimSingle* single = &play->Single[i];
        s_effects->Stop(single);
        if (single->Blend)
            s_effects->Stop(single->Blend);
        // What the layers hold goes back to the temporary pools.
        EmptyPartner(single->Blend);
        AssignState(single, nullptr);
        SetSync(single, nullptr);
        SetTran(single, nullptr);
    }
    if (play->ModelInst && play->ModelInst->Anim == play)
        play->ModelInst->Anim = nullptr;
    xMemPoolFree(play->Pool, play);
}

bool xAnimPlaySetup(xAnimPlay* play, void* object, xAnimTable* table, xModelInstance* modelInst)
{
    const int bones = modelInst ? xModelGetBoneCount(modelInst) : 0;
    const int morphs = modelInst ? xModelGetMorphCount(modelInst) : 0;
    if (bones > kAnimMaxBones || morphs > kAnimMaxMorphs)
    {
        OSReport("xAnimPlaySetup: a model of %d bones and %d morphs passes the evaluation's %d and %d; it is not "
                 "animated\n",
                 bones, morphs, kAnimMaxBones, kAnimMaxMorphs);
        return false;
    }
    play->BoneCount = static_cast<uint16_t>(bones);
    play->MorphCount = static_cast<uint16_t>(morphs);
    play->Object = object;
    play->Table = table;
    play->ModelInst = modelInst;
    play->BeforeAnimMatrices = nullptr;
    play->AfterAnimMatrices = nullptr;
    play->AnimMorphWeights = nullptr;
    if (modelInst)
    {
        modelInst->Anim = play;
        modelInst->Flags |= xModel_Animate | xModel_Transitions;
    }
    for (int i = 0; i < play->NumSingle; ++i)
    {
        xAnimSingle* single = &play->Single[i];
        single->SingleFlags = table && (table->MorphIndex & (1u << i)) ? AnimSingle_Morph : AnimSingle_Override;
        AssignState(single, nullptr);
        SetSync(single, nullptr);
        SetTran(single, nullptr);
        EmptyPartner(single->Blend);
    }
    if (play->NumSingle > 0)
        xAnimPlaySetState(&play->Single[0], table ? table->StateList : nullptr, 0.0f);
    return true;
}

void xAnimPlaySetState(xAnimSingle* single, xAnimState* state, float startTime)
{
    xAnimPlay* play = single->Play;
    xAnimSingle* partner = single->Blend;
    s_effects->Stop(single);
    if (partner)
        s_effects->Stop(partner);
    EmptyPartner(partner);
    AssignState(single, state);
    SetSync(single, nullptr);
    SetTran(single, nullptr);
    single->BlendFactor = 0.0f;
    if (!single->State)
        return;
    if ((single->State->Flags & AnimState_Randomize) && startTime == 0.0f)
        startTime = RandomStart(FileDuration(single->State));
    single->Time = startTime;
    single->CurrentSpeed = single->State->Speed;
    single->BilinearLerp[0] = single->BilinearLerp[1] = 0.0f;
    single->SoundEffect = nullptr;
    single->LoopCount = 0;
    single->LastTime = -1.0f;
    if (single->State->BeforeEnterCB)
        single->State->BeforeEnterCB(play, single->State, play->Object);
}

void xAnimPlayChooseTransition(xAnimPlay* play)
{
    xAnimTransition* chosen[kMaxSingles] = {};
    for (int i = 0; i < play->NumSingle; ++i)
    {
        xAnimSingle* single = &play->Single[i];
        const xAnimState* state = single->State;
        // Conditional transitions come first among equals: a leading
        // unconditional one hides the rest.
        if (!state || !state->List || !xAnimHasConditional(state->List->T))
            continue;
        for (xAnimTransitionList* node = state->List; node; node = node->Next)
        {
            xAnimTransition* tran = node->T;
            if (single->Sync && tran->Priority <= single->Sync->QueuePriority)
                break;
            if (!xAnimHasConditional(tran))
                break;
            if (ConditionalsPass(tran, single))
            {
                chosen[i] = tran;
                break;
            }
        }
    }
    for (int i = 0; i < play->NumSingle; ++i)
    {
        if (chosen[i])
            xAnimPlayStartTransition(play, chosen[i]);
    }
}

void xAnimPlayStartTransition(xAnimPlay* play, xAnimTransition* tran)
{
    if (!tran || DestinationMissing(tran))
        return;
    const int index = tran->Dest->Flags & AnimState_IndexMask;
    if (index >= play->NumSingle)
    {
        OSReport("xAnimPlayStartTransition: '%s' plays on layer %d of a player of %d; not started\n", tran->Dest->Name,
                 index, play->NumSingle);
        return;
    }
    xAnimSingle* single = &play->Single[index];
    xAnimSingle* partner = single->Blend;
    if (tran->SrcTime != 0.0f || ((tran->Flags & AnimTran_WaitForBlend) && partner && partner->State))
    {
        SetSync(single, tran);
        return;
    }
    if (partner && partner->State)
    {
        s_effects->Stop(partner);
        EmptyPartner(partner);
        single->BlendFactor = 0.0f;
    }
    xAnimState* old = single->State;
    const bool blended = tran->BlendRecip != 0.0f && partner;
    if (!blended)
    {
        CallBeforeEnd(single, old);
        s_effects->Stop(single);
        SetTran(single, nullptr);
    }
    else
    {
        if (old)
        {
            CopyToPartner(single, partner);
            partner->BilinearLerp[2] = single->BilinearLerp[2];
            partner->LoopCount = 0;
        }
        SetTran(single, tran);
        single->BlendFactor = kBlendStart;
    }
    TransitionTimeInit(single, tran);
    single->LoopCount = 0;
    const bool toPartner = blended && old;
    if (toPartner)
    {
        CallBeforeEnd(single, old);
        s_effects->Stop(single);
        single->State = nullptr; // the partner holds it now
    }
    EnterDestination(single, tran, toPartner);
}

void xAnimPlayUpdate(xAnimPlay* play, float timeDelta, bool checkTransitions)
{
    for (int i = 0; i < play->NumSingle; ++i)
        UpdateSingle(&play->Single[i], timeDelta, checkTransitions);
}

void xAnimBlend(float f, float recip, const uint16_t* blendTimeOffset, const float* boneTable, int boneCount,
                const Math::Vector* tran1, const Math::Vector* scale1, const Math::Quaternion* quat1,
                const Math::Vector* tran2, const Math::Vector* scale2, const Math::Quaternion* quat2,
                Math::Vector* tranDest, Math::Vector* scaleDest, Math::Quaternion* quatDest)
{
    bool reverse = !quat2;
    if (f < 0.0f)
    {
        reverse = !reverse;
        f = -f;
    }
    float uniform = std::clamp(f * recip, 0.0f, 1.0f);
    if (reverse)
        uniform = 1.0f - uniform;
    const Math::Quaternion identity(0, 0, 0, 1);
    const uint16_t* pair = blendTimeOffset;
    for (int j = 0; j < boneCount; ++j)
    {
        float w = uniform;
        // Bones past the table's end mark keep the uniform weight.
        if (pair && pair[0] != 0xFFFF)
        {
            const float delay = pair[0] / 1024.0f;
            const float rate = pair[1] / 1024.0f;
            w = pair[1] == 0 ? (f < delay ? 0.0f : 1.0f) : std::clamp((f - delay) * rate, 0.0f, 1.0f);
            if (reverse)
                w = 1.0f - w;
            pair += 2;
        }
        if (boneTable)
            w *= boneTable[j];
        if (quat1)
            Math::Slerp(quatDest[j], quat1[j], quat2 ? quat2[j] : identity, w);
        if (tran1)
        {
            const Math::Vector to = quat2 && tran2 ? tran2[j] : Math::vec3Zero;
            Math::Lerp(tranDest[j], tran1[j], to, w);
        }
        if (scale1)
        {
            const Math::Vector to = quat2 && scale2 ? scale2[j] : Math::vec3One;
            Math::Lerp(scaleDest[j], scale1[j], to, w);
        }
    }
}

void xAnimBlendMorphs(float lerp, int count, const float* from, const float* to, float* dest)
{
    for (int i = 0; i < count; ++i)
        dest[i] = from[i] + lerp * (to[i] - from[i]);
}

void xAnimPlayEval(xAnimPlay* play, xModelVisibility* vis)
{
    xAnimSingle* base = &play->Single[0];
    if (!base->State || !base->State->Data)
        return;
    const xAnimFile* file = base->State->Data;
    xModelInstance* model = play->ModelInst;
    MorphOverrideHandOver(model, base, file);
    int bones = play->BoneCount ? play->BoneCount : std::min<int>(file->BoneCount, kAnimMaxBones);
    xAnimWorkBlock result, layer, scratch;
    SingleEval(base, bones, result, scratch, vis);
    bool withScale = FileHasScale(file) || (base->Blend && FileHasScale(FileOf(base->Blend)));
    for (int i = 1; i < play->NumSingle; ++i)
    {
        xAnimSingle* single = &play->Single[i];
        if (!single->State || !single->State->Data || (single->SingleFlags & AnimSingle_Morph))
            continue;
        LayerEval(single, bones, result, layer, scratch);
        withScale = withScale || FileHasScale(single->State->Data) ||
                    (single->Blend && FileHasScale(FileOf(single->Blend)));
    }
    if (base->State->BeforeAnimMatrices)
        base->State->BeforeAnimMatrices(play, result.rotations, result.scales, result.translations, bones);
    if (play->BeforeAnimMatrices)
        play->BeforeAnimMatrices(play, result.rotations, result.scales, result.translations, bones);
    Graphics::Model* renderModel = model ? model->renderModel : nullptr;
    if (!renderModel)
        return;
    const Graphics::Skeleton* skeleton = renderModel->modelProto ? renderModel->modelProto->skeleton : nullptr;
    if (skeleton)
    {
        BuildJoints(play, *renderModel, *skeleton, result, bones, withScale || skeleton->userScale);
        MorphWeights(play, *renderModel, *skeleton, result, file);
    }
    else
    {
        ChildTransforms(*renderModel, 0, result, std::min(bones, renderModel->GetChildTransformCount()));
        renderModel->CommitWorldTransformAttached();
    }
    if (model->overrideAnimTexMerge == 0)
        TexMerge(*renderModel, file, base->Time);
}

void xAnimPlayUpdateRefModels(xModelInstance* model, float dt)
{
    // Only a model made as an xOGModel has reference animations to level.
    if (World::xOGModel* og = World::xOGModel::FromInstance(model))
        og->UpdateReferenceAnimationLOD();
    xModelInstance::RefInstanceAnimation* head = model->enabledReferenceAnimations;
    if (!head)
        return;
    xModelInstance::RefInstanceAnimation* ia = head;
    do
    {
        if (const xAnimFile* file = ia->animFile)
        {
            const float t = ia->time + dt;
            if (t < file->Duration)
                ia->time = t;
            else if (ia->Looping())
                ia->time = t - file->Duration;
        }
        ia = ia->nextAnim;
    } while (ia && ia != head);
}

void xAnimPlayEvalRefModels(xModelInstance* model)
{
    Graphics::Model* render = model->renderModel;
    xModelInstance::RefInstanceAnimation* head = model->enabledReferenceAnimations;
    if (!render || !render->modelProto || !head)
        return;
    const Graphics::ModelPrototype& proto = *render->modelProto;
    xAnimWorkBlock pose;
    const float noGrid[3] = {};
    xModelInstance::RefInstanceAnimation* ia = head;
    do
    {
        const Graphics::ModelPrototype::ReferenceModelEntry* entry = nullptr;
        int local = 0;
        if (ia->animFile)
            proto.GetReferenceModelInfoFromInstanceNumber(ia->InstanceNum(), entry, local);
        // Only a merged instance has child transforms of its own to pose.
        if (entry && entry->numChildTransforms > 0)
        {
            const int bones = std::min<int>({ia->animFile->BoneCount, entry->numChildTransforms, kAnimMaxBones});
            xAnimFileEval(ia->animFile, ia->time, noGrid, pose.Pose(bones, 0), nullptr);
            ChildTransforms(*render, entry->childTransformOffset + local * entry->numChildTransforms, pose, bones);
        }
        ia = ia->nextAnim;
    } while (ia && ia != head);
    render->CommitWorldTransformAttached();
}

void xAnimPlayDumpState(System::JsonWriter& json, const xAnimPlay* play)
{
    json.Key("anim");
    if (!play || play->NumSingle == 0)
    {
        json.Null();
        return;
    }
    const xAnimSingle& layer = play->Single[0];
    const auto name = [&json](const xAnimState* state) {
        if (state)
            json.String(state->Name);
        else
            json.Null();
    };
    json.BeginObject();
    json.Key("state");
    name(layer.State);
    json.Key("time");
    json.Float(layer.Time);
    json.Key("speed");
    json.Float(layer.CurrentSpeed);
    json.Key("loops");
    json.Int(layer.LoopCount);
    json.Key("blendFrom");
    name(layer.Blend ? layer.Blend->State : nullptr);
    json.EndObject();
}
