// Event delivery between older-engine objects: one event to one object, then
// along that object's links and those of each template instance enclosing it.
//
// Parameter records are read where they lie. Every delivery knows how many bytes
// can be read at its record: for a record stored in an asset, the rest of that
// asset's blob; for one the program makes, its size (the forms without a size are
// for records the program makes and whose readers read what they hold). Readers
// take values through zEntEventParam, which refuses what lies beyond.
#pragma once

#include "Core/x/xBase.h"
#include "Shared/Assets/BigEndian.h"

#include <cstdint>

// The size of a parameter record whose readers are trusted to read what it holds.
constexpr uint32_t kEventParamsUnchecked = 0xFFFFFFFF;

// Delivers `event` to `to`: "Enable" sets the enabled bit first; the callback runs
// when the object is enabled, the event is forced or it is the debug reset, and
// after it the collision events set an entity's collision-event value; then,
// while the object is (still) enabled, its links fire, then those of each
// enclosing template; "Disable" clears the enabled bit last. Nothing for a null
// receiver. Deliveries nested deeper than 64, or more than 16,384 within one
// outermost delivery (link cycles in the level data), are dropped and reported.
void zEntEvent(xBase* from, uint32_t cause, xBase* to, uint32_t event, Sext::EventAny* params, uint32_t paramBytes,
               ForceEvent force);
void zEntEvent(xBase* from, uint32_t cause, xBase* to, uint32_t event, Sext::EventAny* params, ForceEvent force);
// Cause 0, FE_NO.
void zEntEvent(xBase* from, xBase* to, uint32_t event, Sext::EventAny* params);
// To the live object of a uid, with no sender; nothing when there is none.
void zEntEvent(uint64_t toID, uint32_t event, Sext::EventAny* params);

// Only the receiver's callback, under the same delivery test; no flag changes and
// no links. Returns the callback's result (0 when it is not called).
int zEntEventInternal(xBase* from, uint32_t cause, xBase* to, uint32_t event, Sext::EventAny* params,
                      ForceEvent force);
int zEntEventInternal(xBase* to, uint32_t event, Sext::EventAny* params, ForceEvent force);

// The parameter check of a link: no parameters pass; a mask names the bytes
// (bit i, byte i) that must equal those of the link's own source record; without
// a mask "Reached Hitpoint" passes on the downward crossing of the threshold in
// the link's record; anything else passes. A check that would read past either
// record, or that has no record of its own to compare with, fails (reported once).
bool LinkParametersMatch(uint32_t event, const Sext::EventAny* params, uint32_t paramBytes,
                         const Sext::LinkAssetBaseNew* link, uint32_t linkParamBytes);

// Bytes that can be read at the parameters of the event being delivered
// (kEventParamsUnchecked outside any delivery).
uint32_t zEntEventParamBytes();

// The big-endian value at byte `at` of the parameters of the event being
// delivered; false, `value` untouched, when there are none or the record ends
// before the value does.
template <class T>
bool zEntEventParam(const Sext::EventAny* params, uint32_t at, T& value)
{
    if (!params || at > zEntEventParamBytes() || zEntEventParamBytes() - at < sizeof(T))
        return false;
    value = Endian::LoadBig<T>(reinterpret_cast<const unsigned char*>(params) + at);
    return true;
}

// The live object an event addressed to `uid` reaches; null when there is none,
// which the state dump counts (by the type of a loaded asset that has no live
// object yet, or as an unknown id).
xBase* zEntEventDestination(uint64_t uid);
