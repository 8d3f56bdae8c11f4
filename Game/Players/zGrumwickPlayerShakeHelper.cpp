// The villain's pointer work: energies, ammunition, zaps, grabs and shakes,
// the projectile, the aim-assist target and the target indicator.
#include "Game/Players/zGrumwickPlayerShakeHelper.h"

#include "Core/x/xEnt.h"
#include "Core/x/xEvent.h"
#include "Core/x/xGameServices.h"
#include "Core/x/xMath.h"
#include "Core/x/xOGModel.h"
#include "Core/x/xStrHash.h"
#include "Core/x/xUIDMgr.h"
#include "Engine/Physics/HavokWorld.h"
#include "Engine/Util/StringHash.h"
#include "Game/Cameras/zCam.h"
#include "Game/Combat/zCombatDamage.h"
#include "Game/Entities/zDestructible.h"
#include "Game/Entities/zEntSimpleObj.h"
#include "Game/Frame/zScene.h"
#include "Game/Frame/zViewport.h"
#include "Game/NPC/zNPCEntity.h"
#include "Game/Players/zPlayer.h"
#include "Game/Players/zPlayerInput.h"
#include "Game/Services/zGameServices.h"
#include "Game/Services/zPointerNeighbours.h"
#include "Game/Services/zRumbleEmitters.h"
#include "Game/UI/zUIImage.h"
#include "Schema/Sext/NPC.h"
#include "Shared/Assets/BigEndian.h"

#include <algorithm>
#include <cmath>

namespace {

// Hashed from its name at compile time. Both CollectedAmmo and zGrumwickSendAmmo send it, each
// with the count as two big-endian bytes, so a change to the payload has to be made in both
// places.
constexpr uint32_t kEventSetGrumwickAmmo = Util::EventId("SetGrumwickAmmo");

// The payload is a raw big-endian byte buffer cast to the event type, not a struct in host order,
// so the value has to go through StoreBig and the size sent has to be that of the buffer.
void SendHudFloat(uint32_t event, float value)
{
    unsigned char params[4];
    Endian::StoreBig(params, value);
    zEntEventAllOfType(nullptr, 0, event, reinterpret_cast<Sext::EventAny*>(params), sizeof params,
                       kQXHudSettingsType, FE_NO);
}

// One energy's frame: back at `rate` once `delay` has passed since it was used.
void RestoreEnergy(float& energy, float& sinceUsed, float delay, float rate, float dt)
{
    // The delay is tested before the clock moves, so the frame that crosses it gives nothing back
    // yet. With a delay of 1.0, sinceUsed at 0.9 and dt 0.2, this frame only moves the clock to
    // 1.1 and the next one restores. The cap at 1.0 matters to tryZap, which asks for a full stun
    // energy.
    if (sinceUsed > delay)
        energy = std::min(energy + rate * dt, 1.0f);
    sinceUsed += dt;
}

} // namespace

// Runs at the start of each helper update, during a shake too. Shake energy still does not climb
// then, because every shaken frame drains some through DecreaseShakeEnergy and so sets its clock
// back to zero.
void zGrumwickShakeEnergy::Restore(const zGrumwickShakeTweakParams& tweak, float dt)
{
    RestoreEnergy(energyShake, energyShakeDelayTime, tweak.EnergyShakeRestoreDelay, tweak.EnergyShakeRestoreRate, dt);
    RestoreEnergy(energyStun, energyStunDelayTime, tweak.EnergyStunRestoreDelay, tweak.EnergyStunRestoreRate, dt);
    if (zapDelayTime > 0.0f)
        zapDelayTime = std::max(zapDelayTime - dt, 0.0f);
}

// Stops at zero, the value at which zGrumwickGrabEnds ends the grab, and restarts the wait before
// energy comes back. It tells the HUD at once because Update returns before its own HUD step while
// the reticle is hidden, as it is during a grab.
void zGrumwickShakeEnergy::DecreaseShakeEnergy(float amount)
{
    energyShake = std::max(energyShake - amount, 0.0f);
    energyShakeDelayTime = 0.0f;
    SendHudFloat(kEventSetGrumwickShakeEnergy, energyShake);
}

// Ammo beyond ZapDamageMaxAmmo is lost: with a maximum of 10, collecting 5 while holding 8 leaves
// 10. The HUD gets the capped total, not the amount collected.
void zGrumwickShakeEnergy::CollectedAmmo(const zGrumwickShakeTweakParams& tweak, int count)
{
    zapAmmo = std::min(zapAmmo + count, tweak.ZapDamageMaxAmmo);
    unsigned char params[2];
    Endian::StoreBig(params, static_cast<uint16_t>(zapAmmo));
    zEntEventAllOfType(nullptr, 0, kEventSetGrumwickAmmo, reinterpret_cast<Sext::EventAny*>(params), sizeof params,
                       kQXHudSettingsType, FE_NO);
}

// Finds where a zap without a target should end: on the sphere of radius range around the emitter,
// along the line the camera looks down. The fallback for a ray that misses the sphere takes dir to
// be of unit length.
xVec3 zGrumwickIneffectiveZapPos(const xVec3& emitter, const xVec3& cam, const xVec3& dir, float range)
{
    // |cam + t dir - emitter|^2 = range^2, a quadratic in t: the far root is
    // where the ray leaves the sphere.
    const xVec3 w = cam - emitter;
    float t1 = 0.0f, t2 = 0.0f;
    // Example: emitter at the origin, camera at (0, 0, -5), dir (0, 0, 1) and range 3 give t^2 -
    // 10t + 16 = 0 with roots 2 and 8. The far root puts the end at (0, 0, 3), on the side away
    // from the camera.
    const int roots = xMathSolveQuadratic(dir.dot(dir), 2.0f * w.dot(dir), w.dot(w) - range * range, &t1, &t2);
    if (roots > 0)
        return cam + dir * (roots == 2 ? t2 : t1);
    // The ray misses the sphere. Taking away the part of w along dir leaves the shortest offset
    // from the emitter to the ray, and its direction scaled by range gives the point of the sphere
    // nearest the ray. With the camera at (4, 0, -5), dir (0, 0, 1) and range 3, that is (3, 0,
    // 0).
    xVec3 toward = w - dir * w.dot(dir);
    toward.safe_normalize({0.0f, 1.0f, 0.0f});
    return emitter + toward * range;
}

// Moves one frame toward endPosition and returns true on the frame it gets there. The end point is
// read afresh on each call, so the caller may move it between steps to make the flight home in.
bool zGrumwickProjectileFlight::Step(float dt)
{
    const float step = speed * dt;
    const xVec3 d = endPosition - currentPosition;
    const float remaining = d.length();
    bool arrived = false;
    // Landing exactly on the end point avoids overshooting it. A remaining distance of zero also
    // comes this way, which keeps the division below from dividing by zero.
    if (remaining <= step)
    {
        currentPosition = endPosition;
        arrived = true;
    }
    else
    {
        currentPosition += d * (step / remaining);
    }
    // Speed grows after the move, so this frame's step used the old speed and the gain shows from
    // the next frame on.
    speed = std::min(speed + kSpeedGain * dt, kMaxSpeed);
    return arrived;
}

// Adds weight to an object's entry, making the entry if there is none. Objects are matched by
// base, so several hits on one object add up, and the entry keeps the collidable of its first hit.
// The weights count only once Update has run.
void zGrumwickAimAssistTargetSelector::AddHit(hkpCollidable* collidable, xBase* base, float weight)
{
    uint32_t i = 0;
    while (i < numTargets && targets[i].base != base)
        ++i;
    if (i == numTargets)
    {
        if (numTargets == kMaxTargets)
        {
            // Full: the newest hit takes the last entry's place.
            i = numTargets - 1;
            // The current target itself stays chosen when its entry is overwritten; only the flag
            // records that it has left the list. Update lets go of it later if no other target
            // takes over in time.
            if (targets[i].base == currentTarget)
                currentTargetIsInTargetList = false;
        }
        else
        {
            ++numTargets;
        }
        targets[i] = {collidable, base, 0.0f, {0.0f}, 0};
        if (base == currentTarget)
            currentTargetIsInTargetList = true;
    }
    targets[i].accumWeights[currentFrame] += weight;
}

// Turns the hits gathered since the last call into a choice of target. It has to run after the
// frame's AddHit calls, since it reads their weights and then clears them.
void zGrumwickAimAssistTargetSelector::Update(float dt)
{
    // The remainder by 1 is 0 every time, so there is a single slot of weights and t.weight is the
    // sum of the hits since the last call.
    currentFrame = (currentFrame + 1) % 1;
    for (uint32_t i = 0; i < numTargets;)
    {
        TargetAndWeight& t = targets[i];
        t.weight = t.accumWeights[0];
        t.accumWeights[currentFrame] = 0.0f;
        // An object with no hit since the last call leaves the list at once. The last entry fills
        // the hole and i stays put, because that entry has not been looked at yet.
        if (t.weight == 0.0f)
        {
            if (t.base == currentTarget)
                currentTargetIsInTargetList = false;
            t = targets[--numTargets];
            continue;
        }
        ++t.age;
        ++i;
    }
    currentTargetTime += dt;
    int best = -1;
    for (uint32_t i = 0; i < numTargets; ++i)
    {
        const TargetAndWeight& t = targets[i];
        // A light hit must last: age reaches 3 on the third frame in a row. A sum above 7 counts
        // at once, and the reticle's ray adds 8, so one hit from it is enough on its first frame.
        // On equal weights the earlier entry wins.
        if ((t.age > 2 || t.weight > 7.0f) && (best < 0 || t.weight > targets[best].weight))
            best = static_cast<int>(i);
    }
    if (best >= 0)
    {
        // The clock measures the time since some entry last qualified, so it restarts even when
        // the target stays the same.
        currentTargetTime = 0.0f;
        if (targets[best].base != currentTarget)
        {
            currentTarget = targets[best].base;
            currentTargetCollidable = targets[best].collidable;
            currentTargetIsInTargetList = true;
            // The others start their wait again after a change of target, so lightly hit objects
            // cannot take over right after it by an age they had already built up.
            for (uint32_t i = 0; i < numTargets; ++i)
                if (static_cast<int>(i) != best)
                    targets[i].age = 0;
        }
    }
    else if (currentTarget && currentTargetTime > kKeepTime)
    {
        // A target that the ray has left is held for kKeepTime before it goes, so a short slip of
        // the pointer does not lose it. This is why the current target can be missing from the
        // list.
        DropCurrent();
    }
}

// Forgets only the choice. The entries stay listed with their ages at zero and can be chosen
// again.
void zGrumwickAimAssistTargetSelector::DropCurrent()
{
    currentTargetTime = 0.0f;
    currentTarget = nullptr;
    currentTargetCollidable = nullptr;
    currentTargetIsInTargetList = false;
    for (uint32_t i = 0; i < numTargets; ++i)
        targets[i].age = 0;
}

// Forgets an object that is going away. The current target is tested apart from the list, because
// it may outlive its entry; otherwise a pointer to the object would be left behind.
void zGrumwickAimAssistTargetSelector::RemoveTarget(xBase* base)
{
    for (uint32_t i = 0; i < numTargets; ++i)
    {
        if (targets[i].base == base)
        {
            targets[i] = targets[--numTargets];
            break;
        }
    }
    if (base && currentTarget == base)
        DropCurrent();
}

void zGrumwickAimAssistTargetSelector::Reset()
{
    *this = zGrumwickAimAssistTargetSelector{};
}

// Goes from name to hash to UID to the entity in the scene. The result can be null when the scene
// lacks the object, and callers test for that before using it.
xBase* zGrumwickFindNamed(const char* name)
{
    return zSceneFindEntity(xUIDMgrFindUID(xStrHash(name)));
}

// --- Target listener ---------------------------------------------------------------------

namespace {

// Null for a null collidable, and also for one whose owner is not a rigid body, as hkGetRigidBody
// answers.
hkpRigidBody* BodyOf(const hkpCollidable* collidable)
{
    return collidable ? hkGetRigidBody(collidable) : nullptr;
}

} // namespace

// Havok keeps plain pointers to its listeners, so each body still held must let go of this one
// before it dies, or a later removal would call into freed memory.
zGrumwickTargetListener::~zGrumwickTargetListener()
{
    for (hkpRigidBody*& body : bodies_)
    {
        if (body)
            body->removeEntityListener(this);
        body = nullptr;
    }
}

// Registers with a body at most once, however often it is asked to, so that one removal is enough
// to undo it. With no free slot the body is not registered.
void zGrumwickTargetListener::AddAsListener(const hkpCollidable* collidable)
{
    hkpRigidBody* body = BodyOf(collidable);
    if (!body)
        return;
    // The search for a duplicate has to cover all slots before a free one is taken: removals leave
    // holes, so an empty slot can come before the one that already holds this body.
    for (hkpRigidBody* held : bodies_)
    {
        if (held == body)
            return;
    }
    for (hkpRigidBody*& slot : bodies_)
    {
        if (!slot)
        {
            slot = body;
            body->addEntityListener(this);
            return;
        }
    }
}

void zGrumwickTargetListener::RemoveAsListener(const hkpCollidable* collidable)
{
    hkpRigidBody* body = BodyOf(collidable);
    for (hkpRigidBody*& slot : bodies_)
    {
        // The test for a null body keeps it from matching the empty slots, which are null as well.
        if (body && slot == body)
        {
            body->removeEntityListener(this);
            slot = nullptr;
        }
    }
}

void zGrumwickTargetListener::entityRemovedCallback(hkpEntity* entity)
{
    // The body's owner object is forgotten; the listener goes with it.
    for (hkpRigidBody*& slot : bodies_)
    {
        if (slot == entity)
        {
            slot->removeEntityListener(this);
            slot = nullptr;
        }
    }
    // The slots are emptied first, so if RemoveTarget goes on to call RemoveAsListener for this
    // body, no slot matches and it is not unregistered twice. The body's user data holds the game
    // object that owns it.
    RemoveTarget(reinterpret_cast<xBase*>(entity->getUserData()));
}

// If the removal was already reported, no slot matches any more and only RemoveTarget runs again.
void zGrumwickTargetListener::entityDeletedCallback(hkpEntity* entity)
{
    entityRemovedCallback(entity);
}

// --- Objects the pointer aims at -------------------------------------------------------

namespace {

// Gives 0 for a null object, so the switches on type below need no null test of their own.
uint32_t TypeOf(const xBase* object)
{
    return object ? object->baseType : 0;
}

const Sext::NPCTemplate* NPCTemplateOf(xBase* object)
{
    auto* npc = xBaseCast<zNPCEntity>(object);
    return npc ? npc->npcTemplateAsset : nullptr;
}

bool Zappable(const zDestructible* d)
{
    return d && (d->hitTypeFilter & 0x2) != 0;
}

// Simple objects carry their destructible themselves, while a tiki's has to be asked from the
// world objects. Other types give null, which Zappable treats as not zappable.
zDestructible* DestructibleOf(xBase* object)
{
    if (TypeOf(object) == kPointerTypeSimpleObject)
        {
        auto* simple = xBaseCast<zEntSimpleObj>(object);
        return simple ? simple->destructible : nullptr;
    }
    if (TypeOf(object) == kPointerTypeTiki)
        return g_pointerWorldObjects->TikiDestructible(object);
    return nullptr;
}

constexpr uint32_t kEventVisible = 0x27858BA2;
constexpr uint32_t kEventInvisible = 0xAE72E9E5;


// The extent of a collidable's body (its box in the world); none without a body.
xVec3 BodyExtent(const hkpCollidable* collidable, const xVec3& otherwise)
{
    hkpRigidBody* body = BodyOf(collidable);
    if (!body)
        return otherwise;
    // The box is aligned with the world's axes, so the extent changes as the body turns. Corners
    // (1, 0, 2) and (3, 4, 3) give (2, 4, 1). Callers choose the fallback to suit: ones for an
    // effect's scale, zeros for a size on screen.
    hkVector4 lo, hi;
    body->getAabb(lo, hi);
    return {hi.x() - lo.x(), hi.y() - lo.y(), hi.z() - lo.z()};
}

} // namespace

xVec3 zPointerModelPosition(xBase* object)
{
    // Collectibles are objects with a model but not entities: the model is
    // taken from the object, whatever its class.
    const auto* og = dynamic_cast<const World::xOGEntity*>(object);
    const World::xOGModel* model = og ? og->ogModel.data : nullptr;
    return model ? model->Mat.pos : xVec3{};
}

xMat4x3 zGrumwickPlacedAt(const xMat4x3& rotation, const xVec3& at)
{
    xMat4x3 m = rotation;
    m.pos = at;
    return m;
}

// Tells whether the pointer may pick an object at all, which is wider than canDamage for some
// types and narrower for others. An NPC needs no ammo here because it can also be stunned, while a
// destructible is a target only while there is ammo.
bool zGrumwickPlayerShakeHelper::canZap(xBase* object) const
{
    switch (TypeOf(object))
    {
    case kPointerTypeNPCEntity: {
        const Sext::NPCTemplate* t = NPCTemplateOf(object);
        return t && t->GrumwickTargetable.get();
    }
    case kPointerTypeSimpleObject:
    case kPointerTypeTiki:
        return Zappable(DestructibleOf(object)) && energy.zapAmmo != 0;
    case kPointerTypeFloatingCollectible: {
        const int state = g_pointerWorldObjects->CollectibleState(object);
        // Collectibles with a projectile on its way count as if their ammo were already held. With
        // a maximum of 10 and 8 held, one in flight still allows another zap, but two in flight do
        // not.
        return (state == 1 || state == 2) && !g_pointerWorldObjects->CollectibleCollected(object) &&
               energy.zapAmmo + g_unhappyNuggetsInProgress < tweakParams.ZapDamageMaxAmmo;
    }
    default:
        return false;
    }
}

// Asks only about the object. Ammo and the delay between zaps are left to tryZap, so this may be
// true when a damaging zap is not possible at the moment.
bool zGrumwickPlayerShakeHelper::canDamage(xBase* object)
{
    switch (TypeOf(object))
    {
    case kPointerTypeNPCEntity: {
        const Sext::NPCTemplate* t = NPCTemplateOf(object);
        return t && t->GrumwickTargetable.get();
    }
    case kPointerTypeSimpleObject:
        return Zappable(DestructibleOf(object));
    case kPointerTypeTiki:
        return true;
    default:
        return false;
    }
}

// Measures to the model's position, not to the grab point that the on-screen tests use. An object
// without a model is measured as if it stood at the origin.
bool zGrumwickPlayerShakeHelper::isWithinRange(const xVec3& playerPos, xBase* object) const
{
    switch (TypeOf(object))
    {
    case kPointerTypeNPCEntity:
    case kPointerTypeSimpleObject:
    case kPointerTypeFloatingCollectible:
    case kPointerTypeTiki:
        return (zPointerModelPosition(object) - playerPos).length() < tweakParams.GrabMaxDistFromPlayer;
    default:
        return false;
    }
}

// The point that the arc, the aim and a homing projectile go to, worked out afresh on each call so
// that it follows a moving object. Types it does not know give the origin, so callers should have
// settled the type first.
xVec3 zGrumwickPlayerShakeHelper::GetGrabPos(xBase* object)
{
    switch (TypeOf(object))
    {
    case kPointerTypeNPCEntity: {
        const Sext::NPCTemplate* t = NPCTemplateOf(object);
        xVec3 at;
        if (auto* npc = xBaseCast<zNPCEntity>(object))
            npc->GetBoneWorldPosition(t ? t->GrumwickTargetBone.get() : -1, at);
        else
            at = {};
        return at;
    }
    case kPointerTypeSimpleObject:
        if (xEnt* ent = zCombatAsEntity(object))
            return xEntGetCenter(ent);
        return {};
    case kPointerTypeTiki:
        return g_pointerWorldObjects->TikiCenter(object);
    case kPointerTypeFloatingCollectible:
        return zPointerModelPosition(object);
    default:
        return {};
    }
}

// --- Projectile --------------------------------------------------------------------------

void zGrumwickProjectileManager::AddProjectile(xBase* shooter, const xVec3& from, const xVec3& to,
                                               const hkpCollidable* collidable, xBase* target, bool damage)
{
    // Only one projectile exists at a time. The return comes before the listener and the count of
    // collectibles are touched, so a refused call changes nothing. tryZap looks at the same flag
    // before it spends ammo or energy.
    if (isProjectileActive)
        return;
    isProjectileActive = true;
    AddAsListener(collidable);
    // Raises the count that canZap adds to the ammo held. Arrival or RemoveTarget lowers it again.
    if (TypeOf(target) == kPointerTypeFloatingCollectible)
        ++g_unhappyNuggetsInProgress;
    projectile = Projectile{};
    projectile.shooter = shooter;
    projectile.targetCollidable = collidable;
    projectile.targetBase = target;
    projectile.flight.Start(from, to);
    projectile.damage = damage;
    xBase* script = damage ? damageFXScript : stunFXScript;
    if (script)
    {
        // The pool may give no spawn point. The projectile then flies and hits as usual, only
        // without its effect.
        projectile.fxSpawnPt = g_game.effectSpawns->GetNewPoolSpawnPoint("Grumwick_Projectile");
        if (projectile.fxSpawnPt)
        {
            xMat4x3 facing;
            const xVec3 dir = to - from;
            const xVec3 up{0.0f, 1.0f, 0.0f};
            xMat3x3LookVec5(&facing, dir.x, dir.y, dir.z, &up);
            facing.pos = from;
            g_game.effectSpawns->InitSpawnAt(projectile.fxSpawnPt, script, facing, false);
        }
    }
}

// Runs in three stages: the projectile flies toward its target, deals its hit on the frame it
// arrives, and is cleared away on the next update.
void zGrumwickProjectileManager::Update(float dt)
{
    if (!isProjectileActive)
        return;
    Projectile& p = projectile;
    // The flight effect goes back to its pool one update after the arrival. Until then
    // isProjectileActive stays set, so no new zap can start.
    if (p.readyForCleanup)
    {
        if (p.fxSpawnPt)
            g_game.effectSpawns->ReturnPoolSpawnPoint(p.fxSpawnPt);
        p.fxSpawnPt = nullptr;
        isProjectileActive = false;
        return;
    }
    // With no target left, the end point stays where it last was and the projectile finishes its
    // flight there.
    if (p.targetBase)
        p.flight.endPosition = zGrumwickPlayerShakeHelper::GetGrabPos(p.targetBase); // homing
    const bool arrived = p.flight.Step(dt);
    if (p.fxSpawnPt)
    {
        xMat4x3 facing;
        const xVec3 dir = p.flight.endPosition - p.flight.currentPosition;
        const xVec3 up{0.0f, 1.0f, 0.0f};
        xMat3x3LookVec5(&facing, dir.x, dir.y, dir.z, &up);
        facing.pos = p.flight.currentPosition;
        g_game.effectSpawns->SetSpawnMat(p.fxSpawnPt, facing);
    }
    if (!arrived)
        return;
    if (xBase* done = p.damage ? damageDoneFXScript : stunDoneFXScript)
    {
        if (FX::zFXSpawn* spawn = g_game.effectSpawns->GetNewPoolSpawnPoint("Grumwick_Projectile"))
        {
            // Scales the closing effect to the size of the body hit. RemoveTarget clears the
            // collidable, so a flight that lost its target gets a scale of one.
            const xVec3 extent = BodyExtent(p.targetCollidable, {1.0f, 1.0f, 1.0f});
            xMat4x3 m{};
            m.left = {extent.x, 0.0f, 0.0f};
            m.up = {0.0f, extent.y, 0.0f};
            m.at = {0.0f, 0.0f, extent.z};
            m.pos = p.flight.endPosition;
            g_game.effectSpawns->InitSpawnAt(spawn, done, m, true);
        }
    }
    // Unregisters before the hit is dealt, so a body that disappears because of the hit no longer
    // calls back into the projectile being worked on here.
    RemoveAsListener(p.targetCollidable);
    p.readyForCleanup = true;
    xBase* target = p.targetBase;
    if (!target)
        return;
    if (TypeOf(target) == kPointerTypeFloatingCollectible)
    {
        --g_unhappyNuggetsInProgress;
        // The collectible may have been collected while the projectile was under way, and then it
        // is left alone. Its zap is fired without damage, so it goes on to the stun hit below as
        // well.
        if (!g_pointerWorldObjects->CollectibleCollected(target))
            g_pointerWorldObjects->TurnUnhappy(target);
    }
    if (p.damage)
    {
        zCombatDamageInfo hit(p.shooter, 1.0f, Sext::eHitSource::eHitSourceGRUMWICK_DAMAGE, zHT_GENERAL, {},
                              p.flight.endPosition, {}, 0, -1);
        zCombatDamage(target, hit);
    }
    else if (TypeOf(target) != kPointerTypeSimpleObject)
    {
        // A stun is sent through the same combat path as a damaging hit, with an amount of 0 and
        // its own source. Simple objects get no stun hit.
        zCombatDamageInfo hit(p.shooter, 0.0f, Sext::eHitSource::eHitSourceGRUMWICK_STUN, zHT_GENERAL, {},
                              p.flight.endPosition, {}, 0, -1);
        zCombatDamage(target, hit);
    }
}

void zGrumwickProjectileManager::RemoveTarget(xBase* base)
{
    if (!isProjectileActive || !base || projectile.targetBase != base)
        return;
    if (TypeOf(base) == kPointerTypeFloatingCollectible)
        --g_unhappyNuggetsInProgress;
    // Has to come before targetCollidable is cleared, since the body to unregister from is found
    // through it.
    RemoveAsListener(projectile.targetCollidable);
    // It still flies to the last end point.
    projectile.targetCollidable = nullptr;
    // With the target null, the arrival skips the hit and does not lower the count of collectibles
    // a second time.
    projectile.targetBase = nullptr;
}

// The spawn point goes back to its pool before the projectile is overwritten, or its only pointer
// would be lost. The effect scripts are looked up anew; one that is not found leaves null and its
// effect is skipped.
void zGrumwickProjectileManager::Reset()
{
    if (isProjectileActive)
        RemoveAsListener(projectile.targetCollidable);
    if (projectile.fxSpawnPt)
        g_game.effectSpawns->ReturnPoolSpawnPoint(projectile.fxSpawnPt);
    projectile = Projectile{};
    isProjectileActive = false;
    stunFXScript = zGrumwickFindNamed("GrumwickProjectileStunVFX_ref");
    damageFXScript = zGrumwickFindNamed("GrumwickProjectileDamageVFX_ref");
    stunDoneFXScript = zGrumwickFindNamed("GrumwickProjectileStunDoneVFX_ref");
    damageDoneFXScript = zGrumwickFindNamed("GrumwickProjectileDamageDoneVFX_ref");
}

// --- Target indicator --------------------------------------------------------------------

void zGrumwickTargetIndicator::Reset()
{
    uiCenter = zUIImage::Find("GrumwickTargetCenter_UIDRef");
    uiTopLeft = zUIImage::Find("GrumwickTargetTopLeft_UIDRef");
    uiTopRight = zUIImage::Find("GrumwickTargetTopRight_UIDRef");
    uiBottomLeft = zUIImage::Find("GrumwickTargetBottomLeft_UIDRef");
    uiBottomRight = zUIImage::Find("GrumwickTargetBottomRight_UIDRef");
    // Update uses the images without testing them one by one, so it runs only when all five were
    // found. Show and Hide test each image and work with a partial set.
    foundAllImages = uiCenter && uiTopLeft && uiTopRight && uiBottomLeft && uiBottomRight;
    Hide();
    blendedTargetPos = {0.0f, 0.0f};
}

void zGrumwickTargetIndicator::Show()
{
    for (zUIImage* image : {uiCenter, uiTopLeft, uiTopRight, uiBottomLeft, uiBottomRight})
    {
        if (image)
            zEntEvent(nullptr, 0, image, kEventVisible, nullptr, FE_NO);
    }
}

void zGrumwickTargetIndicator::Hide()
{
    for (zUIImage* image : {uiCenter, uiTopLeft, uiTopRight, uiBottomLeft, uiBottomRight})
    {
        if (image)
            zEntEvent(nullptr, 0, image, kEventInvisible, nullptr, FE_NO);
    }
}

// keep is the share of the distance to the goal that remains after the call. From 100 toward 200
// with keep 0.7 the result is 200 - 100 * 0.7 = 130. Only r, g and b change.
void zGrumwickTargetIndicator::BlendColor(zGrumwickColor& c, const zGrumwickColor& goal, float keep)
{
    auto ease = [keep](uint8_t now, uint8_t to) {
        const float v = static_cast<float>(to) + (static_cast<float>(now) - static_cast<float>(to)) * keep;
        return static_cast<uint8_t>(std::lround(std::clamp(v, 0.0f, 255.0f)));
    };
    c.r = ease(c.r, goal.r);
    c.g = ease(c.g, goal.g);
    c.b = ease(c.b, goal.b);
}

// Places the centre image straight on the reticle, while the four corners glide to the target.
// Positions and sizes come in as fractions of half the screen and are scaled to the movie's units
// here.
void zGrumwickTargetIndicator::Update(float dt, const xVec2& reticlePos, const xVec2& targetPos,
                                      const xVec2& targetSize, bool targetChanged, bool hasTarget, bool canDamage)
{
    if (!foundAllImages)
        return;
    // The HUD movie's units: 640 or 480 across half the screen, 360 up.
    const xVec2 scale{zViewportIsWidescreen() ? 640.0f : 480.0f, 360.0f};
    uiCenter->SetPosition(reticlePos.x * scale.x, reticlePos.y * scale.y);
    const xVec2 goalPos = targetPos * scale;
    const xVec2 size = targetSize * scale;
    // These are half sizes, since the corners are set w and h away from the middle. A target
    // half-width of 0.01 on a wide screen gives 6.4 and is raised to 16, so the frame around a far
    // target stays visible.
    const xVec2 goalSize{std::clamp(size.x, 16.0f, 64.0f), std::clamp(size.y, 16.0f, 64.0f)};
    // The blend starts from where the frame is now, even halfway through an earlier blend, so it
    // does not jump. Losing the target counts as a change too, and the frame then glides back to
    // the reticle.
    if (targetChanged)
    {
        oldTargetPos = blendedTargetPos;
        oldTargetSize = blendedTargetSize;
        targetPosBlend = 0.0f;
    }
    if (targetPosBlend < 1.0f)
    {
        // A full blend takes a tenth of a second: at 60 frames a second each frame adds about
        // 0.167, so six frames. The goal is taken fresh each frame, so the corners also close in
        // on a moving target.
        targetPosBlend = std::min(targetPosBlend + 10.0f * dt, 1.0f);
        blendedTargetPos = oldTargetPos + (goalPos - oldTargetPos) * targetPosBlend;
        blendedTargetSize = oldTargetSize + (goalSize - oldTargetSize) * targetPosBlend;
    }
    else
    {
        blendedTargetPos = goalPos;
        blendedTargetSize = goalSize;
    }
    const float x = blendedTargetPos.x, y = blendedTargetPos.y;
    const float w = blendedTargetSize.x, h = blendedTargetSize.y;
    uiTopLeft->SetPosition(x - w, y + h);
    uiTopRight->SetPosition(x + w, y + h);
    uiBottomLeft->SetPosition(x - w, y - h);
    uiBottomRight->SetPosition(x + w, y - h);

    const zGrumwickColor reticleGoal = hasAmmo ? RED : BLUE;
    // White means no target, and blue one that can be stunned at most. A target that can be
    // damaged takes the reticle's colour, so it is red only while there is ammo.
    const zGrumwickColor targetGoal = hasTarget ? (canDamage ? reticleGoal : BLUE) : WHITE;
    BlendColor(reticleColor, reticleGoal, 0.7f);
    BlendColor(targetColor, targetGoal, 0.7f);
}

// --- The helper ----------------------------------------------------------------------------

namespace {

constexpr uint32_t kEventSetGrumwickStunMode = Util::EventId("SetGrumwickStunMode");
// zGrumwickCountDown ignores a timer at or below zero, so this value means that no arc is waiting
// to be switched off.
constexpr float kArcOffTimer = 0.0f;

// Drops the answer on whether the point is in view; zGrumwickOnScreen is there for that.
xVec2 ToScreen(int viewport, const xVec3& at)
{
    xVec2 screen{0.0f, 0.0f};
    float inverse;
    zViewportWorldToScreen(viewport, at, screen, inverse, false);
    return screen;
}

} // namespace

void zGrumwickSendAmmo(int ammo)
{
    unsigned char params[2];
    Endian::StoreBig(params, static_cast<uint16_t>(ammo));
    zEntEventAllOfType(nullptr, 0, kEventSetGrumwickAmmo, reinterpret_cast<Sext::EventAny*>(params), sizeof params,
                       kQXHudSettingsType, FE_NO);
}

void zGrumwickSendHudBars(const zGrumwickShakeEnergy& energy)
{
    SendHudFloat(kEventSetGrumwickShakeEnergy, energy.energyShake);
    SendHudFloat(kEventSetGrumwickStunEnergy, energy.energyStun);
}

void zGrumwickArcEvent(xBase* arc, uint32_t event)
{
    if (arc)
        zEntEvent(nullptr, 0, arc, event, nullptr, FE_NO);
}

void zGrumwickArcEnd(xBase* arc, const xVec3& end)
{
    if (arc)
        g_game.effects->SetElectricArcPoints(arc, nullptr, &end);
}

// True on the call that takes a running timer below zero. From 0.1 with dt 0.06 the first call
// leaves 0.04 and says false, the second passes zero and says true, and later calls see a stopped
// timer and say false.
bool zGrumwickCountDown(float& timer, float dt)
{
    if (timer <= 0.0f)
        return false;
    timer -= dt;
    return timer < 0.0f;
}

bool zGrumwickOnScreen(int viewport, const xVec3& at)
{
    xVec2 screen;
    float inverse;
    return zViewportWorldToScreen(viewport, at, screen, inverse, false);
}

// One frame of shaking: drains energy, feeds the input to both gestures, then hands the manager
// what was recognised. A null swing pointer tells the manager that no swing happened.
void zGrumwickShakeFrame(zGrumwickShakeManager& manager, xEnt* ent, const zGrumwickShakeTweakParams& tweak,
                         zGrumwickShakeEnergy& energy, zGrumwickSwingGesture& swingGesture,
                         zGrumwickShakeGesture& shakeGesture, zPlayerInput* input, const xVec3& camPos, float dt)
{
    energy.DecreaseShakeEnergy(tweak.EnergyShakeDrainRate * dt);
    // Must be read before swingGesture.Update changes it, as fresh compares the two values to find
    // the frame of the crossing.
    const int stabilityBefore = swingGesture.swing2Stability;
    const bool swingStarted = swingGesture.Update(input);
    shakeGesture.Update(input);
    xVec2 freq = shakeGesture.GetShakeFreq();
    const int stability = swingGesture.swing2Stability;
    // A swing or slam counts once, the sample its stability reaches the
    // needed count (or a new swing starts there).
    auto fresh = [&](uint32_t needed) {
        // With 5 needed, going from 4 to 5 counts and going from 5 to 6 does not, so one long
        // movement is not reported on every frame.
        const int n = static_cast<int>(needed);
        return stability >= n && (stabilityBefore < n || swingStarted);
    };
    const bool slam = swingGesture.swing2D.y < tweak.GrabSlamThreshold && fresh(tweak.GrabSlamStability);
    const bool swing = fresh(tweak.GrabSwingStability);
    manager.UpdateShake(ent, camPos, dt, swing ? &swingGesture.swing2D : nullptr, freq, slam);
}

void zGrumwickGrabTimers(const zGrumwickShakeTweakParams& tweak, int viewport, const xVec3& grabPos,
                         const xVec3& referencePos, float dt, float& grabTime, float& grabOffscreenTime,
                         float& grabOutOfRangeTime)
{
    grabTime += dt;
    // This timer and the range timer below measure unbroken spells: a single frame back in view or
    // in range sets them to zero, so short lapses do not add up to the limit.
    grabOffscreenTime = zGrumwickOnScreen(viewport, grabPos) ? 0.0f : grabOffscreenTime + dt;
    grabOutOfRangeTime =
        (grabPos - referencePos).length() > tweak.GrabMaxDistFromPlayer ? grabOutOfRangeTime + dt : 0.0f;
}

bool zGrumwickGrabEnds(const zGrumwickShakeTweakParams& tweak, const zGrumwickShakeEnergy& energy, const xEnt* shakeEnt,
                       bool letGo, float grabTime, float grabOffscreenTime, float grabOutOfRangeTime, bool pulling)
{
    if (grabTime > tweak.GrabTimeLimit)
        return true; // the time limit also cancels a pull in progress
    // Having no entity counts as an end too, so Release also runs on frames with neither a grab
    // nor a pull. That is what sets hideReticle back to false before Update decides about it
    // again.
    const bool ends = !shakeEnt || letGo || energy.energyShake <= 0.0f ||
                      grabOffscreenTime > tweak.GrabOffscreenTimeLimit ||
                      grabOutOfRangeTime > tweak.GrabOutOfRangeTimeLimit || !(shakeEnt->moreFlags & 0x800);
    return ends && !pulling;
}

// The state that Init and Reset have in common. It leaves the two gestures alone, and the arcs are
// neither switched off nor forgotten here.
void zGrumwickPlayerShakeHelper::Clear(zPlayer*)
{
    shakeEnt = nullptr;
    shakeEntCollidable = nullptr;
    targettedPosition = {};
    hideReticle = false;
    // Set to the opposite of hideReticle because targetIndicator.Reset hides the images. The first
    // Update then sees a change and shows them.
    prevHideReticle = true;
    reticleOffScreen = true;
    targettedCollectible = nullptr;
    collectibleGrabTimer = 0.0f;
    energy = zGrumwickShakeEnergy{};
    stunElectricArcTimer = damageElectricArcTimer = kArcOffTimer;
    reticleActualPos = reticleAssistedPos = reticleAssistedSize = {0.0f, 0.0f};
    aimAssistTarget = nullptr;
    zEntEventAllOfType(kEventSetGrumwickStunMode, kQXHudSettingsType);
    zGrumwickSendAmmo(0);
    targetSelector.Reset();
    targetIndicator.Reset();
    targetIndicator.hasAmmo = false;
    projectileManager.Reset();
    raycastCycleCounter = 0;
    // The member is tested here, so it has to hold null or a spawn point that is still owned
    // before this runs, even on the first call from Init.
    if (shakeEffectSpawnPt)
        g_game.effectSpawns->ReturnPoolSpawnPoint(shakeEffectSpawnPt);
    shakeEffectSpawnPt = nullptr;
}

void zGrumwickPlayerShakeHelper::Init(zPlayer* player)
{
    stunElectricArc = damageElectricArc = shakeElectricArc = nullptr;
    Clear(player);
    shakeEffectFXScript = zGrumwickFindNamed("GrumwickShakeVFX_ref");
}

void zGrumwickPlayerShakeHelper::Reset(zPlayer* player)
{
    Clear(player);
    swingGesture.Reset();
    shakeGesture.Reset();
}

void zGrumwickPlayerShakeHelper::CollectedAmmo(int count)
{
    energy.CollectedAmmo(tweakParams, count);
    // hasAmmo is a copy of whether zapAmmo is above zero and sets the indicator's colours. Code
    // that changes zapAmmo has to refresh it, as tryZap does.
    targetIndicator.hasAmmo = energy.zapAmmo != 0;
}

// The rumble goes to the port of the player's own input. Nothing happens when the named object is
// not in the scene or the player has no input.
void zGrumwickPlayerShakeHelper::StartRumble(zPlayer* player, const char* name)
{
    if (xBase* rumble = zGrumwickFindNamed(name); rumble && player->playerInput)
        g_rumbleEmitters->Add(0, static_cast<int>(player->playerInput->GetPlayerInputPort()), rumble);
}

void zGrumwickPlayerShakeHelper::AimArcAt(const xVec3& at, const xMat4x3& camera)
{
    zGrumwickArcEnd(shakeElectricArc, at);
    if (shakeEffectSpawnPt)
        g_game.effectSpawns->SetSpawnMat(shakeEffectSpawnPt, zGrumwickPlacedAt(camera, at));
}

// Ends a grab or a pull. Update may call it on many frames in a row, so each step has to bear
// being repeated.
void zGrumwickPlayerShakeHelper::Release()
{
    if (shakeEnt)
    {
        // Update shakes only while shakeEnt equals currentEnt, so clearing this stops the shaking
        // even if shakeEnt is kept below.
        g_grumwickShakeManager.currentEnt = nullptr;
        // While the entity stays grabbable the helper keeps it but no longer shakes it.
        if (!(shakeEnt->moreFlags & 0x800))
        {
            shakeEnt = nullptr;
            shakeEntCollidable = nullptr;
            swingGesture.Reset();
            shakeGesture.Reset();
        }
    }
    targettedCollectible = nullptr;
    // While the entity is kept, the reticle stays hidden and the arc and effect stay on. Losing
    // the 0x800 flag is itself a reason to end the grab, so Update calls this again then and the
    // rest is put back.
    if (!shakeEnt && !targettedCollectible)
    {
        hideReticle = false;
        zGrumwickArcEvent(shakeElectricArc, eEventOff);
        if (shakeEffectSpawnPt)
            g_game.effectSpawns->ReturnPoolSpawnPoint(shakeEffectSpawnPt);
        shakeEffectSpawnPt = nullptr;
    }
}

// Picks the kind of zap in a fixed order: blocked by a projectile in flight, a free stun on a
// collectible, damage, a stun from full energy, and last a miss. A null target thus always ends in
// a miss and launches nothing.
grumwickState zGrumwickPlayerShakeHelper::tryZap(zPlayer* player, xBase* target, const hkpCollidable* collidable,
                                                 const xVec3& from, const xVec3& to)
{
    // Tested first, so a zap that cannot launch costs neither ammo nor stun energy.
    if (projectileManager.isProjectileActive)
    {
        StartRumble(player, "Grumwick_Rumble_Miss_FX_Ref");
        return GRUMWICK_ZapMiss;
    }
    if (target && TypeOf(target) == kPointerTypeFloatingCollectible)
    {
        projectileManager.AddProjectile(player, from, to, collidable, target, false);
        StartRumble(player, "Grumwick_Rumble_Stun_FX_Ref");
        return GRUMWICK_ZapStun;
    }
    // Damage goes before stun. Without ammo, or while the delay from the last damaging zap still
    // runs, the same press can fall through to a stun.
    if (target && canDamage(target) && energy.zapAmmo > 0 && energy.zapDelayTime <= 0.0f)
    {
        --energy.zapAmmo;
        zGrumwickSendAmmo(energy.zapAmmo);
        energy.zapDelayTime = tweakParams.ZapDamageDelay;
        targetIndicator.hasAmmo = energy.zapAmmo != 0;
        projectileManager.AddProjectile(player, from, to, collidable, target, true);
        StartRumble(player, "Grumwick_Rumble_Damage_FX_Ref");
        return GRUMWICK_ZapHurt;
    }
    // Needs the energy to be completely full, which works because the restore stops at exactly
    // 1.0. The shot spends all of it and restarts the wait before it refills.
    if (target && energy.energyStun >= 1.0f)
    {
        energy.energyStun = 0.0f;
        energy.energyStunDelayTime = 0.0f;
        projectileManager.AddProjectile(player, from, to, collidable, target, false);
        StartRumble(player, "Grumwick_Rumble_Stun_FX_Ref");
        return GRUMWICK_ZapStun;
    }
    StartRumble(player, "Grumwick_Rumble_Miss_FX_Ref");
    return GRUMWICK_ZapMiss;
}

// Reads the pointer, casts a ray and lets the selector choose a target. The results are in
// aimAssistTarget and the reticle members; hitPos is written only when hit is true. Returns false
// without a usable pointer, and the selector is then not updated.
bool zGrumwickPlayerShakeHelper::updateAimAssistReticle(zPlayerInput* input, int viewportIndex,
                                                        const xVec3& playerPos, const xVec3& camPos, float dt,
                                                        bool& hit, xVec3& hitPos)
{
    aimAssistTarget = nullptr;
    hit = false;
    const float aspect = zViewportIsWidescreen() ? 16.0f / 9.0f : 4.0f / 3.0f;
    // Last frame's pointer aims this frame's ray.
    const xVec2 rayAt = reticleActualPos;
    zPlayerInputNS::IRStatus status = zPlayerInputNS::IR_ERROR;
    const xVec2 pointer = input ? input->GetIR(status, zPlayerInputNS::PADTYPE_GAME) : xVec2{0.0f, 0.0f};
    if (!input || input->IsPadDisabled() || status == zPlayerInputNS::IR_ERROR)
    {
        reticleActualPos = reticleAssistedPos = reticleAssistedSize = {0.0f, 0.0f};
        reticleOffScreen = true;
        return false;
    }
    reticleActualPos = {pointer.x * aspect, pointer.y};
    raycastCycleCounter = (raycastCycleCounter + 1) % 4;

    // One ray a frame, through the last pointer position (the first of the
    // nine sample offsets, which adds nothing).
    xVec3 dir;
    zViewportScreenToWorldDir(viewportIndex, {rayAt.x / aspect, rayAt.y}, dir);
    const xVec3 to = camPos + dir * tweakParams.AimAssistCastDistanceFromCamera;
    if (hkpWorld* world = xHavok_GetWorld())
    {
        hkpWorldRayCastInput ray;
        ray.m_from = hkVector4(camPos.x, camPos.y, camPos.z);
        ray.m_to = hkVector4(to.x, to.y, to.z);
        ray.m_filterInfo = eGrumwickBeamLayer;
        hkpClosestRayHitCollector collector;
        world->castRay(ray, collector);
        if (collector.hasHit())
        {
            const hkpWorldRayCastOutput& out = collector.getHit();
            hit = true;
            // The hit fraction runs from 0 at the camera to 1 at the far end of the ray.
            hitPos = camPos + (to - camPos) * out.m_hitFraction;
            const hkpCollidable* collidable = out.m_rootCollidable;
            const hkpWorldObject* owner = collidable ? collidable->getOwner() : nullptr;
            auto* object = owner ? reinterpret_cast<xBase*>(owner->getUserData()) : nullptr;
            // The object's grab point must be in view, not just the spot the ray struck, because
            // the arc and the projectile go to the grab point.
            if (object && canZap(object) && isWithinRange(playerPos, object) &&
                zGrumwickOnScreen(viewportIndex, GetGrabPos(object)))
                targetSelector.AddHit(const_cast<hkpCollidable*>(collidable), object, 8.0f);
        }
    }
    // Has to follow AddHit, so that an object hit this frame can become the target this frame.
    targetSelector.Update(dt);

    if (xBase* t = targetSelector.currentTarget)
    {
        const xVec3 grab = GetGrabPos(t);
        const xVec2 centre = ToScreen(viewportIndex, grab);
        const xVec3 extent = BodyExtent(targetSelector.currentTargetCollidable, {0.0f, 0.0f, 0.0f});
        const xMat4x3& camera = zViewportGetCamera(viewportIndex).camGroup.mat;
        // The point half the box's width and height away from the grab point along the camera's
        // axes. Its distance from the centre on screen is a half size, and the absolute value
        // removes the sign that the sideways direction brings in.
        const xVec3 corner = grab - camera.left * (extent.x * 0.5f) + camera.up * (extent.y * 0.5f);
        const xVec2 size = ToScreen(viewportIndex, corner) - centre;
        reticleAssistedSize = {std::fabs(size.x), std::fabs(size.y)};
        reticleAssistedPos = {centre.x * aspect, centre.y};
        aimAssistTarget = t;
    }
    else
    {
        reticleAssistedSize = {0.0f, 0.0f};
        // Without a target the assisted position is the pointer itself, so the indicator's corners
        // gather around the reticle.
        reticleAssistedPos = reticleActualPos;
    }
    // Takes back the widening by aspect: a pointer x of 0.5 at 16:9 was held as about 0.889 and is
    // 0.5 again. The assisted position is then kept within the screen; the actual one is not.
    reticleActualPos.x /= aspect;
    reticleAssistedPos.x /= aspect;
    reticleAssistedPos = {std::clamp(reticleAssistedPos.x, -1.0f, 1.0f), std::clamp(reticleAssistedPos.y, -1.0f, 1.0f)};
    reticleOffScreen = false;
    return true;
}

// Runs one frame in the order numbered below and returns what the villain did. Later steps may
// replace the answer of earlier ones. canFire is a local copy that a zap during aiming clears, so
// the same press does not also start a grab.
grumwickState zGrumwickPlayerShakeHelper::Update(zPlayer* player, zPlayer* parentPlayer, float dt,
                                                 const xVec3* emitterPosIn, bool canFire)
{
    using namespace zPlayerInputNS;
    grumwickState answer = GRUMWICK_Idle;
    zPlayerInput* input = player->playerInput;
    zGrumwickShakeManager& manager = g_grumwickShakeManager;

    // 1, 2: energies and the projectile.
    energy.Restore(tweakParams, dt);
    projectileManager.Update(dt);

    // 3: frames.
    const int viewport = player->viewportIndex;
    const xMat4x3& camera = zViewportGetCamera(viewport).camGroup.mat;
    // Distances are measured from the parent player's model when there is a separate parent that
    // has one, and otherwise from the camera. The emitter falls back to the same place.
    const bool ownFrame = !parentPlayer || parentPlayer == player || !parentPlayer->Model();
    const xMat4x3& reference = ownFrame ? camera : parentPlayer->Model()->Mat;
    const xVec3 emitterPos = emitterPosIn ? *emitterPosIn : reference.pos;

    // 4: whether a grab or a pull goes on; the button counts only after the
    // shortest grab.
    const bool letGo = !(input && input->On(GAMEACTION_QX_GRUMWICK_GRAB, false, true)) &&
                       grabTime > tweakParams.GrabMinTime;
    const bool pulling =
        targettedCollectible && !g_pointerWorldObjects->CollectibleCollected(targettedCollectible);
    const bool release = zGrumwickGrabEnds(tweakParams, energy, shakeEnt, letGo, grabTime, grabOffscreenTime,
                                           grabOutOfRangeTime, pulling);
    if (release)
        Release();

    // 5: the reticle shows only for a human in control.
    if (!input || input->IsAI() || player->controlOff != 0 ||
        (parentPlayer && parentPlayer->controlOff != 0 && !parentPlayer->IsAI()))
    {
        // Must come after Release, which may just have set hideReticle to false. In the other
        // order the reticle would show for an AI or for a player without control.
        hideReticle = true;
        reticleOffScreen = true;
    }
    // Show and Hide send events to the images, so they are called only when the state changes.
    if (hideReticle != prevHideReticle)
    {
        prevHideReticle = hideReticle;
        if (hideReticle)
            targetIndicator.Hide();
        else
            targetIndicator.Show();
    }

    // 6: shaking the grabbed entity.
    if (shakeEnt && shakeEnt == manager.currentEnt)
    {
        // After Release currentEnt is null, so an entity that the helper still keeps is not
        // shaken, drains no energy and cannot be zapped from here.
        answer = GRUMWICK_Shake;
        zGrumwickShakeFrame(manager, shakeEnt, tweakParams, energy, swingGesture, shakeGesture, input, camera.pos, dt);
        zGrumwickGrabTimers(tweakParams, viewport, grabPos, reference.pos, dt, grabTime, grabOffscreenTime,
                            grabOutOfRangeTime);
        targettedPosition = GetGrabPos(shakeEnt);
        AimArcAt(targettedPosition, camera);
        // Aiming is skipped while the reticle is hidden, so a zap at the held entity is handled
        // here. Its result replaces GRUMWICK_Shake for this frame.
        if (input && input->Pressed(GAMEACTION_QX_GRUMWICK_B, true, true))
            answer = tryZap(player, shakeEnt, shakeEntCollidable, emitterPos, targettedPosition);
    }

    // 7: pulling a collectible.
    if (targettedCollectible)
    {
        answer = GRUMWICK_Shake;
        targettedPosition = GetGrabPos(targettedCollectible);
        AimArcAt(targettedPosition, camera);
        collectibleGrabTimer -= dt;
        if (collectibleGrabTimer <= 0.0f)
        {
            // When the time is up the player collects the object. Clearing the pointer right after
            // keeps this from happening again on the next frame.
            g_pointerWorldObjects->StartCollecting(targettedCollectible, player);
            targettedCollectible = nullptr;
        }
        grabTime += dt;
    }

    // 8: the arcs go out when their time is up.
    if (zGrumwickCountDown(stunElectricArcTimer, dt))
        zGrumwickArcEvent(stunElectricArc, eEventOff);
    if (zGrumwickCountDown(damageElectricArcTimer, dt))
        zGrumwickArcEvent(damageElectricArc, eEventOff);

    // 9
    if (hideReticle)
        return answer;

    // 10: aiming.
    xBase* const previousTarget = aimAssistTarget;
    bool hit = false;
    xVec3 hitPos{};
    // Overwrites aimAssistTarget, which is why the old target was copied above. Without a valid
    // pointer nothing may be fired or grabbed this frame.
    if (!updateAimAssistReticle(input, viewport, reference.pos, camera.pos, dt, hit, hitPos))
        canFire = false;
    xBase* const target = aimAssistTarget;
    targetIndicator.Update(dt, reticleActualPos, reticleAssistedPos, reticleAssistedSize, target != previousTarget,
                           target != nullptr, target && canDamage(target));

    // 11: a zap at the target.
    xVec3 dir;
    zViewportScreenToWorldDir(viewport, reticleAssistedPos, dir);
    // Tested again although the ray already did so: the selector can hold a target for a while
    // after the ray has left it, and in that time it may have moved away or ceased to be zappable.
    const bool zappable = target && canZap(target) && isWithinRange(reference.pos, target);
    if (zappable)
    {
        const xVec3 aim = GetGrabPos(target);
        targettedPosition = aim;
        // The grab button on a collectible in state 1 acts as a zap and goes through tryZap like
        // the other button.
        const bool pull = TypeOf(target) == kPointerTypeFloatingCollectible &&
                          g_pointerWorldObjects->CollectibleState(target) == 1 &&
                          input->Pressed(GAMEACTION_QX_GRUMWICK_GRAB, false, true);
        if (canFire && (input->Pressed(GAMEACTION_QX_GRUMWICK_B, true, true) || pull))
        {
            answer = tryZap(player, target, targetSelector.currentTargetCollidable, emitterPos, aim);
            canFire = false;
        }
    }
    else
    {
        // 12: a zap into the world.
        const float range2 = tweakParams.ZapIneffectiveArcRange * tweakParams.ZapIneffectiveArcRange;
        // Compares squares to spare a root. With a range of 10 the limit is 100, so a surface 12
        // away gives 144 and the point on the sphere is used instead.
        if (hit && (hitPos - emitterPos).length2() <= range2)
            targettedPosition = hitPos;
        else
            targettedPosition =
                zGrumwickIneffectiveZapPos(emitterPos, camera.pos, dir, tweakParams.ZapIneffectiveArcRange);
        if (canFire && input->Pressed(GAMEACTION_QX_GRUMWICK_B, true, true))
        {
            answer = tryZap(player, nullptr, nullptr, emitterPos, targettedPosition);
            canFire = false;
        }
    }

    // 13: a grab.
    xEnt* targetEnt = target ? zCombatAsEntity(target) : nullptr;
    // Starting a grab asks for the 0x400 flag, while keeping one asks for 0x800.
    if (targetEnt && (targetEnt->moreFlags & 0x400) && canZap(target))
    {
        const xVec3 grab = GetGrabPos(target);
        const World::xOGModel* model = targetEnt->Model();
        const xVec3 at = model ? model->Mat.pos : grab;
        // StartShake stands last because it acts rather than just tests: the manager may only be
        // started once the range, the view, the button, the energy and canFire have all passed.
        if ((at - reference.pos).length() <= tweakParams.GrabMaxDistFromPlayer && zGrumwickOnScreen(viewport, grab) &&
            input->Pressed(GAMEACTION_QX_GRUMWICK_GRAB, false, true) && energy.CanGrab(tweakParams) && canFire &&
            manager.StartShake(targetEnt, camera.pos))
        {
            shakeEnt = targetEnt;
            shakeEntCollidable = targetSelector.currentTargetCollidable;
            answer = GRUMWICK_Shake;
            grabPos = at;
            // The limits in zGrumwickGrabEnds and the shortest grab time are measured from here,
            // so times left over from an earlier grab must not carry over.
            grabTime = grabOffscreenTime = grabOutOfRangeTime = 0.0f;
            // Step 5 of the next update notices the change and hides the images; from then on
            // Update returns before the aiming steps.
            hideReticle = true;
            if (shakeElectricArc)
            {
                // The end is placed before the arc is switched on, so it does not appear reaching
                // for an old point.
                zGrumwickArcEnd(shakeElectricArc, grabPos);
                zGrumwickArcEvent(shakeElectricArc, eEventOn);
            }
            // A spawn point still held is kept in use; overwriting it would lose the pointer
            // needed to return it to the pool.
            if (shakeEffectFXScript && !shakeEffectSpawnPt)
            {
                shakeEffectSpawnPt = g_game.effectSpawns->GetNewPoolSpawnPoint("Grumwick_Shake");
                if (shakeEffectSpawnPt)
                {
                    const xVec3 extent = BodyExtent(shakeEntCollidable, {1.0f, 1.0f, 1.0f});
                    xMat4x3 m = zGrumwickPlacedAt(camera, grabPos);
                    m.left *= extent.x;
                    m.up *= extent.y;
                    m.at *= extent.z;
                    g_game.effectSpawns->InitSpawnAt(shakeEffectSpawnPt, shakeEffectFXScript, m, false);
                }
            }
        }
    }

    // 14: a grab at nothing.
    if (answer != GRUMWICK_Shake && canFire && input->Pressed(GAMEACTION_QX_GRUMWICK_GRAB, false, true))
    {
        // A press that started a shake or was used up by a zap does not come here. Pulling a
        // collectible uses this same button, so without canFire being cleared it would count as a
        // miss too.
        answer = GRUMWICK_ShakeMiss;
        StartRumble(player, "Grumwick_Rumble_Miss_FX_Ref");
    }

    // 15: the HUD's bars.
    zGrumwickSendHudBars(energy);
    return answer;
}
