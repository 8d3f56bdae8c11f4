// Launch requests: their defaults, a launch along a direction and the velocity
// that reaches a target in a given time.
#include "Game/Services/zProjectileLaunchData.h"

#include "Engine/Physics/HavokWorld.h"

#include <cmath>

void zProjectileLaunchData::Reset()
{
    launchType = TO_TARGET;
    modelOverride = nullptr;
    gravityOverride = 9.8f + xHavok_GetGravity().y();
    havokCollLayer = kProjectilesLayer;
}

void zProjectileLaunchData::SetupLaunchToDirection(const xMat4x3& from, const xVec3& dir, float speed)
{
    launchType = TO_DIRECTION;
    mat = from;
    launchDirection = dir;
    launchDirection.NormalizeSafe();
    launchSpeed = speed;
}

bool zProjectileLaunchData::CalcLaunchVelToReachTarget_GivenTime(const xVec3& from, const xVec3& to, float time,
                                                                 float gravity, xVec3& out)
{
    if (!(time > 0.0f))
        return false;
    const xVec3 d = to - from;
    out.x = d.x / time;
    out.z = d.z / time;
    out.y = (d.y + 0.5f * gravity * time * time) / time;
    return true;
}
