// The camera-tweak stack, its blend of the nine channels, and the placed
// "Camera Tweak" and "Camera Tweak Curve" objects that push and pop tweaks.
#include "Game/Cameras/zCameraTweak.h"

#include "Core/x/xEvent.h"
#include "Core/x/xGameServices.h"
#include "Core/x/xMath.h"
#include "Core/x/xMath3.h"
#include "Core/x/xRecordFinite.h"
#include "Engine/Entities/CurveEntity.h"
#include "Engine/System/StateDump.h"
#include "Engine/Util/RTTID.h"
#include "Engine/World/EntityManager.h"
#include "Game/Cameras/zCamHelper.h"
#include "Game/Cameras/zCamPlaced.h"
#include "Game/Cameras/zPlayerConstrainer.h"

#include <cmath>

using zCameraTweakNS::zCamTweak;

// Keeps a priority-ordered stack of camera tweaks and turns its top entry into current values for
// pitch, distance, height, FOV and a preferred direction. Placed objects and the forced default
// push and pop entries by owner id. When the top changes, the values reached so far are frozen as
// the from side, the new top fills the to side, and a weight falls from 1 to 0 over the tweak's
// time. The update lowers that weight, re-evaluates a top entry that follows a curve or target,
// and writes the Cur values. Entries borrow pointers from the placed objects, which must outlive
// them on the stack.
float sCamTweakPitch[2], sCamTweakPitchCur;
float sCamTweakDistAdj[2], sCamTweakDistAdjCur;
float sCamTweakPivotHeight[2], sCamTweakPivotHeightCur;
float sCamTweakFOV[2], sCamTweakFOVCur;
float sCamTweakDirYaw[2], sCamTweakDirYawCur;
float sCamTweakDirYawRange[2], sCamTweakDirYawRangeCur;
float sCamTweakDirPitch[2], sCamTweakDirPitchCur;
float sCamTweakDirPitchRange[2], sCamTweakDirPitchRangeCur;
float sCamTweakDirRigidity[2], sCamTweakDirRigidityCur;

namespace zCameraTweakNS {

// True from the start of a blend, or a reset, until the update in which the weight drops below
// zero.
bool tweakChanged = false;
// Kept in record units; the stack holds its own converted copy. The owner is non-zero only between
// the first request and the last release.
zCamTweak forcedDefault;
// Requests nest: the first one pushes the forced default and the release that brings this back to
// zero pops it.
uint32_t forcedDefaultCount = 0;

} // namespace zCameraTweakNS

namespace {

constexpr float kRadToDeg = 57.295776f;
constexpr float kHalfPi = 0.5f * PI;

// Sorted by falling priority, so slot 0 drives the camera. Slots at or beyond the count may hold
// leftovers of removed entries and must not be read.
zCamTweak sCamTweakList[zCameraTweakNS::kMaxTweaks];
int sCamTweakCount = 0;
float sCamTweakLerp = 0.0f; // weight of the from values: 1 at a blend's start
// Divides dt in the update, so it must not be zero; entries reach the stack with at least 0.001.
float sCamTweakTime = 0.1f; // seconds

// The forced default in record units (degrees, priority above every integer).
zCamTweak ForcedDefaultRecord()
{
    zCamTweak t;
    // Above the largest 32-bit integer, 2147483647, so no placed tweak's priority can sort ahead
    // of it.
    t.priority = 5000000000.0f;
    t.time = 0.1f;
    // Full ranges, 180 and 90 degrees, become PI and half PI on the stack, which is how a
    // direction is marked as no preference.
    t.dirYawRange = 180.0f;
    t.dirPitchRange = 90.0f;
    t.rigidity = 1.0f;
    return t;
}

// The channels a tweak sets, in the order of its fields.
struct Channel
{
    float* pair; // [to, from]
    float* cur;
    float zCamTweak::* field;
};

const Channel kChannels[] = {
    {sCamTweakPitch, &sCamTweakPitchCur, &zCamTweak::pitch},
    {sCamTweakDistAdj, &sCamTweakDistAdjCur, &zCamTweak::distAdjust},
    {sCamTweakPivotHeight, &sCamTweakPivotHeightCur, &zCamTweak::pivotHeight},
    {sCamTweakFOV, &sCamTweakFOVCur, &zCamTweak::FOV},
    {sCamTweakDirYaw, &sCamTweakDirYawCur, &zCamTweak::dirYaw},
    {sCamTweakDirYawRange, &sCamTweakDirYawRangeCur, &zCamTweak::dirYawRange},
    {sCamTweakDirPitch, &sCamTweakDirPitchCur, &zCamTweak::dirPitch},
    {sCamTweakDirPitchRange, &sCamTweakDirPitchRangeCur, &zCamTweak::dirPitchRange},
    {sCamTweakDirRigidity, &sCamTweakDirRigidityCur, &zCamTweak::rigidity},
};

// Overwrites only the to side. StartBlend has to come first when the top changes, because it still
// needs the old to values to work out where the running blend stands.
void SetTo(const zCamTweak& t)
{
    for (const Channel& c : kChannels)
        c.pair[0] = t.*c.field;
}

// The to values of an empty stack: no offsets and no preferred direction.
void SetToDefaults()
{
    for (const Channel& c : kChannels)
        c.pair[0] = 0.0f;
    // Zero would count as an active, very narrow preference, so the two ranges need their full
    // values here.
    sCamTweakDirYawRange[0] = PI;
    sCamTweakDirPitchRange[0] = kHalfPi;
}

// A preferred direction (yaw or pitch) between its to and from values at the
// blend's weight w of the from value: only an active preference takes part.
// One that appears stands at its own angle, one that disappears keeps its last
// angle while its range widens, and with none on either side the direction is
// the to value's, which no camera reads.
template <class Blend>
float BlendDirection(const float pair[2], bool toActive, bool fromActive, float w, Blend blend)
{
    if (toActive && fromActive)
        return blend(pair[0], pair[1], w);
    return fromActive ? pair[1] : pair[0];
}

float BlendYaw(float w)
{
    using zCameraTweakNS::isDirYawActive;
    return BlendDirection(sCamTweakDirYaw, isDirYawActive(sCamTweakDirYawRange[0]),
                          isDirYawActive(sCamTweakDirYawRange[1]), w, zCamHelperNS::blendThetaAngle);
}

float BlendPitch(float w)
{
    using zCameraTweakNS::isDirPitchActive;
    return BlendDirection(sCamTweakDirPitch, isDirPitchActive(sCamTweakDirPitchRange[0]),
                          isDirPitchActive(sCamTweakDirPitchRange[1]), w, zCamHelperNS::blend2);
}

// The from values become where the running blend stands, so that a new blend
// starts from the values reached. The directions are taken before their
// ranges, which decide whether they take part.
void FreezeBlend()
{
    using zCamHelperNS::blend2;
    // The weight still belongs to the old blend here; StartBlend sets it to 1 only afterwards.
    // With to 10, from 20 and weight 0.25 the new from value is 12.5, so an interrupted blend
    // carries on without a jump. At weight 0 the from value simply becomes the old to value.
    const float w = sCamTweakLerp;
    for (float* pair : {sCamTweakPitch, sCamTweakDistAdj, sCamTweakPivotHeight, sCamTweakFOV})
        pair[1] = blend2(pair[0], pair[1], w);
    // Both results go into locals first, and the ranges are overwritten last, since BlendYaw and
    // BlendPitch judge activity by the old ranges on both sides.
    const float yaw = BlendYaw(w);
    const float pitch = BlendPitch(w);
    sCamTweakDirYaw[1] = yaw;
    sCamTweakDirPitch[1] = pitch;
    for (float* pair : {sCamTweakDirYawRange, sCamTweakDirPitchRange, sCamTweakDirRigidity})
        pair[1] = blend2(pair[0], pair[1], w);
}

// Call before writing new to values. The order inside matters as well: freezing reads the old
// weight, which is then reset to 1 so that the from values count in full.
void StartBlend(float time)
{
    zCameraTweakNS::tweakChanged = true;
    FreezeBlend();
    sCamTweakLerp = 1.0f;
    sCamTweakTime = time;
}

// Yaw and pitch of the look rotation from the players' centre towards `object`.
bool LookAngles(xBase* object, float& yaw, float& pitch)
{
    xVec3 position{};
    if (!object || !zCamTweak::GetTargetPosition(object, position))
        return false;
    const xVec3 d = position - zPlayerConstrainer::GetPlayerCenter();
    xMat3x3 look{};
    xMat3x3LookVec(&look, &d);
    xVec3 euler{};
    xMat3x3GetEuler(&look, &euler);
    yaw = euler.x;
    pitch = euler.y;
    return true;
}

} // namespace

namespace zCameraTweakNS {

// A range of PI, within a relative tolerance of 1e-5, means no preference; the tolerance absorbs
// rounding from the degree conversion. For example 180 degrees is inactive, while 179 differs by
// about 0.0056 and is active.
bool isDirYawActive(float range)
{
    return !(std::fabs(range / PI - 1.0f) <= 1e-5f);
}

// The same test against half PI: a range of 90 degrees is inactive.
bool isDirPitchActive(float range)
{
    return !(std::fabs(range / kHalfPi - 1.0f) <= 1e-5f);
}

int StackCount()
{
    return sCamTweakCount;
}

// The index is not checked; it must be below StackCount(). The reference is to a slot, so a later
// add or remove can put another tweak behind it.
const zCamTweak& StackEntry(int index)
{
    return sCamTweakList[index];
}

float BlendWeight()
{
    return sCamTweakLerp;
}

float BlendTime()
{
    return sCamTweakTime;
}

bool zCamTweak::GetTargetPosition(xBase* object, xVec3& out)
{
    return zCamObjectPosition(object, false, out);
}

// Works in two modes and writes radians in both. Bead 0 looks at the single object behind
// `target`. A higher bead treats `target` as an array parallel to the beads and blends between
// bead - 1 and bead by t. On false the direction is left unchanged.
bool zCamTweak::UpdateOrientationFromTarget(int bead, float t)
{
    if (bead > 0)
    {
        if (!beadAsset || static_cast<uint32_t>(bead) >= beadAsset->BeadValues.size())
            return false;
        float yaw[2] = {}, pitchOf[2] = {};
        for (int k = 0; k < 2; ++k)
        {
            const int index = bead - 1 + k;
            const Sext::zCamTweakCurveAsset::Bead& b = beadAsset->BeadValues[index];
            // Each end of the segment falls back on its own: if one bead has no usable target, its
            // recorded angles are blended with the other bead's look direction.
            xBase* object = target ? target[index] : nullptr;
            if (!LookAngles(object, yaw[k], pitchOf[k]))
            {
                // The same conversion and half-turn shift that zCameraTweakGlobal_Add applies to a
                // recorded yaw.
                yaw[k] = b.dir_adjust.yaw.get() * kCamDegToRad - PI;
                pitchOf[k] = b.dir_adjust.pitch.get() * kCamDegToRad;
            }
        }
        dirYaw = zCamHelperNS::blendThetaAngle(yaw[0], yaw[1], t);
        dirPitch = zCamHelperNS::blend2(pitchOf[0], pitchOf[1], t);
        return true;
    }
    float yaw = 0.0f, p = 0.0f;
    if (!target || !LookAngles(*target, yaw, p))
        return false;
    dirYaw = yaw;
    dirPitch = p;
    return true;
}

// Recomputes the tweak's values in radians from the players' place on the curve. Without a curve,
// a bead record or beads it leaves them alone. Priority and time are not touched.
void zCamTweak::UpdateFromCurve()
{
    if (!curve || !beadAsset)
        return;
    const auto& beads = beadAsset->BeadValues;
    const uint32_t count = beads.size();
    if (count == 0)
        return;
    const xVec3 c = zPlayerConstrainer::GetPlayerCenter();
    float u = 0.0f;
    curve->ProjectPoint(Math::Vector3{{c.x, c.y, c.z}}, &u, nullptr, -1.0f, -1.0f, 2.0f);

    // Finds the first bead beyond u, which needs the beads in rising order of u. Starting at 1
    // guarantees a bead before it. With beads at 0.2 and 0.6, u = 0.3 gives j = 1 and t = 0.1 /
    // 0.4 = 0.25; u = 0.6 finds none and takes the branch below.
    uint32_t j = 1;
    while (j < count && !(beads[j].u.get() > u))
        ++j;
    if (j >= count)
    {
        // At or past the last bead (or a curve of one bead): no offsets and no
        // preferred direction.
        pitch = distAdjust = pivotHeight = FOV = 0.0f;
        dirYaw = dirPitch = rigidity = 0.0f;
        dirYawRange = PI;
        dirPitchRange = kHalfPi;
        return;
    }
    const auto& a = beads[j - 1];
    const auto& b = beads[j];
    const float span = b.u.get() - a.u.get();
    // Beads at one parameter: the earlier one's values.
    const float t = span != 0.0f ? (u - a.u.get()) / span : 0.0f;
    using zCamHelperNS::blend2;
    pitch = blend2(a.pitch_adjust.get(), b.pitch_adjust.get(), t) * kCamDegToRad;
    distAdjust = blend2(a.dist_adjust.get(), b.dist_adjust.get(), t);
    pivotHeight = blend2(a.pivot_height_adjust.get(), b.pivot_height_adjust.get(), t);
    FOV = blend2(a.fov_adjust.get(), b.fov_adjust.get(), t) * kCamDegToRad;
    // The result can be ignored: j is at least 1 and below the bead count, so the bead mode always
    // sets a direction.
    UpdateOrientationFromTarget(static_cast<int>(j), t);
    dirYawRange = blend2(a.dir_adjust.yaw_range.get(), b.dir_adjust.yaw_range.get(), t) * kCamDegToRad;
    dirPitchRange = blend2(a.dir_adjust.pitch_range.get(), b.dir_adjust.pitch_range.get(), t) * kCamDegToRad;
    rigidity = blend2(a.dir_adjust.rigidity.get(), b.dir_adjust.rigidity.get(), t);
}

} // namespace zCameraTweakNS

void zCameraTweakGlobal_Init()
{
    zCameraTweakGlobal_Reset();
}

void zCameraTweakGlobal_Reset()
{
    using namespace zCameraTweakNS;
    tweakChanged = true;
    // Collapses nested requests into one release: setting the count to 1 makes the next call pop
    // the entry, whatever the depth was.
    while (forcedDefaultCount != 0)
    {
        forcedDefaultCount = 1;
        zCameraTweakGlobal_ForceDefault(false);
    }
    forcedDefaultCount = 0;
    sCamTweakTime = 0.1f;
    sCamTweakLerp = 0.0f;
    // Drops the borrowed pointers, so that no slot keeps pointing into objects of a scene that may
    // be going away.
    for (zCamTweak& t : sCamTweakList)
    {
        t.target = nullptr;
        t.curve = nullptr;
        t.beadAsset = nullptr;
    }
    sCamTweakCount = 0;
    for (const Channel& c : kChannels)
        c.pair[0] = c.pair[1] = *c.cur = 0.0f;
    // The loop above left the ranges at zero, which would read as active preferences.
    sCamTweakDirYawRange[0] = sCamTweakDirYawRange[1] = sCamTweakDirYawRangeCur = PI;
    sCamTweakDirPitchRange[0] = sCamTweakDirPitchRange[1] = sCamTweakDirPitchRangeCur = kHalfPi;
}

// Takes angles in degrees and stores radians; distance, height and rigidity are copied as they
// are. An owner already on the stack is ignored and its entry not refreshed, so changed values
// need a remove first.
void zCameraTweakGlobal_Add(uint64_t owner, const zCamTweak& tweak)
{
    for (int i = 0; i < sCamTweakCount; ++i)
    {
        if (sCamTweakList[i].owner == owner)
            return;
    }
    // A full stack takes no more: the ninth tweak is ignored.
    if (sCamTweakCount >= zCameraTweakNS::kMaxTweaks)
        return;
    int at = 0;
    // The strict comparison puts a newcomer ahead of entries of equal priority. With priorities 5,
    // 3 on the stack, another 3 goes to slot 1, and another 5 goes to slot 0 and takes over.
    while (at < sCamTweakCount && sCamTweakList[at].priority > tweak.priority)
        ++at;
    // Runs from the end so that no entry is overwritten before it has been moved.
    for (int i = sCamTweakCount; i > at; --i)
        sCamTweakList[i] = sCamTweakList[i - 1];

    zCamTweak& e = sCamTweakList[at];
    e = tweak;
    e.owner = owner;
    // The lower limit keeps the update's division by the blend time finite for a record with time
    // 0.
    e.time = tweak.time > 0.001f ? tweak.time : 0.001f;
    e.pitch = tweak.pitch * kCamDegToRad;
    e.FOV = tweak.FOV * kCamDegToRad;
    // Recorded yaw is shifted by half a turn, so 180 degrees becomes 0.
    e.dirYaw = tweak.dirYaw * kCamDegToRad - PI;
    e.dirYawRange = tweak.dirYawRange * kCamDegToRad;
    e.dirPitch = tweak.dirPitch * kCamDegToRad;
    e.dirPitchRange = tweak.dirPitchRange * kCamDegToRad;
    ++sCamTweakCount;

    // An entry placed lower down changes nothing visible yet; it waits until the ones above it are
    // removed.
    if (at == 0)
    {
        StartBlend(e.time);
        SetTo(e);
    }
}

// Returns whether the owner had an entry. Taking out one below the top starts no blend, because
// the to values come from slot 0 alone.
bool zCameraTweakGlobal_Remove(uint64_t owner)
{
    int index = 0;
    while (index < sCamTweakCount && sCamTweakList[index].owner != owner)
        ++index;
    if (index >= sCamTweakCount)
        return false;
    if (index == 0)
    {
        // The leaving tweak's time sets the length of the blend back, not that of the tweak
        // uncovered.
        StartBlend(sCamTweakList[0].time);
        if (sCamTweakCount > 1)
        {
            zCamTweak& next = sCamTweakList[1];
            // Only the top entry is followed from update to update, so a covered curve tweak holds
            // old values and is brought up to date before it becomes the goal.
            if (next.curve)
                next.UpdateFromCurve();
            SetTo(next);
        }
        else
            SetToDefaults();
    }
    for (int i = index; i + 1 < sCamTweakCount; ++i)
        sCamTweakList[i] = sCamTweakList[i + 1];
    if (sCamTweakCount == 1)
    {
        sCamTweakList[0].curve = nullptr;
        sCamTweakList[0].beadAsset = nullptr;
    }
    --sCamTweakCount;
    return true;
}

// Calls must be paired: each true needs its own false. A surplus false is ignored.
void zCameraTweakGlobal_ForceDefault(bool on)
{
    using namespace zCameraTweakNS;
    if (on)
    {
        if (forcedDefaultCount == 0)
        {
            forcedDefault = ForcedDefaultRecord();
            zCameraTweakGlobal_Add(kForcedDefaultOwner, forcedDefault);
            // Set after the push because the stack stamps the owner on its own copy only.
            forcedDefault.owner = kForcedDefaultOwner;
        }
        ++forcedDefaultCount;
        return;
    }
    if (forcedDefaultCount == 0)
        return;
    if (--forcedDefaultCount == 0)
    {
        zCameraTweakGlobal_Remove(kForcedDefaultOwner);
        forcedDefault.owner = 0;
    }
}

bool zCameraTweakGlobal_IsForcedDefault()
{
    return zCameraTweakNS::forcedDefaultCount != 0;
}

// Recomputes the to side while the blend runs, so the camera heads for where a moving target or
// the players are now, not where they were when the tweak was pushed.
void zCameraTweakGlobal_Update(float dt)
{
    // With a time of 0.5 and dt of 0.1 the weight falls by 0.2 per call. It also falls when no
    // blend is running, and the clamp below then returns it to 0.
    sCamTweakLerp -= dt / sCamTweakTime;
    if (sCamTweakCount > 0)
    {
        zCamTweak& top = sCamTweakList[0];
        if (top.curve)
        {
            top.UpdateFromCurve();
            SetTo(top);
        }
        else if (top.target && *top.target)
        {
            // Only the direction depends on the target, so the other channels keep the values set
            // at the push. If the target has no position, the last direction stands.
            top.UpdateOrientationFromTarget(0, 0.0f);
            sCamTweakDirYaw[0] = top.dirYaw;
            sCamTweakDirPitch[0] = top.dirPitch;
        }
    }
    if (sCamTweakLerp < 0.0f)
    {
        sCamTweakLerp = 0.0f;
        zCameraTweakNS::tweakChanged = false;
        for (const Channel& c : kChannels)
            *c.cur = c.pair[0];
        return;
    }
    for (const Channel& c : kChannels)
        *c.cur = zCamHelperNS::blend2(c.pair[0], c.pair[1], sCamTweakLerp);
    // Replaces the plain blend that the loop has just written for the two directions, which takes
    // no account of whether each side's preference is active.
    sCamTweakDirYawCur = BlendYaw(sCamTweakLerp);
    sCamTweakDirPitchCur = BlendPitch(sCamTweakLerp);
    // The distance does not blend.
    sCamTweakDistAdjCur = sCamTweakDistAdj[0];
}

// Looks at the top entry only. For a curve tweak the pointer leads to the target list, so this is
// the first bead's target.
bool zCameraTweakGlobal_GetFirstTargetPosition(xVec3& out)
{
    if (sCamTweakCount == 0)
        return false;
    const zCamTweak& top = sCamTweakList[0];
    return top.target && *top.target && zCamTweak::GetTargetPosition(*top.target, out);
}

// Returns false, with the outputs untouched, when there is no preferred yaw. The blended range
// decides, so a preference that fades out stays reported until its range has widened to PI.
bool zCameraTweakGlobal_GetDirectionYaw(float& yaw, float& range, float& rigidity)
{
    if (!zCameraTweakNS::isDirYawActive(sCamTweakDirYawRangeCur))
        return false;
    yaw = sCamTweakDirYawCur;
    range = sCamTweakDirYawRangeCur;
    rigidity = sCamTweakDirRigidityCur;
    return true;
}

bool zCameraTweakGlobal_GetDirectionPitch(float& pitch, float& range, float& rigidity)
{
    if (!zCameraTweakNS::isDirPitchActive(sCamTweakDirPitchRangeCur))
        return false;
    pitch = sCamTweakDirPitchCur;
    range = sCamTweakDirPitchRangeCur;
    rigidity = sCamTweakDirRigidityCur;
    return true;
}

// --- Placed objects ---------------------------------------------------------

namespace {

World::Entity* CreateCameraTweak(World::EntityHandleBase* handle, void* record)
{
    auto* tweak = xBaseNew<zCameraTweak>(handle);
    if (tweak)
        tweak->Init(static_cast<Sext::Camera_Tweak*>(record));
    return tweak;
}

World::Entity* CreateTweakCurve(World::EntityHandleBase* handle, void* record)
{
    auto* tweak = xBaseNew<zCamTweakCurve>(handle);
    if (tweak)
        tweak->Init(static_cast<Sext::zCamTweakCurveAsset*>(record));
    return tweak;
}

Util::RTTID_CreateRegistration s_tweakCreate("Camera_Tweak", &CreateCameraTweak);
Util::RTTID_CreateRegistration s_tweakCurveCreate("CamTweakCurve", &CreateTweakCurve);

void DumpTweakRecord(System::JsonWriter& json, int32_t priority, float time)
{
    json.Key("priority");
    json.Int(priority);
    json.Key("time");
    json.Float(time);
}

} // namespace

void zCameraTweak::Init(Sext::Camera_Tweak* asset)
{
    xBaseInit(this, &asset->base);
    casset = asset;
    target = nullptr;
    // A refused record only blocks the run event; the object still exists and answers other
    // events.
    refused = !xRecordFinite("Camera_Tweak", id, *asset, "the tweak is not run");
    eventFunc = &zCameraTweak_EventCB;
    linkArray = &asset->EventLinksNew;
}

// Builds the tweak in record units, since the stack converts on entry.
zCamTweak zCameraTweak::MakeTweak()
{
    const Sext::Camera_Tweak& r = *casset;
    zCamTweak t;
    t.priority = static_cast<float>(r.priority.get());
    t.time = r.time.get();
    t.pitch = r.pitch_adjust.get();
    t.distAdjust = r.dist_adjust.get();
    t.pivotHeight = r.pivot_height_adjust.get();
    t.FOV = r.fov_adjust.get();
    // The address of the member, not its value: a target looked up again later is seen by the
    // entry already on the stack. This object must therefore stay in place while its entry exists.
    t.target = &target;
    t.dirYaw = r.dir_adjust.yaw.get();
    t.dirYawRange = r.dir_adjust.yaw_range.get();
    t.dirPitch = r.dir_adjust.pitch.get();
    t.dirPitchRange = r.dir_adjust.pitch_range.get();
    t.rigidity = r.dir_adjust.rigidity.get();
    // The stack takes degrees: the direction towards the target converted.
    if (t.UpdateOrientationFromTarget(0, 0.0f))
    {
        t.dirYaw *= kRadToDeg;
        t.dirPitch *= kRadToDeg;
    }
    return t;
}

void zCameraTweak::DumpState(System::JsonWriter& json) const
{
    DumpTweakRecord(json, casset->priority.get(), casset->time.get());
    json.Key("target");
    json.Hex(target ? target->id : 0);
}

int zCameraTweak_EventCB(xBase*, xBase* to, uint32_t event, Sext::EventAny*)
{
    auto* tweak = static_cast<zCameraTweak*>(to);
    const bool enabled = xBaseIsEnabled(tweak);
    switch (event)
    {
    case eEventRun:
        if (enabled && !tweak->refused)
            zCameraTweakGlobal_Add(tweak->id, tweak->MakeTweak());
        break;
    case eEventStop:
        // A disabled tweak ignores this event, and disabling does not itself pop a running tweak.
        if (enabled)
            zCameraTweakGlobal_Remove(tweak->id);
        break;
    case eEventEnable: tweak->baseFlags |= XBASE_ENABLED; break;
    case eEventDisable: tweak->baseFlags &= ~XBASE_ENABLED; break;
    // Until this lookup the target is null and the tweak uses the direction from its record.
    case eEventSceneBegin: tweak->target = zSceneFindObject(tweak->casset->dir_adjust.target.Get()); break;
    case eEventDebugReset:
        // Only a tweak that was on the stack is pushed again. The removal is needed because a
        // second add by the same owner would be ignored.
        if (enabled && zCameraTweakGlobal_Remove(tweak->id))
        {
            tweak->target = zSceneFindObject(tweak->casset->dir_adjust.target.Get());
            zCameraTweakGlobal_Add(tweak->id, tweak->MakeTweak());
        }
        break;
    default: break;
    }
    return 1;
}

void zCamTweakCurve::Init(Sext::zCamTweakCurveAsset* record)
{
    xBaseInit(this, &record->base);
    asset = record;
    refused = !xRecordFinite("CamTweakCurve", id, *record, "the tweak is not run");
    eventFunc = &zCamTweakCurveEventWrapper;
    linkArray = &record->EventLinksNew;
}

// Resolves the curve and the bead targets. An id that leads to no curve entity leaves the curve
// null, and the run event then does nothing.
void zCamTweakCurve::Setup()
{
    World::EntityManager* manager = World::GetEntityManager();
    World::EntityHandleBase* handle = manager ? manager->FindHandle(asset->Curve.Get()) : nullptr;
    curve = handle ? dynamic_cast<World::CurveEntity*>(handle->entity) : nullptr;
    targetList.clear();
    // One slot per bead, so that list and beads share an index, as UpdateOrientationFromTarget
    // requires.
    for (const auto& bead : asset->BeadValues)
        targetList.push_back(zSceneFindObject(bead.dir_adjust.target.Get()));
    // This object's entry in the stack reads the new list and curve.
    for (int i = 0; i < sCamTweakCount; ++i)
    {
        zCamTweak& entry = sCamTweakList[i];
        if (entry.owner == id && entry.beadAsset)
        {
            entry.target = targetList.empty() ? nullptr : targetList.data();
            entry.curve = curve;
            entry.beadAsset = asset;
        }
    }
}

int zCamTweakCurve::HandleEvent(xBase*, uint32_t event, Sext::EventAny*)
{
    const bool enabled = xBaseIsEnabled(this);
    switch (event)
    {
    case eEventRun:
        if (curve && enabled && !refused)
        {
            zCamTweak t;
            t.priority = static_cast<float>(asset->priority.get());
            t.time = asset->time.get();
            // The entry borrows the list's storage, so any change to the list must be followed by
            // the repointing done in Setup.
            t.target = targetList.empty() ? nullptr : targetList.data();
            t.curve = curve;
            t.beadAsset = asset;
            t.UpdateFromCurve();
            zCameraTweakGlobal_Add(id, t);
        }
        break;
    case eEventStop:
        if (curve && enabled)
            zCameraTweakGlobal_Remove(id);
        break;
    case eEventEnable: baseFlags |= XBASE_ENABLED; break;
    case eEventDisable: baseFlags &= ~XBASE_ENABLED; break;
    case eEventDebugReset:
        if (World::EntityManager* manager = World::GetEntityManager())
        {
            // The record is replaced before Setup, which reads the curve id and the beads from it.
            // If none is found, the old record stays in use.
            if (auto* record = static_cast<Sext::zCamTweakCurveAsset*>(manager->FindAssetOfType(id, kType)))
            {
                asset = record;
                linkArray = &record->EventLinksNew;
                refused = !xRecordFinite("CamTweakCurve", id, *record, "the tweak is not run");
            }
        }
        Setup();
        break;
    default: break;
    }
    return 1;
}

void zCamTweakCurve::DumpState(System::JsonWriter& json) const
{
    DumpTweakRecord(json, asset->priority.get(), asset->time.get());
    json.Key("curve");
    json.Bool(curve != nullptr);
    json.Key("beads");
    json.Int(static_cast<int>(asset->BeadValues.size()));
}

int zCamTweakCurveEventWrapper(xBase* from, xBase* to, uint32_t event, Sext::EventAny* params)
{
    return static_cast<zCamTweakCurve*>(to)->HandleEvent(from, event, params);
}
