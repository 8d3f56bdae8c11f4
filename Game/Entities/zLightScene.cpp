// The light duties of the scene steps.
#include "Game/Entities/zLightScene.h"

#include "Core/x/xLight.h"
#include "Core/x/xST.h"
#include "Engine/Entities/ModelEntities.h"
#include "Engine/Graphics/Scene.h"
#include "Engine/Util/RTTID.h"
#include "Engine/World/EntityManager.h"
#include "Engine/World/World.h"
#include "Game/Frame/zSceneSteps.h"

namespace {

// The first live light-kit scene of the loaded entities; null when there is none.
World::LightKitSceneEntity* FirstLightKitScene()
{
    World::EntityManager* entities = World::GetEntityManager();
    if (!entities)
        return nullptr;
    for (World::EntityHandleBase& handle : entities->Handles())
    {
        if (handle.entity && Util::IsType(handle.typeID, World::RTTID_LIGHTKITSCENE))
            return static_cast<World::LightKitSceneEntity*>(handle.entity);
    }
    return nullptr;
}

// The primary render scene's kit slots take the light-kit scene's kits.
void ApplyLightKitScene(const World::LightKitSceneEntity& kits)
{
    if (!World::WorldPrivate::primaryScene)
        return;
    const Graphics::LightKitData* data[World::LightKitSceneEntity::kSlots] = {};
    kits.GetKits(data);
    World::WorldPrivate::primaryScene->ApplyLightKitScene(data);
}

void UnapplyLightKitScene()
{
    if (World::WorldPrivate::primaryScene)
        World::WorldPrivate::primaryScene->UnapplyLightKitScene();
}

} // namespace

void zLightInstallSceneDuties()
{
    zSceneInstallDuty(SCENE_DUTY_START_LIGHT_LINKS, SCENE_OWNER_LIGHTING, [](zScene*, float) { xLightResolveLinks(); });
    zSceneInstallDuty(SCENE_DUTY_SETUP_LIGHTS, SCENE_OWNER_LIGHTING, [](zScene*, float) {
        const int records = xSTAssetCountByType(xLightEnt::kType);
        xLightSceneSetup(records > 0 ? static_cast<uint32_t>(records) : 0u);
    });
    zSceneInstallDuty(SCENE_DUTY_UPDATE_LIGHTS, SCENE_OWNER_LIGHTING, [](zScene*, float dt) { xLightUpdateAll(dt); });
    zSceneInstallDuty(SCENE_DUTY_EXIT_LIGHTS, SCENE_OWNER_LIGHTING, [](zScene*, float) { xLightSceneExit(); });
    // The level's first light-kit scene lights the renderables that name no kit
    // of their own: applied when the scene starts, taken back, reset and applied
    // again at its reset, taken back at its exit.
    zSceneInstallDuty(SCENE_DUTY_START_LIGHT_KIT, SCENE_OWNER_LIGHTING, [](zScene*, float) {
        if (World::LightKitSceneEntity* kits = FirstLightKitScene())
            ApplyLightKitScene(*kits);
    });
    zSceneInstallDuty(SCENE_DUTY_RESET_LIGHT_KIT, SCENE_OWNER_LIGHTING, [](zScene*, float) {
        if (World::LightKitSceneEntity* kits = FirstLightKitScene())
        {
            UnapplyLightKitScene();
            kits->Reset();
            ApplyLightKitScene(*kits);
        }
    });
    zSceneInstallDuty(SCENE_DUTY_EXIT_LIGHT_KIT, SCENE_OWNER_LIGHTING, [](zScene*, float) {
        if (FirstLightKitScene())
            UnapplyLightKitScene();
    });
}
