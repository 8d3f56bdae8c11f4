// The set-up check of records whose floats place, turn, size or time what
// they make: a record holding a float that is no finite number is reported in
// one line naming the record and the field, and its owner refuses it (what it
// does instead is the line's `consequence`).
#pragma once

#include "Platform/OS/OS.h"
#include "Shared/Assets/FiniteFields.h"

#include <cstdint>

// True when every float of `record` is finite; otherwise reports
// "<kind> 0x<id>: its <field> is <value>, not a finite number; <consequence>".
template <class R>
bool xRecordFinite(const char* kind, uint64_t id, R& record, const char* consequence)
{
    const Fields::NonFinite bad = Fields::FindNonFinite(record);
    if (!bad)
        return true;
    OSReport("%s 0x%016llX: its %s is %g, not a finite number; %s\n", kind, static_cast<unsigned long long>(id),
             bad.path.c_str(), bad.value, consequence);
    return false;
}
