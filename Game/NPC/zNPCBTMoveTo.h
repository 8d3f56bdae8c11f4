// The NPC move-to action ("Action_NPC_MoveTo"): steers the NPC to the
// blackboard's current destination, straight or along a route a path finder
// plans over the NPC's wall nets (the NPC's link costs), handing each waypoint
// of the route to a move-to steering control, and runs the NPC's steering each
// update. It completes on arrival (on the route's last leg) or when its
// movement animation is done, if its record asks, and fails once it is stuck:
// close enough by its own size, or standing still for 9.5 s. A destination
// the nets do not reach is steered to straight. It is the base of the move-to
// variants and of the path through move points; they choose the destination
// (UpdateDestination) and the control (SteeringControl).
#pragma once

#include "Game/NPC/zNPCBTActionAnim.h"
#include "Game/NPC/zNPCBTClient.h"
#include "Game/NPC/zNPCBTLeaves.h"
#include "Game/NPC/zNPCSteeringMoveTo.h"
#include "Game/Nav/zPathFinder.h"

namespace Sext {
struct Action_NPC_MoveTo;
}

class zNPCSteering;

class zNPCBTMoveToAction : public zNPCBTAction
{
public:
    // A new destination starts a new search at most this often (seconds) ...
    static constexpr float kUpdateDestTime = 0.5f;
    // ... and the search for the current one is repeated this often.
    static constexpr float kUpdatePathTime = 2.0f;

    uint32_t GetTypeID() const override;
    void Initialize() override;
    void Setup(const Sext::EventAny* record) override;
    void Begin() override;
    eTaskState Update(float dt) override;
    void End() override;
    void Cleanup() override;

    // The destination from the blackboard's NPC_VAR_CURRENT_DESTINATION.
    virtual void UpdateDestination();
    virtual zNPCSteeringMoveToControl* SteeringControl() { return &moveToControl; }
    const zNPCSteeringMoveToControl* SteeringControl() const
    {
        return const_cast<zNPCBTMoveToAction*>(this)->SteeringControl();
    }

    // Speed, acceleration and turn limits of the record's move type from the
    // NPC's template, heading rule and arrival settings onto the control.
    void InitMovement();
    // With the record's path finding only.
    void InitPathFinder();
    // The destination: through the path finder with path finding, else
    // straight to it.
    void SetDestination(const xVec3& d);
    // The control's own destination point becomes d.
    void SetMoveToDestination(const xVec3& d);
    // Starts a search to d unless a new one was started less than
    // kUpdateDestTime ago or the NPC is crossing a navigation link.
    void UpdateFinalDestination(const xVec3& d);
    // While the route's current waypoint belongs to a navigation link (its
    // near or far marker) the NPC is crossing it, whatever the link's action:
    // a new search then would send it back to the near marker it has passed,
    // or find no route from between the parts of its net the link joins.
    bool IsCrossingNavLink() const;
    void UpdatePathFinding(float dt);
    // The path finder's answer for the NPC's position: the next waypoint in
    // currentDest; false while it is still searching.
    bool EvaluatePath();
    // The route's next waypoint onto the control: passed through, arrived at
    // only on the last leg.
    void UpdateMoveTo(float dt);
    // Near enough to the control's reachable destination (the bound's smaller
    // horizontal radius plus the record's tolerance); with a route, only on its
    // last leg.
    bool IsArrived() const;
    // Within the bound's radius times the stuck factor of the final
    // destination, or standing still long enough for the factor to reach its
    // top.
    bool IsStuck() const;
    // The body's movement animation has stopped.
    bool AnimationDone() const;

    const Sext::Action_NPC_MoveTo* asset = nullptr;
    zNPCSteeringMoveToControl moveToControl;
    zNPCBTActionAnim actionAnim;
    zNPCBTStuckRangeMultiplier stuckRangeMultiplier;
    bool endWhenArrived = true; // test arrival and being stuck
    zPathFinder pathFinder;
    zNPCSearchMapLinkCostCalculator costCalculator;
    xVec3 currentDest{};
    xVec3 finalDest{};
    float updateDestTimer = 0.0f; // seconds
    float updatePathTimer = 0.0f; // seconds
    eNavLinkActionCode actionCode = eNavLinkActionCode_None;
    ePathEvalResult pathResult = ePathEvalResult_Searching;
    bool pathFinderSetupDone = false;
    bool begun = false; // Begin found an NPC that can move

protected:
    // The NPC's steering; null without an NPC or steering.
    zNPCSteering* Steering() const;
    // The NPC has a steering, a body and the action a record: it can move.
    bool CanMove() const;
    // r² and the squared distance (3D for a flying NPC, else in XZ) from the
    // NPC to d, as the arrival and stuck tests measure them.
    void Measure(const xVec3& d, float& r2, float& s) const;

private:
    void FindPath();
};
