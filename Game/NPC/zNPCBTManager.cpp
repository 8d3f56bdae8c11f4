// The NPC behaviour manager.
#include "Game/NPC/zNPCBTManager.h"

#include "Core/x/xGameServices.h"
#include "Engine/Util/StringHash.h"
#include "Game/AI/zBlackboard.h"
#include "Game/Nav/zDirection.h"
#include "Game/NPC/zNPCBTClient.h"
#include "Game/NPC/zNPCBase.h"

namespace {

// Connects an NPC's behaviour client to the engine's component calls. AllAttached borrows the
// client from the owner and Detached drops it; in between, the pointer gates the other methods,
// which do nothing when it is null. Events flow through SystemEvent, first to the client and then
// into blackboard values, and PostUpdate clears the flags among them.
constexpr uint32_t kEventHit = Util::EventId("Hit");
constexpr uint32_t kEventSetFleePoint = Util::EventId("NPC Set Flee Point");
constexpr uint32_t kEventCombatFinisher = Util::EventId("Combat Finisher");

// The trap's position and type from the trap-enter event's parameters; false
// when they are not all there.
bool TrapParams(const Sext::EventAny* params, xVec3& position, uint8_t& trapType)
{
    // Reading stops at the first missing parameter, so position may be half filled on false; the
    // caller uses it only on true.
    return zEntEventParam(params, 0, position.x) && zEntEventParam(params, 4, position.y) &&
           zEntEventParam(params, 8, position.z) && zEntEventParam(params, 12, trapType);
}

// The blackboard's form of a player object: its player of the game.
zPlayer* BlackboardPlayerOf(const xBase* player)
{
    for (uint32_t i = 0; i < 4; ++i)
    {
        // Matches by object identity over the four player slots; an object in none of them gives
        // null.
        if (zPlayers().Player(static_cast<int>(i)) == player)
            return zBlackboardPlayer(i);
    }
    return nullptr;
}

} // namespace

void zNPCBTManager::Detached(zNPCStatus*)
{
    if (!btClient)
        return;
    btClient->Exit();
    btClient = nullptr;
}

void zNPCBTManager::Reset(const zNPCStatus*)
{
    if (!btClient)
        return;
    btClient->Reset();
    btClient->StartBehavior();
}

void zNPCBTManager::AllAttached()
{
    // Only borrowed: the manager resets and exits the client but does not delete it.
    btClient = owner ? owner->btClient : nullptr;
    if (!btClient)
        return;
    btClient->Reset();
    btClient->StartBehavior();
}

void zNPCBTManager::Update(float dt)
{
    if (btClient)
        btClient->Update(dt);
}

void zNPCBTManager::PostUpdate(float)
{
    if (!btClient)
        return;
    // Only the three flags are cleared. The trap's position and type stay on the blackboard until
    // the next trap event overwrites them.
    for (uint32_t key :
         {NPC_VAR_HIT_EVENT_RECEIVED, NPC_VAR_TRAP_ENTER_EVENT_RECEIVED, NPC_VAR_TRAP_EXIT_EVENT_RECEIVED})
        btClient->blackboard.Write(key, 0);
}

bool zNPCBTManager::SystemEvent(xBase* from, xBase*, unsigned int event, Sext::EventAny* data)
{
    if (!btClient)
        return false;
    // An event the client consumes writes none of the values below.
    if (btClient->HandleEvent(from, event, data))
        return true;
    zBlackboard& board = btClient->blackboard;
    switch (event)
    {
    case kEventHit: board.Write(NPC_VAR_HIT_EVENT_RECEIVED, 1); return true;
    case eEventNPCTrapEnter:
    {
        xVec3 position{};
        uint8_t trapType = 0;
        if (TrapParams(data, position, trapType))
        {
            board.Write(NPC_VAR_TRAP_POS, position);
            board.Write(NPC_VAR_TRAP_TYPE, static_cast<int>(trapType));
        }
        // Raised even when the parameters are incomplete; the position and type then keep their
        // earlier values.
        board.Write(NPC_VAR_TRAP_ENTER_EVENT_RECEIVED, 1);
        return true;
    }
    case eEventNPCTrapExit: board.Write(NPC_VAR_TRAP_EXIT_EVENT_RECEIVED, 1); return true;
    case kEventSetFleePoint:
    {
        uint64_t uid = 0;
        zEntEventParam(data, 0, uid);
        // If the uid does not lead to a zDirection, neither flee value changes, so position and
        // direction on the blackboard come from the same object. The event still counts as
        // handled.
        if (const zDirection* direction = xBaseCast<zDirection>(zSceneFindObject(uid)))
        {
            xVec3 dir{};
            direction->GetDirection(dir);
            board.Write(NPC_VAR_FLEE_POS, *direction->GetLocation());
            board.Write(NPC_VAR_FLEE_DIR, dir);
        }
        return true;
    }
    case eEventNPCMeleePlayer:
        // The sender's type is checked before it is looked up as a player; another sender's event
        // is answered but writes nothing.
        if (from && from->baseType == kPlayerOGType)
            board.Write(NPC_VAR_MELEE_PLAYER, BlackboardPlayerOf(from));
        return true;
    case kEventCombatFinisher:
    {
        int32_t projectile = 0;
        if (zEntEventParam(data, 0, projectile))
            board.Write(NPC_VAR_CURRENT_PROJECTILE_ID, static_cast<int>(projectile));
        return true;
    }
    default: return false;
    }
}
