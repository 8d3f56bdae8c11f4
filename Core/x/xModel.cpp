// The model calls of the animation: update, evaluation and the counts of the
// skeleton that the player is sized by.
#include "Core/x/xModel.h"

#include "Core/x/xAnimPlay.h"
#include "Engine/Graphics/Model.h"
#include "Engine/Graphics/Skeleton.h"

namespace {

const Graphics::Skeleton* ModelSkeleton(const xModelInstance* model)
{
    if (!model || !model->renderModel || !model->renderModel->modelProto)
        return nullptr;
    return model->renderModel->modelProto->skeleton;
}

} // namespace

void xModelUpdate(xModelInstance* model, float dt)
{
    if (!model->Anim || !(model->Flags & xModel_Animate))
        return;
    const bool transitions = model->Flags & xModel_Transitions;
    if (transitions)
        xAnimPlayChooseTransition(model->Anim);
    xAnimPlayUpdate(model->Anim, dt, transitions);
}

void xModelEvalSingle(xModelInstance* model)
{
    if ((model->Flags & xModel_Evaluate) && model->Anim)
        xAnimPlayEval(model->Anim, &model->visModel);
}

void xModelEval(xModelInstance* model)
{
    xModelEvalSingle(model);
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
