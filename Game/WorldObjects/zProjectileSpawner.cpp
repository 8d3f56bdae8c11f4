// Projectile spawners: the spawn point's phantom, automatic launching at the
// rate, launches at targets on request, the live count.
#include "Game/WorldObjects/zProjectileSpawner.h"

#include "Core/x/xBaseHavok.h"
#include "Core/x/xEffectAttachIntf.h"
#include "Core/x/xEvent.h"
#include "Core/x/xGameServices.h"
#include "Core/x/xMath3.h"
#include "Core/x/xOGModel.h"
#include "Engine/Physics/HavokWorld.h"
#include "Engine/System/StateDump.h"
#include "Engine/Util/RTTID.h"
#include "Engine/World/EntityManager.h"
#include "Game/Frame/zScene.h"
#include "Game/Services/zProjectileLaunchData.h"
#include "Game/WorldObjects/zProjectile.h"
#include "Game/WorldObjects/zProjectileManager.h"
#include "Platform/Physics/hkpCollectors.h"
#include "Platform/Physics/hkpPhantom.h"
#include "Schema/Sext/Events.h"
#include "Schema/Sext/Projectiles.h"

#include <cmath>

namespace {

// Ties the asset type name to Create, which builds a spawner from its asset. Launches then have
// two sources, the rate count in Update and the aimed requests that arrive as events. Both end in
// SpawnProjectile and both are held back by numSpawnedActive, which only the launched and removed
// events and Reset change.
Util::RTTID_CreateRegistration s_spawnerCreate(
    "ProjectileSpawner", &xBaseCreateEntry<Sext::ProjectileSpawner, &zProjectileSpawner::Create>);

int SpawnerEvent(xBase* from, xBase* to, uint32_t event, Sext::EventAny* params)
{
    // An object that isn't a spawner gets 1, the same answer HandleEvent gives for every event,
    // known or not.
    auto* spawner = xBaseCast<zProjectileSpawner>(to);
    return spawner ? spawner->HandleEvent(from, event, params) : 1;
}

xVec3 SpawnerVec(const Sext::vec3& v)
{
    return {v.x.get(), v.y.get(), v.z.get()};
}

// Whether a collidable belongs to a phantom that triggers and rays ignore.
bool IgnoredPhantom(const hkpCollidable* collidable)
{
    // The null tests come first because hkGetPhantom and hasProperty need a real collidable and
    // owner.
    const hkpWorldObject* object = collidable ? collidable->getOwner() : nullptr;
    return object && hkGetPhantom(collidable) && object->hasProperty(kHavokPropertyTrigger);
}

// Stops at the first overlapping pair unless both sides are such phantoms
// (another spawner's spawn point).
class hkSpawnerCdBodyPairCollector : public hkpCdBodyPairCollector
{
public:
    void addCdBodyPair(const hkpCdBody& bodyA, const hkpCdBody& bodyB) override
    {
        // One ordinary side is enough to set m_earlyOut, which serves both to end the query and as
        // the answer SpawnPointBlocked reads.
        if (!(IgnoredPhantom(bodyA.getRootCollidable()) && IgnoredPhantom(bodyB.getRootCollidable())))
            m_earlyOut = true;
    }
};

// The launch data's start: unturned, at the spawn position.
xMat4x3 SpawnMat(const Sext::ProjectileSpawner& asset)
{
    // The rotation stays identity because the launch direction is handed over separately.
    xMat4x3 at = g_I3;
    at.pos = SpawnerVec(asset.SpawnPosition);
    return at;
}

} // namespace

World::Entity* zProjectileSpawner::Create(World::EntityHandleBase* handle, Sext::ProjectileSpawner* asset)
{
    zProjectileSpawner* spawner = xBaseNew<zProjectileSpawner>(handle);
    if (spawner)
        spawner->Init(asset);
    return spawner;
}

zProjectileSpawner::~zProjectileSpawner()
{
    ReleasePhantom();
}

// Also runs again on a debug reset, with the asset looked up afresh. Reset comes last because it
// reads spawnerAsset.
void zProjectileSpawner::Init(Sext::ProjectileSpawner* asset)
{
    xBaseInit(this, &asset->base);
    eventFunc = SpawnerEvent;
    spawnerAsset = asset;
    const World::EntityManager* manager = World::GetEntityManager();
    const uint64_t projectile = asset->ProjectileAsset.Get();
    // Stays null when the asset names no projectile or there is no entity manager, so later users
    // have to allow for a null handle.
    projectileAssetHandle = projectile && manager ? manager->FindHandle(projectile) : nullptr;
    xMat3x3 turn;
    xMat3x3Euler(&turn, asset->LaunchVector.yaw.get(), asset->LaunchVector.pitch.get(),
                 asset->LaunchVector.roll.get());
    const xVec3 ahead{0.0f, 0.0f, 1.0f};
    xMat3x3RMulVec(&launchVector, &turn, &ahead);
    // Direction and speed are kept in one vector, which Update takes apart again. With a forward
    // of (0, 0, 1) and a velocity of 20 this holds (0, 0, 20), giving back direction (0, 0, 1) and
    // speed 20.
    launchVector = launchVector * asset->ProjectileVelocity.get();
    Reset();
}

void zProjectileSpawner::Reset()
{
    const Sext::ProjectileSpawner& asset = *spawnerAsset;
    isOn = asset.DefaultOn.get();
    elapsedTime = 0.0f;
    numSpawnedActive = 0;
    numQueued = 0;
    pos = SpawnerVec(asset.SpawnPosition);
    // The phantom is built once and survives later resets; only after ReleasePhantom does a reset
    // build another.
    if (spawnPhantom)
        return;
    auto* sphere = new hkpSphereShape(projectileSpawnRadius);
    hkTransform at;
    at.setIdentity();
    at.setOrigin(hkVector4(pos.x, pos.y, pos.z));
    spawnPhantom = new hkpSimpleShapePhantom(sphere, at, ePlayerLayer);
    sphere->removeReference(); // the phantom holds it
    // The cast to xBase comes before the integer cast, so whoever reads the user data must turn it
    // back into an xBase pointer, not a spawner.
    spawnPhantom->setUserData(reinterpret_cast<uintptr_t>(static_cast<xBase*>(this)));
    // This property is what IgnoredPhantom looks for, so spawn points that overlap don't block
    // each other.
    spawnPhantom->addProperty(kHavokPropertyTrigger, hkpPropertyValue{1});
    // The spawner keeps a reference of its own besides the world's, so that
    // the phantom outlives a world deleted before the scene's end.
    spawnPhantom->addReference();
    // The phantom holds two references here, one from its creation and one from the line above.
    // Whether or not a world takes the first, the spawner's own is left for ReleasePhantom to
    // drop.
    xHavok_AddToSimWorld(spawnPhantom);
    if (!spawnPhantom->getWorld())
        spawnPhantom->removeReference(); // no world took the other one
}

// Called at scene end and again by the destructor; clearing the pointer makes the second call do
// nothing. The spawner's reference is dropped last, so the phantom stays valid while it leaves the
// world.
void zProjectileSpawner::ReleasePhantom()
{
    if (!spawnPhantom)
        return;
    xHavok_RemoveFromSimWorld(spawnPhantom);
    spawnPhantom->removeReference();
    spawnPhantom = nullptr;
}

// Without a phantom in a world nothing can be tested, and the point counts as free.
bool zProjectileSpawner::SpawnPointBlocked() const
{
    if (!spawnPhantom || !spawnPhantom->getWorld())
        return false;
    hkSpawnerCdBodyPairCollector collector;
    spawnPhantom->getPenetrations(collector);
    return collector.m_earlyOut;
}

void zProjectileSpawner::Update(float dt)
{
    const Sext::ProjectileSpawner& asset = *spawnerAsset;
    const float rate = asset.SpawnRate.get();
    // A rate of 0 or less (or none at all) launches nothing on its own.
    if (!isOn || !(rate > 0.0f) || numSpawnedActive >= asset.MaxNumActiveProjectiles.get())
        return;
    if (SpawnPointBlocked())
        return;
    elapsedTime += dt;
    const float period = 1.0f / rate;
    // At a rate of 2 the period is 0.5, so an elapsed time of 1.2 queues two launches and keeps
    // 0.2 for the next update.
    while (elapsedTime > period)
    {
        const float left = elapsedTime - period;
        // A period too small to take anything off the elapsed time would
        // never end the count: as fast as it goes, one a frame.
        if (!(left < elapsedTime))
        {
            elapsedTime = 0.0f;
            ++numQueued;
            break;
        }
        elapsedTime = left;
        ++numQueued;
    }
    // At most one launch leaves per update, since projectiles launched together would start in the
    // same spot. The rest stay queued for later updates that pass the checks above.
    if (numQueued == 0)
        return;
    zProjectileLaunchData launch;
    launch.Reset();
    xVec3 dir = launchVector;
    // NormalizeSafe leaves dir at unit length and returns the length it had, which is the speed.
    const float speed = dir.NormalizeSafe();
    launch.SetupLaunchToDirection(SpawnMat(asset), dir, speed);
    SpawnProjectile(launch);
    --numQueued;
}

// The effect is optional and doesn't hold up the launch. The count isn't raised here but when
// kEventProjectileLaunched reaches HandleEvent.
void zProjectileSpawner::SpawnProjectile(zProjectileLaunchData& launch)
{
    if (xBase* effect = zProjectile::FindSpawnScript(spawnerAsset->VFXSpawn.Get()))
        zProjectile::StartEffectAt(effect, SpawnMat(*spawnerAsset), "ProjectileSpawner");
    zProjectileManager::sEmit(projectileAssetHandle, launch, this);
}

// A request passes over isOn, the rate and the blocked test; of Update's limits only the cap on
// live projectiles applies.
void zProjectileSpawner::ProcessProjectileSpawnRequest(const Sext::SpawnProjectile* request)
{
    const Sext::ProjectileSpawner& asset = *spawnerAsset;
    if (!request || numSpawnedActive >= asset.MaxNumActiveProjectiles.get())
        return;
    const Sext::AimUnionStruct& aim = request->aimUnion;
    const Sext::eAimType type = aim.type.get();
    if (type != Sext::eAimType::HitTargetWidget && type != Sext::eAimType::InDirectionToTarget)
        return;
    zProjectileLaunchData launch;
    launch.Reset();
    const xMat4x3 from = SpawnMat(asset);

    // Both aimed kinds begin with the target's uid.
    xBase* target = zSceneFindEntity(aim.HitTargetWidget.targetWidgetID.Get());
    if (!target)
        return;
    xVec3 targetPos{};
    // The attach matrix is preferred, and the model's position is used when there is none. A
    // target that offers neither launches nothing.
    auto* attach = dynamic_cast<xEffectAttachIntf*>(target);
    if (const xMat4x3* mat = attach ? attach->GetAttachMat() : nullptr)
        targetPos = mat->pos;
    else if (auto* entity = dynamic_cast<World::xOGEntity*>(target);
             entity && (target->baseFlags & XBASE_ENTITY) && entity->ogModel.data)
        targetPos = entity->ogModel.data->Mat.pos;
    else
        return;
    xVec3 d = targetPos - pos;
    d.NormalizeSafe();

    // The type is checked before the blob is cast, as the handle may be null or belong to another
    // kind of asset. In that case the launch speed is 0.
    const auto* projectile = projectileAssetHandle && projectileAssetHandle->typeID == kRTTID_ProjectileAsset
                                 ? static_cast<const Sext::ProjectileAsset*>(projectileAssetHandle->BlobData())
                                 : nullptr;
    const float launchSpeed = projectile ? projectile->launchSpeed.get() : 0.0f;
    xVec3 velocity{};
    if (type == Sext::eAimType::HitTargetWidget)
    {
        const float addedGravity = projectile ? projectile->ProjectilePhysicsData.addedGravity.get() : 0.0f;
        // The net vertical acceleration, negative when it pulls down. World gravity of -9.81 with
        // an added -5 gives -14.81, passed on below as 14.81. A clear upward pull skips the timed
        // arc and flies straight at the target.
        const float down = xHavok_GetGravity().y() + addedGravity;
        // A time of 0 or less reaches nowhere: such a request flies like the
        // other kind, toward the target at the asset's speed.
        if (down < 0.00001f &&
            zProjectileLaunchData::CalcLaunchVelToReachTarget_GivenTime(pos, targetPos,
                                                                       aim.HitTargetWidget.time.get(), -down,
                                                                       velocity))
        {
            // The speed here comes from the solved velocity, not from the asset's launchSpeed.
            const float speed = velocity.NormalizeSafe();
            launch.SetupLaunchToDirection(from, velocity, speed);
        }
        else
            launch.SetupLaunchToDirection(from, d, launchSpeed);
    }
    else
        launch.SetupLaunchToDirection(from, d, launchSpeed);
    SpawnProjectile(launch);
}

int zProjectileSpawner::HandleEvent(xBase*, uint32_t event, Sext::EventAny* params)
{
    switch (event)
    {
    case kEventProjectileLaunched: ++numSpawnedActive; break;
    case kEventProjectileRemoved:
        // The scene's reset frees projectiles without a word and the reset
        // zeroes the count, so a late removal finds nothing to take off.
        if (numSpawnedActive > 0)
            --numSpawnedActive;
        break;
    case kEventSpawnProjectile:
        // The event id alone vouches for the type of params; a null one is turned away by the
        // callee.
        ProcessProjectileSpawnRequest(reinterpret_cast<const Sext::SpawnProjectile*>(params));
        break;
    case eEventReset: Reset(); break;
    case kEventSpawnerStart: isOn = true; break;
    case kEventSpawnerStop:
        isOn = false;
        // Drops the partly counted period, so a restart waits a full one; launches already queued
        // are kept.
        elapsedTime = 0.0f;
        break;
    case eEventSceneEnd: ReleasePhantom(); break;
    case eEventDebugReset:
    {
        const World::EntityManager* manager = World::GetEntityManager();
        // Looks the asset up again by id so that Init takes in its current values. If it isn't
        // found, the spawner stays as it was.
        if (auto* found = static_cast<Sext::ProjectileSpawner*>(manager ? manager->FindAsset(id) : nullptr))
            Init(found);
        break;
    }
    default: break;
    }
    return 1;
}

// Writes the id and the state that changes at run time; the asset's own settings are left out.
void zProjectileSpawner::DumpSpawner(System::JsonWriter& json) const
{
    json.BeginObject();
    json.Key("uid");
    json.Hex(id);
    json.Key("isOn");
    json.Bool(isOn);
    json.Key("numSpawnedActive");
    json.Int(numSpawnedActive);
    json.Key("numQueued");
    json.Int(numQueued);
    json.Key("elapsedTime");
    json.Float(elapsedTime);
    json.EndObject();
}
