// The light duties of the scene steps.
#include "Game/Entities/zLightScene.h"

#include "Core/x/xLight.h"
#include "Core/x/xST.h"
#include "Game/Frame/zSceneSteps.h"

void zLightInstallSceneDuties()
{
    zSceneInstallDuty(SCENE_DUTY_START_LIGHT_LINKS, SCENE_OWNER_LIGHTING, [](zScene*, float) { xLightResolveLinks(); });
    zSceneInstallDuty(SCENE_DUTY_SETUP_LIGHTS, SCENE_OWNER_LIGHTING, [](zScene*, float) {
        const int records = xSTAssetCountByType(xLightEnt::kType);
        xLightSceneSetup(records > 0 ? static_cast<uint32_t>(records) : 0u);
    });
    zSceneInstallDuty(SCENE_DUTY_UPDATE_LIGHTS, SCENE_OWNER_LIGHTING, [](zScene*, float dt) { xLightUpdateAll(dt); });
    zSceneInstallDuty(SCENE_DUTY_EXIT_LIGHTS, SCENE_OWNER_LIGHTING, [](zScene*, float) { xLightSceneExit(); });
}
