// The entity effects' duties of the scene steps.
#include "Game/Entities/zFFXScene.h"

#include "Core/x/xEnt.h"
#include "Core/x/xFFX.h"
#include "Game/Frame/zSceneSteps.h"

void zFFXInstallSceneDuties()
{
    zSceneInstallDuty(SCENE_DUTY_INIT_EFFECT_AND_SHAKE_SLOTS, SCENE_OWNER_ENTITIES, [](zScene*, float) {
        xFFXPoolInit(kSceneEffectRecords);
        xFFXShakePoolInit(kSceneShakes);
    });
}
