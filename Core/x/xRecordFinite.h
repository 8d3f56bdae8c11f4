// The set-up check of records whose floats place, turn, size or time what
// they make: a record holding a float that is no finite number is reported in
// one line naming the record and the field, and its owner refuses it (what it
// does instead is the line's `consequence`).
#pragma once

#include "Platform/OS/OS.h"
#include "Shared/Assets/FiniteFields.h"

#include <cstdint>

namespace Sext {
struct Rotation3;
struct vec3;
} // namespace Sext

// True when every float of `record` is finite; otherwise reports
// "<kind> 0x<id>: its <field> is <value>, not a finite number; <consequence>"
// (through `report`: OSReportOncePerCause for a record checked at each use).
template <class R>
bool xRecordFinite(const char* kind, uint64_t id, R& record, const char* consequence,
                   void (*report)(const char*, ...) = OSReport)
{
    const Fields::NonFinite bad = Fields::FindNonFinite(record);
    if (!bad)
        return true;
    report("%s 0x%016llX: its %s is %g, not a finite number; %s\n", kind, static_cast<unsigned long long>(id),
             bad.path.c_str(), bad.value, consequence);
    return false;
}

// A stored placement (its orientation, position and, where the record has one,
// scale; the fields named as the record names them) that is no finite number
// would reach the object's matrix, its body and every camera that follows it.
// It is refused in one line and set to the level's default start: the origin,
// unturned, at unit scale. The blob keeps the change, so that every later
// reset reads it and the line is said once. False when it was refused.
struct xPlacementFields
{
    const char* orientationName;
    Sext::Rotation3& orientation;
    const char* posName;
    Sext::vec3& pos;
    const char* scaleName = nullptr;
    Sext::vec3* scale = nullptr;
};
bool xPlacementFinite(const char* kind, uint64_t id, const xPlacementFields& placement);
