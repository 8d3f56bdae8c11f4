// The animation viewer's orbit camera.
#include "Game/Anim/zAnimViewerCamera.h"

#include "Core/x/xMath3.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

constexpr float kPi = std::numbers::pi_v<float>;

zAnimViewerPad NoPad()
{
    return {};
}

// Holds NoPad rather than null, so zAnimViewerReadPad can call it unchecked.
zAnimViewerPadReader s_padReader = NoPad;

float WrapTurn(float angle)
{
    // fmod keeps the sign of its argument, so a negative remainder needs a full turn added: -0.5
    // becomes about 5.78.
    angle = std::fmod(angle, 2.0f * kPi);
    return angle < 0.0f ? angle + 2.0f * kPi : angle;
}

} // namespace

void zAnimViewerSetPadReader(zAnimViewerPadReader reader)
{
    s_padReader = reader ? reader : NoPad;
}

zAnimViewerPad zAnimViewerReadPad()
{
    return s_padReader();
}

bool zAnimViewerPadStandIn()
{
    return s_padReader == NoPad;
}

void zAnimViewerCamera::Aim(const xVec3& at, float dist, float pitchAngle, float yawAngle)
{
    target = at;
    // The same limits as in Orbit, so Place works from a distance of at least 1 and never from a
    // zero offset.
    distance = std::clamp(dist, kMinDistance, kMaxDistance);
    pitch = std::clamp(pitchAngle, -kPi / 2, kPi / 2);
    yaw = WrapTurn(yawAngle);
    Place();
}

void zAnimViewerCamera::update(xScene&, float dt)
{
    Orbit(zAnimViewerReadPad(), dt);
}

void zAnimViewerCamera::Orbit(const zAnimViewerPad& pad, float dt)
{
    pitch = std::clamp(pitch + pad.pitchAxis * dt, -kPi / 2, kPi / 2);
    yaw = WrapTurn(yaw - 2.0f * pad.yawAxis * dt);
    // Holding the zoom axis at 1 for a second brings the camera from 9 to 4.
    distance = std::clamp(distance - 5.0f * pad.zoomAxis * dt, kMinDistance, kMaxDistance);
    Place();
}

void zAnimViewerCamera::Place()
{
    // Half a turn puts the camera behind the direction yaw points in: yaw 0 and pitch 0 at
    // distance 9 give the offset (0, 0, -9), looking along +z.
    const float around = yaw - kPi;
    const xVec3 offset{std::cos(pitch) * std::sin(around) * distance, std::sin(pitch) * distance,
                       std::cos(pitch) * std::cos(around) * distance};
    mat.pos = {target.x + offset.x, target.y + offset.y, target.z + offset.z};
    static const xVec3 kUp{0.0f, 1.0f, 0.0f};
    xMat3x3LookVec5(&mat, -offset.x, -offset.y, -offset.z, &kUp);
}
