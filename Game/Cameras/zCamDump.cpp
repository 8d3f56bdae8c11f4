// The state dump's "cameras" section: for each viewport its camera group (the
// primary camera's owner and kind, the busy blend cameras with their source,
// destination and bias, the final matrix, the field of view, the shake), the
// manager's look-at point and camera input, its follow camera's placement
// (basis, goal, rest, vertical offset, aiming, occlusion, last cut, locked
// enemy); how many cameras each placed cameras' pool holds and how many of
// them run, with each slot's owner object; and the camera-tweak stack (each
// tweak's owner, priority and values) with the blend and the channels' current
// values.
#include "Engine/System/StateDump.h"
#include "Game/Cameras/xCamBlend.h"
#include "Game/Cameras/xCamGroup.h"
#include "Game/Cameras/zCam.h"
#include "Game/Cameras/zCamFollow.h"
#include "Game/Cameras/zCamPool.h"
#include "Game/Cameras/zCameraTweak.h"
#include "Game/Frame/zViewport.h"

namespace {

// The tests run in order and the first match wins, so a transient camera reports "blend" whatever
// else it is, and a spline or two-player camera keeps that name even when its owner is the default
// one.
const char* CameraKind(xCam& cam)
{
    if (cam.flags & XCAM_TRANSIENT)
        return "blend";
    if (cam.IsSplineCam())
        return "spline";
    if (cam.Is2PlayerCam())
        return "two-player";
    if (cam.owner == kCamOwnerDefault)
        return "default";
    return "camera";
}

// Written as a bare array in x, y, z order, without keys.
void DumpVec3(System::JsonWriter& json, const xVec3& v)
{
    json.BeginArray();
    for (float f : {v.x, v.y, v.z})
        json.Float(f);
    json.EndArray();
}

// Expects a blend that is in use; DumpViewport filters out the others. Either end of the blend may
// be missing, and its owner is then written as 0.
void DumpBlend(System::JsonWriter& json, xCamBlend& blend)
{
    json.BeginObject();
    json.Key("source");
    json.Hex(blend.src ? blend.src->owner : 0);
    json.Key("destination");
    json.Hex(blend.dst ? blend.dst->owner : 0);
    json.Key("bias");
    // The bias pointer may aim at the blend's own timer, which comparing addresses detects. Only
    // then are time and blendTime written, so a reader must not expect those two keys for "path"
    // or "none".
    if (blend.bias == &blend.timeBias)
    {
        json.String("time");
        json.Key("time");
        json.Float(blend.timeBias.time);
        json.Key("blendTime");
        json.Float(blend.timeBias.blendTime);
    }
    else
        json.String(blend.bias ? "path" : "none");
    json.Key("weight");
    // The weight is asked of whichever bias is attached; a blend without one reports 0.
    json.Float(blend.bias ? blend.bias->GetBias() : 0.0f);
    json.Key("transition");
    // The blend's own transition wins. When it is 0 the destination camera's is used, and 0 is
    // written if there is no destination either.
    json.Hex(blend.transitionID ? blend.transitionID : (blend.dst ? blend.dst->transitionID : 0));
    json.EndObject();
}

// Writes the polar form only: the pivot with distance and the two angles. The Cartesian loc that
// the follow camera also keeps in a basis is left out.
void DumpBasis(System::JsonWriter& json, const zCamBasis& basis)
{
    json.BeginObject();
    json.Key("origin");
    DumpVec3(json, basis.origin);
    json.Key("dist");
    json.Float(basis.dist);
    json.Key("theta");
    json.Float(basis.theta);
    json.Key("phi");
    json.Float(basis.phi);
    json.EndObject();
}

void DumpFollow(System::JsonWriter& json, const zCamFollow& camera)
{
    json.BeginObject();
    json.Key("targets");
    json.Int(camera.targetCount);
    json.Key("basis");
    DumpBasis(json, camera.basis);
    json.Key("goal");
    DumpBasis(json, camera.goalBasis);
    json.Key("rest");
    json.BeginObject();
    json.Key("dist");
    json.Float(camera.restConfig.dist);
    json.Key("phi");
    json.Float(camera.restConfig.phi);
    json.EndObject();
    // Read from restConfig like the two values above, but written beside the "rest" object and not
    // inside it.
    json.Key("vOffset");
    json.Float(camera.restConfig.vOffset);
    json.Key("aimingMode");
    json.Int(camera.aimingMode);
    json.Key("occlusion");
    json.BeginObject();
    json.Key("occluded");
    json.Bool(camera.wasOccluded);
    json.Key("heldFarOut");
    json.Bool(camera.distOccludeOn);
    json.Key("timer");
    json.Float(camera.occludeTimer);
    json.Key("collisionBits");
    // A bit set, hence hex. The follow camera's update_goal treats the view as clear when the low
    // five bits are all zero.
    json.Hex(camera.lastCollisionBitmap);
    json.EndObject();
    json.Key("lastCutAngle");
    json.Float(camera.lastCutAngle);
    json.Key("lockedEnemy");
    // Zero means that no enemy is locked.
    json.Hex(camera.lastNPCLocked);
    json.EndObject();
}

void DumpViewport(System::JsonWriter& json, zCam& manager)
{
    xCamGroup& group = manager.camGroup;
    json.BeginObject();
    json.Key("created");
    json.Bool(group.isCreated);
    json.Key("primary");
    // A group without a primary camera still gets the key, with null as its value, so the section
    // keeps the same shape.
    if (group.primary)
    {
        json.BeginObject();
        json.Key("owner");
        json.Hex(group.primary->owner);
        json.Key("kind");
        json.String(CameraKind(*group.primary));
        json.Key("flags");
        json.Hex(static_cast<uint32_t>(group.primary->flags));
        json.EndObject();
    }
    else
        json.Null();
    json.Key("blends");
    json.BeginArray();
    for (xCamBlend* blend : group.blend_cam)
    {
        // Empty slots and blends without a group are skipped, so a position in the written array
        // does not tell which slot the blend sits in.
        if (blend && blend->group)
            DumpBlend(json, *blend);
    }
    json.EndArray();
    json.Key("matrix");
    json.BeginArray();
    // Four arrays of three floats in the order left, up, at, pos. The matrix's flags and padding
    // are not written.
    for (const xVec3* row : {&group.mat.left, &group.mat.up, &group.mat.at, &group.mat.pos})
        DumpVec3(json, *row);
    json.EndArray();
    json.Key("fov");
    json.Float(group.fov);
    json.Key("shake");
    json.BeginObject();
    json.Key("active");
    json.Bool(group.shake.isActive);
    json.Key("elapsed");
    json.Float(group.shake.elapsedTime);
    json.Key("maxTime");
    json.Float(group.shake.maxTime);
    json.EndObject();
    json.Key("cameraLookAt");
    DumpVec3(json, manager.cameraLookAt);
    json.Key("analog");
    json.BeginArray();
    json.Float(group.analog.x);
    json.Float(group.analog.y);
    json.EndArray();
    json.Key("follow");
    // The follow camera is optional for a manager; null stands for its absence.
    if (manager.follow_cam)
        DumpFollow(json, *manager.follow_cam);
    else
        json.Null();
    json.EndObject();
}

// The nine channels' values, as a tweak holds them or as the cameras read them.
void DumpChannels(System::JsonWriter& json, const float (&values)[9])
{
    // The names are matched to the values by index alone. Both lists that DumpTweaks passes must
    // keep this order, and a new channel needs a change here, in the array size, in the loop bound
    // and in both lists.
    static const char* const kNames[] = {"pitch",         "distAdjust",    "pivotHeight",
                                         "fov",           "dirYaw",        "dirYawRange",
                                         "dirPitch",      "dirPitchRange", "rigidity"};
    json.BeginObject();
    for (int i = 0; i < 9; ++i)
    {
        json.Key(kNames[i]);
        json.Float(values[i]);
    }
    json.EndObject();
}

void DumpTweaks(System::JsonWriter& json)
{
    using namespace zCameraTweakNS;
    json.BeginObject();
    json.Key("changed");
    json.Bool(tweakChanged);
    json.Key("blendWeight");
    json.Float(BlendWeight());
    json.Key("blendTime");
    json.Float(BlendTime());
    json.Key("forcedDefault");
    json.Int(static_cast<int>(forcedDefaultCount));
    json.Key("current");
    // The braced list becomes a temporary array that lives until the call returns, which is long
    // enough because DumpChannels writes the values at once.
    DumpChannels(json, {sCamTweakPitchCur, sCamTweakDistAdjCur, sCamTweakPivotHeightCur, sCamTweakFOVCur,
                        sCamTweakDirYawCur, sCamTweakDirYawRangeCur, sCamTweakDirPitchCur, sCamTweakDirPitchRangeCur,
                        sCamTweakDirRigidityCur});
    json.Key("stack");
    json.BeginArray();
    // Entries are written in stack index order, not sorted by the priority that each one carries.
    for (int i = 0; i < StackCount(); ++i)
    {
        const zCamTweak& t = StackEntry(i);
        json.BeginObject();
        json.Key("owner");
        json.Hex(t.owner);
        json.Key("priority");
        json.Float(t.priority);
        json.Key("time");
        json.Float(t.time);
        json.Key("curve");
        // Only the presence of a curve is recorded, not its contents.
        json.Bool(t.curve != nullptr);
        json.Key("values");
        DumpChannels(json, {t.pitch, t.distAdjust, t.pivotHeight, t.FOV, t.dirYaw, t.dirYawRange, t.dirPitch,
                            t.dirPitchRange, t.rigidity});
        json.EndObject();
    }
    json.EndArray();
    json.EndObject();
}

// Writes one object with the keys viewports, pools and tweaks. Each Begin call must meet its End
// call on the same path, since the helpers write into the same open object.
void CamerasDumpState(System::JsonWriter& json)
{
    json.BeginObject();
    json.Key("viewports");
    json.BeginArray();
    for (int i = 0; i < zViewportNS::kViewportCount; ++i)
        DumpViewport(json, zViewportGetCamera(i));
    json.EndArray();
    json.Key("pools");
    json.BeginArray();
    // The table's order is the output order. A pool shows up in the dump only if it has a row
    // here.
    const struct
    {
        const char* name;
        zCamPoolBase* pool;
    } pools[] = {{"curveRail", &zCamPools::sCamCurveRailPool}, {"curvePOI", &zCamPools::sCamCurvePOIPool},
                 {"POI", &zCamPools::POICamPool},              {"fixed", &zCamPools::FixedCamPool},
                 {"drivable", &zCamPools::DrivableCamPool},    {"miniGame2P", &zCamPools::mg2pCamPool}};
    for (const auto& entry : pools)
    {
        // The running cameras are counted in a pass of their own because the total is written
        // ahead of the slots. Three slots of which two have XCAM_STARTED set give "started" 2.
        int started = 0;
        for (int i = 0; i < entry.pool->mNumCameras; ++i)
            started += (entry.pool->mCameras[i]->flags & XCAM_STARTED) ? 1 : 0;
        json.BeginObject();
        json.Key("name");
        json.String(entry.name);
        json.Key("cameras");
        json.Int(entry.pool->mNumCameras);
        json.Key("started");
        json.Int(started);
        // Each slot's camera: the placed object that owns it and whether it runs.
        json.Key("slots");
        json.BeginArray();
        for (int i = 0; i < entry.pool->mNumCameras; ++i)
        {
            // Slots below mNumCameras are expected to hold a camera, running or not.
            const xCam& cam = *entry.pool->mCameras[i];
            json.BeginObject();
            json.Key("owner");
            json.Hex(cam.owner);
            json.Key("started");
            json.Bool((cam.flags & XCAM_STARTED) != 0);
            json.EndObject();
        }
        json.EndArray();
        json.EndObject();
    }
    json.EndArray();
    json.Key("tweaks");
    DumpTweaks(json);
    json.EndObject();
}

// Constructed during static initialisation with the section's name and its writer; nothing else in
// this file calls CamerasDumpState.
const System::StateDumpSection s_camerasDumpSection("cameras", CamerasDumpState);

} // namespace
