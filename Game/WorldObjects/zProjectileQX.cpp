// The puck: its launch (flat flight, cylinder inertia, the appear delay),
// homing, contacts by kind of object hit, turning back and the 60-degree rule.
#include "Game/WorldObjects/zProjectileQX.h"

#include "Core/x/xBaseHavok.h"
#include "Core/x/xGameServices.h"
#include "Core/x/xGlobals.h"
#include "Core/x/xOGModel.h"
#include "Core/x/xRand.h"
#include "Engine/Physics/HavokWorld.h"
#include "Engine/System/StateDump.h"
#include "Game/Combat/zCombat.h"
#include "Game/Combat/zCombatDamage.h"
#include "Game/Entities/zEntSimpleObj.h"
#include "Game/Entities/zPlatform.h"
#include "Game/Frame/zGlobals.h"
#include "Game/Hero/zQXPlayer.h"
#include "Game/Players/zPlayer.h"
#include "Game/Players/zPlayerInput.h"
#include "Game/NPC/zNPCBase.h"
#include "Game/NPC/zNPCCombat.h"
#include "Game/NPC/zNPCEntity.h"
#include "Game/NPC/zNPCManager.h"
#include "Game/Services/zGameServices.h"
#include "Game/WorldObjects/zProjectileManager.h"
#include "Game/WorldObjects/zPuckReflector.h"
#include "Game/WorldObjects/zTiki.h"
#include "Platform/Physics/hkpCollectors.h"
#include "Platform/Physics/hkpRigidBody.h"
#include "Platform/Physics/hkpWorld.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

// Gives three kinds of projectile, the puck, the clarinet note and the rolling bomb, their own
// flight and contact rules on top of zProjectile. Each one's Initialize runs the base first and
// stops without an asset, then prepares the body, timers and flight effect. Update runs the base,
// stops if the projectile has died, and then steers through velocities, forces or torque.
// ProcessCollision decides between damage, flying on and dying; dying only marks the projectile,
// and its owner list frees it later. Cleanup hands the flight effect back before the base cleans
// up, because the effect follows a matrix inside the projectile.
constexpr uint32_t kPuckTypePlayer = 85;
constexpr uint32_t kPuckTypeHitButton = 154;
constexpr uint32_t kPuckTypeSpinner = 157;
constexpr uint32_t kPuckTypeLevelGeometry = 69;
constexpr float kCylinderHeight = 0.3f;
constexpr float kCylinderRadius = 0.5f;

xVec3 PuckVec(const hkVector4& v)
{
    return {v.x(), v.y(), v.z()};
}

// The NPC base whose body is `object`, or null.
zNPCBase* NPCOfBody(xBase* object)
{
    // The type id is tested before the cast. The result can also be null for an NPC body that has
    // no owner set.
    auto* entity = object && object->typeID == zNPCEntity::kType ? static_cast<zNPCEntity*>(object) : nullptr;
    return entity ? entity->owner : nullptr;
}

Sext::eRPSAttackTypes AttackStateOf(xBase* object)
{
    // An NPC without a combat part counts as not attacking.
    if (zNPCBase* npc = NPCOfBody(object))
        return npc->npcCombat ? npc->npcCombat->attackState : Sext::eRPSAttackTypes::eRPSAttackType_None;
    // A null object passes through the cast as null and ends as no attack.
    if (auto* hero = dynamic_cast<zQXPlayer*>(object))
        return hero->attackState;
    return Sext::eRPSAttackTypes::eRPSAttackType_None;
}

// Collects whether the puck's body penetrates its owner's or another
// projectile's.
class PuckSpawnCollector : public hkpCdBodyPairCollector
{
public:
    PuckSpawnCollector(const xBase* owner, const xBase* self) : m_owner(owner), m_self(self) {}
    void addCdBodyPair(const hkpCdBody&, const hkpCdBody& bodyB) override
    {
        // The pair may name a child of a compound shape; the owner is looked up at the root.
        const hkpCollidable* root = bodyB.getRootCollidable();
        const xBase* other = root ? xBaseFromHavok(root->getOwner()) : nullptr;
        // The probe lies exactly where the puck is, so the puck's own body turns up among the
        // results and must not count.
        if (!other || other == m_self)
            return;
        if (other == m_owner || zProjectileFromBody(other))
        {
            blocked = true;
            // One blocking body settles the question, so the query may stop.
            m_earlyOut = true;
        }
    }
    bool blocked = false;

private:
    const xBase* m_owner;
    const xBase* m_self;
};

// A flight effect of the asset's uid that follows the projectile's render part.
FX::zFXSpawn* StartFlightEffect(uint64_t uid, zProjectile& projectile, xBase*& templ)
{
    xBase* found = uid ? zSceneFindObject(uid) : nullptr;
    // An object of another base type is not used as a template, and templ then stays null like an
    // asset without an effect.
    templ = found && found->baseType == 259 ? found : nullptr;
    zGameEffectSpawns& pool = *g_game.effectSpawns;
    FX::zFXSpawn* spawn = templ ? pool.GetNewPoolSpawnPoint("zProjectile") : nullptr;
    // The effect is given pointers to the projectile's matrix, not a copy made here, so it has to
    // go back to the pool before the projectile's memory does; the Cleanup methods see to that.
    if (spawn)
        pool.InitSpawnFollowing(spawn, templ, &projectile.renderEntity.matrix.pos, &projectile.renderEntity.matrix,
                                false);
    return spawn;
}

} // namespace

int zProjectileRandomIndex(uint32_t random, int count)
{
    if (count <= 0)
        return 0;
    // The value in [0, 1] as the shared generator gives it (a float, so the
    // largest values round to 1 and would pick one past the last).
    const float unit = static_cast<float>(random) * (1.0f / 4294967296.0f);
    // With a count of 3, 0x80000000 gives 0.5 and 1.5, so index 1; 0xFFFFFFFF rounds to 1 and
    // gives 3, which the clamp brings back to 2.
    const int index = static_cast<int>(unit * static_cast<float>(count));
    return std::clamp(index, 0, count - 1);
}

float zProjectileQXPuck::HomingHalfAngle(ePuckType type)
{
    // The value is the cone Home searches for targets. Types not named here, such as TURRET_PUCK,
    // get the widest one.
    switch (type)
    {
    case PLAYER_PUCK: return 5.0f;
    case PLAYER_TUMBELBUFF_PUCK: return 11.54f;
    default: return 17.5f;
    }
}

bool zProjectileQXPuck::DestructibleCheck(const xBase* object)
{
    if (!object)
        return false;
    // Each class keeps its own destructible part, so the cast has to match the type id; other
    // types count as not destructible.
    switch (object->typeID)
    {
    case zPlatform::kType: return static_cast<const zPlatform*>(object)->destructible != nullptr;
    case zEntSimpleObj::kType: return static_cast<const zEntSimpleObj*>(object)->destructible != nullptr;
    case zTiki::kType: return static_cast<const zTiki*>(object)->destructible != nullptr;
    default: return false;
    }
}

// --- Launch -----------------------------------------------------------------------------

void zProjectileQXPuck::InitForSpawn(World::EntityHandleBase* assetHandle, const zProjectileLaunchData& launch,
                                     xBase* who)
{
    // The NPC's controller gets a system group of its own when it has none,
    // its layer kept.
    auto* npc = who && who->typeID == zNPCEntity::kType ? static_cast<zNPCEntity*>(who) : nullptr;
    const hkpCollidable* controller = npc ? npc->GetCollidable() : nullptr;
    hkpWorld* world = xHavok_GetWorld();
    // With another kind of collision filter the cast gives null and the groups are left alone.
    auto* groups = world ? dynamic_cast<hkpGroupFilter*>(world->getCollisionFilter()) : nullptr;
    // The upper 16 bits hold the system group, and 0 means none, so an NPC gets a group once and
    // keeps it for later pucks.
    if (controller && groups && (controller->getCollisionFilterInfo() >> 16) == 0)
    {
        const uint32_t info = controller->getCollisionFilterInfo();
        // The low half, with the layer, is kept and the new group goes in the upper half:
        // 0x00000009 with group 5 becomes 0x00050009.
        npc->characterController.SetCollisionFilter((info & 0xFFFFu) |
                                                    hkpGroupFilter::calcFilterInfo(0, groups->getNewSystemGroup()));
    }
    // Out of the NPC's own body it would collide at once: it leaves on no
    // layer and flies on the projectiles' layer.
    zProjectileLaunchData off = launch;
    // Set on a copy, as the caller's launch data is const.
    off.havokCollLayer = eNoCollisionLayer;
    zProjectile::Initialize(assetHandle, off, who);
    if (physicsEntity.pRigidBody)
        xHavok_SetCollisionFilterInfo(physicsEntity.pRigidBody, eProjectilesLayer);
}

void zProjectileQXPuck::Initialize(World::EntityHandleBase* assetHandle, const zProjectileLaunchData& launch,
                                   xBase* who)
{
    if (who && who->typeID == zNPCEntity::kType)
        InitForSpawn(assetHandle, launch, who);
    else
        zProjectile::Initialize(assetHandle, launch, who);
    if (!projectileAsset)
        return;
    // Drops any lasting force the base set-up gave. With gravity off below, the puck flies on its
    // velocity alone.
    physicsEntity.ResetAcceleration();
    // While this is false, ProcessCollision lets the puck touch its owner and pass other
    // projectiles without dying.
    projectileSpawnComplete = false;
    const int32_t type = static_cast<int32_t>(Params().puckType.get());
    // A type outside the enum's range falls back to PLAYER_PUCK.
    puckType = type >= PLAYER_PUCK && type <= TURRET_PUCK ? static_cast<ePuckType>(type) : PLAYER_PUCK;
    if (hkpRigidBody* body = physicsEntity.pRigidBody)
    {
        body->setGravityFactor(0.0f);
        // A solid cylinder standing 0.3 high, radius 0.5, of the body's mass
        // times the asset's multiplier; it never spins.
        const float m = body->getMass() * Params().inertiaTensorMassMult.get();
        const float r2 = kCylinderRadius * kCylinderRadius, h2 = kCylinderHeight * kCylinderHeight;
        // For a mass of 1 this is (0.75 + 0.09) / 12 = 0.07 about the two side axes, and 0.125
        // about the upright one.
        const float side = m * (3.0f * r2 + h2) / 12.0f;
        // A zero or broken mass product would give a useless inertia; the body then keeps the one
        // it has.
        if (std::isfinite(side) && side > 0.0f)
            body->setInertiaLocal(hkVector4(side, m * r2 * 0.5f, side));
        body->setMaxAngularVelocity(0.0f);
    }
    activeFXSpawn = StartFlightEffect(Params().activeFXSpawnID.Get(), *this, activeFXAsset);
    readyToProcessCollision = true;
    ignoreReflectionTimer = 0.0f;
    if (puckType == PLAYER_PUCK || puckType == PLAYER_TUMBELBUFF_PUCK)
    {
        // Hidden until Update has run the delay down; the body flies and collides meanwhile.
        renderEntity.Hide();
        appearDelayTimer = kAppearDelay;
    }
    else
        appearDelayTimer = 0.0f;
    // The launch velocity is the starting value; a turn back replaces it.
    physicsEntity.GetVelocity(&desiredVelocity);
}

bool zProjectileQXPuck::IsSpawnInProgress()
{
    hkpRigidBody* body = physicsEntity.pRigidBody;
    hkpWorld* world = body ? body->getWorld() : nullptr;
    // Without a body in a world nothing can overlap, so the spawn counts as finished.
    if (!world)
        return false;
    // A stand-alone probe with the body's shape, place and filter asks what the puck overlaps now,
    // without touching the body itself.
    hkpCollidable probe(body->getCollidable()->getShape(), body->getTransform(), body->getCollisionFilterInfo());
    PuckSpawnCollector collector(owner, &physicsEntity);
    world->getPenetrations(&probe, *world->getCollisionInput(), collector);
    return collector.blocked;
}

// --- The frame -------------------------------------------------------------------------

void zProjectileQXPuck::Update(float dt)
{
    zProjectile::Update(dt);
    if (projectileDied)
        return;
    // After a turn back the new course is imposed again on each frame until the timer runs out.
    // Another contact handled meanwhile clears reverseMode and ends this, unless it sets it again.
    if (reverseMode && ignoreReflectionTimer > 0.0f)
        physicsEntity.ForceVelocities(desiredVelocity, {});
    // Comes after the forced course, because Home reads the velocity from the body and turns that.
    if (Params().homing.get())
        Home(dt);
    // Arms the puck for one contact until the next update; ProcessCollision disarms it, so several
    // contact points in a frame count once.
    readyToProcessCollision = true;
    if (ignoreReflectionTimer > 0.0f)
        ignoreReflectionTimer -= dt;
    if (appearDelayTimer > 0.0f)
    {
        appearDelayTimer -= dt;
        // The timer is then at or below zero and the outer test fails, so the model is shown once.
        if (appearDelayTimer <= 0.0f)
            renderEntity.Show();
    }
}

void zProjectileQXPuck::Home(float dt)
{
    hkpRigidBody* body = physicsEntity.pRigidBody;
    if (!body)
        return;
    const xVec3 p = PuckVec(body->getPosition());
    xVec3 v = PuckVec(body->getLinearVelocity());
    xVec3 d = v;
    d.NormalizeSafe();
    zNPCManager& npcs = zNPCManager::Manager();
    zNPCQueryList cone;
    const xVec3 axis = d * kHomingLength;
    npcs._GetAllNPCsWithinConeByType(eNPCType_NPCGeneric, &p, &axis, HomingHalfAngle(puckType), &cone);
    // A target still inside the cone is kept, so the puck does not change its mind from frame to
    // frame. The old pointer is only compared here, and read below only once it is known to be in
    // this frame's list.
    bool kept = false;
    for (zNPCBase* npc : cone)
        kept = kept || npc == homingTarget;
    if (cone.size() == 0)
        homingTarget = nullptr;
    else if (!kept)
    {
        // Picks one of the candidates at random; the loop counts down to it, so a pick of 1 takes
        // the second.
        int pick = zProjectileRandomIndex(xrand_GenRandInt32(), static_cast<int>(cone.size()));
        for (zNPCBase* npc : cone)
        {
            if (pick-- == 0)
            {
                homingTarget = npc;
                break;
            }
        }
    }
    if (homingTarget)
    {
        xVec3 at{};
        homingTarget->GetPosition(at);
        xVec3 t = at - p;
        t.NormalizeSafe();
        // The sign tells the side the target is on. Flying along +z with the target towards -x,
        // the cross product is (-1, 0, 0) and s is 1; the negative turn then swings the velocity
        // towards -x.
        const float s = t.dot(xVec3::cross(d, {0.0f, 1.0f, 0.0f}));
        float turn = 0.0f;
        // Close to straight ahead, or straight behind, s is near zero and the puck keeps its
        // course. Otherwise it turns at a fixed rate, however far off the target is.
        if (s > 0.00001f)
            turn = -kHomingTurnRate * dt;
        else if (s < -0.00001f)
            turn = kHomingTurnRate * dt;
        if (turn != 0.0f)
        {
            const float c = std::cos(turn), sn = std::sin(turn);
            // Turns about the upright axis only, so the speed and the vertical part stay as they
            // were.
            v = {v.x * c + v.z * sn, v.y, -v.x * sn + v.z * c};
        }
        physicsEntity.ForceVelocities(v, PuckVec(body->getAngularVelocity()));
        // The event carries the address of this local, which is good only while the event is being
        // sent.
        uint32_t idParam = projectileID;
        zEntEvent(&physicsEntity, 0, homingTarget->npcEntity, kEventPuckIncoming,
                  reinterpret_cast<Sext::EventAny*>(&idParam), FE_NO);
    }
    // NPCs near the puck are told as well, aimed at or not. A target that is also inside this
    // sphere hears the event twice in a frame.
    zNPCQueryList near;
    npcs._GetAllNPCsWithinSphereByType(eNPCType_NPCGeneric, &p, npcAwareRadius, &near);
    for (zNPCBase* npc : near)
    {
        uint32_t idParam = projectileID;
        zEntEvent(&physicsEntity, 0, npc->npcEntity, kEventPuckIncoming, reinterpret_cast<Sext::EventAny*>(&idParam),
                  FE_NO);
    }
}

// --- Contacts ---------------------------------------------------------------------------

void zProjectileQXPuck::ChangeOwner(xBase* to)
{
    // These are the events the manager sends at removal and launch: to the old owner the puck is
    // gone, to the new one it has just been launched.
    if (owner)
        zEntEvent(nullptr, 0, owner, kEventProjectileRemoved, nullptr, FE_NO);
    owner = to;
    if (owner)
        zEntEvent(nullptr, 0, owner, kEventProjectileLaunched, nullptr, FE_NO);
}

Sext::eHitSource zProjectileQXPuck::GetHitSource() const
{
    switch (puckType)
    {
    case PLAYER_TUMBELBUFF_PUCK: return Sext::eHitSource::eHitSourcePUCK_TUMBELBUFF_ATTACK;
    case PLAYER_POWERUP_PUCK: return Sext::eHitSource::eHitSourcePUCK_POWERUP_ATTACK;
    case TURRET_PUCK: return Sext::eHitSource::eHitSourceTURRET1;
    default: return Sext::eHitSource::eHitSourcePUCK_ATTACK;
    }
}

void zProjectileQXPuck::ProcessCollision(const ProjectileCollisionDetails& details)
{
    // The puck stays in the lists until the manager frees it, so contacts can still arrive after
    // its death.
    if (projectileDied)
        return;
    xBase* hit = details.hitObject;
    zProjectile* otherProjectile = zProjectileFromBody(hit);
    // Tested before the one-contact flag, so a bomb ends the puck even if another contact was
    // already handled in this frame.
    if (otherProjectile && otherProjectile->projectileType == QX_BOMBNPC)
    {
        SetToDie();
        return;
    }
    if (!readyToProcessCollision)
        return;
    readyToProcessCollision = false;
    zProjectile::ProcessCollision(details);

    const float hitDamage = Params().hitDamage.get();
    const bool destructible = DestructibleCheck(hit);
    if (destructible || (hit && hit->typeID == zPlatform::kType))
    {
        // A platform is sent the damage whether or not it can be destroyed; a destructible object
        // also ends the puck.
        zCombatDamageInfo info(owner, hitDamage, GetHitSource(), zHT_GENERAL, {}, {}, {}, 0, -1);
        zCombatDamage(hit, info);
        if (destructible)
            SetToDie();
    }
    // The puck starts out touching its owner; until the spawn is complete that contact must
    // neither hurt the owner nor turn the puck.
    if (hit && hit == owner && !projectileSpawnComplete)
    {
        // Cleared on the paths where the puck flies on.
        projectileCollided = false;
        return;
    }

    // Each contact decides afresh whether the puck turns back.
    reverseMode = false;
    const uint32_t type = hit ? hit->typeID : 0;
    const xVec3 velocity = details.projectileVelocity;
    if (otherProjectile)
    {
        // Both have to be through their spawning; otherwise the two pass and fly on.
        if (projectileSpawnComplete && otherProjectile->projectileSpawnComplete)
            SetToDie();
        else
            projectileCollided = false;
        return;
    }
    if (zNPCBase* npc = NPCOfBody(hit))
    {
        // A spinning NPC sends the puck back unhurt. So does one whose combat part refuses the
        // hit; an NPC without a combat part accepts every hit.
        if (AttackStateOf(hit) == Sext::eRPSAttackTypes::eRPSAttackType_Spin)
            reverseMode = true;
        else
        {
            const hkpWorldObject* body = details.havokHitObject;
            const bool valid = !npc->npcCombat ||
                               npc->npcCombat->baseCombat.CheckHitValid(owner, body, hit, details.contactPosition,
                                                                         details.contactNormal);
            if (valid)
            {
                zCombatDamageInfo info(owner, hitDamage, GetHitSource(), zHT_GENERAL, {}, GetPos(), {}, 0, -1);
                zCombatDamage(hit, info);
                SetToDie();
            }
            else
                reverseMode = true;
        }
    }
    else if (type == kPuckTypeHitButton)
    {
        Sext::EventActionHit event{};
        event.damage = hitDamage;
        event.hitSource = GetHitSource();
        // The handler is called directly, with the puck's owner as the sender. Without a handler
        // nothing is told, but the puck still ends.
        if (hit->eventFunc)
            hit->eventFunc(owner, hit, zCombatEvent_Hit, &event);
        SetToDie();
        return;
    }
    else if (type == kPuckTypePlayer)
    {
        // The hero is treated like an NPC here, except that no hit check can refuse the damage.
        if (AttackStateOf(hit) == Sext::eRPSAttackTypes::eRPSAttackType_Spin)
            reverseMode = true;
        else
        {
            zCombatDamageInfo info(owner, hitDamage, GetHitSource(), zHT_GENERAL, {}, GetPos(), {}, 0, -1);
            zCombatDamage(hit, info);
            SetToDie();
        }
    }
    else if (type == kPuckTypeSpinner || type == kPuckTypeLevelGeometry)
    {
        // Spinners answer pucks themselves; level geometry bounces them.
    }
    else if (zPuckReflector* reflector = xBaseCast<zPuckReflector>(hit))
    {
        // An accepted reflection has already set the new velocity, so the bounce below must be
        // skipped. A refused one falls through to that plain bounce.
        if (Reflect(*reflector, velocity, details.contactNormal))
        {
            projectileCollided = false;
            return;
        }
    }
    else
        SetToDie();

    if (projectileDied)
        return;
    projectileCollided = false;

    // While the timer runs, a further contact cannot turn the puck again; it just bounces.
    if (reverseMode && ignoreReflectionTimer <= 0.0f)
    {
        xVec3 back = velocity * -1.0f;
        back.y = 0.0f;
        physicsEntity.ForceVelocities(back, {});
        // A returned puck gets its whole lifetime again.
        currentAge = 0.0f;
        ignoreReflectionTimer = kIgnoreReflectionTime;
        // The bounce below sets the velocity once more, for the hero about the contact normal.
        // This stored course is what Update imposes from the next frame, so straight back wins.
        desiredVelocity = back;
        // Whoever sent it back becomes the owner, and damage the puck deals later is given in that
        // name.
        if (NPCOfBody(hit) || type == kPuckTypePlayer)
            ChangeOwner(hit);
    }

    // Bounce: straight back off an NPC, else mirrored about the normal; a
    // bounce steeper than 60 degrees, or one with no speed left, ends it.
    const xVec3& n = details.contactNormal;
    // The mirror expects a unit normal: (0, 0, 10) against (0, 0, -1) has a dot product of -10 and
    // leaves as (0, 0, -10).
    xVec3 b = NPCOfBody(hit) ? velocity * -1.0f : velocity - n * (2.0f * velocity.dot(n));
    const float speed = b.length();
    // Written as a negated test so that a speed that is not a number ends the puck too, before it
    // is divided by.
    if (!(speed > 0.0f))
    {
        SetToDie();
        return;
    }
    // Rounding could push the ratio past 1, where asin gives no number and the angle test below
    // would let the puck through.
    const float ratio = std::clamp(b.y / speed, -1.0f, 1.0f);
    const float limit = float(dbtw_QX_ProjectilePuck_yAngleDestroy) * std::numbers::pi_v<float> / 180.0f;
    // With a limit of 60, a bounce of (0, 9, 4) rises at about 66 degrees and ends the puck, while
    // (0, 3, 4) at about 37 goes on.
    if (std::fabs(std::asin(ratio)) > limit)
    {
        SetToDie();
        return;
    }
    b.y = 0.0f;
    b.NormalizeSafe();
    // The vertical part is dropped but the speed is kept: (0, 3, 4) leaves as (0, 0, 5).
    physicsEntity.ForceVelocities(b * speed, {});
}

bool zProjectileQXPuck::Reflect(zPuckReflector& reflector, const xVec3& velocity, const xVec3& normal)
{
    // The lifetime starts again even if the reflection is refused below.
    currentAge = 0.0f;
    // The mirror of the way back (-incoming) about the normal: where a plain
    // bounce would send the puck.
    xVec3 back = velocity * -1.0f;
    back.NormalizeSafe();
    // For a velocity of (0, 0, 10) and a normal of (0, 0, -1), back is (0, 0, -1) and so is r: a
    // head-on puck returns the way it came.
    const xVec3 r = normal * (2.0f * back.dot(normal)) - back;
    xVec3 a{};
    hkpRigidBody* body = physicsEntity.pRigidBody;
    reflector.CalculateReflectDirection(body ? PuckVec(body->getPosition()) : GetPos(), &a);
    Sext::EventActionHit hit{};
    hit.damage = Params().hitDamage.get();
    hit.hitSource = GetHitSource();
    // Sent before the angle is tested, so the reflector hears of the hit in either case.
    zEntEvent(&reflector, 0, &reflector, zCombatEvent_Hit, reinterpret_cast<Sext::EventAny*>(&hit), sizeof hit, FE_NO);
    // Unit vectors whose dot product rounds past 1 would make acos no number
    // and refuse a puck sent straight along the aim.
    const float angle = std::acos(std::clamp(r.dot(a), -1.0f, 1.0f));
    // The range is the full width in radians, half to each side: 1.0 accepts a bounce up to 0.5,
    // about 29 degrees, away from the aim.
    if (std::fabs(angle) > reflector.yawRange * 0.5f)
        return false;
    // The puck leaves along the reflector's aim, not along the mirrored way, with the speed it
    // came in at.
    physicsEntity.ForceVelocities(a * velocity.length(), {});
    return true;
}

void zProjectileQXPuck::Kill()
{
    if (Explodes())
        Explode();
    SetToDie();
}

void zProjectileQXPuck::Cleanup()
{
    if (activeFXSpawn)
        g_game.effectSpawns->ReturnPoolSpawnPoint(activeFXSpawn);
    // Cleared so that a second Cleanup does not hand the same spawn back twice.
    activeFXSpawn = nullptr;
    zProjectile::Cleanup();
}

void zProjectileQXPuck::DumpKind(System::JsonWriter& json) const
{
    // The caller's object is already open, so the kind adds one key with an object of its own.
    json.Key("puck");
    json.BeginObject();
    json.Key("homingTarget");
    if (homingTarget && homingTarget->npcEntity)
        json.Hex(homingTarget->npcEntity->id);
    else
        json.Null();
    json.Key("reverseMode");
    json.Bool(reverseMode);
    json.EndObject();
}

// --- The clarinet note ----------------------------------------------------------------

void zProjectileQXClarinet::Initialize(World::EntityHandleBase* assetHandle, const zProjectileLaunchData& launch,
                                       xBase* who)
{
    zProjectile::Initialize(assetHandle, launch, who);
    if (!projectileAsset)
        return;
    // Reading this part of the union is right because Allocate builds this class for the
    // QX_Clarinet kind alone.
    activeFXSpawn = StartFlightEffect(projectileAsset->projectileUnion.u.QX_Clarinet.activeFXSpawnID.Get(), *this,
                                      activeFXAsset);
    // Where the first player will be in a second, give or take a unit.
    const zPlayer* player = globals.players.numPlayers > 0 ? globals.players.playerArray[0] : nullptr;
    const World::xOGModel* model = player ? player->Model() : nullptr;
    // Without a player or a model the note aims near its own starting point.
    const xVec3 at = model ? model->Mat.pos : GetPos();
    const float dx = xrand_RandomFloatRange(-1.0f, 1.0f);
    const float dz = xrand_RandomFloatRange(-1.0f, 1.0f);
    const float up = xrand_GenRandFloatLessThanOne() * 0.75f;
    // Chosen once and not moved afterwards, so a player who changes course can dodge. The height
    // is up to 0.75 above, and the player's vertical speed is left out.
    targetPos = at + xVec3{dx, up, dz};
    if (player && player->frame)
    {
        targetPos.x += player->frame->vel.x;
        targetPos.z += player->frame->vel.z;
    }
}

void zProjectileQXClarinet::Update(float dt)
{
    zProjectile::Update(dt);
    if (projectileDied)
        return;
    xVec3 toward = targetPos - GetPos();
    // Right at the target there is no direction left to take, so the model's forward axis stands
    // in.
    toward.safe_normalize(renderEntity.matrix.at);
    // The pull has a fixed strength whatever the distance; the lift is added on top.
    xVec3 a = toward * kSteer;
    a.y += kLift;
    physicsEntity.ResetAcceleration();
    // Given for this frame only, not as a lasting force, because the direction is worked out again
    // on the next one.
    physicsEntity.ApplyAcceleration(a, dt, false);
}

void zProjectileQXClarinet::ProcessCollision(const ProjectileCollisionDetails& details)
{
    if (projectileDied)
        return;
    zProjectile::ProcessCollision(details);
    // A note that explodes gets no more than the base's handling, and neither does a contact with
    // anything but a player.
    if (Explodes() || !details.hitObject || details.hitObject->typeID != kPuckTypePlayer)
        return;
    // The player the note touched takes the hit (with one player, the first).
    if (auto* player = dynamic_cast<zPlayer*>(details.hitObject))
    {
        zCombatDamageInfo info(owner, 1.0f, Sext::eHitSource::eHitSourcePROJECTILE, zHT_GENERAL, {}, {}, {}, 2, -1);
        player->Damage(info);
    }
    projectileDied = true;
}

void zProjectileQXClarinet::Cleanup()
{
    if (activeFXSpawn)
        g_game.effectSpawns->ReturnPoolSpawnPoint(activeFXSpawn);
    activeFXSpawn = nullptr;
    zProjectile::Cleanup();
}

// --- The rolling bomb --------------------------------------------------------------------

void zProjectileQXBombNPC::Initialize(World::EntityHandleBase* assetHandle, const zProjectileLaunchData& launch,
                                      xBase* who)
{
    zProjectile::Initialize(assetHandle, launch, who);
    if (!projectileAsset)
        return;
    // Sent by the bomb itself, before the manager's launch event; Cleanup sends its counterpart.
    if (owner)
        zEntEvent(nullptr, 0, owner, kEventBombLaunched, nullptr, FE_NO);
    hkpRigidBody* body = physicsEntity.pRigidBody;
    if (body)
        body->setLinearDamping(dbtw_Bomb_LinearDamp);
    const Sext::QX_BombNPC_Custom_Params& p = projectileAsset->projectileUnion.u.QX_BombNPC;
    const uint64_t uids[3] = {p.activeFXSpawnID_1.Get(), p.activeFXSpawnID_2.Get(), p.activeFXSpawnID_3.Get()};
    for (int i = 0; i < 3; ++i)
    {
        xBase* found = uids[i] ? zSceneFindObject(uids[i]) : nullptr;
        // The three entries match the green, yellow and red stages in that order. A missing one
        // leaves its stage without an effect.
        activeFXAsset[i] = found && found->baseType == 259 ? found : nullptr;
    }
    if (Finite())
    {
        // The fuse is the lifetime the base ages against.
        lifetime = p.fuseDuration.get();
        // Counted back from the end of the fuse: 10 seconds with 3 red and 2 yellow turn yellow at
        // 5 and red at 7.
        redStateTime = lifetime - p.redStateDuration.get();
        yellowStateTime = redStateTime - p.yellowStateDuration.get();
    }
    else
        redStateTime = yellowStateTime = 0.0f;
    mountState = MOUNT_NONE;
    // Remembered because riding changes the damping; UnMountedBomb puts this value back.
    unmountedAngDamping = body ? body->getAngularDamping() : 0.0f;
    lastAngSpeed = lastMovementDir = {};
    if (body)
        body->setMaxAngularVelocity(kMaxAngularVelocity);
    // Below zero means not in quicksand. The first touch sets it to 0, and from then on Update
    // counts it up.
    quicksandTimer = -1.0f;
    // Counts up from the launch. Until it reaches kAttackImmunity, other projectiles and combat
    // damage do not set the bomb off.
    attackTimer = 0.0f;
}

void zProjectileQXBombNPC::Update(float dt)
{
    zProjectile::Update(dt);
    if (projectileDied)
        return;
    if (quicksandTimer >= 0.0f)
    {
        quicksandTimer += dt;
        if (quicksandTimer > dbtw_Bomb_QuicksandLife)
        {
            Explode();
            SetToDie();
            return;
        }
    }
    attackTimer += dt;
    UpdateFXStage();
    // MountedBomb only sets MOUNT_MOUNTING, so the stick does nothing until the state has moved on
    // to attached.
    if (mountState == MOUNT_ATTACHED)
        RollByStick(dt);
}

// The rider's stick, camera-relative, rolls the bomb: a torque about the axis
// a quarter turn from the input, and the rider leans into the turn.
void zProjectileQXBombNPC::RollByStick(float dt)
{
    zQXPlayer* hero = Rider();
    hkpRigidBody* body = physicsEntity.pRigidBody;
    if (!hero || !body || !hero->playerInput)
        return;
    const xVec2 stick = hero->playerInput->GetStickDir(0, zPlayerInputNS::PADTYPE_GAME);
    xVec3 input{};
    hero->GetCameraRelativeInput(stick.x, stick.y, &input);
    input *= kStickTorque;
    // A weak input keeps the last direction and the lean, but its small torque is still applied
    // below.
    if (input.length2() > 0.1f)
    {
        lastMovementDir = input;
        lastMovementDir.normalize();
        const World::xOGModel* model = hero->Model();
        const xVec3 side = model ? model->Mat.left : xVec3{1.0f, 0.0f, 0.0f};
        // The lean value is 0 when moving along the model's left axis, 1 when moving at right
        // angles to it and 2 when moving against it.
        hero->UpdateLean(dt, 1.0f - lastMovementDir.dot(side));
    }
    input.rotateY(std::numbers::pi_v<float> / 2.0f);
    body->applyTorque(dt, hkVector4(input.x, input.y, input.z));
}

zQXPlayer* zProjectileQXBombNPC::Rider() const
{
    zQXPlayer* hero = zQXPlayerGet();
    // The link is held by the hero alone. The bomb has no rider pointer of its own, so clearing
    // the hero's link is all it takes to end the ride.
    return hero && hero->bombLink == this ? hero : nullptr;
}

void zProjectileQXBombNPC::MountedBomb()
{
    mountState = MOUNT_MOUNTING;
    if (hkpRigidBody* body = physicsEntity.pRigidBody)
        body->setAngularDamping(kMountedAngDamping);
    const zQXPlayer* hero = Rider();
    const World::xOGModel* model = hero ? hero->Model() : nullptr;
    // Until the stick gives a direction, the ride counts as going the way the hero faces.
    if (model)
        lastMovementDir = model->Mat.at;
}

void zProjectileQXBombNPC::UnMountedBomb()
{
    mountState = MOUNT_NONE;
    // The hero's link is cleared here too, so Rider() gives null from now on.
    if (zQXPlayer* hero = Rider())
        hero->bombLink = nullptr;
    if (hkpRigidBody* body = physicsEntity.pRigidBody)
        body->setAngularDamping(unmountedAngDamping);
}

xVec3 zProjectileQXBombNPC::GetPlayerPosition() const
{
    xVec3 at{};
    physicsEntity.GetPosition(&at);
    // The rider's place is straight above the body's centre and does not turn as the bomb rolls.
    at.y += kRidingHeight;
    return at;
}

bool zProjectileQXBombNPC::IsWithinMovementTolerance(const xVec3& p) const
{
    // Compares squares, so the constant is the tolerance squared.
    return (p - GetPlayerPosition()).length2() <= kMovementTolerance2;
}

void zProjectileQXBombNPC::Explode()
{
    // The rider gets off before the blast.
    if (Rider())
        UnMountedBomb();
    zProjectile::Explode();
}

void zProjectileQXBombNPC::UpdateFXStage()
{
    const auto start = [this](int index, FXStage exit) {
        // The old effect goes back before a new one is taken, so the bomb holds one at most. The
        // stage moves on even without a template or a free spawn, so a failed start is not tried
        // again each frame.
        zGameEffectSpawns& pool = *g_game.effectSpawns;
        if (activeFXSpawn)
            pool.ReturnPoolSpawnPoint(activeFXSpawn);
        activeFXSpawn = nullptr;
        xBase* templ = activeFXAsset[index];
        activeFXSpawn = templ ? pool.GetNewPoolSpawnPoint("zProjectile") : nullptr;
        if (activeFXSpawn)
            pool.InitSpawnFollowing(activeFXSpawn, templ, &renderEntity.matrix.pos, &renderEntity.matrix, false);
        fxStage = exit;
    };
    switch (fxStage)
    {
    case FX_INIT:
        // Red is tested first, because an age past the red time is past the yellow time too. The
        // chosen effect starts on the next update.
        fxStage = currentAge >= redStateTime ? FX_RED : currentAge >= yellowStateTime ? FX_YELLOW : FX_GREEN;
        break;
    case FX_GREEN: start(0, FX_GREEN_EXIT_TRANSITION); break;
    case FX_YELLOW: start(1, FX_YELLOW_EXIT_TRANSITION); break;
    case FX_RED: start(2, FX_RED_EXIT_TRANSITION); break;
    // The effect is running and the age is watched. A long frame can take green straight to red.
    case FX_GREEN_EXIT_TRANSITION:
        if (currentAge >= redStateTime)
            fxStage = FX_RED;
        else if (currentAge >= yellowStateTime)
            fxStage = FX_YELLOW;
        break;
    case FX_YELLOW_EXIT_TRANSITION:
        if (currentAge >= redStateTime)
            fxStage = FX_RED;
        break;
    case FX_RED_EXIT_TRANSITION: break;
    }
}

void zProjectileQXBombNPC::ProcessCollision(const ProjectileCollisionDetails& details)
{
    if (projectileDied)
        return;
    xBase* hit = details.hitObject;
    // Unlike the puck, the bomb ignores its owner for its whole life.
    if (hit && hit == owner)
    {
        projectileCollided = false;
        return;
    }
    zProjectile::ProcessCollision(details);
    const Sext::SurfaceGamePlay* surface = details.hitSurface;
    // The timer test lets only the first touch of quicksand change the shape and start the
    // countdown.
    if (quicksandTimer < 0.0f && surface && surface->SurfaceType.get() == kSurfaceQuicksand)
    {
        // It sinks: a tiny sphere in place of its shape.
        if (hkpRigidBody* body = physicsEntity.pRigidBody)
        {
            auto* sphere = new hkpSphereShape(kSinkRadius);
            body->setShape(sphere);
            // The body holds a reference of its own after setShape; giving up the one from new
            // leaves the sphere to live as long as the body uses it.
            sphere->removeReference();
        }
        quicksandTimer = 0.0f;
    }
    const uint32_t type = hit ? hit->typeID : 0;
    bool blows = false;
    // Another projectile sets it off only after the immunity has passed, an NPC at once, and
    // geometry, simple objects and platforms only where the surface does instant damage. Other
    // contacts leave the bomb rolling.
    if (zProjectileFromBody(hit))
        blows = attackTimer >= kAttackImmunity;
    else if (type == zNPCEntity::kType)
        blows = true;
    else if (type == kPuckTypeLevelGeometry || type == zEntSimpleObj::kType || type == zPlatform::kType)
        blows = surface && surface->InstantDamageAmount.get() > 0.0f;
    if (blows)
    {
        // Marked dead before the blast, so a contact or damage that the blast sends back to this
        // bomb returns early and does not explode it again.
        SetToDie();
        Explode();
    }
}

void zProjectileQXBombNPC::CombatDamageCB(xEnt*, Sext::eHitSource)
{
    // Damage during the immunity is ignored, not saved up for later.
    if (attackTimer < kAttackImmunity || projectileDied)
        return;
    SetToDie();
    Explode();
}

void zProjectileQXBombNPC::Cleanup()
{
    // A bomb freed under its rider (its fuse ran out without a blast, or the
    // scene reset) lets the rider go, or the hero would keep a freed bomb.
    if (Rider())
        UnMountedBomb();
    // Cleanup runs on a scene reset as well, so the owner hears this even when the manager frees
    // everything without its own removal event.
    if (owner)
        zEntEvent(nullptr, 0, owner, kEventBombRemoved, nullptr, FE_NO);
    if (activeFXSpawn)
        g_game.effectSpawns->ReturnPoolSpawnPoint(activeFXSpawn);
    activeFXSpawn = nullptr;
    zProjectile::Cleanup();
}

void zProjectileQXBombNPC::DumpKind(System::JsonWriter& json) const
{
    json.Key("bomb");
    json.BeginObject();
    json.Key("fxStage");
    json.Int(fxStage);
    json.Key("mountState");
    json.Int(mountState);
    json.Key("quicksandTimer");
    json.Float(quicksandTimer);
    json.EndObject();
}
