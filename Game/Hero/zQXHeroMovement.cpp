// How the input moves either hero: the stick (or the board's centre of
// balance) made camera-relative, the speed limits of the moment (walk, run,
// air, goo, spin), the turn, the acceleration within the floor plane and the
// lean of the lean states; then the frame's physics: slope gravity, friction
// with the friction boost that stops a slow hero dead, the floor's spin, and
// the read-back of the character proxy's velocity after the physics step.
#include "Game/Hero/zQXHeroCommon.h"

#include "Game/Hero/zQXPlayerAction.h"

#include "Core/x/xAnimPlay.h"
#include "Core/x/xMath.h"
#include "Core/x/xOGModel.h"
#include "Game/Cameras/zCam.h"
#include "Game/Frame/zScene.h"
#include "Game/Frame/zViewport.h"
#include "Game/Players/zPlayerInput.h"

#include <cmath>
#include <numbers>

namespace {

constexpr xVec3 kUnitX{1.0f, 0.0f, 0.0f};
constexpr xVec3 kUnitY{0.0f, 1.0f, 0.0f};
constexpr xVec3 kUnitZ{0.0f, 0.0f, 1.0f};
constexpr xVec3 kZero{0.0f, 0.0f, 0.0f};

// Animation user flags the movement reads.
constexpr uint32_t kClassMask = 0x0F;
// The low four bits hold one class number, compared as a whole after masking; the flags from 0x10
// up are tested as single bits.
constexpr uint32_t kClassWalk = 2;
constexpr uint32_t kClassAir = 4;
constexpr uint32_t kFlagLeanBlend = 0x10;
constexpr uint32_t kFlagNoTurn = 0x20;
constexpr uint32_t kFlagNoAirDrag = 0x40;
constexpr uint32_t kFlagIdle = 0x2000000;

// The first animation layer of the hero; null without one.
xAnimSingle* HeroLayer(const xEnt* ent)
{
    const World::xOGModel* model = ent->Model();
    xAnimPlay* play = model ? model->Anim : nullptr;
    // Any missing link gives null, which FlagsOf turns into 0, so a hero without animation simply
    // has no class and no flags.
    return play && play->Single ? &play->Single[0] : nullptr;
}

uint32_t FlagsOf(const xAnimSingle* single)
{
    return single && single->State ? single->State->UserFlags : 0;
}

// `v` with y = 0, made unit; `fallback` when nothing is left of it.
xVec3 Flattened(xVec3 v, const xVec3& fallback)
{
    v.y = 0.0f;
    v.safe_normalize(fallback);
    return v;
}

} // namespace

void zQXHeroCommon::AbsControl(float stickX, float stickY, float dt)
{
    RelativeControl(stickX, stickY, dt);
}

void zQXHeroCommon::RelativeControl(float x, float y, float dt)
{
    if (IsDead() && !cheatMode)
        return;
    // The flag is dropped on each update that gets this far, so code that wants it must raise it
    // again afterwards. While it is set, ApplyGravity does nothing and ApplyDynamicFriction does
    // not hold the hero to the floor.
    zPlayerFlags &= ~PLAYER_FLAG_OWN_VERTICAL_MOTION;
    if (ControlTakenOver(dt))
        return;
    // An AI hero still moves while control is off.
    if (controlOff != 0 && !IsAI())
        return;
    xVec3 dir{};
    GetCameraRelativeInput(x, y, &dir);
    // Only the direction is kept here; how far the stick is pushed travels separately as
    // `stickMag`.
    dir.safe_normalize(kZero);
    const uint32_t action = CurrentActionID();
    float stickMag = playerInput ? playerInput->GetStickMag(0, zPlayerInputNS::PADTYPE_GAME) : 0.0f;
    // During a slam the stick counts as released, for the flick detection as well as for movement.
    if (action == moveIDs.slamStart || action == moveIDs.slamFall || action == moveIDs.slamLand)
        stickMag = 0.0f;
    UpdateStickFlick(stickMag, dt);
    if (cheatMode)
        CheatControl(stickMag, dir, dt);
    else
        DefaultControl(stickMag, dir, dt);
}

void zQXHeroCommon::GetCameraRelativeInput(float x, float y, xVec3* out)
{
    if (IsInputLocked(x, y))
        lockInput = true;
    // While the lock holds, the last camera-relative vector is returned and not updated, so the
    // hero keeps his world direction even if the camera turns. The call that finds the lock open
    // goes on to compute fresh input at once.
    if (lockInput)
    {
        if (IsInputLocked(x, y))
        {
            *out = lastCamRelativeInput;
            return;
        }
        lockInput = false;
    }
    const xMat4x3& cam = zViewportGetCamera(viewportIndex).camGroup.mat;
    // A camera looking straight up or down has no horizontal forward, so fixed axes stand in: +x
    // for forward and +z for right, which match each other.
    const xVec3 forward = Flattened(cam.at, kUnitX);
    const xVec3 right = Flattened(cam.left * -1.0f, kUnitZ);
    xVec3 v = right * x + forward * y;
    v.y = 0.0f;
    *out = v;
    lastStickInput = {x, y};
    lastCamRelativeInput = v;
}

void zQXHeroCommon::DefaultControl(float stickMag, const xVec3& dir, float dt)
{
    const bool onFloor = (zPlayerFlags & PLAYER_FLAG_FLOOR_CONTACT) != 0;
    float inputFactor = 1.0f;
    // The spin powerup's own factor replaces the surface's friction. Otherwise a floor of friction
    // 0.5 halves the input acceleration, just as ApplyPhysics halves the slowing on it; in the air
    // the factor is 1.
    if (powerupState == ePowerup_Spin)
        inputFactor = spinPowerupInputFriction;
    else if (onFloor && pSurface)
        inputFactor = pSurface->Friction.get();

    const World::xOGModel* model = Model();
    const xVec3 forward = model ? Flattened(model->Mat.at, kUnitX) : kUnitX;
    // This is the model's left axis in spite of the variable's name, so `r` and the turn are
    // positive for input towards that axis, the way a growing yaw angle turns the hero.
    const xVec3 right = model ? Flattened(model->Mat.left, kUnitZ) : kUnitZ;

    xAnimSingle* layer = HeroLayer(this);
    const uint32_t flags = FlagsOf(layer);
    const uint32_t blendFlags = layer ? FlagsOf(layer->Blend) : 0;
    const uint32_t cls = flags & kClassMask;
    const bool goo = IsGooFilled();
    const uint32_t action = CurrentActionID();

    float limit = normalRunSpeed;
    float walkStart = normalWalkStart, runStart = normalRunStart, turnRate = normalTurnRate;
    const auto gooLimits = [&] {
        limit = gooRunSpeed;
        walkStart = gooWalkStart;
        runStart = gooRunStart;
        turnRate = gooTurnRate;
    };
    // The order matters: the air class wins over the walk class, and both win over the
    // action-based limits of PLAYER_TUMBELZUNT. A hero who matches none keeps the normal run
    // values set above. In the air the normal turn rate stays, goo or not.
    if (cls == kClassAir)
    {
        limit = goo ? gooJumpSpeed : jumpRunSpeed;
        walkStart = jumpWalkStart;
        runStart = jumpRunStart;
    }
    else if (cls == kClassWalk)
    {
        if (goo)
            gooLimits();
        else
            limit = normalWalkSpeed;
    }
    else if (eName == PLAYER_TUMBELZUNT)
    {
        const bool buffed = powerupState == ePowerup_Tumbelbuff;
        if (goo)
            gooLimits();
        else if (action == QX_ACTION_SPIN_ATTACK)
            limit = IsFloorColliding() ? (buffed ? spinTumbelbuffRunSpeed : spinAttackRunSpeed)
                                       : (buffed ? spinTumbelbuffGlideRunSpeed : spinGlideRunSpeed);
        else if (action == QX_ACTION_SPIN_POWERUP_ATTACK)
            limit = IsFloorColliding() ? spinPowerupRunSpeed : spinPowerupGlideRunSpeed;
        else if (flags & kFlagIdle)
            limit = normalWalkStartSpeed;
        else
            limit = RunSpeedLimit();
    }

    // Without goo the limit follows the stick: a limit of 6 at half stick becomes 3. With goo it
    // is all or nothing, dropping to zero while squirting, landing or with the stick released.
    if (!goo)
    {
        if (IsOnQuicksand() || action == moveIDs.fluidBurst)
            limit = 0.0f;
        limit *= stickMag;
    }
    else if (hoseMode.isSquirting || stickMag < 0.001f || IsLanding())
    {
        limit = 0.0f;
    }

    if (stickMag > walkStart)
    {
        const float f = dir.dot(forward);
        const float r = dir.dot(right);
        // Input behind the hero turns him the short way round, the right side
        // when straight back.
        const float turn = f >= 0.0f ? r : (r >= 0.0f ? 1.0f : -1.0f);
        // `speed` is a gait number, not a velocity: 0 for standing, 1 for walking and 2 for
        // running.
        speed = stickMag > runStart ? 2 : 1;
        if (!((flags | blendFlags) & kFlagNoTurn) && frame)
        {
            // Ahead of the hero the turn shrinks as he lines up with the input, so he settles
            // without swinging past. With dt 0.02, a turn rate of 5, a side part of 0.5 and full
            // stick, the angle grows by 0.05 radians.
            frame->rot.angle += dt * turnRate * (turn * stickMag);
            frame->mode |= XENT_FRAME_ROT;
        }
        xVec3 input = dir;
        if (onFloor)
        {
            GetSurfaceRelativeInput(&input, floor_normal);
            // On a floor that gives no support, uphill input is dropped, so the hero cannot climb
            // it.
            if (!(zPlayerFlags & PLAYER_FLAG_GROUND_SUPPORT) && input.y > 0.0f)
                input = kZero;
        }
        // Projecting onto the slope shortens the vector, so it is made unit again; otherwise a
        // slope would weaken the acceleration.
        input.safe_normalize(kZero);
        const float accel = powerupState == ePowerup_Spin ? spinPowerupInputAcceleration : maxInputAcceleration;
        inputAcceleration = input * (accel * stickMag * inputFactor);
        ApplyInputAcceleration(limit, dt);
        // The lean runs from 0 to 2 with 1 as the middle, so a full turn either way aims at one of
        // the ends.
        UpdateLean(dt, 1.0f - turn, 0);
    }
    else
    {
        UpdateLean(dt, 1.0f, 0);
        speed = 0;
    }
    // ApplyPhysics hands this limit to the friction, where it bounds how much of the input's
    // motion escapes slowing.
    maxSpeed = limit;
}

void zQXHeroCommon::CheatControl(float stickMag, const xVec3& dir, float dt)
{
    using namespace zPlayerInputNS;
    float factor = 1.0f;
    if (playerInput)
    {
        const uint32_t turbo = playerInput->IsWiiClassicControllerConnected() ? GAMEACTION_FLYCHEAT_TURBO_CLASSIC
                                                                              : GAMEACTION_FLYCHEAT_TURBO;
        if (playerInput->On(turbo, false, true))
            factor = 4.0f;
    }
    if (!frame)
        return;
    // Cheat movement is a displacement for the frame, not a velocity: at full stick and dt 0.02 it
    // is 0.2 units, or 0.8 with turbo. The vertical part is left alone.
    const float step = stickMag * 10.0f * factor * dt;
    frame->dpos.x = dir.x * step;
    frame->dpos.z = dir.z * step;
    xVec3 d{frame->dpos.x, 0.0f, frame->dpos.z};
    const float length = d.length();
    World::xOGModel* model = Model();
    // With almost no movement the facing stays as it was, since there is no direction to
    // normalise.
    if (length > 0.00001f && model)
    {
        d *= 1.0f / length;
        model->Mat.at = d;
        model->Mat.up = kUnitY;
        model->Mat.left = xVec3::cross(kUnitY, d);
    }
}

void zQXHeroCommon::UpdateLean(float dt, float target, uint32_t axis)
{
    if (axis > 1)
        return;
    float& lean = LeanValue(axis);
    const float d = target - lean;
    float step = dt * leanBlendSpeed * d;
    // The step is a fraction of the remaining distance, so the lean slows as it nears the target:
    // from 1 towards 0 with dt 0.02 and blend speed 5, it goes to 0.9. A long frame could make
    // that fraction more than 1, and the cap then lands exactly on the target.
    if (std::fabs(step) > std::fabs(d))
        step = d;
    lean += step;
    xAnimSingle* layer = HeroLayer(this);
    if (!layer)
        return;
    if (FlagsOf(layer) & kFlagLeanBlend)
        layer->BilinearLerp[axis] = lean;
    // The layer being blended gets the same lean, so the pose does not jump during a blend.
    if (layer->Blend && (FlagsOf(layer->Blend) & kFlagLeanBlend))
        layer->Blend->BilinearLerp[axis] = lean;
}

void zQXHeroCommon::ApplyInputAcceleration(float limit, float dt)
{
    if (!frame)
        return;
    // The limit applies to motion relative to the floor, so a hero on a moving platform can still
    // walk at full speed on it. The part off the floor plane is set aside in `rest` and put back
    // unchanged, which keeps falls and jumps out of the limit.
    const xVec3 v = frame->vel - surfaceVelocity;
    xVec3 p = v;
    GetSurfaceRelativeInput(&p, floor_normal);
    const xVec3 rest = v - p;
    xVec3 n = p + inputAcceleration * dt;
    const float p2 = p.length2(), n2 = n.length2();
    // Input may turn a hero already over the limit but never speeds him up;
    // a slower one is capped at the limit.
    if (p2 > limit * limit)
    {
        // With limit 5, a hero at 8 whom input would take to 8.3 is scaled back to 8; only his
        // direction changes.
        if (n2 > p2)
            n *= std::sqrt(p2 / n2);
    }
    else if (n2 > limit * limit)
    {
        // With the same limit, a hero at 4.9 whom input would take to 5.2 is held at 5.
        n *= limit / std::sqrt(n2);
    }
    frame->vel = n + rest + surfaceVelocity;
}

void zQXHeroCommon::GetSurfaceRelativeInput(xVec3* v, const xVec3& normal) const
{
    // In the air the normal is straight up, so only the vertical part is removed. For a floor
    // normal of (0.6, 0.8, 0), the vector (1, 0, 0) becomes (0.64, -0.48, 0), pointing down the
    // slope. With a nearly horizontal or zero normal the vector stays as it is.
    const xVec3 n = (zPlayerFlags & PLAYER_FLAG_FLOOR_CONTACT) ? normal : kUnitY;
    if (std::fabs(n.y) >= 0.01f)
        *v -= n * v->dot(n);
}

void zQXHeroCommon::HandleMovement(xScene* scene, float dt, xEntFrame* moveFrame)
{
    if (!cheatMode && frame)
    {
        const xVec3 before = frame->vel;
        ApplyAccumulatedExternalAcceleration(dt);
        ApplyAccumulatedExternalVelocity();
        ApplyAccumulatedExternalMomentumlessVelocity();
        // A push releases the friction boost's hold.
        if ((frame->vel - before).length2() > 0.00001f)
            frictionBoostActive = false;
    }
    // Friction has to come after the pushes and the release above; with the hold still active, it
    // would wipe out a push in the same step.
    ApplyPhysics(dt);
    zCommonPlayer::HandleMovement(scene, dt, moveFrame);
}

void zQXHeroCommon::ApplyPhysics(float dt)
{
    if (!frame)
        return;
    // The spin powerup attack comes before the floor test, so its friction holds on the ground and
    // in the air alike.
    float friction;
    if (CurrentActionID() == QX_ACTION_SPIN_POWERUP_ATTACK)
        friction = spinPowerupConstDecelFric;
    else if (zPlayerFlags & PLAYER_FLAG_FLOOR_CONTACT)
        friction = pSurface ? pSurface->Friction.get() : 1.0f;
    else
        friction = (xEntGetAnimFlags(this) & kFlagNoAirDrag) ? 0.0f : airResistance;
    // Gravity comes before friction, so friction can cancel the slope's pull within the same step
    // and a standing hero does not creep downhill.
    ApplyGravity(&frame->vel, floor_normal, friction, dt);
    ApplyDynamicFriction(&frame->vel, maxSpeed, friction, dt);
    if (!cheatMode)
    {
        frame->rot.angle += surfaceAngularVelocity * dt;
        frame->mode |= XENT_FRAME_ROT;
    }
}

void zQXHeroCommon::ApplyGravity(xVec3* vel, const xVec3& normal, float, float dt)
{
    // Only the pull along a floor is handled here; in the air the method changes nothing.
    if (!(zPlayerFlags & PLAYER_FLAG_FLOOR_CONTACT) || (zPlayerFlags & PLAYER_FLAG_OWN_VERTICAL_MOTION))
        return;
    // A flat floor holds the hero; so does a contact that gave no normal (the
    // floor test found ground where the proxy's manifold has no floor point),
    // whose fall line does not exist.
    if (std::fabs(normal.y) > 0.999f || normal.length2() < 0.5f)
        return;
    // The cross product with up gives a horizontal line across the slope, and a second one gives
    // the way down. A normal of (0.6, 0.8, 0) gives side (0, 0, 1) and down (0.8, -0.6, 0). A flat
    // floor would make the first product zero, which is why it has already returned.
    xVec3 side = xVec3::cross(normal, kUnitY);
    side.normalize();
    xVec3 down = xVec3::cross(normal, side); // the fall line in the floor plane
    down.normalize();
    // The scene keeps gravity as a downward magnitude; the vertical
    // acceleration is its negation.
    const float g = -zSceneGravity();
    // During the fall action the full gravity acts along the slope. Otherwise only its share does:
    // with a magnitude of 10 and down.y of -0.6 that is 6 instead of 10.
    if (CurrentActionID() == QX_ACTION_FALL)
        *vel += down * (-g * dt);
    else
        *vel += down * (down.y * g * dt);
}

void zQXHeroCommon::ApplyDynamicFriction(xVec3* vel, float limit, float friction, float dt)
{
    const bool onFloor = (zPlayerFlags & PLAYER_FLAG_FLOOR_CONTACT) != 0;
    // On a floor without support the hero slides freely: returning here skips the friction, the
    // boost and the hold to the floor at the end.
    if ((onFloor && !(zPlayerFlags & PLAYER_FLAG_GROUND_SUPPORT)) || (cheatMode && !FrictionInCheatMode()))
        return;
    // Friction works on the motion relative to the floor, so it brings the hero to the floor's
    // speed rather than to a standstill in the world.
    xVec3 v = *vel - surfaceVelocity;

    // The part along the input direction, up to the limit, is exempt.
    xVec3 kept{};
    if (inputAcceleration.length2() > 0.0f)
    {
        xVec3 u = inputAcceleration;
        u.normalize();
        const float along = v.dot(u);
        // At 7 along the input with a limit of 5, 5 is kept and 2 is left to friction. Motion
        // against the input is not exempt, so friction helps him turn back.
        if (along > 0.0f)
            kept = u * std::fmin(along, limit);
    }
    v -= kept;

    float s;
    if (onFloor)
    {
        s = floor_normal.dot(v);
        v -= floor_normal * s;
    }
    else
    {
        s = v.y;
        v.y = 0.0f;
    }

    xBase* const floor = floor_object.pointer;
    // A hero moving off the floor at 0.5 or more is leaving it and is not slowed.
    if (!(onFloor && s >= 0.5f))
    {
        const float slope = onFloor ? std::fabs(floor_normal.y) : 1.0f;
        const float length = v.length();
        // The loss is capped at the present speed, so friction can stop the hero but never reverse
        // him: a loss of 0.4 on a speed of 0.3 leaves zero.
        const float decel = std::fmin(dynamicFrictionDeceleration * friction * dt * slope, length);
        if (length > 0.0f)
            v -= v * (decel / length);
        // The hold set by an earlier step stops all but the input's part, provided the floor is
        // still the same object. The last test below does the same for a hard landing on a floor
        // with enough friction.
        if (frictionBoostEnabled && frictionBoostActive && frictionBoostLastFloor == floor)
            v = kZero;
        if (frictionBoostEnabled && s < -frictionBoostPerpVelThreshold && friction >= frictionBoostMinFriction)
            v = kZero;
    }
    v += kept;

    // The input's part is back in by now but the part along the normal is not, so walking above
    // the boost's top speed releases the hold while falling speed does not count. The result takes
    // effect in the next step.
    if (friction >= frictionBoostMinFriction && v.length2() < frictionBoostMaxSpeed * frictionBoostMaxSpeed)
    {
        frictionBoostActive = true;
        frictionBoostLastFloor = floor;
    }
    else
    {
        frictionBoostActive = false;
    }

    if (onFloor)
        v += floor_normal * s;
    else
        v.y += s;
    v += surfaceVelocity;

    const bool trampoline = floor && (floor->baseFlags & XBASE_ENTITY) && floor->baseType == QX_RTTID_TRAMPOLINE;
    // This pulls the speed along the normal towards 0.2 below the floor's own, keeping the hero in
    // contact over crests. At a speed of 1 off a still floor, friction 1 brings it to -0.2 and
    // friction 0.5 to 0.4. A trampoline or a move with its own vertical motion must be able to
    // lift him, so both are left out.
    if (onFloor && !(zPlayerFlags & PLAYER_FLAG_OWN_VERTICAL_MOTION) && !(xEntGetAnimFlags(this) & kFlagNoAirDrag) && !trampoline)
        v += floor_normal * ((floor_normal.dot(surfaceVelocity) - floor_normal.dot(v) - 0.2f) * friction);
    *vel = v;
}

void zQXHeroCommon::FeedbackMotion(float dt)
{
    // With no time passed there is no velocity to read back; the frame keeps its own.
    if (!frame || !(dt > 0.0f))
        return;
    xVec3 proxy{};
    GetCharacterProxyLinearVel(proxy);
    // The frame's direct displacement and the momentumless push are taken out, so they move the
    // hero without staying on as momentum. A proxy velocity of 5 with a displacement of 0.04 over
    // dt 0.02 leaves 3.
    xVec3 fb = proxy - (drivenBydpos * (1.0f / dt) + accumulatedExternalMomentumlessVelocity);
    // On a trampoline link the cap is skipped, so the proxy may also raise the velocity.
    if (!trampolineLink)
    {
        // The proxy may slow the hero, never speed him up.
        const xVec3& v = frame->vel;
        // Each axis is compared by size alone and takes the frame's value when the proxy's is
        // larger, so -6 against 4 becomes 4. A smaller value is kept even with the opposite sign.
        if (std::fabs(fb.x) > std::fabs(v.x))
            fb.x = v.x;
        if (std::fabs(fb.y) > std::fabs(v.y))
            fb.y = v.y;
        if (std::fabs(fb.z) > std::fabs(v.z))
            fb.z = v.z;
    }
    frame->vel = fb;
}
