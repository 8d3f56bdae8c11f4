// The camera driver's shared pieces: the camera's collision ray and the
// interpolators.
#include "Game/Cameras/zCamDriver.h"

#include "Engine/Physics/HavokWorld.h"
#include "Game/Entities/zTransparentHelper.h"

#include <algorithm>

namespace zCamDriverNS {

// Keeps the nearest and farthest hit fractions of a camera ray, passing over
// hits within the minimum fraction and bodies of objects that go transparent.
class zNearFarHitCollector : public hkpRayHitCollector
{
public:
    void addRayHit(const hkpWorldRayCastOutput& output) override
    {
        if (output.m_hitFraction <= minFraction)
            return;
        const hkpWorldObject* body = output.m_rootCollidable ? output.m_rootCollidable->getOwner() : nullptr;
        const zTransparentHelper* helper = body ? zTransparentHelperAt(body->getUserData()) : nullptr;
        if (helper && helper->isGoTransparent)
            return;
        hit = true;
        if (output.m_hitFraction < nearestFraction)
        {
            nearestFraction = output.m_hitFraction;
            if (!noEarlyOut)
                m_earlyOutHitFraction = output.m_hitFraction;
        }
        farthestFraction = std::max(farthestFraction, output.m_hitFraction);
    }

    bool hit = false;
    float nearestFraction = 1.0f;
    float farthestFraction = 0.0f;
    float minFraction = 0.0f;
    bool noEarlyOut = false;
};

} // namespace zCamDriverNS

bool zCamDriver::CastCameraRay(const xVec3* from, const xVec3* to, float& hitDist, float minDist)
{
    const float length = (*to - *from).length();
    if (length < 1e-5f)
        return false;
    zCamDriverNS::zNearFarHitCollector collector;
    collector.minFraction = minDist / length;
    xHavok_TestRayInSimWorldPerFace(hkVector4(from->x, from->y, from->z), hkVector4(to->x, to->y, to->z), collector,
                                    eCameraLayer);
    if (collector.hit)
        hitDist = length * collector.nearestFraction;
    return collector.hit;
}

void zCamDriver::pc_interp1d(float& x, float goal, float dt, float scale, float vmax)
{
    const float f = std::min(60.0f * scale * dt, 1.0f);
    const float limit = 60.0f * vmax * dt;
    x += std::clamp((goal - x) * f, -limit, limit);
}

void zCamDriver::pc_interp1d(float& x, float goal, float dt, float scale)
{
    x += (goal - x) * std::min(60.0f * scale * dt, 1.0f);
}

namespace {

// v moved by `step`, shortened to 60 vmax dt.
void StepLimited(xVec3& v, xVec3 step, float dt, float vmax)
{
    const float limit = 60.0f * vmax * dt;
    const float length = step.length();
    if (length > limit)
        step *= length > 0.0f ? limit / length : 0.0f;
    v += step;
}

} // namespace

void zCamDriver::pc_interp3d(xVec3& v, const xVec3& goal, float dt, float scale, float vmax)
{
    StepLimited(v, (goal - v) * std::min(60.0f * scale * dt, 1.0f), dt, vmax);
}

void zCamDriver::pc_interp3d(xVec3& v, const xVec3& goal, float dt, float scale)
{
    v += (goal - v) * std::min(60.0f * scale * dt, 1.0f);
}

void zCamDriver::pc_interpxy(xVec3& v, const xVec3& goal, float dt, float scale, float vmax)
{
    xVec3 step = (goal - v) * std::min(60.0f * scale * dt, 1.0f);
    step.y = 0.0f;
    StepLimited(v, step, dt, vmax);
}
