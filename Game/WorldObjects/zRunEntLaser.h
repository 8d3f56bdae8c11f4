// Laser shots (zRunEntLaser): a runtime entity that flies in a straight line
// from a start point at a fixed speed, sweeps each update's step with a ray
// through the physics world (zRunEntLaserLOSChecker), bounces off reflective
// surfaces when it may, and on any other hit deals its damage (to the victim,
// or as a blast about the point of impact), pushes the body it hit and dies,
// reporting itself finished two updates later. Its looks come from its effect
// companion. Code that fires lasers fills its start, damage, hit kind, filter
// list and options after Initialize and before Spawned.
#pragma once

#include "Game/Combat/zCombatDamage.h"
#include "Game/Entities/zRuntimeEntity.h"
#include "Game/Services/zRuntimeEntityFX.h"
#include "Platform/Physics/hkpCollectors.h"
#include "Schema/Sext/Events.h"

#include <cstdint>

namespace zRunEntLaserNS {
constexpr float DEFAULT_SPEED = 50.0f;     // units a second
constexpr float DEFAULT_LIFESPAN = 10.0f;  // seconds
constexpr float IMPACT_IMPULSE = 10000.0f;
constexpr unsigned KILL_DELAY_FRAMES = 2;
constexpr int kMaxFilter = 4; // objects a shot passes through
} // namespace zRunEntLaserNS

enum eLaserType : int32_t
{
    eLaserType_Default = 0,
    eLaserType_Player_Basic = 1,
    eLaserType_Player_Upgraded = 2,
};

// The ray's collector: trigger phantoms, the shooter and the ignore list are
// passed through; level geometry (a body without an object) stops the ray at
// once; of the other objects the nearest is the hit.
class zRunEntLaserLOSChecker : public hkpRayHitCollector
{
public:
    void addRayHit(const hkpWorldRayCastOutput& hit) override;

    xBase* ignoreStart = nullptr;
    int ignoreSize = 0;
    xBase* ignoreList[zRunEntLaserNS::kMaxFilter] = {};
    xBase* hitObj = nullptr;
    bool hitIt = false;
    float hitFraction = 1.0f;
    xVec3 hitNormal{};
};

class zRunEntLaser : public zRuntimeEntity
{
public:
    void Initialize() override;
    void Setup(const zRuntimeEntityCreateInfo* info) override;
    bool Update(float dt) override;
    void Spawned() override;
    void Killed(bool silent) override;
    xVec3* GetDPos() override { return &dPos; }
    void Exit() override;
    void GetCurMatrix(xMat4x3* out) override;
    xMat4x3* GetCurMatrixPtr() override { return &currentMat; }

    // The direction of flight; the matrix faces along it with world y up.
    void SetTargetDir(const xVec3* dir);
    // An object the shot passes through; false when the list is full.
    bool AddFilter(xBase* object);
    // Where the shot is on its current leg `t` seconds after the leg began.
    xVec3 PositionAt(float t) const;

    // The sweep of one step from a to b: a hit (with its object, fraction and
    // normal) or none. A step ending outside the physics world's box is a hit
    // on nothing at its end.
    zRunEntLaserLOSChecker Sweep(const xVec3& a, const xVec3& b) const;

    xMat4x3 currentMat{}; // its position is where the last update's step began
    xVec3 startPos{};     // where the current leg began
    xVec3 targetDir{};
    xVec3 dPos{};              // the last update's step
    float totalLaserTime = 0.0f; // seconds since spawning
    float curLaserTime = 0.0f;   // seconds on the current leg
    float speed = zRunEntLaserNS::DEFAULT_SPEED;
    float lifeSpan = zRunEntLaserNS::DEFAULT_LIFESPAN;
    float damage = 0.0f;
    float damageRadius = 0.0f;
    Sext::eHitSource hitSource = Sext::eHitSource::eHitSourceGENERAL;
    zHitTarget hitTarget = zHT_GENERAL;
    eLaserType type = eLaserType_Default;
    unsigned killedFrameDelay = 0; // updates left before it reports itself finished
    bool targetDirSet = false;
    bool startPosSet = false;
    bool lifeSpanSet = false;
    bool alwaysKillOnHit = true; // no bounces
    int filterSize = 0;
    xBase* filterList[zRunEntLaserNS::kMaxFilter] = {};
    zRuntimeEntityFX fxComp;

private:
    // Whether the object's entity asset names a reflective surface.
    static bool Reflects(xBase* object);
    // Damage, the push and the death effect of a hit on `hit` at `at`.
    void Impact(xBase* hit, const xVec3& at);
};
