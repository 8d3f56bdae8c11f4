// Fuzzes move-point networks: the input describes up to 16 points (position,
// weight, flags, path variance, connections by index, which may name the point
// itself, a point that does not exist or the same point twice); each point's
// record is written by the tools, registered and made live, and the scene's
// set-up links them. Every query then runs from every point: random children
// with and without exclusions, the walks, closest and farthest, random points,
// the shortest path to every point, the sideways shift, the runs' curves
// (evaluated along their length), the switches and the debug reset. A query that leaves a search mark behind, or a
// next step on a path that is not a child of the start, stops the run.
//
// `fuzz_MovePoint --write-seeds=DIR` writes seed inputs (small networks: a
// diamond, a run of control points, a cycle of control points, a point naming
// itself and missing ids, zero weights, coincident points) into DIR and exits.
#include "Core/x/xEvent.h"
#include "Core/x/xGlobals.h"
#include "Core/x/xMemMgr.h"
#include "Core/x/xMovePoint.h"
#include "Core/x/xRand.h"
#include "Core/x/xSpline.h"
#include "Engine/AssetManager/DynaMem.h"
#include "Engine/Util/RTTID.h"
#include "Engine/World/EntityManager.h"
#include "Game/Entities/zMovePointScene.h"
#include "Game/Frame/zEntEvent.h"
#include "Game/Frame/zScene.h"
#include "Platform/OS/OS.h"
#include "Schema/RecordType.h"
#include "Tests/fixtures/ExactBlob.h"
#include "Tests/fuzz/FuzzSeeds.h"
#include "Tools/Records/RecordJson.h"

#include <nlohmann/json.hpp>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <vector>

namespace {

constexpr size_t kMaxPoints = 16;
constexpr size_t kMaxConnections = 4;
constexpr uint64_t kFirstUid = 0x1000;

// One point as the input gives it.
struct PointDesc
{
    int8_t x = 0, y = 0, z = 0; // whole units: coincident points are likely
    uint8_t weight = 0;         // 0..3
    uint8_t flags = 0;          // 0x01 on, 0x02 control point
    int8_t pathVariance = 0;
    std::vector<uint8_t> connections; // point indices; past the last point: a missing id
};

// Input: a count byte, then per point x, y, z, weight, flags, path variance and a
// connection count byte followed by that many indices. Bytes left over choose
// the query positions and draws.
std::vector<PointDesc> Decode(const uint8_t* data, size_t size, size_t& used)
{
    std::vector<PointDesc> points;
    used = 0;
    if (size == 0)
        return points;
    const size_t count = data[used++] % kMaxPoints + 1;
    while (points.size() < count && used + 7 <= size)
    {
        PointDesc p;
        p.x = int8_t(data[used++]);
        p.y = int8_t(data[used++]);
        p.z = int8_t(data[used++]);
        p.weight = data[used++] % 4;
        p.flags = data[used++] & 3;
        p.pathVariance = int8_t(data[used++]);
        const size_t connections = data[used++] % (kMaxConnections + 1);
        for (size_t i = 0; i < connections && used < size; ++i)
            p.connections.push_back(data[used++] % (kMaxPoints + 2));
        points.push_back(p);
    }
    return points;
}

std::vector<uint8_t> Encode(const std::vector<PointDesc>& points)
{
    std::vector<uint8_t> bytes = {uint8_t(points.size() - 1)};
    for (const PointDesc& p : points)
    {
        bytes.insert(bytes.end(), {uint8_t(p.x), uint8_t(p.y), uint8_t(p.z), p.weight, p.flags,
                                   uint8_t(p.pathVariance), uint8_t(p.connections.size())});
        bytes.insert(bytes.end(), p.connections.begin(), p.connections.end());
    }
    // Query bytes.
    for (uint8_t b : {3, 250, 17, 0, 99, 128, 7, 64})
        bytes.push_back(b);
    return bytes;
}

// The point's record, written by the tools.
std::vector<uint8_t> Record(const PointDesc& p, size_t index)
{
    nlohmann::json connections = nlohmann::json::array();
    for (uint8_t c : p.connections)
        connections.push_back(kFirstUid + c);
    const nlohmann::json record = {{"base", {{"id", kFirstUid + index}, {"baseFlags", 1}}},
                                   {"Pos", {{"x", p.x}, {"y", p.y}, {"z", p.z}}},
                                   {"Weight", p.weight},
                                   {"flags", p.flags},
                                   {"PathVariance", p.pathVariance},
                                   {"type", 0},
                                   {"Connections", connections}};
    return Tools::WriteRecord(*Schema::FindRecordType("MovePoint"), record);
}

void Fail(const char* what)
{
    std::fprintf(stderr, "move-point fuzz: %s\n", what);
    std::abort();
}

// Every search mark cleared.
void CheckClean(const std::vector<xMovePoint*>& points, const char* after)
{
    for (const xMovePoint* p : points)
    {
        if (p->visited || p->traversalParent || p->listNext)
        {
            std::fprintf(stderr, "move-point fuzz: a mark left after %s\n", after);
            std::abort();
        }
    }
}

bool IsChild(const xMovePoint* parent, const xMovePoint* child)
{
    for (uint32_t i = 0; i < parent->numChildren; ++i)
    {
        if (parent->children[i] == child)
            return true;
    }
    return false;
}

void Query(std::vector<xMovePoint*>& points, const uint8_t* extra, size_t extraSize)
{
    auto byte = [&](size_t i) -> uint8_t { return extraSize ? extra[i % extraSize] : uint8_t(i); };
    for (size_t i = 0; i < points.size(); ++i)
    {
        xMovePoint* p = points[i];
        xMovePoint* other = points[byte(i) % points.size()];
        xMovePoint* next = nullptr;
        xVec3 heading{};
        const float distance = p->GetRandomChildren(&next, other, &heading);
        if (next && (!IsChild(p, next) || next == other || !next->on || !std::isfinite(distance)))
            Fail("a random child that is not acceptable");
        (void)p->GetRandomChildren(&next, nullptr, nullptr);
        (void)p->ChildForDraw(byte(i + 1) * 257u, nullptr);

        const int count = p->NetworkGetNumberOfMPs();
        CheckClean(points, "the count");
        xMovePoint* filled[kMaxPoints] = {};
        const int capacity = int(byte(i + 2) % (kMaxPoints + 1));
        if (p->NetworkFillMovepoints(filled, capacity) != std::min(count, capacity))
            Fail("fill and count disagree");
        CheckClean(points, "the fill");
        const xVec3 at{float(int8_t(byte(i + 3))), 0.0f, float(int8_t(byte(i + 4)))};
        (void)p->NetworkGetClosestXZ(at);
        (void)p->NetworkGetFarthestXZ(at);
        (void)p->NetworkGetRandom(byte(i + 5) & 1);
        CheckClean(points, "the walks");

        for (xMovePoint* destination : points)
        {
            xMovePoint* step = p->NetworkGetNextOnPath(destination);
            if (step && step != p && !IsChild(p, step))
                Fail("a next step that is not a child");
            if (step == p && destination != p)
                Fail("the start as the next step to another point");
            p->NetworkGetNextOnPath_Null(destination, next);
            if (next == p)
                Fail("the start from the null form");
            CheckClean(points, "a shortest path");
        }

        const xMovePoint* prev = p->FirstParent();
        const xVec3 shifted = p->GetPosShifted(nullptr, prev, &at, next, float(int8_t(byte(i + 6))));
        if (!std::isfinite(shifted.x) || !std::isfinite(shifted.y) || !std::isfinite(shifted.z))
            Fail("a shifted position that is not finite");
        xVec3 bezier[4];
        if (p->BezierPoints(bezier) != (p->spl != nullptr))
            Fail("a curve without its run, or a run without its curve");
        if (p->spl)
        {
            // Along the curve by distance, as path motion moves on it.
            const float length = p->spl->arcLength[p->spl->N * p->spl->arcSample - 1];
            if (!std::isfinite(length) || length < 0.0f)
                Fail("a curve length that is not finite");
            for (float s : {-1.0f, 0.0f, 0.5f * length, length, length + 1.0f})
            {
                xVec3 on;
                const float u = xSpline3_EvalArcApprox(p->spl, s, 0, &on);
                if (!std::isfinite(u) || !std::isfinite(on.x) || !std::isfinite(on.y) || !std::isfinite(on.z))
                    Fail("a point on a curve that is not finite");
            }
        }
    }
    // Switches and debug resets, then the queries that depend on them again.
    for (size_t i = 0; i < points.size(); ++i)
    {
        const uint8_t b = byte(i + 7);
        if (b & 1)
            zEntEvent(nullptr, 0, points[i], (b & 2) ? eEventOff : eEventOn, nullptr, FE_YES);
        if (b & 4)
            zEntEvent(nullptr, 0, points[i], eEventDebugReset, nullptr, FE_YES);
    }
    for (xMovePoint* p : points)
    {
        (void)p->NetworkGetNumberOfMPs();
        (void)p->NetworkGetNextOnPath(points.back());
        CheckClean(points, "the switches");
    }
}

bool Setup()
{
    OSSetReportSink([](const char*, void*) {}, nullptr);
    xMemInit();
    Util::RTTID_TableInit();
    init_genrand(1);
    return Domains::DynaMemMgr::Create() && World::CreateEntityManager();
}

void WriteSeeds(FuzzSeedWriter& writer)
{
    const struct
    {
        const char* name;
        std::vector<PointDesc> points;
    } seeds[] = {
        {"diamond",
         {{0, 0, 0, 1, 1, 0, {1, 2}},
          {0, 5, 10, 1, 1, 20, {3}},
          {3, 0, 4, 2, 1, 0, {3}},
          {6, 0, 8, 1, 1, -30, {0}}}},
        {"controlRun", {{0, 0, 0, 1, 1, 0, {1}}, {1, 2, 0, 1, 3, 0, {2}}, {2, 2, 0, 1, 3, 0, {3}}, {3, 0, 0, 1, 1, 0, {0}}}},
        {"controlCycle", {{0, 0, 0, 1, 3, 0, {1}}, {1, 0, 0, 1, 3, 0, {2}}, {1, 1, 0, 1, 3, 0, {0}}}},
        {"selfAndMissing", {{0, 0, 0, 1, 1, 0, {0, 17, 1, 1}}, {4, 0, 0, 0, 1, 0, {16, 0}}}},
        {"zeroWeights", {{0, 0, 0, 0, 1, 0, {1, 2, 3}}, {1, 0, 0, 0, 0, 0, {}}, {2, 0, 0, 0, 1, 0, {0}}, {3, 0, 0, 0, 1, 0, {}}}},
        {"coincident", {{2, 2, 2, 1, 1, 100, {1}}, {2, 2, 2, 1, 3, 100, {2}}, {2, 2, 2, 1, 1, 100, {0}}}},
    };
    for (const auto& seed : seeds)
        writer.Write(seed.name, Encode(seed.points));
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
    if (!ready)
        return 0;
    size_t used = 0;
    const std::vector<PointDesc> descs = Decode(data, size, used);
    if (descs.empty())
        return 0;

    xglobals->sceneCur = scene;
    const int level = xMemPushBase();
    const uint32_t key = Schema::FindRecordType("MovePoint")->key;
    std::vector<World::EntityHandleBase*> handles;
    std::vector<xMovePoint*> points;
    for (size_t i = 0; i < descs.size(); ++i)
    {
        const std::vector<uint8_t> bytes = Record(descs[i], i);
        World::EntityHandleBase* handle = Fixtures::RegisterExactBlob(kFirstUid + i, key, bytes.data(), bytes.size());
        if (!handle)
            Fail("a record written by the tools was refused");
        handles.push_back(handle);
        handle->Activate();
        auto* point = xBaseCast<xMovePoint>(xBaseFromEntity(handle->entity));
        if (!point)
            Fail("a record written by the tools made no move point");
        scene->baseInfo[xMovePoint::kType].PushBack(point);
        points.push_back(point);
    }
    xSceneMovePointSetup(scene);
    CheckClean(points, "the set-up");
    Query(points, data + used, size - used);

    for (xMovePoint* point : points)
        scene->baseInfo[xMovePoint::kType].Remove(point);
    for (auto it = handles.rbegin(); it != handles.rend(); ++it)
    {
        while ((*it)->rc.count > 0)
            (*it)->Deactivate();
        World::GetEntityManager()->RemoveHandle(*it);
    }
    xMemPopBase(level);
    xglobals->sceneCur = nullptr;
    return 0;
}
