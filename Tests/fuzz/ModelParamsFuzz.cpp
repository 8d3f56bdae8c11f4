// Fuzzes model-parameter blobs: the input is registered under an id in heap
// memory of exactly its size, and the look-ups run over it: the area and its
// walk, then text, integer and float values by name. A damaged blob must give
// null or the default; nothing may be read outside it.
#include "Core/x/xStrHash.h"
#include "Engine/AssetManager/DynaMem.h"
#include "Engine/Util/RTTID.h"
#include "Engine/World/EntityManager.h"
#include "Game/Entities/zEntModelParams.h"
#include "Platform/OS/OS.h"
#include "Tests/fixtures/ExactBlob.h"

#include <cstdint>
#include <cstring>

namespace {

constexpr uint64_t kModel = 0xF0A1;

bool Setup()
{
    OSSetReportSink([](const char*, void*) {}, nullptr);
    Util::RTTID_TableInit();
    Domains::DynaMemMgr::Create();
    World::CreateEntityManager();
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool ready = Setup();
    if (!ready || size == 0 || size > (1u << 20))
        return 0;
    World::EntityHandleBase* handle = Fixtures::RegisterExactBlob(kModel, xStrHash("RawBlob"), data, size);
    if (!handle)
        return 0;
    uint16_t area = 0;
    xModelAssetParam* first = zEntGetModelParams(kModel, &area);
    // Every record the walk hands out lies whole in the area; its value is read
    // only through the look-ups.
    uint16_t left = area;
    for (xModelAssetParam* record = first; record; record = zParamGetNext(record, &left))
        (void)record->HashID.get();
    // Names of other records, and the tuning keys the heroes read (the board
    // hero's are the common player's).
    for (const char* name : {"RunSpeed", "Name", "Lives", "A", "NormalTurnFactor", "StoppedTurnSpeedUp",
                             "AttackTurnFactor", "AirTurnFactor", "MoveSpeedNormal", "MoveSpeedJump",
                             "MoveAcceleration", "MoveDeceleration", "SkidStopDeceleration", "SkidStopDecelTime",
                             "SkidStopLerpTime", "MinimumRunTime", "UseMinimumWalkSpeed"})
    {
        if (const char* text = zParamGetString(first, area, name, nullptr))
            (void)std::strlen(text);
        (void)zParamGetInt(first, area, name, 0);
        (void)zParamGetFloat(first, area, name, 0.0f);
        // The six-value lists ("MoveSpeedNormal", "MoveSpeedJump") over defaults.
        static constexpr float kDefaults[6] = {0.3f, 2.0f, 5.0f, 0.2f, 0.8f, 1.0f};
        float list[6];
        zParamGetFloatList(first, area, name, list, 6, kDefaults);
    }
    World::GetEntityManager()->RemoveHandle(handle);
    return 0;
}
