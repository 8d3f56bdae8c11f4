// Projectile spawners (type ProjectileSpawner): a placed emitter that
// launches projectiles of one projectile asset from a fixed point, on its own
// at a steady rate along a fixed direction while it is on, or once per
// "SpawnProjectile" event aimed at a target object. It keeps at most a given
// number of its projectiles alive (it owns them, so the projectile manager's
// launch and removal events count them), waits while something other than
// another spawner overlaps its spawn point, and can start an effect at each
// launch.
#pragma once

#include "Core/x/xBase.h"
#include "Core/x/xVec3.h"

#include <cstdint>

class hkpSimpleShapePhantom;
struct zProjectileLaunchData;
namespace Sext {
struct EventAny;
struct ProjectileSpawner;
struct SpawnProjectile;
} // namespace Sext
namespace System {
class JsonWriter;
}

// The spawner's events without a display name.
constexpr uint32_t kEventSpawnProjectile = 0x93119710;
constexpr uint32_t kEventSpawnerStart = 0xCEB27FB4;
constexpr uint32_t kEventSpawnerStop = 0xF0E19003;

class zProjectileSpawner : public World::xOGEntity
{
public:
    static constexpr uint32_t kType = 118;
    static constexpr float projectileSpawnRadius = 0.3f;

    explicit zProjectileSpawner(World::EntityHandleBase* handle) : xOGEntity(handle) {}
    ~zProjectileSpawner() override;

    static World::Entity* Create(World::EntityHandleBase* handle, Sext::ProjectileSpawner* asset);
    // The record kept, the projectile asset's handle, the launch vector
    // (the record's Euler angles turning +z, times its speed), then Reset.
    void Init(Sext::ProjectileSpawner* asset);
    // On as the record says, nothing queued or counted, and the spawn point's
    // phantom in the world when there is none yet.
    void Reset();
    // Automatic launching: the rate's launches queued while the spawn point is
    // clear, one launched a frame, within the live limit.
    void Update(float dt);
    int HandleEvent(xBase* from, uint32_t event, Sext::EventAny* params);
    // The launch effect, then the projectile with the spawner as its owner.
    void SpawnProjectile(zProjectileLaunchData& launch);
    // One projectile at a target: to hit it after the request's time, or
    // toward it at the asset's launch speed.
    void ProcessProjectileSpawnRequest(const Sext::SpawnProjectile* request);
    // Whether something other than another spawner's phantom overlaps the
    // spawn point (nothing without a phantom).
    bool SpawnPointBlocked() const;
    // The phantom out of the world and forgotten.
    void ReleasePhantom();

    // The spawner's part of the state dump's "projectile" section.
    void DumpSpawner(System::JsonWriter& json) const;

    bool isOn = false;
    Sext::ProjectileSpawner* spawnerAsset = nullptr;
    World::EntityHandleBase* projectileAssetHandle = nullptr;
    hkpSimpleShapePhantom* spawnPhantom = nullptr;
    uint32_t numSpawnedActive = 0; // live projectiles it owns
    uint32_t numQueued = 0;        // automatic launches due
    float elapsedTime = 0.0f;      // seconds toward the next automatic launch
    xVec3 launchVector{};          // direction x ProjectileVelocity
    xVec3 pos{};
};
