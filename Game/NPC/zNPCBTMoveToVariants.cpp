// The move-to variants.
#include "Game/NPC/zNPCBTMoveToVariants.h"

#include "Core/x/xGameServices.h"
#include "Core/x/xGlobals.h"
#include "Core/x/xOGModel.h"
#include "Core/x/xRand.h"
#include "Core/x/xStrHash.h"
#include "Game/AI/zBTClient.h"
#include "Game/AI/zBTCommonLeaves.h"
#include "Game/AI/zBlackboard.h"
#include "Game/NPC/zNPCBTUtility.h"
#include "Game/NPC/zNPCBase.h"
#include "Game/NPC/zNPCEntity.h"
#include "Game/NPC/zNPCSteering.h"
#include "Game/NPC/zNPCTemplate.h"
#include "Game/Nav/zWallNet.h"
#include "Game/Services/zWorldObjectCombat.h"
#include "Schema/Sext/NPC.h"
#include "Schema/Sext/NPCMoveRecords.h"

#include <algorithm>
#include <cmath>
#include <numbers>

// Movement behaviours that mostly share one start-up sequence: choose the animation, set limits
// and path finder, compute a destination, and hand a steering control to the NPC's steering. Most
// variants get their own target by overriding UpdateDestination, while the orbit moves its
// destination from its own Update. Targets come from the players list, from blackboard variables
// or from random draws. A Begin that finds the NPC unable to move returns before it marks the
// action begun, and the Update methods here that test that flag then fail. Finding no player
// generally leaves the last destination standing.
ZNPCBT_ACTION(zNPCBTFollowPlayerAction);
ZNPCBT_ACTION(zNPCBTEscortAction);
ZNPCBT_ACTION(zNPCBTFleeAction);
ZNPCBT_ACTION(zNPCBTFlutterAction);
ZNPCBT_ACTION(zNPCBTFollowProjectileAction);
ZNPCBT_ACTION(zNPCBTOrbitAction);

namespace {

constexpr float kPi = std::numbers::pi_v<float>;

// The count is clamped because callers use it as a loop bound and as proof that index 0 exists: a
// count of 6 gives 4, a negative one gives 0.
int PlayersInList()
{
    return std::clamp(xglobals->players.numPlayers, 0, 4);
}

// The model position of a player of the list; false without it.
bool PlayerPosition(const zPlayer* player, xVec3& out)
{
    // A negative index stops the test before ModelPosition is called, so `out` then keeps the
    // caller's value.
    const int index = zBTPlayerIndex(player);
    return index >= 0 && zPlayers().ModelPosition(index, out);
}

// A player variable's player: `key` when it is not 0, else (or when that
// holds none) NPC_VAR_CURRENT_PLAYER.
zPlayer* ReadPlayer(const zBlackboard* board, uint32_t key)
{
    zPlayer* player = nullptr;
    if (!board)
        return nullptr;
    if (key != 0)
        board->Read<zPlayer*>(key, player);
    // The pointer is tested, not the result of the read, so a variable that exists but holds null
    // falls back as well.
    if (!player)
        board->Read<zPlayer*>(NPC_VAR_CURRENT_PLAYER, player);
    return player;
}

// v turned about the Y axis by `angle` radians.
xVec3 TurnedAboutY(const xVec3& v, float angle)
{
    // Length and height are kept. A positive angle turns +Z towards +X: (0, 0, 1) turned by π/2
    // becomes (1, 0, 0).
    const float c = std::cos(angle), s = std::sin(angle);
    return {v.x * c + v.z * s, v.y, -v.x * s + v.z * c};
}

// The horizontal unit vector from `from` to `to`; (1, 0, 0) when they stand
// on one vertical.
xVec3 FlatDirection(const xVec3& from, const xVec3& to)
{
    // The height is dropped before normalising, so a slope does not shorten the horizontal part:
    // from (0, 0, 0) to (3, 10, 4) gives (0.6, 0, 0.8).
    xVec3 v = to - from;
    v.y = 0.0f;
    v.safe_normalize(xVec3{1.0f, 0.0f, 0.0f});
    return v;
}

} // namespace

// --- Follow player -------------------------------------------------------------------------

uint32_t zNPCBTFollowPlayerAction::GetTypeID() const
{
    return xStrHash("Action_NPC_FollowPlayer");
}

void zNPCBTFollowPlayerAction::Begin()
{
    if (!CanMove())
        return;
    begun = true;
    const auto* record = static_cast<const Sext::Action_NPC_Orbit*>(asset);
    actionAnim.SetAnimation(BT_Utility::MoveTypeOf(asset->MoveType.get()), asset->Custom.AnimationName.Get());
    InitMovement();
    InitPathFinder();
    // The key is resolved once and kept, because Unobserve has to unregister under the same key
    // that was registered here.
    playerVariable = record->PlayerVariable.get() ? record->PlayerVariable.get() : NPC_VAR_CURRENT_PLAYER;
    // Fills player directly instead of leaving it to the observer's first call.
    UpdatePlayer();
    if (zBlackboard* board = Blackboard())
    {
        // The blackboard is given the address of this member, so the action must stay in place
        // until Unobserve has run.
        observer = Util::DelegateP0<void>::Member<zNPCBTFollowPlayerAction, &zNPCBTFollowPlayerAction::UpdatePlayer>(this);
        board->RegisterVariableObserver(playerVariable, &observer);
        observing = true;
    }
    UpdateDestination();
    Steering()->SetControl(SteeringControl());
    actionAnim.StartOnNPC(npcBase->npcEntity, false);
}

// Serves both as a direct call from Begin and as the observer's callback. Clearing player first
// means that without a blackboard no earlier pointer is left behind.
void zNPCBTFollowPlayerAction::UpdatePlayer()
{
    player = nullptr;
    if (const zBlackboard* board = Blackboard())
        board->Read<zPlayer*>(playerVariable, player);
}

// Returns an index into the list, not a pointer, and is independent of the player member: with an
// AI at 0 and a human at 1 it gives 1.
int zNPCBTFollowPlayerAction::GetPlayer() const
{
    for (int i = 0; i < PlayersInList(); ++i)
    {
        if (!zPlayers().IsAI(i))
            return i;
    }
    return -1;
}

void zNPCBTFollowPlayerAction::UpdateDestination()
{
    xVec3 at{};
    const int index = GetPlayer();
    // With no human, or no model position for that one, the previous destination stays.
    if (index >= 0 && zPlayers().ModelPosition(index, at))
        SetDestination(at);
}

// Can be called repeatedly: the observing flag lets only the first call after a registration
// through, so End and Cleanup may both call it.
void zNPCBTFollowPlayerAction::Unobserve()
{
    if (!observing)
        return;
    if (zBlackboard* board = Blackboard())
        board->UnregisterVariableObserver(playerVariable, &observer);
    observing = false;
}

void zNPCBTFollowPlayerAction::End()
{
    zNPCBTMoveToAction::End();
    Unobserve();
}

void zNPCBTFollowPlayerAction::Cleanup()
{
    zNPCBTMoveToAction::Cleanup();
    // Covers an action that is cleaned up without End having run; after a normal End this does
    // nothing.
    Unobserve();
}

// --- Escort --------------------------------------------------------------------------------

uint32_t zNPCBTEscortAction::GetTypeID() const
{
    return xStrHash("Action_NPC_Escort");
}

void zNPCBTEscortAction::Begin()
{
    if (!CanMove())
        return;
    begun = true;
    actionAnim.SetAnimation(BT_Utility::MoveTypeOf(asset->MoveType.get()), asset->Custom.AnimationName.Get());
    actionAnim.StartOnNPC(npcBase->npcEntity, false);
    InitMovement();
    InitPathFinder();
    UpdateDestination();
    if (npcBase->flying)
    {
        // A flying NPC has to match height too, so both the move and its wander part stop ignoring
        // Y.
        escortControl.ignoreYComponent = false;
        escortControl.wanderData.ignoreY = false;
    }
    // Written after InitMovement and before the control is handed over, so these limits are the
    // ones the escort starts with.
    escortControl.speedLimitXZ = 100.0f;
    escortControl.speedLimitY = 100.0f;
    escortControl.SetMaxAcc(xVec3{100.0f, 100.0f, 100.0f});
    Steering()->SetControl(&escortControl);
    // Reaching the player must not finish an escort. Cleanup sets the flag back to true for the
    // action's next use.
    endWhenArrived = false;
}

// Takes entry 0 of the list whether it is a human or an AI, unlike the follow action, which skips
// AI players.
void zNPCBTEscortAction::UpdateDestination()
{
    xVec3 at{};
    if (PlayersInList() > 0 && zPlayers().ModelPosition(0, at))
        SetDestination(at);
}

void zNPCBTEscortAction::Cleanup()
{
    // The control lives in this action, which goes back to the pool: the
    // steering must not keep it (End took it off already unless it never ran).
    if (zNPCSteering* steering = Steering())
        steering->RemoveControl(&escortControl);
    zNPCBTMoveToAction::Cleanup();
    endWhenArrived = true;
}

// --- Flee ----------------------------------------------------------------------------------

uint32_t zNPCBTFleeAction::GetTypeID() const
{
    return xStrHash("Action_NPC_Flee");
}

void zNPCBTFleeAction::Begin()
{
    if (!CanMove())
        return;
    begun = true;
    const auto* record = static_cast<const Sext::Action_NPC_Flee*>(asset);
    actionAnim.SetAnimation(BT_Utility::MoveTypeOf(asset->MoveType.get()), asset->Custom.AnimationName.Get());
    InitMovement();
    InitPathFinder();
    // Must come before UpdateDestination, which flees from this player when the record asks for
    // neither a point nor a direction.
    player = ReadPlayer(Blackboard(), record->PlayerVariable.get());
    UpdateDestination();
    actionAnim.StartOnNPC(npcBase->npcEntity, false);
    Steering()->SetControl(SteeringControl());
}

// The sources have a fixed precedence: the flee point wins over the flee direction, and a player
// is considered only when both are switched off.
void zNPCBTFleeAction::UpdateDestination()
{
    const auto* record = static_cast<const Sext::Action_NPC_Flee*>(asset);
    const zBlackboard* board = Blackboard();
    xVec3 here{};
    npcBase->GetPosition(here);
    xVec3 d{};
    if (record->UseFleePoint.get())
    {
        if (board)
            board->Read<xVec3>(NPC_VAR_FLEE_POS, d);
    }
    else if (record->UseFleeDirection.get())
    {
        // The stored direction as it is, not normalised.
        xVec3 direction{};
        // The length of the direction scales the run: a unit vector sends the NPC 20 units, one of
        // length 0.5 only 10.
        if (board && board->Read<xVec3>(NPC_VAR_FLEE_DIR, direction))
            d = here + direction * kFleeDistance;
    }
    else
    {
        // The nearest human is looked up only while no player is set. Once found it is kept, so
        // later calls flee from the same player even if another comes closer.
        if (!player)
        {
            const int nearest = BT_Utility::ClosestHumanPlayer(npcBase);
            player = nearest >= 0 ? zBlackboardPlayer(static_cast<uint32_t>(nearest)) : nullptr;
        }
        xVec3 from{};
        if (!PlayerPosition(player, from))
            return; // no one to flee from: the destination stays
        xVec3 away = here - from;
        away.NormalizeSafe();
        // The distance is measured from the NPC, not from the player. With the player at the
        // origin and the NPC at (3, 0, 4), away is (0.6, 0, 0.8) and the destination (15, 0, 20),
        // 25 units from the player.
        d = here + away * kFleeDistance;
    }
    SetDestination(d);
}

// --- Flutter -------------------------------------------------------------------------------

uint32_t zNPCBTFlutterAction::GetTypeID() const
{
    return xStrHash("Action_NPC_Flutter");
}

void zNPCBTFlutterAction::Begin()
{
    if (!CanMove())
        return;
    begun = true;
    actionAnim.SetAnimation(BT_Utility::MoveTypeOf(asset->MoveType.get()), asset->Custom.AnimationName.Get());
    InitMovement();
    InitPathFinder();
    const zNPCTemplate* npcTemplate = npcBase->npcTemplate;
    // Bit 0 of the template's flags makes the steering take height into account, which the random
    // height offsets need to have an effect.
    if (npcTemplate && npcTemplate->templateAsset && (npcTemplate->templateAsset->flags.get() & 1))
        SteeringControl()->ignoreYComponent = false;
    UpdateDestination();
    actionAnim.StartOnNPC(npcBase->npcEntity, false);
    Steering()->SetControl(SteeringControl());
}

void zNPCBTFlutterAction::UpdateDestination()
{
    const auto* record = static_cast<const Sext::Action_NPC_Flutter*>(asset);
    const float minY = record->MinYOffset.get(), maxY = record->MaxYOffset.get();
    const zWallNet* net = Steering()->wallNet;
    xVec3 d{};
    if (!net || net->NumTriangles() <= 0)
    {
        // 1 to 5 units ahead, within 90 degrees of the facing, at the placed
        // height plus the offset.
        const float angle = xrand_RandomFloatRange(-kPi / 2, kPi / 2);
        const float distance = xrand_RandomFloatRange(1.0f, 5.0f);
        xVec3 here{};
        npcBase->GetPosition(here);
        // The model's forward axis is the middle of the 180 degree fan; without a model, world +Z
        // takes its place.
        const xVec3 at = npcBase->npcEntity->Model() ? npcBase->npcEntity->Model()->Mat.at : xVec3{0.0f, 0.0f, 1.0f};
        d = here + TurnedAboutY(at, angle) * distance;
        // The offset is added to the height the NPC was placed at, not its current one. Otherwise
        // each pick would build on the last and the NPC could drift steadily up or down.
        const float placed = npcBase->npcAsset ? npcBase->npcAsset->EntAsset.Pos.y.get() : here.y;
        d.y = placed + xrand_RandomFloatRange(minY, maxY);
    }
    else
    {
        // A uniform point of a random triangle: with s = sqrt(u) the weights
        // (1 - s, v s, s (1 - v)) cover the triangle evenly.
        const int triangle = xrand_RandomRange(0, net->NumTriangles() - 1);
        xVec3 corner[3];
        net->GetTriangleCorners(triangle, corner);
        const float u = xrand_GenRandFloatLessThanOne(), v = xrand_GenRandFloatLessThanOne();
        // The root makes up for the triangle widening away from corner 0; using u itself would
        // crowd points near that corner. With u = 0.25 and v = 0.5, s is 0.5 and the weights are
        // 0.5, 0.25 and 0.25, which add up to 1.
        const float s = std::sqrt(u);
        d = corner[0] * (1.0f - s) + corner[1] * (v * s) + corner[2] * (s * (1.0f - v));
        d.y += xrand_RandomFloatRange(minY, maxY);
    }
    SetDestination(d);
}

// Arriving or getting stuck does not end the action but draws a new point, so only the end of the
// animation completes it. The animation is tested first, so no point is drawn on the last update.
eTaskState zNPCBTFlutterAction::Update(float dt)
{
    if (!begun || !CanMove())
        return eTaskState_Fail;
    Steering()->ApplySteering(dt);
    UpdatePathFinding(dt);
    if (const xEntFrame* frame = npcBase->npcEntity->frame)
        stuckRangeMultiplier.Update(frame->vel, dt);
    if (AnimationDone())
        return eTaskState_Complete;
    if (IsArrived() || IsStuck())
        UpdateDestination();
    return eTaskState_Running;
}

// --- Follow projectile ---------------------------------------------------------------------

uint32_t zNPCBTFollowProjectileAction::GetTypeID() const
{
    return xStrHash("Action_NPC_FollowProjectile");
}

// The blackboard holds an id, not a pointer, and the lookup is repeated on each Update so that the
// action does not go on using a pointer to a projectile that has gone.
zProjectile* zNPCBTFollowProjectileAction::FindProjectile() const
{
    int id = 0;
    const zBlackboard* board = Blackboard();
    if (!board || !board->Read<int>(NPC_VAR_CURRENT_PROJECTILE_ID, id))
        return nullptr;
    return g_worldObjectCombat->FindProjectileFromID(id);
}

void zNPCBTFollowProjectileAction::Begin()
{
    // Looked up before the base Begin, because UpdateDestination reads this member.
    projectile = FindProjectile();
    zNPCBTMoveToAction::Begin();
}

void zNPCBTFollowProjectileAction::UpdateDestination()
{
    SetDestination(projectile ? g_worldObjectCombat->Position(projectile) : xVec3{});
}

eTaskState zNPCBTFollowProjectileAction::Update(float dt)
{
    // Refreshed before the base Update, so a destination computed during it uses the projectile
    // found this frame.
    projectile = FindProjectile();
    if (!projectile)
        return eTaskState_Fail;
    return zNPCBTMoveToAction::Update(dt);
}

// --- Orbit ---------------------------------------------------------------------------------

uint32_t zNPCBTOrbitAction::GetTypeID() const
{
    return xStrHash("Action_NPC_Orbit");
}

void zNPCBTOrbitAction::Begin()
{
    // The base does the common start-up; if it could not begin, none of the orbit's state is set
    // and Update fails.
    zNPCBTMoveToAction::Begin();
    if (!begun)
        return;
    const auto* record = static_cast<const Sext::Action_NPC_Orbit*>(asset);
    player = ReadPlayer(Blackboard(), record->PlayerVariable.get());
    xVec3 here{}, at{};
    npcBase->GetPosition(here);
    PlayerPosition(player, at);
    const xVec3 toPlayer = FlatDirection(here, at);
    const World::xOGModel* model = npcBase->npcEntity->Model();
    const xVec3 left = model ? model->Mat.left : xVec3{1.0f, 0.0f, 0.0f};
    // Picks the direction that carries the NPC forwards. Facing +Z with left at +X and the player
    // at -X, the dot product is -1 and orbitLeft is true; the negative lead then moves the
    // destination towards +Z, the way the NPC already faces.
    orbitLeft = toPlayer.dot(left) < 0.0f;
    orbitTimer = 0.0f;
    orbitExpireTime = xrand_RandomFloatRange(3.0f, 8.0f);
    orbitRadius = xrand_RandomFloatRange(5.2f, 6.0f);
    orbitAnim.Init("ORBIT", 0.2f, 0.0f);
    // Started after the base Begin has started the move animation; Update watches this one to
    // decide when the orbit is over.
    orbitAnim.StartOnNPC(npcBase->npcEntity, false);
    Steering()->SetControl(SteeringControl());
}

void zNPCBTOrbitAction::UpdateOrbitDirection(float dt)
{
    orbitTimer += dt;
    if (orbitTimer > orbitExpireTime)
    {
        orbitTimer = 0.0f;
        orbitLeft = !orbitLeft;
        // A new interval is drawn at each flip, so the changes of direction do not fall into a
        // regular beat.
        orbitExpireTime = xrand_RandomFloatRange(3.0f, 8.0f);
    }
}

void zNPCBTOrbitAction::UpdateOrbitDestination(float dt)
{
    xVec3 centre{}, here{};
    if (!PlayerPosition(player, centre))
        return; // no one to circle: the destination stays
    npcBase->GetPosition(here);
    // Only the direction from the player is taken, not the distance, so an NPC too near or too far
    // is drawn onto the circle of orbitRadius. The vector is flat, so the destination has the
    // player's height.
    const xVec3 out = FlatDirection(centre, here);
    // A full turn per second, scaled to the frame: at dt = 1/60 the lead is about 0.105 radians,
    // or 6 degrees, some 0.6 units along a circle of radius 5.6. As it starts from the NPC's
    // current angle, the destination stays just ahead of it.
    const float lead = 2.0f * kPi * dt;
    SetDestination(centre + TurnedAboutY(out, orbitLeft ? -lead : lead) * orbitRadius);
}

eTaskState zNPCBTOrbitAction::Update(float dt)
{
    if (!begun || !CanMove())
        return eTaskState_Fail;
    // Steering runs first and so uses the destination set on the previous update. The direction is
    // updated before the destination, so a flip takes effect in the same frame.
    Steering()->ApplySteering(dt);
    UpdateOrbitDirection(dt);
    UpdateOrbitDestination(dt);
    return npcBase->npcEntity->IsAnimationStopped(orbitAnim.animStateID) ? eTaskState_Complete : eTaskState_Running;
}
