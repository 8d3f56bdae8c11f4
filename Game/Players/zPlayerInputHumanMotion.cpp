// The human input's motion: the remote's and the nunchuk's tilt, swings and
// shakes, the recorded accelerations, motion-plus turns and the pointer.
#include "Game/Players/zPlayerInputHuman.h"

#include "Engine/Graphics/Viewport.h"
#include "Engine/IO/Pad.h"
#include "Engine/IO/PadNative.h"
#include "Game/Frame/zViewport.h"

#include <cmath>

using namespace zPlayerInputNS;

namespace {

// Copies components 0 to 2 by index; the two overloads let the getters below convert either engine
// vector type in the same way.
xVec3 ToXVec3(const Math::Vector& v)
{
    return {v.data[0], v.data[1], v.data[2]};
}

xVec3 ToXVec3(const Math::Vector3& v)
{
    return {v.data[0], v.data[1], v.data[2]};
}

// The recogniser of a shake kind on a pad.
int ShakeIndex(Sext::ePad pad, Sext::ePadShake shake)
{
    // Two recognisers lie side by side for each kind, so kind 1 on pad 1 gives 1 * 2 + 1 = 3. The
    // pad index must be 0 or 1, since a 2 would land on the next kind's first recogniser.
    return static_cast<int>(shake) * 2 + static_cast<int>(pad);
}

} // namespace

// Gives a view into the current pad's live state, or null without a pad or with an index out of
// range. It does not look at isDisabled or the pad type, so callers add their own Allowed or
// isDisabled test.
const IO::PadTilt* zPlayerInputHuman::Tilt(Sext::ePad pad) const
{
    const auto index = static_cast<int>(pad);
    if (!curPad || index < 0 || index >= IO::PAD_TILT_COUNT)
        return nullptr;
    return &curPad->istate.tilt[index];
}

// --- Tilt and swings ------------------------------------------------------------------

xVec3 zPlayerInputHuman::GetTiltAxisAccel(Sext::ePad pad, PadType type)
{
    // A refused pad type reads the same as a missing pad: zero acceleration.
    const IO::PadTilt* tilt = Tilt(pad);
    if (!tilt || !Allowed(type))
        return {0.0f, 0.0f, 0.0f};
    return ToXVec3(tilt->acc);
}

// Pitch goes into x and roll into y. GetTiltAsDigital and GetTiltAsAnalog rely on that order.
xVec2 zPlayerInputHuman::GetTiltAngles(Sext::ePad pad, PadType type)
{
    const IO::PadTilt* tilt = Tilt(pad);
    if (!tilt || !Allowed(type))
        return {0.0f, 0.0f};
    return {tilt->pitchAngle, tilt->rollAngle};
}

// The comparisons are strict, so the threshold spans a dead zone: with 0.5, a pitch of 0.6 is Up,
// -0.6 is Down and exactly 0.5 is neither. The threshold should not be negative, or a level pad
// would answer opposite directions at once.
bool zPlayerInputHuman::GetTiltAsDigital(Sext::ePad pad, Sext::ePadTilt tilt, float threshold)
{
    const xVec2 angles = GetTiltAngles(pad, PADTYPE_GAME); // (pitch, roll)
    switch (tilt)
    {
    case Sext::ePadTilt::ePadTilt_Up: return angles.x > threshold;
    case Sext::ePadTilt::ePadTilt_Down: return angles.x < -threshold;
    case Sext::ePadTilt::ePadTilt_Left: return angles.y < -threshold;
    case Sext::ePadTilt::ePadTilt_Right: return angles.y > threshold;
    default: return false;
    }
}

float zPlayerInputHuman::GetTiltAsAnalog(Sext::ePad pad, Sext::ePadTilt tilt)
{
    const xVec2 angles = GetTiltAngles(pad, PADTYPE_GAME);
    switch (tilt)
    {
    // Up and Down share one signed value, as do Left and Right. A pitch of -0.3 comes back as -0.3
    // for Down as well, so the caller has to read the sign.
    case Sext::ePadTilt::ePadTilt_Up:
    case Sext::ePadTilt::ePadTilt_Down: return angles.x;
    case Sext::ePadTilt::ePadTilt_Left:
    case Sext::ePadTilt::ePadTilt_Right: return angles.y;
    default: return 0.0f;
    }
}

bool zPlayerInputHuman::GetSwing(Sext::ePad pad, Sext::ePadSwing swing, float threshold)
{
    const IO::PadTilt* tilt = Tilt(pad);
    if (!tilt || !Allowed(PADTYPE_GAME))
        return false;
    // Any is a rising edge on the z acceleration and ignores the stability window. With a
    // threshold of 1.5, samples 1.2 then 1.8 answer true, and 1.8 then 1.9 answer false.
    if (swing == Sext::ePadSwing::ePadSwing_Any)
        return tilt->lastAcc.data[2] <= threshold && tilt->acc.data[2] > threshold;
    // The screen-plane swing counts only while it has held still for 20 to 24 samples.
    if (tilt->swing2Stability < 20 || tilt->swing2Stability > 24)
        return false;
    // The axes are tested apart, so a diagonal swing of (0.8, 0.8) with a threshold of 0.5 answers
    // both Up and Right.
    const float x = tilt->swing2D.x(), y = tilt->swing2D.y();
    switch (swing)
    {
    case Sext::ePadSwing::ePadSwing_Up: return y > threshold;
    case Sext::ePadSwing::ePadSwing_Down: return y < -threshold;
    case Sext::ePadSwing::ePadSwing_Left: return x < -threshold;
    case Sext::ePadSwing::ePadSwing_Right: return x > threshold;
    default: return false;
    }
}

xVec2 zPlayerInputHuman::GetSwing2D(Sext::ePad pad, int& count)
{
    // Cleared before the tests, so that the caller's count is defined on the early return too.
    count = 0;
    const IO::PadTilt* tilt = Tilt(pad);
    if (!tilt || !Allowed(PADTYPE_GAME))
        return {0.0f, 0.0f};
    count = tilt->swing2Stability;
    return {tilt->swing2D.x(), tilt->swing2D.y()};
}

xVec3 zPlayerInputHuman::GetSwing3D(Sext::ePad pad, int& count)
{
    // A count of 0 does not by itself mean failure: a swing that has just taken a new direction
    // also has it.
    count = 0;
    const IO::PadTilt* tilt = Tilt(pad);
    if (!tilt || !Allowed(PADTYPE_GAME))
        return {0.0f, 0.0f, 0.0f};
    count = tilt->swing3Stability;
    return ToXVec3(tilt->swing3D);
}

zPlayerInput::InputDirection zPlayerInputHuman::SwingOn(Sext::ePad pad, PadType type)
{
    // Needs a swing held for at least 20 samples, but unlike GetSwing sets no upper limit, so the
    // direction goes on being reported for as long as the swing is held.
    const IO::PadTilt* tilt = Tilt(pad);
    if (!tilt || !Allowed(type) || tilt->swing2Stability <= 19)
        return INPUT_DIR_NONE;
    const float x = tilt->swing2D.x(), y = tilt->swing2D.y();
    // Compares squared lengths, so 0.25 stands for a length of 0.5: (0.3, 0.3) gives 0.18 and is
    // refused, (0.4, 0.4) gives 0.32 and passes.
    if (x * x + y * y < 0.25f)
        return INPUT_DIR_NONE;
    // The angle is in radians from the positive x axis towards positive y, so a swing of (0, 1)
    // gives a quarter turn.
    return AngleToDirection(std::atan2(y, x));
}

// --- Shakes -------------------------------------------------------------------------------

float zPlayerInputHuman::GetShakeSpeed(Sext::ePad pad, Sext::ePadShake shake)
{
    // Measures shakes per second from the reversals of the swing. The recogniser moves on only
    // when this is called, so it must be polled regularly with the same pad and kind; a reversal
    // between two calls goes unseen.
    const IO::PadTilt* tilt = Tilt(pad);
    const auto kind = static_cast<int>(shake);
    // The kind is checked here because it becomes part of an array index below.
    if (isDisabled || !tilt || kind < 0 || kind > static_cast<int>(Sext::ePadShake::ePadShake_Any))
        return 0.0f;
    // The 3D swing's component along the kind's axis, once the swing has settled
    // on a new direction (its stability count restarts at 0).
    float u = 0.0f;
    // A swing with a count above 0 leaves u at 0, which neither starts nor extends a shake but
    // lets the idle test below run.
    if (tilt->swing3Stability == 0)
    {
        switch (shake)
        {
        case Sext::ePadShake::ePadShake_UpDown: u = tilt->swing3D.y(); break;
        case Sext::ePadShake::ePadShake_LeftRight: u = tilt->swing3D.x(); break;
        case Sext::ePadShake::ePadShake_ForwardBack: u = tilt->swing3D.z(); break;
        default: break;
        }
    }
    // Held by reference, because the start time, the counter and the last swing must survive until
    // the next call.
    ShakeRecognition& rec = shakeRecognition[ShakeIndex(pad, shake)];
    const System::Time now = System::GetTime();
    // A shake ends when the swing is weak and the last reversal is at least kShakeIdleSeconds old.
    // A strong swing in this same call keeps it going.
    if (std::fabs(u) < kShakeThreshold && rec.shakeInProgress &&
        (now - rec.prevShakeTime).Seconds() >= kShakeIdleSeconds)
    {
        rec.shakeInProgress = false;
        return 0.0f;
    }
    if (std::fabs(u) > kShakeThreshold)
    {
        if (!rec.shakeInProgress)
        {
            // Setting the counter to 0 makes the test below record the first swing whatever its
            // sign, so the prevShake left by an earlier shake does not matter.
            rec.shakeInProgress = true;
            rec.shakeStartTime = now;
            rec.shakeCounter = 0;
        }
        // Each reversal of the swing is one half of a shake.
        if (rec.shakeCounter == 0 || (u > 0.0f) != (rec.prevShake > 0.0f))
        {
            // The time is renewed on a recorded swing only. Repeated strong swings to the same
            // side therefore do not put off the idle end.
            rec.prevShakeTime = now;
            rec.prevShake = u;
            ++rec.shakeCounter;
        }
    }
    // A single swing has no rate yet; at least one reversal is needed.
    if (!rec.shakeInProgress || rec.shakeCounter <= 1)
        return 0.0f;
    // Two swings recorded at one tick (a frame time of 0) have no duration.
    const float seconds = (now - rec.shakeStartTime).Seconds();
    if (seconds <= 0.0f)
        return 0.0f;
    // Two swings make one shake: 6 swings within 1.5 seconds give 6 * 0.5 / 1.5 = 2 shakes a
    // second. Between reversals the time grows while the counter stands, so the speed sinks until
    // the idle test ends the shake.
    return static_cast<float>(rec.shakeCounter) * 0.5f / seconds;
}

unsigned int zPlayerInputHuman::GetShakeCount(Sext::ePad pad)
{
    // Counts pushes of the z acceleration above kShakeCountAcc, each one when it ends. Above,
    // below, above, below gives 0, 1, 1, 2. Like GetShakeSpeed, it sees only what is there at the
    // moment of the call.
    const IO::PadTilt* tilt = Tilt(pad);
    if (isDisabled || !tilt)
        return 0;
    ShakeRecognition& rec = shakeRecognition[ShakeIndex(pad, Sext::ePadShake::ePadShake_Any)];
    const System::Time now = System::GetTime();
    const bool swinging = tilt->acc.data[2] > kShakeCountAcc;
    if (swinging != wasSwinging)
    {
        // Starts a new count. A further push within a running shake takes neither branch and
        // leaves the counter to the falling edge.
        if (swinging && !rec.shakeInProgress)
        {
            rec.shakeInProgress = true;
            rec.shakeCounter = 0;
            rec.prevShakeTime = now;
        }
        else if (!swinging)
        {
            rec.prevShakeTime = now;
            ++rec.shakeCounter;
        }
        wasSwinging = swinging;
    }
    else
    {
        // The idle time runs from the start of the shake or from the end of the last push,
        // whichever came later.
        if (rec.shakeInProgress && (now - rec.prevShakeTime).Seconds() >= kShakeIdleSeconds)
        {
            rec.shakeInProgress = false;
            rec.shakeCounter = 0;
        }
        // A push held past the idle time has already ended the shake, yet its falling edge still
        // raises the counter to 1. This clears that leftover on the next steady call.
        if (!rec.shakeInProgress)
            rec.shakeCounter = 0;
    }
    return rec.shakeCounter;
}

unsigned int zPlayerInputHuman::GetAccRecordCount(Sext::ePad pad)
{
    const IO::PadTilt* tilt = Tilt(pad);
    return isDisabled || !tilt ? 0 : tilt->accRecordLength;
}

void zPlayerInputHuman::GetAccRecord(Sext::ePad pad, unsigned int index, xVec3& out)
{
    out.assign(0.0f);
    const IO::PadTilt* tilt = Tilt(pad);
    // The recorded length and the array size are tested separately, so the read stays inside the
    // array whatever length the pad reports. A refused index leaves the zeros set above.
    if (isDisabled || !tilt || index >= tilt->accRecordLength || index >= IO::PadTilt::ACC_RECORD_SIZE)
        return;
    out = ToXVec3(tilt->accRecord[index]);
}

// --- Motion-plus -------------------------------------------------------------------------

bool zPlayerInputHuman::IsWiiMotionPlusConnected()
{
    const IO::PadTilt* tilt = Tilt(Sext::ePad::ePad_Primary);
    return !isDisabled && tilt && tilt->wmp_connected;
}

float zPlayerInputHuman::GetWMPCalibration()
{
    // The missing pad is tested first, which lets a caller tell it (-1) from a disabled input (0).
    if (!curPad)
        return -1.0f;
    return isDisabled ? 0.0f : curPad->istate.tilt[IO::PAD_TILT_MAIN].wmp_calibration;
}

void zPlayerInputHuman::ForceWMPCalibration()
{
    if (!isDisabled && curPad)
        IO::PadNative::ForceWiiMotionPlusCalibration(curPad->GetDevicePort());
}

// The pad reports pitch and yaw turning the other way from the game's.
float zPlayerInputHuman::GetWMPYawSpeed()
{
    const IO::PadTilt* tilt = Tilt(Sext::ePad::ePad_Primary);
    return isDisabled || !tilt ? 0.0f : -tilt->wmp_yawVel;
}

float zPlayerInputHuman::GetWMPPitchSpeed()
{
    const IO::PadTilt* tilt = Tilt(Sext::ePad::ePad_Primary);
    return isDisabled || !tilt ? 0.0f : -tilt->wmp_pitchVel;
}

float zPlayerInputHuman::GetWMPRollSpeed()
{
    const IO::PadTilt* tilt = Tilt(Sext::ePad::ePad_Primary);
    // Roll keeps the pad's sign; yaw and pitch are the negated ones.
    return isDisabled || !tilt ? 0.0f : tilt->wmp_rollVel;
}

float zPlayerInputHuman::GetWMPYawAngle()
{
    const IO::PadTilt* tilt = Tilt(Sext::ePad::ePad_Primary);
    // Negated like the yaw speed, so that angle and speed follow one convention.
    return isDisabled || !tilt ? 0.0f : -tilt->wmp_yawAngle;
}

float zPlayerInputHuman::GetWMPPitchAngle()
{
    const IO::PadTilt* tilt = Tilt(Sext::ePad::ePad_Primary);
    return isDisabled || !tilt ? 0.0f : -tilt->wmp_pitchAngle;
}

float zPlayerInputHuman::GetWMPRollAngle()
{
    const IO::PadTilt* tilt = Tilt(Sext::ePad::ePad_Primary);
    return isDisabled || !tilt ? 0.0f : tilt->wmp_rollAngle;
}

xMat3x3 zPlayerInputHuman::GetWMPOrientation()
{
    const IO::PadTilt* tilt = Tilt(Sext::ePad::ePad_Primary);
    // Falls back on the base class's orientation, so the global speeds below still have a matrix
    // to work with.
    if (isDisabled || !tilt)
        return zPlayerInput::GetWMPOrientation();
    xMat3x3 m{};
    // Rows 0, 1 and 2 become left, up and at. The global speeds read left and up, so the row order
    // must stay.
    m.left = ToXVec3(tilt->wmp_orientation.GetRowInternal(0));
    m.up = ToXVec3(tilt->wmp_orientation.GetRowInternal(1));
    m.at = ToXVec3(tilt->wmp_orientation.GetRowInternal(2));
    return m;
}

// The remote's yaw and pitch speeds turned into the screen's: the remote's x
// axis (row 0) and y axis (row 1) as the orientation gives them.
float zPlayerInputHuman::GetWMPGlobalYawSpeed()
{
    // With left (1, 0, 0) and up (0, 1, 0) the speeds pass through unchanged. With left (0, 1, 0)
    // and up (-1, 0, 0), a quarter turn about the third axis, the global yaw speed becomes the
    // remote's pitch speed and the global pitch speed its negated yaw speed.
    const xMat3x3 o = GetWMPOrientation();
    return GetWMPYawSpeed() * o.left.x - GetWMPPitchSpeed() * o.up.x;
}

float zPlayerInputHuman::GetWMPGlobalPitchSpeed()
{
    const xMat3x3 o = GetWMPOrientation();
    return GetWMPPitchSpeed() * o.up.y - GetWMPYawSpeed() * o.left.y;
}

xVec2 zPlayerInputHuman::GetWMPLocalSwing2D()
{
    return {GetWMPYawSpeed(), GetWMPPitchSpeed()};
}

xVec2 zPlayerInputHuman::GetWMPGlobalSwing2D()
{
    return {GetWMPGlobalYawSpeed(), GetWMPGlobalPitchSpeed()};
}

xVec3 zPlayerInputHuman::GetWMPCorrectedAcc()
{
    // This value lies in the pad state itself and not in a tilt entry, so the pad is tested here
    // instead of through Tilt.
    if (isDisabled || !curPad)
        return {0.0f, 0.0f, 0.0f};
    return ToXVec3(curPad->istate.WMPCorrectedAcc);
}

// --- The pointer ---------------------------------------------------------------------------

xVec2 zPlayerInputHuman::GetIR(IRStatus& status, PadType type)
{
    // Set first, so that the paths that find no position leave the error standing.
    status = IR_ERROR;
    if (!Allowed(type))
        return {0.0f, 0.0f};
    const System::Time now = System::GetTime();
    const IO::PadInput& input = curPad->istate;
    bool valid = false;
    xVec2 position = {0.0f, 0.0f};
    // With motion-plus connected its extended position wins, and the plain pointer's status is not
    // asked.
    if (IsWiiMotionPlusConnected())
    {
        position = {input.WMPExtendedIR.x, input.WMPExtendedIR.y};
        valid = true;
    }
    else if (input.irPointer.status != IO::INVALID)
    {
        position = {input.irPointer.x, input.irPointer.y};
        valid = true;
    }
    if (valid)
    {
        // Remembers the good reading for the grace period below. Despite its name, timerBadIR
        // holds the time of the last valid position.
        prevIR = position;
        timerBadIR = now;
        status = IR_VALID;
        return position;
    }
    // A short loss of the pointer repeats the last good position with a warning, which keeps a
    // cursor from jumping to the centre. After kBadIRSeconds the result is zero with IR_ERROR.
    if ((now - timerBadIR).Seconds() < kBadIRSeconds)
    {
        status = IR_WARNING;
        return prevIR;
    }
    return {0.0f, 0.0f};
}

xVec2 zPlayerInputHuman::GetIRToScreen(IRStatus& status, PadType type)
{
    // Read before the viewport is looked up, so the remembered position stays fresh even when
    // there is no viewport.
    const xVec2 ir = GetIR(status, type);
    const int index = GetViewportIndex();
    const Graphics::Viewport* viewport =
        index >= 0 && index < zViewportNS::kViewportCount ? zViewportGetUIViewport(index) : nullptr;
    if (!viewport)
    {
        status = IR_ERROR;
        return {0.0f, 0.0f};
    }
    // Scales by half the size and adds no viewport origin: on 640 by 480, (0.5, -0.5) becomes
    // (160, -120). A position under IR_WARNING is scaled as well, and its status passes through.
    return {ir.x * viewport->width * 0.5f, ir.y * viewport->height * 0.5f};
}
