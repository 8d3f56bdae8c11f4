// What combat asks of the world objects: the explosive object's damage, the
// state of hit buttons, and the projectiles whose bodies an attack or an NPC's
// body meets. The world objects install their own; until then the stand-in
// has no explosive object, no pressed or winding button and no projectile,
// and says so once at start-up.
#pragma once

#include "Game/Services/zProjectileLaunchData.h"
#include "Game/Services/zServiceSeam.h"

#include "Core/x/xMath3.h"
#include "Core/x/xVec3.h"
#include "Schema/Sext/Events.h"

#include <cstdint>
#include <functional>

class hkpWorldObject;
class xBase;
class xEnt;
class zProjectile;
struct zCombatDamageInfo;
enum zHitTarget : int32_t;
namespace World {
class EntityHandleBase;
}
namespace Sext {
struct SurfaceGamePlay;
}

// The class of a live projectile (zProjectile::projectileType), which code
// that meets one tests to recognise it.
enum ProjectileType : int32_t
{
    BASE = 0,
    QV_PLAYGROUND_LAUNCHABLE = 1,
    QV_PLAYGROUND_ROLLABLE = 2,
    QV_PLAYER_THROWABLE = 3,
    QX_PUCK = 4,
    QX_BOMBNPC = 5,
    QX_CLARINET = 6,
    WQ_GRENADE = 7,
    WQ_MISSILE = 8,
    HOMING = 9,
};

// One contact as a projectile sees it, filled for its ProcessCollision.
struct ProjectileCollisionDetails
{
    xBase* hitObject = nullptr;             // the object hit; null when it has no owner
    hkpWorldObject* havokHitObject = nullptr; // the physics object hit
    xVec3 contactPosition{};
    xVec3 contactNormal{};
    xVec3 projectileVelocity{}; // the projectile body's linear velocity (units a second)
    const Sext::SurfaceGamePlay* hitSurface = nullptr;
};

// The RTTIDs of the objects combat tells apart.
constexpr uint32_t kRTTID_ExplosiveObject = 119;
constexpr uint32_t kRTTID_ProjectileAsset = 87;
constexpr uint32_t kRTTID_HitButton = 154;

class zWorldObjectCombat
{
public:
    virtual ~zWorldObjectCombat() = default;

    // zExplosiveObject::CombatDamage: the explosive object (119) takes the hit.
    virtual void ExplosiveCombatDamage(xBase* /*explosive*/, const zCombatDamageInfo&) = 0;

    // zHitButton (154): pressed, winding back (IsWinding), and its buttonType.
    virtual bool HitButtonPressed(const xBase* /*button*/) = 0;
    virtual bool HitButtonIsWinding(const xBase* /*button*/) = 0;
    virtual int HitButtonType(const xBase* /*button*/) = 0;

    // zProjectileHavok::GetOwnerProjectile: the projectile of a projectile's
    // physics body (87); null when it has none.
    virtual zProjectile* Projectile(xBase* /*body*/) = 0;
    // zProjectileHavok::GetVelocity of that body.
    virtual xVec3 ProjectileVelocity(xBase* /*body*/) = 0;

    // zProjectileManager::sFindProjectileFromID: the live projectile of an id,
    // or null.
    virtual zProjectile* FindProjectileFromID(int /*id*/) = 0;

    // The projectile's projectileType, owner and GetPos().
    virtual int Type(const zProjectile*) = 0;
    virtual xBase* Owner(const zProjectile*) = 0;
    virtual xVec3 Position(const zProjectile*) = 0;
    // Its virtual ProcessCollision, IsExplosive, GetExplosiveDamage,
    // GetExplosionHitSource and Kill.
    virtual void ProcessCollision(zProjectile*, const ProjectileCollisionDetails&) = 0;
    virtual bool IsExplosive(zProjectile*) = 0;
    virtual float ExplosiveDamage(zProjectile*) = 0;
    virtual Sext::eHitSource ExplosionHitSource(zProjectile*) = 0;
    virtual void Kill(zProjectile*) = 0;
    // zProjectileQXBombNPC::CombatDamageCB: a rolling bomb (QX_BOMBNPC) hit by
    // a melee attack.
    virtual void RollingBombCombatDamage(zProjectile*, xEnt* /*attacker*/, Sext::eHitSource) = 0;

    // zProjectileManager::GetNumActiveProjectiles: the live projectiles of a
    // projectile type (Sext::eProjectileType).
    virtual int NumActiveProjectiles(int32_t /*type*/) = 0;
    // zProjectileManager::InEntityTrigger: a live projectile of the projectile
    // spawner (118) lies inside the entity trigger.
    virtual bool InEntityTrigger(xBase* /*spawner*/, xBase* /*trigger*/) = 0;
    // The position of each live projectile of the manager's active list for
    // the projectile type of `asset` (a projectile asset, 87) that was launched
    // from that asset.
    virtual void ForEachActiveProjectile(xBase* /*asset*/, const std::function<void(const xVec3&)>& /*visit*/) = 0;
    // zProjectileManager::sEmit: one projectile of the asset launched, owned
    // by `owner`.
    virtual void EmitProjectile(World::EntityHandleBase* /*asset*/, const zProjectileLaunchData&, xBase* /*owner*/) = 0;
    // sphere_damage: one sphere explosion queued that hurts players, objects
    // and NPCs within the radius and pushes them away from the centre and up.
    virtual void SphereDamage(xBase* /*source*/, const xVec3& /*centre*/, float /*radius*/, float /*playerDamage*/,
                              float /*objectDamage*/, float /*npcDamage*/, float /*awayKnockback*/,
                              float /*upKnockback*/, Sext::eHitSource, zHitTarget, uint32_t /*hitFlags*/,
                              const xVec3* /*normal*/) = 0;
};

// The stand-in: no explosive object, hit button or projectile.
class zWorldObjectCombatStandIn : public zWorldObjectCombat
{
public:
    void ExplosiveCombatDamage(xBase* /*explosive*/, const zCombatDamageInfo&) override {}
    bool HitButtonPressed(const xBase* /*button*/) override { return false; }
    bool HitButtonIsWinding(const xBase* /*button*/) override { return false; }
    int HitButtonType(const xBase* /*button*/) override { return 0; }
    zProjectile* Projectile(xBase* /*body*/) override { return nullptr; }
    xVec3 ProjectileVelocity(xBase* /*body*/) override { return {}; }
    zProjectile* FindProjectileFromID(int /*id*/) override { return nullptr; }
    int Type(const zProjectile*) override { return 0; }
    xBase* Owner(const zProjectile*) override { return nullptr; }
    xVec3 Position(const zProjectile*) override { return {}; }
    void ProcessCollision(zProjectile*, const ProjectileCollisionDetails&) override {}
    bool IsExplosive(zProjectile*) override { return false; }
    float ExplosiveDamage(zProjectile*) override { return 0.0f; }
    Sext::eHitSource ExplosionHitSource(zProjectile*) override { return Sext::eHitSource::eHitSourceEXPLOSION; }
    void Kill(zProjectile*) override {}
    void RollingBombCombatDamage(zProjectile*, xEnt* /*attacker*/, Sext::eHitSource) override {}
    int NumActiveProjectiles(int32_t /*type*/) override { return 0; }
    bool InEntityTrigger(xBase*, xBase*) override { return false; }
    void ForEachActiveProjectile(xBase*, const std::function<void(const xVec3&)>&) override {}
    void EmitProjectile(World::EntityHandleBase* /*asset*/, const zProjectileLaunchData&, xBase* /*owner*/) override {}
    void SphereDamage(xBase* /*source*/, const xVec3& /*centre*/, float /*radius*/, float /*playerDamage*/,
                      float /*objectDamage*/, float /*npcDamage*/, float /*awayKnockback*/,
                      float /*upKnockback*/, Sext::eHitSource, zHitTarget, uint32_t /*hitFlags*/,
                      const xVec3* /*normal*/) override
    {
    }
};

// The installed zWorldObjectCombat (the stand-in until one is installed).
inline zServiceSeam<zWorldObjectCombat, zWorldObjectCombatStandIn> g_worldObjectCombat{
    zSubsystems::worldObjects, "explosive objects, hit buttons and projectiles in combat"};
