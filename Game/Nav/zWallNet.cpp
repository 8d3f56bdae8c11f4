// Wall nets, their trackers, sweeps and groups.
#include "Game/Nav/zWallNet.h"

#include "Core/x/xEvent.h"
#include "Core/x/xGlobals.h"
#include "Core/x/xMemMgr.h"
#include "Core/x/xRand.h"
#include "Engine/Memory/Allocators.h"
#include "Engine/System/StateDump.h"
#include "Engine/Util/RTTID.h"
#include "Game/Frame/zScene.h"
#include "Platform/OS/OS.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdio>

namespace {

// Built during static initialisation, this ties the type name to the asset's Create function, so
// nets are made through zWallNetAsset::Create and its index check.
Util::RTTID_CreateRegistration s_wallNetCreate("WallNet",
                                               &xBaseCreateEntry<Sext::zWallNetAsset, &Sext::zWallNetAsset::Create>);
Util::RTTID_CreateRegistration s_wallNetGroupCreate(
    "WallNetGroup", &xBaseCreateEntry<Sext::WallNetGroup, &Sext::WallNetGroup::Create>);

constexpr uint16_t kWallNetBaseFlags = 0x89;
// Shared near-zero limit: the smallest move a tracker notices, the shortest usable sweep
// direction, and the cut-off for treating two lines as parallel.
constexpr float kSmall = 0.00001f;
// Slack on the barycentric weights in SurfaceAt, so that rounding does not drop a point lying on a
// triangle's border.
constexpr float kBaryTol = 0.00001f;
// How far FindClosestBoundEdgeIDXZ pushes its result off the boundary line, so that the point
// lands inside the triangle and not on its edge.
constexpr float kInsideNudge = 0.0001f;
constexpr int kRandomTries = 10;

// While this is null, CanBeUsedBy turns down every user that is not the player.
zWallNetNPCNetLookup s_npcNetLookup = nullptr;

// Flat vectors in this file hold world x in x and world z in y, so a .y on an xVec2 is a depth and
// not a height.
xVec2 XZ(const xVec3& v)
{
    return {v.x, v.z};
}

// Twice the signed area of the triangle spanned by a and b. It is zero when they are parallel,
// which callers test before dividing by it.
float Cross(const xVec2& a, const xVec2& b)
{
    return a.x * b.y - a.y * b.x;
}

} // namespace

void zWallNetSetNPCNetLookup(zWallNetNPCNetLookup lookup)
{
    s_npcNetLookup = lookup;
}

// --- Creation -------------------------------------------------------------------

bool zWallNetCheckIndices(const Sext::zWallNetAsset& asset, char* why, size_t size)
{
    // The accessors further down index the asset arrays with no range checks, so this has to pass
    // before a net is built on the asset. On failure the reason goes into why, and the comma
    // expression then yields false.
    const int vertices = asset.numVertices.get();
    const int edges = asset.numEdges.get();
    const int triangles = asset.numTriangles.get();
    // Boundary edges take the lowest edge indices, so their count may be anything from zero up to
    // the number of edges.
    if (asset.numBoundEdges.get() < 0 || asset.numBoundEdges.get() > edges)
        return std::snprintf(why, size, "%d boundary edges of %d edges", asset.numBoundEdges.get(), edges), false;
    for (int i = 0; i < asset.numBounds.get(); ++i)
    {
        const Sext::zWallNetBound& bound = asset.bounds.Get()[i];
        if (bound.firstVertex.get() + bound.verticesNum.get() > vertices)
            return std::snprintf(why, size, "bound %d passes the %d vertices", i, vertices), false;
    }
    for (int i = 0; i < edges; ++i)
    {
        // The length test is written as a negated comparison so that a NaN fails it as well as
        // zero and negative values; infinity needs the separate isfinite check.
        const Sext::zWallNetEdge& edge = asset.edges.Get()[i];
        if (edge.srcVertex.get() >= vertices || edge.dstVertex.get() >= vertices)
            return std::snprintf(why, size, "edge %d names a vertex past the %d vertices", i, vertices), false;
        // Normals divide by it.
        if (!(edge.lengthXZ.get() > 0.0f) || !std::isfinite(edge.lengthXZ.get()))
            return std::snprintf(why, size, "edge %d has no length", i), false;
    }
    for (int i = 0; i < triangles; ++i)
    {
        for (int k = 0; k < 3; ++k)
        {
            if (asset.triangles.Get()[i].edges[k].get() >= edges)
                return std::snprintf(why, size, "triangle %d names an edge past the %d edges", i, edges), false;
            // kNoTriangle is a legal entry here and marks a side with nothing beyond it, so only
            // the other values are held to the triangle count.
            const int across = asset.connections.Get()[i].conx[k].get();
            if (across != zWallNet::kNoTriangle && across >= triangles)
                return std::snprintf(why, size, "triangle %d connects to triangle %d of %d", i, across, triangles),
                       false;
        }
    }
    return true;
}

// The check comes before xBaseNew, so a refused asset allocates no net. The caller gets null both
// for a refusal and for a failed allocation.
World::Entity* Sext::zWallNetAsset::Create(World::EntityHandleBase* handle, zWallNetAsset* asset)
{
    char why[128];
    if (!zWallNetCheckIndices(*asset, why, sizeof why))
    {
        OSReport("zWallNet: wall net %016llx refused: %s\n", static_cast<unsigned long long>(asset->base.id.Get()), why);
        return nullptr;
    }
    zWallNet* net = xBaseNew<zWallNet>(handle);
    if (net)
        net->Init(asset);
    return net;
}

void zWallNet::Init(Sext::zWallNetAsset* asset)
{
    xBaseInit(this, &asset->base);
    // Must be set before the edge table is filled and before Reset, since both read through
    // wallNetAsset.
    wallNetAsset = asset;
    eventFunc = &WallNetEventWrapper;
    // The sweeps of every NPC's steering test these edges every frame; read
    // from the stored records once instead of at every test.
    if (NumTriangles() > 0)
        triEdges = Memory::NewArray<zWallNetTriEdge>(Memory::GlobalHeap, eMemMgrTag_AI_Search,
                                                     3ul * unsigned(NumTriangles()));
    // The table is optional. Without it TriEdge reads the asset on each call, with the same
    // results but more work.
    if (triEdges)
    {
        // Kept because the destructor has to hand DeleteArray the same element count.
        triEdgeCount = 3ul * unsigned(NumTriangles());
        // Side k of triangle t lives at 3 * t + k, so side 1 of triangle 2 is entry 7. TriEdge
        // uses the same formula.
        for (int t = 0; t < NumTriangles(); ++t)
            for (int k = 0; k < 3; ++k)
                triEdges[3 * t + k] = ReadTriEdge(t, k);
    }
    Reset();
}

zWallNet::~zWallNet()
{
    Memory::DeleteArray(Memory::GlobalHeap, triEdges, triEdgeCount);
}

// Puts the flags back to what the asset says, undoing earlier on and off events. Bit 0 is the on
// state and bit 1 limits the net to NPCs, so a value of 3 gives a net that is on and closed to the
// player.
void zWallNet::Reset()
{
    baseFlags = kWallNetBaseFlags;
    isOn = (wallNetAsset->flags.get() & 1) != 0;
    isNPCOnly = (wallNetAsset->flags.get() & 2) != 0;
}

// Returns 1 whether or not the event was one it acts on.
int zWallNet::HandleEvent(xBase*, uint32_t event, Sext::EventAny*)
{
    if (event == eEventOn)
        isOn = true;
    else if (event == eEventOff)
        isOn = false;
    else if (event == eEventReset)
        Reset();
    return 1;
}

// Plain function stored in eventFunc by Init. The cast relies on the target being a zWallNet,
// which holds because only Init installs it here.
int WallNetEventWrapper(xBase* from, xBase* to, uint32_t event, Sext::EventAny* params)
{
    return static_cast<zWallNet*>(to)->HandleEvent(from, event, params);
}

// The player may use any net that is not NPC-only, and user is not looked at. Any other user gets
// exactly one net, the one the lookup returns for it. Whether the net is on is not considered;
// FindWallNet tests that separately.
bool zWallNet::CanBeUsedBy(eWallNetUserType userType, const xBase* user) const
{
    if (userType == eWallNetUserType_Player)
        return !isNPCOnly;
    return s_npcNetLookup && s_npcNetLookup(user) == this;
}

// FindTriangleID rejects points by this box first, so it has to be computed before that search can
// be relied on.
void zWallNet::CalcBoundingBox()
{
    // The box starts inside out so that the first vertex sets both corners. A net without
    // triangles keeps it that way and InsideBoundingBox then rejects every point.
    boundBoxMin.assign(FLT_MAX);
    boundBoxMax.assign(-FLT_MAX);
    for (int t = 0; t < NumTriangles(); ++t)
    {
        for (int k = 0; k < 3; ++k)
        {
            for (const xVec3& v : {EdgeSrc(GetTriEdge(t, k)), EdgeDst(GetTriEdge(t, k))})
            {
                boundBoxMin.assign(std::min(boundBoxMin.x, v.x), std::min(boundBoxMin.y, v.y), std::min(boundBoxMin.z, v.z));
                boundBoxMax.assign(std::max(boundBoxMax.x, v.x), std::max(boundBoxMax.y, v.y), std::max(boundBoxMax.z, v.z));
            }
        }
    }
    // Widened by the same tolerances IsInTriangle allows, otherwise the box would reject points
    // just above or below the surface that the triangle test accepts.
    boundBoxMin.y -= wallNetAsset->lowerYTol.get();
    boundBoxMax.y += wallNetAsset->upperYTol.get();
}

bool zWallNet::InsideBoundingBox(const xVec3& p) const
{
    return p.x > boundBoxMin.x && p.x < boundBoxMax.x && p.y > boundBoxMin.y && p.y < boundBoxMax.y &&
           p.z > boundBoxMin.z && p.z < boundBoxMax.z;
}

// --- Arrays ----------------------------------------------------------------------

xVec3 zWallNet::GetVertex(int vertex) const
{
    const Sext::vec3& v = wallNetAsset->vertices.Get()[vertex];
    return {v.x.get(), v.y.get(), v.z.get()};
}

xVec3 zWallNet::EdgeSrc(int edge) const
{
    return GetVertex(wallNetAsset->edges.Get()[edge].srcVertex.get());
}

xVec3 zWallNet::EdgeDst(int edge) const
{
    return GetVertex(wallNetAsset->edges.Get()[edge].dstVertex.get());
}

int zWallNet::GetTriEdge(int triangle, int k) const
{
    return wallNetAsset->triangles.Get()[triangle].edges[k].get();
}

int zWallNet::GetTriConx(int triangle, int k) const
{
    return wallNetAsset->connections.Get()[triangle].conx[k].get();
}

// --- Point tests -----------------------------------------------------------------

bool zWallNet::IsOnSideOfEdgeXZ(int edge, const xVec3& p, bool sense) const
{
    const xVec3 a = EdgeSrc(edge);
    const xVec3 b = EdgeDst(edge);
    const float s = (a.z - b.z) * (p.x - a.x) + (b.x - a.x) * (p.z - a.z);
    return sense ? s >= 0.0f : s <= 0.0f;
}

// Bit k of the triangle's flags says which side of edge k is the inside. Edges are shared between
// neighbours and keep one direction, so each triangle needs its own bits. A point on a shared edge
// is in both triangles.
bool zWallNet::IsInTriangleXZ(int triangle, const xVec3& p) const
{
    const uint32_t flags = wallNetAsset->triangles.Get()[triangle].flags.get();
    for (int k = 0; k < 3; ++k)
    {
        if (!IsOnSideOfEdgeXZ(GetTriEdge(triangle, k), p, (flags >> k) & 1))
            return false;
    }
    return true;
}

// Edge 0 gives two corners, and the third is whichever end of edge 1 is not one of them. With edge
// 0 running 4 to 7 and edge 1 running 7 to 9, the corners are 4, 7 and 9. This needs the two edges
// to share exactly one vertex.
void zWallNet::GetTriangleCorners(int triangle, xVec3 corners[3]) const
{
    const auto& edge0 = wallNetAsset->edges.Get()[GetTriEdge(triangle, 0)];
    const auto& edge1 = wallNetAsset->edges.Get()[GetTriEdge(triangle, 1)];
    const int i0 = edge0.srcVertex.get(), i1 = edge0.dstVertex.get();
    const int i2 = edge1.srcVertex.get() != i0 && edge1.srcVertex.get() != i1 ? edge1.srcVertex.get()
                                                                                : edge1.dstVertex.get();
    corners[0] = GetVertex(i0);
    corners[1] = GetVertex(i1);
    corners[2] = GetVertex(i2);
}

// Solves for the weights u and v of the second and third corners in XZ, then blends the heights
// with them. With corner heights 0, 2 and 4 and both weights 0.25, y becomes 0 + 0.5 + 1 = 1.5.
// When it returns false, y is left untouched.
bool zWallNet::SurfaceAt(int triangle, float x, float z, float& y) const
{
    xVec3 corners[3];
    GetTriangleCorners(triangle, corners);
    const xVec3& v0 = corners[0];
    const xVec3& v1 = corners[1];
    const xVec3& v2 = corners[2];
    const xVec2 e1{v1.x - v0.x, v1.z - v0.z};
    const xVec2 e2{v2.x - v0.x, v2.z - v0.z};
    const xVec2 w{x - v0.x, z - v0.z};
    const float det = Cross(e1, e2);
    // No area in XZ: the triangle is vertical or collapsed, so no single height exists and the
    // division below would be by zero.
    if (det == 0.0f)
        return false;
    const float u = Cross(w, e2) / det;
    const float v = Cross(e1, w) / det;
    if (u < -kBaryTol || v < -kBaryTol || u > 1.0f + kBaryTol || v > 1.0f + kBaryTol || u + v > 1.0f + kBaryTol)
        return false;
    y = v0.y + u * (v1.y - v0.y) + v * (v2.y - v0.y);
    return true;
}

bool zWallNet::FindYOnTriangleFromXZ(int triangle, float x, float z, float& y) const
{
    return SurfaceAt(triangle, x, z, y);
}

// Height is measured from the surface directly above or below p, not from the corners, so the
// allowed band follows a slope.
bool zWallNet::IsInTriangle(int triangle, const xVec3& p) const
{
    float h = 0.0f;
    return IsInTriangleXZ(triangle, p) && SurfaceAt(triangle, p.x, p.z, h) &&
           h - wallNetAsset->lowerYTol.get() <= p.y && p.y <= h + wallNetAsset->upperYTol.get();
}

// Ignores height. Where triangles overlap in XZ or share the edge p lies on, the lowest index
// wins.
int zWallNet::FindTriangleIDXZ(const xVec3& p) const
{
    for (int t = 0; t < NumTriangles(); ++t)
    {
        if (IsInTriangleXZ(t, p))
            return t;
    }
    return kNoTriangle;
}

// Unlike FindTriangleIDXZ this respects height, so it can tell apart floors stacked above each
// other.
int zWallNet::FindTriangleID(const xVec3& p) const
{
    if (!InsideBoundingBox(p))
        return kNoTriangle;
    for (int t = 0; t < NumTriangles(); ++t)
    {
        if (IsInTriangle(t, p))
            return t;
    }
    return kNoTriangle;
}

// Even-odd test: counts the outline's crossings on the +x side of p, and an odd count means
// inside. In a square from 0 to 10 with p at (5,5), only the side at x 10 counts, giving one
// crossing. A bound with no vertices contains nothing.
bool zWallNet::IsInsideBoundXZ(int bound, const xVec3& p) const
{
    const Sext::zWallNetBound& b = wallNetAsset->bounds.Get()[bound];
    const int first = b.firstVertex.get();
    const int n = b.verticesNum.get();
    bool inside = false;
    for (int i = 0; i < n; ++i)
    {
        const xVec3 cur = GetVertex(first + i);
        // Adding n - 1 before the modulo pairs vertex 0 with the last one, which closes the
        // outline.
        const xVec3 prev = GetVertex(first + (i + n - 1) % n);
        // Each span includes its lower end and leaves out its upper end, so a vertex between two
        // sides is not counted twice. A side with equal z never spans, which also keeps the
        // division below away from zero.
        const bool spans = (cur.z <= p.z && p.z < prev.z) || (prev.z <= p.z && p.z < cur.z);
        if (spans && p.x <= cur.x + (p.z - cur.z) * (prev.x - cur.x) / (prev.z - cur.z))
            inside = !inside;
    }
    return inside;
}

// Bound 0 is the outer outline and the later bounds are holes in it, so a point must be in the
// first and in none of the others. A net without bounds contains nothing.
bool zWallNet::IsInsideWallNetXZ(const xVec3& p) const
{
    if (NumBounds() <= 0 || !IsInsideBoundXZ(0, p))
        return false;
    for (int b = 1; b < NumBounds(); ++b)
    {
        if (IsInsideBoundXZ(b, p))
            return false;
    }
    return true;
}

bool zWallNet::IsInsideBound(int bound, const xVec3& p) const
{
    if (!IsInsideBoundXZ(bound, p))
        return false;
    // The height comes from the first triangle found under p in XZ; other triangles overlapping
    // there are not tried.
    const int triangle = FindTriangleIDXZ(p);
    float h = 0.0f;
    return triangle != kNoTriangle && SurfaceAt(triangle, p.x, p.z, h) && h - wallNetAsset->lowerYTol.get() <= p.y &&
           p.y <= h + wallNetAsset->upperYTol.get();
}

bool zWallNet::IsInsideWallNet(const xVec3& p) const
{
    if (NumBounds() <= 0 || !IsInsideBound(0, p))
        return false;
    // Holes are tested in XZ alone, so a hole excludes the point at any height.
    for (int b = 1; b < NumBounds(); ++b)
    {
        if (IsInsideBoundXZ(b, p))
            return false;
    }
    return true;
}

// --- Edges -----------------------------------------------------------------------

void zWallNet::FindTriangleCenter(int triangle, xVec3& out) const
{
    out.assign(0.0f);
    // Each corner belongs to two of the three edges and is therefore added twice, six vertices in
    // all. Scaling by a sixth gives the plain average.
    for (int k = 0; k < 3; ++k)
        out += EdgeSrc(GetTriEdge(triangle, k)) + EdgeDst(GetTriEdge(triangle, k));
    out *= 1.0f / 6.0f;
}

void zWallNet::GetTriEdgeNormal(int triangle, int k, xVec3& out) const
{
    zWallNetTriEdge scratch;
    out = TriEdge(triangle, k, scratch).normal;
}

// Collects what the sweep needs about one side of a triangle. The divisions by length rely on
// zWallNetCheckIndices having refused edges without one.
zWallNetTriEdge zWallNet::ReadTriEdge(int triangle, int k) const
{
    zWallNetTriEdge e;
    e.edge = GetTriEdge(triangle, k);
    e.conx = GetTriConx(triangle, k);
    const xVec3 src = EdgeSrc(e.edge);
    const xVec3 dst = EdgeDst(e.edge);
    e.a = XZ(src);
    e.b = XZ(dst);
    e.length = wallNetAsset->edges.Get()[e.edge].lengthXZ.get();
    e.u = (e.b - e.a) * (1.0f / e.length);
    // Divided by the XZ length, not the 3D one. Only x and z go into the normal, so it comes out
    // at unit length even on a sloping edge.
    const xVec3 d = (dst - src) * (1.0f / e.length);
    // The same bit that IsInTriangleXZ reads, so the normal points into this triangle. The
    // neighbour across the edge gets the opposite one.
    if ((wallNetAsset->triangles.Get()[triangle].flags.get() >> k) & 1)
        e.normal.assign(-d.z, 0.0f, d.x);
    else
        e.normal.assign(d.z, 0.0f, -d.x);
    return e;
}

// Returns either the table entry or scratch itself, so the caller must keep scratch alive for as
// long as it uses the reference.
const zWallNetTriEdge& zWallNet::TriEdge(int triangle, int k, zWallNetTriEdge& scratch) const
{
    if (triEdges)
        return triEdges[3 * triangle + k];
    scratch = ReadTriEdge(triangle, k);
    return scratch;
}

void zWallNet::GetClosestPointOnEdgeXZ(int edge, const xVec3& p, xVec3& out) const
{
    const xVec3 a = EdgeSrc(edge);
    const xVec3 ab = EdgeDst(edge) - a;
    const float len2 = ab.length2XZ();
    // Clamping keeps the point between the edge's ends. For an edge from x 0 to x 10 and p at x 4,
    // z 3, t is 40 / 100 = 0.4 and the result is x 4. An edge without length yields its start.
    const float t = len2 > 0.0f ? std::clamp((p - a).dotXZ(ab) / len2, 0.0f, 1.0f) : 0.0f;
    out.assign(a.x + ab.x * t, 0.0f, a.z + ab.z * t);
}

// Measures p against each boundary edge in XZ and keeps the nearest; on a tie the first one stays.
// The returned point has height 0, so callers that need a height must fill it in. When it returns
// false, the outputs are not written.
bool zWallNet::FindClosestBoundEdgeIDXZ(const xVec3& p, xVec3& point, xVec3& normal, int& edgeId,
                                        int& triangleId) const
{
    float best = FLT_MAX;
    bool found = false;
    for (int t = 0; t < NumTriangles(); ++t)
    {
        for (int k = 0; k < 3; ++k)
        {
            const int edge = GetTriEdge(t, k);
            // Edges below NumBoundEdges are the boundary; the rest lie between triangles.
            if (edge >= NumBoundEdges())
                continue;
            xVec3 closest;
            GetClosestPointOnEdgeXZ(edge, p, closest);
            const float d2 = xVec3::Distance2XZ(closest, p);
            if (d2 < best)
            {
                best = d2;
                found = true;
                GetTriEdgeNormal(t, k, normal);
                point = closest + normal * kInsideNudge;
                edgeId = edge;
                triangleId = t;
            }
        }
    }
    return found;
}

// Solves p + r * t = q + s * u; the segments cross when t and u both lie in 0 to 1, ends included.
// Parallel segments report no crossing, even when they lie on top of each other.
bool zWallNet::EdgeIntersectsLineSegmentXZ(int edge, const xVec3& a, const xVec3& b) const
{
    const xVec2 p = XZ(EdgeSrc(edge));
    const xVec2 r = XZ(EdgeDst(edge)) - p;
    const xVec2 q = XZ(a);
    const xVec2 s = XZ(b) - q;
    const float denom = Cross(r, s);
    if (denom == 0.0f)
        return false;
    const float t = Cross(q - p, s) / denom;
    const float u = Cross(q - p, r) / denom;
    return t >= 0.0f && t <= 1.0f && u >= 0.0f && u <= 1.0f;
}

// Finds the side by which the path leaves the triangle: from is on its inner side, to is strictly
// outside, and the path really crosses the edge within its length. kNoTriangle means either that
// this side is a boundary or that no side qualified.
int zWallNet::GetConnectedTriangleIDOnPathXZ(int triangle, const xVec3& from, const xVec3& to) const
{
    const uint32_t flags = wallNetAsset->triangles.Get()[triangle].flags.get();
    for (int k = 0; k < 3; ++k)
    {
        const int edge = GetTriEdge(triangle, k);
        const bool sense = (flags >> k) & 1;
        if (IsOnSideOfEdgeXZ(edge, from, sense) && !IsOnSideOfEdgeXZ(edge, to, sense) &&
            EdgeIntersectsLineSegmentXZ(edge, from, to))
            return GetTriConx(triangle, k);
    }
    return kNoTriangle;
}

// For each vertex of this net takes the distance to the nearest vertex of the other, and returns
// the largest. It is one-way: vertices at 0 and 10 against 0 and 1 give 9, the reverse gives 1. If
// either net has no vertices, the result is 0.
float zWallNet::CalcHausdorffDistance(const zWallNet& other) const
{
    float largest = 0.0f;
    for (int i = 0; i < wallNetAsset->numVertices.get(); ++i)
    {
        const xVec3 v = GetVertex(i);
        float nearest = FLT_MAX;
        for (int j = 0; j < other.wallNetAsset->numVertices.get(); ++j)
            nearest = std::min(nearest, xVec3::Distance(v, other.GetVertex(j)));
        if (nearest != FLT_MAX)
            largest = std::max(largest, nearest);
    }
    return largest;
}

void zWallNet::DumpState(System::JsonWriter& json) const
{
    json.Key("triangles");
    json.Int(NumTriangles());
    json.Key("on");
    json.Bool(isOn);
    json.Key("npcOnly");
    json.Bool(isNPCOnly);
    json.Key("box");
    json.BeginArray();
    for (float f : {boundBoxMin.x, boundBoxMin.y, boundBoxMin.z, boundBoxMax.x, boundBoxMax.y, boundBoxMax.z})
        json.Float(f);
    json.EndArray();
}

// --- Trackers --------------------------------------------------------------------

bool zWallNetPositionXZ::SetupPosition(const xVec3& p, const zWallNet* net)
{
    curWallNet = net;
    curPos = p;
    curTriangleId = net ? net->FindTriangleIDXZ(p) : zWallNet::kNoTriangle;
    return IsOnWallNet();
}

bool zWallNetPositionXZ::SwitchWallNet(const zWallNet* net)
{
    return SetupPosition(curPos, net);
}

// Follows the straight line from curPos to p through neighbouring triangles and returns the one
// holding p, or kNoTriangle when the line runs off the net. Needs a valid curTriangleId, so
// callers check IsOnWallNet first.
int zWallNetPositionXZ::WalkTo(const xVec3& p) const
{
    int triangle = curTriangleId;
    if (curWallNet->IsInTriangleXZ(triangle, p))
        return triangle;
    // Each step crosses into a new triangle; a net has no more steps than triangles.
    for (int step = 0; step < curWallNet->NumTriangles(); ++step)
    {
        triangle = curWallNet->GetConnectedTriangleIDOnPathXZ(triangle, curPos, p);
        if (triangle == zWallNet::kNoTriangle)
            return zWallNet::kNoTriangle;
        if (curWallNet->IsInTriangleXZ(triangle, p))
            return triangle;
    }
    return zWallNet::kNoTriangle;
}

bool zWallNetPositionXZ::UpdatePosition(const xVec3& p)
{
    if (!curWallNet)
        return false;
    // The stored position is deliberately not moved here, so many tiny steps add up until they
    // pass the limit and are handled.
    if (std::fabs(p.x - curPos.x) < kSmall && std::fabs(p.y - curPos.y) < kSmall && std::fabs(p.z - curPos.z) < kSmall)
        return IsOnWallNet();
    // Walking from the last triangle usually touches only a few of them. If the line leaves the
    // net, as when cutting a corner, the full search below can still find p.
    if (IsOnWallNet())
    {
        const int reached = WalkTo(p);
        if (reached != zWallNet::kNoTriangle)
        {
            curPos = p;
            curTriangleId = reached;
            return true;
        }
    }
    // The position is stored even when p is off the net, so a later call or
    // MakeValidByMovingInside works from there.
    curPos = p;
    curTriangleId = curWallNet->FindTriangleIDXZ(p);
    return IsOnWallNet();
}

// True when the straight line to p stays on the net from the current position. Height plays no
// part.
bool zWallNetPositionXZ::IsInLineOfSight(const xVec3& p) const
{
    return IsOnWallNet() && WalkTo(p) != zWallNet::kNoTriangle;
}

// Asks whether a circle of radius r around the position stays clear of the boundary. It is false
// off the net and also on a net without boundary edges.
bool zWallNetPositionXZ::IsRInsideXZ(float r) const
{
    xVec3 point, normal;
    int edge = 0, triangle = 0;
    return IsOnWallNet() && curWallNet->FindClosestBoundEdgeIDXZ(curPos, point, normal, edge, triangle) &&
           xVec3::DistanceXZ(curPos, point) > r;
}

// Snaps to the nearest boundary point, pushes inward by d, and then slides along that edge if
// another boundary is too close, as in a corner. Every step moves curPos, so the position has
// changed even when the result is false.
bool zWallNetPositionXZ::MakeValidByMovingInside(float d)
{
    if (!curWallNet)
        return false;
    xVec3 c, n;
    int edge = 0, triangle = 0;
    if (!curWallNet->FindClosestBoundEdgeIDXZ(curPos, c, n, edge, triangle))
        return false;
    // The closest point comes back with height 0, so the tracker's own height is restored.
    c.y = curPos.y;
    curPos = c;
    curTriangleId = curWallNet->FindTriangleIDXZ(c);
    if (d <= 0.0f)
        return IsOnWallNet();

    xVec3 p = c + n * d;
    const bool on = UpdatePosition(p);
    const xVec3 along{-n.z, 0.0f, n.x}; // along the first edge
    // The boundary nearest to where the move ended: clear enough, or slide
    // along the first edge until clear of it (off the net by the distance
    // back in, on it by what is missing).
    xVec3 c2, n2;
    if (!curWallNet->FindClosestBoundEdgeIDXZ(curPos, c2, n2, edge, triangle))
        return false;
    // Distance from the boundary now nearest. On the net, 0.8 of the requested clearance is
    // accepted, the same share zWallNetDestinationXZ asks for.
    const float e = xVec3::DistanceXZ(c2, curPos);
    if (on && e >= 0.8f * d)
        return true;
    // Moving along an edge parallel to that one never clears it: no move.
    const float a = n2.dotXZ(along);
    if (std::fabs(a) <= kSmall)
        return false;
    p = curPos + along * ((on ? d - e : d + e) / a);
    UpdatePosition(p);
    return false;
}

// Keeps the wanted point if it is on the net with at least 0.8 of r free around it. Otherwise a
// copy is moved inward and wantedDestination stays as asked. The result says whether the wanted
// point itself was on the net.
bool zWallNetDestinationXZ::SetupPosition(const xVec3& p, const zWallNet* net, float r)
{
    isValid = true;
    const bool on = wantedDestination.SetupPosition(p, net);
    if (on && wantedDestination.IsRInsideXZ(0.8f * r))
    {
        isWantedModified = false;
        isWantedReachable = true;
        return true;
    }
    modifiedDestination = wantedDestination;
    modifiedDestination.MakeValidByMovingInside(r + 0.01f);
    isWantedModified = true;
    isWantedReachable = on;
    return isWantedReachable;
}

bool zWallNetDestinationXZ::UpdatePosition(const xVec3& p, float r)
{
    const xVec3& wanted = wantedDestination.curPos;
    // Exact comparison: if p is the point already held, the last answer is returned without
    // another search.
    if (p.x == wanted.x && p.y == wanted.y && p.z == wanted.z)
        return isWantedReachable;
    if (wantedDestination.UpdatePosition(p) && wantedDestination.IsRInsideXZ(0.8f * r))
    {
        isWantedModified = false;
        isWantedReachable = true;
        return true;
    }
    if (wantedDestination.MakeValidByMovingInside(r + 0.01f))
    {
        modifiedDestination = wantedDestination;
        isWantedModified = isWantedReachable = true;
    }
    else
        isWantedModified = isWantedReachable = false;
    return isWantedReachable;
}

// Unlike the XZ trackers, this one picks its own net, by height as well, from those that are on
// and open to the user. Both positions become p even when no net is found.
bool zWallNetPosition::SetupPosition(const xVec3& p, eWallNetUserType userType, const xBase* user)
{
    int triangle = zWallNet::kNoTriangle;
    curWallNet = zIWallNet::FindWallNet(p, userType, user, &triangle, true);
    curTriangleID = curWallNet ? triangle : zWallNet::kNoTriangle;
    isOnWallNet = curWallNet != nullptr;
    curPos = curPosOnWallNet = p;
    return isOnWallNet;
}

bool zWallNetPosition::UpdatePosition(const xVec3& p, eWallNetUserType userType, const xBase* user)
{
    // A net that has been switched off is no longer accepted here, so the tracker goes on to look
    // for another one below.
    if (isOnWallNet && curWallNet && curWallNet->isOn)
    {
        if (p.x == curPos.x && p.y == curPos.y && p.z == curPos.z)
            return true;
        // The current triangle is tried first because small moves mostly stay in it; the search
        // through the whole net runs only if that fails.
        const int triangle = curWallNet->IsInTriangle(curTriangleID, p) ? curTriangleID : curWallNet->FindTriangleID(p);
        if (triangle != zWallNet::kNoTriangle)
        {
            curPos = curPosOnWallNet = p;
            curTriangleID = triangle;
            return true;
        }
    }
    int triangle = zWallNet::kNoTriangle;
    if (const zWallNet* net = zIWallNet::FindWallNet(p, userType, user, &triangle, true))
    {
        curWallNet = net;
        curTriangleID = triangle;
        curPos = curPosOnWallNet = p;
        isOnWallNet = true;
        return true;
    }
    // curPosOnWallNet, the net and the triangle are left alone, so the last point known to be on a
    // net stays available.
    curPos = p;
    isOnWallNet = false;
    return false;
}

// --- Sweeps ----------------------------------------------------------------------

void zSweptCircle::PrepareXZ(const xVec3& from, float r, const xVec3& direction, float distance)
{
    start = XZ(from);
    radius = r;
    end = start + XZ(direction) * distance;
    const xVec2 floor = XZ(direction);
    const float len = Math::sqrt(floor.length2());
    if (len < kSmall)
    {
        // Without a floor direction there is nothing to normalise, so any unit vector will do;
        // dist 0 keeps the sweep from travelling.
        dir = {0.0f, 1.0f};
        dist = 0.0f;
    }
    else
    {
        dist = distance * len;
        dir = floor * (1.0f / len);
    }
    left = {-dir.y, dir.x};
    Reset();
}

// Clears the result of a test but keeps the prepared sweep, so the same sweep can be run again.
void zSweptCircle::Reset()
{
    curDist = dist;
    curEnd = end;
    hitSomething = false;
}

// Finds where the circle first touches a single point, and takes it only if that is nearer than
// curDist. For radius 5 and a point 5 ahead and 3 to the side, the half chord is 4, so contact
// comes after about 1 unit.
bool zSweptCircle::SweptCircleToPoint(const xVec2& q)
{
    const xVec2 w = start - q;
    const float along = -dir.dot(w);
    const float side = left.dot(w);
    // The point is behind the start, or so far to the side that the circle passes it.
    if (along <= 0.0f || std::fabs(side) >= radius)
        return false;
    if (w.length2() <= radius * radius)
    {
        curDist = 0.0f;
        curEnd = start;
    }
    else
    {
        const float c = along - Math::sqrt(radius * radius - side * side + kSmall);
        if (!(c < curDist))
            return false;
        curDist = std::max(c, 0.0f);
        curEnd = start + dir * curDist;
    }
    hitSomething = true;
    contactPoint = q;
    return true;
}

bool TriEdgeIntersectsSweptCircle(const zWallNet& net, int triangle, int k, zSweptCircle& circle)
{
    zWallNetTriEdge scratch;
    return TriEdgeIntersectsSweptCircle(net.TriEdge(triangle, k, scratch), circle);
}

// Tests one side of a triangle, with the normal pointing into it. A hit shortens curDist and
// curEnd; a miss leaves the circle unchanged.
bool TriEdgeIntersectsSweptCircle(const zWallNetTriEdge& e, zSweptCircle& circle)
{
    const xVec2 a = e.a;
    const xVec2 b = e.b;
    const float length = e.length;
    const xVec2 u = e.u;
    const xVec2 n = XZ(e.normal);
    const float startSide = n.dot(circle.start - a);
    const float endSide = n.dot(circle.curEnd - a);
    // No hit if the circle moves along or away from the edge, starts beyond it, or ends still
    // clear. With radius 1, starting 3 away and ending 0.5 away goes on; ending 1.5 away stops
    // here.
    if (startSide <= endSide || startSide < 0.0f || endSide >= circle.radius)
        return false;
    if (startSide <= circle.radius)
    {
        // Overlapping the edge's line already.
        const float t = u.dot(circle.start - a);
        // The circle overlaps the edge's line but is beyond one of its ends, so only that end
        // point can be touched.
        if (t < 0.0f)
            return circle.SweptCircleToPoint(a);
        if (t > length)
            return circle.SweptCircleToPoint(b);
        circle.curDist = 0.0f;
        circle.curEnd = circle.start;
        circle.hitSomething = true;
        circle.contactPoint = a + u * t;
        return true;
    }
    // Where the circle's leading point crosses the edge's line.
    const xVec2 leading = circle.start - n * circle.radius;
    const float denom = Cross(u, circle.dir);
    // When path and edge are nearly parallel the crossing is pushed far past one end, which avoids
    // the division and sends the case to an end point test.
    const float fraction =
        std::fabs(denom) < kSmall ? std::copysign(FLT_MAX, denom) : Cross(leading - a, circle.dir) / denom / length;
    if (fraction > 1.0f)
        return circle.SweptCircleToPoint(b);
    if (fraction < 0.0f)
        return circle.SweptCircleToPoint(a);
    const xVec2 contact = a + u * (fraction * length);
    const float side = circle.left.dot(contact - circle.start);
    const float root = circle.radius * circle.radius - side * side;
    // Backs off from the contact by the half chord at its sideways offset. For a wall met head-on
    // 5 away with radius 1, the offset is 0 and the circle travels 5 - 1 = 4.
    circle.curDist = std::max((contact - circle.start).dot(circle.dir) - (root < kSmall ? 0.0f : Math::sqrt(root)), 0.0f);
    circle.curEnd = circle.start + circle.dir * circle.curDist;
    circle.hitSomething = true;
    circle.contactPoint = contact;
    return true;
}

// This also clears the calculate flags, so a caller has to set those after the reset and before
// the sweep.
void zWallNetCollis::Reset()
{
    numberOfCollisions = 0;
    closestCollision = 0;
    wallNet = nullptr;
    calculateDistance = calculateNormal = calculateExactPoint = consumed = hitIt = false;
}

// --- Free queries ----------------------------------------------------------------

namespace zIWallNet {

zWallNet* FindWallNet(const xVec3& p, eWallNetUserType userType, const xBase* user, int* triangle, bool onlyOn)
{
    zWallNet* found = nullptr;
    int foundTriangle = zWallNet::kNoTriangle;
    if (zScene* scene = xglobals->sceneCur)
    {
        scene->ForEach<zWallNet>(zWallNet::kType, [&](zWallNet* net) {
            // ForEach gets no stop signal from this function, so once a net is found the remaining
            // ones are skipped here. The first match in the scene's order wins.
            if (found || (onlyOn && !net->isOn) || !net->CanBeUsedBy(userType, user))
                return;
            foundTriangle = net->FindTriangleID(p);
            if (foundTriangle != zWallNet::kNoTriangle)
                found = net;
        });
    }
    // The triangle output is optional and is written even when nothing was found.
    if (triangle)
        *triangle = found ? foundTriangle : zWallNet::kNoTriangle;
    return found;
}

bool FindRandomPositionOnWallNetXZ(const zWallNet* net, xVec3& out)
{
    if (!net || net->NumTriangles() <= 0)
        return false;
    // Triangles are picked with equal chance whatever their size, so small ones receive more
    // points for their area.
    const int triangle = xrand_RandomRange(0, net->NumTriangles() - 1);
    xVec3 corners[3];
    net->GetTriangleCorners(triangle, corners);
    // The square root spreads the points evenly within the triangle; without it they would crowd
    // around the first corner. The three weights add up to 1: s 0.5 and v 0.5 give 0.5, 0.25 and
    // 0.25.
    const float s = Math::sqrt(xrand_GenRandFloat());
    const float v = xrand_GenRandFloat();
    out = corners[0] * (1.0f - s) + corners[1] * (s * v) + corners[2] * (s * (1.0f - v));
    return true;
}

bool FindRandomPositionOnWallNetXZ(const zWallNetPositionXZ* position, float radius, xVec3& out)
{
    if (!position || !position->IsOnWallNet())
        return false;
    for (int i = 0; i < kRandomTries; ++i)
    {
        const float angle = xrand_GenRandFloat() * 2.0f * float(M_PI);
        const float distance = xrand_GenRandFloatLessThanOne() * radius;
        const xVec3 candidate = position->curPos + xVec3{std::cos(angle), 0.0f, std::sin(angle)} * distance;
        // A candidate counts only if it can be reached in a straight line, so points behind a
        // boundary are dropped even when they lie on the net.
        if (position->IsInLineOfSight(candidate))
        {
            out = candidate;
            return true;
        }
    }
    // All tries failed, so the current position is handed back. It still counts as success, since
    // it is on the net.
    out = position->curPos;
    return true;
}

bool FindRandomPositionOnWallNetXZ(const zWallNet* net, const xVec3& centre, float radius, xVec3& out)
{
    zWallNetPositionXZ position;
    return position.SetupPosition(centre, net) && FindRandomPositionOnWallNetXZ(&position, radius, out);
}

// Spreads outward from the position's triangle through each side the sweep touches and records
// contacts on sides with no neighbour. The contact count is not cleared here, so a fresh query
// needs zWallNetCollis::Reset first.
bool IntersectsSweptCircle(const zWallNet* net, const zWallNetPositionXZ* position, const xVec3* dir, float radius,
                           float dist, zWallNetCollis& collis)
{
    if (!net || !position || position->curWallNet != net || !position->IsOnWallNet())
    {
        collis.hitIt = false;
        collis.consumed = true;
        return false;
    }
    zSweptCircle prepared;
    prepared.PrepareXZ(position->curPos, radius, *dir, dist);
    collis.movableDist = dist;
    bool visited[256] = {};
    uint8_t queue[256];
    int head = 0, tail = 0;
    queue[tail++] = uint8_t(position->curTriangleId);
    visited[position->curTriangleId] = true;
    bool hit = false;
    while (head < tail)
    {
        const int triangle = queue[head++];
        for (int k = 0; k < 3; ++k)
        {
            zWallNetTriEdge scratch;
            const zWallNetTriEdge& edge = net->TriEdge(triangle, k, scratch);
            // Each side gets its own copy of the prepared sweep. A hit would otherwise shorten the
            // sweep and hide later contacts that should be recorded too.
            zSweptCircle circle = prepared;
            if (!TriEdgeIntersectsSweptCircle(edge, circle))
                continue;
            const int across = edge.conx;
            // A side with a neighbour does not block; it only shows that the sweep reaches that
            // triangle. Marking it when queued keeps it from being visited twice.
            if (across != zWallNet::kNoTriangle)
            {
                if (!visited[across])
                    visited[across] = true, queue[tail++] = uint8_t(across);
                continue;
            }
            // Past four contacts the farthest gives way to a nearer one.
            int n = collis.numberOfCollisions;
            if (n == zWallNetCollis::kMaxCollisions)
            {
                n = int(std::max_element(collis.collisionDist, collis.collisionDist + n) - collis.collisionDist);
                if (circle.curDist >= collis.collisionDist[n])
                    continue;
            }
            else
                ++collis.numberOfCollisions;
            hit = true;
            collis.triIDs[n] = triangle;
            collis.edgeIDs[n] = edge.edge;
            collis.collisionDist[n] = circle.curDist;
            if (collis.calculateNormal)
                collis.collisionNormals[n] = edge.normal;
            if (collis.calculateExactPoint)
                collis.collisionPoints[n].assign(circle.contactPoint.x, 0.0f, circle.contactPoint.y);
            collis.hitIt = collis.consumed = true;
            collis.wallNet = net;
            collis.sweepDist = dist;
            // Tracks the nearest contact, which limits how far the mover can go. On a hit,
            // endPoint is written only if calculateExactPoint is set.
            if (circle.curDist < collis.movableDist)
            {
                collis.movableDist = circle.curDist;
                collis.closestCollision = unsigned(n);
                if (collis.calculateExactPoint)
                    collis.endPoint.assign(circle.curEnd.x, 0.0f, circle.curEnd.y);
            }
        }
    }
    if (hit)
        return true;
    // Nothing blocked the sweep, so the whole distance is free. Here endPoint is written whatever
    // the flags say.
    collis.endPoint.assign(prepared.end.x, 0.0f, prepared.end.y);
    collis.sweepDist = collis.movableDist = dist;
    collis.consumed = true;
    collis.hitIt = false;
    return false;
}

} // namespace zIWallNet

// --- Groups ----------------------------------------------------------------------

World::Entity* Sext::WallNetGroup::Create(World::EntityHandleBase* handle, WallNetGroup* asset)
{
    zWallNetGroup* group = xBaseNew<zWallNetGroup>(handle);
    if (group)
        group->Init(asset);
    return group;
}

void zWallNetGroup::Init(Sext::WallNetGroup* asset)
{
    xBaseInit(this, &asset->base);
    myAsset = asset;
}

// Separate from Init because it looks the nets up in the scene, so they must already exist there.
void zWallNetGroup::Setup()
{
    count = int(myAsset->WallNets.size());
    wallNets = count > 0 ? static_cast<zWallNet**>(xMemAlloc(Memory::GlobalHeap, unsigned(count) * sizeof(zWallNet*),
                                                             0, eMemMgrTag_AI_Search))
                         : nullptr;
    // Covers an empty list as well as a failed allocation. With count at 0 the loops in the other
    // methods do nothing.
    if (!wallNets)
    {
        count = 0;
        return;
    }
    // Slots keep the asset's order and may hold null, so the other methods check a slot before
    // using it.
    for (int i = 0; i < count; ++i)
        wallNets[i] = xBaseCast<zWallNet>(zSceneFindEntity(myAsset->WallNets[i].Get()));
}

// Returns the first net in list order that contains p, holes excluded. It does not ask whether the
// net is on or who wants to use it.
zWallNet* zWallNetGroup::FindWallNetWithPos(const xVec3& p) const
{
    for (int i = 0; i < count; ++i)
    {
        if (wallNets[i] && wallNets[i]->IsInsideWallNet(p))
            return wallNets[i];
    }
    return nullptr;
}

// Null stands both for an index out of range and for an empty slot.
zWallNet* zWallNetGroup::GetWallNet(int i) const
{
    return i >= 0 && i < count ? wallNets[i] : nullptr;
}

// Compares pointers only, so passing null finds the first empty slot if there is one.
int zWallNetGroup::GetIndexOfWallNet(const zWallNet* net) const
{
    for (int i = 0; i < count; ++i)
    {
        if (wallNets[i] == net)
            return i;
    }
    return -1;
}

void zWallNetGroup::DumpState(System::JsonWriter& json) const
{
    json.Key("wallNets");
    json.BeginArray();
    for (int i = 0; i < count; ++i)
    {
        // Empty slots are written as null so that positions in the dump match the group's indices.
        if (wallNets[i])
            json.Hex(wallNets[i]->id);
        else
            json.Null();
    }
    json.EndArray();
}
