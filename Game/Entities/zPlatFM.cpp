// A platform's free-motion channels: their schedules, the per-update stepping
// and the events that start them.
#include "Game/Entities/zPlatFM.h"

#include "Core/x/xEvent.h"
#include "Core/x/xGameServices.h"
#include "Core/x/xMath.h"
#include "Core/x/xMovePoint.h"
#include "Core/x/xOGModel.h"
#include "Game/Entities/zPlatform.h"
#include "Game/Nav/zDirection.h"
#include "Schema/Sext/Events.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <iterator>

namespace {

constexpr float kFMDegToRad = PI / 180.0f;
// A duration this close to 0 means "for ever": the channel creeps at a
// negligible speed and never finishes in practice.
constexpr float kZeroDuration = 1e-5f;
constexpr float kEndlessDuration = 1e38f;
// The grid the model matrix is snapped to when a channel finishes.
constexpr float kCleanGrid = 0.01f;

// The finish event of each channel, sent by the platform to itself.
constexpr uint32_t kChannelDone[kPlatFMChannels] = {
    0x87618597, 0x98EF3BE8, 0xAA7CF239, 0x881B0C38, 0x99A8C289, 0xAB3678DA, 0xF08D55C6, 0x021B0C17, 0x13A8C268,
    0xF146DC67, 0x02D492B8, 0x14624909, 0x9D1A2E28, 0xB13E6748, 0x10880A6C, 0x2215C0BD, 0x33A3770E,
};

// How a starter event turns its first parameter into the channel's amount.
enum class Amount
{
    Plain,     // as given
    Degrees,   // degrees made radians
    MoveTo,    // a world coordinate: minus the platform's coordinate on the channel's axis
    TurnTo,    // an angle in degrees: the shorter turn to it about the channel's world axis
    ScaleTo,   // a scale factor: minus 1
};

struct Starter
{
    uint32_t event;
    int channel;
    Amount amount;
};

// The channel starters, by id (the level editor's names in the comments).
constexpr Starter kStarters[] = {
    {0xF0BBDAE5, PLATFM_MOVE_LOCAL_X + 0, Amount::Plain},    // FMMoveLocalX
    {0xF0BBDAE6, PLATFM_MOVE_LOCAL_X + 1, Amount::Plain},    // FMMoveLocalY
    {0xF0BBDAE7, PLATFM_MOVE_LOCAL_X + 2, Amount::Plain},    // FMMoveLocalZ
    {0xC1708236, PLATFM_MOVE_WORLD_X + 0, Amount::Plain},    // FMMoveWorldX
    {0xC1708237, PLATFM_MOVE_WORLD_X + 1, Amount::Plain},    // FMMoveWorldY
    {0xC1708238, PLATFM_MOVE_WORLD_X + 2, Amount::Plain},    // FMMoveWorldZ
    {0x39F245EE, PLATFM_MOVE_WORLD_X + 0, Amount::MoveTo},   // FMMoveToX
    {0x39F245EF, PLATFM_MOVE_WORLD_X + 1, Amount::MoveTo},   // FMMoveToY
    {0x39F245F0, PLATFM_MOVE_WORLD_X + 2, Amount::MoveTo},   // FMMoveToZ
    {0x4996D964, PLATFM_ROTATE_LOCAL_X + 0, Amount::Degrees}, // FMRotateLocalX
    {0x4996D965, PLATFM_ROTATE_LOCAL_X + 1, Amount::Degrees}, // FMRotateLocalY
    {0x4996D966, PLATFM_ROTATE_LOCAL_X + 2, Amount::Degrees}, // FMRotateLocalZ
    {0x1A4B80B5, PLATFM_ROTATE_WORLD_X + 0, Amount::Degrees}, // FMRotateWorldX
    {0x1A4B80B6, PLATFM_ROTATE_WORLD_X + 1, Amount::Degrees}, // FMRotateWorldY
    {0x1A4B80B7, PLATFM_ROTATE_WORLD_X + 2, Amount::Degrees}, // FMRotateWorldZ
    {0x3AB378FF, PLATFM_ROTATE_WORLD_X + 0, Amount::TurnTo},  // FMTurnToX
    {0x3AB37900, PLATFM_ROTATE_WORLD_X + 1, Amount::TurnTo},  // FMTurnToY
    {0x3AB37901, PLATFM_ROTATE_WORLD_X + 2, Amount::TurnTo},  // FMTurnToZ
    {0xB9FD9846, PLATFM_SCALE_UNIFORM, Amount::ScaleTo},      // FMScaleUniform
    {0x2CC4EC2A, PLATFM_SCALE_X + 0, Amount::ScaleTo},        // FMScaleX
    {0x2CC4EC2B, PLATFM_SCALE_X + 1, Amount::ScaleTo},        // FMScaleY
    {0x2CC4EC2C, PLATFM_SCALE_X + 2, Amount::ScaleTo},        // FMScaleZ
};
constexpr uint32_t kEventRotateToOrientation = 0x7DC5D926; // FMRotateToOrientation
constexpr uint32_t kEventSetTargetOrientation = 0x196CB995; // FMSetTargetOrientation

xVec3& Row(xMat3x3& m, int axis)
{
    return axis == 0 ? m.left : axis == 1 ? m.up : m.at;
}

// A matrix taken apart into unit rows, row lengths and position, changed by
// the channels and put back together.
struct Parts
{
    xMat3x3 rot;
    xVec3 scale;
    xVec3 pos;

    explicit Parts(const xMat4x3& m) : pos(m.pos)
    {
        xMat3x3GetScale(&m, &scale);
        xMat3x3Normalize(&rot, &m);
    }
    void WriteTo(xMat4x3& m) const
    {
        xMat3x3MulScaleC(&m, &rot, scale.x, scale.y, scale.z);
        m.pos = pos;
    }
};

xQuat OrientationOf(const xMat3x3& m)
{
    xMat3x3 unit;
    xMat3x3Normalize(&unit, &m);
    xQuat q;
    xQuatFromMat(&q, &unit);
    return q;
}

// Channel i's change by d, applied to one matrix's parts.
void Apply(const zPlatFMRunTime& fm, int i, float d, Parts& p)
{
    if (i < PLATFM_MOVE_WORLD_X)
        p.pos += Row(p.rot, i) * d;
    else if (i < PLATFM_ROTATE_LOCAL_X)
        xVec3Component(p.pos, i - PLATFM_MOVE_WORLD_X) += d;
    else if (i < PLATFM_ROTATE_TO_ORIENTATION)
    {
        // Rows are multiplied from the left: a turn before the rotation is about
        // the local axis, one after it about the world axis.
        const bool local = i < PLATFM_ROTATE_WORLD_X;
        xVec3 axis = {0, 0, 0};
        xVec3Component(axis, (i - PLATFM_ROTATE_LOCAL_X) % 3) = 1.0f;
        xMat3x3 turn;
        xMat3x3Rot(&turn, &axis, d);
        if (local)
            xMat3x3Mul(&p.rot, &turn, &p.rot);
        else
            xMat3x3Mul(&p.rot, &p.rot, &turn);
    }
    else if (i == PLATFM_ROTATE_TO_ORIENTATION)
    {
        xQuat q;
        xQuatSlerp(&q, &fm.destQuat, &fm.startQuat, fm.distRemaining[i]);
        xQuatNormalize(&q, &q);
        xQuatToMat(&q, &p.rot);
    }
    else
    {
        // The scale reached so far is 1 + done; this step takes it from 1 + done - d.
        const float done = fm.total_change[i] - fm.distRemaining[i];
        const float before = 1.0f + done - d;
        if (before == 0.0f)
            return; // a scale of 0 cannot be grown back multiplicatively
        const float k = (1.0f + done) / before;
        if (i == PLATFM_SCALE_UNIFORM)
            p.scale *= k;
        else
            xVec3Component(p.scale, i - PLATFM_SCALE_X) *= k;
    }
}

// The length of [lo, hi] inside [a, b].
float Overlap(float lo, float hi, float a, float b)
{
    return std::max(0.0f, std::min(hi, b) - std::max(lo, a));
}

// The integral over the timer values [lo, hi] of channel i's unit speed
// profile: 0 at totalTime rising to 1 at accelTime, 1 down to decelTime, then
// falling to 0 at 0. Each ramp is integrated by its mean height over the part
// inside it, so that an endless (1e38 s) channel gives no overflow.
float ProfileIntegral(const zPlatFMRunTime& fm, int i, float lo, float hi)
{
    const float T = fm.totalTime[i], A = fm.accelTime[i], D = fm.decelTime[i];
    float sum = Overlap(lo, hi, D, A);
    if (const float rise = Overlap(lo, hi, A, T); rise > 0.0f)
    {
        const float a = std::max(lo, A), b = std::min(hi, T);
        sum += rise * ((T - a) + (T - b)) * 0.5f / (T - A);
    }
    if (const float fall = Overlap(lo, hi, 0.0f, D); fall > 0.0f)
    {
        const float a = std::max(lo, 0.0f), b = std::min(hi, D);
        sum += fall * (a + b) * 0.5f / D;
    }
    return sum;
}

void StopChannel(zPlatFMRunTime& fm, int i)
{
    fm.animChannelFlags &= ~(1u << i);
    fm.timer[i] = fm.totalTime[i] = fm.accelTime[i] = fm.decelTime[i] = 0.0f;
    fm.maxSpeed[i] = fm.distRemaining[i] = fm.total_change[i] = 0.0f;
}

// The rows and position snapped to the 0.01 grid and made orthonormal again,
// each row keeping its length, so that a chain of channels does not drift.
void CleanMatrix(xMat4x3& m)
{
    xVec3 lengths;
    xMat3x3GetScale(&m, &lengths);
    v3quantize(&m.pos, &m.pos, kCleanGrid);
    xVec3 x, y;
    v3quantize(&x, &m.left, kCleanGrid);
    xVec3Normalize(&x, &x);
    v3quantize(&y, &m.up, kCleanGrid);
    xVec3Normalize(&y, &y);
    y -= x * x.dot(y);
    xVec3Normalize(&y, &y);
    const xVec3 z = xVec3::cross(x, y);
    m.left = x * lengths.x;
    m.up = y * lengths.y;
    m.at = z * lengths.z;
}

// The turn about world axis `axis` that takes the platform to `degrees`, the
// shorter way round: in (-pi, pi]. The target is wrapped through whole turns,
// so that an angle of more than one turn does not make the turn a long one.
float TurnTo(const xMat3x3& m, int axis, float degrees)
{
    const float current = axis == 0   ? std::atan2(m.up.z, m.up.y)
                          : axis == 1 ? std::atan2(m.at.x, m.at.z)
                                      : std::atan2(m.left.y, m.left.x);
    float turn = xAngleClampFast(xAngleClamp(degrees * kFMDegToRad) - current);
    if (turn > PI)
        turn -= TWO_PI;
    return turn;
}

bool IsFreeMotion(const zPlatform* plat)
{
    return plat->fmrt && plat->motion.type == PLATFORM_MOTION_FM;
}

} // namespace

void zPlatFM_EventSetup(zPlatform* plat, const float* values, int channel, unsigned int mask)
{
    zPlatFMRunTime* fm = plat->fmrt;
    if (!fm || channel < 0 || channel >= kPlatFMChannels)
        return;
    const bool orientation = channel == PLATFM_ROTATE_TO_ORIENTATION;
    const float amount = orientation ? 1.0f : values[0];
    const float* times = orientation ? values : values + 1;
    float duration = times[0];
    if (std::fabs(duration) <= kZeroDuration)
        duration = kEndlessDuration;
    // A negative duration leaves both ramps empty; the whole amount goes in the
    // next update.
    const float accel = std::max(0.0f, std::min(times[1], duration));
    const float accelEnd = duration - accel;
    const float decel = std::max(0.0f, std::min(times[2], accelEnd));
    fm->timer[channel] = fm->totalTime[channel] = duration;
    fm->accelTime[channel] = accelEnd;
    fm->decelTime[channel] = decel;
    // The trapezoid's area, maxSpeed (T + A - D) / 2, is the amount.
    fm->maxSpeed[channel] = 2.0f * amount / (accelEnd + duration - decel);
    fm->distRemaining[channel] = fm->total_change[channel] = amount;
    fm->animChannelFlags |= mask;
    if (orientation)
        fm->startQuat = OrientationOf(*plat->Mat());
}

void zPlatFM_Reset(zPlatform* plat)
{
    zPlatFMRunTime* fm = plat->fmrt;
    if (!fm)
        return;
    for (int i = 0; i < kPlatFMChannels; ++i)
        StopChannel(*fm, i);
    fm->startQuat = fm->destQuat = OrientationOf(*plat->Mat());
}

void zPlatFM_Update(zPlatform* plat, float dt)
{
    zPlatFMRunTime* fm = plat->fmrt;
    if (!fm || !fm->animChannelFlags)
        return;
    // A platform without a model moves its own placement (xEnt::Mat).
    xMat4x3& placement = *plat->Mat();
    Parts mat(placement);
    Parts accum(plat->frame ? plat->frame->accumRelMat : g_I3);
    for (int i = 0; i < kPlatFMChannels; ++i)
    {
        if (!(fm->animChannelFlags & (1u << i)))
            continue;
        if (plat->isDriving)
            plat->DriveMoved();
        float d = fm->total_change[i];
        if (fm->timer[i] > 0.0f)
            d = fm->maxSpeed[i] * ProfileIntegral(*fm, i, std::max(fm->timer[i] - dt, 0.0f), fm->timer[i]);
        fm->distRemaining[i] -= d;
        Apply(*fm, i, d, mat);
        Apply(*fm, i, d, accum);
    }
    mat.WriteTo(placement);
    if (plat->frame)
        accum.WriteTo(plat->frame->accumRelMat);

    uint32_t finished = 0;
    for (int i = 0; i < kPlatFMChannels; ++i)
    {
        if (!(fm->animChannelFlags & (1u << i)))
            continue;
        fm->timer[i] -= dt;
        if (fm->timer[i] > 0.0f)
            continue;
        StopChannel(*fm, i);
        finished |= 1u << i;
    }
    if (!finished)
        return;
    CleanMatrix(placement);
    // Announced once every timer has been counted down, so that a channel a
    // finish event starts loses no time in this update.
    for (int i = 0; i < kPlatFMChannels; ++i)
        if (finished & (1u << i))
            zEntEvent(plat, plat, kChannelDone[i], nullptr);
}

bool zPlatFM_TargetPosition(uint64_t id, xVec3& out)
{
    xBase* target = id ? zSceneFindObject(id) : nullptr;
    if (const zDirection* direction = xBaseCast<zDirection>(target))
        out = *direction->GetLocation();
    else if (const xMovePoint* point = xBaseCast<xMovePoint>(target))
    {
        if (!point->pos)
            return false;
        out = *point->pos;
    }
    else if (auto* object = dynamic_cast<World::xOGEntity*>(target); object && object->ogModel.data)
        out = object->ogModel.data->Mat.pos;
    else
        return false;
    return true;
}

bool zPlatFM_Event(zPlatform* plat, uint32_t event, Sext::EventAny* params)
{
    const Starter* starter = std::find_if(std::begin(kStarters), std::end(kStarters),
                                          [event](const Starter& s) { return s.event == event; });
    const bool known = starter != std::end(kStarters) || event == kEventRotateToOrientation ||
                       event == kEventSetTargetOrientation || event == kEventFMMoveToEntity;
    const xMat4x3& placement = *plat->Mat();
    if (!known || !IsFreeMotion(plat))
        return known;
    zPlatFMRunTime& fm = *plat->fmrt;

    float p[6] = {0, 0, 0, 0, 0, 0};
    for (uint32_t k = 0; k < std::size(p); ++k)
        zEntEventParam(params, uint32_t(k * sizeof(float)), p[k]);

    if (event == kEventSetTargetOrientation || event == kEventRotateToOrientation)
    {
        // FMSetTargetOrientation: (yaw, pitch, roll); FMRotateToOrientation:
        // (pitch, yaw, roll) then the channel's duration and ramps.
        const bool rotate = event == kEventRotateToOrientation;
        xMat3x3 dest;
        xMat3x3Euler(&dest, (rotate ? p[1] : p[0]) * kFMDegToRad, (rotate ? p[0] : p[1]) * kFMDegToRad,
                     p[2] * kFMDegToRad);
        xQuatFromMat(&fm.destQuat, &dest);
        if (rotate)
            zPlatFM_EventSetup(plat, p + 3, PLATFM_ROTATE_TO_ORIENTATION, 1u << PLATFM_ROTATE_TO_ORIENTATION);
        return true;
    }
    if (event == kEventFMMoveToEntity)
    {
        // (duration, acceleration, deceleration) and the target's uid.
        uint64_t id = 0;
        zEntEventParam(params, offsetof(Sext::EventActionLegacy, paramWidgetAssetID), id);
        xVec3 target;
        if (!zPlatFM_TargetPosition(id, target))
            return true;
        const xVec3 diff = target - placement.pos;
        for (int axis = 0; axis < 3; ++axis)
        {
            const float values[4] = {xVec3Component(diff, axis), p[0], p[1], p[2]};
            zPlatFM_EventSetup(plat, values, PLATFM_MOVE_WORLD_X + axis, 1u << (PLATFM_MOVE_WORLD_X + axis));
        }
        return true;
    }

    const int axis = starter->channel % 3;
    float amount = p[0];
    switch (starter->amount)
    {
    case Amount::Plain: break;
    case Amount::Degrees: amount *= kFMDegToRad; break;
    case Amount::MoveTo: amount -= xVec3Component(placement.pos, axis); break;
    case Amount::TurnTo:
    {
        xMat3x3 unit;
        xMat3x3Normalize(&unit, &placement);
        amount = TurnTo(unit, axis, p[0]);
        break;
    }
    case Amount::ScaleTo: amount -= 1.0f; break;
    }
    const float values[4] = {amount, p[1], p[2], p[3]};
    zPlatFM_EventSetup(plat, values, starter->channel, 1u << starter->channel);
    return true;
}
