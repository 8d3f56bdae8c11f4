// How the common player turns the stick into motion: the stick read through a
// held camera frame, its magnitude limited by acceleration and deceleration
// rates, the turn toward it, the speed class and step from the speed table,
// the walk/run and lean blend weights, and 180-degree stick flicks.
#include "Game/Players/zCommonPlayer.h"

#include "Core/x/xAnimPlay.h"
#include "Core/x/xMath.h"
#include "Core/x/xOGModel.h"
#include "Game/Cameras/zCam.h"
#include "Game/Frame/zViewport.h"
#include "Game/Players/zPlayerInput.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr float kPi = 3.14159265358979f;
constexpr float kThirtyDegrees = 0.5236f;

// The first animation layer of the entity; null without one.
xAnimSingle* FirstLayer(const xEnt* ent)
{
    const World::xOGModel* model = ent->Model();
    xAnimPlay* play = model ? model->Anim : nullptr;
    return play && play->Single ? &play->Single[0] : nullptr;
}

// `value` moved toward `target` by `rate` x (target - value), at least `minStep`
// in size, never past the target.
float EaseToward(float value, float target, float rate, float minStep)
{
    const float diff = target - value;
    float step = rate * diff;
    if (std::fabs(step) < minStep)
        step = diff >= 0.0f ? minStep : -minStep;
    if (std::fabs(step) >= std::fabs(diff))
        return target;
    return value + step;
}

} // namespace

uint32_t zCommonPlayer::MoveInfo() const
{
    const uint32_t flags = xEntGetAnimFlags(this);
    const uint32_t cls = flags & 0x0F;
    uint32_t info = 0;
    if (cls == 0 || (flags & 0x02000000))
        info |= 0x1;
    if (cls == 2)
        info |= 0x2;
    if (cls == 3)
        info |= 0x4;
    return info;
}

float zCommonPlayer::ProcessMovementSupression(float magnitude)
{
    if (move_supress.num_segments < 1)
        return magnitude;
    if (!move_supress.verified_init)
    {
        const int points = std::min<int>(move_supress.num_segments + 1, 3);
        for (int i = 0; i < points; ++i)
        {
            if (!move_supress.pointsInitialized[i])
                return magnitude;
        }
        move_supress.verified_init = true;
    }
    return magnitude * move_supress.cur_supression;
}

float zCommonPlayer::GetAngleCameraSpace(float angle)
{
    return xAngleClamp(angle - std::atan2(playerAbsMat.left.z, playerAbsMat.left.x));
}

void zCommonPlayer::UpdateStickFlick(float magnitude, float dt)
{
    is180 = false;
    if (magnitude < moveSpeedNormal[3])
    {
        stickFlickMinTimer = 0.0f;
        stickFlickMaxTimer += dt;
    }
    else if (magnitude > moveSpeedNormal[4])
    {
        prevFlickAngle = stickFlickAngle;
        stickFlickAngle = stickAngle;
        stickFlickUnit[0] = std::sin(stickFlickAngle);
        stickFlickUnit[1] = std::cos(stickFlickAngle);
        if (stickFlickMaxTimer > 0.0f && stickFlickMaxTimer < 0.15f &&
            std::fabs(std::fabs(prevFlickAngle - stickFlickAngle) - kPi) < kThirtyDegrees)
            is180 = true;
        stickFlickMinTimer += dt;
        stickFlickMaxTimer = 0.0f;
    }
    else
    {
        stickFlickMinTimer += dt;
        stickFlickMaxTimer += dt;
    }
}

void zCommonPlayer::LeanUpdate(float turn, float dt)
{
    const float a = std::fabs(turn);
    float t = 0.0f;
    if (a > LEAN_MAX_ANGLE)
        t = 1.0f;
    else if (a >= LEAN_MIN_ANGLE && LEAN_MAX_ANGLE > LEAN_MIN_ANGLE)
        t = (a - LEAN_MIN_ANGLE) / (LEAN_MAX_ANGLE - LEAN_MIN_ANGLE);
    if (turn > 0.0f)
        t = -t;
    const uint32_t cls = xEntGetAnimFlags(this) & 0x0F;
    if (cls == 2 || cls == 3)
        t *= LEAN_MOVE_MAXDEFLECT;
    leanLerp = EaseToward(leanLerp, 1.0f + t, LEAN_SMOOTH_CONSTANT * dt, LEAN_SMOOTH_MINRATE * dt);
}

void zCommonPlayer::HandleControl(float dt)
{
    if (IsDead() || ledge.state != LedgeState_None || (xEntGetAnimFlags(this) & 0x80))
    {
        speed = 0;
        return;
    }
    xVec2 stick{};
    if (playerInput)
        stick = playerInput->GetStickOffset(0, zPlayerInputNS::PADTYPE_GAME);
    AbsControl(stick.x, stick.y, dt);
}

void zCommonPlayer::AbsControl(float stickX, float stickY, float dt)
{
    const float x = -stickX;
    const float y = stickY;
    facingAngleValid = false;
    maxVelmag = 0.0f;
    xAnimSingle* layer = FirstLayer(this);
    const uint32_t flags = xEntGetAnimFlags(this);
    const uint32_t cls = flags & 0x0F;
    const xAnimState* partnerState = layer && layer->Blend ? layer->Blend->State : nullptr;
    const uint32_t partnerCls = partnerState ? partnerState->UserFlags & 0x0F : 0;
    const float layerTime = layer ? layer->Time : 0.0f;

    if (std::fabs(x) > 0.15f && allowTurnToFaceAbort)
        shouldTurnToFace = false;

    float turnFactor = normalTurnFactor;
    if (cls == 7)
        turnFactor = attackTurnFactor;
    else if (cls == 4)
        turnFactor = airTurnFactor;
    else if (cls == 5)
        turnFactor = FAST_RUN_TURN_FACTOR;

    if (frame)
        frame->dpos = 0.0f;

    if (controlOff == 0 || IsAI())
        autoMoveMode = eAutoMoveOff;

    float angle = xAngleClamp(std::atan2(x, y));
    float magnitude = std::sqrt(x * x + y * y);
    bool moving = magnitude > 0.0f;
    if (cls == 5)
        moving = true;
    if (WALK_USE_MINSPEED && magnitude != 0.0f)
        magnitude = std::max(magnitude, MIN_WALK_ANALOGMAG);
    stickMagnitude = magnitude;
    stickAngle = angle;
    const float raw = magnitude;
    magnitude = ProcessMovementSupression(magnitude);

    if (IsAI() || std::fabs(x - xBuf) > 0.1f || std::fabs(y - zBuf) > 0.1f)
    {
        playerAbsMatBuffer = zViewportGetCamera(0).camGroup.mat;
        xBuf = x;
        zBuf = y;
    }
    playerAbsMat = playerAbsMatBuffer;
    if (autoMoveMode == eAutoMoveOff && !IsAI())
        angle = GetAngleCameraSpace(angle);

    const World::xOGModel* model = Model();
    if (cls == 9 && layerTime < skidStopDecelTime + skidStopLerpTime && model)
    {
        angle = std::atan2(model->Mat.at.x, model->Mat.at.z);
        lastAngle = angle;
    }
    uCommonPlayerFlags &= ~COMMON_PLAYER_FLAG_STOPPING;

    if (!cheatMode && autoMoveMode != eAutoMoveInterp && magnitude != lastMag)
    {
        if (lastMag > magnitude)
        {
            if (magnitude <= 0.001f)
                uCommonPlayerFlags |= COMMON_PLAYER_FLAG_STOPPING;
            float drop = moveDeceleration * dt;
            if (cls == 9)
            {
                float f = 1.0f;
                if (layerTime < skidStopDecelTime)
                    f = 0.0f;
                else if (layerTime < skidStopDecelTime + skidStopLerpTime && skidStopLerpTime > 0.000001f)
                    f = (layerTime - skidStopDecelTime) / skidStopLerpTime;
                drop = dt * (f * moveDeceleration + (1.0f - f) * skidStopDeceleration);
            }
            if (lastMag - magnitude > drop && !IsNearLedge())
            {
                moving = true;
                magnitude = lastMag - drop;
            }
            if (uCommonPlayerFlags & COMMON_PLAYER_FLAG_STOPPING)
                angle = lastAngle;
        }
        else
        {
            magnitude = std::min(magnitude, lastMag + moveAcceleration * dt);
        }
    }

    lastMag = magnitude;
    lastAngle = angle;
    lastSpeed = speed;
    bReverse = false;
    speed = 0;
    uCommonPlayerFlags &= ~COMMON_PLAYER_FLAG_TURNING;
    UpdateStickFlick(raw, dt);

    maxVelmag = moveSpeedNormal[1];
    // A table without a run threshold (the characters that leave it zero) gives
    // no speed rather than a division by zero.
    float vel = moveSpeedNormal[4] > 0.0f ? magnitude * moveSpeedNormal[1] / moveSpeedNormal[4] : 0.0f;
    float delta = 0.0f;

    if (!moving)
    {
        walkLerp = 0.0f;
    }
    else
    {
        const float rotAngle = frame ? frame->rot.angle : 0.0f;
        if (!(flags & 0xA0))
        {
            if (!(MIN_ANIMATE_MOVEMENT_ANGLE > 0.0f))
                uCommonPlayerFlags |= COMMON_PLAYER_FLAG_TURNING;
            delta = angle - rotAngle;
            if (delta > kPi)
                delta -= 2.0f * kPi;
            else if (delta < -kPi)
                delta += 2.0f * kPi;
            if (frame)
            {
                frame->drot.angle = is180 ? delta : delta * turnFactor * raw * dt;
                frame->mode |= XENT_FRAME_ROT;
            }
            if (uCommonPlayerFlags & COMMON_PLAYER_FLAG_TURNING)
                extraIdleTimer = 0.0f;
        }
        const float* table = cls == 4 ? moveSpeedJump : moveSpeedNormal;
        float target = -1.0f;
        if (magnitude > table[3] && magnitude <= table[4])
        {
            extraIdleTimer = 0.0f;
            speed = 1;
            maxVelmag = table[1];
            vel = table[4] > 0.0f ? magnitude * table[1] / table[4] : 0.0f;
            target = 0.5f * (magnitude - table[3]) / (table[4] - table[3]);
        }
        else if (magnitude > table[4])
        {
            extraIdleTimer = 0.0f;
            speed = 2;
            maxVelmag = table[2];
            if (1.0f - table[4] != 0.0f && table[5] - table[4] != 0.0f)
            {
                const float t = std::min((magnitude - table[4]) / (table[5] - table[4]), 1.0f);
                vel = table[1] + t * (table[2] - table[1]);
                target = 0.5f + 0.5f * (magnitude - table[4]) / (1.0f - table[4]);
            }
            else
            {
                vel = 1.0f;
                target = 0.5f + 0.5f * (magnitude - table[4]);
            }
        }
        if (speed != 0)
        {
            walkLerpTarget = target;
            walkLerp = EaseToward(walkLerp, target, 20.0f * dt, 0.05f);
        }
    }

    if (speed >= 2)
        runTimer += dt;
    else if (!(uCommonPlayerFlags & COMMON_PLAYER_FLAG_STOPPING))
        runTimer = 0.0f;
    if (cls == 6)
        runTimer = 0.0f;
    if (uCommonPlayerFlags & COMMON_PLAYER_FLAG_STOPPING)
        speed = 0;

    if (frame)
        frame->mode &= ~XENT_FRAME_DPOS;
    zPlayerFlags &= ~PLAYER_FLAG_MOUNTED;

    // The step.
    const uint32_t c = cls != 0 ? cls : partnerCls;
    if (moving && frame && (cheatMode || cls != 0 || partnerCls != 0) && !(flags & 0x2000))
    {
        float v = magnitude;
        float stepAngle = angle;
        bool step = true;
        switch (c)
        {
        case 6:
            v = 0.0f;
            break;
        case 2:
        case 7:
        case 9:
        case 4:
            v = vel;
            break;
        case 5:
            v = 10.0f;
            break;
        case 3:
            v = vel;
            step = magnitude != 0.0f;
            if (std::fabs(delta) >= kThirtyDegrees)
                stepAngle = frame->rot.angle + (delta > 0.0f ? kThirtyDegrees : -kThirtyDegrees);
            break;
        default:
            break;
        }
        if (layer && cls == 3)
            layer->CurrentSpeed = 1.0f;
        if (layer && cls == 5)
            layer->CurrentSpeed *= 2.0f;
        if (step)
        {
            v *= dt;
            if (cheatMode)
            {
                v *= 3.0f;
                if (playerInput && (playerInput->On(zPlayerInputNS::MISCACTION_L1, true, true) ||
                                    playerInput->On(zPlayerInputNS::MISCACTION_R1, true, true) ||
                                    playerInput->On(zPlayerInputNS::MISCACTION_L2, true, true) ||
                                    playerInput->On(zPlayerInputNS::MISCACTION_R2, true, true)))
                    v *= 4.0f;
            }
            frame->dpos.x = std::sin(stepAngle) * v;
            frame->dpos.z = std::cos(stepAngle) * v;
            frame->mode |= XENT_FRAME_DPOS;
        }
    }

    LeanUpdate(delta * raw, dt);
    // The blend weights of bilinear states come with the animation's file.
}
