// The NPC move-to action ("Action_NPC_MoveTo"): plans a route over the NPC's
// wall nets with a path finder (the NPC's link costs) to the blackboard's
// current destination, hands each waypoint of the route to a move-to steering
// control and runs the NPC's steering each update. It completes once the NPC
// has arrived on the route's last leg and fails when no route exists. Its
// record says whether it plans a route (else it heads straight for the
// destination) and whether the NPC is kept inside its wall net's edges (off,
// it can cross a navigation link between parts of its net).
#pragma once

#include "Game/NPC/zNPCBTLeaves.h"
#include "Game/NPC/zNPCSteeringMoveTo.h"
#include "Game/Nav/zPathFinder.h"

namespace Sext {
struct Action_NPC_MoveTo;
}

// The blackboard key of the vector the movement actions steer to.
extern const uint32_t NPC_VAR_CURRENT_DESTINATION;

class zNPCBTMoveToAction : public zNPCBTAction
{
public:
    // A new destination starts a new search at most this often (seconds) ...
    static constexpr float kUpdateDestTime = 0.5f;
    // ... and the search for the current one is repeated this often.
    static constexpr float kUpdatePathTime = 2.0f;

    uint32_t GetTypeID() const override;
    void Setup(const Sext::EventAny* record) override;
    void Begin() override;
    eTaskState Update(float dt) override;
    void End() override;
    void Cleanup() override;

    // The destination from the blackboard's NPC_VAR_CURRENT_DESTINATION.
    virtual void UpdateDestination();
    virtual zNPCSteeringMoveToControl* SteeringControl() { return &moveToControl; }

    // Speed, acceleration and turn limits of the record's move type from the
    // NPC's template, heading rule and arrival settings onto the control.
    void InitMovement();
    // With the record's path finding only.
    void InitPathFinder();
    // The destination: through the path finder with path finding, else
    // straight to it.
    void SetDestination(const xVec3& d);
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
    // On the last leg and near enough (the bound's smaller horizontal radius
    // plus the record's tolerance).
    bool IsArrived() const;

    const Sext::Action_NPC_MoveTo* asset = nullptr;
    zNPCSteeringMoveToControl moveToControl;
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

private:
    void FindPath();
    // The NPC's steering, position and body, when it has them.
    zNPCSteering* Steering() const;
};
