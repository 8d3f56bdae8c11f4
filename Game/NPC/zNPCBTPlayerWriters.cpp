// The NPC blackboard player and status writers.
#include "Game/NPC/zNPCBTPlayerWriters.h"

#include "Core/x/xGameServices.h"
#include "Core/x/xGlobals.h"
#include "Core/x/xStrHash.h"
#include "Game/AI/zBTCommonLeaves.h"
#include "Game/AI/zBlackboard.h"
#include "Game/NPC/zNPCBTClient.h"
#include "Game/NPC/zNPCBTUtility.h"
#include "Game/NPC/zNPCBase.h"
#include "Game/NPC/zNPCCombat.h"
#include "Game/Nav/zWallNet.h"
#include "Schema/Sext/NPCWriters.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

// Chooses a player for the NPC, or takes a combat value or record value, and stores it in the
// NPC's blackboard. The target choice is the one action with state between updates: a timer runs
// down, then a pass scores the players, compares the winner with the player already in the
// blackboard, and sends exit and enter events around the write. The others make a single write and
// report whether it worked. The maximum-hit-points and targeting-cleanup actions inherit Setup and
// the shared writer from their sibling and differ in the argument they pass.
ZNPCBT_ACTION(zNPCBTWriteTargetPlayerAction);
ZNPCBT_ACTION(zNPCBTWriteClosestPlayerAction);
ZNPCBT_ACTION(zNPCBTWriteLockedPlayerAction);
ZNPCBT_ACTION(zNPCBTResetCurrentPlayerAction);
ZNPCBT_ACTION(zNPCBTWriteCurHitPointsAction);
ZNPCBT_ACTION(zNPCBTWriteMaxHitPointsAction);
ZNPCBT_ACTION(zNPCBTSetNeedCombatCleanupAction);
ZNPCBT_ACTION(zNPCBTSetNeedCombatTargetingCleanupAction);

namespace {

// The scene's players, as the players list counts them.
int PlayerCount()
{
    // Caps the slots looked at to 0..3: a count of 6 still gives 4.
    return std::min(xglobals->players.numPlayers, 4);
}

// When no human player is found, nothing is written and the variable keeps its old value, whereas
// the target action stores null. The negative index has to be caught before it is cast to
// unsigned.
eTaskState WriteClosest(zBlackboard* board, const zNPCBase* npc, uint32_t key)
{
    const int index = BT_Utility::ClosestHumanPlayer(npc);
    if (!board || index < 0)
        return eTaskState_Fail;
    return board->Write<zPlayer*>(key, zBlackboardPlayer(static_cast<uint32_t>(index))) ? eTaskState_Complete
                                                                                        : eTaskState_Fail;
}

// Events reach only an enabled player.
void TellPlayer(xBase* npc, const zPlayer* player, uint32_t event)
{
    // A pointer that maps to no player index, or an index without an object, sends nothing and is
    // not reported.
    const int index = zBTPlayerIndex(player);
    if (xBase* object = index >= 0 ? zPlayers().Player(index) : nullptr)
        zEntEvent(npc, 0, object, event, nullptr, FE_NO);
}

} // namespace

// --- The target player ------------------------------------------------------------------

uint32_t zNPCBTWriteTargetPlayerAction::GetTypeID() const
{
    return xStrHash("Action_NPC_Write_TargetPlayer");
}

void zNPCBTWriteTargetPlayerAction::Setup(const Sext::EventAny* record)
{
    asset = reinterpret_cast<const Sext::Action_NPC_Write_TargetPlayer*>(record);
}

// Works on squared distances, so no root is needed and the score falls slowly near the NPC. With
// MaxDistance 10 and Weight 2, a player 5 away has d2 = 25 and gets 2 * (1 - 0.25) = 1.5. The
// record is read unchecked because Update has tested it.
float zNPCBTWriteTargetPlayerAction::FindWeightedDistance(float d2) const
{
    const float m = asset->Distance.MaxDistance.get();
    if (d2 > m * m && asset->Distance.ExcludeBeyondMaxDist.get())
        return -1.0f;
    // Keeps the division below from dividing by zero. The exclusion test comes first, so with a
    // range of 0 and exclusion on, a player at any distance above 0 gets -1 and not 0.
    if (std::fabs(m) <= 0.00001f)
        return 0.0f;
    // The clamp matters for players beyond a range that does not exclude them: 20 away with a
    // range of 10 would give 1 - 4 = -3 and counts as 0.
    return asset->Distance.Weight.get() * std::clamp(1.0f - d2 / (m * m), 0.0f, 1.0f);
}

float zNPCBTWriteTargetPlayerAction::FindWeightedPlayerStatus(int index) const
{
    const bool ai = zPlayers().IsAI(index);
    if (ai && asset->HumanAI.ExcludeIfAI.get())
        return -1.0f;
    return ai ? 0.0f : asset->HumanAI.Weight.get();
}

eTaskState zNPCBTWriteTargetPlayerAction::Update(float dt)
{
    zBlackboard* board = Blackboard();
    if (!asset || !board || !npcBase)
        return eTaskState_Fail;
    // Begin sets the timer to -1, so the first update chooses at once. The update that takes the
    // timer to 0 or below still only waits. With a period of 0.5 and steps of 0.2 it goes 0.3,
    // 0.1, -0.1, and the fourth update chooses.
    if (timer > 0.0f)
    {
        timer -= dt;
        return eTaskState_Running;
    }
    const float period = asset->UpdatePeriod.get();
    // Restarted at the full period before any of the exits below, so a pass that ends early also
    // waits again. Time overshot in the last wait is dropped.
    timer = period;
    // A negative period chooses once; a period of 0 or more keeps choosing.
    const eTaskState chosen = period >= 0.0f ? eTaskState_Running : eTaskState_Complete;

    xVec3 here;
    npcBase->GetPosition(here);
    // Null both when the record does not ask for the test and when the NPC has no net; in either
    // case players are not filtered by net.
    const zWallNet* net = asset->CheckInWallNet.get() ? BT_Utility::NPCWallNet(npcBase) : nullptr;
    int best = -1;
    float bestScore = 0.0f; // only a score above 0 is chosen; the earlier player wins a tie
    for (int i = 0; i < PlayerCount(); ++i)
    {
        const int name = zPlayers().PlayerName(i);
        xVec3 at;
        if (name == 2 || name == 3 || !zPlayers().ModelPosition(i, at))
            continue;
        if (net && !net->IsInsideWallNetXZ(at))
            continue;
        // The attacking- and targeting-enemy terms are 0.
        const float score = FindWeightedDistance((at - here).length2()) + FindWeightedPlayerStatus(i);
        if (score > bestScore)
        {
            bestScore = score;
            best = i;
        }
    }
    zPlayer* bestPlayer = best >= 0 ? zBlackboardPlayer(static_cast<uint32_t>(best)) : nullptr;
    // Stays null if the variable cannot be read, which then counts as having no current player.
    zPlayer* current = nullptr;
    board->Read<zPlayer*>(NPC_VAR_CURRENT_PLAYER, current);
    const bool notify = asset->NotifyPlayer.get();
    // Without CheckSwitch this block is skipped: no exit event goes out, and the enter event is
    // sent again on each pass that finds a player.
    if (asset->CheckSwitch.get() && current)
    {
        if (bestPlayer == current)
            return chosen;
        // The old player is told before the blackboard changes, and also when nobody takes its
        // place.
        if (notify)
            TellPlayer(npcBase, current, kEventTargetingEnemyExit);
    }
    // The write comes before the test for null on purpose of order: when no player qualifies, the
    // current player is cleared and the action then fails.
    if (!board->Write<zPlayer*>(NPC_VAR_CURRENT_PLAYER, bestPlayer) || !bestPlayer)
        return eTaskState_Fail;
    if (notify)
        TellPlayer(npcBase, bestPlayer, kEventTargetingEnemyEnter);
    return chosen;
}

// --- Closest, locked and no player ------------------------------------------------------------

uint32_t zNPCBTWriteClosestPlayerAction::GetTypeID() const
{
    return xStrHash("Action_NPC_Write_ClosestPlayer");
}

eTaskState zNPCBTWriteClosestPlayerAction::Update(float)
{
    return WriteClosest(Blackboard(), npcBase, NPC_VAR_CURRENT_PLAYER);
}

uint32_t zNPCBTWriteLockedPlayerAction::GetTypeID() const
{
    return xStrHash("Action_NPC_Write_LockedPlayer");
}

eTaskState zNPCBTWriteLockedPlayerAction::Update(float)
{
    return WriteClosest(Blackboard(), npcBase, NPC_VAR_LOCKED_PLAYER);
}

uint32_t zNPCBTResetCurrentPlayerAction::GetTypeID() const
{
    return xStrHash("Action_NPC_Reset_CurrentPlayer");
}

// Stores a null pointer, which the target action reads the same way as an unset current player.
eTaskState zNPCBTResetCurrentPlayerAction::Update(float)
{
    zBlackboard* board = Blackboard();
    zPlayer* const none = nullptr;
    return board && board->Write<zPlayer*>(NPC_VAR_CURRENT_PLAYER, none) ? eTaskState_Complete : eTaskState_Fail;
}

// --- Hit points and clean-up flags ---------------------------------------------------------------

uint32_t zNPCBTWriteCurHitPointsAction::GetTypeID() const
{
    return xStrHash("Action_NPC_Write_CurHitPoints");
}

void zNPCBTWriteCurHitPointsAction::Setup(const Sext::EventAny* record)
{
    asset = reinterpret_cast<const Sext::NPC_Action_VariableName*>(record);
}

eTaskState zNPCBTWriteCurHitPointsAction::Update(float)
{
    return WriteHitPoints(false);
}

// Serves both hit-point actions; the maximum one passes true. The value goes into the variable
// named by the record as a float.
eTaskState zNPCBTWriteCurHitPointsAction::WriteHitPoints(bool maximum) const
{
    zBlackboard* board = Blackboard();
    const zNPCCombat* combat = npcBase ? npcBase->npcCombat : nullptr;
    if (!board || !asset || !combat)
        return eTaskState_Fail;
    const float points = maximum ? combat->baseCombat.maximumHitPoints : combat->baseCombat.currentHitPoints;
    return board->Write<float>(asset->VariableName.get(), points) ? eTaskState_Complete : eTaskState_Fail;
}

uint32_t zNPCBTWriteMaxHitPointsAction::GetTypeID() const
{
    return xStrHash("Action_NPC_Write_MaxHitPoints");
}

eTaskState zNPCBTWriteMaxHitPointsAction::Update(float)
{
    return WriteHitPoints(true);
}

uint32_t zNPCBTSetNeedCombatCleanupAction::GetTypeID() const
{
    return xStrHash("Action_NPC_Set_NeedCombatCleanup");
}

void zNPCBTSetNeedCombatCleanupAction::Setup(const Sext::EventAny* record)
{
    asset = reinterpret_cast<const Sext::NPC_Action_IntValue*>(record);
}

eTaskState zNPCBTSetNeedCombatCleanupAction::Update(float)
{
    return WriteFlag(NPC_VAR_NEED_COMBAT_CLEANUP);
}

// Stores the record's integer unchanged, not reduced to 0 or 1. A missing board or record, or a
// refused write, fails.
eTaskState zNPCBTSetNeedCombatCleanupAction::WriteFlag(uint32_t key) const
{
    zBlackboard* board = Blackboard();
    return board && asset && board->Write<int>(key, asset->Value.get()) ? eTaskState_Complete : eTaskState_Fail;
}

uint32_t zNPCBTSetNeedCombatTargetingCleanupAction::GetTypeID() const
{
    return xStrHash("Action_NPC_Set_NeedCombatTargetingCleanup");
}

// Uses the record kept by the inherited Setup.
eTaskState zNPCBTSetNeedCombatTargetingCleanupAction::Update(float)
{
    return WriteFlag(NPC_VAR_NEED_COMBAT_TARGETING_CLEANUP);
}
