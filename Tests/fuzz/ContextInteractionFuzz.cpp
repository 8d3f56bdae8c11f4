// Fuzzes the context interactions' records through load, set-up and a
// collection pass: a ledge, a ledge grab, a slope, a sinking surface or an
// input-mapping override, by the input's first byte. The level holds a curve,
// a line ledge on a driver and a ledge grab of it, which the fuzzed record may
// name. The record is checked and fixed as stored records are and made live;
// the object is set up (the sinking surface by its reload), asked for its
// closest points at places taken from the input, sent its events, and a
// player's pool of context actions takes the offers of a frame. An override
// is applied to the gesture table. After each pass the pool must hold at most
// 16 offers with its choices among them, and every gesture-table entry must
// hold a known input kind.
//
// `fuzz_ContextInteraction --write-seeds=DIR` writes one seed of each record
// type into DIR and exits.
#include "Core/x/xGlobals.h"
#include "Core/x/xMemMgr.h"
#include "Engine/AssetManager/DynaMem.h"
#include "Engine/Util/RTTID.h"
#include "Engine/Util/StringHash.h"
#include "Engine/World/EntityManager.h"
#include "Game/Frame/zEntEvent.h"
#include "Game/Frame/zScene.h"
#include "Game/Players/zLedge.h"
#include "Game/Players/zQvContextActionManager.h"
#include "Game/Players/zSinkingSurface.h"
#include "Game/Players/zSlope.h"
#include "Game/Players/zWiiGestureMap.h"
#include "Platform/OS/OS.h"
#include "Schema/Sext/Control.h"
#include "Shared/Assets/BigEndian.h"
#include "Tests/fuzz/FuzzRecords.h"
#include "Tests/fuzz/FuzzSeeds.h"
#include "Tools/Records/CurveWriter.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

// The fuzzed record's id stands apart from the four level ids, so it can name any of the level's
// objects without replacing one.
constexpr uint64_t kRecordUid = 0xB0;
constexpr uint64_t kCurveUid = 0xC0;
constexpr uint64_t kLedgeUid = 0xC1;
constexpr uint64_t kGrabUid = 0xC2;
constexpr uint64_t kDirectionUid = 0xC3;
// The record types fed, by the input's first byte.
const char* const kTypes[] = {"Ledge", "LedgeGrab", "Slope", "SinkingSurface", "InputMapping"};
// Taken from the table, so the modulo that picks a type follows any change to it. With five names,
// a first byte of 7 gives 7 % 5 = 2, the slope.
constexpr size_t kTypeCount = sizeof kTypes / sizeof kTypes[0];

// Aborting turns a broken rule into a crash that the fuzzer records with its input. The message
// goes straight to stderr because Setup silences the report sink.
void Fail(const char* what)
{
    std::fprintf(stderr, "context interaction fuzz: %s\n", what);
    std::abort();
}

using FuzzRecords::Record;
using FuzzRecords::Register;
using FuzzRecords::Remove;

// Runs once per process, through a static in the test function. The entity manager is created only
// if the memory manager was, and a false result makes every input return without work.
bool Setup()
{
    OSSetReportSink([](const char*, void*) {}, nullptr);
    xMemInit();
    Util::RTTID_TableInit();
    return Domains::DynaMemMgr::Create() && World::CreateEntityManager();
}

// Callers pass the same uid that the record is registered under, so the id inside the record and
// the handle's id agree.
nlohmann::json Header(uint64_t uid)
{
    return {{"id", uid}, {"baseFlags", 1}};
}

// The curve, a direction the ledge rides and a ledge grab on a line ledge.
struct Level
{
    // The order matters, because add activates each record at once: the direction comes before the
    // ledge it drives, and the ledge before the grab that names it. The curve is there only for
    // the fuzzed record to name.
    Level()
    {
        const Tools::CurveDesc curve{{{0, 0, 0}, {5, 1, 0}, {10, 0, 0}}, false};
        add(kCurveUid, "Curve", Tools::CurveRecord(curve, "curve"));
        add(kDirectionUid, "Direction", {{"base", Header(kDirectionUid)}, {"location", {{"x", 1}, {"y", 2}, {"z", 3}}}});
        add(kLedgeUid, "Ledge",
            {{"base", Header(kLedgeUid)},
             {"LedgeType", 0},
             {"Line", {{"Points", {{{"x", -2}}, {{"x", 2}}}}}},
             {"DriveType", 1},
             {"DrivenByObject", {{"DriverObject", kDirectionUid}}}});
        add(kGrabUid, "LedgeGrab", {{"base", Header(kGrabUid)}, {"Ledge", kLedgeUid}});
    }
    // Removes in reverse order of creation, so the grab goes before its ledge and the ledge before
    // its driver.
    ~Level()
    {
        for (auto it = handles.rbegin(); it != handles.rend(); ++it)
            Remove(*it);
    }
    // A refusal here stops the run, since these records are fixed and owe nothing to the input;
    // the fuzzed record may be refused freely.
    void add(uint64_t uid, const char* type, const nlohmann::json& record)
    {
        World::EntityHandleBase* handle = Register(uid, type, Record(type, record));
        if (!handle)
            Fail("a record written by the tools was refused");
        handle->Activate();
        handles.push_back(handle);
    }
    // Kept in order of creation, which the destructor walks backwards and the test function walks
    // forwards to set up the ledge before its grab.
    std::vector<World::EntityHandleBase*> handles;
};

void Send(xBase* to, uint32_t event, float value)
{
    // The float fills the first four bytes in big-endian order and the rest stay zero: 1.0 is sent
    // as 3F 80 00 00 00 00 00 00.
    unsigned char params[8] = {};
    Endian::StoreBig(params, value);
    zEntEvent(nullptr, 0, to, event, reinterpret_cast<Sext::EventAny*>(params), sizeof params, FE_YES);
}

// Places taken from the input's bytes (a coordinate from each byte).
std::vector<xVec3> Places(const uint8_t* data, size_t size)
{
    std::vector<xVec3> places;
    // Only whole triples make a place, and four places at most. Byte 128 maps to 0, byte 0 to -16
    // and byte 255 to 15.875, in steps of an eighth.
    for (size_t i = 0; i + 3 <= size && places.size() < 4; i += 3)
        places.push_back({(data[i] - 128) / 8.0f, (data[i + 1] - 128) / 8.0f, (data[i + 2] - 128) / 8.0f});
    // The list must not be empty, because Exercise reads places[0] for the slope's speed.
    if (places.empty())
        places.push_back({});
    return places;
}

void CheckPool(const zQvContextActionManager& pool)
{
    if (pool.actionPoolTotal < 0 || pool.actionPoolTotal > zQvContextActionManager::kPoolSize)
        Fail("the pool holds more offers than it has entries");
    for (int category = 0; category < 3; ++category)
    {
        // An index of -1 passes as no choice. In an empty pool it is the only value that does,
        // since any other would have to be below a total of 0.
        const int index = pool.highestIdxPerType[category];
        if (index < -1 || index >= pool.actionPoolTotal)
            Fail("a choice lies outside the offers taken");
    }
}

void CheckGestures()
{
    for (const GestureData& gesture : WiiGestureMap)
    {
        // The unsigned cast turns a negative kind into a huge number, so this one comparison
        // catches values below the range as well as above it.
        if (static_cast<uint32_t>(gesture.inputType) > static_cast<uint32_t>(Sext::ePadInput::ePadInput_ShakeCount))
            Fail("a gesture entry holds an unknown input kind");
    }
}

// The interactions of the record offer to a pool, as an interaction search
// would, with offers of the input's ids around them.
void CollectionPass(zQvContextActionManager& pool, xBase* object, const uint8_t* data, size_t size)
{
    // Offers are taken between CollectionBegin and CollectionEnd, and CheckPool looks only after
    // the end, when the choices have been made.
    pool.CollectionBegin();
    // Up to 40 offers are tried, more than the pool's entries, so that a long blob also asks for
    // more room than there is. A null entry ends the filling.
    for (size_t i = 0; i < size && i < 40; ++i)
    {
        zQvContextAction* entry = pool.GetFreePresence(nullptr);
        if (!entry)
            break;
        // The small moduli make offers collide in type, place and size, and equal bytes make
        // identical offers. Byte 23 gives id 23, volume type 2, x 3 and a first shape value of 2.
        entry->uniqueActionId = data[i];
        entry->volumeType = data[i] % 7;
        entry->volume.pos = {float(data[i] % 5), 0.0f, 0.0f};
        entry->volume.shape[0] = float(data[i] % 3);
        entry->qvInteraction = zInteractionQVFromBase(object);
    }
    pool.CollectionEnd(nullptr);
    CheckPool(pool);
    (void)pool.IsInteractionNavigation();
    (void)pool.IsInteractionActivity();
    (void)pool.IsInteractionPresence();
}

// The first cast that succeeds picks the branch. An input-mapping override matches none of them
// and passes through untouched, its work being done by the caller.
void Exercise(xBase* object, const std::vector<xVec3>& places)
{
    if (auto* ledge = xBaseCast<zLedge>(object))
    {
        ledge->Setup();
        for (const xVec3& p : places)
        {
            xVec3 out{}, dir{}, ground{};
            for (bool clamp : {false, true})
            {
                // The parameter goes on to GetDirectionAtU exactly as found, so the unclamped
                // result is tried there as well as the clamped one.
                const float u = ledge->FindClosestPoint(p, out, clamp);
                if (ledge->IsUsable())
                    ledge->GetDirectionAtU(u, dir, ground);
            }
        }
        zEntEvent(nullptr, 0, ledge, zInteractionQV::kEventReload, nullptr, 0, FE_YES);
        zEntEvent(nullptr, 0, ledge, zInteractionQV::kEventReset, nullptr, 0, FE_YES);
    }
    else if (auto* grab = xBaseCast<zLedgeGrab>(object))
    {
        grab->Setup();
        xVec3 out{};
        grab->GetStartDirection(nullptr, out);
        (void)grab->CanStart(nullptr);
        zEntEvent(nullptr, 0, grab, zInteractionQV::kEventInteractionDisable, nullptr, 0, FE_YES);
        zEntEvent(nullptr, 0, grab, zInteractionQV::kEventReload, nullptr, 0, FE_YES);
        // Steps one frame after the disable and reload events, so the step works on the state they
        // leave.
        grab->TimeStep(1.0f / 60);
    }
    else if (auto* slope = xBaseCast<zSlope>(object))
    {
        slope->Setup();
        for (const xVec3& p : places)
        {
            xVec3 out{};
            (void)slope->inBox(p);
            slope->FindClosestPoint(p, out);
            slope->FindClosestAIPoint(p, out);
        }
        // The speed is the first place's x, so it can be zero or negative. It is sent before the
        // slope is activated and before the move below.
        Send(slope, Util::EventId("SetSlideSpeed"), places[0].x);
        zEntEvent(nullptr, 0, slope, Util::EventId("ActivateSlope"), nullptr, 0, FE_YES);
        zEntEvent(nullptr, 0, slope, zInteractionQV::kEventReload, nullptr, 0, FE_YES);
        slope->MovePlayerDownSlope(1.0f / 60, nullptr, 1.0f);
    }
    else if (auto* surface = xBaseCast<zSinkingSurface>(object))
    {
        zEntEvent(nullptr, 0, surface, zInteractionQV::kEventReload, nullptr, 0, FE_YES);
        (void)surface->GetAnimPackage(2);
        zEntEvent(nullptr, 0, surface, zInteractionQV::kEventReset, nullptr, 0, FE_YES);
    }
}

void WriteSeeds(FuzzSeedWriter& writer)
{
    // Merges the kind's own settings into the object that names the kind, so a swing entry holds
    // both inputType and a Swing block.
    const auto gesture = [](const char* kind, const nlohmann::json& data) {
        nlohmann::json g = {{"inputType", kind}};
        g.update(data);
        return g;
    };
    const struct
    {
        const char* name;
        // An index into kTypes, so it must match the type name given to Record for the same seed.
        uint8_t type;
        std::vector<uint8_t> blob;
    } seeds[] = {
        {"lineLedge", 0,
         Record("Ledge", {{"base", Header(kRecordUid)},
                          {"LedgeType", 0},
                          {"Line", {{"Points", {{{"x", 0}}, {{"x", 4}, {"y", 1}}, {{"z", 3}}}}}},
                          {"ReverseDirection", true}})},
        {"curveLedgeDriven", 0,
         Record("Ledge", {{"base", Header(kRecordUid)},
                          {"LedgeType", 1},
                          {"Curve", {{"Curve", kCurveUid}}},
                          {"DriveType", 1},
                          {"DrivenByObject", {{"DriverObject", kDirectionUid}}}})},
        {"ledgeGrab", 1, Record("LedgeGrab", {{"base", Header(kRecordUid)}, {"Ledge", kLedgeUid}, {"Climbable", true}})},
        {"slope", 2,
         Record("Slope", {{"base", Header(kRecordUid)},
                          {"triggers", {kDirectionUid, 0x55}},
                          {"SlopeCurve", kCurveUid},
                          {"AICurve", kCurveUid},
                          {"SlideSpeed", 5},
                          {"Alive", true}})},
        {"sinkingSurface", 3,
         Record("SinkingSurface", {{"base", Header(kRecordUid)},
                                   {"triggers", {kDirectionUid}},
                                   {"SurfaceType", 1},
                                   {"Position", {{"PositionDirWidget", kDirectionUid}}},
                                   {"SinkingRate", 0.5},
                                   {"DeathType", 1},
                                   {"Specified", {{"DeathDepth", 2}}}})},
        {"inputMapping", 4,
         Record("InputMapping",
                {{"ActionsArray",
                  {{{"contextActionID", 21}, {"gesture", gesture("ePadInput_ShakeCount", {{"ShakeCount", {{"ShakeCountNum", 2}}}})}},
                   {{"contextActionID", 9},
                    {"gesture", gesture("ePadInput_Button", {{"Button", {{"ButtonID", 4}, {"ButtonType", 2}}}})}},
                   {{"contextActionID", 3},
                    {"gesture", gesture("ePadInput_Swing", {{"Swing", {{"SwingPad", 1}, {"SwingDir", 5}, {"SwingMag", 3}}}})}},
                   {{"contextActionID", 5},
                    {"gesture", gesture("ePadInput_Tilt", {{"Tilt", {{"TiltDir", 2}, {"TiltAngle", 45}}}})}}}}})},
    };
    for (const auto& seed : seeds)
    {
        // The same layout the test function reads: the type, four bytes for places, then the blob.
        // Here 0x90, 0x80 and 0x84 give the place (2, 0, 0.5).
        std::vector<uint8_t> bytes = {seed.type, 0x90, 0x80, 0x84, 0x70};
        bytes.insert(bytes.end(), seed.blob.begin(), seed.blob.end());
        writer.Write(seed.name, bytes);
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    // libFuzzer calls this before the first input, so seeds are written before Setup has run and
    // must not need the engine.
    FuzzWriteSeedsOnRequest(*argc, *argv, WriteSeeds);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool ready = Setup();
    // The scene and the pool outlive each input, which is why the pool is set up, reset and exited
    // on every run.
    static zScene* scene = new zScene;
    static zQvContextActionManager* pool = new zQvContextActionManager;
    // One type byte and four place bytes come first, so six bytes is the least that leaves a blob
    // of one byte.
    if (!ready || size < 6)
        return 0;
    const char* type = kTypes[data[0] % kTypeCount];
    const std::vector<xVec3> places = Places(data + 1, 4);
    const std::vector<uint8_t> blob(data + 5, data + size);

    xglobals->sceneCur = scene;
    const int level = xMemPushBase();
    {
        // The enclosing braces end the level's life before xMemPopBase, so its objects are removed
        // before the memory level they were made in is popped.
        Level loaded;
        for (World::EntityHandleBase* handle : loaded.handles)
        {
            if (auto* ledge = xBaseCast<zLedge>(xBaseFromEntity(handle->entity)))
                ledge->Setup();
            else if (auto* grab = xBaseCast<zLedgeGrab>(xBaseFromEntity(handle->entity)))
                grab->Setup();
        }
        pool->SceneSetup();
        // Null means the blob was refused, an ordinary outcome for fuzzed bytes. The gesture check
        // and the pool's shutdown still follow.
        World::EntityHandleBase* handle = Register(kRecordUid, type, blob);
        if (handle)
        {
            handle->Activate();
            xBase* object = xBaseFromEntity(handle->entity);
            if (auto* mapping = dynamic_cast<zInputMappingOverride*>(object); mapping && mapping->asset)
                zWiiGestureMapApply(*mapping->asset);
            Exercise(object, places);
            CollectionPass(*pool, object, blob.data(), blob.size());
        }
        // Checked while the record is still live, so an override is judged in its applied state.
        CheckGestures();
        // The pool's entries were given the fuzzed object's interaction, so the pool is reset and
        // exited before that object is removed.
        pool->SceneReset();
        pool->SceneExit();
        // Goes before the level does, since the fuzzed record may name the level's objects.
        Remove(handle);
    }
    xMemPopBase(level);
    xglobals->sceneCur = nullptr;
    return 0;
}
