// What the hero on foot adds to the heroes' shared movement
// (zQXHeroMovement.cpp): the automatic walk of "MoveToTarget", which takes the
// control step over, and the run limit on candy.
#include "Game/Hero/zQXPlayer.h"

#include "Core/x/xMath.h"
#include "Core/x/xOGModel.h"

#include <cmath>
#include <numbers>

bool zQXPlayer::ControlTakenOver(float dt)
{
    StopAutoMoveOnControl();
    if (autoMoveMode == eAutoMoveOff)
        return false;
    AutoMoveControl(dt);
    return true;
}

float zQXPlayer::RunSpeedLimit()
{
    return IsOnCandy() ? candyRunSpeed : normalRunSpeed;
}

void zQXPlayer::AutoMoveControl(float dt)
{
    float angle = 0.0f, magnitude = 0.0f;
    AutoDampenControls(&angle, &magnitude, dt);
    const World::xOGModel* model = Model();
    if (!frame || !model)
        return;
    xVec3 to = autoMoveTarget - model->Mat.pos;
    to.y = 0.0f;
    if (autoMoveMode == eAutoMoveMoving)
    {
        // The curve's stick through the hero's own control, in world space.
        const xVec3 dir{std::sin(angle), 0.0f, std::cos(angle)};
        UpdateStickFlick(magnitude, dt);
        DefaultControl(magnitude, dir, dt);
        // Within the next step, or within the walk's radius: the final turn
        // and slide take over.
        const float step = xVec3{frame->vel.x, 0.0f, frame->vel.z}.length() * dt;
        const float dist2 = to.length2();
        if (dist2 < step * step || dist2 < autoMoveDist * autoMoveDist)
        {
            autoMoveMode = eAutoMoveInterp;
            autoMoveSpeed = 0.0f;
        }
        return;
    }
    // The final phase: turn onto the target's yaw at the hero's turn rate and
    // slide onto its point at 5 units a second.
    speed = 0;
    UpdateLean(dt, 1.0f);
    bool done = true;
    float diff = xAngleClamp(autoMoveYaw - frame->rot.angle);
    if (diff > std::numbers::pi_v<float>)
        diff -= 2.0f * std::numbers::pi_v<float>;
    const float turn = normalTurnRate * dt;
    if (std::fabs(diff) > turn)
    {
        diff = diff > 0.0f ? turn : -turn;
        done = false;
    }
    frame->rot.angle += diff;
    frame->mode |= XENT_FRAME_ROT;
    const float length = to.length();
    constexpr float kSlideSpeed = 5.0f; // units a second
    xVec3 slide = to;
    if (length >= kSlideSpeed * dt)
    {
        slide = to * (kSlideSpeed * dt / length);
        done = false;
    }
    // The slide as this frame's velocity, exempt from friction along it.
    const float slideSpeed = dt > 0.0f ? slide.length() / dt : 0.0f;
    if (dt > 0.0f)
    {
        frame->vel.x = slide.x / dt + surfaceVelocity.x;
        frame->vel.z = slide.z / dt + surfaceVelocity.z;
    }
    inputAcceleration = slide;
    maxSpeed = slideSpeed;
    if (done)
        ArriveAutoMove();
}

