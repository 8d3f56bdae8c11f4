// Fuzzes wall nets from their blobs: a blob that passes the record check and
// the creation-time index check becomes a net whose point tests, nearest
// boundary edges, trackers, sweeps and random positions run at points taken
// from its own vertices and from the input, so that every array is read
// through the indices the check let pass.
#include "Core/x/xMemMgr.h"
#include "Core/x/xRand.h"
#include "Game/zWallNet.h"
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

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool quiet = [] {
        OSSetReportSink([](const char*, void*) {}, nullptr);
        xMemInit();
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
    net.Init(asset);
    Query(net, data, size);
    return 0;
}
