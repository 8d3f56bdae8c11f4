// The live projectile (zProjectile): not a scene object but a block of the
// projectile manager's factory, launched by a player, an NPC or a spawner.
// The base flies as a plain physics projectile: it ages against its asset's
// lifetime (with a timeout effect shortly before the end), bounces with an
// effect at each contact, leaves at most one decal, and explodes on timeout or
// on contact when its asset says so; the kinds with behaviour of their own
// override its virtual operations. Its render and physics parts are embedded.
#pragma once

#include "Core/x/xMath3.h"
#include "Core/x/xVec3.h"
#include "Core/x/zSoundAsset.h"
#include "Game/Combat/zCombatDamage.h"
#include "Game/Services/zWorldObjectCombat.h"
#include "Game/WorldObjects/zProjectileBody.h"
#include "Schema/Sext/Events.h"
#include "Schema/Sext/Projectiles.h"

#include <cstdint>

namespace FX {
class zFXSpawn;
}
namespace Memory {
class Factory;
}
namespace System {
class JsonWriter;
}

// The object a projectile asset is in the scene: it only makes the asset
// findable (no behaviour of its own).
class zProjectileAssetWrap : public World::xOGEntity
{
public:
    explicit zProjectileAssetWrap(World::EntityHandleBase* handle) : xOGEntity(handle) {}
    static World::Entity* Create(World::EntityHandleBase* handle, Sext::ProjectileAsset* asset);

    const Sext::ProjectileAsset* asset = nullptr;
};

class zProjectile
{
public:
    // How far off the surface a decal is cast from, and an explosion's push.
    static constexpr float kDecalOffset = 0.5f;
    static constexpr float kExplosionAwayKnockback = 5.0f;
    static constexpr float kExplosionUpKnockback = 3.0f;

    zProjectile();
    virtual ~zProjectile() = default;

    // A projectile of the asset kind's class in a block of the factory, with
    // its id; null when the factory has no block.
    static zProjectile* Allocate(Sext::eProjectileType kind, uint32_t id, Memory::Factory& factory);

    // The effect and decal templates the asset names (of the right types).
    virtual void FindAssetFX();
    virtual void Initialize(World::EntityHandleBase* assetHandle, const zProjectileLaunchData& launch, xBase* owner);
    virtual void Cleanup();
    virtual void Update(float dt);
    virtual bool ReadyForCleanup() { return projectileDied; }
    // A contact (from the body's listener, or a player's or NPC's own).
    virtual void ProcessCollision(const ProjectileCollisionDetails& details);
    virtual void Explode();
    virtual bool IsExplosive() const;
    virtual float GetExplosiveDamage() const;
    virtual void Kill() {}
    virtual bool ComputeTargetLaunchVector(const xMat4x3& mat, const xVec3& targetPos, const xVec3& targetVel,
                                           float speed, xVec3& out);
    virtual Sext::eHitSource GetHitSource() const { return Sext::eHitSource::eHitSourceGENERAL; }
    virtual Sext::eHitSource GetExplosionHitSource() const { return Sext::eHitSource::eHitSourceEXPLOSION; }
    // The target of its explosion's hits (the rolling bomb's hit the
    // environment).
    virtual zHitTarget ExplosionHitTarget() const { return zHT_GENERAL; }
    virtual bool IsSpawnInProgress();
    virtual void OnSpawnComplete() {}
    // The kind's own part of the state dump (nothing for the base).
    virtual void DumpKind(System::JsonWriter&) const {}

    // Dies at once: hidden and taken out of every collision (pucks, bombs).
    void SetToDie();
    // The render part's position.
    const xVec3& GetPos() const { return renderEntity.matrix.pos; }
    bool Finite() const;
    bool Explodes() const;
    // Sets up the render and physics parts and the sounds from the asset with
    // the launch data's layer and model, launched at `velocity`.
    void SetupParts(const zProjectileLaunchData& launch, const xVec3& velocity);
    // Whether a pooled effect no longer plays (or there is none).
    static bool EffectDone(const FX::zFXSpawn* spawn);
    // A pooled copy of `templ` at `at` for `user`, returned to the pool at its
    // end; null when the pool is empty.
    static FX::zFXSpawn* StartEffectAt(xBase* templ, const xMat4x3& at, const char* user = "zProjectile");
    // The placed "FX Spawn Script" of a uid, or null (0, unknown or another type).
    static xBase* FindSpawnScript(uint64_t uid);

    zProjectile* nextProjectile = nullptr;
    bool updateEnabled = true;
    bool projectileDied = false;
    bool projectileCollided = false;
    bool decalCast = false;
    ProjectileType projectileType = BASE;
    const Sext::ProjectileAsset* projectileAsset = nullptr;
    uint32_t projectileID = 0;
    float currentAge = 0.0f;
    xBase* timeoutFXAsset = nullptr; // a placed effect script
    xBase* explosionFXAsset = nullptr; // a placed effect script
    xBase* bounceFXAsset = nullptr; // a placed effect script
    xBase* muzzleFXAsset = nullptr; // a placed effect script
    xBase* decalGenerator = nullptr; // a decal generator (type 65)
    FX::zFXSpawn* timeoutFXScriptSpawnPoint = nullptr;
    FX::zFXSpawn* explosionFXScriptSpawnPoint = nullptr;
    FX::zFXSpawn* bounceFXScriptSpawnPoint = nullptr;
    FX::zFXSpawn* muzzleFXScriptSpawnPoint = nullptr;
    zSoundSourcesPhysics soundSourcesPhysics;
    xBase* owner = nullptr;
    zProjectileEntity renderEntity;
    zProjectileHavok physicsEntity;
    bool projectileSpawnComplete = false;
    // The lifetime the update ages against: the asset's, or a kind's own (the
    // rolling bomb's fuse); the record is read in place and never written.
    float lifetime = 0.0f;
};
