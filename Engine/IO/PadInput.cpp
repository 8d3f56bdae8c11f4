// Reset values of the input record.
#include "Engine/IO/PadInput.h"

namespace IO {

namespace {
// For the fields of type Math::Vector3; acc and lastAcc are Math::Vector and take vec3Zero
// instead.
constexpr Math::Vector3 kZero3{{0.0f, 0.0f, 0.0f}};
} // namespace

void PadStick::Reset()
{
    off = Math::vec2Zero;
    // A unit vector along x, which agrees with the angle 0 set below, rather than the (0, 0) of a
    // tiny deflection.
    dir = Math::vec2OneX;
    mag = 0.0f;
    normMag = 0.0f;
    ang = 0.0f;
}

void PadTilt::Reset()
{
    acc = Math::vec3Zero;
    lastAcc = Math::vec3Zero;
    pitchAngle = 0.0f;
    rollAngle = 0.0f;
    swing2D = Math::vec2Zero;
    swing3D = kZero3;
    swing2Stability = 0;
    swing3Stability = 0;
    shakeSpeed = kZero3;
    for (Math::Vector3& a : accRecord)
        a = kZero3;
    accRecordLength = 0;
    swingRecognition.lastAcc = kZero3;
    swingRecognition.deltaAcc = kZero3;
    swingRecognition.dirVec2 = Math::vec2Zero;
    swingRecognition.dirVec3 = kZero3;
    swingRecognition.dirSpeedMax2 = 0.0f;
    swingRecognition.dirSpeedMax3 = 0.0f;
    wmp_connected = false;
    wmp_pitchVel = wmp_yawVel = wmp_rollVel = 0.0f;
    wmp_pitchAngle = wmp_yawAngle = wmp_rollAngle = 0.0f;
    wmp_orientation = Math::_matIdentity;
    // Negative means no motion-plus; 0 would read as a calibration that has just begun.
    wmp_calibration = -1.0f;
}

void PadIRData::Reset()
{
    x = 0.0f;
    y = 0.0f;
    // Distance 0 would pass for a real reading, so unknown is -1.
    distanceFromBar = -1.0f;
    status = INVALID;
}

void ExtendedDPDState::Reset()
{
    lastPosInAngleSpace[0] = lastPosInAngleSpace[1] = 0.0f;
    lastHorizon[0] = 1.0f;
    lastHorizon[1] = 0.0f;
    lastAngle[0] = lastAngle[1] = lastAngle[2] = 0.0f;
    lastDist = 1.0f;
}

// The initialised members and WMPExtendedIR are the ones Reset does not touch, so a later Reset
// keeps the layout, the attachment and the balance board's zero point.
PadInput::PadInput()
    : padLayout(PL_WII), padSubLayout(PSL_NONE), gamecubeControllerConnected(false), WMPCorrectedAcc(Math::vec3Zero),
      wbc_err(0), tgc_weight(0.0f), zeroPointSet(false)
{
    WMPExtendedIR.Reset();
    Reset();
}

void PadInput::Reset()
{
    flags = 0;
    // Cleared together with flags, so Pressed and Released both return 0 for any mask until the
    // record is written again.
    changed = 0;
    for (PadStick& s : stick)
        s.Reset();
    for (float& p : pressure)
        p = 0.0f;
    for (PadTilt& t : tilt)
        t.Reset();
    irPointer.Reset();
    extendedDPDState.Reset();
}

} // namespace IO
