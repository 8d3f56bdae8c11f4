// The hero's puck launcher over the world's projectile manager.
#include "Game/Hero/zQXProjectileManager.h"

#include "Core/x/xMath3.h"
#include "Core/x/xOGModel.h"
#include "Core/x/xRecordFinite.h"
#include "Core/x/xStrHash.h"
#include "Core/x/xUIDMgr.h"
#include "Engine/World/EntityManager.h"
#include "Engine/World/World.h"
#include "Game/Hero/zQXPlayer.h"
#include "Game/Services/zWorldObjectCombat.h"
#include "Schema/Sext/Projectiles.h"

#include <numbers>

const char* zQXProjectileManager::PuckAssetName(int powerupState)
{
    switch (powerupState)
    {
    case ePowerup_Puck:
        return "TumbelZunt_Puck_Powerup_Ref";
    case ePowerup_Tumbelbuff:
        return "TumbelZunt_Puck_Tumbelbuff_Ref";
    default:
        return "TumbelZunt_Puck_Basic_Ref";
    }
}

bool zQXProjectileManager::GeneratePlayerPuck(zPlayer* player)
{
    const World::xOGModel* model = player ? player->Model() : nullptr;
    if (!model)
        return false;
    xVec3 offset = model->Mat.up * 0.5f + model->Mat.at * 0.9f;
    xVec3 direction = model->Mat.at;
    return GeneratePlayerPuck(player, direction, offset);
}

bool zQXProjectileManager::GeneratePlayerPuck(zPlayer* player, xVec3& direction, xVec3& offset)
{
    const World::xOGModel* model = player ? player->Model() : nullptr;
    if (!model)
        return false;
    if (g_worldObjectCombat->NumActiveProjectiles(kPuckProjectileType) > kMaxActivePucks)
        return false;

    xMat4x3 launch = model->Mat;
    launch.pos += offset;

    const auto* hero = dynamic_cast<const zQXPlayer*>(player);
    const char* name = PuckAssetName(hero ? hero->powerupState : ePowerup_None);
    const World::EntityManager* manager = World::GetEntityManager();
    const uint64_t uid = xUIDMgrFindUID(xStrHash(name));
    World::EntityHandleBase* handle = manager ? manager->FindHandle(uid) : nullptr;
    const auto* asset = manager ? static_cast<const Sext::ProjectileAsset*>(
                                      manager->FindAssetOfType(uid, kRTTID_ProjectileAsset))
                                : nullptr;
    // Without the puck asset there is no speed to read and nothing to emit:
    // the launch is refused.
    if (!handle || !asset)
        return false;
    // A speed, time or size of no finite number would send the puck nowhere.
    if (!xRecordFinite("ProjectileAsset", uid, *asset, "the launch is refused", OSReportOncePerCause))
        return false;

    zProjectileLaunchData data;
    data.SetupLaunchToDirection(launch, direction, asset->launchSpeed.get());
    g_worldObjectCombat->EmitProjectile(handle, data, player);
    return true;
}

bool zQXProjectileManager::GeneratePlayerPuckSalvo(zPlayer* player, int count, float spreadDegrees, float spacing)
{
    const World::xOGModel* model = player ? player->Model() : nullptr;
    if (!model)
        return false;
    const float spread = spreadDegrees * std::numbers::pi_v<float> / 180.0f;
    const float half = static_cast<float>(count - 1) * 0.5f;
    // The side row (x axis) is the way a positive turn about y leans the
    // forward axis, so the pucks' directions and offsets fan out together.
    const xVec3 side = model->Mat.left;
    xVec3 direction{};
    direction.receiveRotationY(model->Mat.at, -spread * half);
    xVec3 offset = model->Mat.at * 1.45f - side * (spacing * half);
    offset.y += 0.5f;

    bool all = true;
    for (int i = 0; i < count; ++i)
    {
        xVec3 shot = direction;
        xVec3 from = offset;
        all = GeneratePlayerPuck(player, shot, from) && all;
        const xVec3 turned = direction;
        direction.receiveRotationY(turned, spread);
        offset += side * spacing;
    }
    return all;
}
