// The remote's motion in the input record: tilt angles, swings, the pointer
// (with its motion-plus extension) and the motion-plus values.
#include "Engine/IO/PadNative.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace IO {

namespace {

constexpr float kTurn = 2.0f * 3.14159f; // radians per turn of the motion-plus angles
// Share of the previous sample kept when a component is beyond the limit.
constexpr float kOverLimitBlend = 0.6f;
// Per sample, the swing's direction sum keeps this share of itself.
constexpr float kSwingDecay = 0.5f;

Math::Vector3 Vec3(PadVec3 v)
{
    return Math::Vector3{{v.x, v.y, v.z}};
}

// Appends to the record of this poll's accelerations while there is room.
void Record(PadTilt& tilt, const Math::Vector3& acc)
{
    if (tilt.accRecordLength < PadTilt::ACC_RECORD_SIZE)
        tilt.accRecord[tilt.accRecordLength++] = acc;
}

void SetTilt(PadTilt& tilt, PadVec3 acc)
{
    tilt.lastAcc = tilt.acc;
    tilt.acc = Math::Vector(acc.x, acc.y, acc.z);
    Record(tilt, Vec3(acc));
}

// Extended pointer scale: the nearer the bar, the wider the angle per screen unit.
float ExtendedDPDScale(float lastDist)
{
    if (lastDist <= 0.6f)
        return 6.9f;
    if (lastDist <= 0.75f)
        return 6.8f;
    if (lastDist < 2.75f)
        return 6.2f + 0.6f * (1.0f - 0.5f * (lastDist - 0.75f));
    return 6.2f;
}

} // namespace

float PadNative::tanWindow(float y, float d, float w)
{
    const float a = std::atan(w / d);
    if (y > a)
        return d * (y - a) + w;
    if (y < -a)
        return d * (y + a) - w;
    return d * std::tan(y);
}

float PadNative::atanWindow(float x, float d, float)
{
    return std::atan(x / d);
}

void PadNative::CalculateTiltAngles(PadInput& input, const KPADSample& sample, int index)
{
    const PadVec3 a = index == PAD_TILT_MAIN ? sample.acc : sample.nunchuk.acc;
    PadTilt& tilt = input.tilt[index];
    // Pitch from the y component against the length in the x-z plane, the
    // length signed by which way the remote points along z.
    constexpr float kPi = std::numbers::pi_v<float>;
    const float r = std::sqrt(a.x * a.x + a.z * a.z);
    const float s = a.z > 0.0f ? -1.0f : 1.0f;
    const float p = std::atan2(a.y, s * r);
    float pitch = std::fmod(p + kPi / 2.0f + kPi, 2.0f * kPi) - kPi;
    if (pitch < -kPi)
        pitch += 2.0f * kPi;
    tilt.pitchAngle = pitch;
    if (index == PAD_TILT_EXTENDED)
        tilt.rollAngle = std::atan2(-a.x, -a.y);
}

void PadNative::SetPadTiltData(PadInput& input, const KPADSample& sample)
{
    SetTilt(input.tilt[PAD_TILT_MAIN], sample.acc);
    CalculateTiltAngles(input, sample, PAD_TILT_MAIN);
    // The direction axes' y components are world up in the remote's frame; the
    // acceleration reads gravity as down, so their sum is the motion alone.
    const PadVec3* dir = sample.motionPlus.dir;
    input.WMPCorrectedAcc = Math::Vector(sample.acc.x + dir[0].y, sample.acc.y + dir[1].y, sample.acc.z + dir[2].y);
    if (input.padSubLayout == PSL_WII_NUNCHUK)
    {
        SetTilt(input.tilt[PAD_TILT_EXTENDED], sample.nunchuk.acc);
        CalculateTiltAngles(input, sample, PAD_TILT_EXTENDED);
    }
}

void PadNative::SetPadIRPointerData(PadInput& input, const KPADSample& sample)
{
    PadIRData& ir = input.irPointer;
    ir.x = sample.pos.x;
    ir.y = -sample.pos.y;

    const float angles[3] = {sample.motionPlus.angle.x, sample.motionPlus.angle.y, sample.motionPlus.angle.z};
    const Math::Vector2 extended =
        KPADGetExtendedDPD(input, sample.pos, sample.horizon, sample.dist, angles, 1.6f, 0.8f, sample.dpdValid > 0);
    input.WMPExtendedIR.x = extended.data[0];
    input.WMPExtendedIR.y = -extended.data[1];

    ir.status = sample.dpdValid > 0 ? static_cast<IRStatus>(std::min<int>(sample.dpdValid, VALID_2)) : INVALID;
    ir.distanceFromBar = ir.status == VALID_2 ? sample.dist : -1.0f;
    input.WMPExtendedIR.status = ir.status;
    input.WMPExtendedIR.distanceFromBar = ir.distanceFromBar;
    // The roll: from the bar's horizon while the camera sees it, else from gravity.
    input.tilt[PAD_TILT_MAIN].rollAngle =
        ir.status == INVALID ? GravityRoll(sample) : std::atan2(sample.horizon.y, sample.horizon.x);
}

float PadNative::GravityRoll(const KPADSample& sample)
{
    return std::atan2(-sample.acc.x, -sample.acc.y);
}

Math::Vector2 PadNative::KPADGetExtendedDPD(PadInput& input, PadVec2 position, PadVec2 horizon, float distance,
                                            const float angles[3], float halfWidth, float halfHeight, bool valid)
{
    ExtendedDPDState& st = input.extendedDPDState;
    if (valid)
        st.lastDist = distance;
    const float d = ExtendedDPDScale(st.lastDist);

    if (valid && std::fabs(position.x) <= halfWidth && std::fabs(position.y) <= halfHeight)
    {
        st.lastPosInAngleSpace[0] = atanWindow(position.x, d, halfWidth);
        st.lastPosInAngleSpace[1] = atanWindow(position.y, d, halfHeight);
        st.lastHorizon[0] = horizon.x;
        st.lastHorizon[1] = horizon.y;
        for (int i = 0; i < 3; ++i)
            st.lastAngle[i] = angles[i];
        return Math::Vector2{{position.x, position.y}};
    }

    // The bar is out of sight: the horizon turns with the roll, and the remote's
    // yaw and pitch move the point along the horizon and across it (screen y
    // grows downwards, so nose up moves it against the horizon's normal).
    const float roll = (angles[2] - st.lastAngle[2]) * kTurn;
    const float c = std::cos(roll), s = std::sin(roll);
    float hx = st.lastHorizon[0] * c - st.lastHorizon[1] * s;
    float hy = st.lastHorizon[0] * s + st.lastHorizon[1] * c;
    const float len = std::sqrt(hx * hx + hy * hy);
    if (len > 1e-6f)
    {
        hx /= len;
        hy /= len;
    }
    else
    {
        hx = 1.0f;
        hy = 0.0f;
    }
    const float pitch = angles[0] - st.lastAngle[0];
    const float yaw = angles[1] - st.lastAngle[1];
    st.lastPosInAngleSpace[0] += d * (yaw * hx + pitch * hy);
    st.lastPosInAngleSpace[1] += d * (yaw * hy - pitch * hx);
    st.lastHorizon[0] = hx;
    st.lastHorizon[1] = hy;
    for (int i = 0; i < 3; ++i)
        st.lastAngle[i] = angles[i];
    return Math::Vector2{{tanWindow(st.lastPosInAngleSpace[0], d, halfWidth),
                          tanWindow(st.lastPosInAngleSpace[1], d, halfHeight)}};
}

void PadNative::SetWiiMotionPlusData(int port, PadInput& input, const KPADSample& sample)
{
    PadTilt& tilt = input.tilt[PAD_TILT_MAIN];
    if (wiiMotionPlusStatus[port] != WMPLS_ON)
    {
        tilt.wmp_connected = false;
        tilt.wmp_pitchVel = tilt.wmp_yawVel = tilt.wmp_rollVel = 0.0f;
        tilt.wmp_pitchAngle = tilt.wmp_yawAngle = tilt.wmp_rollAngle = 0.0f;
        tilt.wmp_orientation = Math::_matIdentity;
        tilt.wmp_calibration = -1.0f;
        return;
    }
    const auto& mp = sample.motionPlus;
    tilt.wmp_connected = true;
    tilt.wmp_pitchVel = mp.rate.x;
    tilt.wmp_yawVel = mp.rate.y;
    tilt.wmp_rollVel = mp.rate.z;
    tilt.wmp_pitchAngle = mp.angle.x;
    tilt.wmp_yawAngle = mp.angle.y;
    tilt.wmp_rollAngle = mp.angle.z;
    for (int i = 0; i < 3; ++i)
        tilt.wmp_orientation.SetRowInternal(i, mp.dir[i].x, mp.dir[i].y, mp.dir[i].z);
    tilt.wmp_calibration = KPADGetMotionPlusCalibration(port);
}

void PadNative::CalculateSwingVector(PadInput& input, const KPADSample& sample, int index)
{
    PadTilt& tilt = input.tilt[index];
    auto& sr = tilt.swingRecognition;
    tilt.swing2Stability += 1;
    tilt.swing3Stability += 1;

    // Components beyond the sensor's trustworthy range lean on the previous sample.
    const PadVec3 raw = index == PAD_TILT_MAIN ? sample.acc : sample.nunchuk.acc;
    float a[3] = {raw.x, raw.y, raw.z};
    float delta[3];
    for (int c = 0; c < 3; ++c)
    {
        if (std::fabs(a[c]) > swing::ACC_MAX[index])
            a[c] = kOverLimitBlend * sr.lastAcc.data[c] + (1.0f - kOverLimitBlend) * a[c];
        delta[c] = a[c] - sr.lastAcc.data[c];
        sr.lastAcc.data[c] = a[c];
        sr.deltaAcc.data[c] = delta[c];
        tilt.shakeSpeed.data[c] = delta[c];
        // The reading moves against the remote's acceleration: the motion is the
        // decaying sum of the reading's changes, turned round.
        sr.dirVec3.data[c] = sr.dirVec3.data[c] * kSwingDecay - delta[c];
    }
    // The screen plane is the remote's x-y plane, x turned to point right.
    sr.dirVec2 = Math::Vector2{{-sr.dirVec3.data[0], sr.dirVec3.data[1]}};

    const float speed2 = std::hypot(sr.dirVec2.data[0], sr.dirVec2.data[1]);
    const float speed3 = std::sqrt(sr.dirVec3.data[0] * sr.dirVec3.data[0] + sr.dirVec3.data[1] * sr.dirVec3.data[1] +
                                   sr.dirVec3.data[2] * sr.dirVec3.data[2]);
    const float minSpeed = swing::DIR_SPEED_MIN[index];
    // A swing lasts while the speed stays at the minimum; within it the
    // direction follows the fastest moment. Below the minimum the swing is over.
    if (speed2 < minSpeed)
        sr.dirSpeedMax2 = 0.0f;
    else if (speed2 > sr.dirSpeedMax2)
    {
        sr.dirSpeedMax2 = speed2;
        tilt.swing2D = Math::Vector2{{sr.dirVec2.data[0] / speed2, sr.dirVec2.data[1] / speed2}};
        tilt.swing2Stability = 0;
    }
    if (speed3 < minSpeed)
        sr.dirSpeedMax3 = 0.0f;
    else if (speed3 > sr.dirSpeedMax3)
    {
        sr.dirSpeedMax3 = speed3;
        tilt.swing3D = Math::Vector3{{sr.dirVec3.data[0] / speed3, sr.dirVec3.data[1] / speed3,
                                      sr.dirVec3.data[2] / speed3}};
        tilt.swing3Stability = 0;
    }
}

} // namespace IO
