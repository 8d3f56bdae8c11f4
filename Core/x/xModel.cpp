// The model calls of the animation: update, evaluation, the parts' visibility,
// the reference-model animation records and the counts of the skeleton that the
// player is sized by.
#include "Core/x/xModel.h"

#include "Core/x/xAnimPlay.h"
#include "Engine/Graphics/Model.h"
#include "Engine/Graphics/Skeleton.h"
#include "Engine/World/World.h"

namespace {

// Drives a model's animation each frame and answers questions about its bones. xModelUpdate moves
// time forward in the player and in the reference-model records, and xModelEval then has the poses
// written and settles which parts are visible. The model's flags and its player pointer decide
// which of these steps run. The visibility entries in visModel are the state shared between the
// evaluation, the owner's requests and xModelUpdatePartsVis. The bone queries read the renderer
// model's joint buffer, so they return the pose last written there.
const Graphics::Skeleton* ModelSkeleton(const xModelInstance* model)
{
    if (!model || !model->renderModel || !model->renderModel->modelProto)
        return nullptr;
    return model->renderModel->modelProto->skeleton;
}

// The bone's skinning matrix in the model's joint buffer (its joint after its
// inverse bind): the joint of the skin section whose channels hold the bone;
// null for a bone no section holds or a model without joints.
const Math::Matrix43* BoneJoint(const xModelInstance* model, int bone)
{
    const Graphics::Skeleton* skeleton = ModelSkeleton(model); // a renderer model with a prototype
    const Graphics::ModelJointBuffer* joints = skeleton ? model->renderModel->joints : nullptr;
    if (!joints || !joints->data)
        return nullptr;
    for (int c = 0; c < skeleton->skinCount; ++c)
    {
        const World::SkinCluster& cluster = skeleton->skins[c];
        for (int s = 0; s < cluster.sectionCount.get(); ++s)
        {
            const World::EvaluatorSkinSection& section = cluster.sections.Get()[s];
            // The bone's position within the section is also its joint's position in the cluster:
            // bone 43 in a section starting at 40 gives j = 3, the joint at jointStart + 3.
            const int j = bone - section.start.get();
            if (j >= 0 && j < section.size.get() && j < cluster.jointCount.get())
                return joints->data + cluster.jointStart.get() + j;
        }
    }
    return nullptr;
}

} // namespace

xModelVisibility::Part* xModelVisibility::GetPartVisibility(uint8_t part)
{
    for (int i = 0; i < visCount; ++i)
    {
        if (visParts[i].partIndex == part)
            return &visParts[i];
    }
    if (visCount >= 16)
        return nullptr;
    // A new entry starts with no bits set, and the next xModelUpdatePartsVis drops it unless the
    // caller sets some. That function also moves entries, so the returned pointer should not be
    // kept across it.
    visParts[visCount] = Part{part, 0};
    return &visParts[visCount++];
}

void xModelInstance::RefInstanceAnimation::Clear(uint16_t instance)
{
    forUseByMemPool = next = nextAnim = lastAnim = nullptr;
    // Packs the fields: instance 5 gives 0xFFFC0000 | 0x14 | 0x2 = 0xFFFC0016.
    bits = (0x3FFFu << 18) | (uint32_t{instance} << 2) | 2u;
    time = 0.0f;
    animFile = nullptr;
}

void xModelUpdate(xModelInstance* model, float dt)
{
    // Runs before the test below, so reference-model animations advance even on a model without a
    // player.
    xAnimPlayUpdateRefModels(model, dt);
    if (!model->Anim || !(model->Flags & xModel_Animate))
        return;
    const bool transitions = model->Flags & xModel_Transitions;
    if (transitions)
        xAnimPlayChooseTransition(model->Anim);
    xAnimPlayUpdate(model->Anim, dt, transitions);
}

void xModelEvalSingle(xModelInstance* model)
{
    if (!(model->Flags & xModel_Evaluate) || !model->Anim)
        return;
    xAnimPlayEval(model->Anim, &model->visModel);
    xModelUpdatePartsVis(model);
}

void xModelEval(xModelInstance* model)
{
    // An early return in there does not stop the reference-model poses that follow.
    xModelEvalSingle(model);
    if (model->referenceAnimations)
        xAnimPlayEvalRefModels(model);
}

void xModelUpdatePartsVis(xModelInstance* model)
{
    xModelVisibility& vis = model->visModel;
    if (vis.visCount == 0 || vis.disableVisibilityAnim)
        return;
    // Parts change in the primary scene; without a renderer model or a scene
    // only the states move on.
    Graphics::Scene* scene = World::WorldPrivate::primaryScene;
    Graphics::Model* render = scene ? model->renderModel : nullptr;
    for (int i = 0; i < vis.visCount;)
    {
        xModelVisibility::Part& part = vis.visParts[i];
        uint8_t mask = part.stateMask;
        // A show request (0x10) overrides both kinds of hiding. For 0x04 the part is hidden and
        // the mask becomes 0x08; if the animation sets 0x04 again, 0x0C returns to 0x08 without a
        // second HidePart.
        if ((mask & 0x24) && !(mask & 0x10))
        {
            if (!(mask & 0x08) && render)
                render->HidePart(scene, part.partIndex);
            // Clears the animation's bits, which must be set anew for each update, but keeps 0x20,
            // so an owner's request lasts until the owner removes it.
            mask = static_cast<uint8_t>((mask & ~0x07) | 0x08);
        }
        else if (mask & 0x11)
        {
            if (!(mask & 0x02) && render)
                render->ShowPart(scene, part.partIndex);
            // Drops the hidden state and the animation's bits but keeps 0x10: a mask of 0x14
            // becomes 0x12.
            mask = static_cast<uint8_t>((mask & ~0x0D) | 0x02);
        }
        else if (mask & 0x08)
        {
            // Nothing asks for hiding any more, so a part hidden earlier (0x08) is shown again and
            // its entry ends.
            if (render)
                render->ShowPart(scene, part.partIndex);
            mask = 0;
        }
        else if (mask & 0x02)
            mask = 0;
        part.stateMask = mask;
        if (mask == 0)
            part = vis.visParts[--vis.visCount]; // the moved entry is examined next
        else
            ++i;
    }
}

int xModelGetBoneCount(const xModelInstance* model)
{
    const Graphics::Skeleton* skeleton = ModelSkeleton(model);
    return skeleton ? skeleton->GetTotalTransformCount() : 0;
}

int xModelGetMorphCount(const xModelInstance* model)
{
    const Graphics::Skeleton* skeleton = ModelSkeleton(model);
    return skeleton ? skeleton->GetMorphWeightTotal() : 0;
}

void xModelGetBoneMatNoScale(xMat4x3* out, const xModelInstance* model, int bone, const xMat4x3* base)
{
    // Taken by value, so out may be the same matrix as base or the model's Mat.
    const xMat4x3 placement = base ? *base : model->Mat;
    // Without a skeleton the count is 0, so a bone number from 0 up gives the placement.
    const Math::Matrix43* joint = bone < xModelGetBoneCount(model) ? BoneJoint(model, bone) : nullptr;
    if (!joint)
    {
        *out = placement;
        return;
    }
    xMat4x3 local;
    xMat4x3FromNGMatrix(&local, *joint);
    xMat4x3Mul(out, &local, &placement);
}

void xModelGetBoneMatNoScale(xMat4x3* out, const xModelInstance* model, int bone, const xVec3& offset)
{
    xModelGetBoneMatNoScale(out, model, bone, nullptr);
    xVec3 turned;
    // The offset is turned by the finished matrix, so it follows the bone's orientation and not
    // the world's axes.
    xMat3x3RMulVec(&turned, out, &offset);
    out->pos += turned;
}

xVec3 xModelGetBoneLocationNoScale(const xModelInstance* model, int bone)
{
    xMat4x3 m;
    xModelGetBoneMatNoScale(&m, model, bone, nullptr);
    return m.pos;
}

void xModelGetBoneMatScaled(xMat4x3* out, const xModelInstance* model, int bone)
{
    xMat4x3 base = model->Mat;
    // Scale.x alone decides: a scale of (0, 2, 2) leaves the matrix unscaled. The scale goes into
    // the base, so it also stretches the bone's distance from the model's origin.
    if (model->Scale.x != 0.0f)
        xMat3x3MulScaleC(&base, &model->Mat, model->Scale.x, model->Scale.y, model->Scale.z);
    xModelGetBoneMatNoScale(out, model, bone, &base);
}
