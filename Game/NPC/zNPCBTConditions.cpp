// The common NPC conditions.
#include "Game/NPC/zNPCBTConditions.h"

#include "Core/x/xGameServices.h"
#include "Core/x/xGlobals.h"
#include "Core/x/xMath2.h"
#include "Game/AI/zBTClient.h"
#include "Game/AI/zBTCommonLeaves.h"
#include "Game/Frame/zViewport.h"
#include "Game/NPC/zNPCBTClient.h"
#include "Game/NPC/zNPCBase.h"
#include "Game/NPC/zNPCCombat.h"
#include "Game/NPC/zNPCEntity.h"
#include "Game/NPC/zNPCSteering.h"
#include "Schema/Sext/NPCLeafRecords.h"

namespace {

// ePlayerName of a record's player code: 0, 1, 2 and 3 give 1, 0, 3 and 2;
// anything else PLAYER_UNKNOWN.
constexpr int kPlayerUnknown = 13;

int PlayerNameOfCode(uint32_t code)
{
    static constexpr int kNameOfCode[] = {1, 0, 3, 2};
    // The code is unsigned, so this one bound covers every bad value, including the 0xFF that the
    // Setups pass when there is no record: it gives 13, while code 2 gives 3.
    return code < 4 ? kNameOfCode[code] : kPlayerUnknown;
}

// The players' list index of the player a variable holds; -1 for none.
int IndexOf(const zPlayer* player)
{
    return zBTPlayerIndex(player);
}

// Null or unlisted players have index -1 and are turned away before IsAI is asked, so an empty
// variable answers false instead of counting as a human.
bool IsHuman(const zPlayer* player)
{
    const int index = IndexOf(player);
    return index >= 0 && !zPlayers().IsAI(index);
}

// The index test comes first here too: without a player the answer is false even when the wanted
// name is kPlayerUnknown.
bool IsCharacter(const zPlayer* player, int name)
{
    const int index = IndexOf(player);
    return index >= 0 && zPlayers().PlayerName(index) == name;
}

// An unchecked cast: the caller must name the record type that belongs to its condition. Null
// stays null, so callers test the result before reading a field.
template <class R>
const R* RecordOf(const Sext::EventAny* record)
{
    return reinterpret_cast<const R*>(record);
}

} // namespace

ZNPCBT_CONDITION(zNPCBTHitCondition);
ZNPCBT_CONDITION(zNPCBTEnteredTrapCondition);
ZNPCBT_CONDITION(zNPCBTExitedTrapCondition);
ZNPCBT_CONDITION(zNPCBTNeedCombatCleanupCondition);
ZNPCBT_CONDITION(zNPCBTNeedCombatTargetingCleanupCondition);
ZNPCBT_CONDITION(zNPCBTDefeatedCondition);
ZNPCBT_CONDITION(zNPCBTLockedPlayerIsHumanCondition);
ZNPCBT_CONDITION(zNPCBTCurrPlayerIsHumanCondition);
ZNPCBT_CONDITION(zNPCBTPlayerIsHumanCondition);
ZNPCBT_CONDITION(zNPCBTCurrPlayerIsPlayerCondition);
ZNPCBT_CONDITION(zNPCBTPlayerIsPlayerCondition);
ZNPCBT_CONDITION(zNPCBTIsPlayerValidCondition);
ZNPCBT_CONDITION(zNPCBTIsToLockedPlayerSideCondition);
ZNPCBT_CONDITION(zNPCBTActiveCondition);
ZNPCBT_CONDITION(zNPCBTAliveCondition);
ZNPCBT_CONDITION(zNPCBTIsOnGroundCondition);
ZNPCBT_CONDITION(zNPCBTMovingCondition);
ZNPCBT_CONDITION(zNPCBTOffScreenCondition);
ZNPCBT_CONDITION(zNPCBTHitPointCountCondition);
ZNPCBT_CONDITION(zNPCBTCounterSuccessCondition);
ZNPCBT_CONDITION(zNPCBTCounterFailCondition);
ZNPCBT_CONDITION(zNPCBTCounterNoneCondition);
ZNPCBT_CONDITION(zNPCBTPlayerIsTargetableCondition);
ZNPCBT_CONDITION(zNPCBTPlayerIsBeingAttackedCondition);
ZNPCBT_CONDITION(zNPCBTCheckPlayerTypeCondition);
ZNPCBT_CONDITION(zNPCBTSpecialAbilityOnCondition);
ZNPCBT_CONDITION(zNPCBTSwarmKilledByPlayerCondition);
ZNPCBT_CONDITION(zNPCBTDistanceFromFloatingObjectCondition);
ZNPCBT_CONDITION(zNPCBTInHearingAidRangeCondition);
ZNPCBT_CONDITION(zNPCBTIsFloatingObjectActiveCondition);
ZNPCBT_CONDITION(zNPCBTIsFloatingObjectValidCondition);
ZNPCBT_CONDITION(zNPCBTLastLiveEnemyCondition);

// A missing client and a failed read both end in 0. FlagSet therefore answers false for an
// unreadable flag, and a hit count that cannot be read never reaches the defeat limit.
int zNPCBTBlackboardCondition::ReadInt(uint32_t key) const
{
    int value = 0;
    if (!btClient || !btClient->blackboard.Read<int>(key, value))
        return 0;
    return value;
}

zPlayer* zNPCBTBlackboardCondition::ReadPlayer(uint32_t key) const
{
    zPlayer* player = nullptr;
    if (!btClient || !btClient->blackboard.Read<zPlayer*>(key, player))
        return nullptr;
    return player;
}

// Reads the condition's own record as a Condition_NPC_PlayerVariable, so only conditions whose
// record holds VariableName in that layout may call it. The record is read at each call; nothing
// is cached in Setup.
uint32_t zNPCBTBlackboardCondition::PlayerVariable() const
{
    const auto* record = RecordOf<Sext::Condition_NPC_PlayerVariable>(asset);
    const uint32_t key = record ? record->VariableName.get() : 0;
    return key ? key : NPC_VAR_CURRENT_PLAYER;
}

// --- Flags ------------------------------------------------------------------------

bool zNPCBTHitCondition::Evaluate() const
{
    return FlagSet(NPC_VAR_HIT_EVENT_RECEIVED);
}

bool zNPCBTEnteredTrapCondition::Evaluate() const
{
    return FlagSet(NPC_VAR_TRAP_ENTER_EVENT_RECEIVED);
}

bool zNPCBTExitedTrapCondition::Evaluate() const
{
    return FlagSet(NPC_VAR_TRAP_EXIT_EVENT_RECEIVED);
}

bool zNPCBTNeedCombatCleanupCondition::Evaluate() const
{
    return FlagSet(NPC_VAR_NEED_COMBAT_CLEANUP);
}

bool zNPCBTNeedCombatTargetingCleanupCondition::Evaluate() const
{
    return FlagSet(NPC_VAR_NEED_COMBAT_TARGETING_CLEANUP);
}

bool zNPCBTDefeatedCondition::Evaluate() const
{
    // Counts of 0 to 2 answer false, and 3 or more true.
    return ReadInt(NPC_VAR_HIT_COUNT) >= kDefeatHits;
}

// --- Players ------------------------------------------------------------------------

bool zNPCBTLockedPlayerIsHumanCondition::Evaluate() const
{
    return IsHuman(ReadPlayer(NPC_VAR_LOCKED_PLAYER));
}

bool zNPCBTCurrPlayerIsHumanCondition::Evaluate() const
{
    return IsHuman(ReadPlayer(NPC_VAR_CURRENT_PLAYER));
}

bool zNPCBTPlayerIsHumanCondition::Evaluate() const
{
    // Same test as the two conditions above, except that the record picks the variable; a record
    // without a variable name makes it equal to the current-player one.
    return IsHuman(ReadPlayer(PlayerVariable()));
}

void zNPCBTCurrPlayerIsPlayerCondition::Setup(const Sext::EventAny* record)
{
    zNPCBTCondition::Setup(record);
    const auto* r = RecordOf<Sext::Condition_NPC_CurrPlayerIsPlayer>(record);
    // The code is translated once here, so Evaluate only compares names. The value is replaced
    // even without a record, which leaves no name from an earlier Setup.
    playerName = PlayerNameOfCode(r ? r->Player.get() : 0xFF);
}

bool zNPCBTCurrPlayerIsPlayerCondition::Evaluate() const
{
    return IsCharacter(ReadPlayer(NPC_VAR_CURRENT_PLAYER), playerName);
}

void zNPCBTPlayerIsPlayerCondition::Setup(const Sext::EventAny* record)
{
    zNPCBTCondition::Setup(record);
    const auto* r = RecordOf<Sext::Condition_NPC_PlayerIsPlayer>(record);
    playerName = PlayerNameOfCode(r ? r->Player.get() : 0xFF);
}

// The name comes from Setup but the variable is read from the record at each evaluation. Unlike
// PlayerVariable, a name of 0 is passed on as it is and does not turn into the current player.
bool zNPCBTPlayerIsPlayerCondition::Evaluate() const
{
    const auto* r = RecordOf<Sext::Condition_NPC_PlayerIsPlayer>(asset);
    if (!r)
        return false;
    return IsCharacter(ReadPlayer(r->VariableName.get()), playerName);
}

bool zNPCBTIsPlayerValidCondition::Evaluate() const
{
    // Without a steering on a wall net no player can stand inside it.
    const zWallNet* net = npcBase && npcBase->npcSteering ? npcBase->npcSteering->wallNet : nullptr;
    const int index = IndexOf(ReadPlayer(PlayerVariable()));
    xVec3 position{};
    // ModelPosition is reached only with a net and a valid index, and its failure answers false,
    // so the zeroed position is never tested against the net.
    if (!net || index < 0 || !zPlayers().ModelPosition(index, position))
        return false;
    return net->IsInsideWallNetXZ(position);
}

void zNPCBTIsToLockedPlayerSideCondition::Setup(const Sext::EventAny* record)
{
    zNPCBTCondition::Setup(record);
    const auto* r = RecordOf<Sext::Condition_NPC_IsToLockedPlayerSide>(record);
    side = r ? r->side.get() : 0;
}

// Compares the direction from the NPC to the player with the axes of the player's model matrix.
// The vector runs towards the player, so the signs look reversed: a player at the origin facing +z
// with the NPC at z = 5 gives d = (0, 0, -1), a dot product of -1, and side 0, in front.
bool zNPCBTIsToLockedPlayerSideCondition::Evaluate() const
{
    const int index = IndexOf(ReadPlayer(NPC_VAR_LOCKED_PLAYER));
    xMat4x3 player{};
    if (!npcBase || index < 0 || !zPlayers().ModelMatrix(index, player))
        return false;
    xVec3 at{};
    npcBase->GetPosition(at);
    // The unit direction from the NPC to the player: pointing along the
    // player's forward row means the NPC stands behind it.
    xVec3 d = player.pos - at;
    // The length is taken in all three dimensions before the plan-only dot products, so height
    // counts against sides 0 to 3. With an upright player, an NPC ahead but 60 degrees up gives
    // only -0.5 and fails side 0.
    d.NormalizeSafe();
    switch (side)
    {
    case 0: return d.dotXZ(player.at) <= -0.7f;
    case 1: return d.dotXZ(player.at) >= 0.7f;
    case 2: return d.dotXZ(player.left) <= -0.7f;
    // Sides 2 and 3 are the player's left and right, 4 and 5 above and below. The limits are
    // cosines: 0.7 is about 45.6 degrees, 0.8 about 36.9.
    case 3: return d.dotXZ(player.left) >= 0.7f;
    case 4: return d.y <= -0.8f;
    case 5: return d.y >= 0.8f;
    default: return false;
    }
}

// --- The NPC itself ---------------------------------------------------------------------

bool zNPCBTActiveCondition::Evaluate() const
{
    return npcBase && npcBase->activated;
}

bool zNPCBTAliveCondition::Evaluate() const
{
    if (!npcBase)
        return false;
    // Only a combat object can report death, so its absence means alive; a missing NPC has already
    // answered false.
    return !npcBase->npcCombat || !npcBase->npcCombat->IsDead();
}

bool zNPCBTIsOnGroundCondition::Evaluate() const
{
    return npcBase && npcBase->npcEntity && npcBase->npcEntity->floorCollision;
}

bool zNPCBTMovingCondition::Evaluate() const
{
    const auto* r = RecordOf<Sext::Condition_NPC_Moving>(asset);
    if (!r || !npcBase || !npcBase->npcEntity || !npcBase->npcEntity->frame)
        return false;
    const float speed = r->speed.get();
    // Squares are compared, which spares a square root. The test is strict: at a record speed of
    // 3, a squared velocity of 9 does not count as moving, and at speed 0 a body at rest does not
    // either.
    return npcBase->npcEntity->frame->vel.length2() > speed * speed;
}

bool zNPCBTOffScreenCondition::Evaluate() const
{
    if (!npcBase)
        return false;
    int viewport = 0;
    // There is no break, so the last human among the first four players wins: with humans at 0 and
    // 2, the viewport of player 2 is used.
    for (int i = 0; i < xglobals->players.numPlayers && i < 4; ++i)
    {
        if (!zPlayers().IsAI(i))
            viewport = zPlayers().ViewportIndex(i);
    }
    xVec3 position{};
    npcBase->GetPosition(position);
    xVec2 screen{};
    float depth = 0.0f;
    // A player's viewport is one of the four; anything else is taken as the first.
    if (viewport < 0 || viewport >= zViewportNS::kViewportCount)
        viewport = 0;
    // The result is negated: a position that fails to project counts as off screen.
    return !zViewportWorldToScreen(viewport, position, screen, depth, true);
}

bool zNPCBTHitPointCountCondition::Evaluate() const
{
    const auto* r = RecordOf<Sext::Condition_NPC_HitPointCount>(asset);
    if (!r || !npcBase || !npcBase->npcCombat)
        return false;
    // hitCount selects how value is used: 0 takes it as the number itself, anything else as the
    // key of a blackboard integer, which counts as 0 when unreadable.
    const int value = r->hitCount.get() == 0 ? r->value.get() : ReadInt(static_cast<uint32_t>(r->value.get()));
    // The hit points are the left operand and the value the right, which matters for the ordering
    // operators.
    return zBTCompare(npcBase->npcCombat->baseCombat.currentHitPoints, static_cast<float>(value),
                      r->compOperator.get(), false);
}

namespace {

// Without a quick-time combat every status answers false, None included, so all three counter
// conditions can be false at once.
bool AttackStatusIs(const zNPCBase* npcBase, eNPCCombatAttackStatus status)
{
    return npcBase && npcBase->npcQuickTimeCombat && npcBase->npcQuickTimeCombat->attackStatus == status;
}

} // namespace

bool zNPCBTCounterSuccessCondition::Evaluate() const
{
    // The status is that of the NPC's attack, so the player's success is the attack's Fail, and
    // the reverse in the next condition. Swapping them to match the names would invert both
    // answers.
    return AttackStatusIs(npcBase, eNPCCombatAttackStatus_Fail);
}

bool zNPCBTCounterFailCondition::Evaluate() const
{
    return AttackStatusIs(npcBase, eNPCCombatAttackStatus_Success);
}

bool zNPCBTCounterNoneCondition::Evaluate() const
{
    return AttackStatusIs(npcBase, eNPCCombatAttackStatus_None);
}

// --- Always false ------------------------------------------------------------------------

void zNPCBTCheckPlayerTypeCondition::Setup(const Sext::EventAny* record)
{
    zNPCBTCondition::Setup(record);
    const auto* r = RecordOf<Sext::Condition_NPC_CheckPlayerType>(record);
    // Without a record the fields return to 0, so a repeated Setup keeps nothing from the previous
    // record; the two Setups below do the same.
    playerType = r ? r->playerType.get() : 0;
    varID = r ? r->varID.get() : 0;
}

void zNPCBTSpecialAbilityOnCondition::Setup(const Sext::EventAny* record)
{
    zNPCBTCondition::Setup(record);
    const auto* r = RecordOf<Sext::Condition_NPC_SpecialAbilityOn>(record);
    type = r ? r->type.get() : 0;
}

void zNPCBTSwarmKilledByPlayerCondition::Setup(const Sext::EventAny* record)
{
    zNPCBTCondition::Setup(record);
    const auto* r = RecordOf<Sext::Condition_NPC_Swarm_KilledByPlayer>(record);
    checkPlayer = r ? r->checkPlayer.get() : 0;
}
