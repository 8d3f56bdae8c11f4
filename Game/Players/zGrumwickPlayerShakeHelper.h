// The villain's pointer work: its tuning, the shake and stun energies with
// their restore delays, the zap delay and ammunition, where a zap into empty
// space ends, the single projectile's homing flight and the aim-assist target
// selector that keeps a target 0.5 s after the pointer leaves it.
#pragma once

#include "Core/x/xVec3.h"

#include <cstdint>

class xBase;
class hkpCollidable;

struct zGrumwickShakeTweakParams
{
    float GrabTimeLimit = 5.0f;           // seconds
    float GrabMinTime = 0.5f;             // seconds
    float GrabMaxDistFromPlayer = 40.0f;
    float GrabOffscreenTimeLimit = 1.0f;  // seconds
    float GrabOutOfRangeTimeLimit = 0.5f; // seconds
    float GrabCollectibleGrabTime = 0.5f; // seconds
    uint32_t GrabSwingStability = 0;
    uint32_t GrabSlamStability = 0;
    float GrabSlamThreshold = -0.8660254f; // -cos 30 degrees
    float EnergyShakeDrainRate = 0.2f;     // per second
    float EnergyShakeRestoreDelay = 1.0f;  // seconds
    float EnergyShakeRestoreRate = 0.2f;   // per second
    float EnergyStunRestoreDelay = 0.0f;   // seconds
    float EnergyStunRestoreRate = 1.0f;    // per second
    float ZapDamageDelay = 0.5f;           // seconds
    int ZapDamageMaxAmmo = 9;
    float StunElectricArcTime = 0.33f;
    float DamageElectricArcTime = 0.33f;
    float StunDelayTime = 0.3f;
    float DamageDelayTime = 0.3f;
    float ZapIneffectiveArcRange = 20.0f;
    float AimAssistCastDistanceFromCamera = 50.0f;
    float AimAssistCastRadius = 0.0f;
    float AimAssistMaxScreenSpaceDistance = 0.05f;
    float AimAssistTrackingRate = 0.0f;
    float StickSensitivity = 4.0f;
    float StickSensitivityLeftMultiplier = 1.0f;
    float StickSensitivityRightMultiplier = 2.0f;
};

// HUD events to every "QX HUD Settings" object.
constexpr uint32_t kEventSetGrumwickShakeEnergy = 0xB1EB7C0F;
constexpr uint32_t kEventSetGrumwickStunEnergy = 0x8F1363D1;
constexpr uint32_t kHudSettingsType = 219;

// The energies (0..1), the zap delay and the ammunition.
struct zGrumwickShakeEnergy
{
    // One frame: an energy comes back at its rate once its delay has passed
    // (capped at 1); the zap delay counts down to 0.
    void Restore(const zGrumwickShakeTweakParams& tweak, float dt);
    // Shaking drains the shake energy (floored at 0) and restarts its delay;
    // the new energy goes to the HUD.
    void DecreaseShakeEnergy(float amount);
    // Rounds picked up, capped at the maximum; the HUD hears the new count.
    void CollectedAmmo(const zGrumwickShakeTweakParams& tweak, int count);
    // A grab needs energy for at least the shortest grab.
    bool CanGrab(const zGrumwickShakeTweakParams& tweak) const
    {
        return energyShake >= tweak.GrabMinTime * tweak.EnergyShakeDrainRate;
    }

    float energyShake = 1.0f;
    float energyShakeDelayTime = 0.0f; // seconds since the last drain
    float energyStun = 1.0f;
    float energyStunDelayTime = 0.0f; // seconds since the last stun
    int zapAmmo = 0;
    float zapDelayTime = 0.0f; // seconds until the next damage zap may fire
};

// Where a zap into empty space ends: where the camera ray leaves the sphere of
// `range` around the emitter, or, when the ray misses it, the sphere's point
// toward the ray's nearest point.
xVec3 zGrumwickIneffectiveZapPos(const xVec3& emitter, const xVec3& cam, const xVec3& dir, float range);

// The zap projectile's flight: 20 units a second at the start, 20 faster
// every second up to 40, toward an end point that follows its target.
struct zGrumwickProjectileFlight
{
    static constexpr float kStartSpeed = 20.0f;
    static constexpr float kSpeedGain = 20.0f; // per second
    static constexpr float kMaxSpeed = 40.0f;

    void Start(const xVec3& from, const xVec3& to)
    {
        currentPosition = from;
        endPosition = to;
        speed = kStartSpeed;
    }
    // One frame; true when it arrived (its position is then the end point).
    bool Step(float dt);

    xVec3 currentPosition{};
    xVec3 endPosition{};
    float speed = 0.0f;
};

// The aim-assist target: one listed candidate a frame, weighed by the hits
// the pointer's ray gives it; a hit of weight 8 becomes current at once and
// the current target stays 0.5 s after the hits stop.
class zGrumwickAimAssistTargetSelector
{
public:
    static constexpr float kKeepTime = 0.5f; // seconds
    static constexpr uint32_t kMaxTargets = 1;

    void AddHit(hkpCollidable* collidable, xBase* base, float weight);
    void Update(float dt);
    void RemoveTarget(xBase* base);
    void Reset();

    struct TargetAndWeight
    {
        hkpCollidable* collidable;
        xBase* base;
        float weight;
        float accumWeights[1];
        uint32_t age;
    };

    uint32_t numTargets = 0;
    uint32_t currentFrame = 0;
    TargetAndWeight targets[kMaxTargets] = {};
    xBase* currentTarget = nullptr;
    hkpCollidable* currentTargetCollidable = nullptr;
    float currentTargetTime = 0.0f; // seconds since the current target was last the best
    bool currentTargetIsInTargetList = false;

private:
    void DropCurrent();
};
