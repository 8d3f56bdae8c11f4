// The projectile base: set-up from its asset and launch, ageing, the timeout
// and explosion, contacts with their bounce effect and decal, the aim at a
// target, the spawn test and the clean-up; and the asset's scene object.
#include "Game/WorldObjects/zProjectile.h"

#include "Core/x/xGameServices.h"
#include "Core/x/xOGModel.h"
#include "Core/x/xParabola.h"
#include "Engine/Memory/Factory.h"
#include "Engine/Physics/HavokWorld.h"
#include "Engine/Util/RTTID.h"
#include "Game/Services/zGameServices.h"
#include "Game/WorldObjects/zBombManager.h"
#include "Game/WorldObjects/zProjectileManager.h"
#include "Platform/Physics/hkpCollectors.h"
#include "Platform/Physics/hkpRigidBody.h"
#include "Platform/Physics/hkpWorld.h"

#include <cmath>
#include <new>
#include <numbers>

namespace {

// Flies a launched projectile from set-up to clean-up. Initialize resolves the asset, picks the
// launch velocity and builds the render part before the physics part, because the body's shape
// comes from the loaded model. Contacts reach ProcessCollision through the body's listener; it
// starts the bounce effect and decal at once but leaves the explosion to the next Update through
// projectileCollided. Update handles ageing, timeout, contact and death in that order, then copies
// the body's transform to the model while the projectile lives. Death only hides the parts and
// removes them from collision; Cleanup releases them.
constexpr uint32_t kProjFXSpawnScript = 259;
constexpr uint32_t kProjBSP = 69;
constexpr uint32_t kProjPlatform = 86;
constexpr uint32_t kProjSimpleObject = 90;
constexpr float kProjGravity = 9.8f;
constexpr uint32_t kProjExplosionHitFlags = 1;
constexpr uint32_t kProjExplosionHitsOwner = 0x20;

Util::RTTID_CreateRegistration s_projectileAssetCreate(
    "ProjectileAsset", &xBaseCreateEntry<Sext::ProjectileAsset, &zProjectileAssetWrap::Create>);

// A placed object of the type by uid, or null (0, unknown or another type).
xBase* FindProjectileFXOfType(uint64_t uid, uint32_t type)
{
    xBase* object = uid ? zSceneFindObject(uid) : nullptr;
    return object && object->baseType == type ? object : nullptr;
}

// Collects whether any penetrated body or phantom is held by `owner`.
class OwnerPenetrationCollector : public hkpCdBodyPairCollector
{
public:
    explicit OwnerPenetrationCollector(const xBase* owner) : m_owner(owner) {}
    void addCdBodyPair(const hkpCdBody&, const hkpCdBody& bodyB) override
    {
        const hkpCollidable* found = bodyB.getRootCollidable();
        const hkpWorldObject* object = found ? found->getOwner() : nullptr;
        if (object && m_owner && object->getUserData() == reinterpret_cast<uintptr_t>(m_owner))
        {
            ownerFound = true;
            m_earlyOut = true;
        }
    }
    bool ownerFound = false;

private:
    const xBase* m_owner;
};

} // namespace

World::Entity* zProjectileAssetWrap::Create(World::EntityHandleBase* handle, Sext::ProjectileAsset* asset)
{
    auto* wrap = xBaseNew<zProjectileAssetWrap>(handle);
    if (!wrap)
        return nullptr;
    xBaseInit(wrap, &asset->base);
    wrap->asset = asset;
    return wrap;
}

// --- Construction ----------------------------------------------------------------------

zProjectile::zProjectile() = default;

bool zProjectile::Finite() const
{
    return projectileAsset && projectileAsset->lifetimeType.get() == Sext::eLifetimeType::e_Lifetime_Finite;
}

bool zProjectile::Explodes() const
{
    return projectileAsset && projectileAsset->explosionType.get() == Sext::eExplosionType::e_Explosion_Explodes;
}

bool zProjectile::IsExplosive() const
{
    return Explodes();
}

float zProjectile::GetExplosiveDamage() const
{
    return Explodes() ? projectileAsset->explosionBehavior.Explodes.damage.get() : 0.0f;
}

// --- Effects ----------------------------------------------------------------------------

bool zProjectile::EffectDone(const FX::zFXSpawn* spawn)
{
    // A null spawn counts as done, so an effect that never started, or found the pool empty, may
    // be started at the next occasion.
    return !spawn || !g_game.effectSpawns->SpawnPlaying(spawn);
}

FX::zFXSpawn* zProjectile::StartEffectAt(xBase* templ, const xMat4x3& at, const char* user)
{
    zGameEffectSpawns& fx = *g_game.effectSpawns;
    FX::zFXSpawn* spawn = templ ? fx.GetNewPoolSpawnPoint(user) : nullptr;
    if (spawn)
        fx.InitSpawnAt(spawn, templ, at, true);
    return spawn;
}

xBase* zProjectile::FindSpawnScript(uint64_t uid)
{
    return FindProjectileFXOfType(uid, kProjFXSpawnScript);
}

void zProjectile::FindAssetFX()
{
    const Sext::ProjectileAsset& a = *projectileAsset;
    timeoutFXAsset = Finite() ? FindProjectileFXOfType(a.lifetime.Finite.TimeoutFXSpawnID.Get(), kProjFXSpawnScript) : nullptr;
    explosionFXAsset =
        Explodes() ? FindProjectileFXOfType(a.explosionBehavior.Explodes.ExplosionFXSpawnID.Get(), kProjFXSpawnScript) : nullptr;
    bounceFXAsset = FindProjectileFXOfType(a.BounceFXSpawnID.Get(), kProjFXSpawnScript);
    muzzleFXAsset = FindProjectileFXOfType(a.MuzzleFlashFXSpawnID.Get(), kProjFXSpawnScript);
    decalGenerator = a.DecalGenID.Get() ? g_game.effects->FindDecalGenerator(a.DecalGenID.Get()) : nullptr;
}

// --- Set-up ----------------------------------------------------------------------------

void zProjectile::Initialize(World::EntityHandleBase* assetHandle, const zProjectileLaunchData& launch, xBase* who)
{
    projectileAsset = assetHandle ? static_cast<const Sext::ProjectileAsset*>(assetHandle->BlobData()) : nullptr;
    owner = who;
    currentAge = 0.0f;
    projectileCollided = projectileDied = decalCast = false;
    if (!projectileAsset)
    {
        projectileDied = true;
        return;
    }
    lifetime = Finite() ? projectileAsset->lifetime.Finite.lifetime.get() : 0.0f;

    xVec3 velocity{};
    // The return value is ignored because the base aim writes a velocity either way: the
    // parabola's or the fallback lob.
    if (launch.launchType == zProjectileLaunchData::TO_TARGET)
        ComputeTargetLaunchVector(launch.mat, launch.targetPosition, launch.targetVelocity, launch.launchSpeed,
                                  velocity);
    else
        velocity = launch.launchDirection * launch.launchSpeed;
    // The base counts as clear of its launcher from the start, so its contacts with other
    // projectiles aren't rejected on its account. Update runs the penetration test and
    // OnSpawnComplete only if the flag is cleared again afterwards.
    projectileSpawnComplete = true;
    SetupParts(launch, velocity);
    FindAssetFX();
}

void zProjectile::SetupParts(const zProjectileLaunchData& launch, const xVec3& velocity)
{
    zProjectileHavokCreateInfo info;
    info.collisionLayer = launch.havokCollLayer;
    info.projectileModel = launch.modelOverride ? launch.modelOverride : &projectileAsset->ModelInstance;
    info.launchVector = velocity;
    info.initialTransform = launch.mat;
    // The render part goes first: the physics part reads its loaded model for the collision shape.
    // The added gravity has to follow the physics set-up, which clears the permanent acceleration.
    renderEntity.Setup(this, launch.mat, info.projectileModel);
    physicsEntity.Setup(this, projectileAsset->base.id.Get(), info);
    const float added = projectileAsset->ProjectilePhysicsData.addedGravity.get();
    if (std::fabs(added) > 0.00001f)
        physicsEntity.ApplyAcceleration({0.0f, added, 0.0f}, 0.0f, true);
    zSoundSourcesPhysics::Init(soundSourcesPhysics, projectileAsset->ProjectilePhysicsData.SoundsPhysics, projectileID);
}

// --- The frame ---------------------------------------------------------------------------

void zProjectile::Update(float dt)
{
    currentAge += dt;
    if (!projectileSpawnComplete && !IsSpawnInProgress())
    {
        projectileSpawnComplete = true;
        OnSpawnComplete();
    }
    if (Finite())
    {
        const float lead = projectileAsset->lifetime.Finite.TimeFXLeadTime.get();
        // With a lifetime of 5 and a lead of 1 the effect starts at age 4. EffectDone keeps it
        // from being stacked each frame, but a short effect that ends before age 5 starts again.
        if (timeoutFXAsset && currentAge >= lifetime - lead && EffectDone(timeoutFXScriptSpawnPoint))
            timeoutFXScriptSpawnPoint = StartEffectAt(timeoutFXAsset, renderEntity.matrix);
        if (currentAge >= lifetime)
        {
            if (Explodes() && projectileAsset->explosionBehavior.Explodes.explodesOnTimeout.get())
                Explode();
            projectileDied = true;
        }
    }
    if (projectileCollided)
    {
        // ProcessCollision only raised the flag; the explosion happens here and sets
        // projectileDied in time for the check below, so the projectile is hidden in the same
        // update.
        if (Explodes() && projectileAsset->explosionBehavior.Explodes.explodesOnContact.get())
            Explode();
        projectileCollided = false;
    }
    if (projectileDied)
    {
        renderEntity.Hide();
        physicsEntity.SetCollisionLayer(eNoCollisionLayer);
        return;
    }
    // Preset with the current matrix because GetTransform leaves it untouched when there is no
    // body; the model then stays in place.
    xMat4x3 mat = renderEntity.matrix;
    physicsEntity.GetTransform(&mat, nullptr, nullptr);
    renderEntity.prevMatrix = renderEntity.matrix;
    renderEntity.matrix = mat;
    if (World::xOGModel* model = renderEntity.modelRenderData)
    {
        model->Mat = mat;
        model->UpdateRender();
    }
    physicsEntity.Update(dt);
}

void zProjectile::SetToDie()
{
    projectileDied = true;
    renderEntity.Hide();
    physicsEntity.SetCollisionLayer(eNoCollisionLayer);
}

// Reads the Explodes record without testing the explosion type, so callers check Explodes() first,
// as Update does.
void zProjectile::Explode()
{
    const Sext::ProjectileAsset::Explodes_Struct& e = projectileAsset->explosionBehavior.Explodes;
    const float damage = e.damage.get();
    const uint32_t flags = kProjExplosionHitFlags | (e.damagesOwner.get() ? kProjExplosionHitsOwner : 0);
    sphere_damage(owner, GetPos(), e.explosionRadius.get(), damage, damage, damage, kExplosionAwayKnockback,
                  kExplosionUpKnockback, GetExplosionHitSource(), ExplosionHitTarget(), flags, nullptr);
    if (explosionFXAsset && EffectDone(explosionFXScriptSpawnPoint))
        explosionFXScriptSpawnPoint = StartEffectAt(explosionFXAsset, renderEntity.matrix);
    projectileDied = true;
}

void zProjectile::ProcessCollision(const ProjectileCollisionDetails& details)
{
    projectileCollided = true;
    const xVec3& n = details.contactNormal;
    if (bounceFXAsset && EffectDone(bounceFXScriptSpawnPoint))
    {
        // Builds a frame around the contact normal: for n = (0, 1, 0), at becomes (0, 0, -1) and
        // left (-1, 0, 0), with up along the normal.
        xMat4x3 at = g_I3;
        at.up = n;
        at.at = xVec3::cross(n, {1.0f, 0.0f, 0.0f});
        at.left = xVec3::cross(n, at.at);
        at.pos = details.contactPosition;
        bounceFXScriptSpawnPoint = StartEffectAt(bounceFXAsset, at);
    }
    // One decal per launch: decalCast is reset by Initialize and set only once a decal has been
    // emitted, so a hit on an object that takes none leaves the chance to a later contact.
    if (!decalGenerator || decalCast || !details.hitObject)
        return;
    xMat4x3 transform = g_I3;
    // Starts half a unit off the surface and looks back along the normal: a wall hit with n = (0,
    // 0, 1) at z = 2 puts the origin at z = 2.5, facing -z.
    transform.pos = details.contactPosition + n * kDecalOffset;
    transform.at = n * -1.0f;
    // Near-vertical normals take a fixed frame, since the cross product with the y axis below
    // shrinks towards zero length for them.
    if (std::fabs(n.y) > 0.9f)
    {
        transform.left = {1.0f, 0.0f, 0.0f};
        transform.up = {0.0f, 0.0f, 1.0f};
        transform.at = {0.0f, -1.0f, 0.0f};
    }
    else
    {
        transform.up = xVec3::cross(transform.at, {0.0f, 1.0f, 0.0f});
        transform.up.NormalizeSafe();
        transform.left = xVec3::cross(transform.up, transform.at);
        transform.left.NormalizeSafe();
        transform.left = transform.left * -1.0f;
    }
    xBase* hit = details.hitObject;
    if (hit->baseType == kProjPlatform || hit->baseType == kProjSimpleObject)
    {
        auto* entity = dynamic_cast<World::xOGEntity*>(hit);
        World::xOGModel* model = entity ? entity->ogModel.data : nullptr;
        if (!model)
            return;
        g_game.effects->EmitDecal(decalGenerator, transform, model);
        decalCast = true;
    }
    else if (hit->baseType == kProjBSP)
    {
        g_game.effects->EmitDecal(decalGenerator, transform, nullptr);
        decalCast = true;
    }
}

// Tries a parabola through the target at the given speed and falls back to a 45-degree lob towards
// it; out is written in both cases, and false reports the fallback. The target's velocity isn't
// used, so a moving target isn't led.
bool zProjectile::ComputeTargetLaunchVector(const xMat4x3& mat, const xVec3& targetPos, const xVec3&, float speed,
                                            xVec3& out)
{
    xVec3 d = targetPos - mat.pos;
    d.y = 0.0f;
    d.NormalizeSafe();
    // addedGravity is an upward acceleration, so it is taken off the pull: 3 leaves 6.8.
    const float g = kProjGravity - (projectileAsset ? projectileAsset->ProjectilePhysicsData.addedGravity.get() : 0.0f);
    xParabola parabola{};
    if (xParabola::GenerateParabolaFromLaunchVelocity(parabola, &mat.pos, &targetPos, speed, g, true, true))
    {
        xVec3 v = parabola.initVel;
        v.NormalizeSafe();
        // Accepts an arc only if its start lies within 90 degrees of the horizontal direction to
        // the target, which rejects a backward throw. The clamp keeps rounding such as 1.0000001
        // from making acos return NaN.
        const float cosine = std::clamp(d.dot(v), -1.0f, 1.0f);
        if (std::acos(cosine) <= std::numbers::pi_v<float> / 2.0f)
        {
            out = parabola.initVel;
            return true;
        }
    }
    // For a target along +x and a speed of 10 this gives about (7.07, 7.07, 0).
    xVec3 lob = d + xVec3{0.0f, 1.0f, 0.0f};
    lob.NormalizeSafe();
    out = lob * speed;
    return false;
}

// Asks the world whether a copy of the body's collidable, with the same shape, place and filter,
// still penetrates something the owner holds. Without a body, world or owner it answers false,
// which lets Update complete the spawn.
bool zProjectile::IsSpawnInProgress()
{
    hkpRigidBody* body = physicsEntity.pRigidBody;
    hkpWorld* world = body ? body->getWorld() : nullptr;
    if (!world || !owner)
        return false;
    hkpCollidable probe(body->getCollidable()->getShape(), body->getTransform(), body->getCollisionFilterInfo());
    OwnerPenetrationCollector collector(owner);
    world->getPenetrations(&probe, *world->getCollisionInput(), collector);
    return collector.ownerFound;
}

void zProjectile::Cleanup()
{
    explosionFXScriptSpawnPoint = nullptr;
    bounceFXScriptSpawnPoint = nullptr;
    timeoutFXScriptSpawnPoint = nullptr;
    if (renderEntity.modelRenderData)
        renderEntity.FreeModel();
    physicsEntity.RemoveRigidBodyFromHavokWorld();
    soundSourcesPhysics.Clear();
}
