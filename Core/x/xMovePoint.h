// Move points: placed points linked by their connections into directed networks.
// Path motion goes from point to point (a child drawn by weight), NPC behaviours
// patrol them and search them (closest, farthest, random, shortest path), and a run
// of Bezier control points between two ordinary points becomes one curve, kept on
// the run's first control point. The scene links the networks once all objects
// exist (children, parents, control-point runs, curves: the four set-up passes).
//
// The search fields live in the points, so one search runs at a time; every
// search clears them before it returns. Main thread only.
#pragma once

#include "Core/x/xBase.h"
#include "Core/x/xVec3.h"
#include "Schema/Sext/Scene.h"

#include <cstdint>

class xSerial;
struct xSpline3;

class xMovePoint : public World::xOGEntity
{
public:
    static constexpr uint32_t kType = 81;

    // Bits of the record's flags.
    static constexpr uint16_t kFlagStartsOn = 0x01;
    static constexpr uint16_t kFlagControlPoint = 0x02; // a Bezier control point
    // Arc-length samples of a run's curve.
    static constexpr unsigned int kCurveArcSamples = 20;

    explicit xMovePoint(World::EntityHandleBase* handle) : xOGEntity(handle) {}

    // Base state, position and on from the record; no links, arrays or curve yet.
    void Init(Sext::xMovePointAsset* record);
    // Flags, on and position as the record gives them.
    void Reset();
    // Reset, then the four set-up passes again for this point alone.
    void DebugReset();
    // The base state (enabled bit) only.
    void Load(xSerial* serial);
    // "On", "Off", "Reset" and the debug reset.
    static int EventCB(xBase* from, xBase* to, uint32_t event, Sext::EventAny* params);

    // --- Set-up passes (xSceneMovePointSetup runs each over every point in turn) ---

    // The children: the connections whose ids name move points of the scene, in
    // connection order; each counts one more parent of its child.
    void SetupChildren();
    // This point becomes a parent of each of its children.
    void SetupParents();
    void AddParent(xMovePoint* parent);
    bool IsAlreadyParent(const unsigned long long& parentId) const;
    // Keeps the control-point flag only on a point with exactly one parent and one
    // child that is not on a cycle of first parents; bezIndex = the length of the
    // run of control points ending here, modulo 3.
    void SplinePreSetup();
    // On the first point of a run (bezIndex 1), once: the curve from the previous
    // point through the run, with an arc-length table.
    void SplineSetup();
    // The four Bezier points of the curve made on the first point of a run: the cubic through
    // the first parent, this point, the first child (a control point too) and its
    // first child; or the quadratic through the first parent, this point and the
    // first child, raised to a cubic. False when the point starts no run or a
    // neighbour is missing.
    bool BezierPoints(xVec3 out[4]) const;

    // --- Queries ---

    // A child drawn by weight, not off, not this point and not `exclude`: *next =
    // it, or null without one (then 0). With hdng, the unit direction to it and its
    // distance; without, 0.
    float GetRandomChildren(xMovePoint** next, const xMovePoint* exclude, xVec3* hdng) const;
    // The child that a draw in [0, nodeWeightSum) takes (or, when every weight is 0,
    // a draw in [0, number of acceptable children)); null without one.
    xMovePoint* ChildForDraw(uint32_t draw, const xMovePoint* exclude) const;
    // The first child that is on and not visited by the running walk.
    xMovePoint* GetNextNotVisitedChild();

    // The walks below go depth first from this point over points that are on; from
    // a point that is off they find nothing.
    int NetworkGetNumberOfMPs();
    // Up to max points in visiting order; returns how many were written.
    int NetworkFillMovepoints(xMovePoint** out, int max);
    xMovePoint* NetworkGetClosestXZ(const xVec3& position);
    xMovePoint* NetworkGetFarthestXZ(const xVec3& position);
    // A point of the network drawn uniformly, this point excluded when asked.
    xMovePoint* NetworkGetRandom(bool excludeThis);
    // The first step of the shortest path (over points that are on, straight-line
    // lengths) to `destination`: this point when it is the destination; null when
    // the destination is not reached.
    xMovePoint* NetworkGetNextOnPath(const xMovePoint* destination);
    // The same, with null in `next` when the destination is this point.
    void NetworkGetNextOnPath_Null(const xMovePoint* destination, xMovePoint*& next);

    // This point moved sideways (to the right of the direction of travel through
    // it) by 0.01 x factor x PathVariance; the previous and next positions are the
    // points' when given, else prevPos and nextPos.
    xVec3 GetPosShifted(const xVec3* prevPos, const xMovePoint* prevMP, const xVec3* nextPos,
                        const xMovePoint* nextMP, float factor) const;

    // on, the children's uids and whether the point carries a curve.
    void DumpState(System::JsonWriter& json) const override;

    Sext::xMovePointAsset* asset = nullptr;
    xVec3* pos = nullptr; // the record's position (hostPos: the record is big-endian)
    uint32_t numChildren = 0;
    xMovePoint** children = nullptr; // from the scene's memory level
    xMovePoint** parents = nullptr;  // from the scene's memory level; empty slots null
    uint32_t numParents = 0;         // connections that name this point
    uint32_t oldParents = 0;         // allocated length of parents
    uint32_t nodeWeightSum = 0;      // sum of the children's Weight
    xSpline3* spl = nullptr;         // curve through the run starting here
    uint8_t on = 0;
    uint8_t bezIndex = 0; // 0 ordinary point, else 1 or 2: place in a run of control points
    uint8_t visited = 0;
    uint8_t pad = 0;
    float priority = 0.0f;                 // key in the open list
    xMovePoint* listNext = nullptr;        // next in a work list; null: on none
    xMovePoint* traversalParent = nullptr; // the point a search reached this one from
    float shortestPathDistance = 0.0f;     // path length from the search's start
    xVec3 hostPos{};

    // Where the point stands: the record's position, or the host copy.
    const xVec3& Position() const { return pos ? *pos : hostPos; }
    xMovePoint* FirstParent() const { return numParents && parents ? parents[0] : nullptr; }
    xMovePoint* FirstChild() const { return numChildren ? children[0] : nullptr; }

private:
    bool IsControlPoint() const;
    bool Acceptable(const xMovePoint* child, const xMovePoint* exclude) const;
};
