// Laser shots: flight along legs, the swept step, bounces, impacts and the
// kill delay.
#include "Game/WorldObjects/zRunEntLaser.h"

#include "Core/x/xBaseHavok.h"
#include "Core/x/xEnt.h"
#include "Engine/Physics/HavokWorld.h"
#include "Engine/Util/RTTID.h"
#include "Engine/World/EntityManager.h"
#include "Game/NPC/zNPCBase.h"
#include "Game/NPC/zNPCEntity.h"
#include "Game/WorldObjects/zBombManager.h"
#include "Game/WorldObjects/zPhysicsObject.h"
#include "Platform/Physics/hkpRigidBody.h"
#include "Schema/Sext/Entities.h"

#include <algorithm>
#include <cmath>

namespace {

// The body property an explosive object's hit request is.
constexpr uint64_t kPropertyHitRequest = 444;
// How far a bounce starts short of the surface, in seconds of flight.
constexpr float kBounceBackOff = 0.00001f;

hkVector4 LaserToHavok(const xVec3& v)
{
    return hkVector4(v.x, v.y, v.z);
}

} // namespace

// --- The sweep's collector -------------------------------------------------------------

void zRunEntLaserLOSChecker::addRayHit(const hkpWorldRayCastOutput& hit)
{
    // Hits on trigger volumes, or on something with no owning world object, are dropped, and the
    // ray goes on through them.
    const hkpCollidable* root = hit.m_rootCollidable;
    const hkpWorldObject* object = root ? root->getOwner() : nullptr;
    if (!object || object->hasProperty(kHavokPropertyTrigger))
        return;
    xBase* game = xBaseFromHavok(object);
    if (!game)
    {
        // Level geometry: the shot stops here whatever else the ray meets.
        hitIt = true;
        hitObj = nullptr;
        hitFraction = hit.m_hitFraction;
        hitNormal = {hit.m_normal.x(), hit.m_normal.y(), hit.m_normal.z()};
        // An early-out fraction of 0 asks Havok to skip what lies farther, and the comparison
        // below turns away any later object hit with a fraction above 0.
        m_earlyOutHitFraction = 0.0f;
        return;
    }
    if (game == ignoreStart)
        return;
    for (int i = 0; i < ignoreSize; ++i)
        if (ignoreList[i] == game)
            return;
    // Hits can arrive in any order, so the nearest is kept: 0.6 is taken, 0.3 replaces it, and a
    // later 0.5 is turned away.
    if (hit.m_hitFraction > m_earlyOutHitFraction)
        return;
    hitIt = true;
    hitObj = game;
    hitFraction = hit.m_hitFraction;
    hitNormal = {hit.m_normal.x(), hit.m_normal.y(), hit.m_normal.z()};
    m_earlyOutHitFraction = hit.m_hitFraction;
}

// --- Life --------------------------------------------------------------------------------

void zRunEntLaser::Initialize()
{
    currentMat = g_I3;
    startPos = targetDir = dPos = {};
    totalLaserTime = curLaserTime = 0.0f;
    speed = zRunEntLaserNS::DEFAULT_SPEED;
    lifeSpan = zRunEntLaserNS::DEFAULT_LIFESPAN;
    damage = damageRadius = 0.0f;
    hitSource = Sext::eHitSource::eHitSourceGENERAL;
    hitTarget = zHT_GENERAL;
    type = eLaserType_Default;
    killedFrameDelay = 0;
    targetDirSet = startPosSet = lifeSpanSet = false;
    alwaysKillOnHit = true;
    filterSize = 0;
    std::fill(std::begin(filterList), std::end(filterList), nullptr);
    // Attached again here because the kill countdown in Update clears both FX and its owner;
    // without this a reused shot would fly with no effects.
    FX = &fxComp;
    fxComp.owner = this;
}

void zRunEntLaser::Setup(const zRuntimeEntityCreateInfo* info)
{
    // Without creation info the record and owner stay as they were.
    if (info)
    {
        asset = info->reAsset;
        owner = info->owner;
    }
    fxComp.Setup(info);
}

void zRunEntLaser::Exit()
{
    fxComp.Exit();
}

void zRunEntLaser::Killed(bool silent)
{
    // Only the effects are told; flight state and the kill countdown belong to Update. After the
    // countdown has let go of FX this does nothing.
    if (FX)
        FX->Killed(silent);
}

void zRunEntLaser::Spawned()
{
    // Only the current leg's time restarts; totalLaserTime is left alone. An effect still running
    // is ended silently before the new one starts.
    curLaserTime = 0.0f;
    if (!FX)
        return;
    if (FX->active)
        FX->Killed(true);
    FX->Spawned();
}

void zRunEntLaser::SetTargetDir(const xVec3* dir)
{
    // The vector is taken as given, not made unit, and its length scales the flight: length 2 at
    // speed 10 covers 20 units a second. For a direction straight up or down the cross products
    // below leave left and up zero.
    targetDir = *dir;
    targetDirSet = true;
    // Facing along the direction with world y up; left and up are not made unit.
    currentMat.at = targetDir;
    const xVec3 worldUp{0.0f, 1.0f, 0.0f};
    currentMat.left = xVec3::cross(worldUp, currentMat.at);
    currentMat.up = xVec3::cross(currentMat.at, currentMat.left);
}

bool zRunEntLaser::AddFilter(xBase* object)
{
    if (filterSize < 0)
        filterSize = 0;
    // A full list refuses the object and leaves the entries unchanged. Duplicates are not looked
    // for, so adding one object twice uses two slots.
    if (filterSize >= zRunEntLaserNS::kMaxFilter)
        return false;
    filterList[filterSize++] = object;
    return true;
}

xVec3 zRunEntLaser::PositionAt(float t) const
{
    // Time counts from the start of the current leg, not from the launch: from the origin along +z
    // at speed 50, t = 0.2 gives z = 10.
    return startPos + targetDir * (speed * t);
}

void zRunEntLaser::GetCurMatrix(xMat4x3* out)
{
    *out = currentMat;
    // Recomputed because currentMat.pos holds the start of the last step, not the place reached.
    out->pos = PositionAt(curLaserTime);
}

// --- The sweep ---------------------------------------------------------------------------

zRunEntLaserLOSChecker zRunEntLaser::Sweep(const xVec3& a, const xVec3& b) const
{
    zRunEntLaserLOSChecker checker;
    hkVector4 lo, hi;
    xHavok_GetWorldSize(lo, hi);
    const bool inside = b.x >= lo.x() && b.x <= hi.x() && b.y >= lo.y() && b.y <= hi.y() && b.z >= lo.z() &&
                        b.z <= hi.z();
    // A step that ends outside the physics world counts as a hit at its far end, and no ray is
    // cast, so the shot ends there instead of flying on.
    if (!inside)
    {
        checker.hitIt = true;
        checker.hitFraction = 1.0f;
        return checker;
    }
    checker.ignoreStart = owner;
    // The list holds four: a size beyond them passes no more through.
    checker.ignoreSize = std::clamp(filterSize, 0, zRunEntLaserNS::kMaxFilter);
    std::copy_n(filterList, checker.ignoreSize, checker.ignoreList);
    xHavok_TestRayInSimWorld(LaserToHavok(a), LaserToHavok(b), checker, ePlayerLayer, nullptr);
    if (!checker.hitIt)
    {
        checker.hitFraction = 1.0f;
        checker.hitNormal = {};
    }
    return checker;
}

bool zRunEntLaser::Reflects(xBase* object)
{
    // Level geometry arrives as null, so it never reflects. An entity reflects only if its record
    // names a surface that can be found and is marked Reflective; any gap in that chain ends the
    // shot.
    if (!object || !(object->baseFlags & XBASE_ENTITY))
        return false;
    const auto* ent = dynamic_cast<const xEnt*>(object);
    const uint64_t surfaceID = ent && ent->asset ? ent->asset->surfaceID.Get() : 0;
    const World::EntityManager* manager = World::GetEntityManager();
    const auto* surface = surfaceID && manager
                              ? static_cast<const Sext::SurfaceGamePlay*>(manager->FindAsset(surfaceID))
                              : nullptr;
    return surface && surface->Reflective.get();
}

// --- The frame ---------------------------------------------------------------------------

bool zRunEntLaser::Update(float dt)
{
    // A shot with no direction, no start and no countdown is idle. True comes back only on the
    // frame the countdown reaches zero, which tells the caller the shot is finished.
    if (!targetDirSet && !startPosSet && killedFrameDelay == 0)
        return false;
    if ((targetDirSet || startPosSet) && FX)
        FX->Update(dt);
    if (killedFrameDelay > 0)
    {
        --killedFrameDelay;
        // Clearing both flags makes this run once, on the first countdown frame. The effect is
        // flushed and released while the remaining frames are counted; a delay of 3 would answer
        // false, false, true.
        if (targetDirSet || startPosSet)
        {
            targetDirSet = startPosSet = false;
            if (FX)
            {
                FX->Flush();
                FX->owner = nullptr;
                FX = nullptr;
            }
        }
        return killedFrameDelay == 0;
    }
    // Tested on the time of all legs together, so bounces do not lengthen a shot's life.
    if (totalLaserTime >= lifeSpan)
    {
        killedFrameDelay = zRunEntLaserNS::KILL_DELAY_FRAMES;
        if (FX)
            FX->TimedOut();
        return false;
    }

    float total = totalLaserTime + dt;
    float cur = curLaserTime + dt;
    // The last step is cut to end exactly at the life span: with 1.95 of 2.0 seconds flown and dt
    // 0.1, the leg advances 0.05. Without lifeSpanSet the full step is flown and the next Update
    // times the shot out.
    if (lifeSpanSet && total > lifeSpan)
    {
        cur = curLaserTime + (lifeSpan - totalLaserTime);
        total = lifeSpan;
    }
    const xVec3 a = PositionAt(curLaserTime);
    const xVec3 b = PositionAt(cur);
    const zRunEntLaserLOSChecker hit = Sweep(a, b);
    if (hit.hitIt)
    {
        // The moment of impact.
        float h = hit.hitFraction * (b - a).length();
        // Turns distance into seconds: half of a 10-unit step at speed 50 is 0.1 s. This takes
        // targetDir to be of unit length; the test avoids dividing by zero.
        if (speed > 0.0f)
            h /= speed;
        cur = curLaserTime + h;
        total = totalLaserTime + h;
        if (!alwaysKillOnHit && Reflects(hit.hitObj))
        {
            if (FX)
                FX->Pinged();
            cur -= kBounceBackOff;
            total -= kBounceBackOff;
            // The new start is worked out from the old start and direction, so it must come before
            // SetTargetDir. The small step back keeps the next sweep from starting on the surface.
            startPos = PositionAt(cur);
            startPosSet = true;
            const xVec3& n = hit.hitNormal;
            // Mirrors the direction about the normal: (0.6, -0.8, 0) on a floor with normal (0, 1,
            // 0) has dot -0.8 and leaves as (0.6, 0.8, 0).
            xVec3 bounced = targetDir - n * (2.0f * targetDir.dot(n));
            bounced.NormalizeSafe();
            SetTargetDir(&bounced);
            // The new leg starts at time zero while the total keeps running. What was left of this
            // frame's step is not flown.
            cur = 0.0f;
        }
        else
        {
            killedFrameDelay = zRunEntLaserNS::KILL_DELAY_FRAMES;
            Impact(hit.hitObj, PositionAt(cur));
        }
    }
    // Spans the whole planned step, even on a frame that ended in a hit.
    dPos = b - a;
    currentMat.pos = a;
    // The times are stored last because PositionAt and the impact arithmetic above still read the
    // old values.
    curLaserTime = cur;
    totalLaserTime = total;
    return false;
}

void zRunEntLaser::Impact(xBase* hit, const xVec3& at)
{
    // Damage goes to an entity or an NPC entity; an NPC base is replaced by the entity it holds.
    // Anything else leaves no victim, and then neither direct nor radius damage is dealt.
    xBase* victim = nullptr;
    if (hit && (hit->baseFlags & XBASE_ENTITY))
        victim = hit;
    else if (hit && Util::IsType(hit->typeID, zNPCBase::kType))
    {
        const auto* npc = dynamic_cast<zNPCBase*>(hit);
        victim = npc ? npc->npcEntity : nullptr;
    }
    else if (hit && hit->typeID == zNPCEntity::kType)
        victim = hit;
    if (damage > 0.0f && victim)
    {
        if (damageRadius > 0.0f)
            sphere_damage(owner, at, damageRadius, damage, damage, damage, hitSource, hitTarget, 0, nullptr);
        else
        {
            zCombatDamageInfo info(owner, damage, hitSource, hitTarget, targetDir, {}, targetDir, 0, -1);
            zCombatDamage(victim, info);
        }
    }

    hkpRigidBody* body = nullptr;
    if (hit && (hit->baseFlags & XBASE_ENTITY))
    {
        if (const auto* ent = dynamic_cast<const xEnt*>(hit))
            body = xEntFirstBody(ent);
    }
    else if (hit && hit->baseType == zPhysicsObject::kBaseType)
    {
        if (const auto* pow = dynamic_cast<const zPhysicsObject*>(hit))
            body = pow->havokSimObj;
    }
    if (body)
    {
        // Fixed and key-framed bodies do not answer to impulses, so they are passed over. A
        // sleeping body is woken before it is pushed.
        const hkpMotion::MotionType motion = body->getMotionType();
        if (motion != hkpMotion::MOTION_FIXED && motion != hkpMotion::MOTION_KEYFRAMED)
        {
            body->activate();
            xHavok_ApplyLinearImpulse(body, LaserToHavok(targetDir * zRunEntLaserNS::IMPACT_IMPULSE));
        }
        // Outside the motion test, so fixed and key-framed bodies get the request too, but only
        // those that already carry the property.
        if (body->hasProperty(kPropertyHitRequest))
            body->editProperty(kPropertyHitRequest, hkpPropertyValue{1});
    }
    // Reached whatever was hit, level geometry included, so the effects learn of the end even when
    // nothing took damage.
    Killed(false);
}
