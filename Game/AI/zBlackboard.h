// The blackboard: the typed variables of one behaviour client, keyed by the
// xStrHash of their names, in a fixed table of slots that never grows. A
// variable keeps up to eight observers, called on every successful write.
// Variables live in the scene's memory level and are never removed.
#pragma once

#include "Core/x/xVec3.h"
#include "Engine/Util/Delegate.h"
#include "Shared/Assets/Uid.h"

#include <cstdint>
#include <cstring>

class xBase;
class zPlayer;
class xMovePoint;
namespace Sext {
struct EventAny;
struct BlackboardWritePayload;
} // namespace Sext
namespace System {
class JsonWriter;
}

enum eVarType
{
    eVarType_Invalid,              // none; also the answer for a missing key
    eVarType_S32,                  // int (booleans as 0 or 1)
    eVarType_F32,                  // float
    eVarType_xVec3,                // xVec3
    eVarType_xBasePtr,             // xBase*
    eVarType_zInteractionQvPtr,    // an interaction object
    eVarType_zPlayerPtr,           // zPlayer*
    eVarType_xMovePointPtr,        // xMovePoint*
    eVarType_UID,                  // Sext::uid
    eVarType_zQvFloatingObjectPtr, // a floating object
    eVarType_zVariableEventData    // zVariableEventData
};

const char* zVarTypeName(eVarType type);

// The player at that index of the scene's players list (ePlayerType: P1 0 to
// P4 3), or null for None (4) or an index past the players who joined.
zPlayer* zBlackboardPlayer(uint32_t index);

// An event kept in a variable: the id and a copy of up to 64 bytes of its
// parameters in the variable's own buffer.
struct zVariableEventData
{
    zVariableEventData() = default;
    zVariableEventData(const zVariableEventData& o) { *this = o; }
    // The pointer of a copy is null or addresses the copy's own buffer.
    zVariableEventData& operator=(const zVariableEventData& o);

    uint32_t eventID = 0;
    Sext::EventAny* dataPointer = nullptr;
    uint8_t eventDataBuffer[64] = {};
};

// What a variable of an interaction object holds. Every interaction object is
// an entity (an xEffectAttachIntf), so the variable keeps it by its xBase: the
// code that writes such a variable and the actions that send it events both
// take it as one.
struct zInteractionQvRef
{
    xBase* object = nullptr;
    bool operator==(const zInteractionQvRef&) const = default;
};

using zVariableObserver = Util::DelegateP0<void>;

class zVariableBase
{
public:
    static constexpr int kObserverCount = 8;
    static constexpr uint32_t kPersistent = 1; // flags bit: keeps its value across resets

    // Back to the default unless persistent.
    virtual void Reset() = 0;

    // Stores the delegate in the first free slot; nothing when all are taken.
    void RegisterObserver(zVariableObserver* observer);
    // Clears the first slot holding the delegate.
    void UnregisterObserver(zVariableObserver* observer);
    void NotifyObservers() const;

    uint32_t id = 0;
    eVarType type = eVarType_Invalid;
    uint32_t flags = 0;
    zVariableObserver* observers[kObserverCount] = {};

protected:
    ~zVariableBase() = default;
};

// The type code of each value type a variable can hold.
template <class T>
struct zVarTypeOf;
template <>
struct zVarTypeOf<int>
{
    static constexpr eVarType value = eVarType_S32;
};
template <>
struct zVarTypeOf<float>
{
    static constexpr eVarType value = eVarType_F32;
};
template <>
struct zVarTypeOf<xVec3>
{
    static constexpr eVarType value = eVarType_xVec3;
};
template <>
struct zVarTypeOf<xBase*>
{
    static constexpr eVarType value = eVarType_xBasePtr;
};
template <>
struct zVarTypeOf<zInteractionQvRef>
{
    static constexpr eVarType value = eVarType_zInteractionQvPtr;
};
template <>
struct zVarTypeOf<zPlayer*>
{
    static constexpr eVarType value = eVarType_zPlayerPtr;
};
template <>
struct zVarTypeOf<xMovePoint*>
{
    static constexpr eVarType value = eVarType_xMovePointPtr;
};
template <>
struct zVarTypeOf<Sext::uid>
{
    static constexpr eVarType value = eVarType_UID;
};
template <>
struct zVarTypeOf<zVariableEventData>
{
    static constexpr eVarType value = eVarType_zVariableEventData;
};

template <class T>
class zVariable final : public zVariableBase
{
public:
    void Reset() override
    {
        if (!(flags & kPersistent))
            value = defaultValue;
    }

    T defaultValue{};
    T value{};
};

// The variable's value as the state dump writes it: numbers, vectors as
// [x, y, z], uids and objects by id, players and move points as "set" or null.
void zBlackboardDumpValue(System::JsonWriter& json, const zVariableBase& v);

struct zVariableDynamicCast
{
    // The variable when it holds T, else null.
    template <class T>
    static void Cast(zVariableBase* base, zVariable<T>*& out)
    {
        out = base && base->type == zVarTypeOf<T>::value ? static_cast<zVariable<T>*>(base) : nullptr;
    }
};

class zBlackboard
{
public:
    // Every behaviour client's table.
    static constexpr unsigned kClientSlots = 48;

    // size zero-filled slots from the scene's memory level; false, reported, when
    // the level has no room.
    bool Init(unsigned size);

    // Adds a variable in the first free slot from the key's home slot; false when
    // the table is full or the memory level has no room. A key registered twice
    // has two variables; look-ups find the earlier one.
    template <class T>
    bool Register(uint32_t key, const T& initial, bool persistent);

    template <class T>
    bool Read(uint32_t key, T& out) const
    {
        zVariable<T>* v = nullptr;
        zVariableDynamicCast::Cast(Find(key), v);
        if (!v)
            return false;
        out = v->value;
        return true;
    }

    // Stores the value and calls every observer, changed or not.
    template <class T>
    bool Write(uint32_t key, const T& value)
    {
        zVariable<T>* v = nullptr;
        zVariableDynamicCast::Cast(Find(key), v);
        if (!v)
            return false;
        v->value = value;
        v->NotifyObservers();
        return true;
    }

    // Reads `from` and writes `to` as T, so the destination's observers run;
    // false, writing nothing, when either is not a T.
    template <class T>
    bool Copy(uint32_t from, uint32_t to)
    {
        T value{};
        return Read(from, value) && Write(to, value);
    }

    eVarType GetVariableType(uint32_t key) const;
    void RegisterVariableObserver(uint32_t key, zVariableObserver* observer);
    void UnregisterVariableObserver(uint32_t key, zVariableObserver* observer);
    // Every variable back to its default, persistent ones excepted.
    void Reset();
    // False for a missing key; true otherwise, also for a persistent variable.
    bool ResetVariable(uint32_t key);
    // A stored write: another variable of the same type copied, a value set or
    // added, or a reset. The answer is that of the write, read or reset done;
    // false, changing nothing, for a missing key or a type that does not match.
    bool Write(const Sext::BlackboardWritePayload* payload);

    // The variable of a key: every slot is probed from the home slot, so a free
    // slot does not end the search. Null when none.
    zVariableBase* Find(uint32_t key) const;
    // The slot of that variable, or -1.
    int FindSlot(uint32_t key) const;

    uint32_t size = 0;
    zVariableBase** variables = nullptr;

private:
    int FindEmpty(uint32_t key) const;
    // A zero-filled block for a variable from the scene's memory level.
    static void* AllocVariable(unsigned bytes);
};

template <class T>
bool zBlackboard::Register(uint32_t key, const T& initial, bool persistent)
{
    const int slot = FindEmpty(key);
    if (slot < 0)
        return false;
    void* block = AllocVariable(sizeof(zVariable<T>));
    if (!block)
        return false;
    auto* v = new (block) zVariable<T>();
    v->id = key;
    v->type = zVarTypeOf<T>::value;
    v->flags = persistent ? zVariableBase::kPersistent : 0;
    v->defaultValue = initial;
    v->value = initial;
    variables[slot] = v;
    return true;
}
