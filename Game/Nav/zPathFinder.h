// Route planning over wall nets: inside one net a search over its triangles,
// across the nets of a group a search over navigation links, each run by the
// search manager. A finished route becomes a short list of waypoints (walk,
// cross to another net, jump, swing) that the owner asks for one at a time;
// a waypoint of a navigation link locks the link while the owner uses it.
#pragma once

#include "Core/x/xVec3.h"
#include "Engine/Util/Delegate.h"
#include "Game/Nav/zNavMarker.h"
#include "Game/Nav/zSearchStrategy.h"
#include "Game/Nav/zWallNet.h"

class xBase;
class zNPCBase;

enum ePathEvalResult
{
    ePathEvalResult_Ok = 0,
    ePathEvalResult_Searching = 1,
    ePathEvalResult_NoPath_OutsideOfWallNet = 2,
    ePathEvalResult_NoPath_NoConnection = 3,
    ePathEvalResult_NoPath_InvalidSetup = 4,
    ePathEvalResult_Pause = 5,
    ePathEvalResult_PathEnd = 6,
};

enum ePathLevel
{
    ePathLevel_None = 0,
    ePathLevel_WallNet = 1,
    ePathLevel_WallNetGroup = 2,
};

// The map node holding a point; null when none.
namespace zPathFinderNodeFinder {
const zSearchMapNode* FindNode(const xVec3& p, const zSearchMap* map);
// The node of the net's triangle under p in the floor plane.
const zSearchMapNode* FindNavMeshNode(const xVec3& p, const zSearchMap* map);
// The node of the group's net holding p.
const zSearchMapNode* FindNavMeshGroupNode(const xVec3& p, const zSearchMap* map);
} // namespace zPathFinderNodeFinder

// The largest coordinate difference between the goal and the node's triangle centre.
class zPathFinderNavMeshHeuristicCalculator final : public zSearchStrategyAStar::HeuristicCalculator
{
public:
    float CalculateHeuristic(const zSearchMap* map, const zSearchMapNode* node, const zSearchMapNode* goal) override;

    xVec3 goal{};
};

// How far the goal's net lies from the node's (Hausdorff distance of their vertices).
class zPathFinderNavMeshGroupHeuristicCalculator final : public zSearchStrategyAStar::HeuristicCalculator
{
public:
    float CalculateHeuristic(const zSearchMap* map, const zSearchMapNode* node, const zSearchMapNode* goal) override;
};

// The costs path finding uses. Inside a net the route's entry point into each
// triangle travels in the search node's user data: {1.0 when set, the point}.
class zPathFinderSearchMapLinkCostCalculator : public zSearchMapLinkCostCalculator
{
public:
    // The walk from the previous point over a shared edge (crossed within its
    // middle 80 %) or over a navigation link.
    float CalculateWallNetCost(const zWallNet* net, const zSearchMapLink* link, int fromId, int toId,
                               void* fromUserData, void* toUserData) const;
    float CalculateWallNetGroupCost(const zWallNet* netFrom, const zWallNet* netTo) const;
    // By the kind of the map's source: the wall-net cost in a net's map, the
    // group cost in a group's; -1 for any other map.
    float CalculateMapCost(const zSearchMap* map, const zSearchMapNode* from, const zSearchMapLink* link,
                           void* fromUserData, void* toUserData) const;

    xVec3 startPos{};

protected:
    ~zPathFinderSearchMapLinkCostCalculator() = default;
};

// NPCs walk plain edges and enabled walking links only: never a disabled,
// jump or swing link.
class zNPCSearchMapLinkCostCalculator final : public zPathFinderSearchMapLinkCostCalculator
{
public:
    float CalculateCost(const zSearchMap* map, const zSearchMapNode* from, const zSearchMapLink* link,
                        void* fromUserData, void* toUserData) override;

    zNPCBase* npcBase = nullptr;
};

class zCommonPlayer;

// An AI-driven player's route costs: never a disabled link, a jump link only
// when the player may take one; otherwise the path finder's cost by the kind
// of the map.
class zPlayerAISearchMapLinkCostCalculator final : public zPathFinderSearchMapLinkCostCalculator
{
public:
    float CalculateCost(const zSearchMap* map, const zSearchMapNode* from, const zSearchMapLink* link,
                        void* fromUserData, void* toUserData) override;

    xBase* thePlayer = nullptr; // asked through the player queries
};

// The point where a route from `prev` crosses from one triangle into its
// neighbour: on the shared edge at prev's projection, kept within the edge's
// middle 80 %. False when `to` is not a neighbour of `from`.
bool zPathFinderEdgeCrossing(const zWallNet& net, int from, int to, const xVec3& prev, xVec3& out);

// The waypoints of a found route, handed out one at a time.
class zPathFinderSearchPathEvaluator
{
public:
    static constexpr int kMaxSteps = 65;

    struct Step
    {
        xVec3 destination;
        eNavLinkActionCode action;
        zNavLink* navLink;
        // The link's handle, kept to tell whether the link still lives: at the
        // program's end the domains destroy their objects in no set order, and a
        // walker can outlive the links of its route.
        World::EntityHandleBase* linkHandle;
    };

    // The owner (the lock holder) and the waypoints' storage from the pool.
    bool Setup(xBase* lockOwner);
    // Replaces the route; the links of the old one are released for the owner.
    // Without from, to or path: no route.
    void SetNewPath(const xVec3* from, const xVec3* to, float radius, const zSearchPath* path);
    ePathEvalResult EvaluatePath(const xVec3& pos, xVec3* destination, eNavLinkActionCode* action);
    // Releases every waypoint's link for the owner and gives the storage back.
    void Cleanup();

    float testRadius = 0.4f;
    int currentStep = -1; // the waypoint being approached; -1: no route
    int totalSteps = 0;
    Step* steps = nullptr;
    xBase* owner = nullptr;

private:
    void ProccessPath(const xVec3& from, const xVec3& to, float radius, const zSearchPath& path);
    void ProccessWallNetPath(const xVec3& from, const xVec3& to, float radius, const zSearchPath& path);
    void ProccessWallNetGroupPath(const xVec3& to, const zSearchPath& path);
    void ReleaseLinks();
};

class zPathFinder
{
public:
    zPathFinder() = default;
    zPathFinder(const zPathFinder&) = delete;
    zPathFinder& operator=(const zPathFinder&) = delete;

    // The strategy and the waypoints' storage from the behaviour-tree pool;
    // false when the pool is short (the path finder then plans nothing).
    bool Setup(xBase* owner);
    // Must come before the first FindPath; the path finder does not own it.
    void SetCostCalculator(zPathFinderSearchMapLinkCostCalculator* calculator);
    // Starts planning from source to goal; the answer comes through EvaluatePath.
    void FindPath(const xVec3* source, const xVec3* goal, float radius, eWallNetUserType userType);
    // Every frame with the owner's position: where to go next and what to do there.
    ePathEvalResult EvaluatePath(const xVec3* pos, xVec3* destination, float radius, eNavLinkActionCode* action);
    // The navigation link of the route's waypoint being approached (the near
    // or far marker of a link the owner is crossing); null when none, and
    // while a search is under way.
    const zNavLink* CurrentLink() const;
    void CancelSearch();
    void Cleanup();
    // Levels back to None and the end nets forgotten; a running search runs on.
    void Reset();

    // Told by the search manager when the search ends.
    void SearchDone();

    xBase* owner = nullptr;
    zSearchStrategyAStar* strategy = nullptr;
    xVec3 source{}, currentGoal{}, currentPos{};
    float boundRadius = 0.0f;
    zWallNet* sourceWN = nullptr;
    zWallNet* goalWN = nullptr;
    zSearchPath wallNetPath;
    zSearchPath wallNetGroupPath;
    Util::DelegateP0<void> observer;
    zPathFinderSearchMapLinkCostCalculator* costCalculator = nullptr;
    ePathLevel searchLevel = ePathLevel_None;
    ePathLevel highestEvalLevel = ePathLevel_None;
    ePathLevel evalLevel = ePathLevel_None;
    eWallNetUserType wallNetUserType = eWallNetUserType_Player;
    zPathFinderSearchPathEvaluator wallNetEvaluator;
    zPathFinderSearchPathEvaluator wallNetGroupEvaluator;
    zPathFinderNavMeshHeuristicCalculator wallNetHeuristicCalculator;
    zPathFinderNavMeshGroupHeuristicCalculator wallNetGroupHeuristicCalculator;

private:
    void FindWallNetPath(zWallNet* net, const xVec3& from, const xVec3& to, float radius);
    void FindWallNetGroupPath(zWallNetGroup* group, const xVec3& from, const xVec3& to);
    // Starts the search of the strategy as prepared; the level it searches on.
    void StartSearch(const zSearchMap* map, const zSearchMapNode* start, const zSearchMapNode* end, ePathLevel level);
    // The leg over the owner's net to the group's next crossing point.
    ePathEvalResult PlanLeg(const xVec3& pos, const xVec3& crossing, float radius, bool compareNets);
};
