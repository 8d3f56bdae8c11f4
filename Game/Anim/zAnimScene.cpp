// The animation pools of each scene.
#include "Game/Anim/zAnimScene.h"

#include "Core/x/xAnim.h"
#include "Core/x/xAnimFile.h"
#include "Core/x/xAnimEffects.h"
#include "Core/x/xAnimPlay.h"
#include "Engine/System/StandInReport.h"
#include "Game/Anim/zAnimEffectEvents.h"
#include "Game/Frame/zScene.h"
#include "Game/Frame/zSceneSteps.h"
#include "Game/NPC/zNPCManager.h"
#include "Platform/OS/OS.h"

namespace {

// Every player of the game has one layer with a blend partner.
constexpr uint32_t kScenePlayers = 50;

// Scene initialisation: the temporary pools cleared, the blobs' morph
// overrides forgotten and the scene's players.
void AnimSceneInit(zScene* scene, float)
{
    xAnimBlobMorphDataReset();
    xAnimTempTransitionInit(0);
    xAnimTempStateInit(0);
    xAnimPoolInit(&scene->mempool, kScenePlayers, 1, 1);
}

// The sound and effect events of the animations; the owner of every player
// (its Object) is the xEffectAttachIntf of the entity it animates.
zAnimEffectEvents s_events;

// The world's set-up: no (owner, state) has events running.
void AnimEffectsSceneInit(zScene*, float)
{
    InitAnimFXInstances();
}

// The systems' exit: every animation sound stopped.
void AnimSoundsSceneExit(zScene*, float)
{
    AnimationSoundsSceneExit();
}

// Once the scene's objects are filed: the temporary pools by its NPC count.
void AnimScenePools(zScene*, float)
{
    const uint32_t count = zAnimTempPoolCount();
    xAnimTempTransitionInit(count);
    xAnimTempStateInit(count);
}

} // namespace

uint32_t zAnimTempPoolCount()
{
    return 2 * zNPCManager::_FindNumberOfBases() + 48;
}

void zAnimInstallSceneDuties()
{
    zSceneInstallDuty(SCENE_DUTY_INIT_ANIMATION_TEMP_POOLS, SCENE_OWNER_ANIMATION, AnimSceneInit);
    zSceneInstallDuty(SCENE_DUTY_ANIMATION_POOLS, SCENE_OWNER_ANIMATION, AnimScenePools);
    zSceneInstallDuty(SCENE_DUTY_INIT_ANIMATION_EFFECTS, SCENE_OWNER_EFFECTS, AnimEffectsSceneInit);
    zSceneInstallDuty(SCENE_DUTY_EXIT_ANIMATION_SOUNDS, SCENE_OWNER_ANIMATION, AnimSoundsSceneExit);
    xAnimSetEffectServices(&s_events);
    if (xAnimEffectsStandIn())
        System::ReportStandIn("animation events", "qx: animations play without their sounds and effects (the "
                                                  "animation events are not built yet)\n");
}
