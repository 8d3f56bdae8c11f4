// The common leaves.
#include "Game/AI/zBTCommonLeaves.h"

#include "Core/x/xBase.h"
#include "Core/x/xGameServices.h"
#include "Core/x/xMovePoint.h"
#include "Core/x/xStrHash.h"
#include "Game/Frame/zConditional.h"
#include "Game/Frame/zGlobals.h"
#include "Schema/RecordType.h"
#include "Schema/Sext/AnyType.h"
#include "Schema/Sext/BehaviorTree.h"

#include <algorithm>
#include <cstring>

namespace {

// The object a variable holds for an event target; null for none. `zeroUid` is
// set when the variable is a uid holding 0.
xBase* VariableTarget(const zBlackboard& board, uint32_t key, bool& zeroUid)
{
    zeroUid = false;
    // The variable's registered type chooses the typed read. A type that cannot name an object
    // falls through to null.
    switch (board.GetVariableType(key))
    {
    case eVarType_xBasePtr:
    {
        xBase* object = nullptr;
        board.Read<xBase*>(key, object);
        return object;
    }
    case eVarType_xMovePointPtr:
    {
        xMovePoint* point = nullptr;
        board.Read<xMovePoint*>(key, point);
        return point;
    }
    case eVarType_zInteractionQvPtr:
    {
        zInteractionQvRef interaction;
        board.Read<zInteractionQvRef>(key, interaction);
        return interaction.object;
    }
    case eVarType_UID:
    {
        Sext::uid id{};
        board.Read<Sext::uid>(key, id);
        // A uid of 0 skips the scene lookup and raises the flag, whereas another id that finds no
        // object returns null with the flag clear.
        if (id.Get() == 0)
        {
            zeroUid = true;
            return nullptr;
        }
        return zSceneFindObject(id.Get());
    }
    case eVarType_zPlayerPtr:
    {
        zPlayer* player = nullptr;
        board.Read<zPlayer*>(key, player);
        // A zPlayer is not itself the scene object, so it is turned into a list index first and
        // the object is fetched by that index. A pointer that is not in the list gives null.
        const int index = zBTPlayerIndex(player);
        return index >= 0 ? zPlayers().Player(index) : nullptr;
    }
    default: return nullptr;
    }
}

} // namespace

int zBTPlayerIndex(const zPlayer* player)
{
    // The pointer is compared but not dereferenced, so a player that has left the list simply
    // gives -1. Null fails the loop condition at once, and the 4 caps the walk whatever numPlayers
    // says.
    for (int i = 0; player && i < globals.players.numPlayers && i < 4; ++i)
    {
        if (globals.players.playerArray[i] == player)
            return i;
    }
    return -1;
}

int zBTPlayerIndexOfObject(const xBase* object)
{
    // The type test turns away null and every object that is not a player before the list is
    // walked.
    if (!object || object->baseType != kPlayerOGType)
        return -1;
    for (int i = 0; i < globals.players.numPlayers && i < 4; ++i)
    {
        if (zPlayers().Player(i) == object)
            return i;
    }
    return -1;
}

int zBTPlayerIndexOfCode(uint32_t code)
{
    // Maps a code to a character name by swapping within pairs: code 0 looks for name 1, code 1
    // for name 0, code 2 for name 3 and code 3 for name 2. The range check must stay ahead of the
    // table access.
    static constexpr int kNameOfCode[] = {1, 0, 3, 2};
    if (code >= 4)
        return -1;
    for (int i = 0; i < globals.players.numPlayers && i < 4; ++i)
    {
        if (zPlayers().PlayerName(i) == kNameOfCode[code])
            return i;
    }
    return -1;
}

uint32_t zBTActionSendEvent::GetTypeID() const
{
    return xStrHash("Action_SendEvent");
}

eTaskState zBTActionSendEvent::Update(float)
{
    const auto* record = reinterpret_cast<const Sext::Action_SendEvent*>(actionAsset);
    if (!record || !btClient)
        return eTaskState_Fail;
    xBase* owner = btClient->GetOwner();
    xBase* target = nullptr;
    switch (record->EventTargetType.get())
    {
    case Sext::Action_SendEvent::TARGET_OWNER: target = owner; break;
    case Sext::Action_SendEvent::TARGET_VARIABLE:
    {
        bool zeroUid = false;
        target = VariableTarget(btClient->blackboard, record->Variable.VariableName.get(), zeroUid);
        if (zeroUid)
            return eTaskState_Fail;
        break;
    }
    case Sext::Action_SendEvent::TARGET_WIDGET: target = zSceneFindObject(record->Widget.Get()); break;
    case Sext::Action_SendEvent::TARGET_PLAYER:
    {
        const int index = zBTPlayerIndexOfCode(record->Player.Player.get());
        target = index >= 0 ? zPlayers().Player(index) : nullptr;
        break;
    }
    default: break;
    }
    // An unknown target type, a player who is not present and a lookup without result all arrive
    // here as null, so this one test covers every way of having no target.
    if (!target)
        return eTaskState_Fail;
    // The owner is the sender whatever the target is. Complete means that the event was sent, and
    // says nothing about how the target answered it.
    zEntEvent(owner, 0, target, static_cast<uint32_t>(record->DestEvent.type.get()), record->DestEvent.v.Get(),
              FE_YES);
    return eTaskState_Complete;
}

uint32_t zBTActionHandleEvent::GetTypeID() const
{
    return xStrHash("Action_HandleEvent");
}

void zBTActionHandleEvent::Begin()
{
    // The client keeps the address of this delegate, so it is a member of the leaf and not a
    // local. It has to stay in place until Cleanup takes it off the list.
    eventObserver = zBTEventObserver::Member<zBTActionHandleEvent, &zBTActionHandleEvent::ReceiveEvent>(this);
    btClient->RegisterEventObserver(&eventObserver);
    // Set anew at each Begin, because a leaf that has run before still holds Complete and would
    // otherwise end without waiting.
    returnStatus = eTaskState_Suspend;
}

void zBTActionHandleEvent::Cleanup()
{
    // Has to happen before the leaf's memory is given up, as the client would go on calling
    // through the stored pointer. Unregistering an observer that is not in the list changes
    // nothing.
    if (btClient)
        btClient->UnregisterEventObserver(&eventObserver);
}

bool zBTActionHandleEvent::ReceiveEvent(xBase* from, unsigned int eventID, Sext::EventAny* params)
{
    const auto* record = reinterpret_cast<const Sext::Action_HandleEvent*>(actionAsset);
    // Another event leaves the status at Suspend, so the leaf goes on waiting.
    if (!record || eventID != static_cast<uint32_t>(record->Event.type.get()))
        return false;
    zBlackboard& board = btClient->blackboard;

    const uint32_t sender = record->SenderVariable.get();
    // The variable's type decides what is stored. An xBase variable takes any sender; a zPlayer
    // variable is written just when the sender is in the players list, and otherwise keeps its
    // earlier value.
    const eVarType senderType = board.GetVariableType(sender);
    if (senderType == eVarType_xBasePtr)
        board.Write<xBase*>(sender, from);
    else if (senderType == eVarType_zPlayerPtr && zBTPlayerIndexOfObject(from) >= 0)
        board.Write<zPlayer*>(sender, zBlackboardPlayer(static_cast<uint32_t>(zBTPlayerIndexOfObject(from))));

    const uint32_t dataKey = record->DataVariable.get();
    if (board.GetVariableType(dataKey) == eVarType_zVariableEventData)
    {
        // Only the bytes of the record registered for the event are copied (none
        // without parameters); the rest of the buffer is zero.
        zVariableEventData data;
        data.eventID = eventID;
        const Schema::RecordType* type = params ? Schema::FindEventParamsType(eventID) : nullptr;
        if (type)
        {
            // The copy is held to the smallest of three sizes: the record's type, the buffer and,
            // when it is known, the number of parameter bytes that may be read. A 48-byte record
            // with 32 readable bytes copies 32, given a buffer at least that large.
            size_t bytes = std::min(type->size, sizeof(data.eventDataBuffer));
            const uint32_t readable = zEntEventParamBytes();
            if (readable != kEventParamsUnchecked)
                bytes = std::min<size_t>(bytes, readable);
            std::memcpy(data.eventDataBuffer, params, bytes);
            data.dataPointer = reinterpret_cast<Sext::EventAny*>(data.eventDataBuffer);
        }
        board.Write<zVariableEventData>(dataKey, data);
    }

    // The status must be set before the callback runs: Update merely returns it, so a task stepped
    // with the old value would suspend again.
    returnStatus = eTaskState_Complete;
    if (resumeCB && resumeCB->IsBound())
        (*resumeCB)();
    // The client folds this answer into its own result and still calls the remaining observers.
    return record->SkipOtherHandlersIfHandled.get();
}

uint32_t zBTActionWriteToBlackboard::GetTypeID() const
{
    return xStrHash("Action_WriteToBlackboard");
}

eTaskState zBTActionWriteToBlackboard::Update(float)
{
    const auto* payload = reinterpret_cast<const Sext::BlackboardWritePayload*>(actionAsset);
    // The record is tested before the blackboard is touched, and a write the blackboard refuses
    // becomes Fail.
    return payload && btClient->blackboard.Write(payload) ? eTaskState_Complete : eTaskState_Fail;
}

uint32_t zBTConditionCheckVariable::GetTypeID() const
{
    return xStrHash("Condition_CheckVariable");
}

namespace {

// The two sides of a comparison of numbers of type T; false when one cannot be read.
template <class T>
bool CompareNumbers(const zBlackboard& board, const Sext::Condition_CheckVariable& r, T recordValue)
{
    T left{}, right{};
    if (!board.Read<T>(r.VariableName.get(), left))
        return false;
    // Zero compares with a second variable, any other value with the number stored in the record.
    // With health at 30, operator 2 and a stored 50, the test is 30 < 50 and holds.
    if (r.CompareType.get() != 0)
        right = recordValue;
    else if (!board.Read<T>(r.Variable.get(), right))
        return false;
    // An operator outside 0 to 5 answers true here, while the distance conditions below pass false
    // for the same case.
    return zBTCompare(left, right, r.Operator.get(), true);
}

} // namespace

bool zBTConditionCheckVariable::Evaluate() const
{
    const auto* r = reinterpret_cast<const Sext::Condition_CheckVariable*>(conditionAsset);
    if (!r || !btClient)
        return false;
    const zBlackboard& board = btClient->blackboard;
    switch (r->VariableType.get())
    {
    case 0: return CompareNumbers<int>(board, *r, r->IntValue.get());
    case 1: return CompareNumbers<float>(board, *r, r->FloatValue.get());
    case 2:
    {
        int value = 0;
        // A boolean is kept as an int and exactly 1 counts as true, so a variable holding 2
        // answers false. The record's operator and compare type play no part in this case.
        return board.Read<int>(r->VariableName.get(), value) && value == 1;
    }
    case 3:
    {
        zPlayer* left = nullptr;
        zPlayer* right = nullptr;
        if (!board.Read<zPlayer*>(r->VariableName.get(), left))
            return false;
        if (r->CompareType.get() != 0)
            right = zBlackboardPlayer(r->PlayerValue.get());
        else if (!board.Read<zPlayer*>(r->Variable.get(), right))
            return false;
        // Players are compared by identity alone, without the record's operator. Two variables
        // that both read as null are equal.
        return left == right;
    }
    default: return false; // Vector3 and unknown types
    }
}

uint32_t zBTConditionCheckConditional::GetTypeID() const
{
    return xStrHash("Condition_CheckConditional");
}

bool zBTConditionCheckConditional::Evaluate() const
{
    if (!conditionAsset)
        return false;
    const Sext::uid* id = reinterpret_cast<const Sext::uid*>(conditionAsset);
    xBase* object = zSceneFindObject(id->Get());
    // The type test is what makes the static_cast below valid, since an id may name an object of
    // another kind.
    if (!object || object->baseType != zConditional::kType)
        return false;
    return zConditional_Evaluate(static_cast<const zConditional*>(object));
}

uint32_t zBTConditionIsAnyPlayerInCombat::GetTypeID() const
{
    return xStrHash("Condition_IsAnyPlayerInCombat");
}

uint32_t zBTActionWriteVariable::GetTypeID() const
{
    return xStrHash("Action_WriteVariable");
}

void zBTActionWriteVariable::Setup(const Sext::EventAny* record)
{
    // Just the pointer is kept and every Update reads through it, so the record has to outlive the
    // leaf.
    asset = reinterpret_cast<const Sext::Action_WriteVariable*>(record);
}

eTaskState zBTActionWriteVariable::Update(float)
{
    if (!asset)
        return eTaskState_Fail;
    zBlackboard& board = btClient->blackboard;
    const uint32_t to = asset->WriteTo.get();
    bool written = false;
    if (asset->SourceType.get() == 0)
    {
        const uint32_t from = asset->Variable.VariableName.get();
        const eVarType type = board.GetVariableType(from);
        // Both variables must have the same type before anything is copied. Equal types outside
        // the three listed copy nothing, which leaves `written` false and ends in Fail.
        if (type == board.GetVariableType(to))
        {
            switch (type)
            {
            case eVarType_S32: written = board.Copy<int>(from, to); break;
            case eVarType_F32: written = board.Copy<float>(from, to); break;
            case eVarType_zPlayerPtr: written = board.Copy<zPlayer*>(from, to); break;
            default: break;
            }
        }
    }
    else if (asset->SourceType.get() == 1)
    {
        switch (asset->VariableType.get())
        {
        case 0: written = board.Write<int>(to, asset->Integer.Value.get()); break;
        case 1: written = board.Write<float>(to, asset->Float.Value.get()); break;
        // Stored as 1 or 0 in an int variable, the form the boolean case of
        // zBTConditionCheckVariable reads.
        case 2: written = board.Write<int>(to, asset->Boolean.Value.get() ? 1 : 0); break;
        case 3: written = board.Write<zPlayer*>(to, zBlackboardPlayer(asset->Player.Value.get())); break;
        case 4:
        {
            const auto& v = asset->Vector3.Value;
            written = board.Write<xVec3>(to, xVec3{v[0].get(), v[1].get(), v[2].get()});
            break;
        }
        default: break;
        }
    }
    return written ? eTaskState_Complete : eTaskState_Fail;
}

uint32_t zBTConditionDistanceFromClosestPlayer::GetTypeID() const
{
    return xStrHash("Condition_DistanceFromClosestPlayer");
}

void zBTConditionDistanceFromClosestPlayer::Setup(const Sext::EventAny* record)
{
    const auto* r = reinterpret_cast<const Sext::Condition_DistanceFromClosestPlayer*>(record);
    if (!r)
        return;
    // Squared once here so that Evaluate can compare squared distances without a root: a distance
    // of 5 is kept as 25. The sign is lost, so -5 gives the same limit.
    dist2 = r->distance.get() * r->distance.get();
    op = r->compOperator.get();
}

bool zBTConditionDistanceFromClosestPlayer::Evaluate() const
{
    // The start value is larger than any distance expected in play. It cannot stand for "nobody
    // found", because an operator such as > would accept it; the separate flag does that.
    float closest = 1.0e38f;
    bool human = false;
    for (int i = 0; i < globals.players.numPlayers && i < 4; ++i)
    {
        xVec3 position{};
        // AI players are left out, and so is a player whose model position cannot be had, instead
        // of being measured from the zero position.
        if (zPlayers().IsAI(i) || !zPlayers().ModelPosition(i, position))
            continue;
        human = true;
        closest = std::min(closest, btClient->CalcDistanceSquareFromPos(position));
    }
    return human && zBTCompare(closest, dist2, op, false);
}

uint32_t zBTConditionDistanceFromPlayer::GetTypeID() const
{
    return xStrHash("Condition_DistanceFromPlayer");
}

void zBTConditionDistanceFromPlayer::Setup(const Sext::EventAny* record)
{
    const auto* r = reinterpret_cast<const Sext::Condition_DistanceFromPlayer*>(record);
    if (!r)
        return;
    dist2 = r->distance.get() * r->distance.get();
    op = r->compOperator.get();
    variableName = r->variableName.get();
}

bool zBTConditionDistanceFromPlayer::Evaluate() const
{
    zPlayer* player = nullptr;
    btClient->blackboard.Read<zPlayer*>(variableName, player);
    // The pointer from the blackboard is looked up in the players list before use, so null or a
    // player no longer listed answers false. Unlike the closest-player test, this one accepts an
    // AI player.
    const int index = zBTPlayerIndex(player);
    xVec3 position{};
    if (index < 0 || !zPlayers().ModelPosition(index, position))
        return false;
    return zBTCompare(btClient->CalcDistanceSquareFromPos(position), dist2, op, false);
}

uint32_t zBTConditionPlayerIsInAction::GetTypeID() const
{
    return xStrHash("Condition_PlayerIsInAction");
}

void zBTConditionPlayerIsInAction::Setup(const Sext::EventAny* record)
{
    asset = reinterpret_cast<const Sext::Condition_PlayerIsInAction*>(record);
}

bool zBTConditionPlayerIsInAction::Evaluate() const
{
    if (!asset)
        return false;
    int index = -1;
    // Three routes to one list index: a player code, a blackboard variable, or the owner when it
    // is itself a player. Any other target type keeps -1 and answers false.
    switch (asset->PlayerTargetType.get())
    {
    case 0: index = zBTPlayerIndexOfCode(asset->Player.Player.get()); break;
    case 1:
    {
        zPlayer* player = nullptr;
        btClient->blackboard.Read<zPlayer*>(asset->Variable.VariableName.get(), player);
        index = zBTPlayerIndex(player);
        break;
    }
    case 2: index = zBTPlayerIndexOfObject(btClient->GetOwner()); break;
    default: break;
    }
    if (index < 0)
        return false;
    // The record's action is tested first, so an action of 2 answers false without asking what the
    // player is doing.
    return asset->Action.get() == 0 && zPlayers().CurrentActionID(zPlayers().Player(index)) == 0;
}
