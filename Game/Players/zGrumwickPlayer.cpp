// The villain player's body: fading, hovering beside the hero and turning.
#include "Game/Players/zGrumwickPlayer.h"

#include "Core/x/xGameServices.h"
#include "Core/x/xMath.h"

#include <algorithm>
#include <cmath>

// Holds the calculations behind the hovering body: they take vectors, flags and a frame time and
// hand back results, without touching an entity or a model. Within a frame PlaceSpots comes before
// ChooseSide, which compares the spots just placed, and Move then flies to the target that
// ChooseSide stored. Probed comes last, since the side it forces is picked up by the next
// ChooseSide.
const float GrumwickAppearZ = 0.0f;
const float GrumwickTiltRate = 2.0f;
const float GrumwickBeamEmitterConstraintAngle = 45.0f;

namespace {

// The y of a unit direction is the sine of its tilt, so the 45 degree limit is kept as a sine,
// about 0.707.
const float kMaxTiltSine = std::sin(3.14159265f / 4.0f);
constexpr float kTwoPi = 6.28318531f;

} // namespace

bool zGrumwickAppearance::Update(bool wanted, float dt)
{
    // `wanted` is read anew on each call, so a wish that arrives during the opposite fade is not
    // lost: it takes effect once that fade has ended.
    if (!wanted)
    {
        if (!appearing && visible)
            disappearing = true;
    }
    else if (!disappearing && !visible)
    {
        appearing = true;
    }
    if (disappearing)
    {
        appearBlend -= dt / kFadeTime;
        if (appearBlend <= 0.0f)
        {
            appearBlend = 0.0f;
            disappearing = false;
        }
    }
    else if (appearing)
    {
        appearBlend += dt / kFadeTime;
        if (appearBlend >= 1.0f)
        {
            appearBlend = 1.0f;
            appearing = false;
        }
    }
    // The exact comparison works because the fade-out stores 0.0f itself when it reaches or passes
    // the end.
    if (visible && appearBlend == 0.0f)
    {
        visible = false;
        return false;
    }
    if (!visible && appearBlend > 0.0f)
    {
        visible = true;
        return true;
    }
    return false;
}

grumwickState zGrumwickAppearance::Shown(grumwickState helperState) const
{
    if (helperState != GRUMWICK_Idle)
        return helperState;
    if (disappearing)
        return GRUMWICK_Exit;
    if (appearing)
        return GRUMWICK_Enter;
    return visible ? GRUMWICK_Idle : GRUMWICK_Hidden;
}

void zGrumwickHover::PlaceSpots(const xMat3x3& heroRot, const xVec3& heroPos, bool heroInGoo, bool justAppeared,
                                float dt)
{
    const xVec3 appearOffset{0.0f, 0.75f, GrumwickAppearZ};
    xVec3 offset = heroInGoo ? xVec3{-0.45f, 1.9f, -0.7f} : xVec3{-0.45f, 1.0f, -0.25f};
    // Only the height is eased. Going from 1.0 to 1.9 takes 0.45 s, while x and z take their new
    // values at once.
    if (justAppeared)
        yOffsetFromPlayer = offset.y;
    else
        yOffsetFromPlayer += std::clamp(offset.y - yOffsetFromPlayer, -2.0f * dt, 2.0f * dt);
    offset.y = yOffsetFromPlayer;
    const xVec3 mirrored{-offset.x, offset.y, offset.z};
    xVec3 turned;
    xMat3x3RMulVec(&turned, &heroRot, &appearOffset);
    appear = heroPos + turned;
    xMat3x3RMulVec(&turned, &heroRot, &offset);
    hover = heroPos + turned;
    xMat3x3RMulVec(&turned, &heroRot, &mirrored);
    mirror = heroPos + turned;
}

void zGrumwickHover::ChooseSide(const xVec3& pos)
{
    const bool mirrorCloser = (mirror - pos).length2() < (hover - pos).length2();
    if (!forceHoverPosition)
        usingMirrorHoverPosition = mirrorCloser;
    else if (mirrorCloser == usingMirrorHoverPosition)
        forceHoverPosition = false;
    target = usingMirrorHoverPosition ? mirror : hover;
    alternative = usingMirrorHoverPosition ? hover : mirror;
}

xVec3 zGrumwickHover::Move(const xVec3& pos, float dt, bool justAppeared)
{
    // The body starts on the spot itself instead of flying in from wherever it was hidden, and
    // leftover speed is dropped.
    if (justAppeared)
    {
        velocity = {};
        return target;
    }
    // A frame too short to divide by takes no step.
    if (dt < kMinDt)
        return pos;
    xVec3 d = target - pos;
    d.y = 0.0f;
    const float distance = d.length();
    if (distance > 0.1f)
    {
        // Faster the farther it lags: 6 within 1 unit, rising to 12 at 2.
        const float gain = distance < 1.0f ? 6.0f : distance < 2.0f ? 6.0f + 6.0f * (distance - 1.0f) : 12.0f;
        // The cap at 1 keeps a long frame from overshooting. A lag of 1.5 gives a gain of 9, so at
        // dt 0.02 the step wanted is 0.27.
        d *= std::min(gain * dt, 1.0f);
    }
    else
    {
        d = {};
    }
    // The step becomes a speed, and the velocity closes part of the gap to it. In the example 0.27
    // is 13.5 units a second, and from rest 24 percent of it, 3.24, is reached in the first frame.
    velocity += (d * (1.0f / dt) - velocity) * std::min(12.0f * dt, 1.0f);
    xVec3 next = pos + velocity * dt;
    // PlaceSpots has already eased the height, so it is taken over without a second smoothing.
    next.y = target.y;
    return next;
}

void zGrumwickHover::Probed(bool targetBlocked, bool alternativeBlocked)
{
    if (forceHoverPosition || !targetBlocked || alternativeBlocked)
        return;
    forceHoverPosition = true;
    usingMirrorHoverPosition = !usingMirrorHoverPosition;
    velocity = {};
}

zGrumwickOwnerChange zGrumwickOwnerWatch::Update(bool isAI, uint32_t port)
{
    zGrumwickOwnerChange change;
    const OwnerType owner = isAI ? OWNERTYPE_AI : OWNERTYPE_HUMAN;
    if (owner != currentOwnerType)
    {
        currentOwnerType = owner;
        change.changed = true;
        change.showHud = owner == OWNERTYPE_HUMAN;
        if (owner == OWNERTYPE_AI)
        {
            change.pointerOff = prevPlayerPort;
            prevPlayerPort = zGrumwickOwnerChange::kNoPort;
        }
        else
        {
            // A human who returns on the remembered port causes no pointer work. With no port
            // remembered, pointerOff stays kNoPort.
            if (port != prevPlayerPort)
            {
                change.pointerOff = prevPlayerPort;
                change.pointerOn = port;
                prevPlayerPort = port;
            }
            // The joining sound is for a change seen in play, not the owner found at start.
            change.speakerSound = !firstFrameUpdate;
        }
    }
    firstFrameUpdate = false;
    return change;
}

bool zGrumwickConstrainEmitter(xVec3& local, const xVec3& axis)
{
    static const float cosLimit = std::cos(GrumwickBeamEmitterConstraintAngle * 3.14159265f / 180.0f);
    static const float sinLimit = std::sin(GrumwickBeamEmitterConstraintAngle * 3.14159265f / 180.0f);
    const float c = local.dot(axis);
    // The cosine falls as the angle grows, so a value at or below the limit means the direction is
    // already far enough away.
    if (c <= cosLimit)
        return false;
    xVec3 side = local - axis * c;
    // Along the axis there is no side to lean to: take one square to it.
    const float ax = std::fabs(axis.x), ay = std::fabs(axis.y), az = std::fabs(axis.z);
    // The world axis least aligned with `axis` cannot be parallel to it, so the fallback has
    // length. For (1, 0, 0) it is (0, 1, 0).
    const xVec3 least = ax <= ay && ax <= az ? xVec3{1, 0, 0} : ay <= az ? xVec3{0, 1, 0} : xVec3{0, 0, 1};
    const xVec3 fallback = least - axis * least.dot(axis);
    if (side.length2() < 1e-10f)
        side = fallback;
    side.normalize();
    local = axis * cosLimit + side * sinLimit;
    return true;
}

bool zGrumwickReadTalkLine(const Sext::EventAny* params, zGrumwickTalkLine& out)
{
    uint32_t kind = 0;
    uint64_t id = 0;
    if (!zEntEventParam(params, 0, kind) || !zEntEventParam(params, 8, id))
        return false;
    zGrumwickTalkLine line;
    line.id = id;
    line.fromPackage = kind != 0;
    if (line.fromPackage)
    {
        uint32_t entry = 0;
        if (!zEntEventParam(params, 16, entry) || entry == 0)
            return false;
        line.entry = entry - 1;
    }
    // Written only after the checks have passed, so a failed read leaves the caller's line as it
    // was.
    out = line;
    return true;
}

void zGrumwickRotateToLookAt(xMat3x3& out, const xMat4x3& current, const xVec3& lookAt, float dt)
{
    const xVec3& forward = current.at;
    xVec3 dir = lookAt - current.pos;
    if (dir.length2() > 0.0f)
        dir.normalize();
    else
        dir = forward;
    // This leaves `dir` no longer of unit length, which does no harm: the yaw uses only the ratio
    // of x to z.
    if (std::fabs(dir.y) > kMaxTiltSine)
        dir.y = dir.y > 0.0f ? kMaxTiltSine : -kMaxTiltSine;
    const float yawNow = std::atan2(forward.x, forward.z);
    const float turn = std::clamp(xDangleClamp(std::atan2(dir.x, dir.z) - yawNow), -kTwoPi * dt, kTwoPi * dt);
    const float yaw = yawNow + turn;
    const float y = forward.y + std::clamp(dir.y - forward.y, -GrumwickTiltRate * dt, GrumwickTiltRate * dt);
    // The horizontal length that keeps the new forward a unit vector: a y of 0.6 leaves 0.8. The
    // max guards the root against a slightly negative value from rounding.
    const float flat = std::sqrt(std::max(0.0f, 1.0f - y * y));
    const xVec3 up{0.0f, 1.0f, 0.0f};
    xMat3x3LookVec5(&out, flat * std::sin(yaw), y, flat * std::cos(yaw), &up);
}
