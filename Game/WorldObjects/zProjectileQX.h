// The projectile kinds with behaviour of their own: the puck
// (zProjectileQXPuck), fired by the hero's puck launcher and by NPC turrets,
// which flies flat, can home in on enemies, damages what it hits, is turned
// back by a spinning target and dies on a bounce steeper than 60 degrees; and
// the clarinet note (zProjectileQXClarinet), which steers towards where the
// first player is heading and hurts a player it touches.
#pragma once

#include "Game/WorldObjects/zProjectile.h"

class zNPCBase;
class zPuckReflector;
class zQXPlayer;

// The event a homing puck sends its target and every generic NPC near it
// (parameter: a pointer to the puck's id).
constexpr uint32_t kEventPuckIncoming = 0x12A4F7D7;

// The index a uniformly random 32-bit value picks among `count` candidates
// (value x 2^-32 x count, truncated), never past the last.
int zProjectileRandomIndex(uint32_t random, int count);

class zProjectileQXPuck : public zProjectile
{
public:
    enum ePuckType : int32_t
    {
        PLAYER_PUCK = 0,
        PLAYER_TUMBELBUFF_PUCK = 1,
        PLAYER_POWERUP_PUCK = 2,
        TURRET_PUCK = 3,
    };

    static constexpr float npcAwareRadius = 4.0f;
    static constexpr unsigned dbtw_QX_ProjectilePuck_yAngleDestroy = 60; // degrees
    static constexpr float kHomingLength = 15.0f;
    static constexpr float kHomingTurnRate = 0.523599f; // radians a second
    static constexpr float kAppearDelay = 0.05f;         // seconds
    static constexpr float kIgnoreReflectionTime = 0.1f; // seconds

    zProjectileQXPuck() { projectileType = QX_PUCK; }

    void Initialize(World::EntityHandleBase* assetHandle, const zProjectileLaunchData& launch, xBase* owner) override;
    void Cleanup() override;
    void Update(float dt) override;
    void ProcessCollision(const ProjectileCollisionDetails& details) override;
    void Kill() override;
    Sext::eHitSource GetHitSource() const override;
    bool IsSpawnInProgress() override;
    void DumpKind(System::JsonWriter& json) const override;

    // A platform, simple object or tiki that has a destructible.
    static bool DestructibleCheck(const xBase* object);
    // The initialisation for a puck an NPC's body fires: it leaves on no
    // layer and takes the projectiles' layer once launched.
    void InitForSpawn(World::EntityHandleBase* assetHandle, const zProjectileLaunchData& launch, xBase* owner);
    // The half-angle (degrees) of the homing cone of a puck type.
    static float HomingHalfAngle(ePuckType type);

    ePuckType puckType = PLAYER_PUCK;
    zNPCBase* homingTarget = nullptr;
    xBase* activeFXAsset = nullptr;
    FX::zFXSpawn* activeFXSpawn = nullptr;
    bool reverseMode = false;
    float ignoreReflectionTimer = 0.0f;
    float appearDelayTimer = 0.0f;
    xVec3 desiredVelocity{};
    bool readyToProcessCollision = false;

private:
    const Sext::QX_Puck_Custom_Params& Params() const { return projectileAsset->projectileUnion.u.QX_Puck; }
    void Home(float dt);
    // A reflector struck at `normal`: true when its aim lies within half its
    // yaw range of the plain bounce and the puck now flies along it.
    bool Reflect(zPuckReflector& reflector, const xVec3& velocity, const xVec3& normal);
    // The new owner hears it has one more projectile, the old one one fewer.
    void ChangeOwner(xBase* to);
};

class zProjectileQXClarinet : public zProjectile
{
public:
    static constexpr float kSteer = 12.0f; // acceleration towards the target
    static constexpr float kLift = 10.0f;  // upward acceleration

    zProjectileQXClarinet() { projectileType = QX_CLARINET; }

    void Initialize(World::EntityHandleBase* assetHandle, const zProjectileLaunchData& launch, xBase* owner) override;
    void Cleanup() override;
    void Update(float dt) override;
    void ProcessCollision(const ProjectileCollisionDetails& details) override;

    xBase* activeFXAsset = nullptr;
    FX::zFXSpawn* activeFXSpawn = nullptr;
    xVec3 targetPos{};
};

// The rolling bomb (zProjectileQXBombNPC), launched by NPCs: a fuse that turns
// green, yellow and red by age, immunity to attacks for its first second, a
// sinking death half a second after it rolls into quicksand, and an explosion
// on enemies, spawned projectiles and harmful surfaces. The hero can mount it
// (the hero's bombLink names it) and roll it with the stick.
class zProjectileQXBombNPC : public zProjectile
{
public:
    enum FXStage
    {
        FX_INIT = 0,
        FX_GREEN = 1,
        FX_GREEN_EXIT_TRANSITION = 2,
        FX_YELLOW = 3,
        FX_YELLOW_EXIT_TRANSITION = 4,
        FX_RED = 5,
        FX_RED_EXIT_TRANSITION = 6,
    };
    enum MountState
    {
        MOUNT_NONE = 0,
        MOUNT_MOUNTING = 1,
        MOUNT_ATTACHED = 2,
    };

    static constexpr float dbtw_Bomb_QuicksandLife = 0.5f; // seconds
    static constexpr float dbtw_Bomb_LinearDamp = 0.7f;
    static constexpr float kAttackImmunity = 1.0f; // seconds
    static constexpr float kMaxAngularVelocity = 10.0f;
    static constexpr float kSinkRadius = 0.05f;
    static constexpr uint32_t kSurfaceQuicksand = 7;
    static constexpr float kMountedAngDamping = 0.05f;
    static constexpr float kRidingHeight = 0.6f;
    static constexpr float kStickTorque = 40000.0f;
    static constexpr float kMovementTolerance2 = 0.010000001f; // squared

    zProjectileQXBombNPC() { projectileType = QX_BOMBNPC; }

    void Initialize(World::EntityHandleBase* assetHandle, const zProjectileLaunchData& launch, xBase* owner) override;
    void Cleanup() override;
    void Update(float dt) override;
    void ProcessCollision(const ProjectileCollisionDetails& details) override;
    Sext::eHitSource GetExplosionHitSource() const override
    {
        return Sext::eHitSource::eHitSourceQX_PROJECTILE_NPC_BOMB_EXPLOSION;
    }
    zHitTarget ExplosionHitTarget() const override { return zHT_ENV; }
    void Explode() override;
    void DumpKind(System::JsonWriter& json) const override;

    // An attack hit the bomb: after its first second it explodes.
    void CombatDamageCB(xEnt* attacker, Sext::eHitSource source);
    void UpdateFXStage();
    void RollByStick(float dt);

    // The hero starts to mount it (its bombLink already names the bomb): the
    // bomb spins more freely and remembers the hero's facing as its rolling
    // direction. Getting off clears the hero's bombLink and the damping.
    void MountedBomb();
    void UnMountedBomb();
    // Where the rider stands: 0.6 above the bomb's centre; a point within 0.1
    // of it is within the movement tolerance.
    xVec3 GetPlayerPosition() const;
    bool IsWithinMovementTolerance(const xVec3& p) const;
    // The hero whose bombLink is this bomb, or null.
    zQXPlayer* Rider() const;

    float quicksandTimer = -1.0f;
    float attackTimer = 0.0f;
    FXStage fxStage = FX_INIT;
    xBase* activeFXAsset[3] = {};
    FX::zFXSpawn* activeFXSpawn = nullptr;
    float yellowStateTime = 0.0f;
    float redStateTime = 0.0f;
    MountState mountState = MOUNT_NONE;
    xVec3 lastAngSpeed{};
    xVec3 lastMovementDir{};
    float unmountedAngDamping = 0.0f;
};

// The events a rolling bomb sends its owner (no parameters).
constexpr uint32_t kEventBombLaunched = 0xF9E57B0F;
constexpr uint32_t kEventBombRemoved = 0x7B8191F4;
