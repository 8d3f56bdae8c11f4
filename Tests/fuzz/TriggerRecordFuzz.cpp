// Fuzzes the records of triggers, polygonal volumes, checkpoints and portals
// through their readers. The input names the record type, two points and the
// flag and path the save state holds for a resumed game, then the blob, which
// is checked and fixed as stored records are and made live beside a polygonal
// volume, a direction and a trigger it may name:
// - a polygonal volume is set up, reset and debug-reset, and asked the point
//   test at both points and the segment test between them;
// - a shape or entity trigger finds its volume with the scene's list, answers
//   the point test and the players' segment test, direction and reply-link
//   questions, is reset, debug-reset and (an entity trigger) set up and updated;
// - a checkpoint is chosen at the scene's start, activated, reset and saved;
// - a portal takes "TeleportResumeGame" with the saved path and "Teleport
//   Player"; the pending path must then be a terminated path of fewer than 34
//   characters.
//
// `fuzz_TriggerRecord --write-seeds=DIR` writes one seed of each record type
// (a volume of four corners and one of none, a box, sphere, cylinder, circle
// and polygon trigger, an entity trigger, a checkpoint and two portals, one
// with a saved path and one without) into DIR and exits.
#include "Core/x/xEvent.h"
#include "Core/x/xGlobals.h"
#include "Core/x/xMemMgr.h"
#include "Core/x/xSerial.h"
#include "Engine/AssetManager/DynaMem.h"
#include "Engine/Util/FourCC.h"
#include "Engine/Util/RTTID.h"
#include "Engine/World/EntityManager.h"
#include "Game/Frame/zEntEvent.h"
#include "Game/Frame/zGlobals.h"
#include "Game/Frame/zSaveLoad.h"
#include "Game/Frame/zScene.h"
#include "Game/Nav/zDirection.h"
#include "Game/WorldObjects/zCheckpoint.h"
#include "Game/WorldObjects/zPolygonalVolume.h"
#include "Game/WorldObjects/zPortal.h"
#include "Game/WorldObjects/zTrigger.h"
#include "Game/WorldObjects/zTriggerEntity.h"
#include "Platform/OS/OS.h"
#include "Shared/Assets/BigEndian.h"
#include "Tests/fuzz/FuzzRecords.h"
#include "Tests/fuzz/FuzzSeeds.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr uint64_t kRecordUid = 0xB0;
constexpr uint64_t kVolumeUid = 0xC0;
constexpr uint64_t kDirectionUid = 0xC1;
constexpr uint64_t kTriggerUid = 0xC2;
// The record types fed, by the input's first byte.
const char* const kTypes[] = {"PolygonalVolume", "TriggerOG", "TriggerEnt", "Checkpoint", "Portal"};
constexpr size_t kTypeCount = sizeof kTypes / sizeof kTypes[0];
// Type byte, two points of three floats, the saved flag, the saved path.
constexpr size_t kPathBytes = zPortal::kScenePathLength;
constexpr size_t kHeaderBytes = 1 + 24 + 1 + kPathBytes;

void Fail(const char* what)
{
    std::fprintf(stderr, "trigger record fuzz: %s\n", what);
    std::abort();
}

using FuzzRecords::Record;
using FuzzRecords::Register;
using FuzzRecords::Remove;

bool Setup()
{
    OSSetReportSink([](const char*, void*) {}, nullptr);
    xMemInit();
    Util::RTTID_TableInit();
    return Domains::DynaMemMgr::Create() && World::CreateEntityManager();
}

nlohmann::json Header(uint64_t uid)
{
    return {{"id", uid}, {"baseFlags", 1}};
}

nlohmann::json Square()
{
    return {{"Points",
             {{{"x", 0}, {"y", 0}, {"z", 0}},
              {{"x", 4}, {"y", 1}, {"z", 0}},
              {{"x", 4}, {"y", 0}, {"z", 4}},
              {{"x", 0}, {"y", 2}, {"z", 4}}}}};
}

// The volume, the direction and the trigger a record may name, live and filed.
struct Level
{
    explicit Level(zScene& s) : scene(s)
    {
        Add(kVolumeUid, "PolygonalVolume", {{"base", Header(kVolumeUid)}, {"Bounds", Square()}, {"Height", 3}});
        Add(kDirectionUid, "Direction", {{"base", Header(kDirectionUid)}, {"location", {{"x", 1}}}});
        Add(kTriggerUid, "TriggerOG",
            {{"base", Header(kTriggerUid)},
             {"subtype", "Sphere"},
             {"Sphere", {{"Center", {{"x", 0}}}, {"Radius", 1}}}});
        if (auto* volume = xBaseCast<zPolygonalVolume>(zSceneFindObject(kVolumeUid)))
            volume->Setup();
    }
    ~Level()
    {
        for (xBase* object : filed)
            scene.baseInfo[object->typeID].Remove(object);
        for (auto it = handles.rbegin(); it != handles.rend(); ++it)
            Remove(*it);
    }
    void Add(uint64_t uid, const char* type, const nlohmann::json& record)
    {
        World::EntityHandleBase* handle = Register(uid, type, Record(type, record));
        if (!handle)
            Fail("a record written by the tools was refused");
        handles.push_back(handle);
        handle->Activate();
        File(xBaseFromEntity(handle->entity));
    }
    void File(xBase* object)
    {
        if (!object)
            return;
        scene.baseInfo[object->typeID].PushBack(object);
        filed.push_back(object);
    }
    zScene& scene;
    std::vector<World::EntityHandleBase*> handles;
    std::vector<xBase*> filed;
};

xVec3 Point(const uint8_t* at)
{
    float v[3];
    for (int i = 0; i < 3; ++i)
        v[i] = Endian::LoadBig<float>(at + 4 * i);
    return {v[0], v[1], v[2]};
}

void Exercise(xBase* object, const xVec3& a, const xVec3& b)
{
    bool inside = false;
    if (auto* volume = xBaseCast<zPolygonalVolume>(object))
    {
        volume->Setup();
        volume->IsPointInVolume(&a);
        volume->RayHitsVolume(a, b, inside);
        zEntEvent(nullptr, 0, volume, eEventReset, nullptr, FE_YES);
        zEntEvent(nullptr, 0, volume, eEventDebugReset, nullptr, FE_NO);
        volume->IsPointInVolume(&b);
        volume->RayHitsVolume(b, a, inside);
        return;
    }
    if (zTrigger* trigger = zTriggerFrom(object))
    {
        auto* watcher = xBaseCast<zTriggerEntity>(trigger);
        if (watcher)
            watcher->DoSetup();
        zSceneSetupTriggers();
        zTriggerList& list = zTriggerSceneList();
        xVec3 dir = b - a;
        const float len = dir.length();
        dir = len > 0 ? dir * (1.0f / len) : xVec3{0, 0, 1};
        for (int pass = 0; pass < 2; ++pass)
        {
            trigger->PointIntersects(a);
            trigger->PointIntersects(b);
            list.SegmentHits(trigger, a, b, dir, len, inside);
            xVec3 through;
            list.Direction(trigger, through);
            list.HasReplyLink(trigger);
            if (watcher)
                watcher->Update();
            zEntEvent(nullptr, 0, trigger, pass ? eEventDebugReset : eEventReset, nullptr, FE_YES);
        }
        zTriggerSceneExit();
        return;
    }
    if (auto* checkpoint = xBaseCast<zCheckpoint>(object))
    {
        zCheckpoint::SceneInit(globals.sceneCur);
        checkpoint->Activate(false);
        zCheckpoint::SceneReset(globals.sceneCur);
        zEntEvent(nullptr, 0, checkpoint, eEventReset, nullptr, FE_YES);
        xSerial serial;
        serial.setClient(Util::FourCC("GLBL"));
        zCheckpoint::Save(&serial);
        zCheckpoint::currentActivePtr = nullptr;
        return;
    }
    if (auto* portal = xBaseCast<zPortal>(object))
    {
        zEntEvent(nullptr, 0, portal, Util::EventId("TeleportResumeGame"), nullptr, FE_NO);
        const char* path = globals.sceneCur->pendingPortal.GetScenePath();
        if (path && (!std::memchr(path, '\0', kPathBytes) || std::strlen(path) >= kPathBytes))
            Fail("the resumed path is not a terminated path of fewer than 34 characters");
        globals.sceneCur->pendingPortal.Clear();
        zEntEvent(nullptr, 0, portal, Util::EventId("Teleport Player"), nullptr, FE_NO);
        globals.sceneCur->pendingPortal.Clear();
    }
}

std::vector<uint8_t> Input(uint8_t type, const xVec3& a, const xVec3& b, bool saved, const char* path,
                           const std::vector<uint8_t>& blob)
{
    std::vector<uint8_t> bytes = {type};
    for (const xVec3& p : {a, b})
        for (float f : {p.x, p.y, p.z})
        {
            uint8_t be[4];
            Endian::StoreBig(be, f);
            bytes.insert(bytes.end(), be, be + 4);
        }
    bytes.push_back(saved ? 1 : 0);
    char text[kPathBytes] = {};
    std::strncpy(text, path, kPathBytes);
    bytes.insert(bytes.end(), text, text + kPathBytes);
    bytes.insert(bytes.end(), blob.begin(), blob.end());
    return bytes;
}

void WriteSeeds(FuzzSeedWriter& writer)
{
    const xVec3 a{-1, 0.5f, 2}, b{5, 0.5f, 2};
    const auto trigger = [](const char* kind, nlohmann::json shape) {
        return Record("TriggerOG", {{"base", Header(kRecordUid)}, {"subtype", kind}, {kind, std::move(shape)}});
    };
    const nlohmann::json box = {{"Transform", {{"v",
                                                {{{"data", {2, 0, 0, 1}}},
                                                 {{"data", {0, 2, 0, 0}}},
                                                 {{"data", {0, 0, 2, 2}}}}}}}};
    const struct
    {
        const char* name;
        uint8_t type;
        bool saved;
        const char* path;
        std::vector<uint8_t> blob;
    } seeds[] = {
        {"volume", 0, false, "", Record("PolygonalVolume", {{"base", Header(kRecordUid)}, {"Bounds", Square()}, {"Height", 2}})},
        {"volumeWithoutCorners", 0, false, "", Record("PolygonalVolume", {{"base", Header(kRecordUid)}, {"Height", 2}})},
        {"box", 1, false, "", trigger("Box", box)},
        {"sphere", 1, false, "", trigger("Sphere", {{"Center", {{"x", 1}}}, {"Radius", 2}})},
        {"cylinder", 1, false, "", trigger("Cylinder", {{"Center", {{"x", 1}}}, {"Radius", 2}, {"Height", 1}})},
        {"circle", 1, false, "", trigger("Circle", {{"Center", {{"x", 1}}}, {"Radius", 2}})},
        {"polygon", 1, false, "", trigger("Polygon", {{"BoundsID", kVolumeUid}})},
        {"entities", 2, false, "",
         Record("TriggerEnt", {{"base", Header(kRecordUid)},
                               {"subtype", "Polygon"},
                               {"Polygon", {{"BoundsID", kVolumeUid}}},
                               {"Entities", {kTriggerUid, kDirectionUid, 0xDEAD}},
                               {"Threshold", 1},
                               {"EventLinksNew", {{"EventLinksArray",
                                                   {{{"srcEvent", {{"event", "Enter Any"}}},
                                                     {"dstEvent", {{"event", "Increment"}}}}}}}}})},
        {"checkpoint", 3, false, "",
         Record("Checkpoint", {{"base", Header(kRecordUid)},
                               {"type", 1},
                               {"index", 2},
                               {"triggerID", kTriggerUid},
                               {"Positions", {kDirectionUid, 0xDEAD}},
                               {"savePoint", true}})},
        {"portalResumed", 4, true, "/qx09/sl03",
         Record("Portal", {{"base", Header(kRecordUid)},
                           {"sceneID", std::string(kPathBytes - 1, 'p')},
                           {"directionID", {kDirectionUid}}})},
        {"portalShortBuffer", 4, false, "", Record("Portal", {{"base", Header(kRecordUid)}, {"sceneID", "SL02"}})},
    };
    for (const auto& seed : seeds)
        writer.Write(seed.name, Input(seed.type, a, b, seed.saved, seed.path, seed.blob));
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
    if (!ready || size <= kHeaderBytes)
        return 0;
    const char* type = kTypes[data[0] % kTypeCount];
    const xVec3 a = Point(data + 1), b = Point(data + 13);
    const std::vector<uint8_t> blob(data + kHeaderBytes, data + size);

    globals.sceneCur = scene;
    const int level = xMemPushBase();
    if (!xSerialStartup(kSaveStateAreas, g_xser_sizeinfo))
        Fail("no save state");
    {
        xSerial serial;
        serial.setClient(Util::FourCC("NSID"));
        serial.Write_b1(data[25] & 1);
        serial.Write(reinterpret_cast<const char*>(data + 26), int(kPathBytes));
    }
    {
        Level loaded(*scene);
        World::EntityHandleBase* handle = Register(kRecordUid, type, blob);
        if (handle)
        {
            handle->Activate();
            xBase* object = xBaseFromEntity(handle->entity);
            loaded.File(object);
            Exercise(object, a, b);
            if (object)
                scene->baseInfo[object->typeID].Remove(object);
            std::erase(loaded.filed, object);
        }
        Remove(handle);
    }
    xSerialShutdown();
    xMemPopBase(level);
    globals.sceneCur = nullptr;
    return 0;
}
