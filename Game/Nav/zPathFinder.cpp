// Path finding over wall nets and wall-net groups.
#include "Game/Nav/zPathFinder.h"

#include "Core/x/xGlobals.h"
#include "Game/AI/zBTFactory.h"
#include "Game/Frame/zScene.h"
#include "Game/Nav/zSearchManager.h"

#include <algorithm>
#include <cmath>

namespace {

// Plans a route for an owner and feeds it back one waypoint at a time. FindPath looks up the nets
// under both ends and plans over one net or over a group of nets; a clear straight line is used at
// once, anything else becomes an A* search run by gSearchManager. SearchDone hands the found nodes
// to an evaluator, which turns them into waypoints and locks links as the owner nears them.
// EvaluatePath is polled with the owner's position and, on a group route, plans each stretch over
// a net only when it is reached. Setup must succeed first, and Cleanup ends any search before
// freeing.
constexpr float kMinCrossing = 0.1f; // of the edge's length, from either end
constexpr float kMaxCrossing = 0.9f;
constexpr float kClearLength = 0.00001f;
constexpr float kArrived2 = 0.04f; // within 0.2 in the floor plane

// The user data a wall-net cost keeps per search node.
struct EntryPoint
{
    float set; // 0.0: not set, 1.0: set
    xVec3 point;
};
// Entry lays this struct over a search node's userData, so the two sizes must match; a new field
// here needs the same room there.
static_assert(sizeof(EntryPoint) == sizeof(zSearchStrategyAStar::SearchNode::userData));

EntryPoint& Entry(void* userData)
{
    return *static_cast<EntryPoint*>(userData);
}

zNavLink* NavLinkOf(const zSearchMapLink* link)
{
    // Null for a plain triangle edge and for a link missing a marker, so callers may use start and
    // end unchecked.
    zNavLink* navLink = link ? xBaseCast<zNavLink>(link->linkData) : nullptr;
    return navLink && navLink->start && navLink->end ? navLink : nullptr;
}

// A circle of the radius swept from a to b over the net touches no boundary edge.
bool Walkable(const xVec3& a, const xVec3& b, float radius, const zWallNet* net)
{
    xVec3 dir = b - a;
    const float length = dir.length();
    // Too short to have a direction; returning here also avoids dividing by a length near zero.
    if (length <= kClearLength)
        return true;
    dir *= 1.0f / length;
    zWallNetPositionXZ position;
    position.SetupPosition(a, net);
    zWallNetCollis collis;
    collis.Reset();
    return !zIWallNet::IntersectsSweptCircle(net, &position, &dir, radius, length, collis);
}

} // namespace

// --- Node finders ----------------------------------------------------------------

namespace zPathFinderNodeFinder {

const zSearchMapNode* FindNode(const xVec3& p, const zSearchMap* map)
{
    if (!map || !map->source)
        return nullptr;
    switch (map->source->typeID)
    {
    case zWallNet::kType:
        return FindNavMeshNode(p, map);
    case zWallNetGroup::kType:
        return FindNavMeshGroupNode(p, map);
    default:
        return nullptr;
    }
}

namespace {

const zSearchMapNode* NodeWithId(const zSearchMap* map, int id)
{
    // Ids are searched for rather than used as indices: a net's map has triangle ids, a group's
    // map the net's index in the group.
    for (int i = 0; i < map->nodeCount; ++i)
    {
        if (map->nodes[i].id == id)
            return &map->nodes[i];
    }
    return nullptr;
}

} // namespace

const zSearchMapNode* FindNavMeshNode(const xVec3& p, const zSearchMap* map)
{
    const zWallNet* net = map ? xBaseCast<zWallNet>(map->source) : nullptr;
    if (!net)
        return nullptr;
    const int triangle = net->FindTriangleIDXZ(p);
    return triangle == zWallNet::kNoTriangle ? nullptr : NodeWithId(map, triangle);
}

const zSearchMapNode* FindNavMeshGroupNode(const xVec3& p, const zSearchMap* map)
{
    const zWallNetGroup* group = map ? xBaseCast<zWallNetGroup>(map->source) : nullptr;
    if (!group)
        return nullptr;
    const int index = group->GetIndexOfWallNet(group->FindWallNetWithPos(p));
    return index < 0 ? nullptr : NodeWithId(map, index);
}

} // namespace zPathFinderNodeFinder

// --- Heuristics and costs ----------------------------------------------------------

float zPathFinderNavMeshHeuristicCalculator::CalculateHeuristic(const zSearchMap* map, const zSearchMapNode* node,
                                                                const zSearchMapNode*)
{
    const zWallNet* net = map ? xBaseCast<zWallNet>(map->source) : nullptr;
    if (!net || !node)
        return 0.0f;
    xVec3 centre;
    net->FindTriangleCenter(node->id, centre);
    // `goal` is the member that FindWallNetPath sets before the search, not the goal node, which
    // goes unused here.
    const xVec3 d = goal - centre;
    // The largest axis difference never exceeds the straight distance from the centre: an offset
    // of (3, 0, -4) gives 4, not 5.
    return std::max({std::fabs(d.x), std::fabs(d.y), std::fabs(d.z)});
}

float zPathFinderNavMeshGroupHeuristicCalculator::CalculateHeuristic(const zSearchMap* map,
                                                                     const zSearchMapNode* node,
                                                                     const zSearchMapNode* goal)
{
    const zWallNetGroup* group = map ? xBaseCast<zWallNetGroup>(map->source) : nullptr;
    const zWallNet* nodeNet = group && node ? group->GetWallNet(node->id) : nullptr;
    const zWallNet* goalNet = group && goal ? group->GetWallNet(goal->id) : nullptr;
    // An estimate of 0 for a missing net leaves the node ranked by its cost alone.
    return nodeNet && goalNet ? goalNet->CalcHausdorffDistance(*nodeNet) : 0.0f;
}

bool zPathFinderEdgeCrossing(const zWallNet& net, int from, int to, const xVec3& prev, xVec3& out)
{
    // Finds the edge that `from` shares with `to`; false when the two triangles are not
    // neighbours.
    for (int k = 0; k < 3; ++k)
    {
        if (net.GetTriConx(from, k) != to)
            continue;
        const int edge = net.GetTriEdge(from, k);
        const xVec3 v0 = net.EdgeSrc(edge);
        const xVec3 along = net.EdgeDst(edge) - v0;
        const float length = along.length();
        const xVec3 u = along * (1.0f / length);
        // The crossing is the point of the edge nearest to prev, held away from the corners. On an
        // edge 4 long, a prev that projects 0.1 past v0 has t = 0.025, which is raised to 0.1, so
        // the crossing lies 0.4 from v0.
        const float t = std::clamp((prev - v0).dot(u) / length, kMinCrossing, kMaxCrossing);
        out = v0 + u * (length * t);
        return true;
    }
    return false;
}

float zPathFinderSearchMapLinkCostCalculator::CalculateWallNetCost(const zWallNet* net, const zSearchMapLink* link,
                                                                   int fromId, int toId, void* fromUserData,
                                                                   void* toUserData) const
{
    const EntryPoint& from = Entry(fromUserData);
    // A node with no entry point yet is where the search began, so its distance is measured from
    // startPos, which must be set before the search runs.
    const xVec3 prev = from.set == 0.0f ? startPos : from.point;
    EntryPoint& to = Entry(toUserData);
    if (const zNavLink* navLink = NavLinkOf(link))
    {
        const xVec3& s = navLink->start->pos;
        const xVec3& e = navLink->end->pos;
        // The link may be walked either way: the end lying in the triangle being left is the near
        // one.
        const bool forward = net->IsInTriangle(fromId, s);
        to = {1.0f, forward ? e : s};
        // The walk to the near end plus the link's length: 2 to reach it and 5 across cost 7, and
        // the next step is measured from the far end.
        return xVec3::Distance(e, s) + xVec3::Distance(forward ? s : e, prev);
    }
    xVec3 q;
    if (!zPathFinderEdgeCrossing(*net, fromId, toId, prev, q))
        return kUnusable;
    // Remembering the crossing lets the next cost start there rather than at a triangle centre, so
    // the costs add up to the length of the line through the crossings.
    to = {1.0f, q};
    return xVec3::Distance(q, prev);
}

float zPathFinderSearchMapLinkCostCalculator::CalculateWallNetGroupCost(const zWallNet* netFrom,
                                                                        const zWallNet* netTo) const
{
    return netFrom && netTo ? netTo->CalcHausdorffDistance(*netFrom) : kUnusable;
}

float zPathFinderSearchMapLinkCostCalculator::CalculateMapCost(const zSearchMap* map, const zSearchMapNode* from,
                                                               const zSearchMapLink* link, void* fromUserData,
                                                               void* toUserData) const
{
    if (!map || !from || !link)
        return kUnusable;
    // The map's source decides the meaning of the node ids: triangles for a net, net indices for a
    // group.
    if (const zWallNet* net = xBaseCast<zWallNet>(map->source))
        return CalculateWallNetCost(net, link, from->id, link->target->id, fromUserData, toUserData);
    if (const zWallNetGroup* group = xBaseCast<zWallNetGroup>(map->source))
        return CalculateWallNetGroupCost(group->GetWallNet(from->id), group->GetWallNet(link->target->id));
    return kUnusable;
}

float zNPCSearchMapLinkCostCalculator::CalculateCost(const zSearchMap* map, const zSearchMapNode* from,
                                                     const zSearchMapLink* link, void* fromUserData,
                                                     void* toUserData)
{
    if (!link)
        return kUnusable;
    // Casts directly instead of using NavLinkOf, so a link missing a marker is still seen here and
    // refused by IsEnabled, not mistaken for a plain edge.
    if (const zNavLink* navLink = xBaseCast<zNavLink>(link->linkData))
    {
        // These searches never route over jump or swing links, even enabled ones.
        if (!navLink->IsEnabled() || (navLink->Flags() & (NAVLINK_JUMP | NAVLINK_SWING)))
            return kUnusable;
    }
    return CalculateMapCost(map, from, link, fromUserData, toUserData);
}

float zPlayerAISearchMapLinkCostCalculator::CalculateCost(const zSearchMap* map, const zSearchMapNode* from,
                                                          const zSearchMapLink* link, void* fromUserData,
                                                          void* toUserData)
{
    if (!link)
        return kUnusable;
    if (const zNavLink* navLink = xBaseCast<zNavLink>(link->linkData))
    {
        if (!navLink->IsEnabled())
            return kUnusable;
        // The jump permission is asked only when thePlayer is set; without it, enabled jump links
        // are allowed.
        if ((navLink->Flags() & NAVLINK_JUMP) && thePlayer && !zPlayers().MayUseJumpLink(thePlayer))
            return kUnusable;
    }
    return CalculateMapCost(map, from, link, fromUserData, toUserData);
}

// --- Waypoints ----------------------------------------------------------------------

namespace {

zPathFinderSearchPathEvaluator::Step MakeStep(const xVec3& destination, zNavLink* navLink,
                                              eNavLinkActionCode action)
{
    // The handle is stored beside the pointer so that ReleaseLinks can tell whether the link still
    // exists.
    return {destination, action, navLink, navLink ? navLink->handle : nullptr};
}

} // namespace

bool zPathFinderSearchPathEvaluator::Setup(xBase* lockOwner)
{
    owner = lockOwner;
    currentStep = -1;
    totalSteps = 0;
    // The buffer is allocated once and reused by later calls until Cleanup; false means the
    // allocation failed.
    if (!steps)
        steps = static_cast<Step*>(zBTFactory::Allocate(unsigned(kMaxSteps * sizeof(Step))));
    return steps != nullptr;
}

void zPathFinderSearchPathEvaluator::ReleaseLinks()
{
    for (int i = 0; steps && i < totalSteps; ++i)
    {
        // A link made without a handle lives as long as whoever made it.
        const Step& step = steps[i];
        // The pointer is compared before it is followed, since the link may have gone while the
        // route was kept. Links the owner does not hold are unaffected by ReleaseLock.
        if (step.navLink && (!step.linkHandle || xBaseFromEntity(step.linkHandle->entity) == step.navLink))
            step.navLink->ReleaseLock(owner);
    }
}

void zPathFinderSearchPathEvaluator::Cleanup()
{
    // Must come before the buffer is freed, because it reads the steps to find the links.
    ReleaseLinks();
    zBTFactory::Destroy(static_cast<void*>(steps));
    steps = nullptr;
    totalSteps = 0;
    currentStep = -1;
}

void zPathFinderSearchPathEvaluator::SetNewPath(const xVec3* from, const xVec3* to, float radius,
                                                const zSearchPath* path)
{
    // A lock the owner holds on the old route's links would otherwise stay taken.
    ReleaseLinks();
    totalSteps = 0;
    // With a null argument the evaluator stays at -1, so EvaluatePath reports no connection;
    // SearchDone uses this to clear a route.
    currentStep = -1;
    if (!from || !to || !path || !steps)
        return;
    ProccessPath(*from, *to, radius, *path);
}

void zPathFinderSearchPathEvaluator::ProccessPath(const xVec3& from, const xVec3& to, float radius,
                                                  const zSearchPath& path)
{
    if (path.tail < 0 || !path.map || !path.map->source)
        return;
    if (path.map->source->typeID == zWallNet::kType)
        ProccessWallNetPath(from, to, radius, path);
    else if (path.map->source->typeID == zWallNetGroup::kType)
        ProccessWallNetGroupPath(to, path);
}

void zPathFinderSearchPathEvaluator::ProccessWallNetPath(const xVec3& from, const xVec3& to, float radius,
                                                         const zSearchPath& path)
{
    const zWallNet* net = static_cast<const zWallNet*>(path.map->source);
    Step raw[kMaxSteps];
    int count = 0;
    xVec3 prev = from;
    // A link adds two waypoints and the goal takes one more after the loop, so a pass starts only
    // with three slots free. A step without a link is the final node and ends the loop.
    for (int i = 0; i <= path.tail && path.path[i].link && count + 3 <= kMaxSteps; ++i)
    {
        const zSearchPath::Step& step = path.path[i];
        if (zNavLink* navLink = NavLinkOf(step.link))
        {
            const xVec3& s = navLink->start->pos;
            const xVec3& e = navLink->end->pos;
            const bool forward = net->FindTriangleIDXZ(s) == step.node->id;
            // Both waypoints carry the link, so it is locked on the approach as well as on the
            // crossing; only the second has the link's action.
            raw[count++] = MakeStep(forward ? s : e, navLink, eNavLinkActionCode_None);
            raw[count++] = MakeStep(forward ? e : s, navLink, navLink->ActionCode(forward));
            prev = raw[count - 1].destination;
            continue;
        }
        xVec3 crossing;
        // When the triangles share no edge, the centre of the one being left stands in as the
        // waypoint.
        if (!zPathFinderEdgeCrossing(*net, step.node->id, step.link->target->id, prev, crossing))
            net->FindTriangleCenter(step.node->id, crossing);
        raw[count++] = MakeStep(crossing, nullptr, eNavLinkActionCode_None);
        prev = crossing;
    }
    raw[count++] = MakeStep(to, nullptr, eNavLinkActionCode_None);

    // Smoothing: a waypoint is dropped when the circle sweeps clear from the last
    // kept point straight to the one after it; a link's waypoints always stay.
    xVec3 cur = from;
    totalSteps = 0;
    for (int j = 0; j < count; ++j)
    {
        const bool last = j + 1 == count;
        // Each test starts from the last kept point, not from the waypoint just dropped. With raw
        // points A, B and goal: if start to B is clear, A goes; if start to goal is then blocked,
        // B stays and the route is B, goal. The last point is always kept, so the route ends at
        // `to`.
        if (!last && !raw[j].navLink && Walkable(cur, raw[j + 1].destination, radius, net))
            continue;
        steps[totalSteps++] = raw[j];
        cur = raw[j].destination;
    }
    currentStep = 0;
}

void zPathFinderSearchPathEvaluator::ProccessWallNetGroupPath(const xVec3& to, const zSearchPath& path)
{
    const zWallNetGroup* group = static_cast<const zWallNetGroup*>(path.map->source);
    totalSteps = 0;
    bool skipped = false;
    for (int i = 0; i <= path.tail && path.path[i].link && totalSteps + 3 <= kMaxSteps; ++i)
    {
        const zSearchPath::Step& step = path.path[i];
        zNavLink* navLink = NavLinkOf(step.link);
        const zWallNet* net = group->GetWallNet(step.node->id);
        // A step without a usable link adds no waypoint, as there is no marker to walk to.
        if (!navLink || !net)
            continue;
        const xVec3& s = navLink->start->pos;
        const xVec3& e = navLink->end->pos;
        // The start counts as on this net when it lies inside bound 0 and outside each further
        // bound; a net without bounds gives false, and the link is then walked from its end.
        bool forward = net->NumBounds() > 0 && net->IsInsideBound(0, s);
        for (int b = 1; forward && b < net->NumBounds(); ++b)
            forward = !net->IsInsideBound(b, s);
        const uint32_t flags = navLink->Flags();
        const bool action = flags & (NAVLINK_JUMP | NAVLINK_SWING);
        // Such a link gets waypoints only if it has an action in this direction. A jump without
        // the both-ways bit is skipped when walked from its end but kept when walked from its
        // start.
        if ((flags & NAVLINK_NO_WAYPOINTS_UNLESS_ACTION) &&
            (!action || (!(flags & NAVLINK_ACTION_BOTH_WAYS) && !forward)))
        {
            skipped = true;
            continue;
        }
        // TraverseWallnet makes zPathFinder plan a leg to this point. After a skipped link the
        // point can lie on another net, where one leg could not reach, so it is handed out
        // directly with None. It carries no link itself; the lock comes from looking ahead to the
        // next step.
        steps[totalSteps++] = MakeStep(forward ? s : e, nullptr,
                                       skipped ? eNavLinkActionCode_None : eNavLinkActionCode_TraverseWallnet);
        steps[totalSteps++] = MakeStep(forward ? e : s, navLink, navLink->ActionCode(forward));
        skipped = false;
    }
    steps[totalSteps++] =
        MakeStep(to, nullptr, skipped ? eNavLinkActionCode_None : eNavLinkActionCode_TraverseWallnet);
    currentStep = 0;
}

ePathEvalResult zPathFinderSearchPathEvaluator::EvaluatePath(const xVec3& pos, xVec3* destination,
                                                             eNavLinkActionCode* action)
{
    if (currentStep < 0)
        return ePathEvalResult_NoPath_NoConnection;
    if (currentStep >= totalSteps)
        return ePathEvalResult_PathEnd;
    // The link ahead is taken loosely during the approach, so a nearer player may still win it,
    // and the owner pauses while someone else has it.
    if (currentStep + 1 < totalSteps && steps[currentStep + 1].navLink &&
        !steps[currentStep + 1].navLink->TryLock(owner, true))
        return ePathEvalResult_Pause;
    Step& step = steps[currentStep];
    // The current step's link needs a firm lock. This must follow the look-ahead: when both steps
    // carry the same link, the later request decides the kind of lock.
    if (step.navLink && !step.navLink->TryLock(owner, false))
        return ePathEvalResult_Pause;
    // Height is ignored: offsets of 0.1 and 0.15 give 0.0325, which is within 0.04 and counts as
    // arrived. At most one waypoint is passed per call.
    const float dx = step.destination.x - pos.x, dz = step.destination.z - pos.z;
    if (dx * dx + dz * dz <= kArrived2)
    {
        if (step.navLink)
            step.navLink->ReleaseLock(owner);
        ++currentStep;
    }
    if (currentStep >= totalSteps)
        return ePathEvalResult_PathEnd;
    if (destination)
        *destination = steps[currentStep].destination;
    if (action)
        *action = steps[currentStep].action;
    return ePathEvalResult_Ok;
}

// --- The path finder ------------------------------------------------------------------

bool zPathFinder::Setup(xBase* pathOwner)
{
    owner = pathOwner;
    if (!strategy)
    {
        strategy = zBTFactory::Create<zSearchStrategyAStar>();
        // A strategy that fails to initialise is dropped, so a non-null strategy is ready to use
        // and a later Setup can try again.
        if (strategy && !strategy->Init(160))
        {
            zBTFactory::Destroy(strategy);
            strategy = nullptr;
        }
    }
    // The observer is bound to this object's address and is handed to the search manager, so the
    // finder must stay in place while a search runs.
    observer = Util::DelegateP0<void>::Member<zPathFinder, &zPathFinder::SearchDone>(this);
    const bool evaluators = wallNetEvaluator.Setup(owner) && wallNetGroupEvaluator.Setup(owner);
    // Applies a calculator that was set before the strategy existed; SetCostCalculator covers the
    // other order.
    if (strategy && costCalculator)
        strategy->SetCostCalculator(costCalculator);
    return strategy && evaluators;
}

void zPathFinder::SetCostCalculator(zPathFinderSearchMapLinkCostCalculator* calculator)
{
    costCalculator = calculator;
    if (strategy)
        strategy->SetCostCalculator(calculator);
}

void zPathFinder::Reset()
{
    if (strategy)
        strategy->Reset();
    // The evaluators keep their old steps, but with evalLevel at None neither EvaluatePath nor
    // CurrentLink reads them.
    evalLevel = highestEvalLevel = searchLevel = ePathLevel_None;
    wallNetUserType = eWallNetUserType(0);
    goalWN = sourceWN = nullptr;
}

void zPathFinder::FindPath(const xVec3* from, const xVec3* goal, float radius, eWallNetUserType userType)
{
    if (!strategy || !from || !goal)
        return;
    Reset();
    wallNetUserType = userType;
    currentPos = source = *from;
    currentGoal = *goal;
    sourceWN = zIWallNet::FindWallNet(source, userType, owner, nullptr, true);
    goalWN = zIWallNet::FindWallNet(currentGoal, userType, owner, nullptr, true);
    if (!sourceWN || !goalWN)
        return;
    if (sourceWN == goalWN)
    {
        FindWallNetPath(sourceWN, source, currentGoal, radius);
        // Set here and not in FindWallNetPath, which also plans the legs of a group route;
        // EvaluatePath uses it to tell a whole route from a leg.
        highestEvalLevel = ePathLevel_WallNet;
        return;
    }
    // The first group of the scene holding both nets.
    zWallNetGroup* group = nullptr;
    if (zScene* scene = xglobals->sceneCur)
        scene->ForEach<zWallNetGroup>(zWallNetGroup::kType, [&](zWallNetGroup* g) {
            if (!group && g->GetIndexOfWallNet(sourceWN) >= 0 && g->GetIndexOfWallNet(goalWN) >= 0)
                group = g;
        });
    if (!group)
        return;
    FindWallNetGroupPath(group, source, currentGoal);
    highestEvalLevel = ePathLevel_WallNetGroup;
}

void zPathFinder::StartSearch(const zSearchMap* map, const zSearchMapNode* start, const zSearchMapNode* end,
                              ePathLevel level)
{
    strategy->Prepare(map, start, end);
    gSearchManager.RunSearch(strategy, &observer);
    // While searchLevel is set, EvaluatePath answers Searching; clearing evalLevel keeps the
    // previous route from being followed meanwhile.
    searchLevel = level;
    evalLevel = ePathLevel_None;
}

void zPathFinder::FindWallNetPath(zWallNet* net, const xVec3& from, const xVec3& to, float radius)
{
    // Kept for SearchDone, which smooths the route after this call has returned.
    boundRadius = radius;
    xVec3 dir = to - from;
    const float length = dir.length();
    bool hit = false;
    if (length > kClearLength)
    {
        dir *= 1.0f / length;
        zWallNetPositionXZ position;
        position.SetupPosition(from, net);
        zWallNetCollis collis;
        collis.Reset();
        hit = zIWallNet::IntersectsSweptCircle(net, &position, &dir, radius, length, collis);
    }
    // A net without a map (one creation refused) has no route.
    const zSearchMap* map = gSearchManager.GetMap(net->id);
    if (!map)
        return;
    if (!hit)
    {
        // A clear line becomes a path of one step without a link. ProccessWallNetPath then adds
        // only `to`, and never reads the node, so a null one does no harm. The route is ready
        // without a search.
        wallNetPath.map = map;
        wallNetPath.tail = -1;
        wallNetPath.AddStep(zPathFinderNodeFinder::FindNode(to, map), nullptr);
        wallNetPath.completePath = true;
        wallNetEvaluator.SetNewPath(&from, &to, boundRadius, &wallNetPath);
        searchLevel = ePathLevel_None;
        evalLevel = ePathLevel_WallNet;
        return;
    }
    const zSearchMapNode* start = zPathFinderNodeFinder::FindNode(from, map);
    const zSearchMapNode* end = zPathFinderNodeFinder::FindNode(to, map);
    if (!start || !end || !costCalculator)
        return;
    // The calculators read these while the search runs, so they are set before it starts.
    costCalculator->startPos = from;
    wallNetHeuristicCalculator.goal = to;
    strategy->calcHeuristic = &wallNetHeuristicCalculator;
    StartSearch(map, start, end, ePathLevel_WallNet);
}

void zPathFinder::FindWallNetGroupPath(zWallNetGroup* group, const xVec3& from, const xVec3& to)
{
    const zSearchMap* map = gSearchManager.GetMap(group->id);
    // FindNode returns null for a null map, so a group without a map ends at the same test as an
    // end off the nets.
    const zSearchMapNode* start = zPathFinderNodeFinder::FindNode(from, map);
    const zSearchMapNode* end = zPathFinderNodeFinder::FindNode(to, map);
    if (!start || !end || !costCalculator)
        return;
    costCalculator->startPos = from;
    strategy->calcHeuristic = &wallNetGroupHeuristicCalculator;
    StartSearch(map, start, end, ePathLevel_WallNetGroup);
}

void zPathFinder::SearchDone()
{
    // Without a path, evalLevel keeps the None that StartSearch gave it and EvaluatePath reports
    // that there is no route.
    if (strategy && strategy->FoundPath() &&
        (searchLevel == ePathLevel_WallNet || searchLevel == ePathLevel_WallNetGroup))
    {
        const bool group = searchLevel == ePathLevel_WallNetGroup;
        zSearchPath& path = group ? wallNetGroupPath : wallNetPath;
        zPathFinderSearchPathEvaluator& evaluator = group ? wallNetGroupEvaluator : wallNetEvaluator;
        strategy->GetPath(&path);
        if (path.tail < 0)
            evaluator.SetNewPath(nullptr, nullptr, boundRadius, nullptr);
        else
        {
            // currentPos is refreshed by every EvaluatePath poll, so smoothing starts from where
            // the owner is now, not from where the search began.
            evaluator.SetNewPath(&currentPos, &currentGoal, boundRadius, &path);
            evalLevel = searchLevel;
        }
    }
    searchLevel = ePathLevel_None;
}

ePathEvalResult zPathFinder::PlanLeg(const xVec3& pos, const xVec3& crossing, float radius, bool compareNets)
{
    zWallNet* a = zIWallNet::FindWallNet(pos, wallNetUserType, owner, nullptr, true);
    zWallNet* b = zIWallNet::FindWallNet(crossing, wallNetUserType, owner, nullptr, true);
    if (!a || !b)
        return ePathEvalResult_NoPath_OutsideOfWallNet;
    // Compared only for the first leg, while evalLevel is still the group's; later legs are
    // planned on the net under the owner without this check.
    if (compareNets && a != b)
        return ePathEvalResult_NoPath_NoConnection;
    // Replaces the final goal with the crossing, as SearchDone ends the leg at currentGoal. The
    // real goal remains the group route's last waypoint.
    currentGoal = crossing;
    FindWallNetPath(a, pos, currentGoal, radius);
    // Given even when a straight leg is ready at once; the next poll then returns its waypoint.
    return ePathEvalResult_Searching;
}

ePathEvalResult zPathFinder::EvaluatePath(const xVec3* pos, xVec3* destination, float radius,
                                          eNavLinkActionCode* action)
{
    if (!pos)
        return ePathEvalResult_NoPath_InvalidSetup;
    // Stored before the search check so that SearchDone has a fresh position.
    currentPos = *pos;
    if (searchLevel != ePathLevel_None)
        return ePathEvalResult_Searching;
    // No route is ready. An end off the nets is reported as outside; with both nets known, the
    // cause can be no common group, no map or a failed search.
    if (evalLevel == ePathLevel_None)
        return sourceWN && goalWN ? ePathEvalResult_NoPath_InvalidSetup : ePathEvalResult_NoPath_OutsideOfWallNet;
    if (highestEvalLevel == ePathLevel_WallNet)
        return wallNetEvaluator.EvaluatePath(currentPos, destination, action);

    // A group route: the group's waypoints name the crossings; a leg over the
    // owner's net is planned to each crossing reached by traversing the net.
    xVec3 next;
    eNavLinkActionCode nextAction = eNavLinkActionCode_None;
    // A finished leg keeps answering PathEnd, so control falls through to the group's waypoints.
    // For one link that gives a leg to the near end, the far end handed out with the link's
    // action, then a leg to the goal.
    if (evalLevel == ePathLevel_WallNet)
    {
        const ePathEvalResult r = wallNetEvaluator.EvaluatePath(currentPos, destination, action);
        if (r != ePathEvalResult_PathEnd)
            return r;
    }
    const ePathEvalResult r = wallNetGroupEvaluator.EvaluatePath(currentPos, &next, &nextAction);
    // Only a traverse waypoint needs a leg; others, such as a link's far end, go straight to the
    // caller, and so do pauses and the route's end.
    if (r != ePathEvalResult_Ok || nextAction != eNavLinkActionCode_TraverseWallnet)
    {
        if (r == ePathEvalResult_Ok)
        {
            if (destination)
                *destination = next;
            if (action)
                *action = nextAction;
        }
        return r;
    }
    return PlanLeg(currentPos, next, radius, evalLevel == ePathLevel_WallNetGroup);
}

const zNavLink* zPathFinder::CurrentLink() const
{
    if (evalLevel == ePathLevel_None)
        return nullptr;
    const zPathFinderSearchPathEvaluator& e =
        evalLevel == ePathLevel_WallNetGroup ? wallNetGroupEvaluator : wallNetEvaluator;
    return e.steps && e.currentStep >= 0 && e.currentStep < e.totalSteps ? e.steps[e.currentStep].navLink : nullptr;
}

void zPathFinder::CancelSearch()
{
    gSearchManager.AbortSearch(strategy);
}

void zPathFinder::Cleanup()
{
    // Comes first because the search manager was given the strategy and the observer; the strategy
    // must not be destroyed while a search still uses it.
    CancelSearch();
    wallNetEvaluator.Cleanup();
    wallNetGroupEvaluator.Cleanup();
    if (strategy)
    {
        strategy->Cleanup();
        zBTFactory::Destroy(strategy);
        strategy = nullptr;
    }
}
