// A launch request for one projectile (zProjectileLaunchData), filled by the
// launcher and handed to the projectile manager: aimed at a target (with the
// target's position and velocity) or along a direction, at a speed, from a
// launch transform, with an optional model in place of the asset's, the
// gravity to reckon with and the collision layer of the projectile's body.
#pragma once

#include "Core/x/xMath3.h"
#include "Core/x/xVec3.h"

#include <cstdint>

namespace World {
struct ModelInstanceAsset;
}

struct zProjectileLaunchData
{
    enum LaunchType : int32_t
    {
        TO_TARGET = 0,
        TO_DIRECTION = 1,
    };

    // The eProjectilesLayer collision layer (11) every launch starts on.
    static constexpr uint32_t kProjectilesLayer = 11;

    zProjectileLaunchData() { Reset(); }

    // Aimed at a target, no model override, gravity 9.8 plus the y of the
    // physics world's gravity, the projectiles' collision layer.
    void Reset();
    // Along `dir` (normalised safely) at `speed` from `from`.
    void SetupLaunchToDirection(const xMat4x3& from, const xVec3& dir, float speed);

    // The velocity that reaches `to` from `from` after `time` seconds under a
    // downward acceleration `gravity`: x and z the differences over the time, y
    // (dy + gravity time^2 / 2) / time. False, with `out` untouched, for a time
    // of 0 or less (or not a number), which reaches nowhere.
    static bool CalcLaunchVelToReachTarget_GivenTime(const xVec3& from, const xVec3& to, float time, float gravity,
                                                     xVec3& out);

    LaunchType launchType = TO_TARGET;
    float launchSpeed = 0.0f;
    xVec3 launchDirection{}; // TO_DIRECTION
    xVec3 targetPosition{};  // TO_TARGET
    xVec3 targetVelocity{};  // TO_TARGET
    xMat4x3 mat{};           // start position and orientation
    const World::ModelInstanceAsset* modelOverride = nullptr; // null: the asset's model
    float gravityOverride = 0.0f;
    uint32_t havokCollLayer = kProjectilesLayer; // E_HAVOK_COLLIDE_FILTER_LAYER
};
