// How the common player turns the stick into motion: the stick read through a
// held camera frame, its magnitude limited by acceleration and deceleration
// rates, the turn toward it, the speed class and step from the speed table,
// the walk/run and lean blend weights, and 180-degree stick flicks.
#include "Game/Players/zCommonPlayer.h"

#include "Core/x/xAnimFile.h"
#include "Core/x/xAnimPlay.h"
#include "Core/x/xGameServices.h"
#include "Core/x/xMath.h"
#include "Core/x/xMath3.h"
#include "Core/x/xOGModel.h"
#include "Engine/Util/StringHash.h"
#include "Engine/World/ComboAnimBlob.h"
#include "Game/Cameras/zCam.h"
#include "Game/Frame/zEntEvent.h"
#include "Game/Frame/zScene.h"
#include "Game/Frame/zViewport.h"
#include "Game/Players/zPlayerInput.h"
#include "Game/Players/zPlayerInputPadMgr.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr float kPi = 3.14159265358979f;
// Serves both as the tolerance of a stick flick and as the largest angle between step and facing
// in class 3.
constexpr float kThirtyDegrees = 0.5236f;
constexpr uint32_t kTypeNPCBody = 56; // an NPC's body entity
constexpr uint32_t kEventArrive = Util::EventId("Arrive");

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
    // With rate 0.33 and minStep 0.05, 0 moves to 0.33 on the way to 1. Close to the target the
    // minimum takes over: 0.9 goes to 0.95 instead of 0.933, so the value arrives in finite time.
    const float diff = target - value;
    float step = rate * diff;
    if (std::fabs(step) < minStep)
        step = diff >= 0.0f ? minStep : -minStep;
    // Covers overshoot and also value == target, where the minimum step would otherwise push the
    // value away.
    if (std::fabs(step) >= std::fabs(diff))
        return target;
    return value + step;
}

} // namespace

uint32_t zCommonPlayer::MoveInfo() const
{
    const uint32_t flags = xEntGetAnimFlags(this);
    // The low four bits of the animation flags hold the state's class, which is what the movement
    // code switches on. The result bits can combine: class 2 together with flag 0x02000000 gives
    // 0x3.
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
        // N segments have N + 1 end points, and no more than three are checked: one segment needs
        // two points, two or more need three. Until these are set the magnitude passes unchanged.
        const int points = std::min<int>(move_supress.num_segments + 1, 3);
        for (int i = 0; i < points; ++i)
        {
            if (!move_supress.pointsInitialized[i])
                return magnitude;
        }
        // Remembered, so that the points are not tested again on later calls.
        move_supress.verified_init = true;
    }
    return magnitude * move_supress.cur_supression;
}

float zCommonPlayer::GetAngleCameraSpace(float angle)
{
    // The heading of the camera's left row is taken off the stick angle. A left row of (1, 0, 0)
    // changes nothing; (0, 0, 1) takes off a quarter turn, so 2.0 becomes about 0.43. playerAbsMat
    // must be filled before the call.
    return xAngleClamp(angle - std::atan2(playerAbsMat.left.z, playerAbsMat.left.x));
}

void zCommonPlayer::UpdateStickFlick(float magnitude, float dt)
{
    is180 = false;
    // Entries 3 and 4 of the speed table split the stick into rest, middle and full push.
    // stickFlickMaxTimer runs while the stick is outside full push, stickFlickMinTimer while it is
    // outside rest.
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
        // A flick is a return to full push within 0.15 s, pointing within 30 degrees of the
        // opposite way. From 0.2 to 3.3 the difference is 3.1, just 0.04 short of pi, so it
        // counts. The angles are the stick's own, so a turning camera cannot cause one.
        if (stickFlickMaxTimer > 0.0f && stickFlickMaxTimer < 0.15f &&
            std::fabs(std::fabs(prevFlickAngle - stickFlickAngle) - kPi) < kThirtyDegrees)
            is180 = true;
        stickFlickMinTimer += dt;
        // Zeroed after the test, so is180 holds for one frame unless the stick leaves full push
        // again.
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
    // The lean grows linearly between the two angles. With 0.0873 and 0.6981, a turn of 0.3927
    // gives 0.5; below the range it is 0, above it 1.
    if (a > LEAN_MAX_ANGLE)
        t = 1.0f;
    else if (a >= LEAN_MIN_ANGLE && LEAN_MAX_ANGLE > LEAN_MIN_ANGLE)
        t = (a - LEAN_MIN_ANGLE) / (LEAN_MAX_ANGLE - LEAN_MIN_ANGLE);
    // A positive turn leans toward 0 and a negative one toward 2, with 1 as upright.
    if (turn > 0.0f)
        t = -t;
    const uint32_t cls = xEntGetAnimFlags(this) & 0x0F;
    // Classes 2 and 3 lean less: with a deflection of 0.5, t = -0.5 becomes -0.25 and the goal is
    // 0.75.
    if (cls == 2 || cls == 3)
        t *= LEAN_MOVE_MAXDEFLECT;
    leanLerp = EaseToward(leanLerp, 1.0f + t, LEAN_SMOOTH_CONSTANT * dt, LEAN_SMOOTH_MINRATE * dt);
}

void zCommonPlayer::HandleControl(float dt)
{
    // In these states AbsControl does not run at all, so the stored magnitude, stick angle and
    // timers keep their last values.
    if (IsDead() || ledge.state != LedgeState_None || (xEntGetAnimFlags(this) & 0x80) ||
        interactionManager.IsMovingTo())
    {
        speed = 0;
        return;
    }
    // Without an input the stick counts as centred, and AbsControl still runs, so slowing down and
    // the blend weights go on.
    xVec2 stick{};
    if (playerInput)
        stick = playerInput->GetStickOffset(0, zPlayerInputNS::PADTYPE_GAME);
    AbsControl(stick.x, stick.y, dt);
}

void zCommonPlayer::AbsControl(float stickX, float stickY, float dt)
{
    // With x mirrored and the angle taken as atan2(x, y), a stick pushed forward gives 0 and one
    // pushed to stickX = -1 gives a quarter turn.
    const float x = -stickX;
    const float y = stickY;
    facingAngleValid = false;
    maxVelmag = 0.0f;
    xAnimSingle* layer = FirstLayer(this);
    const uint32_t flags = xEntGetAnimFlags(this);
    const uint32_t cls = flags & 0x0F;
    // The state being blended with stands in for the current one when the current state has class
    // 0.
    const xAnimState* partnerState = layer && layer->Blend ? layer->Blend->State : nullptr;
    const uint32_t partnerCls = partnerState ? partnerState->UserFlags & 0x0F : 0;
    const float layerTime = layer ? layer->Time : 0.0f;

    // Pushing the stick sideways cancels a running turn if its caller allowed that; pushing it
    // straight forward does not.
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

    // Has to come before autoMoveMode is read, so that a player who has control again steers by
    // the stick in this same frame.
    StopAutoMoveOnControl();

    float angle = xAngleClamp(std::atan2(x, y));
    float magnitude = std::sqrt(x * x + y * y);
    bool moving = magnitude > 0.0f;
    // During an automatic walk the angle and magnitude of the stick are overwritten, and the rest
    // of the method treats them like a real stick.
    if (autoMoveMode != eAutoMoveOff)
        moving = AutoDampenControls(&angle, &magnitude, dt);
    if (cls == 5)
        moving = true;
    // Lifts a faint push to the minimum walk. Zero is left out, or releasing the stick would not
    // stop the player.
    if (WALK_USE_MINSPEED && magnitude != 0.0f)
        magnitude = std::max(magnitude, MIN_WALK_ANALOGMAG);
    stickMagnitude = magnitude;
    stickAngle = angle;
    // Turning, lean and flicks use this unlimited value, while the step and the speed class use
    // the magnitude after suppression and the rate limits.
    const float raw = magnitude;
    magnitude = ProcessMovementSupression(magnitude);

    // The camera is taken over when the stick has moved by more than 0.1 on an axis. With xBuf at
    // 0.5, a stick at 0.55 keeps the old camera frame and one at 0.65 takes the new one, so a
    // camera cut does not bend the path of a held stick.
    if (IsAI() || std::fabs(x - xBuf) > 0.1f || std::fabs(y - zBuf) > 0.1f)
    {
        playerAbsMatBuffer = zViewportGetCamera(0).camGroup.mat;
        xBuf = x;
        zBuf = y;
    }
    playerAbsMat = playerAbsMatBuffer;
    // The angles of AI players and of automatic walks are used as world angles and skip the
    // conversion from camera space.
    if (autoMoveMode == eAutoMoveOff && !IsAI())
        angle = GetAngleCameraSpace(angle);

    const World::xOGModel* model = Model();
    // During a skid the stick cannot steer: the player keeps the way the model faces, for 0.3 +
    // 0.15 = 0.45 s with the default times. lastAngle is set too, because the stopping case below
    // reads it.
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
            // Marks the frames in which the stick asks for rest but the last magnitude was still
            // higher.
            if (magnitude <= 0.001f)
                uCommonPlayerFlags |= COMMON_PLAYER_FLAG_STOPPING;
            // The limit is in stick magnitude per second. At a rate of 6 and 60 frames a second,
            // 1.0 falls to 0.9 in one frame.
            float drop = moveDeceleration * dt;
            if (cls == 9)
            {
                // f is the share of the normal rate in a skid: 0 at first, then rising to 1. With
                // the default times, 0.375 s gives f = 0.5 and a rate of 0.5 * 6 + 0.5 * 1.75 =
                // 3.875.
                float f = 1.0f;
                if (layerTime < skidStopDecelTime)
                    f = 0.0f;
                else if (layerTime < skidStopDecelTime + skidStopLerpTime && skidStopLerpTime > 0.000001f)
                    f = (layerTime - skidStopDecelTime) / skidStopLerpTime;
                drop = dt * (f * moveDeceleration + (1.0f - f) * skidStopDeceleration);
            }
            // Near a ledge the limit is left out and the magnitude drops at once, so the player
            // does not coast over the edge. If less than one drop remains, the wanted magnitude is
            // taken as it is.
            if (lastMag - magnitude > drop && !IsNearLedge())
            {
                // A released stick had set moving to false; the remaining glide needs it for the
                // step below.
                moving = true;
                magnitude = lastMag - drop;
            }
            // A centred stick has no direction, so the glide keeps the last heading.
            if (uCommonPlayerFlags & COMMON_PLAYER_FLAG_STOPPING)
                angle = lastAngle;
        }
        else
        {
            // Speeding up is limited the same way: at a rate of 10, a full push is reached after
            // 0.1 s.
            magnitude = std::min(magnitude, lastMag + moveAcceleration * dt);
        }
    }

    // The limited value is stored, not the stick's, so the next frame carries on from the speed
    // really reached.
    lastMag = magnitude;
    lastAngle = angle;
    lastSpeed = speed;
    bReverse = false;
    speed = 0;
    uCommonPlayerFlags &= ~COMMON_PLAYER_FLAG_TURNING;
    // Must precede the turn below, which reads is180.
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
    else if (autoMoveMode == eAutoMoveInterp)
    {
        // The final turn onto the target's yaw and slide onto its point.
        bool done = true;
        if (frame && model)
        {
            // The clamp and the shift give the shorter way round. From 6.2 to 0.1 the raw
            // difference is -6.1, which becomes about 0.18 instead of almost a full turn.
            float diff = xAngleClamp(angle - frame->rot.angle);
            if (diff > kPi)
                diff -= 2.0f * kPi;
            // This turn has a constant rate: a factor of 20 gives 0.33 a frame at 60 frames a
            // second. Of a difference of 0.5, 0.17 is left for the next frame, which then lands
            // exactly.
            float turn = (diff >= 0.0f ? 1.0f : -1.0f) * turnFactor * dt;
            if (std::fabs(turn) >= std::fabs(diff))
                turn = diff;
            else
                done = false;
            frame->mode |= XENT_FRAME_ROT;
            frame->drot.angle = turn;
            xVec3 to = autoMoveTarget - model->Mat.pos;
            to.y = 0.0f;
            frame->mode |= XENT_FRAME_DPOS;
            const float length = to.length();
            // The slide runs at 5 units a second. Arrival needs the turn and the slide to finish
            // in the same frame; either one still under way clears done.
            if (length < 5.0f * dt)
            {
                frame->dpos = to;
            }
            else
            {
                frame->dpos = to * (5.0f * dt / length);
                done = false;
            }
        }
        if (done)
            ArriveAutoMove();
        // Leaving here keeps the DPOS bit set above, which the normal path clears before it builds
        // its own step.
        return;
    }
    else
    {
        const float rotAngle = frame ? frame->rot.angle : 0.0f;
        // Animation states with bit 0x80 or 0x20 are not turned by the stick; delta then stays 0,
        // and so does the lean.
        if (!(flags & 0xA0))
        {
            if (!(MIN_ANIMATE_MOVEMENT_ANGLE > 0.0f))
                uCommonPlayerFlags |= COMMON_PLAYER_FLAG_TURNING;
            delta = angle - rotAngle;
            // Wraps the difference to the shorter way: heading 6.0 against a facing of 0.2 gives
            // 5.8, which becomes about -0.48.
            if (delta > kPi)
                delta -= 2.0f * kPi;
            else if (delta < -kPi)
                delta += 2.0f * kPi;
            if (frame)
            {
                // The turn slows as it nears its goal and scales with the push: delta 1.0 at
                // factor 20, full stick and 60 frames a second turns 0.33, half a push half of
                // that. A flick turns the whole way at once.
                frame->drot.angle = is180 ? delta : delta * turnFactor * raw * dt;
                frame->mode |= XENT_FRAME_ROT;
            }
            if (uCommonPlayerFlags & COMMON_PLAYER_FLAG_TURNING)
                extraIdleTimer = 0.0f;
        }
        // Entries 1 and 2 are the walk and run speeds; 3, 4 and 5 are the stick magnitudes where
        // walking starts, running starts and full speed is reached.
        const float* table = cls == 4 ? moveSpeedJump : moveSpeedNormal;
        float target = -1.0f;
        if (magnitude > table[3] && magnitude <= table[4])
        {
            extraIdleTimer = 0.0f;
            speed = 1;
            maxVelmag = table[1];
            // With the default table, magnitude 0.5 gives 0.5 * 2 / 0.8 = 1.25 units a second and
            // a blend target of 0.5 * 0.3 / 0.6 = 0.25. Walking fills the lower half of the blend.
            vel = table[4] > 0.0f ? magnitude * table[1] / table[4] : 0.0f;
            target = 0.5f * (magnitude - table[3]) / (table[4] - table[3]);
        }
        else if (magnitude > table[4])
        {
            extraIdleTimer = 0.0f;
            speed = 2;
            maxVelmag = table[2];
            // Both differences are divisors below. With the default table, magnitude 0.9 lies
            // halfway from 0.8 to 1.0, so the speed is 2 + 0.5 * 3 = 3.5 and the target 0.75, in
            // the upper half of the blend.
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
        // Below the walk threshold there is no valid target, and walkLerp keeps its value.
        if (speed != 0)
        {
            walkLerpTarget = target;
            walkLerp = EaseToward(walkLerp, target, 20.0f * dt, 0.05f);
        }
    }

    // Counts time at run speed. While the player is gliding to a stop the timer is not reset, so
    // the length of the run can still be read then.
    if (speed >= 2)
        runTimer += dt;
    else if (!(uCommonPlayerFlags & COMMON_PLAYER_FLAG_STOPPING))
        runTimer = 0.0f;
    if (cls == 6)
        runTimer = 0.0f;
    // Comes after the run timer, which needs the class found above.
    if (uCommonPlayerFlags & COMMON_PLAYER_FLAG_STOPPING)
        speed = 0;

    // Cleared so that the bit is set again just for a real step.
    if (frame)
        frame->mode &= ~XENT_FRAME_DPOS;
    // HandleMovement tests this flag before it applies gravity, so it is dropped ahead of that.
    zPlayerFlags &= ~PLAYER_FLAG_OWN_VERTICAL_MOTION;

    // The step.
    const uint32_t c = cls != 0 ? cls : partnerCls;
    // The step needs a class from the current state or its blend partner, unless the fly cheat is
    // on. Animation flag 0x2000 forbids it.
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
            // Class 5 runs at a fixed 10 units a second however far the stick is pushed; moving
            // was forced to true for it above.
            v = 10.0f;
            break;
        case 3:
            v = vel;
            step = magnitude != 0.0f;
            // The body moves no more than 30 degrees off its facing while it is still turning:
            // facing 1.0 with delta 0.8 steps along 1.5236.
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
            // From here v is a distance for this frame, no longer a speed.
            v *= dt;
            if (cheatMode)
            {
                // Flying triples the step, and holding any of the four shoulder buttons makes it
                // twelve times as long.
                v *= 3.0f;
                if (playerInput && (playerInput->On(zPlayerInputNS::MISCACTION_L1, true, true) ||
                                    playerInput->On(zPlayerInputNS::MISCACTION_R1, true, true) ||
                                    playerInput->On(zPlayerInputNS::MISCACTION_L2, true, true) ||
                                    playerInput->On(zPlayerInputNS::MISCACTION_R2, true, true)))
                    v *= 4.0f;
            }
            // Angle 0 is +z and a quarter turn is +x, matching the atan2(x, z) used for the
            // model's heading.
            frame->dpos.x = std::sin(stepAngle) * v;
            frame->dpos.z = std::cos(stepAngle) * v;
            frame->mode |= XENT_FRAME_DPOS;
            if (autoMoveMode == eAutoMoveMoving && model)
            {
                // The last step of the walk stops on the target.
                xVec3 to = autoMoveTarget - model->Mat.pos;
                to.y = 0.0f;
                const float distSq = to.length2();
                const float stepSq = frame->dpos.x * frame->dpos.x + frame->dpos.z * frame->dpos.z;
                // Squares are compared to avoid roots. If the step would pass the target, it is
                // cut to the remaining distance.
                if (distSq < stepSq)
                {
                    frame->dpos.x = to.x;
                    frame->dpos.z = to.z;
                }
                // Either the last step or coming within autoMoveDist hands over to the final turn
                // and slide, which starts on the next frame.
                if (distSq < stepSq || distSq < autoMoveDist * autoMoveDist)
                {
                    autoMoveMode = eAutoMoveInterp;
                    autoMoveSpeed = 0.0f;
                }
            }
        }
    }

    // delta is 0 when the player does not turn, so the lean eases back to upright.
    LeanUpdate(delta * raw, dt);

    // The blend weights of bilinear states: walk-to-run on the second axis,
    // lean (or the stick's side) on the first.
    const auto blend = [&](xAnimSingle* single) {
        const xAnimState* state = single ? single->State : nullptr;
        if (!state || !(state->UserFlags & 0x10))
            return;
        // The second axis is set just for states with two animations along it; others keep their
        // weight.
        if (state->Data && state->Data->NumAnims[1] == 2)
            single->BilinearLerp[1] = walkLerp;
        // States with this flag jump to one end of the first axis by the side of the stick; the
        // others take the smoothed lean.
        if (state->UserFlags & 0x02000000)
            single->BilinearLerp[0] = x >= 0.0f ? 2.0f : 0.0f;
        else
            single->BilinearLerp[0] = leanLerp;
    };
    // The state being blended with gets the same weights, so both halves of a cross-fade show the
    // same lean and pace.
    blend(layer);
    blend(layer ? layer->Blend : nullptr);
}

void zCommonPlayer::StopAutoMove()
{
    // Also runs in ordinary frames with no walk under way, through StopAutoMoveOnControl, so it
    // has to do no harm then.
    autoMoveSpeed = 0.0f;
    autoMoveMode = eAutoMoveOff;
    autoMoveSender = nullptr;
    // A human walked by a claimed AI pad gets its own pad back.
    if (autoMovePad && autoMovePadClaimed)
    {
        // If no pad is handed back, the current input stays in place.
        if (zPlayerInput* input = zPlayerInputNS::padManager.RestoreHumanPad(this))
        {
            playerInput = input;
            SwitchedToHuman(false);
        }
    }
    // Cleared last, because the test above still needs both.
    autoMovePad = nullptr;
    autoMovePadClaimed = false;
}

// --- Automatic walk ---------------------------------------------------------------------

void zCommonPlayer::StopAutoMoveOnControl()
{
    // A walk is left running while its own pad drives the player, or while a human's control is
    // off. In the remaining cases the state is reset, for AI players too.
    if ((controlOff == 0 || IsAI()) && !(autoMoveMode != eAutoMoveOff && playerInput == autoMovePad))
        StopAutoMove();
}

void zCommonPlayer::ArriveAutoMove()
{
    // Copied first, because StopAutoMove clears the field. The event goes out last, so a new walk
    // started in answer to it is not wiped out.
    xBase* sender = autoMoveSender;
    StopAutoMove();
    zEntEvent(sender, 0, this, kEventArrive, nullptr, 0, FE_NO);
}

bool zCommonPlayer::AutoDampenControls(float* angle, float* magnitude, float)
{
    // The last phase wants no push, just the final yaw; AbsControl does the turn and slide itself.
    if (autoMoveMode == eAutoMoveInterp)
    {
        *magnitude = 0.0f;
        *angle = autoMoveYaw;
        return true;
    }
    const World::xOGModel* model = Model();
    const xVec3 pos = model ? model->Mat.pos : xVec3{};
    const auto toInterp = [&] {
        autoMoveMode = eAutoMoveInterp;
        autoMoveSpeed = 0.0f;
        *magnitude = 0.0f;
        *angle = autoMoveYaw;
        return true;
    };
    xVec3 to = autoMoveTarget - pos;
    to.y = 0.0f;
    const float d = to.length();
    // Practically on the target, so just the facing is left to do.
    if (d < 0.00001f)
        return toInterp();
    xVec3 f{std::sin(autoMoveYaw), 0.0f, std::cos(autoMoveYaw)};
    // The distance to the target along its final facing, positive while it lies ahead. For yaw 0
    // and a player 3 units behind it in z, p is 3.
    const float p = f.dot(to);
    if (p < 0.00001f)
    {
        // Level with or past the target along its facing: come at it from the side.
        to = to - f * p;
        to.y = 0.0f;
        if (to.length() < 0.00001f)
        {
            // Exactly on the facing line there is no side to choose: level with the target means
            // arrived, past it a fixed perpendicular is taken, (-1, 0, 0) for yaw 0.
            if (p > -0.00001f)
                return toInterp();
            to = {-f.z, 0.0f, f.x};
        }
        else
        {
            xVec3NormalizeSafe(&to);
        }
        f = to;
    }
    // x(s), z(s) run from the target (s = 0, leaving along -f) to the player
    // (s = d, at rest); their slope at s = d is the way back to the target.
    xFuncPiece px{}, pz{};
    xFuncPiece_EndPointsAllInitial(&px, 0.0f, d, autoMoveTarget.x, pos.x, -f.x, 0.0f);
    xFuncPiece_EndPointsAllInitial(&pz, 0.0f, d, autoMoveTarget.z, pos.z, -f.z, 0.0f);
    xFuncPiece dx{}, dz{};
    xFuncPiece_Derivative(&dx, &px);
    xFuncPiece_Derivative(&dz, &pz);
    const float tx = xFuncPiece_Eval(&dx, d, nullptr);
    const float tz = xFuncPiece_Eval(&dz, d, nullptr);
    *angle = xAngleClamp(std::atan2(-tx, -tz));
    // autoMoveSpeed 1, 2 and 3 match entries 3, 4 and 5, with straight lines between. By the
    // default table 1.5 gives 0.2 + 0.5 * 0.6 = 0.5, a walk, and 2.5 gives 0.9, a run.
    const float* t = moveSpeedNormal;
    *magnitude = autoMoveSpeed < 2.0f ? t[3] + (autoMoveSpeed - 1.0f) * (t[4] - t[3])
                                      : t[4] + (autoMoveSpeed - 2.0f) * (t[5] - t[4]);
    return true;
}

// --- Movement ----------------------------------------------------------------------------

void zCommonPlayer::DefaultMove(xScene* scene, float dt, xEntFrame* moveFrame)
{
    // HandleControl starts the frame's step, HandleMovement adds to it and applies it, and
    // LedgeMove comes last because it clears the step and writes the position directly.
    HandleControl(dt);
    HandleMovement(scene, dt, moveFrame);
    if (ledge.state != LedgeState_None)
        LedgeMove(dt);
}

void zCommonPlayer::HandleMovement(xScene* scene, float dt, xEntFrame* moveFrame)
{
    if (!(flags & 0x01) || !moveFrame)
        return;
    using namespace zPlayerInputNS;
    // The fly cheat's height: another human cheater's buttons first, then our own.
    if (cheatMode && playerInput)
    {
        const auto climb = [&](zPlayerInput* input) {
            // Turbo adds 43.68 to the normal 10.92 units a second, 54.6 in total. The lambda tells
            // whether up or down was pressed.
            const float turbo = input->On(GAMEACTION_FLYCHEAT_TURBO, true, true) ? 43.68f * dt : 0.0f;
            if (input->FlyCheatUp())
                moveFrame->dpos.y += 10.92f * dt + turbo;
            else if (input->FlyCheatDown())
                moveFrame->dpos.y -= 10.92f * dt + turbo;
            else
                return false;
            return true;
        };
        for (int i = 0; i < kMaxPlayers; ++i)
        {
            zPlayer* other = zPlayerAt(i);
            // The first other human cheater who presses up or down is taken and the search ends.
            // AI cheaters climb by this alone, since their own pad is left out below.
            if (other && other != this && !other->IsAI() && other->cheatMode && other->playerInput &&
                climb(other->playerInput))
                break;
        }
        if (!IsAI())
            climb(playerInput);
        moveFrame->mode |= XENT_FRAME_DPOS;
    }

    // The request stays active over several frames until the turn reports that it is done.
    if (shouldTurnToFace && xEntTurnToFace(this, &turnToFaceDir, turnToFaceSpeed, dt))
        shouldTurnToFace = false;

    const xAnimSingle* layer = FirstLayer(this);
    const xAnimFile* file = layer && layer->State ? layer->State->Data : nullptr;
    // The same file flag makes ApplyAnimPhysics zero the vertical velocity, so such animations
    // neither gain nor keep falling speed.
    const bool noGravity = file && (file->FileFlags & 0x100000);
    // The scene's gravity is a downward magnitude.
    if (!cheatMode && !(zPlayerFlags & (PLAYER_FLAG_OWN_VERTICAL_MOTION | PLAYER_FLAG_FLOOR_CONTACT)) && !noGravity)
    {
        moveFrame->vel.y -= zSceneGravity() * dt;
    }

    // With this flag set and a ledge near, the animation's root motion is left out for the frame.
    if (!((xEntGetAnimFlags(this) & 0x04000000) && IsNearLedge()))
        ApplyAnimPhysics(dt);
    xEntApplyPhysics(this, scene, dt);

    // Standing on an NPC or another player pushes the player off it.
    bool standing = false;
    if (zPlayerFlags & PLAYER_FLAG_FLOOR_CONTACT)
    {
        if (xEnt* under = floor_object.pointer ? xEntFromBase(floor_object.pointer) : nullptr)
        {
            if (under->baseType == kTypeNPCBody || under->baseType == zPlayer::kType)
            {
                standing = true;
                // Stored because the push lasts one frame beyond the contact and then still needs
                // a point to push away from.
                if (const World::xOGModel* m = under->Model())
                    pushedPlayerEnemyPos = m->Mat.pos;
            }
        }
    }
    if (standing || pushedPlayerLastFrame)
    {
        const World::xOGModel* model = Model();
        xVec3 dir = model ? model->Mat.pos - pushedPlayerEnemyPos : xVec3{};
        dir.y = 0.0f;
        // Standing exactly above the other's centre gives no direction, so the model's own facing
        // is used. A zero vector could not be normalized.
        if (dir.length2() > 0.0f)
            xVec3Normalize(&dir, &dir);
        else if (model)
            dir = model->Mat.at;
        moveFrame->dpos.AddScale(dir, 5.0f * dt);
        moveFrame->mode |= XENT_FRAME_DPOS;
    }
    pushedPlayerLastFrame = standing;

    interactionManager.Move(dt);
}

// Turns the animation's root motion into player motion: it samples the animation at the current
// time and applies the difference from the sample kept in the state at the last call.
void zCommonPlayer::ApplyAnimPhysics(float)
{
    xAnimSingle* layer = FirstLayer(this);
    xAnimState* state = layer ? layer->State : nullptr;
    if (!state || !frame)
        return;
    const xAnimFile* file = state->Data;
    if (file && (file->FileFlags & 0x100000))
        frame->vel.y = 0.0f;
    const World::ComboAnimBlobAssetV2* blob = xAnimFileBlob(file);
    constexpr uint16_t kChannels = World::ComboAnimBlobAssetV2::FLAG_ROOT_TRANSLATION |
                                   World::ComboAnimBlobAssetV2::FLAG_ROOT_HEADING |
                                   World::ComboAnimBlobAssetV2::FLAG_ROOT_ROTATION;
    if (!blob || !(blob->flags.get() & kChannels))
        return;
    // An animation that has just begun takes its sample at time 0 as the base. Otherwise the base
    // would be left over from the state's previous play, and the player would jump by the
    // difference.
    if (layer->LastTime == 0.0f)
        World::RefEvalAnimationPhysics(*blob, 0.0f, &state->LastFrameAnimPhysTrans, &state->LastFrameAnimPhysYaw,
                                       &state->LastFrameAnimPhysQuat);
    // Started from the old sample, so a channel that the evaluation does not write gives no
    // change.
    Math::Vector trans = state->LastFrameAnimPhysTrans;
    float yaw = state->LastFrameAnimPhysYaw;
    Math::Quaternion quat = state->LastFrameAnimPhysQuat;
    World::RefEvalAnimationPhysics(*blob, layer->Time, &trans, &yaw, &quat);
    World::xOGModel* model = Model();
    const uint16_t channels = blob->flags.get();
    if ((channels & World::ComboAnimBlobAssetV2::FLAG_ROOT_TRANSLATION) && model)
    {
        // A root that was at z = 1.20 and is now at 1.26 gives 0.06 in model space, which the
        // model's matrix then turns into the world.
        const xVec3 local{trans.x() - state->LastFrameAnimPhysTrans.x(), trans.y() - state->LastFrameAnimPhysTrans.y(),
                          trans.z() - state->LastFrameAnimPhysTrans.z()};
        xVec3 world;
        xMat3x3RMulVec(&world, &model->Mat, &local);
        frame->dpos += world;
        frame->mode |= XENT_FRAME_DPOS;
    }
    if (channels & World::ComboAnimBlobAssetV2::FLAG_ROOT_HEADING)
        frame->rot.angle += yaw - state->LastFrameAnimPhysYaw;
    if ((channels & World::ComboAnimBlobAssetV2::FLAG_ROOT_ROTATION) && model)
    {
        const Math::Quaternion& old = state->LastFrameAnimPhysQuat;
        // Negating the vector part inverts a unit quaternion; the product below is then the turn
        // since the last sample.
        const xQuat inverseOld{{-old.v.x(), -old.v.y(), -old.v.z()}, old.v.w()};
        const xQuat now{{quat.v.x(), quat.v.y(), quat.v.z()}, quat.v.w()};
        xQuat change;
        xQuatMul(&change, &inverseOld, &now);
        xMat3x3 turn;
        xQuatToMat(&change, &turn);
        xMat3x3 rotated;
        xMat3x3Mul(&rotated, &model->Mat, &turn);
        // Copies the rotation rows alone, so the model keeps its position.
        static_cast<xMat3x3&>(model->Mat) = rotated;
    }
    // The base moves on in each completed call, whichever channels were applied; otherwise the
    // same motion would be added again.
    state->LastFrameAnimPhysTrans = trans;
    state->LastFrameAnimPhysYaw = yaw;
    state->LastFrameAnimPhysQuat = quat;
}

// --- Ledge --------------------------------------------------------------------------------

bool zCommonPlayer::LedgeMove(float dt)
{
    World::xOGModel* model = Model();
    if (!model || !frame)
        return false;
    const bool jumpInterp = ledge.state == LedgeState_JumpInterp;
    // Leaving class 4 during the approach means the jump is over, so the grab is given up.
    if (jumpInterp && (xEntGetAnimFlags(this) & 0x0F) != 4)
    {
        ledge.state = LedgeState_None;
        return true;
    }
    xEntTurnToFace(this, &ledge.playerToLedge, 4.0f, dt);
    xVec3 target = ledge.grab_position;
    // The hanging point is 3.2 below the grab position and 0.32 back from the ledge: a grab at y =
    // 10 hangs the player at 6.8.
    target.y -= 3.2f;
    target -= ledge.playerToLedge * 0.32f;
    xVec3& pos = model->Mat.pos;
    // The grab needs a falling player no more than 0.5 above the hanging height, so one still
    // rising passes by. jumpInterp keeps its value, so the rest of this call still treats the
    // player as jumping.
    if (jumpInterp && update_motion.y < 0.0f && pos.y <= target.y + 0.5f)
        ledge.state = LedgeState_Grab;
    xVec3 to = target - pos;
    if (jumpInterp)
    {
        // During the jump just the horizontal motion is taken over, and the arc keeps its own
        // height. In the other states nothing but the pull below may move the player.
        frame->dpos.x = frame->dpos.z = 0.0f;
        frame->dvel.x = frame->dvel.z = 0.0f;
        frame->vel.x = frame->vel.z = 0.0f;
        to.y = 0.0f;
    }
    else
    {
        frame->dpos = 0.0f;
        frame->dvel = 0.0f;
        frame->vel = 0.0f;
    }
    const float distance = to.length();
    // The pull is 10 units a second, about 0.17 a frame at 60 frames a second; anything nearer
    // snaps to the target, which also avoids a division by zero.
    if (distance < 10.0f * dt)
    {
        pos.x = target.x;
        pos.z = target.z;
        if (!jumpInterp)
            pos.y = target.y;
    }
    else
    {
        pos += to * (10.0f * dt / distance);
    }
    return distance > 0.00001f;
}

// --- Turning and teleports ------------------------------------------------------------------

void zCommonPlayer::SetTurnToFaceDir(const xVec3& dir, float speedLimit, bool allowAbort)
{
    // Stores the request; HandleMovement does the turning. With allowAbort set, a sideways push of
    // more than 0.15 in AbsControl ends it.
    shouldTurnToFace = true;
    turnToFaceDir = dir;
    turnToFaceSpeed = speedLimit;
    allowTurnToFaceAbort = allowAbort;
}

void zCommonPlayer::SetTurnToFacePos(const xVec3& pos, float speedLimit, bool allowAbort)
{
    const World::xOGModel* model = Model();
    if (!model)
        return;
    xVec3 dir = pos - model->Mat.pos;
    dir.y = 0.0f;
    if (dir.length2() <= 0.0f)
        return; // straight above or below
    xVec3Normalize(&dir, &dir);
    SetTurnToFaceDir(dir, speedLimit, allowAbort);
}

void zCommonPlayer::SetPlayerTransform(const xMat4x3* newTransform, const xVec3* axis, const float* angle)
{
    World::xOGModel* model = Model();
    if (!newTransform || !model)
        return;
    model->Mat.pos = newTransform->pos;
    if (frame)
    {
        // The old position moves along, so the teleport is not measured as motion against oldmat.
        frame->oldmat.pos = newTransform->pos;
        if (axis && angle)
        {
            frame->rot.axis = *axis;
            frame->rot.angle = *angle;
        }
        else
        {
            xMat3x3GetRotC(newTransform, &frame->rot.axis, &frame->rot.angle);
        }
        // A turn about -y equals the opposite turn about +y: 0.5 about (0, -1, 0) becomes -0.5.
        // The axis can then be fixed to +y, which the movement code assumes when it works on the
        // angle alone.
        if (frame->rot.axis.y < 0.0f)
            frame->rot.angle = -frame->rot.angle;
        frame->rot.axis = {0.0f, 1.0f, 0.0f};
    }
    static_cast<xMat3x3&>(model->Mat) = static_cast<const xMat3x3&>(*newTransform);
    // The proxy has to follow at once with its height offset, just as it does after a ride in
    // DriveCauseMove.
    characterController.SetPosition(
        hkVector4(newTransform->pos.x, newTransform->pos.y + GetCharacterProxyYOffset(), newTransform->pos.z));
}

void zCommonPlayer::ApplyGust(xVec3& gust)
{
    // The current action alone decides how a gust acts; without an action it is left as it came.
    if (zPlayerAction* action = actionManager.GetCurrentAction())
        action->ApplyGust(gust);
}

void zCommonPlayer::ApplyBasicPhysics(const xVec3& v)
{
    if (zPlayerAction* action = actionManager.GetCurrentAction())
        action->ApplyBasicPhysics(v);
}

void zCommonPlayer::ReadHeroTuning()
{
    // Speeds in units a second sit in entries 1 and 2, stick magnitudes in 3 to 5. The magnitudes
    // have to rise, because AbsControl divides by the differences between them.
    static constexpr float kNormal[6] = {0.3f, 2.0f, 5.0f, 0.2f, 0.8f, 1.0f};
    static constexpr float kJump[6] = {0.6f, 3.0f, 4.4f, 0.1f, 0.9f, 1.0f};
    GetParameter("NormalTurnFactor", &normalTurnFactor, 20.0f);
    GetParameter("StoppedTurnSpeedUp", &stoppedTurnSpeedUp, 1.0f);
    GetParameter("AttackTurnFactor", &attackTurnFactor, 2.0f);
    GetParameter("AirTurnFactor", &airTurnFactor, 5.0f);
    GetParameterList("MoveSpeedNormal", moveSpeedNormal, 6, kNormal);
    GetParameterList("MoveSpeedJump", moveSpeedJump, 6, kJump);
    // Both rates are in stick magnitude per second, not in units of distance: 10 means full push
    // after 0.1 s, 6 means rest after about 0.17 s.
    GetParameter("MoveAcceleration", &moveAcceleration, 10.0f);
    GetParameter("MoveDeceleration", &moveDeceleration, 6.0f);
    GetParameter("SkidStopDeceleration", &skidStopDeceleration, 1.75f);
    GetParameter("SkidStopDecelTime", &skidStopDecelTime, 0.3f);
    GetParameter("SkidStopLerpTime", &skidStopLerpTime, 0.15f);
    GetParameter("MinimumRunTime", &minimumRunTime, 1.7f);
    GetParameter("UseMinimumWalkSpeed", &WALK_USE_MINSPEED, false);
    // The lean values are set here directly and are not read as parameters, so they are the same
    // for each character that runs this method.
    LEAN_MIN_ANGLE = 0.0873f;    // 5 degrees
    LEAN_MAX_ANGLE = 0.6981f;    // 40 degrees
    LEAN_SMOOTH_CONSTANT = 20.0f;
    LEAN_SMOOTH_MINRATE = 1.0f;
    LEAN_MOVE_MAXDEFLECT = 0.5f;
}
