// The camera tweaks: one global stack of at most eight tweaks, sorted by
// descending priority, whose top is in force. A tweak offsets the follow
// camera's pitch, distance, pivot height and field of view and may prefer a
// view direction (towards a target object, or along a curve's beads). Whenever
// the top changes every value blends linearly, over the new top's time (the
// removed top's when it goes), from the values reached to the new ones; the
// cameras read only the blended current values. The placed "Camera Tweak" and
// "Camera Tweak Curve" objects push and pop their tweaks on "Run" and "Stop".
// Angles are radians once a tweak is in the stack; records hold degrees.
#pragma once

#include "Core/x/xBase.h"
#include "Core/x/xVec3.h"
#include "Schema/Sext/Cameras.h"

#include <cstdint>
#include <vector>

namespace World {
class CurveEntity;
}

namespace zCameraTweakNS {

constexpr int kMaxTweaks = 8;
// The forced default's owner.
constexpr uint64_t kForcedDefaultOwner = ~uint64_t(0);

struct zCamTweak
{
    // The curve tweak's values at the players' place along its curve (pitch,
    // FOV and ranges converted to radians); nothing without a curve or beads.
    void UpdateFromCurve();
    // The preferred direction towards the target object(s): `bead` > 0 blends
    // the directions of beads bead - 1 and bead by t (a bead without an object
    // takes its stored angles); otherwise towards the tweak's one target
    // object, false (nothing changed) when it has none.
    bool UpdateOrientationFromTarget(int bead, float t);
    // The position of an NPC, move point, platform or simple object; any other
    // object leaves `out` unchanged and answers false.
    static bool GetTargetPosition(xBase* object, xVec3& out);

    uint64_t owner = 0; // kForcedDefaultOwner for the forced default
    float priority = 0.0f;
    float time = 0.0f; // blend time, seconds
    float pitch = 0.0f;
    float distAdjust = 0.0f;
    float pivotHeight = 0.0f;
    float FOV = 0.0f;
    // A placed tweak's own target slot, or a curve tweak's target list (one
    // entry a bead); null for none.
    xBase** target = nullptr;
    float dirYaw = 0.0f;
    float dirYawRange = 0.0f; // pi: no yaw preference
    float dirPitch = 0.0f;
    float dirPitchRange = 0.0f; // pi / 2: no pitch preference
    float rigidity = 0.0f;
    World::CurveEntity* curve = nullptr;
    const Sext::zCamTweakCurveAsset* beadAsset = nullptr;
};

// True from a change of the tweak in force until its blend has run out.
extern bool tweakChanged;
// The neutral tweak the follow camera forces while the hero aims, and how many
// requests hold it.
extern zCamTweak forcedDefault;
extern uint32_t forcedDefaultCount;

// A yaw range of pi (or pitch range of pi / 2) means no preference.
bool isDirYawActive(float range);
bool isDirPitchActive(float range);

// The stack, index 0 in force.
int StackCount();
const zCamTweak& StackEntry(int index);
// The blend's weight of the values it started from (1 at its start, 0 once
// run out) and its time in seconds.
float BlendWeight();
float BlendTime();

} // namespace zCameraTweakNS

// The nine channels: [0] the value blended to, [1] the value the blend started
// from, and the current blended value the cameras read. Pitch and FOV are
// offsets in radians; distance and pivot height offsets in world units; the
// preferred yaw and pitch, their ranges (radians) and the rigidity.
extern float sCamTweakPitch[2], sCamTweakPitchCur;
extern float sCamTweakDistAdj[2], sCamTweakDistAdjCur;
extern float sCamTweakPivotHeight[2], sCamTweakPivotHeightCur;
extern float sCamTweakFOV[2], sCamTweakFOVCur;
extern float sCamTweakDirYaw[2], sCamTweakDirYawCur;
extern float sCamTweakDirYawRange[2], sCamTweakDirYawRangeCur;
extern float sCamTweakDirPitch[2], sCamTweakDirPitchCur;
extern float sCamTweakDirPitchRange[2], sCamTweakDirPitchRangeCur;
extern float sCamTweakDirRigidity[2], sCamTweakDirRigidityCur;

// Game start-up: the same as the reset.
void zCameraTweakGlobal_Init();
// Scene initialisation and reset: the stack emptied, the forced default
// released, every channel neutral, tweakChanged set.
void zCameraTweakGlobal_Reset();
// Adds `tweak` (record units: degrees) for `owner`: nothing when the owner has
// an entry already or the stack is full. Among equal priorities the newest
// goes on top. A new top starts a blend.
void zCameraTweakGlobal_Add(uint64_t owner, const zCameraTweakNS::zCamTweak& tweak);
// Removes the owner's entry; false when it has none. Removing the top starts a
// blend, over the removed tweak's time, to the next one (or the defaults).
bool zCameraTweakGlobal_Remove(uint64_t owner);
// dt in seconds: curve and target tweaks refresh the top's values; the blend
// advances.
void zCameraTweakGlobal_Update(float dt);

// Nested requests for the neutral tweak on top of every other (the follow
// camera's aiming): on adds it with the first request, off removes it with
// the last.
void zCameraTweakGlobal_ForceDefault(bool force);
bool zCameraTweakGlobal_IsForcedDefault();
// The position of the object the tweak in force makes the camera face (for a
// curve tweak its first bead's); false when none does.
bool zCameraTweakGlobal_GetFirstTargetPosition(xVec3& position);
// The preferred yaw (or pitch) in force, the range around it left free and
// the rigidity of the turn; false when the range means no preference.
bool zCameraTweakGlobal_GetDirectionYaw(float& yaw, float& range, float& rigidity);
bool zCameraTweakGlobal_GetDirectionPitch(float& pitch, float& range, float& rigidity);

// A placed "Camera Tweak" (type Camera_Tweak).
class zCameraTweak : public World::xOGEntity
{
public:
    static constexpr uint32_t kType = 202;

    explicit zCameraTweak(World::EntityHandleBase* handle) : xOGEntity(handle) {}
    void Init(Sext::Camera_Tweak* asset);
    // The tweak "Run" adds: the record's values, towards the target when it is
    // found.
    zCameraTweakNS::zCamTweak MakeTweak();
    void DumpState(System::JsonWriter& json) const override;

    Sext::Camera_Tweak* casset = nullptr;
    xBase* target = nullptr; // the object named by dir_adjust.target
    bool refused = false;    // a value of the record is no finite number: "Run" adds nothing
};

// A placed "Camera Tweak Curve" (type CamTweakCurve).
class zCamTweakCurve : public World::xOGEntity
{
public:
    static constexpr uint32_t kType = 203;

    explicit zCamTweakCurve(World::EntityHandleBase* handle) : xOGEntity(handle) {}
    void Init(Sext::zCamTweakCurveAsset* record);
    // The curve entity and one target object (or none) a bead; the list made
    // at an earlier set-up is replaced.
    void Setup();
    int HandleEvent(xBase* from, uint32_t event, Sext::EventAny* params);
    void DumpState(System::JsonWriter& json) const override;

    Sext::zCamTweakCurveAsset* asset = nullptr;
    World::CurveEntity* curve = nullptr;
    bool refused = false; // a value of the record is no finite number: "Run" adds nothing
    std::vector<xBase*> targetList; // one entry a bead
};

int zCameraTweak_EventCB(xBase* from, xBase* to, uint32_t event, Sext::EventAny* params);
int zCamTweakCurveEventWrapper(xBase* from, xBase* to, uint32_t event, Sext::EventAny* params);
