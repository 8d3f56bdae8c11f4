// Ballistic arcs from a launch point to a target under gravity: the arc for a
// given launch speed (the higher or the lower of its two solutions) or the arc
// of least launch speed. Projectile aiming uses them.
#pragma once

#include "Core/x/xVec3.h"

struct xParabola
{
    // Fills `parabola` with the arc that reaches targetPos from initPos at the
    // speed launchVel. Out of reach: false and `parabola` untouched, unless
    // allowMinVelocityFallback takes the least-speed arc at launchVel instead.
    static bool GenerateParabolaFromLaunchVelocity(xParabola& parabola, const xVec3* initPos, const xVec3* targetPos,
                                                   float launchVel, float gravity, bool useLowerAngleSolution,
                                                   bool allowMinVelocityFallback);
    // The arc of least launch speed from initPos to targetPos.
    static void GenerateMinVelocityParabola(xParabola& parabola, const xVec3* initPos, const xVec3* targetPos,
                                            float gravity);

    // The position is initPos + initVel t - (0, gravity t^2 / 2, 0) for t
    // (seconds) in [minTime, maxTime].
    xVec3 initPos;
    xVec3 initVel;
    float gravity; // downward acceleration, positive
    float minTime;
    float maxTime; // flight time to the target
};
