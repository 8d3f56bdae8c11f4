// NPC geometry helpers.
#include "Game/NPC/zNPCHelper.h"

#include <cmath>

namespace {

// 1 / z, with a point almost level with the origin (|z| below 0.00001) taken as
// 100000 in front and -100000 behind, so that it reads as far off the axis.
float InverseDepth(float z)
{
    constexpr float kNear = 0.00001f;
    constexpr float kFar = 100000.0f;
    if (z >= 0.0f)
        return z < kNear ? kFar : 1.0f / z;
    return z > -kNear ? -kFar : 1.0f / z;
}

xVec3 Local(const xVec3* origin, const xVec3* forward, const xVec3* point)
{
    xVec3 l{};
    zNPCHelper::RotateWorldToLocal(l, *point - *origin, *forward);
    return l;
}

} // namespace

void zNPCHelper::RotateWorldToLocal(xVec3& out, const xVec3& v, const xVec3& dir)
{
    out.assign(dir.z * v.x - dir.x * v.z, v.y, dir.x * v.x + dir.z * v.z);
}

float zNPCHelper::GetTanTheta2(const xVec3* origin, const xVec3* forward, const xVec3* point)
{
    const xVec3 l = Local(origin, forward, point);
    const float inv = InverseDepth(l.z);
    const float sum = (l.x * inv) * (l.x * inv) + (l.y * inv) * (l.y * inv);
    return l.z >= 0.0f ? sum : -sum;
}

float zNPCHelper::GetTanThetaXZ(const xVec3* origin, const xVec3* forward, const xVec3* point)
{
    const xVec3 l = Local(origin, forward, point);
    const float t = std::fabs(l.x * InverseDepth(l.z));
    return l.z >= 0.0f ? t : -t;
}
