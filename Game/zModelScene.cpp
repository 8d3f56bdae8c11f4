// The model duties of the scene steps.
#include "Game/zModelScene.h"

#include "Core/x/xOGModel.h"
#include "Game/zSceneSteps.h"

void zModelInstallSceneDuties()
{
    // The lambdas fit the model functions to the common duty signature. This one and the next
    // ignore both arguments; the animation duty passes on the frame time.
    zSceneInstallDuty(SCENE_DUTY_INIT_MODEL_POOL, SCENE_OWNER_RENDER, [](zScene*, float) { xModelPoolInit(); });
    zSceneInstallDuty(SCENE_DUTY_SETUP_MODEL_SYSTEM, SCENE_OWNER_RENDER,
                      [](zScene*, float) { World::xOGModel::SceneSetup(); });
    zSceneInstallDuty(SCENE_DUTY_UPDATE_ANIMATION_LOD, SCENE_OWNER_RENDER,
                      [](zScene*, float dt) { xModelInstance::UpdateReferenceAnimationLODFPS(dt); });
}
