// Fuzzes decals emitted from damaged generator records: the input chooses a
// decal generator record (curve nodes, random start, rotation and locked
// variance), raw bit patterns then overwrite its flip-book rows, columns and
// speed, play time, life, range, size and variances; the generator is made
// live and emits, onto a small level mesh of four triangles about the origin
// (a fan on the plane y 0, with one wall), from places and directions the
// input chooses, while the store runs 120 updates. A store whose counts
// disagree, or a decal whose geometry exceeds its block, stops the run.
//
// `fuzz_Decal --write-seeds=DIR` writes seed inputs into DIR and exits.
#include "Core/x/xGlobals.h"
#include "Core/x/xMemMgr.h"
#include "Core/x/xRand.h"
#include "Engine/AssetManager/DynaMem.h"
#include "Engine/Memory/StackAllocator.h"
#include "Engine/Util/RTTID.h"
#include "Engine/World/EntityManager.h"
#include "Game/Effects/xDecal.h"
#include "Game/Effects/zDecal.h"
#include "Platform/OS/OS.h"
#include "Schema/Sext/Effects.h"
#include "Tests/fuzz/FuzzRecords.h"
#include "Tests/fuzz/FuzzSeeds.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

constexpr uint64_t kDecal = 0x6500;
constexpr int kFrames = 120;

using json = nlohmann::json;

class Stream
{
public:
    Stream(const uint8_t* data, size_t size) : data_(data), size_(size) {}
    uint8_t Byte() { return size_ ? data_[at_++ % size_] : uint8_t(at_++); }
    void Raw(void* field)
    {
        uint8_t b[4] = {Byte(), Byte(), Byte(), Byte()};
        std::memcpy(field, b, 4);
    }
    float Signed() { return static_cast<float>(static_cast<int8_t>(Byte())) / 32.0f; }

private:
    const uint8_t* data_;
    size_t size_;
    size_t at_ = 0;
};

void Fail(const char* what)
{
    std::fprintf(stderr, "decal fuzz: %s\n", what);
    std::abort();
}

// The level: a fan of four triangles on y 0 and a wall at z -2.
const xVec3 kMesh[] = {{0, 0, 0},   {-2, 0, -2}, {-2, 0, 2},  {0, 0, 0},  {-2, 0, 2}, {2, 0, 2},
                       {0, 0, 0},   {2, 0, 2},   {2, 0, -2},  {0, 0, 0},  {2, 0, -2}, {-2, 0, -2},
                       {-2, 0, -2}, {2, 0, -2},  {2, 2, -2}};
constexpr int kMeshTriangles = 5;

class CountingTarget final : public xDecal::xDecalTarget
{
public:
    void Draw(const xDecal::decal_instance& d) override
    {
        if (d.ec.flags & xDecal::FLAG_HIDDEN)
            Fail("a hidden decal was drawn");
        ++drawn;
    }
    int drawn = 0;
};

json DecalRecord(Stream& in)
{
    json record = {{"base", {{"id", kDecal}}},
                   {"width", 1},
                   {"height", 1},
                   {"life", 1},
                   {"emitRate", (in.Byte() & 1) ? 0 : 30},
                   {"randomStart", (in.Byte() & 1) != 0},
                   {"Variance", {{"randRotation", (in.Byte() & 1) != 0}, {"varianceLocked", (in.Byte() & 1) != 0}}}};
    const int nodes = in.Byte() % 5;
    json list = json::array();
    for (int i = 0; i < nodes; ++i)
        list.push_back({{"time", i}, {"alpha", i & 1}, {"scaleX", i}, {"scaleY", 1}});
    record["curveNodes"] = list;
    return record;
}

void Damage(Sext::Decal& r, Stream& in)
{
    for (void* f : {(void*)&r.animRows, (void*)&r.animCols, (void*)&r.fps, (void*)&r.animTime, (void*)&r.life,
                    (void*)&r.range, (void*)&r.width, (void*)&r.height, (void*)&r.Variance.widthVar,
                    (void*)&r.Variance.heightVar})
        in.Raw(f);
    // Small grids most of the time, so that frames are reached.
    if (in.Byte() & 1)
    {
        r.animRows = in.Byte() % 4;
        r.animCols = in.Byte() % 4;
    }
    for (uint32_t i = 0; i < r.curveNodes.size(); ++i)
    {
        in.Raw(&r.curveNodes[i].time);
        in.Raw(&r.curveNodes[i].alpha);
    }
}

void Check()
{
    const int live = xDecal::live_count();
    if (live < 0 || live > xDecal::kMaxDecals || live + xDecal::free_blocks() != xDecal::kMaxDecals)
        Fail("the store's counts disagree");
    for (int i = 0; i < live; ++i)
    {
        const xDecal::immediate_mode_data* g = xDecal::live(i)->immediate;
        if (!g || g->vert_size < 1 || g->vert_size > xDecal::kMaxVerts || g->index_size > xDecal::kMaxIndices)
            Fail("a decal's geometry exceeds its block");
        for (int k = 0; k < g->index_size; ++k)
        {
            if (g->index[k] >= g->vert_size)
                Fail("an index names no vertex");
        }
    }
}

bool Setup()
{
    OSSetReportSink([](const char*, void*) {}, nullptr);
    xMemInit();
    Util::RTTID_TableInit();
    // Emissions work in scratch of the thread's stack.
    Memory::CreateThreadStack(256 * 1024, 0);
    return Domains::DynaMemMgr::Create() && World::CreateEntityManager();
}

void WriteSeeds(FuzzSeedWriter& writer)
{
    const struct
    {
        const char* name;
        std::vector<uint8_t> bytes;
    } seeds[] = {
        {"plain", {0, 0, 0, 0, 0, 0, 0, 0, 0, 0x40, 0, 0, 0, 0, 0, 0, 0, 0x40, 0x80, 0, 0, 0x3f, 0x80, 0, 0}},
        {"flipBook", {1, 1, 1, 1, 3, 0, 0, 0, 2, 0, 0, 0, 0, 0x40, 0x80, 0, 0, 0, 0, 0, 0, 1, 0, 3}},
        {"nanAndInfinity", {0, 1, 0, 1, 2, 0x7f, 0xc0, 0, 0, 0x7f, 0x80, 0, 0, 0xff, 0x80, 0, 0, 0x7f, 0xc0, 0, 1}},
        {"zeroSizes", {1, 0, 1, 0, 4, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
    };
    for (const auto& seed : seeds)
        writer.Write(seed.name, seed.bytes);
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
    if (!ready || size < 4)
        return 0;
    Stream in(data, size);
    init_genrand(uint32_t(size));
    const int level = xMemPushBase();
    World::EntityHandleBase* handle =
        FuzzRecords::Register(kDecal, "Decal", FuzzRecords::Record("Decal", DecalRecord(in)));
    if (!handle)
        Fail("a record written by the tools was refused");
    auto* record = static_cast<Sext::Decal*>(World::GetEntityManager()->FindAsset(kDecal));
    Damage(*record, in);
    handle->Activate();
    auto* generator = xBaseCast<zDecal>(xBaseFromEntity(handle->entity));
    if (!generator)
        Fail("the generator was not made");

    xDecal::scene_enter();
    CountingTarget target;
    xDecal::set_target(&target);
    xglobals->update_dt = 1.0f / 60.0f;
    for (int frame = 0; frame < kFrames; ++frame)
    {
        xMat4x3 m = g_I3;
        m.left = {1, 0, 0};
        m.up = {0, 0, 1};
        m.at = {0, -1, 0};
        m.pos = {in.Signed(), 0.5f + in.Signed(), in.Signed()};
        if (in.Byte() & 1)
        {
            // Towards the wall.
            m.up = {0, 1, 0};
            m.at = {0, 0, -1};
            m.left = xVec3::cross(m.up, m.at);
        }
        const int emissions = in.Byte() % 4;
        for (int e = 0; e < emissions; ++e)
            xDecal::emit_triangles(generator->emitInfo, m, kMesh, kMeshTriangles, nullptr);
        xDecal::update(xglobals->update_dt);
        Check();
    }
    xDecal::set_target(nullptr);
    xDecal::scene_exit();
    FuzzRecords::Remove(handle);
    xMemPopBase(level);
    return 0;
}
