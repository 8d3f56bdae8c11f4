// The model duties of the scene steps.
#include "Game/Entities/zModelScene.h"

#include "Core/x/xBase.h"
#include "Core/x/xOGModel.h"
#include "Game/Frame/zSceneSteps.h"

#include <cmath>

namespace {

constexpr uint32_t kRTTID_FloatingCollectible = 109; // culled at the scene's fixed distance

// The object's model for update culling: its position and the squared cull
// distance of its first renderable's level of detail, 10 beyond its reach.
bool zModelCull(xBase* object, xVec3* position, float* distanceSquared)
{
    auto* entity = dynamic_cast<World::xOGEntity*>(object);
    World::xOGModel* model = entity ? entity->ogModel.data : nullptr;
    if (!model || !model->GetPrototype())
        return false;
    *position = model->Mat.pos;
    if (!distanceSquared)
        return true;
    *distanceSquared = 0.0f;
    const Graphics::Model* render = model->GetRenderModel();
    if (object->typeID != kRTTID_FloatingCollectible && render && render->renderableCount > 0)
    {
        const float reach = 10.0f + std::sqrt(render->GetRenderable(0)->lodData.w());
        *distanceSquared = reach * reach;
    }
    return true;
}

} // namespace

void zModelInstallSceneDuties()
{
    zSceneInstallDuty(SCENE_DUTY_INIT_MODEL_POOL, SCENE_OWNER_RENDER, [](zScene*, float) { xModelPoolInit(); });
    zSceneInstallDuty(SCENE_DUTY_SETUP_MODEL_SYSTEM, SCENE_OWNER_RENDER,
                      [](zScene*, float) { World::xOGModel::SceneSetup(); });
    zSceneInstallDuty(SCENE_DUTY_UPDATE_ANIMATION_LOD, SCENE_OWNER_RENDER,
                      [](zScene*, float dt) { xModelInstance::UpdateReferenceAnimationLODFPS(dt); });
    g_sceneCalls.cullModel = zModelCull;
}
