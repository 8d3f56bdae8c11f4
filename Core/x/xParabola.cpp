// Launch solutions of a point mass under gravity: the flight time from the
// quadratic in T^2 that equates the launch speed with the speed the target needs.
#include "Core/x/xParabola.h"

#include <cmath>

namespace {

// (w.x speed, vy, w.z speed): the launch velocity along the horizontal
// direction w.
xVec3 LaunchVelocity(const xVec3& w, float horizontal, float vy)
{
    return {w.x * horizontal, vy, w.z * horizontal};
}

} // namespace

bool xParabola::GenerateParabolaFromLaunchVelocity(xParabola& parabola, const xVec3* initPos, const xVec3* targetPos,
                                                   float launchVel, float gravity, bool useLowerAngleSolution,
                                                   bool allowMinVelocityFallback)
{
    const xVec3 d = *targetPos - *initPos;
    // A T^4 + B T^2 + C = 0 for the flight time T.
    const float a = gravity * gravity * 0.25f;
    const float b = d.y * gravity - launchVel * launchVel;
    const float c = d.length2();
    const float disc = b * b - 4.0f * a * c;
    if (disc < 0.0f)
    {
        if (!allowMinVelocityFallback)
            return false;
        // Out of reach at this speed: the least-speed arc, at this speed.
        GenerateMinVelocityParabola(parabola, initPos, targetPos, gravity);
        parabola.initVel.NormalizeSafe();
        parabola.initVel *= launchVel;
        return true;
    }

    struct Solution
    {
        float t;
        float vy;
    };
    Solution found[2];
    int count = 0;
    const float root = std::sqrt(disc);
    for (const float t2 : {(-b + root) / (2.0f * a), (-b - root) / (2.0f * a)})
    {
        if (!(t2 >= 0.0f))
            continue;
        const float t = std::sqrt(t2);
        found[count++] = {t, t < 0.00001f ? launchVel : d.y / t + gravity * t * 0.5f};
    }
    if (count == 0)
        return false;
    Solution chosen = found[0];
    if (count == 2)
    {
        // A tie counts as the second being the lower.
        const bool secondLower = found[1].vy <= found[0].vy;
        chosen = secondLower == useLowerAngleSolution ? found[1] : found[0];
    }

    xVec3 w{d.x, 0.0f, d.z};
    w.NormalizeSafe();
    // Vy can exceed the launch speed by rounding (a target straight above or
    // below): the horizontal speed is then 0, not the root of a negative.
    const float horizontal2 = launchVel * launchVel - chosen.vy * chosen.vy;
    const float horizontal = horizontal2 > 0.0f ? std::sqrt(horizontal2) : 0.0f;
    parabola.initPos = *initPos;
    parabola.initVel = LaunchVelocity(w, horizontal, chosen.vy);
    parabola.gravity = gravity;
    parabola.minTime = 0.0f;
    parabola.maxTime = chosen.t;
    return true;
}

void xParabola::GenerateMinVelocityParabola(xParabola& parabola, const xVec3* initPos, const xVec3* targetPos,
                                            float gravity)
{
    const xVec3 d = *targetPos - *initPos;
    const float dw2 = d.length2XZ();
    const float dist2 = dw2 + d.y * d.y;
    // The least-speed flight time: T^2 = 2 D / gravity.
    const float t2 = std::sqrt(4.0f * dist2 / (gravity * gravity));
    parabola.initPos = *initPos;
    parabola.gravity = gravity;
    parabola.minTime = 0.0f;
    if (t2 < 0.00001f)
    {
        // The target is the launch point.
        parabola.initVel = xVec3::m_Null;
        parabola.maxTime = 0.0f;
        return;
    }
    const float v2 = gravity * gravity * t2 * 0.25f + d.y * gravity + dist2 / t2;
    const float t = std::sqrt(t2);
    const float vw = std::sqrt(dw2) / t;
    const float vy2 = v2 - vw * vw;
    xVec3 w{d.x, 0.0f, d.z};
    w.safe_normalize(xVec3::m_UnitAxisY);
    parabola.initVel = LaunchVelocity(w, vw, vy2 > 0.0f ? std::sqrt(vy2) : 0.0f);
    parabola.maxTime = t;
}
