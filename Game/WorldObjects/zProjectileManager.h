// The projectile manager (the game module 'PJTM', gProjectileManager): every
// live projectile in one 128 KB factory per scene, one active list per asset
// kind (newest first), launches (Emit) with their ids, the per-frame step that
// updates them and frees those that are done, and the scene's reset and exit
// that free them all.
#pragma once

#include "Engine/Memory/Factory.h"
#include "Game/Frame/zModule.h"
#include "Schema/Sext/Projectiles.h"

#include <cstdint>

class xBase;
class zProjectile;
class zTrigger;
struct zProjectileLaunchData;
namespace World {
class EntityHandleBase;
}
namespace System {
class JsonWriter;
}

// The events a projectile's owner hears (no sender, no parameters, FE_NO).
constexpr uint32_t kEventProjectileLaunched = 0x2D44415D;
constexpr uint32_t kEventProjectileRemoved = 0x00C8A50E;

class zProjectileManager : public zModule
{
public:
    static constexpr int kNumKinds = 10; // END_eProjectileType_ENUM
    static constexpr unsigned kFactoryBytes = 0x20000;
    static constexpr unsigned kFactoryPageSize = 8192;
    static constexpr uint32_t kLastCounter = 0xFFFFFE;

    static zProjectileManager* GetManagerInstance();

    // One projectile of the asset, owned by `owner`: its id, or 0 when the
    // handle names no projectile asset or the factory is full (the counter
    // advances all the same).
    uint32_t Emit(World::EntityHandleBase* assetHandle, const zProjectileLaunchData& launch, xBase* owner);
    static uint32_t sEmit(World::EntityHandleBase* assetHandle, const zProjectileLaunchData& launch, xBase* owner);
    // The kind in the top byte, the running counter in the low 24 bits.
    uint32_t GenerateNextProjectileID(int32_t kind);
    // The top byte; anything above 9 counts as 0.
    static int32_t GetTypeFromProjectileID(uint32_t id);
    zProjectile* FindProjectileFromID(uint32_t id) const;
    static zProjectile* sFindProjectileFromID(uint32_t id);
    int GetNumActiveProjectiles(int32_t kind) const;
    void AddToActiveList(int32_t kind, zProjectile* projectile);
    void RemoveFromActiveList(int32_t kind, zProjectile* projectile);
    // A live projectile of `owner` lies inside the trigger.
    bool InEntityTrigger(const xBase* owner, const zTrigger* trigger) const;

    // Each live projectile, kind by kind, newest first.
    template <class F>
    void ForEach(F&& visit) const
    {
        for (zProjectile* head : projectiles)
            for (zProjectile* p = head; p; p = Next(p))
                visit(p);
    }

    void ModulePrepUse() override;
    void ScenePostInit() override;
    void SceneReset() override;
    void SceneExit() override;
    void Timestep(float dt) override;

    // The "projectile" section of the state dump.
    void DumpState(System::JsonWriter& json) const;

    uint32_t nextProjectileID = 1;
    zProjectile* projectiles[kNumKinds] = {};
    static Memory::Factory factory;

private:
    static zProjectile* Next(const zProjectile* p);
    // Every projectile cleaned up and freed without a word to the owners.
    void FreeAll();
};

extern zProjectileManager gProjectileManager;

// The manager joins the game modules; the removal takes it out again.
void zProjectileManager_Startup();
void zProjectileManager_Remove();

// A kind read from an asset: one outside 0 to 9 counts as 0.
int32_t zProjectileKindOf(const Sext::ProjectileAsset& asset);
