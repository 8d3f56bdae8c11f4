// Fuzzes wall nets from their blobs: a blob that passes the record check and
// the creation-time index check becomes a net whose point tests, nearest
// boundary edges, trackers, sweeps and random positions run at points taken
// from its own vertices and from the input, so that every array is read
// through the indices the check let pass. The net then gets its search map in
// a scene of its own, and path finders plan and follow routes between such
// points through the search manager.
#include "Core/x/xGlobals.h"
#include "Core/x/xMemMgr.h"
#include "Core/x/xRand.h"
#include "Engine/Util/RTTID.h"
#include "Game/AI/zBTFactory.h"
#include "Game/Frame/zScene.h"
#include "Game/Nav/zPathFinder.h"
#include "Game/Nav/zSearchManager.h"
#include "Game/Nav/zWallNet.h"
#include "Platform/OS/OS.h"
#include "Schema/RecordType.h"
#include "Tests/fuzz/FuzzBlob.h"

#include <cmath>
#include <cstdint>

namespace {

// A query point: a vertex (or the origin) moved by a few input bytes.
xVec3 PointFrom(const zWallNet& net, const uint8_t* data, size_t size, size_t at)
{
    const int vertices = net.wallNetAsset->numVertices.get();
    xVec3 p{};
    if (vertices > 0)
        p = net.GetVertex(data[at % size] % vertices);
    p.x += float(int8_t(data[(at + 1) % size])) / 32.0f;
    p.z += float(int8_t(data[(at + 2) % size])) / 32.0f;
    return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z) ? p : xVec3{};
}

// A route's end: a triangle's centre (inside the net) moved by a few input bytes.
xVec3 CentreFrom(const zWallNet& net, const uint8_t* data, size_t size, size_t at)
{
    xVec3 p{};
    if (net.NumTriangles() > 0)
        net.FindTriangleCenter(data[at % size] % net.NumTriangles(), p);
    p.x += float(int8_t(data[(at + 1) % size])) / 64.0f;
    p.z += float(int8_t(data[(at + 2) % size])) / 64.0f;
    return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z) ? p : xVec3{};
}

void Query(zWallNet& net, const uint8_t* data, size_t size)
{
    net.CalcBoundingBox();
    for (size_t i = 0; i < 8; ++i)
    {
        const xVec3 p = PointFrom(net, data, size, i * 3);
        const xVec3 q = PointFrom(net, data, size, i * 3 + 11);
        (void)net.FindTriangleID(p);
        (void)net.IsInsideWallNet(p);
        (void)net.IsInsideWallNetXZ(q);
        xVec3 point, normal;
        int edge = 0, triangle = 0;
        (void)net.FindClosestBoundEdgeIDXZ(p, point, normal, edge, triangle);

        zWallNetPositionXZ position;
        if (position.SetupPosition(p, &net))
        {
            (void)position.IsInLineOfSight(q);
            (void)position.UpdatePosition(q);
            zWallNetCollis collis;
            collis.Reset();
            collis.calculateNormal = collis.calculateExactPoint = true;
            const xVec3 dir = q - p;
            (void)zIWallNet::IntersectsSweptCircle(&net, &position, &dir, 0.5f, 1.0f, collis);
            xVec3 out;
            (void)zIWallNet::FindRandomPositionOnWallNetXZ(&position, 2.0f, out);
        }
        (void)position.MakeValidByMovingInside(float(data[(i + 5) % size] % 4));
        zWallNetDestinationXZ destination;
        (void)destination.SetupPosition(q, &net, 0.5f);
        (void)destination.UpdatePosition(p, 0.5f);
    }
    xVec3 out;
    (void)zIWallNet::FindRandomPositionOnWallNetXZ(&net, out);
    (void)net.CalcHausdorffDistance(net);
}

// Routes between points of the net, planned and followed frame by frame.
void Search(zWallNet& net, const uint8_t* data, size_t size)
{
    static zScene* scene = new zScene;
    xglobals->sceneCur = scene;
    scene->baseInfo[zWallNet::kType].PushBack(&net);
    const int level = xMemPushBase();
    if (zBTFactory::SceneInit())
    {
        gSearchManager.SceneSetup();
        zNPCSearchMapLinkCostCalculator costs;
        zPathFinder finder;
        if (finder.Setup(nullptr))
        {
            finder.SetCostCalculator(&costs);
            for (size_t i = 0; i < 4; ++i)
            {
                xVec3 pos = CentreFrom(net, data, size, i * 5 + 1);
                const xVec3 goal = CentreFrom(net, data, size, i * 5 + 37);
                const float radius = float(data[(i + 3) % size] % 8) / 8.0f;
                finder.FindPath(&pos, &goal, radius, eWallNetUserType_Player);
                for (int frame = 0; frame < 64; ++frame)
                {
                    xVec3 destination;
                    eNavLinkActionCode action;
                    const ePathEvalResult r = finder.EvaluatePath(&pos, &destination, radius, &action);
                    if (r == ePathEvalResult_Searching)
                        gSearchManager.Timestep(1.0f / 60.0f);
                    else if (r == ePathEvalResult_Ok)
                        pos = destination;
                    else
                        break;
                }
            }
        }
        finder.Cleanup();
        gSearchManager.SceneExit();
        zBTFactory::SceneExit();
    }
    xMemPopBase(level);
    scene->baseInfo[zWallNet::kType].Remove(&net);
    xglobals->sceneCur = nullptr;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool quiet = [] {
        OSSetReportSink([](const char*, void*) {}, nullptr);
        xMemInit();
        Util::RTTID_TableInit(); // the scene's lists know their objects by type
        init_genrand(1);
        return true;
    }();
    (void)quiet;
    const Schema::RecordType* type = Schema::FindRecordType("WallNet");
    if (!type || size < sizeof(Sext::zWallNetAsset))
        return 0;
    FuzzBlob stored(data, size);
    char* blob = stored.data;
    if (!Schema::CheckAndFix(*type, blob, stored.end(), blob, nullptr))
        return 0;
    auto* asset = reinterpret_cast<Sext::zWallNetAsset*>(blob);
    char why[128];
    if (!zWallNetCheckIndices(*asset, why, sizeof why))
        return 0;
    zWallNet net(nullptr);
    net.typeID = zWallNet::kType; // no handle to take it from
    net.Init(asset);
    Query(net, data, size);
    Search(net, data, size);
    return 0;
}
