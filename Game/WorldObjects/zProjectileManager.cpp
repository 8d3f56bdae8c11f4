// The stand-in projectile manager: live projectiles counted by type and lifetime.
#include "Game/WorldObjects/zProjectileManager.h"

#include "Engine/World/EntityManager.h"
#include "Game/Services/zWorldObjectCombat.h"
#include "Schema/Sext/Projectiles.h"

#include <algorithm>

void zProjectileManager::Emit(const World::EntityHandleBase* asset)
{
    // The record was checked against its blob when it loaded.
    const auto* record = asset && asset->typeID == kRTTID_ProjectileAsset
                             ? static_cast<const Sext::ProjectileAsset*>(
                                   const_cast<World::EntityHandleBase*>(asset)->BlobData())
                             : nullptr;
    if (!record)
        return;
    const bool finite = record->lifetimeType.get() == Sext::eLifetimeType::e_Lifetime_Finite;
    live_.push_back({static_cast<int32_t>(record->projectileUnion.type.get()),
                     finite ? std::max(record->lifetime.Finite.lifetime.get(), 0.0f) : -1.0f});
}

int zProjectileManager::GetNumActiveProjectiles(int32_t type) const
{
    return static_cast<int>(std::count_if(live_.begin(), live_.end(), [type](const Live& p) { return p.type == type; }));
}

void zProjectileManager::Timestep(float dt)
{
    for (Live& p : live_)
    {
        if (p.lifeLeft >= 0.0f)
            p.lifeLeft = p.lifeLeft > dt ? p.lifeLeft - dt : 0.0f;
    }
    std::erase_if(live_, [](const Live& p) { return p.lifeLeft == 0.0f; });
}
