// Fuzzes curve records through the curve entity: the input's first 16 bytes
// choose the queries, the rest is the Curve blob, registered and checked as a
// parcel's blob is. A blob that passes becomes a curve entity (or is refused by
// its creation), whose bounds are read, points near its bounds and on the curve
// are projected with guesses and ranges inside and outside [0, 1], and
// parameters are advanced by short, long, negative and non-numeric distances
// both ways, so that every array is read through the counts the check let pass.
//
// `fuzz_Curve --write-seeds=DIR` writes the seed inputs (query bytes, then a
// curve the tools bake: open, closed, of two points) into DIR and exits.
#include "Engine/AssetManager/DynaMem.h"
#include "Engine/Entities/CurveEntity.h"
#include "Engine/Util/RTTID.h"
#include "Engine/World/EntityManager.h"
#include "Platform/OS/OS.h"
#include "Schema/RecordType.h"
#include "Tests/fuzz/FuzzSeeds.h"
#include "Tools/Records/CurveWriter.h"
#include "Tools/Records/RecordJson.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {

Domains::MemCallbacks kFuzzBlobs{"curve fuzz blob"};

constexpr size_t kQueryBytes = 16;
constexpr uint64_t kUid = 0x6100;

// A parameter bound or guess: the usual ones, out-of-range ones and one from the byte.
float Bound(uint8_t b)
{
    const float values[] = {-1.0f, 0.0f, 0.2f, 0.6f, 1.0f, 1.5f, NAN, 1e38f};
    return b < 8 ? values[b] : float(b - 8) / 247.0f;
}

// A distance: none, short, long, huge, negative, not a number, infinite, or from the byte.
float Distance(uint8_t b)
{
    const float values[] = {0.0f, 0.5f, 10.0f, 1e30f, -3.0f, NAN, INFINITY, 1e-30f};
    return b < 8 ? values[b] : float(b) / 16.0f;
}

void Query(const World::CurveEntity& curve, const uint8_t* q)
{
    Math::Vector3 lo, hi;
    curve.GetOBB(lo, hi);
    for (int i = 0; i < 8; ++i)
    {
        const uint8_t a = q[i], b = q[(i + 5) % kQueryBytes], c = q[(i + 11) % kQueryBytes];
        // A point between the bounds, or on the curve.
        Math::Vector3 p;
        if (a & 1)
        {
            const Math::Vector on = curve.spline->GetPoint(Bound(b));
            p = {{on.data[0], on.data[1], on.data[2]}};
        }
        else
        {
            for (int axis = 0; axis < 3; ++axis)
            {
                const float f = float((a >> (axis + 1)) & 3) / 3.0f;
                p.data[axis] = lo.data[axis] + (hi.data[axis] - lo.data[axis]) * f;
            }
        }
        float u = 0.0f, dist = 0.0f;
        (void)curve.ProjectPoint(p, &u, &dist, Bound(b), Bound(c), Bound(uint8_t(c >> 4)));
        (void)curve.ProjectPoint(p, nullptr, nullptr, -1.0f, -1.0f, -1.0f);

        float out = Bound(a);
        const bool noRange = b & 0x80;
        (void)curve.AdvanceU(Bound(c), Distance(b), a & 2, out, noRange ? -1.0f : Bound(b >> 3),
                             noRange ? -1.0f : Bound(c >> 3));
        (void)curve.AdvanceU(u, Distance(c), !(a & 2), out, -1.0f, -1.0f);
    }
}

bool Setup()
{
    OSSetReportSink([](const char*, void*) {}, nullptr);
    Util::RTTID_TableInit();
    Domains::DynaMemMgr::Create();
    World::CreateEntityManager();
    return true;
}

void WriteSeeds(FuzzSeedWriter& writer)
{
    const struct
    {
        const char* name;
        Tools::CurveDesc desc;
    } seeds[] = {
        {"open", {{{0, 0, 0}, {4, 0, 2}, {8, 1, 0}, {12, 2, 3}, {14, 4, 8}}, false}},
        {"closed", {{{5, 0, 0}, {0, 0, 5}, {-5, 0, 0}, {0, 0, -5}}, true}},
        {"two", {{{1, 1, 1}, {3, 1, 1}}, false}},
    };
    uint8_t query[kQueryBytes];
    for (size_t i = 0; i < kQueryBytes; ++i)
        query[i] = uint8_t(i * 37 + 3);
    for (const auto& seed : seeds)
    {
        const std::vector<uint8_t> blob =
            Tools::WriteRecord(*Schema::FindRecordType("Curve"), Tools::CurveRecord(seed.desc, seed.name));
        std::vector<uint8_t> input(query, query + kQueryBytes);
        input.insert(input.end(), blob.begin(), blob.end());
        writer.Write(seed.name, input);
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
    if (!ready || size < kQueryBytes || size > (1u << 20))
        return 0;
    const size_t blobSize = size - kQueryBytes;
    static const int tid = Util::RTTID_FindName("Curve");
    Domains::MemHandle* block = Domains::DynaMem::Acquire(int(blobSize), 64, &kFuzzBlobs, Domains::MEMVOL_IDX_MAIN);
    if (tid < 0 || !block)
        return 0;
    if (blobSize)
        std::memcpy(block->Data(), data + kQueryBytes, blobSize);
    World::EntityHandleBase* handle = World::GetEntityManager()->InsertHandle(kUid);
    if (!handle)
    {
        Domains::DynaMem::Release(block);
        return 0;
    }
    const int key = int(Util::g_rttidDataTable[tid].wmlType);
    Domains::BlobAddArg arg{key, int(blobSize), block, 0, 0, 0, nullptr};
    if (handle->InitForBlobloid(arg))
    {
        handle->Activate();
        if (const auto* curve = static_cast<const World::CurveEntity*>(handle->entity))
            Query(*curve, data);
        handle->Deactivate();
    }
    // The handle holds the blob's block: removing it releases the block.
    World::GetEntityManager()->RemoveHandle(handle);
    return 0;
}
