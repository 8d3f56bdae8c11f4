// NPC actions that walk the NPC's move points: the path through move points,
// shifted ("Action_NPC_PathThruMPsShifted"), a move-to that detours through
// the NPC's move-point network, each NPC on its own lane beside the network's
// lines, when its destination cannot be walked to in a straight line; and the
// path follow ("Action_NPC_PathFollowMP"), which follows a chain of move
// points with the follow-path control, a random child at each point, until
// the chain ends.
#pragma once

#include "Game/NPC/zNPCBTMoveTo.h"
#include "Game/NPC/zNPCSteeringPathControls.h"
#include "Game/Nav/zSteeringPath.h"

class xMovePoint;

namespace Sext {
struct Action_NPC_PathThruMPsShifted;
struct Action_NPC_PathFollowMP;
} // namespace Sext

class zNPCBTPathThruMPsShiftedAction : public zNPCBTMoveToAction
{
public:
    // A network of this many points or more is not searched: the NPC walks straight.
    static constexpr int kMaxNetworkPoints = 200;

    uint32_t GetTypeID() const override;
    void Begin() override;
    eTaskState Update(float dt) override;
    void End() override;

    // The network points to walk through, the lane, and the first of them as
    // the destination; nothing (a straight walk) when the destination can be
    // walked to straight, without a network or walkable points, or unread.
    void InitializeMPs();
    // Both points on the same wall net and the XZ segment between them
    // crossing none of that net's boundary edges.
    bool IsWalkable(const xVec3* a, const xVec3* b) const;
    // The network point nearest to p in XZ that p can walk to straight; null
    // for a network of kMaxNetworkPoints or more.
    xMovePoint* NetworkGetClosestWalkable(xMovePoint* network, const xVec3* p) const;

    // The lane the next NPC takes (mod the lane count); shared by every NPC
    // and run, never reset.
    static uint32_t laneNumber;

    xVec3 pathThruDest{};
    xMovePoint* startMP = nullptr;
    xMovePoint* endMP = nullptr;
    xMovePoint* currentMP = nullptr; // null: straight to pathThruDest
    xMovePoint* nextMP = nullptr;

private:
    const Sext::Action_NPC_PathThruMPsShifted* Record() const;
    xMovePoint* NextOnPath(xMovePoint* from) const;
};

class zNPCBTPathFollowMPAction : public zNPCBTAction
{
public:
    // The event a movement variable may hold: its payload names the move type
    // (a word at byte 0) and the start point (its id at byte 8).
    static constexpr uint32_t kEventPathFollowStart = 0x9A75D58B;

    uint32_t GetTypeID() const override;
    void Setup(const Sext::EventAny* record) override;
    void Begin() override;
    eTaskState Update(float dt) override;
    void End() override;

    // Within arriveTol2 (XZ) of the path's current point.
    bool ArrivedAtMP() const;
    // At the path's end, or standing still long enough for the stuck factor
    // to reach its top.
    bool IsStuck() const;

    const Sext::Action_NPC_PathFollowMP* asset = nullptr;
    zNPCSteeringFollowPathControl followControl;
    zNPCBTActionAnim actionAnim;
    zNPCBTStuckRangeMultiplier stuckRangeMultiplier;
    zSteeringPathMovePoints path;
    float arriveTol2 = 0.0f; // squared distance
    bool begun = false;

private:
    xMovePoint* StartPoint(Sext::eNPCMoveType& moveType) const;
};
