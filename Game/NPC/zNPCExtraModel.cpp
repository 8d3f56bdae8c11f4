// An NPC's extra model: made at attach, placed by its owner, drawn scaled.
#include "Game/NPC/zNPCExtraModel.h"

#include "Core/x/xOGModel.h"
#include "Core/x/xOGModelUpdater.h"
#include "Game/NPC/zNPCBase.h"
#include "Game/NPC/zNPCEntity.h"

// Keeps a second model between attach and detach and writes a current matrix and scale into it
// each time it is drawn. SetModel has to come before Attached, which makes a model only from the
// asset stored here. AllAttached then fills in whichever of matrix and scale was not given, and
// Reset goes back to those initial values.
void zNPCExtraModel::SetModel(const World::ModelInstanceAsset* asset, const xMat4x3* mat, const xVec3* scale)
{
    modelInstanceAsset = asset;
    matSet = mat != nullptr;
    if (mat)
        initialMatrix = *mat;
    scaleSet = scale != nullptr;
    if (scale)
        initialScale = *scale;
}

void zNPCExtraModel::Attached(const zNPCStatus*)
{
    if (modelInstanceAsset && !modelRenderData)
        modelRenderData =
            World::xOGModel::Create(*modelInstanceAsset, World::ModelInstanceArticle::eDontCastShadow);
    if (modelRenderData)
    {
        // The component places the model itself every frame it is drawn.
        modelRenderData->UpdaterSwitch(&World::g_modelUpdateNone, nullptr);
        modelRenderData->Show();
    }
    enabled = true;
    paused = false;
}

void zNPCExtraModel::Detached(zNPCStatus*)
{
    if (modelRenderData)
        modelRenderData->DeferDestroy();
    modelRenderData = nullptr;
    // With the asset forgotten, another attach makes no model until SetModel is called again.
    modelInstanceAsset = nullptr;
    matSet = scaleSet = enabled = paused = false;
}

void zNPCExtraModel::Reset(const zNPCStatus*)
{
    curMatrix = initialMatrix;
    curScale = initialScale;
}

void zNPCExtraModel::AllAttached()
{
    const zNPCEntity* body = owner ? owner->npcEntity : nullptr;
    const World::xOGModel* bodyModel = body ? body->Model() : nullptr;
    if (!matSet)
        initialMatrix = bodyModel ? bodyModel->Mat : g_I3;
    if (!scaleSet)
        initialScale = body ? body->modelScale : xVec3{1.0f, 1.0f, 1.0f};
    curMatrix = initialMatrix;
    curScale = initialScale;
}

void zNPCExtraModel::Render()
{
    if (!enabled || paused || !modelRenderData)
        return;
    // Built afresh from curMatrix on each draw, so the scale does not pile up from frame to frame.
    // A scale of (2, 1, 1) doubles the left row alone; the position is not scaled.
    xMat4x3& m = modelRenderData->Mat;
    m.left = curMatrix.left * curScale.x;
    m.up = curMatrix.up * curScale.y;
    m.at = curMatrix.at * curScale.z;
    m.pos = curMatrix.pos;
    modelRenderData->UpdateRender();
}
