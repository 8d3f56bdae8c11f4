// Fuzzes the placed cameras' and camera tweaks' records through their readers:
// a curve camera (with beads), a point of interest, a static camera, a
// mini-game two-player camera, a camera tweak and a camera tweak curve (with
// beads). The input names the record type, how many frames to run and the
// blob, which is checked and fixed as stored records are and made live. A
// camera object then takes "Switch" and viewport 0's camera group runs it; a
// tweak takes its set-up, "Run", the frames of the tweak stack and "Stop". A
// player curve, a camera curve and a move point that the records may name are
// loaded. After each frame the group's primary must be running and the tweak
// stack must hold at most eight tweaks. (The records' floats are taken as
// stored: absurd values may place a camera at no finite point.)
//
// `fuzz_PlacedCamera --write-seeds=DIR` writes one seed of each record type
// (the curves with several beads, one bead and none) into DIR and exits.
#include "Core/x/xEvent.h"
#include "Core/x/xGlobals.h"
#include "Core/x/xMemMgr.h"
#include "Core/x/xRand.h"
#include "Engine/AssetManager/DynaMem.h"
#include "Engine/Graphics/Viewport.h"
#include "Engine/Util/RTTID.h"
#include "Engine/World/EntityManager.h"
#include "Game/Cameras/zCam.h"
#include "Game/Cameras/zCamPool.h"
#include "Game/Cameras/zCameraTweak.h"
#include "Game/Frame/zEntEvent.h"
#include "Game/Frame/zScene.h"
#include "Game/Frame/zViewport.h"
#include "Platform/OS/OS.h"
#include "Schema/RecordType.h"
#include "Shared/Assets/BigEndian.h"
#include "Tests/fixtures/ExactBlob.h"
#include "Tests/fuzz/FuzzRecords.h"
#include "Tests/fuzz/FuzzSeeds.h"
#include "Tools/Records/CurveWriter.h"
#include "Tools/Records/RecordJson.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

constexpr uint64_t kRecordUid = 0xB0;
constexpr uint64_t kPlayerCurveUid = 0xC0;
constexpr uint64_t kCameraCurveUid = 0xC1;
constexpr uint64_t kMovePointUid = 0xD0;
// The record types fed, by the input's first byte.
const char* const kTypes[] = {"CurveCamera", "binary_poi",  "Camera",
                              "MG2PCamera",  "Camera_Tweak", "CamTweakCurve"};
constexpr size_t kTypeCount = sizeof kTypes / sizeof kTypes[0];

void Fail(const char* what)
{
    std::fprintf(stderr, "placed camera fuzz: %s\n", what);
    std::abort();
}

using FuzzRecords::Record;
using FuzzRecords::Register;
using FuzzRecords::Remove;

Graphics::Viewport s_viewport{Graphics::Viewport::VIEWPORT_3D};

bool Setup()
{
    OSSetReportSink([](const char*, void*) {}, nullptr);
    xMemInit();
    Util::RTTID_TableInit();
    init_genrand(1);
    if (!Domains::DynaMemMgr::Create() || !World::CreateEntityManager())
        return false;
    zViewportGetCamera(0).camGroup.viewport = &s_viewport;
    zViewportGetCamera(0).camGroup.viewportIndex = 0;
    return true;
}

// The curves and the move point the records may name.
struct Level
{
    Level()
    {
        const Tools::CurveDesc player{{{0, 0, 0}, {0, 0, 10}, {0, 0, 20}}, false};
        const Tools::CurveDesc camera{{{-8, 4, 0}, {-8, 4, 10}, {-8, 4, 20}}, false};
        handles.push_back(Register(kPlayerCurveUid, "Curve", Record("Curve", Tools::CurveRecord(player, "player"))));
        handles.push_back(Register(kCameraCurveUid, "Curve", Record("Curve", Tools::CurveRecord(camera, "camera"))));
        handles.push_back(Register(kMovePointUid, "MovePoint",
                                   Record("MovePoint", {{"base", {{"id", kMovePointUid}, {"baseFlags", 1}}},
                                                        {"Pos", {{"x", 3}, {"y", 0}, {"z", 12}}}})));
        for (World::EntityHandleBase* handle : handles)
        {
            if (!handle)
                Fail("a record written by the tools was refused");
            handle->Activate();
        }
    }
    ~Level()
    {
        for (auto it = handles.rbegin(); it != handles.rend(); ++it)
            Remove(*it);
    }
    std::vector<World::EntityHandleBase*> handles;
};

void Send(xBase* to, uint32_t event, bool withParams)
{
    unsigned char params[8] = {};
    Endian::StoreBig(params, int32_t(1));
    zEntEvent(nullptr, 0, to, event, withParams ? reinterpret_cast<Sext::EventAny*>(params) : nullptr,
              withParams ? 8u : 0u, FE_NO);
}

nlohmann::json Header()
{
    return {{"id", kRecordUid}, {"baseFlags", 1}};
}

nlohmann::json CurveBeads(int count)
{
    nlohmann::json beads = nlohmann::json::array();
    for (int i = 0; i < count; ++i)
    {
        const float u = count > 1 ? float(i) / float(count - 1) : 0.5f;
        beads.push_back({{"PlayerU", u},
                         {"CameraU", u},
                         {"Property", {{"DistanceScale", i % 2 ? 0.0f : 1.5f}, {"LeadOffset", i - 1.0f}}}});
    }
    return beads;
}

nlohmann::json TweakBeads(int count)
{
    nlohmann::json beads = nlohmann::json::array();
    for (int i = 0; i < count; ++i)
        beads.push_back({{"u", count > 1 ? float(i) / float(count - 1) : 0.0f},
                         {"pitch_adjust", 5.0f * i},
                         {"dir_adjust", {{"yaw_range", 180}, {"pitch_range", 90}, {"target", i ? kMovePointUid : 0}}}});
    return beads;
}

void WriteSeeds(FuzzSeedWriter& writer)
{
    auto curve = [&](const char* camType, int beads) {
        nlohmann::json r = {{"base", Header()},
                            {"CamType", camType},
                            {"NumCurvesType", "TwoCurve"},
                            {"TwoCurve",
                             {{"Curve1", kPlayerCurveUid}, {"Curve2", kCameraCurveUid}, {"BeadValues", CurveBeads(beads)}}},
                            {"UsePitchLimits", beads % 2 == 1},
                            {"PitchUpLimit", 10},
                            {"PitchDownLimit", 20}};
        if (std::string(camType) == "CurveRail")
            r["CurveRail"] = {{"LookCurve", 50}};
        return Record("CurveCamera", r);
    };
    const struct
    {
        const char* name;
        uint8_t type;
        std::vector<uint8_t> blob;
    } seeds[] = {
        {"railThreeBeads", 0, curve("CurveRail", 3)},
        {"poiCurveOneBead", 0, curve("CurvePOI", 1)},
        {"railNoBeads", 0, curve("CurveRail", 0)},
        {"pointOfInterest", 1,
         Record("binary_poi", {{"base", Header()},
                               {"mTargetID", kMovePointUid},
                               {"mTargetRadiusScale", 2},
                               {"mDistanceScale", 1},
                               {"mNearWallScale", 1},
                               {"mFarWallScale", 1}})},
        {"staticTargeted", 2,
         Record("Camera", {{"base", Header()},
                           {"TargetMode", "Targeted"},
                           {"Targeted", {{"target", kMovePointUid}}},
                           {"pos", {{"x", 0}, {"y", 3}, {"z", -5}}},
                           {"fov", 60}})},
        {"miniGame", 3, Record("MG2PCamera", {{"base", Header()}, {"pos", {{"x", 0}, {"y", 5}, {"z", -6}}}, {"FOV", 50}})},
        {"tweak", 4,
         Record("Camera_Tweak", {{"base", Header()},
                                 {"priority", 3},
                                 {"time", 0.25},
                                 {"pitch_adjust", 10},
                                 {"dir_adjust", {{"target", kMovePointUid}, {"yaw_range", 20}, {"pitch_range", 90}}}})},
        {"tweakCurve", 5,
         Record("CamTweakCurve",
                {{"base", Header()}, {"priority", 2}, {"time", 0.5}, {"Curve", kPlayerCurveUid}, {"BeadValues", TweakBeads(3)}})},
    };
    for (const auto& seed : seeds)
    {
        std::vector<uint8_t> bytes = {seed.type, 12};
        bytes.insert(bytes.end(), seed.blob.begin(), seed.blob.end());
        writer.Write(seed.name, bytes);
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    FuzzWriteSeedsOnRequest(*argc, *argv, WriteSeeds);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool ready = Setup();
    static zScene* scene = new zScene;
    if (!ready || size < 3)
        return 0;
    const char* type = kTypes[data[0] % kTypeCount];
    const int frames = data[1] % 32;
    const std::vector<uint8_t> blob(data + 2, data + size);

    xglobals->sceneCur = scene;
    const int level = xMemPushBase();
    {
        Level loaded;
        zCam& manager = zViewportGetCamera(0);
        manager.SceneEnter(*scene);
        manager.zCamSceneSetup();
        zCameraTweakGlobal_Reset();
        World::EntityHandleBase* handle = Register(kRecordUid, type, blob);
        if (handle)
        {
            handle->Activate();
            xBase* object = xBaseFromEntity(handle->entity);
            if (object)
            {
                if (auto* curve = dynamic_cast<zCamTweakCurve*>(object))
                    curve->Setup();
                Send(object, eEventSceneBegin, false);
                Send(object, zCam::kEventSwitch, true);
                Send(object, eEventRun, false);
            }
            for (int frame = 0; frame < frames; ++frame)
            {
                manager.cameraLookAt = manager.cameraPlayersMidpoint = {0, 0, float(frame)};
                manager.zCamUpdate(1.0f / 30);
                const xCamGroup& group = manager.camGroup;
                if (!group.primary || !(group.primary->flags & XCAM_STARTED))
                    Fail("the group has no running primary camera");
                if (zCameraTweakNS::StackCount() > zCameraTweakNS::kMaxTweaks)
                    Fail("the tweak stack holds more than eight tweaks");
            }
            if (object)
                Send(object, eEventStop, false);
        }
        zCameraTweakGlobal_Reset();
        manager.SceneExit();
        Remove(handle);
    }
    xMemPopBase(level);
    xglobals->sceneCur = nullptr;
    return 0;
}
