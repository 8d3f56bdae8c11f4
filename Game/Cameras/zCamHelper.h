// Helpers the follow camera, the camera driver and the camera tweaks share:
// scalar and angle blends, the stick limits at the edges of the allowed range,
// the rest distance override, points along a collision ray, the angle by which
// a camera must turn around its pivot to clear an obstacle, and the smoothed
// player-following look target. Angles are radians.
#pragma once

#include "Game/Cameras/zCamDriver.h"

namespace zCamHelperNS {

// a + t (b - a).
float blend2(float a, float b, float t);
// b - a brought into (-pi, pi] by one correction of 2 pi.
float calcAngleDiff(float a, float b);
// From a towards b the short way by t, wrapped into [0, 2 pi).
float blendThetaAngle(float a, float b, float t);
// (b - a) / (c - a), limited to [0, 1].
float calcBlendFactor(float a, float b, float c);

// Stick velocities that push into a limit the camera has reached stop (and
// set `stopped`); others that move set `moving`.
void adjustInputTheta(float current, float limit, zCamVelocity& v, bool& stopped, bool& moving);
void adjustInputPhi(float current, float limit, zCamVelocity& v, bool& stopped, bool& moving, bool& atFloor);
// Player `player`'s combat record has no hit points left.
bool isPlayerDead(int player);
// The rest distance is forced to `dist`.
void adjustRestDist(float dist, zCamRestConfig& rest);

// The point `from` + ray.hitDist towards the ray's endpoint.
xVec3 calcRayIntersection(const xVec3& from, const zCamRayHelper::rayInfo& ray);
// The unsigned angle between a and b around the unit axis through apex.
float calcConeAngleOffset(const xVec3& apex, const xVec3& axis, const xVec3& a, const xVec3& b);
// The angles around axis B and axis A from `hit` to `goal`, each negated
// unless its sign flag is set; a null output is skipped.
void calcAngleDepenetration(bool signA, bool signB, const xVec3& apex, const xVec3& axisA, const xVec3& axisB,
                            const xVec3& hit, const xVec3& goal, float* angleA, float* angleB);
// Adds the unit vector from b towards a to *sum (when given and a is not on b).
void calcApproachDir(const xVec3& a, const xVec3& b, xVec3* sum);
// The obstacle between the camera's pivot and its wanted position, found by
// three probe rays, turned into yaw and pitch corrections (and an approach
// direction); without an obstacle, the target's angles (useTargetOnMiss) or a
// nudge of 1e-5.
void accumulateAngleDepenetration(bool signA, bool signB, bool useTargetOnMiss, const zCamBasis& basis,
                                  const xVec3& target, zCamRayHelper::rayInfo& ray, const xVec3& planeNormal,
                                  const xVec3& axisA, const xVec3& axisB, xVec3* approach, float* angleA,
                                  float* angleB);

} // namespace zCamHelperNS

// A camera target that follows a player's aim point, smoothed.
class zCamPlayerTarget : public zCamTarget
{
public:
    // On the player's aim point (nothing without the player).
    void reset() override;
    // Follows the aim point; a jump beyond the blend values' teleport distance
    // resets the target and answers true. False without the player.
    bool update(float dt, const zCamBlendValues* bv) override;

    uint32_t playerIdx = 0;
    xVec3 blended_loc{};
};
