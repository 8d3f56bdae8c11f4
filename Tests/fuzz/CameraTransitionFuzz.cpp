// Fuzzes "Camera Transition" records and start-orientation records through the
// cameras' readers. The input gives a transition blob (checked and fixed as
// stored records are, then made live), the viewport its "Camera Transition
// Begin" names, how many frames viewport 0's camera group then runs, and a
// second blob with the type it is registered as (a Direction, a Counter or a
// transition), which the camera manager is asked to take its start
// orientation from. A placed fixed camera, a curve and a trigger volume that
// holds every point are loaded, so that timed blends, cuts, curve blends and
// their end events all run. After the frames the group must still have a
// running primary camera, and every busy blend camera a source and a
// destination.
//
// `fuzz_CameraTransition --write-seeds=DIR` writes seed inputs (a timed blend
// to the placed camera, a cut, a blend back to the default camera, a curve
// transition, begin events naming viewports 0, 1 and 9, and orientation
// records of each type) into DIR and exits.
#include "Core/x/xGlobals.h"
#include "Core/x/xMemMgr.h"
#include "Core/x/xRand.h"
#include "Engine/AssetManager/DynaMem.h"
#include "Engine/Graphics/Viewport.h"
#include "Engine/Util/RTTID.h"
#include "Engine/World/EntityManager.h"
#include "Game/Cameras/xCamTransition.h"
#include "Game/Cameras/zCam.h"
#include "Game/Cameras/zCamFollow.h"
#include "Game/Frame/zEntEvent.h"
#include "Game/Frame/zScene.h"
#include "Game/Frame/zViewport.h"
#include "Game/Services/zGameServices.h"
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
#include <vector>

namespace {

constexpr uint64_t kTransitionUid = 0xB0;
constexpr uint64_t kCurveUid = 0xC0;
constexpr uint64_t kPlacedUid = 0xD0;
constexpr uint64_t kVolumeUid = 0xD1;
constexpr uint64_t kOrientationUid = 0xE0;
constexpr uint32_t kFixedCameraType = 70;
constexpr uint32_t kDirectionType = 99;
constexpr uint32_t kBegin = 0x7C2B3753;
const char* const kOrientationTypes[] = {"Direction", "Counter", "transition_time"};

void Fail(const char* what)
{
    std::fprintf(stderr, "camera transition fuzz: %s\n", what);
    std::abort();
}

// Every point lies inside every trigger volume.
class Inside : public zGameWorldStandIn
{
public:
    bool TriggerContains(xBase*, const xVec3&) override { return true; }
};

// The placed camera's runtime camera: still at (3, 1, 4).
class Placed : public xCam
{
public:
    void update(xScene&, float) override
    {
        mat = {{{1, 0, 0}, 0, {0, 1, 0}, 0, {0, 0, 1}, 0}, {3, 1, 4}, 0};
        coll_mat = mat;
    }
};

Placed s_placed;

bool ActivatePlaced(xBase* camera, int viewport, const xCamTransitionParams& params, bool)
{
    s_placed.owner = camera->id;
    return zViewportGetCamera(viewport).camGroup.transition_to(s_placed, &params, false, false);
}

// Input: viewport byte (signed), frame count byte, transition length (2 bytes,
// big-endian), the transition, an orientation type byte, the orientation blob.
struct Input
{
    int32_t viewport = 0;
    int frames = 0;
    std::vector<uint8_t> transition;
    uint8_t orientationType = 0;
    std::vector<uint8_t> orientation;
};

bool Decode(const uint8_t* data, size_t size, Input& in)
{
    if (size < 5)
        return false;
    in.viewport = int8_t(data[0]);
    in.frames = data[1] % 32;
    const size_t length = (size_t(data[2]) << 8) | data[3];
    size_t at = 4;
    const size_t take = std::min(length, size - at);
    in.transition.assign(data + at, data + at + take);
    at += take;
    if (at < size)
        in.orientationType = data[at++];
    in.orientation.assign(data + at, data + size);
    return true;
}

std::vector<uint8_t> Encode(const Input& in)
{
    std::vector<uint8_t> bytes = {uint8_t(int8_t(in.viewport)), uint8_t(in.frames),
                                  uint8_t(in.transition.size() >> 8), uint8_t(in.transition.size())};
    bytes.insert(bytes.end(), in.transition.begin(), in.transition.end());
    bytes.push_back(in.orientationType);
    bytes.insert(bytes.end(), in.orientation.begin(), in.orientation.end());
    return bytes;
}

using FuzzRecords::Record;
using FuzzRecords::Register;
using FuzzRecords::Remove;

Graphics::Viewport s_viewport{Graphics::Viewport::VIEWPORT_3D};
Inside s_inside;

bool Setup()
{
    OSSetReportSink([](const char*, void*) {}, nullptr);
    xMemInit();
    Util::RTTID_TableInit();
    init_genrand(1);
    if (!Domains::DynaMemMgr::Create() || !World::CreateEntityManager())
        return false;
    g_game.world = &s_inside;
    xCamTransitionSetActivation(kFixedCameraType, ActivatePlaced);
    zViewportGetCamera(0).camGroup.viewport = &s_viewport;
    zViewportGetCamera(0).camGroup.viewportIndex = 0;
    return true;
}

// The loaded level the transitions refer to: a placed camera, a trigger
// volume and a curve.
struct Level
{
    Level()
    {
        const Tools::CurveDesc line{{{0, 0, 0}, {0, 0, 5}, {0, 0, 10}}, false};
        handles.push_back(Register(kCurveUid, "Curve", Record("Curve", Tools::CurveRecord(line, "line"))));
        for (uint64_t uid : {kPlacedUid, kVolumeUid})
            handles.push_back(Register(uid, "Counter", Record("Counter", {{"base", {{"id", uid}, {"baseFlags", 1}}}})));
        for (World::EntityHandleBase* handle : handles)
        {
            if (!handle)
                Fail("a record written by the tools was refused");
            handle->Activate();
        }
        if (xBase* placed = xBaseFromEntity(handles[1]->entity))
            placed->baseType = kFixedCameraType;
    }
    ~Level()
    {
        for (auto it = handles.rbegin(); it != handles.rend(); ++it)
            Remove(*it);
    }
    std::vector<World::EntityHandleBase*> handles;
};

void CheckGroup(const xCamGroup& group)
{
    if (!group.primary || !(group.primary->flags & XCAM_STARTED))
        Fail("the group has no running primary camera");
    for (const xCamBlend* blend : group.blend_cam)
    {
        if (blend && blend->group && (!blend->src || !blend->dst))
            Fail("a busy blend camera without its two cameras");
    }
}

void WriteSeeds(FuzzSeedWriter& writer)
{
    auto links = [] {
        return nlohmann::json{{"EventLinksArray",
                               {{{"srcEvent", {{"event", "Camera Transition Done"}}},
                                 {"dstEvent", {{"event", "Camera Transition Begin"}}},
                                 {"dstAssetID", kVolumeUid}}}}};
    };
    auto timed = [&](float seconds, bool follow) {
        nlohmann::json record = {{"base", {{"id", kTransitionUid}, {"baseFlags", 1}}},
                                 {"mType", "Time"},
                                 {"Time", {{"mTime", seconds}}},
                                 {"EventLinksNew", links()}};
        if (follow)
            record["destType"] = "eDestCamTypeFollow";
        else
            record.update({{"destType", "eDestCamTypeDestination"}, {"Destination", {{"mDestCameraID", kPlacedUid}}}});
        return Record("transition_time", record);
    };
    const nlohmann::json curve = {
        {"base", {{"id", kTransitionUid}, {"baseFlags", 1}}},
        {"mType", "Curve"},
        {"CurveTransition", {{"mSrcCameraID", kPlacedUid}, {"mCurveID", kCurveUid}, {"mTriggerID", kVolumeUid}}},
        {"destType", "eDestCamTypeDestination"},
        {"Destination", {{"mDestCameraID", kVolumeUid}}},
        {"EventLinksNew", links()}};
    const std::vector<uint8_t> direction =
        Record("Direction", {{"base", {{"id", kOrientationUid}, {"baseFlags", 1}}},
                             {"direction", {{"yaw", 0.5}, {"pitch", 0.25}, {"roll", 0}}}});
    const std::vector<uint8_t> counter =
        Record("Counter", {{"base", {{"id", kOrientationUid}, {"baseFlags", 1}}}, {"Value", 7}});
    const struct
    {
        const char* name;
        Input input;
    } seeds[] = {
        {"timedBlend", {1, 12, timed(0.5f, false), 0, direction}},
        {"cut", {0, 3, timed(0.0f, false), 1, counter}},
        {"backToDefault", {1, 8, timed(0.25f, true), 0, direction}},
        {"curve", {1, 20, Record("transition_time", curve), 2, timed(0.5f, false)}},
        {"pastTheViewports", {9, 4, timed(0.5f, false), 1, direction}},
    };
    for (const auto& seed : seeds)
        writer.Write(seed.name, Encode(seed.input));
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
    Input in;
    if (!ready || !Decode(data, size, in))
        return 0;

    xglobals->sceneCur = scene;
    const int level = xMemPushBase();
    {
        Level loaded;
        zCam& manager = zViewportGetCamera(0);
        manager.SceneEnter(*scene);
        manager.zCamSceneSetup();
        xCamGroup& group = manager.camGroup;

        World::EntityHandleBase* transitionHandle = Register(kTransitionUid, "transition_time", in.transition);
        if (transitionHandle)
        {
            transitionHandle->Activate();
            if (xBase* object = xBaseFromEntity(transitionHandle->entity))
            {
                auto* transition = static_cast<xCamTransition*>(object);
                (void)transition->IsCut();
                xCamTransitionParams params;
                transition->GetParams(params);
                unsigned char begin[4];
                Endian::StoreBig(begin, in.viewport);
                zEntEvent(nullptr, 0, transition, kBegin, reinterpret_cast<Sext::EventAny*>(begin), sizeof begin, FE_NO);
            }
        }
        for (int frame = 0; frame < in.frames; ++frame)
        {
            manager.cameraLookAt = {0, 0, float(frame % 12)};
            manager.zCamUpdate(0.1f);
            CheckGroup(group);
        }

        const char* type = kOrientationTypes[in.orientationType % 3];
        World::EntityHandleBase* orientation = Register(kOrientationUid, type, in.orientation);
        const uint32_t before = manager.follow_cam->resetComponents;
        manager.follow_cam->resetComponents = 0;
        manager.zCamSetStartOrientation(kOrientationUid);
        manager.zCamSetStartOrientation(0xFFFF);
        const bool isDirection = orientation && orientation->typeID == kDirectionType;
        if (!isDirection && manager.follow_cam->resetComponents != 0)
            Fail("a start orientation taken from a record that is not a Direction");
        manager.follow_cam->resetComponents = before;

        manager.SceneExit();
        Remove(orientation);
        Remove(transitionHandle);
    }
    xMemPopBase(level);
    xglobals->sceneCur = nullptr;
    return 0;
}
