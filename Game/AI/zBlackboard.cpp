// The blackboard's table, its variables and the payload write.
#include "Game/AI/zBlackboard.h"

#include "Core/x/xMemMgr.h"
#include "Game/Frame/zGlobals.h"
#include "Platform/OS/OS.h"
#include "Schema/Sext/BehaviorTree.h"

#include <new>
#include <type_traits>

// Keeps typed variables in an open-addressed table of pointers, found by key. A lookup starts at
// the slot the key's low bits select and steps forward, wrapping at the end, until it is back
// where it began. Init sets the table's size and must come first; with size 0 every lookup finds
// nothing. The payload write works on top of this: it takes a value from another variable or from
// the record, or resets the target, and goes through the typed Read, Write and Copy.
const char* zVarTypeName(eVarType type)
{
    static const char* const names[] = {"Invalid", "S32", "F32", "xVec3", "xBasePtr", "zInteractionQvPtr",
                                        "zPlayerPtr", "xMovePointPtr", "UID", "zQvFloatingObjectPtr",
                                        "zVariableEventData"};
    return static_cast<unsigned>(type) < sizeof(names) / sizeof(names[0]) ? names[type] : "?";
}

zPlayer* zBlackboardPlayer(uint32_t index)
{
    const int count = globals.players.numPlayers;
    // With two players, indices 0 and 1 give a player, while 2 and 3 give null. Testing against 4
    // first keeps the cast to int from turning a huge index negative.
    return index < 4 && static_cast<int>(index) < count ? globals.players.playerArray[index] : nullptr;
}

zVariableEventData& zVariableEventData::operator=(const zVariableEventData& o)
{
    if (this == &o)
        return *this;
    eventID = o.eventID;
    if (!o.dataPointer)
    {
        // Only the pointer is cleared. The buffer keeps its old bytes, so a null dataPointer is
        // what marks the absence of data.
        dataPointer = nullptr;
        return *this;
    }
    // The copy must own its data, so the bytes move into this object's buffer and the pointer is
    // set to that buffer, not to the source's. The whole buffer size is read whatever the record's
    // length. memmove allows the source to overlap the buffer.
    std::memmove(eventDataBuffer, o.dataPointer, sizeof(eventDataBuffer));
    dataPointer = reinterpret_cast<Sext::EventAny*>(eventDataBuffer);
    return *this;
}

void zVariableBase::RegisterObserver(zVariableObserver* observer)
{
    // The first free slot is taken. When all are in use the observer is not added and the caller
    // is not told. An observer registered twice holds two slots, is called twice, and needs two
    // calls of UnregisterObserver.
    for (zVariableObserver*& slot : observers)
    {
        if (!slot)
        {
            slot = observer;
            return;
        }
    }
}

void zVariableBase::UnregisterObserver(zVariableObserver* observer)
{
    for (zVariableObserver*& slot : observers)
    {
        if (slot == observer)
        {
            slot = nullptr;
            return;
        }
    }
}

void zVariableBase::NotifyObservers() const
{
    // Observers may write other variables (or this one) while being told.
    for (int i = 0; i < kObserverCount; ++i)
    {
        // Each slot is read just before its call. An observer removed by an earlier one in the
        // same pass is therefore skipped, and one added to a later slot is still called.
        if (zVariableObserver* o = observers[i])
            (*o)();
    }
}

bool zBlackboard::Init(unsigned slots)
{
    size = 0;
    variables = nullptr;
    if (slots == 0)
        return true;
    variables = static_cast<zVariableBase**>(
        xMemAlloc(Memory::GlobalHeap, slots * sizeof(zVariableBase*), 0, eMemMgrTag_AI_BlackBoard));
    if (!variables)
    {
        OSReport("zBlackboard: the scene's memory level has no room for %u slots\n", slots);
        return false;
    }
    // The size is set last, so after a failed allocation it is 0 and no lookup reaches the null
    // table.
    size = slots;
    return true;
}

void* zBlackboard::AllocVariable(unsigned bytes)
{
    void* block = xMemAlloc(Memory::GlobalHeap, bytes, 0, eMemMgrTag_AI_BlackBoard);
    if (!block)
        OSReport("zBlackboard: the scene's memory level has no room for a variable\n");
    return block;
}

int zBlackboard::FindSlot(uint32_t key) const
{
    if (size == 0)
        return -1;
    // The home slot masks with size - 1, which for a size that is not a power of
    // two leaves some slots reachable only by probing.
    const uint32_t home = key & (size - 1);
    uint32_t i = home;
    do
    {
        // An empty slot does not end the search, so gaps do no harm, but a missing key costs a
        // full round. With size 6, key 7 starts at 7 & 5 = 5 and then visits 0, 1, 2, 3 and 4.
        if (variables[i] && variables[i]->id == key)
            return static_cast<int>(i);
        i = i + 1 == size ? 0 : i + 1;
    } while (i != home);
    return -1;
}

zVariableBase* zBlackboard::Find(uint32_t key) const
{
    const int slot = FindSlot(key);
    return slot < 0 ? nullptr : variables[slot];
}

int zBlackboard::FindEmpty(uint32_t key) const
{
    if (size == 0)
        return -1;
    const uint32_t home = key & (size - 1);
    uint32_t i = home;
    do
    {
        // The walk is the same as in FindSlot, so a variable put here will be found. Nothing
        // checks whether the key is already in the table; -1 means that it is full or has no
        // slots.
        if (!variables[i])
            return static_cast<int>(i);
        i = i + 1 == size ? 0 : i + 1;
    } while (i != home);
    return -1;
}

eVarType zBlackboard::GetVariableType(uint32_t key) const
{
    const zVariableBase* v = Find(key);
    return v ? v->type : eVarType_Invalid;
}

void zBlackboard::RegisterVariableObserver(uint32_t key, zVariableObserver* observer)
{
    if (zVariableBase* v = Find(key))
        v->RegisterObserver(observer);
}

void zBlackboard::UnregisterVariableObserver(uint32_t key, zVariableObserver* observer)
{
    if (zVariableBase* v = Find(key))
        v->UnregisterObserver(observer);
}

void zBlackboard::Reset()
{
    for (uint32_t i = 0; i < size; ++i)
    {
        if (variables[i])
            variables[i]->Reset();
    }
}

bool zBlackboard::ResetVariable(uint32_t key)
{
    zVariableBase* v = Find(key);
    if (!v)
        return false;
    v->Reset();
    return true;
}

namespace {

// SetTo stores the value; Increment adds it to what the variable holds.
template <class T>
bool WriteNumber(zBlackboard& board, uint32_t key, Sext::eNumericWriteType how, T value)
{
    if (how == Sext::eNumericWriteType::eNumericWriteType_Increment)
    {
        T current{};
        // When the current value cannot be read, the increment fails and nothing is written.
        if (!board.Read(key, current))
            return false;
        // Signed overflow is undefined in C++, so the sum is made unsigned: 2147483647 plus 1
        // becomes -2147483648.
        if constexpr (std::is_same_v<T, int>)
            value = static_cast<int>(static_cast<uint32_t>(current) + static_cast<uint32_t>(value)); // wraps
        else
            value = current + value;
    }
    return board.Write(key, value);
}

} // namespace

bool zBlackboard::Write(const Sext::BlackboardWritePayload* payload)
{
    using Source = Sext::eSourceType;
    using Type = Sext::eBlackboardVariableType;
    const uint32_t to = payload->WriteTo.get();
    switch (payload->SourceType.get())
    {
    case Source::eSourceType_Variable:
    {
        const uint32_t from = payload->Variable.VariableName.get();
        const eVarType type = GetVariableType(from);
        // Two unknown keys are both Invalid and pass this test, but the switch below then answers
        // false. The same happens to matching types that have no case there.
        if (type != GetVariableType(to))
            return false;
        switch (type)
        {
        case eVarType_S32: return Copy<int>(from, to);
        case eVarType_F32: return Copy<float>(from, to);
        case eVarType_xVec3: return Copy<xVec3>(from, to);
        case eVarType_zPlayerPtr: return Copy<zPlayer*>(from, to);
        case eVarType_UID: return Copy<Sext::uid>(from, to);
        default: return false;
        }
    }
    case Source::eSourceType_Value:
    {
        const auto& value = payload->Value.VariableTypeUnion;
        switch (value.type.get())
        {
        case Type::eBlackboardVariableType_Integer:
            return WriteNumber<int>(*this, to, value.Integer.WriteType.get(), value.Integer.Value.get());
        case Type::eBlackboardVariableType_Float:
            return WriteNumber<float>(*this, to, value.Float.WriteType.get(), value.Float.Value.get());
        // A boolean has no write type and simply replaces the integer with 0 or 1.
        case Type::eBlackboardVariableType_Boolean: return Write<int>(to, value.Boolean.Value.get() ? 1 : 0);
        case Type::eBlackboardVariableType_Player:
            // An index without a player writes null to the variable.
            return Write<zPlayer*>(to, zBlackboardPlayer(static_cast<uint32_t>(value.Player.Value.get())));
        case Type::eBlackboardVariableType_Vector3:
            return Write<xVec3>(to, xVec3{value.Vector3.x.get(), value.Vector3.y.get(), value.Vector3.z.get()});
        case Type::eBlackboardVariableType_UID: return Write<Sext::uid>(to, value.UID);
        default: return ResetVariable(to); // event data, or a type this build does not know
        }
    }
    case Source::eSourceType_Reset: return ResetVariable(to);
    default: return false;
    }
}
