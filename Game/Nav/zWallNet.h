// Wall nets: the walkable area of a region as a small net of triangles with
// the height tolerances that decide whether a point stands on it. The net
// answers point tests in the floor plane (x and z) and in 3D, finds its
// nearest boundary edge and sweeps circles against its boundary; trackers
// follow a point on one net (walking from triangle to triangle along the
// move) or over every net of the scene; groups gather the nets the path
// finder searches together.
#pragma once

#include "Core/x/xBase.h"
#include "Core/x/xMath2.h"
#include "Core/x/xVec3.h"
#include "Schema/Sext/Navigation.h"

#include <cstddef>
#include <cstdint>

namespace System {
class JsonWriter;
}

enum eWallNetUserType
{
    eWallNetUserType_Player = 0,
    eWallNetUserType_NPC = 1,
};

class zWallNet;

// Edge k of a triangle as the sweeps read it: its ends and direction in the
// floor plane (x, z), its length there, its inward normal, its edge and the
// triangle across it.
struct zWallNetTriEdge
{
    xVec2 a{}, b{}, u{};
    xVec3 normal{};
    float length = 0.0f;
    int edge = 0;
    int conx = 0;
};

// The net an NPC's steering keeps it on (null for none). The NPC components
// install their look-up; until one is installed an NPC uses no net.
using zWallNetNPCNetLookup = const zWallNet* (*)(const xBase* npc);
void zWallNetSetNPCNetLookup(zWallNetNPCNetLookup lookup);

class zWallNet : public World::xOGEntity
{
public:
    static constexpr uint32_t kType = 98;
    static constexpr int kNoTriangle = Sext::zWallNetAsset::kNoTriangle;

    explicit zWallNet(World::EntityHandleBase* handle) : xOGEntity(handle) {}
    ~zWallNet() override;

    void Init(Sext::zWallNetAsset* asset);
    void Reset();
    int HandleEvent(xBase* from, uint32_t event, Sext::EventAny* params);
    bool CanBeUsedBy(eWallNetUserType userType, const xBase* user) const;

    // Scene set-up: the box of every triangle's edge ends, widened in y by the
    // tolerances. Inside means strictly inside on all three axes.
    void CalcBoundingBox();
    bool InsideBoundingBox(const xVec3& p) const;

    int NumTriangles() const { return wallNetAsset->numTriangles.get(); }
    int NumEdges() const { return wallNetAsset->numEdges.get(); }
    int NumBoundEdges() const { return wallNetAsset->numBoundEdges.get(); }
    int NumBounds() const { return wallNetAsset->numBounds.get(); }
    xVec3 GetVertex(int vertex) const;
    // The ends of an edge.
    xVec3 EdgeSrc(int edge) const;
    xVec3 EdgeDst(int edge) const;
    int GetTriEdge(int triangle, int k) const;
    int GetTriConx(int triangle, int k) const;
    // V0 and V1 the ends of edge 0, V2 the corner edge 1 adds.
    void GetTriangleCorners(int triangle, xVec3 corners[3]) const;

    // Point tests in the floor plane; points on an edge count on both sides.
    bool IsOnSideOfEdgeXZ(int edge, const xVec3& p, bool sense) const;
    bool IsInTriangleXZ(int triangle, const xVec3& p) const;
    // In XZ and within the tolerances of the surface height there.
    bool IsInTriangle(int triangle, const xVec3& p) const;
    // The surface height under (x, z) by the triangle's plane; false when the
    // point is outside the triangle's barycentric range.
    bool FindYOnTriangleFromXZ(int triangle, float x, float z, float& y) const;
    // The first triangle holding p; kNoTriangle when none.
    int FindTriangleIDXZ(const xVec3& p) const;
    int FindTriangleID(const xVec3& p) const;

    // Even-odd test of a bound's polygon; bound 0 is the outline, the rest holes.
    bool IsInsideBoundXZ(int bound, const xVec3& p) const;
    bool IsInsideWallNetXZ(const xVec3& p) const;
    bool IsInsideBound(int bound, const xVec3& p) const;
    bool IsInsideWallNet(const xVec3& p) const;

    void FindTriangleCenter(int triangle, xVec3& out) const;
    // The normal of edge k in the floor plane, pointing into the triangle.
    void GetTriEdgeNormal(int triangle, int k, xVec3& out) const;
    // Edge k of a triangle from the table made when the net is set up (from
    // the stored records into `scratch` when the table could not be had).
    const zWallNetTriEdge& TriEdge(int triangle, int k, zWallNetTriEdge& scratch) const;
    void GetClosestPointOnEdgeXZ(int edge, const xVec3& p, xVec3& out) const;
    // The boundary edge nearest to p: `point` is its nearest point nudged
    // 0.0001 into the net, `normal` its inward normal. False without triangles
    // or boundary edges.
    bool FindClosestBoundEdgeIDXZ(const xVec3& p, xVec3& point, xVec3& normal, int& edgeId, int& triangleId) const;
    bool EdgeIntersectsLineSegmentXZ(int edge, const xVec3& a, const xVec3& b) const;
    // The neighbour across the first edge the segment from -> to leaves the
    // triangle by; kNoTriangle at the boundary or when it leaves by none.
    int GetConnectedTriangleIDOnPathXZ(int triangle, const xVec3& from, const xVec3& to) const;
    // The largest distance from one of this net's vertices to the nearest of the other's.
    float CalcHausdorffDistance(const zWallNet& other) const;

    void DumpState(System::JsonWriter& json) const override;

    Sext::zWallNetAsset* wallNetAsset = nullptr;
    bool isOn = false;
    bool isNPCOnly = false;
    xVec3 boundBoxMin{};
    xVec3 boundBoxMax{};

private:
    // Barycentric coordinates of (x, z) and the surface height there.
    bool SurfaceAt(int triangle, float x, float z, float& y) const;
    // Edge k of a triangle from the stored records.
    zWallNetTriEdge ReadTriEdge(int triangle, int k) const;

    // Three edges a triangle, in triangle order; null when not had.
    zWallNetTriEdge* triEdges = nullptr;
    unsigned long triEdgeCount = 0;
};

int WallNetEventWrapper(xBase* from, xBase* to, uint32_t event, Sext::EventAny* params);

// Whether the stored arrays of a net fit together: every index within its
// array, connections none or a triangle, no zero-length edge. When they do
// not, `why` gets what is wrong.
bool zWallNetCheckIndices(const Sext::zWallNetAsset& asset, char* why, size_t size);

// A point tracked on one net in the floor plane.
class zWallNetPositionXZ
{
public:
    bool SetupPosition(const xVec3& p, const zWallNet* net);
    bool SwitchWallNet(const zWallNet* net);
    void SetOutOfWallNet() { curTriangleId = zWallNet::kNoTriangle; }
    bool IsOnWallNet() const { return curWallNet && curTriangleId != zWallNet::kNoTriangle; }
    // Walks along the move from triangle to triangle, else searches the net.
    bool UpdatePosition(const xVec3& p);
    // p reached from the position by the walk.
    bool IsInLineOfSight(const xVec3& p) const;
    // The nearest boundary point farther than r.
    bool IsRInsideXZ(float r) const;
    // Moves the position inside, d from the nearest boundary; true when it got there.
    bool MakeValidByMovingInside(float d);

    xVec3 curPos{};
    const zWallNet* curWallNet = nullptr;
    int curTriangleId = zWallNet::kNoTriangle;

private:
    // The triangle the walk from the current triangle along the move to p ends
    // in; kNoTriangle when it leaves the net.
    int WalkTo(const xVec3& p) const;
};

// A destination on one net, moved inside the boundary by a radius when it
// lies too near it or off the net.
class zWallNetDestinationXZ
{
public:
    bool SetupPosition(const xVec3& p, const zWallNet* net, float r);
    bool UpdatePosition(const xVec3& p, float r);

    zWallNetPositionXZ wantedDestination;
    zWallNetPositionXZ modifiedDestination;
    bool isWantedModified = false;
    bool isWantedReachable = false;
    bool isValid = false;
};

// A point tracked in 3D over every net of the scene its user may use.
class zWallNetPosition
{
public:
    bool SetupPosition(const xVec3& p, eWallNetUserType userType, const xBase* user);
    bool UpdatePosition(const xVec3& p, eWallNetUserType userType, const xBase* user);

    xVec3 curPos{};
    xVec3 curPosOnWallNet{};
    const zWallNet* curWallNet = nullptr;
    int curTriangleID = zWallNet::kNoTriangle;
    bool isOnWallNet = false;
};

// A circle swept in the floor plane and the distance it travels before its
// first contact.
struct zSweptCircle
{
    void PrepareXZ(const xVec3& from, float r, const xVec3& direction, float distance);
    void Reset();
    // Contact with a point; true when it counts (nearer than any before).
    bool SweptCircleToPoint(const xVec2& q);

    xVec2 start{}, end{}, dir{}, left{}, curEnd{}, contactPoint{};
    float radius = 0.0f, dist = 0.0f, curDist = 0.0f;
    bool hitSomething = false;
};

// The boundary contacts of a sweep against one net, the nearest kept when
// more than kMaxCollisions edges are touched.
struct zWallNetCollis
{
    static constexpr int kMaxCollisions = 4;

    void Reset();

    xVec3 collisionPoints[kMaxCollisions]{};
    xVec3 collisionNormals[kMaxCollisions]{};
    int triIDs[kMaxCollisions]{};
    int edgeIDs[kMaxCollisions]{};
    float collisionDist[kMaxCollisions]{};
    int numberOfCollisions = 0;
    unsigned closestCollision = 0;
    xVec3 endPoint{};
    float sweepDist = 0.0f;
    float movableDist = 0.0f;
    const zWallNet* wallNet = nullptr;
    bool calculateDistance = false;
    bool calculateNormal = false;
    bool calculateExactPoint = false;
    bool consumed = false;
    bool hitIt = false;
};

// Contact of a sweep with edge k of a triangle: updates the circle's travel.
bool TriEdgeIntersectsSweptCircle(const zWallNet& net, int triangle, int k, zSweptCircle& circle);
bool TriEdgeIntersectsSweptCircle(const zWallNetTriEdge& edge, zSweptCircle& circle);

// The free queries over the scene's nets.
namespace zIWallNet {

// The first net of the current scene (scene order) that is on (when asked),
// usable by the user and holds p in 3D; `triangle` gets its triangle.
zWallNet* FindWallNet(const xVec3& p, eWallNetUserType userType, const xBase* user, int* triangle, bool onlyOn);
// A random triangle (uniform over indices), then a uniform point in it.
bool FindRandomPositionOnWallNetXZ(const zWallNet* net, xVec3& out);
// Up to 10 points in line of sight within radius of the position; the
// position itself when none is; false off the net.
bool FindRandomPositionOnWallNetXZ(const zWallNetPositionXZ* position, float radius, xVec3& out);
bool FindRandomPositionOnWallNetXZ(const zWallNet* net, const xVec3& centre, float radius, xVec3& out);
// Sweeps a circle from the position against the net's boundary edges.
bool IntersectsSweptCircle(const zWallNet* net, const zWallNetPositionXZ* position, const xVec3* dir, float radius,
                           float dist, zWallNetCollis& collis);

} // namespace zIWallNet

// The nets the path finder searches together.
class zWallNetGroup : public World::xOGEntity
{
public:
    static constexpr uint32_t kType = 177;

    explicit zWallNetGroup(World::EntityHandleBase* handle) : xOGEntity(handle) {}

    void Init(Sext::WallNetGroup* asset);
    // Scene set-up: resolves each listed net (null where one does not resolve).
    void Setup();
    zWallNet* FindWallNetWithPos(const xVec3& p) const;
    zWallNet* GetWallNet(int i) const;
    int GetIndexOfWallNet(const zWallNet* net) const;

    void DumpState(System::JsonWriter& json) const override;

    Sext::WallNetGroup* myAsset = nullptr;
    zWallNet** wallNets = nullptr;
    int count = 0;
};
